#include "cryptotestsupport.h"
#include "logcapture.h"
#include "global.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class SystemCryptoEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(loadSystemCryptoLibrary(), 0); }
};

::testing::Environment* const g_cryptoEnvironment = ::testing::AddGlobalTestEnvironment(new SystemCryptoEnvironment);

const QString KEY128 = "000102030405060708090a0b0c0d0e0f";
const QString KEY256 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const QString TEXT16 = "0123456789abcdef";
const QString TEXT32 = TEXT16 + TEXT16;
const QString TEXT33 = TEXT32 + "!";
const QString NON_ASCII = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                            "e");

struct KnownAnswer
{
    QString text;
    QString cipherHex;
};

} // namespace

// Reference: openssl enc -aes-128-cbc -nopad -K <KEY128> -iv 0 over the
// plaintext built by hand (first block of pad values, text, pad).
TEST(Aes128TextForm, MatchesReferenceCipher)
{
    const KnownAnswer answers[] = {
        {"", "c6a13b37878f5b826f4f8162a1c8d879"},
        {"hello", "79f8cc240182dd7f2d89f7e778b7ee30441899ab6a4dd51ede3ed4e2752b45e7"},
        {TEXT16, "c6a13b37878f5b826f4f8162a1c8d8797fc41823e913cb8b2566e102ecb9da20"},
        {TEXT32, "c6a13b37878f5b826f4f8162a1c8d8797fc41823e913cb8b2566e102ecb9da20c1fd5974635d0f52b1e7392b6828567a"},
        {TEXT33, "03a9c8fe778fb8a8668359542ad4d5847484d2379e455e3d854464a9833aa751"
                 "e2dc303563635f169b57dc6cea6c5dad79414bdb4fdcde8ed37077eee67dab7b"},
        {NON_ASCII, "79f8cc240182dd7f2d89f7e778b7ee3096ff307189c60a04824d971a38a117bd"},
    };
    for (const KnownAnswer& answer : answers) {
        SCOPED_TRACE(answer.text.toStdString());
        QString out;
        EXPECT_EQ(CGlobal::encrypt(answer.text, out, KEY128), 0);
        EXPECT_EQ(out, answer.cipherHex);
        // The key's case does not matter.
        QString upper;
        EXPECT_EQ(CGlobal::encrypt(answer.text, upper, KEY128.toUpper()), 0);
        EXPECT_EQ(upper, answer.cipherHex);
    }
}

TEST(Aes128TextForm, LogsTheCipherLength)
{
    LogCapture log;
    QString out;
    ASSERT_EQ(CGlobal::encrypt(TEXT16, out, KEY128), 0);
    EXPECT_TRUE(log.has("INFO", "Data encryption success return buffer size is 32"));
}

TEST(Aes128TextForm, RefusesEmptyOrShortKeyLeavingOutput)
{
    QString out = "unchanged";
    {
        LogCapture log;
        EXPECT_EQ(CGlobal::encrypt("hello", out, ""), 1);
        EXPECT_EQ(log.records(), QString());
    }
    LogCapture log;
    EXPECT_EQ(CGlobal::encrypt("hello", out, KEY128.left(30)), 1);
    EXPECT_TRUE(log.has("INFO", "Data encryption failed"));
    EXPECT_EQ(out, "unchanged");
}

TEST(Aes128ByteForm, DecryptsToTextAfterFirstBlockWithPadCleared)
{
    QByteArray text = "hello";
    QByteArray key = KEY128.toLatin1();
    char* cipher = nullptr;
    long len = text.size();
    ASSERT_TRUE(CGlobal::cbcEncrypt(text.data(), key.data(), cipher, len));
    ASSERT_EQ(len, 32);
    char* plain = nullptr;
    ASSERT_TRUE(CGlobal::cbcDecrypt(cipher, key.data(), plain, len));
    EXPECT_EQ(len, 32);
    EXPECT_EQ(QByteArray(plain, 32), QByteArray("hello") + QByteArray(27, '\0'));
    delete[] cipher;
    delete[] plain;

    char odd[17] = {};
    long oddLen = 17;
    EXPECT_FALSE(CGlobal::cbcDecrypt(odd, key.data(), plain, oddLen));
}

