#include "gcm_profile.h"

#include <mbedtls/gcm.h>

#include <time.h>

#include <cstdint>
#include <stdexcept>

#include "series.h"

namespace krt::bench {
namespace {

// A file-repository request (152 bytes) with the session token, and its
// 2088-byte reply, each without the 8 header bytes that stay in clear.
constexpr size_t kRequestBytes = 152 - 8 + 32;
constexpr size_t kReplyBytes = 2088 - 8;
constexpr int kChunksPerRun = 400;
constexpr int kRuns = 3;

// CPU time, not wall time: other work on the CPU does not count.
double threadMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void crypt(int mode, const uint8_t* key, const uint8_t* nonce, const uint8_t* in, uint8_t* out, size_t size) {
  uint8_t tag[16];
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  int rc = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key, 256);
  if (rc == 0) rc = mbedtls_gcm_crypt_and_tag(&gcm, mode, size, nonce, 12, nullptr, 0, in, out, sizeof tag, tag);
  mbedtls_gcm_free(&gcm);
  if (rc != 0) throw std::runtime_error("mbedtls_gcm failed");
}

}  // namespace

double gcmMicrosPerChunk(const std::function<void()>& between) {
  static uint8_t in[4096], out[4096];
  const uint8_t key[32] = {0x42};
  uint8_t nonce[12] = {};
  int chunks = kChunksPerRun;
  Series runs;
  for (int r = 0; r < kRuns; ++r) {
    double spent = 0, clock = 0;
    for (int i = 0; i < chunks; ++i) {
      if (between) between();
      nonce[8] = static_cast<uint8_t>(i);
      double start = threadMicros();
      crypt(MBEDTLS_GCM_ENCRYPT, key, nonce, in, out, kRequestBytes);
      crypt(MBEDTLS_GCM_DECRYPT, key, nonce, in, out, kReplyBytes);
      double end = threadMicros();
      spent += end - start;
      clock += threadMicros() - end;  // what reading the clock itself costs
    }
    runs.add((spent - clock) / chunks);
  }
  return runs.median();
}

}  // namespace krt::bench
