/*
 * Sleeps for full durations and reads the monotonic clock.
 */
#include "dlexapi.clock.h"

#include <errno.h>
#include <time.h>

namespace dlexclock {

void SleepMilliseconds(uint32_t ms)
{
    struct timespec left;
    left.tv_sec = static_cast<time_t>(ms / 1000);
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // An interrupted nanosleep leaves the unslept rest in left, so the wait resumes instead of
    // restarting.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int64_t NowSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec);
}

} // namespace dlexclock
