// The operations the figures repeat. Each returns the payload bytes it moved
// and throws std::runtime_error when it fails.
#pragma once
#include <cstdint>

#include "bench_world.h"

namespace krt::bench {

// write/poll/read of one ping packet on the device file itself.
uint64_t bareRoundTrip(int fd);
uint64_t libraryPing(BenchWorld& world);
// The information command (0x124): header-only request, 24-byte reply.
uint64_t smallCommand(BenchWorld& world);
uint64_t download(BenchWorld& world);
uint64_t redfishGet(BenchWorld& world, const char* uri);

}  // namespace krt::bench
