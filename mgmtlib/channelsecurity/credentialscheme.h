#ifndef CREDENTIALSCHEME_H
#define CREDENTIALSCHEME_H

/*
 * Encoded credential text: Base64 of the scrambled text bytes, a scrambled
 * 32-bit little-endian checksum of the text, and four clear, non-zero
 * scrambling bytes. Krt, the access library and the external REST tool must
 * agree on these values, so every encoder and decoder takes them from here.
 * Header only, no dependencies, so a stand-in of the REST tool can include it.
 */

#include <stddef.h>
#include <stdint.h>

/* Start value and multiplier of the rolling checksum. */
static const uint32_t CREDENTIAL_CHECKSUM_SEED = 0x4B52541DU;
static const uint32_t CREDENTIAL_CHECKSUM_FACTOR = 31U;

/* Bytes appended to the text: the checksum, then the scrambling bytes. */
static const size_t CREDENTIAL_CHECKSUM_SIZE = 4;
static const size_t CREDENTIAL_SCRAMBLE_SIZE = 4;
static const size_t CREDENTIAL_TRAILER_SIZE = CREDENTIAL_CHECKSUM_SIZE + CREDENTIAL_SCRAMBLE_SIZE;

/* Rolling checksum over the text bytes, each taken unsigned, modulo 2^32. */
static inline uint32_t credentialChecksum(const unsigned char* text, size_t length)
{
    uint32_t sum = CREDENTIAL_CHECKSUM_SEED;
    for (size_t i = 0; i < length; ++i)
        sum = sum * CREDENTIAL_CHECKSUM_FACTOR + text[i];
    return sum;
}

/*
 * XORs the text and checksum bytes (offsets 0 .. length + 3) with the four
 * scrambling bytes that follow them, walking backwards from the last checksum
 * byte with scrambling byte 0. Applying it twice restores the input.
 */
static inline void credentialScramble(unsigned char* data, size_t length)
{
    const unsigned char* key = data + length + CREDENTIAL_CHECKSUM_SIZE;
    const size_t last = length + CREDENTIAL_CHECKSUM_SIZE - 1;
    for (size_t step = 0; step <= last; ++step)
        data[last - step] ^= key[step % CREDENTIAL_SCRAMBLE_SIZE];
}

#endif
