/*
 * Accepts TCP connections on a loopback address, reads one complete request from each and sends
 * back the handler's reply. Starting checks the address, binds the socket and hands it to the
 * socket server, which calls back with each client. Only the head is parsed here, to learn how
 * many body bytes to wait for; the handler gets the raw text.
 */
#include "http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "http_message.h"

namespace vsksim::http {
namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;
constexpr int kReadSeconds = 10;

// Reads until the head is complete and then the body it announces; empty
// when the peer gave up, sent too much or timed out.
std::string readRequest(int fd) {
  std::string text;
  char buf[16 * 1024];
  size_t headEnd = std::string::npos;
  size_t want = 0;
  for (;;) {
    // Checked before receiving, since the body may have arrived together with the head; waiting
    // for more would then stall until the timeout. Bytes beyond the announced length are cut off.
    if (headEnd != std::string::npos && text.size() >= want) return text.substr(0, want);
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed; a negative value includes the receive timeout, which applies to
    // each wait and not to the whole request.
    if (n <= 0) return {};
    text.append(buf, static_cast<size_t>(n));
    if (headEnd != std::string::npos) continue;
    // Searches the whole text, so an empty line split over two receives is still found.
    headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
      if (text.size() > kMaxHead) return {};
      continue;
    }
    Request head;
    std::string error;
    size_t length = 0;
    // A malformed head goes to the service as it is, which answers 400.
    if (!parseHead(text.substr(0, headEnd), head, error) || !declaredLength(head, length)) length = 0;
    if (length > kMaxBody) return {};
    // The 4 is the CRLF CRLF: a head of 80 bytes with a 20-byte body needs 104.
    want = headEnd + 4 + length;
  }
}

}  // namespace

void parseLoopbackAddress(const std::string& address, std::string& host, int& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--http needs ADDRESS:PORT, got " + address);
  host = address.substr(0, colon);
  std::string digits = address.substr(colon + 1);
  in_addr a{};
  if (::inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
    throw std::invalid_argument("--http serves on a loopback address (127.x.x.x) only, not " + host);
  char* end = nullptr;
  long p = std::strtol(digits.c_str(), &end, 10);
  // The empty check is needed because strtol turns "" into 0, which would pass as a request for a
  // free port.
  if (digits.empty() || *end != '\0' || p < 0 || p > 65535)
    throw std::invalid_argument("--http needs a port from 0 to 65535, got " + digits);
  port = static_cast<int>(p);
}

void Listener::start(const std::string& address) {
  int port = 0;
  parseLoopbackAddress(address, host_, port);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("http listener: ") + std::strerror(errno));
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, host_.c_str(), &sa.sin_addr);
  socklen_t len = sizeof(sa);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    // Saved first, as close may change errno.
    int e = errno;
    ::close(fd);
    throw std::runtime_error("http listener " + address + ": " + std::strerror(e));
  }
  // Read back from the socket, because port 0 lets the system choose. Set before the server
  // starts, so origin() is right for the first client.
  port_ = ntohs(sa.sin_port);
  server_.start(fd, [this](int client) { serve(client); });
}

std::string Listener::origin() const { return "http://" + host_ + ":" + std::to_string(port_); }

void Listener::serve(int fd) {
  timeval tv{kReadSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  std::string request = readRequest(fd);
  if (request.empty()) return;
  sendAll(fd, handler_(request, origin()));
  ::shutdown(fd, SHUT_WR);
}

}  // namespace vsksim::http
