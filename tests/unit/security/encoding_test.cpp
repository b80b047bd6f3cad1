/*
 * Checks the credential text encoding and the Base64 routines beneath it by calling CGlobal
 * directly. Small wrappers turn the C strings it returns into QByteArray and free them, so the
 * tests compare values without tracking ownership. Decoding the Base64 of an n-byte text gives n +
 * 8 bytes: the scrambled text, four scrambled checksum bytes with the lowest first, then four
 * scrambling bytes stored as they are. The tests cover round trips, that layout built by hand, and
 * damaged input, which must decode to null.
 */
#include "credentialscheme.h"
#include "global.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

QByteArray decodedBytes(const char* encoded)
{
    unsigned long len = 0;
    char* bytes = CGlobal::base64Decode(encoded, strlen(encoded), &len);
    // The decoded bytes may contain zeros, so their length comes from len and not from a
    // terminator.
    QByteArray result = bytes != nullptr ? QByteArray(bytes, static_cast<int>(len)) : QByteArray();
    free(bytes);
    return result;
}

QByteArray encode(const QByteArray& text)
{
    char* encoded = CGlobal::encodeCredentialData(text.constData());
    QByteArray result = encoded != nullptr ? QByteArray(encoded) : QByteArray();
    free(encoded);
    return result;
}

// Decodes; a null result is reported as "<null>".
QByteArray decode(const QByteArray& encoded)
{
    char* text = CGlobal::decodeCredentialData(encoded.constData());
    QByteArray result = text != nullptr ? QByteArray(text) : QByteArray("<null>");
    free(text);
    return result;
}

QByteArray base64(const QByteArray& bytes)
{
    char* text = CGlobal::base64Encode(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       static_cast<unsigned long>(bytes.size()), nullptr);
    QByteArray result(text);
    free(text);
    return result;
}

} // namespace

TEST(CredentialEncoding, LengthsAndRoundTrip)
{
    // The last text is split into two literals because a hex escape takes in each hex digit that
    // follows it, so the final e would become part of \x9f.
    const QByteArray texts[] = {"a", "abcd", "abc", "p@ss word!",
                                "Gr\xc3\xbc\xc3\x9f"
                                "e"};
    for (const QByteArray& text : texts) {
        const QByteArray encoded = encode(text);
        // Sizes count bytes, not characters. "a" gives 9 bytes and so 12 Base64 characters; "abcd"
        // gives 12 bytes and 16 characters.
        const int total = text.size() + 8;
        EXPECT_EQ(encoded.size(), 4 * ((total + 2) / 3)) << text.constData();
        EXPECT_EQ(decodedBytes(encoded.constData()).size(), total);
        EXPECT_EQ(decode(encoded), text);
    }
    EXPECT_EQ(CGlobal::encodeCredentialData(nullptr), nullptr);
    EXPECT_EQ(CGlobal::encodeCredentialData(""), nullptr);
}

TEST(CredentialEncoding, EveryByteScrambledAndEncodingsDiffer)
{
    const QByteArray text = "administrator";
    const QByteArray first = encode(text);
    const QByteArray second = encode(text);
    EXPECT_NE(first, second);
    EXPECT_EQ(decode(first), text);
    EXPECT_EQ(decode(second), text);

    const QByteArray raw = decodedBytes(first.constData());
    // XOR with zero would leave a byte unchanged, so a match here would mean that a scrambling
    // byte was zero.
    for (int i = 0; i < text.size(); ++i)
        EXPECT_NE(raw.at(i), text.at(i)) << "offset " << i;
    const uint32_t sum = credentialChecksum(reinterpret_cast<const unsigned char*>(text.constData()), text.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(static_cast<unsigned char>(raw.at(text.size() + i)), static_cast<unsigned char>(sum >> (8 * i)));
    for (int i = text.size() + 4; i < raw.size(); ++i)
        EXPECT_NE(raw.at(i), '\0') << "scrambling byte " << i;
}

// The layout is a contract with the external REST tool: build it by hand.
TEST(CredentialEncoding, DecodesHandBuiltLayout)
{
    const QByteArray text = "root";
    const unsigned char key[4] = {0x11, 0x22, 0x33, 0x44};
    const uint32_t sum = credentialChecksum(reinterpret_cast<const unsigned char*>(text.constData()), 4);
    // With n = 4, offset 0 uses key[7 % 4] = 0x44, so 'r' (0x72) becomes 0x36; offset 7 uses
    // key[0].
    QByteArray raw = text;
    for (int i = 0; i < 4; ++i)
        raw.append(static_cast<char>(sum >> (8 * i)));
    // Offset j is XORed with key[(n + 3 - j) % 4].
    for (int j = 0; j < 8; ++j)
        raw[j] = static_cast<char>(raw.at(j) ^ key[(4 + 3 - j) % 4]);
    raw.append(reinterpret_cast<const char*>(key), 4);
    EXPECT_EQ(decode(base64(raw)), text);
}

TEST(CredentialEncoding, DamagedOrShortTextDecodesToNull)
{
    const QByteArray encoded = encode("abc");
    const QByteArray raw = decodedBytes(encoded.constData());
    // Offsets 0 to 6 hold the three text bytes and the four checksum bytes; the scrambling bytes
    // after them are left alone.
    for (int i = 0; i < 7; ++i) {
        QByteArray damaged = raw;
        damaged[i] = static_cast<char>(damaged.at(i) ^ 0x01);
        EXPECT_EQ(decode(base64(damaged)), "<null>") << "offset " << i;
    }
    // Seven bytes are too few even for the checksum and the scrambling bytes, which take eight.
    EXPECT_EQ(decode(base64("1234567")), "<null>");
    EXPECT_EQ(decode("not*base64"), "<null>");
    EXPECT_EQ(CGlobal::decodeCredentialData(nullptr), nullptr);
}

TEST(Base64, PrefixAndInvalidInput)
{
    const unsigned char bytes[] = {'K', 'r', 't'};
    char* text = CGlobal::base64Encode(bytes, 3, "Basic ");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Basic S3J0");
    free(text);
    EXPECT_EQ(CGlobal::base64Encode(bytes, 0, nullptr), nullptr);
    unsigned long len = 99;
    // Three characters do not make a full group of four; on failure len keeps its earlier value.
    EXPECT_EQ(CGlobal::base64Decode("S3J", 3, &len), nullptr);
    EXPECT_EQ(len, 99u);
}
