/*
 * Builds and takes apart the encrypted input-file content for the tests. On the way out a text is
 * framed, encrypted and spelled as hexadecimal; on the way back decryptBlocks comes first and
 * unframe takes its result. Both directions share one cipher routine. Nothing is kept between
 * calls, and an output argument is written only when its function succeeds.
 */
#include "bxmframe.h"

#include <openssl/evp.h>

#include <memory>

namespace bxmframe {

namespace {

const size_t kBlock = 16;

// Refuses input that is not whole blocks, because with padding off libcrypto could not finish a
// partial one.
bool cbc(bool encrypting, const std::string& in, const std::string& keyHex, std::string& out)
{
    std::string key;
    if (!fromHex(keyHex, key) || key.size() != kBlock || in.size() % kBlock != 0)
        return false;
    const unsigned char zeroVector[kBlock] = {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, keyBytes, zeroVector, encrypting ? 1 : 0) != 1)
        return false;
    // Without this libcrypto would add a padding block of its own when encrypting, and check for
    // one and strip it when decrypting.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // The spare block covers the room an update may need and keeps &result[0] valid for empty
    // input.
    std::string result(in.size() + kBlock, '\0');
    int written = 0;
    int last = 0;
    auto* target = reinterpret_cast<unsigned char*>(&result[0]);
    if (EVP_CipherUpdate(ctx.get(), target, &written, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), target + written, &last) != 1)
        return false;
    result.resize(static_cast<size_t>(written + last));
    out = result;
    return true;
}

} // namespace

std::string framed(const std::string& plain)
{
    // 20 bytes give (16 - 4) % 16 = 12; the outer remainder turns 16 into 0, so 32 bytes get no
    // pad.
    const size_t pad = (kBlock - plain.size() % kBlock) % kBlock;
    const char value = static_cast<char>(pad);
    return std::string(kBlock, value) + plain + std::string(pad, value);
}

std::string encryptBlocks(const std::string& bytes, const std::string& keyHex)
{
    std::string cipher;
    return cbc(true, bytes, keyHex, cipher) ? toHex(cipher) : std::string();
}

bool decryptBlocks(const std::string& hex, const std::string& keyHex, std::string& bytes)
{
    std::string cipher;
    return fromHex(hex, cipher) && cbc(false, cipher, keyHex, bytes);
}

bool unframe(const std::string& bytes, std::string& plain)
{
    if (bytes.size() < kBlock || bytes.size() % kBlock != 0)
        return false;
    // Read as unsigned, so a byte of 0x80 or more fails the range test below instead of going
    // negative.
    const size_t pad = static_cast<unsigned char>(bytes[0]);
    const std::string lead(kBlock, bytes[0]);
    const std::string body = bytes.substr(kBlock);
    if (pad >= kBlock || bytes.compare(0, kBlock, lead) != 0 || body.size() < pad
        || body.compare(body.size() - pad, pad, std::string(pad, bytes[0])) != 0)
        return false;
    plain = body.substr(0, body.size() - pad);
    return true;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

bool fromHex(const std::string& hex, std::string& bytes)
{
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        // Upper-case digits end here too, so a key or file in upper case is refused.
        return -1;
    };
    if (hex.size() % 2 != 0)
        return false;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]);
        const int low = nibble(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high << 4 | low);
    }
    bytes = out;
    return true;
}

} // namespace bxmframe
