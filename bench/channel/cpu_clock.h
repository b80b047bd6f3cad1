// CPU time of this process (getrusage) and of the simulator (/proc/<pid>/stat,
// all its threads, in clock ticks), so a figure tells which side it costs.
#pragma once
#include <sys/types.h>

namespace krt::bench {

struct CpuTimes {
  double client = 0;     // seconds
  double simulator = 0;  // seconds
};

class CpuClock {
 public:
  explicit CpuClock(pid_t simulator) : simulator_(simulator) {}
  CpuTimes now() const;

 private:
  pid_t simulator_;
};

}  // namespace krt::bench
