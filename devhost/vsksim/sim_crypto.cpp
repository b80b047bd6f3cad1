/*
 * Wraps OpenSSL for random bytes, key files, RSA, AES and P-384 key agreement. Contexts and keys
 * sit in unique_ptrs, so an early return after a failed step frees them. Failures come back as
 * nullopt, null, an empty result or false, except in random() and gcmSeal(), which throw. Only the
 * two GCM functions keep objects between calls: a shared cipher and one context per thread.
 */
#include "sim_crypto.h"

#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vsksim::crypto {
namespace {

constexpr size_t kTagSize = 16;
constexpr size_t kNonceSize = 12;

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// The EVP calls that use this take int lengths, so sizes must fit in one.
int len(size_t n) { return static_cast<int>(n); }

// Fetched once: the implicit fetch behind EVP_aes_256_gcm() costs about as
// much as a small packet's encryption.
const EVP_CIPHER* gcmCipher() {
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

// One context per thread, initialised anew for each packet.
EVP_CIPHER_CTX* gcmContext() {
  thread_local CipherCtx ctx(EVP_CIPHER_CTX_new());
  return ctx.get();
}

}  // namespace

Bytes random(size_t n) {
  Bytes out(n);
  if (n && RAND_bytes(out.data(), len(n)) != 1) throw std::runtime_error("RAND_bytes failed");
  return out;
}

std::optional<Bytes> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Pkey loadPrivateKey(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return nullptr;
  // With neither callback nor passphrase given, OpenSSL's default asks on the terminal for an
  // encrypted key's passphrase.
  Pkey key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return key;
}

std::optional<Bytes> rsaDecrypt(EVP_PKEY* key, const uint8_t* data, size_t size) {
  PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    return std::nullopt;
  // The call without a buffer gives an upper bound, the modulus size (256 for a 2048-bit key); the
  // second call stores the real length, to which the buffer is then cut.
  size_t outLen = 0;
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, data, size) != 1) return std::nullopt;
  Bytes out(outLen);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, data, size) != 1) return std::nullopt;
  out.resize(outLen);
  return out;
}

Bytes rsaSignSha512(EVP_PKEY* key, const uint8_t* data, size_t size) {
  MdCtx ctx(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  // pctx belongs to ctx and is not freed separately.
  if (!ctx || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha512(), nullptr, key) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1)
    return {};
  size_t sigLen = 0;
  if (EVP_DigestSign(ctx.get(), nullptr, &sigLen, data, size) != 1) return {};
  Bytes sig(sigLen);
  if (EVP_DigestSign(ctx.get(), sig.data(), &sigLen, data, size) != 1) return {};
  sig.resize(sigLen);
  return sig;
}

std::optional<Bytes> aesCbcDecrypt(const uint8_t key[32], const uint8_t iv[16], const uint8_t* data, size_t size) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1) return std::nullopt;
  // Leaves a spare block, as OpenSSL asks for when decrypting. For example, 32 bytes that hold 20
  // bytes of plaintext give n = 16, as the last block is held back for its padding, then tail = 4.
  Bytes out(size + 16);
  int n = 0, tail = 0;
  if (EVP_DecryptUpdate(ctx.get(), out.data(), &n, data, len(size)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
    return std::nullopt;
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

Pkey p384Generate() { return Pkey(EVP_EC_gen("P-384")); }

Bytes publicPoint(EVP_PKEY* key) {
  // OpenSSL allocates the point, so OPENSSL_free must release it. For P-384 it is 97 bytes: a
  // format byte and two 48-byte coordinates. On failure the length is 0 and the result empty.
  unsigned char* raw = nullptr;
  size_t n = EVP_PKEY_get1_encoded_public_key(key, &raw);
  Bytes out(raw, raw + n);
  OPENSSL_free(raw);
  return out;
}

std::optional<Bytes> ecdhSecret(EVP_PKEY* own, const uint8_t* point, size_t size) {
  Pkey peer(EVP_PKEY_new());
  // An encoded point does not name its curve, so the peer key first takes the parameters of our
  // own.
  if (!peer || EVP_PKEY_copy_parameters(peer.get(), own) != 1 ||
      EVP_PKEY_set1_encoded_public_key(peer.get(), point, size) != 1)
    return std::nullopt;
  PkeyCtx ctx(EVP_PKEY_CTX_new(own, nullptr));
  size_t n = 0;
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &n) != 1)
    return std::nullopt;
  Bytes out(n);
  if (EVP_PKEY_derive(ctx.get(), out.data(), &n) != 1) return std::nullopt;
  out.resize(n);
  return out;
}

void gcmSeal(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size, uint8_t* out) {
  EVP_CIPHER_CTX* ctx = gcmContext();
  int n = 0, tail = 0;
  // The cipher is set first without key or nonce, so that the nonce length is in force when the
  // nonce is read. The tag exists only after the final step and lands right behind the ciphertext:
  // 100 bytes in fill 116 in out. A key must not meet the same nonce in two packets.
  if (!ctx || EVP_EncryptInit_ex(ctx, gcmCipher(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, len(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nonce) != 1 ||
      EVP_EncryptUpdate(ctx, out, &n, data, len(size)) != 1 || EVP_EncryptFinal_ex(ctx, out + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, len(kTagSize), out + size) != 1)
    throw std::runtime_error("AES-GCM encryption failed");
}

bool gcmOpen(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* data, size_t size, uint8_t* out) {
  // Shorter input has no room for a tag; exactly 16 bytes leave an empty body.
  if (size < kTagSize) return false;
  size_t body = size - kTagSize;
  uint8_t tag[kTagSize];
  // The control call takes a non-const pointer, so the tag is copied out of the const input.
  std::memcpy(tag, data + body, kTagSize);
  uint8_t last[kTagSize];  // a stream cipher's final step writes nothing; room all the same
  EVP_CIPHER_CTX* ctx = gcmContext();
  int n = 0, tail = 0;
  // Plaintext reaches out before the final step compares the tag, so on false the caller must
  // discard it.
  return ctx && EVP_DecryptInit_ex(ctx, gcmCipher(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, len(kNonceSize), nullptr) == 1 &&
         EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1 &&
         EVP_DecryptUpdate(ctx, out, &n, data, len(body)) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, len(kTagSize), tag) == 1 &&
         EVP_DecryptFinal_ex(ctx, last, &tail) == 1;
}

}  // namespace vsksim::crypto
