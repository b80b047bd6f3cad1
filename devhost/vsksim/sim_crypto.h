// The simulator's crypto, on OpenSSL's libcrypto: what the management
// processor needs for its side of the channel security.
#pragma once
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsksim::crypto {

using Bytes = std::vector<uint8_t>;

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Bytes random(size_t n);
// Whole file; nullopt when unreadable.
std::optional<Bytes> readFile(const std::string& path);
// PEM private key file; null when unreadable.
Pkey loadPrivateKey(const std::string& path);

// RSA PKCS#1 v1.5 decryption; nullopt on failure.
std::optional<Bytes> rsaDecrypt(EVP_PKEY* key, const uint8_t* data, size_t size);
// RSA PKCS#1 v1.5 signature with SHA-512; empty on failure.
Bytes rsaSignSha512(EVP_PKEY* key, const uint8_t* data, size_t size);

// AES-256-CBC with PKCS#7 padding; nullopt on failure (bad padding too).
std::optional<Bytes> aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* data, size_t size);

// A fresh P-384 key pair, and its public point, uncompressed.
Pkey p384Generate();
Bytes publicPoint(EVP_PKEY* key);
// ECDH with the peer's uncompressed point: the x-coordinate as OpenSSL gives
// it (fixed width, 48 bytes); nullopt for a point not on the curve.
std::optional<Bytes> ecdhSecret(EVP_PKEY* own, const uint8_t* point, size_t size);

// AES-256-GCM with a 12-byte nonce and no additional data, into the
// caller's buffer. Sealing writes SIZE bytes of ciphertext and the 16-byte
// tag; opening takes the same form (SIZE includes the tag), writes SIZE - 16
// bytes and gives false when the tag does not match.
void gcmSeal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size, uint8_t* out);
bool gcmOpen(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size, uint8_t* out);

}  // namespace vsksim::crypto
