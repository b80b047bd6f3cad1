// Sessions of the Redfish service: the service's own (made by the channel's
// client under SessionService) and the external tool's (under /Sessions/).
// Tokens of both authorise alike. Not locked: the service serialises access.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace vsksim::http {

// The header that carries a session's token.
constexpr const char* kTokenHeader = "X-Auth-Token";

enum class SessionKind { Service, Tool };

struct SessionInfo {
  std::string id;
  std::string user;
  std::string token;
  SessionKind kind = SessionKind::Service;
  std::string path;  // the session's resource, "/redfish/v1/.../Sessions/<id>/"
};

class SessionStore {
 public:
  // The collection of that kind, with its trailing slash.
  static const char* collection(SessionKind kind);
  static const char* kindName(SessionKind kind);

  const SessionInfo& open(SessionKind kind, const std::string& user);
  bool close(SessionKind kind, const std::string& id);
  const SessionInfo* find(SessionKind kind, const std::string& id) const;
  bool live(const std::string& token) const;
  std::vector<SessionInfo> list() const;
  std::vector<SessionInfo> list(SessionKind kind) const;
  void clear() { sessions_.clear(); }

 private:
  std::map<std::string, SessionInfo> sessions_;  // token -> session
  int next_ = 1;
};

}  // namespace vsksim::http
