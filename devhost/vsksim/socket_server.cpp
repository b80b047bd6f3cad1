/*
 * Runs one accepting thread that gives each connection a thread of its own. A connection thread
 * cannot join itself, so it lists its descriptor in finished_, and the acceptor closes and joins
 * it after a later accept; stop() takes the rest. clientsMutex_ guards clients_ and finished_. A
 * server runs once, as stopping_ is never cleared.
 */
#include "socket_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vsksim {

bool sendAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

SocketServer::~SocketServer() { stop(); }

void SocketServer::start(int listenFd, Serve serve) {
  listenFd_ = listenFd;
  serve_ = std::move(serve);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

void SocketServer::stop() {
  if (stopping_.exchange(true)) return;
  // Wakes the blocked accept4; the descriptor is closed only after the join, when the acceptor no
  // longer uses it.
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  std::map<int, std::thread> clients;
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    for (auto& [fd, t] : clients_) ::shutdown(fd, SHUT_RDWR);
    clients.swap(clients_);
  }
  // Joined outside the lock, which each connection thread needs to report itself finished.
  for (auto& [fd, t] : clients) {
    if (t.joinable()) t.join();
    ::close(fd);
  }
}

void SocketServer::acceptLoop() {
  while (!stopping_) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    reapFinished();
    std::lock_guard<std::mutex> lock(clientsMutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // The lock is held until the map has the thread, so even an instant finish is reported after
    // its entry exists.
    clients_[fd] = std::thread([this, fd] {
      serve_(fd);
      std::lock_guard<std::mutex> lock(clientsMutex_);
      finished_.push_back(fd);
    });
  }
}

void SocketServer::reapFinished() {
  std::vector<std::thread> done;
  {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    for (int fd : finished_) {
      auto it = clients_.find(fd);
      if (it == clients_.end()) continue;
      done.push_back(std::move(it->second));
      clients_.erase(it);
      ::close(fd);
    }
    finished_.clear();
  }
  for (auto& t : done) t.join();
}

}  // namespace vsksim
