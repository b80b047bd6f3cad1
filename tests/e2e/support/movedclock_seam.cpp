// The link-time seam of the moved clock: a program linked with this file
// (the e2e tests' krt_moved_clock, built from the shipped program's objects,
// and the probes that wait) runs on a MovedClock from its start, scaled by
// KRT_CLOCK_SCALE, which devhost/enter --clock-scale sets (a whole number
// from 1; unset or anything else: 1, the real pace). The shipped krt never
// links it and reads no such setting.
#include "dlexapi.clock.h"
#include "movedclock.h"

#include <QString>

#include <chrono>
#include <thread>

namespace {

int scaleOfEnvironment()
{
    bool ok = false;
    const int scale = qEnvironmentVariable("KRT_CLOCK_SCALE").toInt(&ok);
    return ok && scale >= 1 ? scale : 1;
}

// Never destroyed: the program may read the clock until its very end.
MovedClock& movedClock()
{
    static MovedClock* const clock = new MovedClock(scaleOfEnvironment());
    return *clock;
}

[[maybe_unused]] const bool kInstalled = (CGlobal::setClock(&movedClock()), true);

// The channel's pauses between device operations (its drain, a device
// change, a busy device) are moved; its waits of a second and more are for
// the management processor, which lives in real time, and stay real.
const uint32_t kLongestMovedPauseMs = 999;

} // namespace

namespace dlexclock {

void SleepMilliseconds(uint32_t ms)
{
    const bool moved = ms <= kLongestMovedPauseMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(moved ? movedClock().realMs(static_cast<int>(ms)) : ms));
}

int64_t NowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace dlexclock
