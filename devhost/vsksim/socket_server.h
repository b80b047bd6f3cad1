// Serves the connections of a listening socket, one thread per connection,
// until stopped. The control socket and the HTTP listener are built on it.
#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vsksim {

class SocketServer {
 public:
  // Runs on the connection's own thread; the descriptor is closed afterwards.
  using Serve = std::function<void(int fd)>;

  SocketServer() = default;
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Takes over LISTEN_FD (bound and listening) and accepts on it.
  void start(int listenFd, Serve serve);
  // Stops accepting, ends the connections and waits for their threads.
  void stop();

 private:
  void acceptLoop();
  void reapFinished();
  Serve serve_;
  int listenFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex clientsMutex_;
  std::map<int, std::thread> clients_;
  std::vector<int> finished_;
};

// Writes all of DATA; false when the peer went.
bool sendAll(int fd, const std::string& data);

}  // namespace vsksim
