/*
 * Keeps the open sessions of both kinds in one map keyed by token, so checking a request's token
 * is a single lookup, while finding or closing a session by kind and id walks the map. Opening a
 * session draws its id from a counter shared by both kinds and its token from a random generator.
 * Clearing the store does not reset the counter, so ids are not handed out again.
 */
#include "http_sessions.h"

#include <algorithm>
#include <random>

namespace vsksim::http {
namespace {

std::string randomHex(size_t digits) {
  // Seeded once, on the first call; later calls go on from where the engine stands. 16 divides the
  // engine's range evenly, so each digit is equally likely.
  static std::mt19937_64 engine{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (size_t i = 0; i < digits; ++i) t += hex[engine() % 16];
  return t;
}

// The tool's tokens are grouped like a UUID, so they hold "-" (its output
// filter must cope with that); the service's are plain hex.
std::string newToken(SessionKind kind) {
  if (kind == SessionKind::Service) return randomHex(32);
  return randomHex(8) + "-" + randomHex(4) + "-" + randomHex(4) + "-" + randomHex(4) + "-" + randomHex(12);
}

}  // namespace

const char* SessionStore::collection(SessionKind kind) {
  return kind == SessionKind::Tool ? "/redfish/v1/Sessions/" : "/redfish/v1/SessionService/Sessions/";
}

const char* SessionStore::kindName(SessionKind kind) { return kind == SessionKind::Tool ? "tool" : "service"; }

const SessionInfo& SessionStore::open(SessionKind kind, const std::string& user) {
  SessionInfo s;
  // One counter for both kinds: a service session "1" may be followed by a tool session "2".
  s.id = std::to_string(next_++);
  s.user = user;
  s.kind = kind;
  s.path = std::string(collection(kind)) + s.id + "/";
  // The token is the map's key, so a repeated one would overwrite another open session.
  do {
    s.token = newToken(kind);
  } while (sessions_.count(s.token));
  return sessions_[s.token] = s;
}

bool SessionStore::close(SessionKind kind, const std::string& id) {
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
    // The kind must match too, so an id of one collection cannot close a session of the other.
    if (it->second.kind == kind && it->second.id == id) {
      sessions_.erase(it);
      return true;
    }
  }
  return false;
}

// The pointer leads into the map and holds only until that session is closed or the store is
// cleared.
const SessionInfo* SessionStore::find(SessionKind kind, const std::string& id) const {
  for (const auto& [token, s] : sessions_)
    if (s.kind == kind && s.id == id) return &s;
  return nullptr;
}

bool SessionStore::live(const std::string& token) const { return !token.empty() && sessions_.count(token); }

std::vector<SessionInfo> SessionStore::list() const {
  std::vector<SessionInfo> out;
  for (const auto& [token, s] : sessions_) out.push_back(s);
  // In the order they were opened.
  std::sort(out.begin(), out.end(),
            [](const SessionInfo& a, const SessionInfo& b) { return std::stol(a.id) < std::stol(b.id); });
  return out;
}

std::vector<SessionInfo> SessionStore::list(SessionKind kind) const {
  std::vector<SessionInfo> out = list();
  out.erase(std::remove_if(out.begin(), out.end(), [kind](const SessionInfo& s) { return s.kind != kind; }), out.end());
  return out;
}

}  // namespace vsksim::http
