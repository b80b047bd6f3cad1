// The management processor's Redfish service behind the BLOB exchange: takes
// one HTTP request text and answers with one reply text. Sessions, a generic
// document tree, redirect rules and reply faults; concrete resources are
// added as routes that run before the generic tree.
#pragma once
#include <json/json.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_message.h"
#include "http_resources.h"

namespace vsksim::http {

// Names of the service's faults.
namespace fault {
constexpr const char* kStatus = "redfish_status";              // "status" (default 503), "path", "method"
constexpr const char* kGarbage = "redfish_garbage";            // "text": the reply sent instead
constexpr const char* kSessionExpiry = "redfish_session_expiry";  // every session ends now
}  // namespace fault

struct Account {
  std::string user;
  std::string password;
};

struct SessionInfo {
  std::string id;
  std::string user;
  std::string token;
};

class Service {
 public:
  // Which faults a request is subject to, from their settings.
  using FaultFilter = std::function<bool(const Json::Value& params)>;
  // Finds the first live fault NAME that the filter accepts and uses it up
  // once; its settings, or nothing.
  using FaultSource = std::function<std::optional<Json::Value>(const std::string& name, const FaultFilter& applies)>;
  // A concrete resource: answers the request under the service's lock, with
  // the tree at hand; nothing to leave the request to the generic tree.
  using Route = std::function<std::optional<Reply>(const Request&, ResourceTree&)>;

  Service();
  void setFaultSource(FaultSource source);

  std::string handle(const std::string& requestText);
  Reply handle(const Request& request);

  // METHOD (empty: any) and a path pattern whose "*" segments match any one
  // segment; matched without regard to case or a trailing slash.
  void addRoute(const std::string& method, const std::string& pattern, Route route);

  // Settings and state, for the control socket and the seed/state files.
  void loadSection(const Json::Value& section);
  Json::Value saveSection() const;
  Json::Value settings() const;
  void addRedirect(const std::string& path, const std::string& location);
  void clearRedirects();
  std::vector<SessionInfo> sessions() const;
  void endSessions();

  std::optional<Json::Value> document(const std::string& path) const;
  void setDocument(const std::string& path, const Json::Value& doc);
  bool removeDocument(const std::string& path);
  std::vector<std::string> paths() const;

 private:
  struct RouteEntry {
    std::string method;
    std::vector<std::string> segments;
    Route route;
  };
  std::optional<Reply> faultReply(const Request& rq);
  std::optional<Reply> redirectReply(const Request& rq) const;
  std::optional<Reply> sessionReply(const Request& rq);
  std::optional<Reply> routeReply(const Request& rq);
  bool authorised(const Request& rq) const;
  Reply login(const Request& rq);
  Reply logout(const std::string& id);
  Reply sessionDocument(const std::string& id) const;
  Reply sessionCollection() const;
  Reply treeReply(const Request& rq);
  Reply writeReply(const std::string& path);
  std::string absolute(const std::string& path) const;
  static bool matches(const RouteEntry& r, const Request& rq);
  Json::Value settingsUnlocked() const;

  mutable std::mutex mutex_;
  FaultSource faults_;
  ResourceTree tree_;
  std::vector<Account> accounts_;
  bool authRequired_ = true;
  std::string host_ = "127.0.0.1";
  std::map<std::string, std::string> redirects_;  // path key -> Location
  std::map<std::string, SessionInfo> sessions_;   // id -> session
  int nextSession_ = 1;
  std::vector<RouteEntry> routes_;
};

// A reply carrying a Redfish error object.
Reply errorReply(int status, const std::string& message);
// A reply carrying a JSON document.
Reply jsonReply(int status, const Json::Value& doc);

}  // namespace vsksim::http
