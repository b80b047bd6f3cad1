// Waiting until another thread of the test has reached the blocking call a
// test is about (a lock, a poll, a busy pause), seen through the kernel's
// /proc view of the thread, instead of sleeping a fixed time and hoping: a
// fixed sleep passes without reaching the state under load.
#ifndef THREADWAIT_H
#define THREADWAIT_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The calling thread's id, as the kernel names it.
pid_t currentThreadId();

// The kernel function the thread of this process sleeps in (its wchan, e.g.
// "do_sys_poll"), or "" while it runs.
std::string kernelWaitOf(pid_t thread);

// Names (or parts of the names) of the kernel functions a thread sleeps in
// while blocked in a call.
extern const std::vector<std::string> WAIT_IN_POLL;  // poll(2)
extern const std::vector<std::string> WAIT_ON_LOCK;  // a mutex (futex)
extern const std::vector<std::string> WAIT_IN_SLEEP; // nanosleep(2)

// Waits until the thread sleeps in one of the kernel functions, or until
// DONE (when given) answers true; false when neither happened within LIMIT.
bool waitUntilThreadWaits(pid_t thread, const std::vector<std::string>& functions,
                          const std::function<bool()>& done = nullptr,
                          std::chrono::milliseconds limit = std::chrono::seconds(30));

#endif
