/*
 * Performs one operation per call for the benchmark to time, from a raw packet on a device file up
 * to a whole download or Redfish GET. Each checks its result and throws on failure, so a failed
 * operation does not enter a sample as a fast one. The world must have been entered first, except
 * for bareRoundTrip(), which needs only an open device descriptor.
 */
#include "operations.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "tulk.cmd.getoem.h"
#include "tulk.cmd.getoem.tobrininfo.h"

namespace krt::bench {
namespace {

constexpr size_t kPingSize = 16;
constexpr uint16_t kPingSequence = 0xFFEE;
constexpr uint16_t kPingCommand = 0x0FFF;
constexpr int kReplyWaitMs = 10000;

void fail(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

uint64_t bareRoundTrip(int fd) {
  uint8_t request[kPingSize] = {};
  request[0] = kPingSize;
  // Copied in host byte order; the reply's sequence is compared in the same order below.
  std::memcpy(request + 2, &kPingSequence, 2);
  std::memcpy(request + 4, &kPingCommand, 2);
  if (::write(fd, request, sizeof request) != static_cast<ssize_t>(sizeof request)) fail("bare write failed");
  pollfd p = {fd, POLLIN, 0};
  // Anything but 1 is a failure: 0 is the timeout after 10 s, -1 an error.
  if (::poll(&p, 1, kReplyWaitMs) != 1) fail("bare poll: no reply");
  uint8_t reply[kPingSize];  // as the library reads it: the size of the reply it waits for
  ssize_t n = ::read(fd, reply, sizeof reply);
  if (n != static_cast<ssize_t>(kPingSize) || std::memcmp(reply + 2, &kPingSequence, 2) != 0)
    fail("bare read: not the ping's reply");
  return 0;
}

uint64_t libraryPing(BenchWorld& world) {
  int rc = DlexPing(world.channel().hChannel);
  if (rc != 0) fail("DlexPing failed (" + std::to_string(rc) + ")");
  return 0;
}

uint64_t smallCommand(BenchWorld& world) {
  TULK::CMD::GetTobrinInfo info(&world.channel());
  if (!info.ExecuteCommand(0)) fail("command 0x124 failed (" + std::to_string(info.TransactionStatus) + ")");
  return 0;
}

uint64_t download(BenchWorld& world) {
  std::string path = world.downloadPath();
  if (Vsk::GetFileFromRepo(&world.channel(), kRepositoryFile, path.c_str()) != 0) fail("download failed");
  struct stat st {};
  // The return code alone is not enough: a short file must not count as 8 MiB moved.
  if (::stat(path.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != kRepositoryFileSize)
    fail("download: the local file has the wrong size");
  return kRepositoryFileSize;
}

uint64_t redfishGet(BenchWorld& world, const char* uri) {
  redfish::Response response;
  int rc = world.client().Transaction("GET", uri, nullptr, nullptr, 0, &response);
  if (rc != 0 || response.StatusCode != 200)
    fail(std::string("GET ") + uri + " failed (" + std::to_string(rc) + ", status " +
         std::to_string(response.StatusCode) + ")");
  return response.Body.length();
}

}  // namespace krt::bench
