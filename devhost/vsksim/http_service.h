// The management processor's Redfish service: takes one HTTP request text
// and answers with one reply text, whether it came over the channel, the
// control socket or the HTTP listener. Sessions, authorisation, faults,
// redirects, the request log, the concrete resources (providers and their
// pages, virtual media, the clock) and a generic document tree; modules may
// add routes that run before the concrete resources and the tree.
#pragma once
#include <json/json.h>

#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http_message.h"
#include "http_requestlog.h"
#include "http_resources.h"
#include "http_sessions.h"
#include "http_timeline.h"

namespace vsksim::http {

// Names of the service's faults.
namespace fault {
constexpr const char* kStatus = "redfish_status";                 // "status" (default 503), "path", "method", "body"
constexpr const char* kGarbage = "redfish_garbage";               // "text": the reply sent instead
constexpr const char* kSessionExpiry = "redfish_session_expiry";  // every session ends now
}  // namespace fault

// Who may be served: "required" a live token everywhere; "none" anyone;
// "security_state" follows the management processor's security state: at 3
// (production) a request without a token is served, above 3 it needs a live
// one except GET /redfish and /redfish/v1/; a bad token always gets 401.
enum class AuthPolicy { Required, None, SecurityState };

// The security state of a production server, the most open one.
constexpr int kProductionState = 3;

struct Account {
  std::string user;
  std::string password;
};

// Where a request came from: its source in the request log, and the origin
// ("scheme://host[:port]") its Location headers name; empty: https://<host>.
struct Context {
  std::string source = "channel";
  std::string origin;
  bool closeConnection = false;  // the reply says "Connection: close"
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

  // A virtual-media device's image changed: its media types and the new
  // image (empty on eject). Called under the service's lock: keep it short.
  using MediaChange = std::function<void(const std::vector<std::string>& mediaTypes, const std::string& image)>;

  Service();
  void setFaultSource(FaultSource source);
  void setMediaObserver(MediaChange observer);
  // The security state the status command reports (default 3).
  void setSecurityStateSource(std::function<int()> source);

  std::string handle(const std::string& requestText, const Context& context = Context());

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
  bool patchDocument(const std::string& path, const Json::Value& changes);
  bool removeDocument(const std::string& path);
  std::vector<std::string> paths() const;

  Json::Value requests(const RequestLog::Filter& filter, bool clear);

  // Timed changes (Timeline): a rule PATCHes the document at PATH after that
  // many GETs of it, or once the clock has moved on that many seconds.
  // Throws std::invalid_argument when PATH holds no document.
  uint64_t addTimelineRule(const std::string& path, const Timeline::Trigger& when, const Json::Value& patch);
  Json::Value timeline();
  void clearTimeline();

  // The management processor's clock: the host's time moved by an offset,
  // or, while frozen, a reading that moves only when it is set or advanced.
  long clockOffset() const;
  void setClockOffset(long seconds);
  void setClockTo(std::time_t reading);
  void advanceClock(long seconds);
  // Stops the clock at its reading (true), or lets it run on from there.
  void freezeClock(bool frozen);
  bool clockFrozen() const;
  std::time_t clockNow() const;

 private:
  struct RouteEntry {
    std::string method;
    std::vector<std::string> segments;
    Route route;
  };
  Reply serveSafely(const Request& rq, const Context& ctx);
  Reply serve(const Request& rq, const Context& ctx);
  void log(Request& rq, const Context& ctx, int status);
  std::optional<Reply> faultReply(const Request& rq);
  std::optional<Reply> redirectReply(const Request& rq) const;
  std::optional<Reply> sessionReply(const Request& rq, const Context& ctx);
  std::optional<Reply> routeReply(const Request& rq);
  std::optional<Reply> providerReply(const Request& rq, const Context& ctx);
  std::optional<Reply> virtualMediaReply(const Request& rq);
  void tellMediaChange(const std::string& path, const Json::Value& image);
  std::optional<Reply> dateTimeReply(const Request& rq);
  std::optional<Reply> pageReply(const Request& rq);
  bool authorised(const Request& rq) const;
  Reply login(const Request& rq, SessionKind kind, const Context& ctx);
  Reply sessionDocument(SessionKind kind, const std::string& id) const;
  Reply sessionCollection(SessionKind kind) const;
  Reply treeReply(const Request& rq, const Context& ctx);
  Reply documentReply(const std::string& path, const Request& rq) const;
  Json::Value view(const std::string& path, const Request& rq) const;
  Json::Value shown(const std::string& path, const Json::Value& doc) const;
  std::string absolute(const Context& ctx, const std::string& path) const;
  int securityState() const;
  std::time_t clockUnlocked() const;
  Json::Value settingsUnlocked() const;

  mutable std::mutex mutex_;
  FaultSource faults_;
  MediaChange mediaObserver_;
  std::function<int()> securityState_;
  ResourceTree tree_;
  std::vector<Account> accounts_;
  AuthPolicy auth_ = AuthPolicy::Required;
  std::string host_ = "127.0.0.1";
  std::map<std::string, std::string> redirects_;  // path key -> Location
  SessionStore sessions_;
  RequestLog log_;
  long clockOffset_ = 0;
  std::optional<std::time_t> frozenAt_;
  std::vector<RouteEntry> routes_;
  Timeline timeline_;
  // GET views as sent, by path key, built at the tree's version viewsVersion_:
  // a GET of an unchanged document is not copied and written out again.
  mutable std::map<std::string, std::string> views_;
  mutable uint64_t viewsVersion_ = 0;
};

// The request's body as one JSON object; a PATCH without a body (blanks at
// most) is the empty document, which changes nothing.
bool bodyObject(const Request& rq, Json::Value& out);
// A reply carrying a Redfish error object.
Reply errorReply(int status, const std::string& message);
// A reply carrying a JSON document, or the document's compact text.
Reply jsonReply(int status, const Json::Value& doc);
Reply jsonReply(int status, std::string text);
// ISO 8601 in UTC with seconds and "Z" ("2024-05-01T12:00:00Z").
std::string isoTime(std::time_t t);

}  // namespace vsksim::http
