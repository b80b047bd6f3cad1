// Runs a host program in the background, one call after the other, each
// after its own delay: the host side of what the management processor does
// (e.g. the host noticing a virtual-media device). The caller never waits.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vsksim {

class HostHook {
 public:
  explicit HostHook(std::string program);
  ~HostHook();
  HostHook(const HostHook&) = delete;
  HostHook& operator=(const HostHook&) = delete;

  // Queues a call of the program with ARGS, run DELAY_MS after the call
  // before it has ended.
  void post(std::vector<std::string> args, int delayMs);
  // Drops the calls not yet started and waits for the running one.
  void stop();

 private:
  struct Call {
    std::vector<std::string> args;
    int delayMs = 0;
  };
  void loop();
  // Waits up to MS; false when stopped meanwhile.
  bool pause(std::unique_lock<std::mutex>& lock, int ms);
  void runOne(const std::vector<std::string>& args) const;

  const std::string program_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Call> calls_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vsksim
