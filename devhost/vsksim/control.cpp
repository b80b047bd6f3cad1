/*
 * Answers control requests on a Unix socket, one JSON object per line each way. start binds the
 * path and gives the listening socket to server_, whose client callback is serveLines; that cuts
 * the stream into lines and passes each to runLine, which parses it and lets run pick the handler
 * by "cmd". Whatever goes wrong in parsing or in a handler becomes a reply with "ok" false, and
 * the connection goes on. Adding and running commands takes no lock, so the two must not overlap.
 */
#include "control.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

namespace vsksim {
namespace {

Json::Value failure(const std::string& text) {
  Json::Value v(Json::objectValue);
  v["ok"] = false;
  v["error"] = text;
  return v;
}

std::string oneLine(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  // An empty indentation keeps the reply on one line, which matters because a newline ends a
  // reply.
  b["indentation"] = "";
  return Json::writeString(b, v);
}

}  // namespace

// A name added again replaces the earlier handler.
void ControlCommands::add(const std::string& name, const std::string& help, ControlHandler handler) {
  commands_[name] = {help, std::move(handler)};
}

Json::Value ControlCommands::run(const Json::Value& request) const {
  // The object test comes first, as looking up a member of an array or a number would throw
  // outside the try below.
  if (!request.isObject() || !request["cmd"].isString()) return failure("request needs a \"cmd\" text");
  auto it = commands_.find(request["cmd"].asString());
  if (it == commands_.end()) return failure("unknown command \"" + request["cmd"].asString() + "\"");
  try {
    Json::Value reply = it->second.handler(request);
    // A handler with nothing to report may return null. Any other non-object is dropped too, since
    // "ok" can't be set on it.
    if (!reply.isObject()) reply = Json::Value(Json::objectValue);
    // Overwrites an "ok" of the handler's own: throwing is its only way to report failure.
    reply["ok"] = true;
    return reply;
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

std::string ControlCommands::runLine(const std::string& line) const {
  Json::CharReaderBuilder b;
  b["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value request;
  std::string errors;
  if (!reader->parse(line.data(), line.data() + line.size(), &request, &errors))
    return oneLine(failure("not JSON: " + errors)) + "\n";
  return oneLine(run(request)) + "\n";
}

Json::Value ControlCommands::help() const {
  Json::Value v(Json::objectValue);
  for (const auto& [name, entry] : commands_) v[name] = entry.help;
  return v;
}

ControlSocket::~ControlSocket() { stop(); }

void ControlSocket::start(const std::string& path) {
  sockaddr_un addr{};
  // An equal length is refused too, as the terminating NUL needs the last byte.
  if (path.size() >= sizeof(addr.sun_path)) throw std::runtime_error("control socket path too long: " + path);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link counts as no socket and is refused. A socket
  // left by an earlier run is removed, or bind would fail with the address in use.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) throw std::runtime_error("control socket path exists and is no socket: " + path);
    ::unlink(path.c_str());
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("control socket: ") + std::strerror(errno));
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0) {
    // Saved first because close may change errno.
    int e = errno;
    ::close(fd);
    throw std::runtime_error("control socket " + path + ": " + std::strerror(e));
  }
  ::chmod(path.c_str(), 0600);
  // Set only once the socket is bound, so stop never unlinks a path this object did not create.
  path_ = path;
  server_.start(fd, [this](int client) { serveLines(client); });
}

// The server is stopped before its path goes. Clearing path_ keeps a second call, such as the
// destructor's, from unlinking a file made there since.
void ControlSocket::stop() {
  server_.stop();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void ControlSocket::serveLines(int fd) {
  // Carries an unfinished line over to the next recv: after "a\nb\nc" two lines are answered and
  // "c" waits. It is dropped if the client closes without a newline.
  std::string pending;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      // Blank lines get no reply, so a client must not wait for one.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (!sendAll(fd, commands_.runLine(line))) return;
    }
  }
}

}  // namespace vsksim
