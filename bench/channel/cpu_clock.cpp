/*
 * Reads the CPU time used so far by this process and by the simulator; both are running totals, so
 * a caller takes two readings and subtracts.
 */
#include "cpu_clock.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>

namespace krt::bench {
namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// utime + stime of the whole process, fields 14 and 15; the command name in
// parentheses may hold blanks, so counting starts after its ')'.
double processSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last ')' is the one that counts, as the name itself may hold one. A process that is gone
  // gives no text and ends in the throw.
  size_t close = text.rfind(')');
  if (close == std::string::npos) throw std::runtime_error("cannot read /proc/" + std::to_string(pid) + "/stat");
  // Skips ") ", so the first field read is number 3, where the loop starts.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Ticks to seconds: 150 + 50 ticks at 100 per second are 2.0 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

CpuTimes CpuClock::now() const {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  CpuTimes t;
  t.client = seconds(self.ru_utime) + seconds(self.ru_stime);
  t.simulator = processSeconds(simulator_);
  return t;
}

}  // namespace krt::bench
