/*
 * Packs credential text into Base64 and unpacks it again. Encoding appends a trailer of checksum
 * and random bytes, scrambles the buffer and encodes it; decoding reverses these steps and returns
 * the text only if the checksum matches. Returned buffers come from malloc, so the caller releases
 * them with free, and null means that no result was produced.
 */
#include "global.h"

#include "credentialscheme.h"

#include <mbedtls/base64.h>

#include <cstdlib>
#include <cstring>

namespace {

void wipeAndFree(unsigned char* data, size_t size)
{
    if (data == nullptr)
        return;
    // Writes through a volatile pointer must be carried out; a plain memset just before free could
    // be optimised away.
    volatile unsigned char* p = data;
    while (size-- > 0)
        *p++ = 0;
    free(data);
}

// The lowest byte goes first on any machine: 0x0102 is stored as 02, then 01. The size must not
// exceed 4, since shifting a uint32_t by 32 bits is undefined.
void storeLittleEndian(unsigned char* at, uint32_t value)
{
    for (size_t i = 0; i < CREDENTIAL_CHECKSUM_SIZE; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t readLittleEndian(const unsigned char* at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < CREDENTIAL_CHECKSUM_SIZE; ++i)
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    return value;
}

} // namespace

// Draws again while the low byte is zero: 0x200 is refused, while 0x201 passes and becomes 1 once
// the caller cuts it to a byte.
int CGlobal::randomByte()
{
    int value = 0;
    do {
        value = rand();
    } while ((value & 0xFF) == 0);
    return value;
}

char* CGlobal::base64Encode(const unsigned char* data, unsigned long size, const char* prefix)
{
    if (data == nullptr || size == 0)
        return nullptr;
    size_t needed = 0;
    mbedtls_base64_encode(nullptr, 0, &needed, data, size);
    if (needed == 0)
        return nullptr;
    const size_t prefixLength = prefix != nullptr ? strlen(prefix) : 0;
    // The size reported by mbedtls includes the terminator: three input bytes need 5, of which 4
    // are text.
    char* text = static_cast<char*>(malloc(prefixLength + needed));
    if (text == nullptr)
        return nullptr;
    if (prefixLength > 0)
        memcpy(text, prefix, prefixLength);
    size_t written = 0;
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(text + prefixLength), needed, &written, data, size)
        != 0) {
        free(text);
        return nullptr;
    }
    text[prefixLength + written] = '\0';
    return text;
}

char* CGlobal::base64Decode(const char* text, unsigned long len, unsigned long* outLen)
{
    // Padded Base64 comes in whole groups of four characters.
    if (text == nullptr || len % 4 != 0)
        return nullptr;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text);
    size_t needed = 0;
    const int sizing = mbedtls_base64_decode(nullptr, 0, &needed, source, len);
    if (sizing != 0 && sizing != MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
        return nullptr;
    // The extra byte holds the terminator and keeps the request above zero for an empty text.
    unsigned char* data = static_cast<unsigned char*>(malloc(needed + 1));
    if (data == nullptr)
        return nullptr;
    size_t written = 0;
    if (mbedtls_base64_decode(data, needed + 1, &written, source, len) != 0) {
        free(data);
        return nullptr;
    }
    data[written] = '\0';
    if (outLen != nullptr)
        *outLen = written;
    return reinterpret_cast<char*>(data);
}

char* CGlobal::encodeCredentialData(const char* text)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    const size_t length = strlen(text);
    const size_t total = length + CREDENTIAL_TRAILER_SIZE;
    unsigned char* work = static_cast<unsigned char*>(malloc(total));
    if (work == nullptr)
        return nullptr;
    memcpy(work, text, length);
    // The checksum covers the plain text, so it is taken before scrambling and compared only after
    // unscrambling.
    storeLittleEndian(work + length, credentialChecksum(work, length));
    for (size_t i = 0; i < CREDENTIAL_SCRAMBLE_SIZE; ++i)
        work[length + CREDENTIAL_CHECKSUM_SIZE + i] = static_cast<unsigned char>(randomByte());
    credentialScramble(work, length);
    char* encoded = base64Encode(work, total, nullptr);
    wipeAndFree(work, total);
    return encoded;
}

char* CGlobal::decodeCredentialData(const char* encoded)
{
    if (encoded == nullptr)
        return nullptr;
    unsigned long total = 0;
    unsigned char* data = reinterpret_cast<unsigned char*>(base64Decode(encoded, strlen(encoded), &total));
    if (data == nullptr)
        return nullptr;
    if (total < CREDENTIAL_TRAILER_SIZE) {
        wipeAndFree(data, total);
        return nullptr;
    }
    const size_t length = total - CREDENTIAL_TRAILER_SIZE;
    credentialScramble(data, length);
    const uint32_t stored = readLittleEndian(data + length);
    // The checksum has been read by now; zeroing the trailer also terminates the text.
    memset(data + length, 0, CREDENTIAL_TRAILER_SIZE);
    if (credentialChecksum(data, length) != stored) {
        wipeAndFree(data, total);
        return nullptr;
    }
    return reinterpret_cast<char*>(data);
}
