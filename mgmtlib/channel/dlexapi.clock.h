// The waits and time reads of the channel layer. The real clock is in
// dlexapi.clock.cpp; unit tests link a virtual clock in its place, so this file
// must define nothing but these two functions.
#pragma once

#include <stdint.h>

namespace dlexclock {

void SleepMilliseconds(uint32_t ms);
// Whole seconds of a steady clock (no wall-clock jumps).
int64_t NowSeconds();

} // namespace dlexclock
