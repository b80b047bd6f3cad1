// The control socket: one JSON object per line in, one per line out.
// Request {"cmd": NAME, ...}; reply {"ok": true, ...} or {"ok": false, "error": TEXT}.
#pragma once
#include <json/json.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "socket_server.h"

namespace vsksim {

// Thrown by a command handler for a request it refuses.
struct ControlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using ControlHandler = std::function<Json::Value(const Json::Value& request)>;

class ControlCommands {
 public:
  void add(const std::string& name, const std::string& help, ControlHandler handler);
  Json::Value run(const Json::Value& request) const;
  std::string runLine(const std::string& line) const;
  Json::Value help() const;

 private:
  struct Entry {
    std::string help;
    ControlHandler handler;
  };
  std::map<std::string, Entry> commands_;
};

class ControlSocket {
 public:
  explicit ControlSocket(const ControlCommands& commands) : commands_(commands) {}
  ~ControlSocket();
  // Binds PATH (a stale socket there is replaced); throws std::runtime_error.
  void start(const std::string& path);
  void stop();

 private:
  void serveLines(int fd);
  const ControlCommands& commands_;
  std::string path_;
  SocketServer server_;
};

}  // namespace vsksim
