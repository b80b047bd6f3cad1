/*
 * Reads a thread's wait channel from /proc and polls it every millisecond until it contains one of
 * the wanted name parts, the caller's own condition holds or the limit runs out.
 */
#include "threadwait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <thread>

// Kernels name these differently from version to version ("futex_wait_queue",
// "__futex_wait"); a part of the name serves.
const std::vector<std::string> WAIT_IN_POLL = {"do_sys_poll", "do_poll", "poll_schedule_timeout"};
const std::vector<std::string> WAIT_ON_LOCK = {"futex_wait"};
const std::vector<std::string> WAIT_IN_SLEEP = {"nanosleep"};

pid_t currentThreadId()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

std::string kernelWaitOf(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/wchan");
    std::string function;
    std::getline(in, function);
    // The kernel writes "0" for a thread that is not blocked; a file that cannot be opened leaves
    // the text empty, so both give "".
    return function == "0" ? std::string() : function;
}

bool waitUntilThreadWaits(pid_t thread, const std::vector<std::string>& functions, const std::function<bool()>& done,
                          std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The clock is read after the body, so even a zero limit gets one look.
    do {
        if (done && done())
            return true;
        const std::string waitingIn = kernelWaitOf(thread);
        for (const std::string& function : functions) {
            if (waitingIn.find(function) != std::string::npos)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
