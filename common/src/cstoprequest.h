// CStopRequest: the process's request to stop, set by the service's stop
// signal. Work that a stop must not sit out (the waits of the queue walk)
// sleeps through it, and the walk reads it before each entry that would
// start work, so that a stop ends the service after the step under way.
#pragma once

#include <QtGlobal>

#include <atomic>

class CStopRequest
{
public:
    static_assert(std::atomic<bool>::is_always_lock_free, "the stop request is set in a signal handler");

    // Safe in a signal handler.
    static void request() { flag.store(true); }
    static bool requested() { return flag.load(); }

    // Sleeps ms milliseconds on the process clock, in short pieces: false as
    // soon as a stop is requested (at once when one was before), true when
    // the whole time passed.
    static bool sleep(qint64 ms);

    // Never cleared by the program itself: once a stop is asked for, the
    // process ends.
    static std::atomic<bool> flag;
};
