// Plain HTTP/1.1 on a loopback TCP port into the Redfish service, for tools
// that speak HTTP themselves. One request per connection ("Connection: close").
#pragma once
#include <functional>
#include <string>

#include "socket_server.h"

namespace vsksim::http {

class Listener {
 public:
  // Answers one request text; ORIGIN ("http://127.0.0.1:PORT") is where its
  // Location headers must point.
  using Handler = std::function<std::string(const std::string& request, const std::string& origin)>;

  explicit Listener(Handler handler) : handler_(std::move(handler)) {}
  ~Listener() { stop(); }

  // ADDRESS is "IPv4:PORT" on the loopback network; port 0 picks a free one.
  // Throws std::runtime_error (std::invalid_argument for a bad address).
  void start(const std::string& address);
  void stop() { server_.stop(); }
  int port() const { return port_; }
  std::string origin() const;

 private:
  void serve(int fd);
  Handler handler_;
  std::string host_;
  int port_ = 0;
  SocketServer server_;
};

// Parses "IPv4:PORT" (loopback addresses only); throws std::invalid_argument.
void parseLoopbackAddress(const std::string& address, std::string& host, int& port);

}  // namespace vsksim::http
