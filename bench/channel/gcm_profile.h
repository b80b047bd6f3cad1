// The crypto library's own share of a secured download: Mbed TLS AES-256-GCM,
// set up and run as the channel does for each packet, on the sizes of one
// chunk's request and reply, with nothing else around it.
#pragma once

namespace krt::bench {

// Microseconds of AES-GCM per download chunk (median of a few runs).
double gcmMicrosPerChunk();

}  // namespace krt::bench
