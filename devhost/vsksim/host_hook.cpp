/*
 * Runs queued calls of one program on a single worker thread, so calls never overlap and a delay
 * starts only once the previous call has ended. Posting and stopping change the queue under the
 * mutex and wake the worker through the condition variable.
 */
#include "host_hook.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace vsksim {

// worker_ is the last member declared, so the mutex, queue and flag exist before the thread uses
// them.
HostHook::HostHook(std::string program) : program_(std::move(program)), worker_([this] { loop(); }) {}

HostHook::~HostHook() { stop(); }

void HostHook::post(std::vector<std::string> args, int delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  calls_.push_back({std::move(args), delayMs});
  wake_.notify_all();
}

void HostHook::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    calls_.clear();
    wake_.notify_all();
  }
  // Joined without the mutex, which the worker needs in order to see stopping_ and return.
  if (worker_.joinable()) worker_.join();
}

bool HostHook::pause(std::unique_lock<std::mutex>& lock, int ms) {
  // A new post wakes this wait too, but only stopping_ ends it early.
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void HostHook::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
    if (stopping_) return;
    Call call = std::move(calls_.front());
    calls_.pop_front();
    if (call.delayMs > 0 && !pause(lock, call.delayMs)) return;
    // Unlocked so that post() does not block while the program runs.
    lock.unlock();
    runOne(call.args);
    lock.lock();
  }
}

// The child gets none of the simulator's descriptors beyond the standard three.
void HostHook::runOne(const std::vector<std::string>& args) const {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  if (pid < 0) {
    std::fprintf(stderr, "vsksim: cannot run %s: %s\n", program_.c_str(), std::strerror(errno));
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::fprintf(stderr, "vsksim: %s ended with status %d\n", program_.c_str(), status);
}

}  // namespace vsksim
