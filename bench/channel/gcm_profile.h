// The crypto library's own share of a secured download: Mbed TLS AES-256-GCM,
// set up and run as the channel does for each packet, on the sizes of one
// chunk's request and reply, with nothing else around it.
#pragma once
#include <functional>

namespace krt::bench {

// CPU microseconds of AES-GCM per download chunk (median of a few runs).
// BETWEEN, when given, runs untimed before each chunk's GCM (a device round
// trip: caches and predictors then are as cold as in a real exchange).
double gcmMicrosPerChunk(const std::function<void()>& between = nullptr);

}  // namespace krt::bench