// Reference: openssl enc -aes-256-cbc -nopad -K <KEY256> -iv 0 over the
// text followed by its pad to a multiple of 32 bytes.
TEST(Aes256TextForm, MatchesReferenceCipherAndDecryptsBack)
{
    const KnownAnswer answers[] = {
        {"", ""},
        {"hello", "0d336b19c9af2660e042c69885629e84009ae6c146107fb265c83fd5d9578ac6"},
        {TEXT32, "d8c95758e3353e530fa52bd10e73b9866860b2ed711f57faa56e41d7e0e84aa2"},
        {TEXT33, "d8c95758e3353e530fa52bd10e73b9866860b2ed711f57faa56e41d7e0e84aa2"
                 "c02221367441e5dc72fdb0c199a40dcc88074e22f3818a405964618f05092064"},
        {NON_ASCII, "821125c91de5754604489112c04f410f844805acf58537d2d2804f060b1c56e5"},
    };
    for (const KnownAnswer& answer : answers) {
        SCOPED_TRACE(answer.text.toStdString());
        QString cipher = "unset";
        ASSERT_TRUE(CGlobal::encryptAES256(answer.text, KEY256, cipher, false));
        EXPECT_EQ(cipher, answer.cipherHex);
        QString plain = "unset";
        ASSERT_TRUE(CGlobal::decryptAES256(answer.cipherHex.toUpper(), KEY256, plain, false));
        EXPECT_EQ(plain, answer.text);
    }
}

// A 32-byte value ending in 0x05: wrapped unpadded, unwrapped whole.
TEST(Aes256BinaryForm, KeepsEveryByteWhateverTheLastOne)
{
    const QString value = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbe05";
    const QString reference = "dc9f01fd76b87c0d0f4be8850b0bece09c1cd444eb7c6dbe58dd6ac318879deb";
    QString cipher;
    ASSERT_TRUE(CGlobal::encryptAES256(value.toUpper(), KEY256, cipher, true));
    EXPECT_EQ(cipher, reference);
    QString back;
    ASSERT_TRUE(CGlobal::decryptAES256(cipher, KEY256, back, true));
    EXPECT_EQ(back, value);
}

TEST(Aes256TextForm, RefusesCipherOfWrongLengthOrShortKey)
{
    const QString hello = "0d336b19c9af2660e042c69885629e84009ae6c146107fb265c83fd5d9578ac6";
    const QString badCiphers[] = {hello.left(62), hello.left(32), hello + "00"};
    for (const QString& cipher : badCiphers) {
        LogCapture log;
        QString out = "unchanged";
        EXPECT_FALSE(CGlobal::decryptAES256(cipher, KEY256, out, false));
        EXPECT_EQ(out, "unchanged");
        EXPECT_TRUE(log.has("INFO", "Decryption failed."));
    }
    QString out = "unchanged";
    EXPECT_FALSE(CGlobal::decryptAES256(hello, KEY256.left(62), out, false));
    EXPECT_FALSE(CGlobal::encryptAES256("hello", KEY256.left(62), out, false));
    EXPECT_EQ(out, "unchanged");
}

// Whole 32-byte units get no pad, so a last byte of 1..31 would be cut on
// decryption: such a text is refused instead of stored.
TEST(Aes256TextForm, RefusesTextThatWouldNotDecryptBack)
{
    const QString refused[] = {QString(31, 'a') + QChar(0x05), QString(63, 'b') + QChar(0x1f),
                               QString(31, 'c') + QChar(0x01)};
    for (const QString& text : refused) {
        LogCapture log;
        QString out = "unchanged";
        EXPECT_FALSE(CGlobal::encryptAES256(text, KEY256, out, false));
        EXPECT_EQ(out, "unchanged");
        EXPECT_TRUE(log.has("ERROR", "Encryption refused: "));
    }
    const QString kept[] = {QString(31, 'a') + QChar(0x20), QString(30, 'a') + QChar(0x05),
                            QString(31, 'a') + QChar(0x7f)};
    for (const QString& text : kept) {
        QString cipher;
        QString back;
        ASSERT_TRUE(CGlobal::encryptAES256(text, KEY256, cipher, false));
        ASSERT_TRUE(CGlobal::decryptAES256(cipher, KEY256, back, false));
        EXPECT_EQ(back, text);
    }
}

TEST(HexHelpers, EncodeLowerDecodeEitherCase)
{
    char bytes[] = {0x00, 0x0f, static_cast<char>(0xab), static_cast<char>(0xff)};
    long len = 4;
    char* hex = CGlobal::hexEncode(bytes, len);
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(len, 8);
    EXPECT_EQ(QByteArray(hex, 8), "000fabff");
    delete[] hex;

    struct Case
    {
        const char* hex;
        QByteArray bytes;
    } cases[] = {
        {"000FaBff", QByteArray("\x00\x0f\xab\xff", 4)},
        {"abc", QByteArray("\xab", 1)},      // unpaired last digit ignored
        {"zz1g", QByteArray("\x00\x10", 2)}, // non-hex counts as 0
        {"", QByteArray()},
    };
    for (const Case& c : cases) {
        QByteArray text = c.hex;
        long decodedLen = text.size();
        char* decoded = CGlobal::hexDecode(text.data(), decodedLen);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(QByteArray(decoded, static_cast<int>(decodedLen)), c.bytes) << c.hex;
        delete[] decoded;
    }
    EXPECT_EQ(CGlobal::hexToCharLookup(10), 'a');
    EXPECT_EQ(CGlobal::charTohexLookup('F'), 15);
    EXPECT_EQ(CGlobal::charTohexLookup('g'), 0);
}
