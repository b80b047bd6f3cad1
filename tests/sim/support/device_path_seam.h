// Turns the real channel-device folder into DIR for open() and stat() calls of
// this test binary; an empty DIR turns it back. Link krt_simdevpath.
#pragma once
#include <string>

namespace krt::sim {

extern const char* const kRealDeviceDir; // "/vmfs/devices/char/vmkdriver"
void redirectDeviceDir(const std::string& dir);

} // namespace krt::sim
