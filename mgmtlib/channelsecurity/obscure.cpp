// Encoded credential texts. The scrambling constants are shared with Krt's
// own encoder and the REST tool through credentialscheme.h.
#include "obscure.h"

#include <stdlib.h>
#include <string.h>

#include <mbedtls/platform_util.h>

#include "base64.h"
#include "credentialscheme.h"
#include "heaputil.h"

namespace {

// Never zero: a zero key byte would leave its text bytes unscrambled.
unsigned char RandomByte()
{
    for (;;) {
        int value = rand() & 0xFF;
        if (value != 0)
            return static_cast<unsigned char>(value);
    }
}

// Lowest byte first whatever the host's own order, so the encoded text is portable: 0x11223344 is
// stored as 44 33 22 11.
void StoreU32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t LoadU32(const unsigned char* in)
{
    // Each byte is widened before its shift; as a plain int, a high byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16)
           | (static_cast<uint32_t>(in[3]) << 24);
}

void FreeWork(unsigned char* work, size_t size)
{
    mbedtls_platform_zeroize(work, size);
    ufree(work);
}

} // namespace

extern "C" {

char* EncodeCredentialData(const char* text)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    size_t length = strlen(text);
    size_t total = length + CREDENTIAL_TRAILER_SIZE;
    unsigned char* work = static_cast<unsigned char*>(umalloc(total));
    memcpy(work, text, length);
    // The checksum is taken over the plain text, so it must come before the scrambling. The random
    // bytes must also be in place by then, as credentialScramble is given only the buffer and the
    // text length.
    StoreU32(work + length, credentialChecksum(work, length));
    for (size_t i = 0; i < CREDENTIAL_SCRAMBLE_SIZE; ++i)
        work[length + CREDENTIAL_CHECKSUM_SIZE + i] = RandomByte();
    credentialScramble(work, length);
    char* encoded = Base64Encode(work, total, nullptr);
    FreeWork(work, total);
    return encoded;
}

char* DecodeCredentialData(const char* encoded)
{
    if (encoded == nullptr)
        return nullptr;
    size_t total = 0;
    unsigned char* work = static_cast<unsigned char*>(Base64Decode(encoded, strlen(encoded), &total));
    if (work == nullptr)
        return nullptr;
    // A shorter buffer would make the length below wrap round.
    if (total < CREDENTIAL_TRAILER_SIZE) {
        FreeWork(work, total);
        return nullptr;
    }
    size_t length = total - CREDENTIAL_TRAILER_SIZE;
    // The same call that scrambled the text restores it, using the random bytes still in the
    // trailer.
    credentialScramble(work, length);
    uint32_t stored = LoadU32(work + length);
    // The cleared trailer also ends the returned text with a NUL, so the checksum has to be read
    // out first.
    memset(work + length, 0, CREDENTIAL_TRAILER_SIZE);
    if (credentialChecksum(work, length) != stored) {
        FreeWork(work, total);
        return nullptr;
    }
    return reinterpret_cast<char*>(work);
}

void FreeCredentialDataBuffer(char* text)
{
    if (text == nullptr)
        return;
    // Only the bytes up to the first NUL are overwritten, so the text must be terminated.
    size_t length = strlen(text);
    mbedtls_platform_zeroize(text, length);
    memset(text, 0xFF, length);
    ufree(text);
}

} // extern "C"
