/*
 * Runs CGlobal::verifyHashSignature on key and signature fixtures, using the crypto library that
 * ensureCryptoLoaded binds. The tests settle which bytes a signature covers, where the signature
 * text ends, how much of a large hash file counts and what is logged on failure. Tests that need
 * altered input write it to a temporary directory, so the fixtures stay as they are. Some tests
 * clear or replace function pointers in CGlobal; these are shared by the whole process and must be
 * put back before the next test runs.
 */
#include "cryptotestsupport.h"
#include "logcapture.h"
#include "trusttestsupport.h"

#include "global.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// 32 * 1024 * 1024 bytes, the part of a hash file that counts towards its signature.
const qint64 HASH_CAP = 33554432;

// The test framework builds a new fixture object for each test, so the captured log and the
// temporary directory start afresh.
class HashSignatureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Verification calls OpenSSL through pointers in CGlobal, so these have to be bound before
        // a test body runs.
        ensureCryptoLoaded();
        ASSERT_TRUE(m_dir.isValid());
    }

    // A working copy of a fixture, free to change.
    QString copy(const QString& fixture)
    {
        // Keeps the last part of the path: "compsig/sample.hash" becomes "sample.hash" in the
        // temporary directory.
        const QString target = m_dir.filePath(fixture.section('/', -1));
        // QFile::copy does not overwrite, so a copy made earlier in the same test has to go first.
        // The loop over changed bytes depends on this.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(trustFixture(fixture), target));
        // The copy takes over the fixture's permissions, which may be read-only, and the tests
        // need to write to it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }

    // The two keys are stored in different PEM forms, and spkiForm in the verify call has to match
    // the one passed.
    static QString spkiKey() { return signResourceSource("NEWVSK5.pem"); }
    static QString pkcs1Key() { return signResourceSource("VSK5.rsa"); }

    LogCapture m_log;
    QTemporaryDir m_dir;
};

struct SignedCase
{
    const char* signedFile;
    const char* key; // "spki", "pkcs1" or a fixture path
    bool spkiForm;
    bool verifies;
    // Null when the case verifies; it is read only when verifies is false.
    const char* error;
};

// The test framework finds this by argument-dependent lookup, so it has to stay in the namespace
// of SignedCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SignedCase& c, std::ostream* os)
{
    *os << c.signedFile << " with key " << c.key << (c.spkiForm ? " (SPKI)" : " (PKCS#1)");
}

class SignedHashFileCases : public HashSignatureTest, public ::testing::WithParamInterface<SignedCase>
{};

TEST_P(SignedHashFileCases, VerifiesOnlyASignatureOverTrailerAndHashFile)
{
    const SignedCase c = GetParam();
    const QString key = QString(c.key) == "spki"    ? spkiKey()
                        : QString(c.key) == "pkcs1" ? pkcs1Key()
                                                    : trustFixture(c.key);
    EXPECT_EQ(CGlobal::verifyHashSignature(trustFixture("compsig/sample.hash"),
                                           trustFixture(QString("compsig/") + c.signedFile), key, c.spkiForm),
              c.verifies);
    if (!c.verifies) {
        EXPECT_TRUE(m_log.has("ERROR", c.error)) << m_log.records().toStdString();
    }
}

// The expected error tells two kinds of failure apart. "EVP_DigestVerifyFinal failure" means that
// the key was read but the signature did not match; "Verify init mdctx failed" means that no
// usable key came out of the file in the form asked for.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, SignedHashFileCases,
    ::testing::Values(SignedCase{"good-spki.compsig", "spki", true, true, nullptr},
                      SignedCase{"good-pkcs1.compsig", "pkcs1", false, true, nullptr},
                      SignedCase{"wrapped.compsig", "spki", true, true, nullptr},
                      SignedCase{"marker-996.compsig", "spki", true, true, nullptr},
                      // Without a marker the trailer is empty: only a signature over
                      // the hash file alone then fits.
                      SignedCase{"no-marker-hash-only.compsig", "spki", true, true, nullptr},
                      SignedCase{"hash-only.compsig", "spki", true, false, "EVP_DigestVerifyFinal failure"},
                      SignedCase{"rogue.compsig", "spki", true, false, "EVP_DigestVerifyFinal failure"},
                      SignedCase{"good-spki.compsig", "compsig/rogue.pem", true, false,
                                 "EVP_DigestVerifyFinal failure"},
                      SignedCase{"good-spki.compsig", "pkcs1", false, false, "EVP_DigestVerifyFinal failure"},
                      // A key of the other form is not read; nothing crashes.
                      SignedCase{"good-pkcs1.compsig", "pkcs1", true, false, "Verify init mdctx failed"},
                      SignedCase{"good-spki.compsig", "spki", false, false, "Verify init mdctx failed"}));

TEST_F(HashSignatureTest, FixtureMarkerStraddlesTheFirstTwoBlocks)
{
    // The marker takes offsets 996 to 1003, so a block end inside that range cuts it in two. This
    // check guards the fixture: with the marker elsewhere, the marker-996 case could pass without
    // testing a split marker.
    EXPECT_EQ(readAll(trustFixture("compsig/marker-996.compsig")).indexOf(QByteArray("ZKIMAGE\0", 8)), 996);
}

TEST_F(HashSignatureTest, AnyChangedByteOfTrailerOrHashFileBreaksTheSignature)
{
    const QByteArray original = readAll(trustFixture("compsig/good-spki.compsig"));
    // The explicit length of 8 keeps the closing zero byte, which is part of the marker; without
    // it the search text would stop after seven letters.
    const int marker = original.indexOf(QByteArray("ZKIMAGE\0", 8));
    // A marker that is not found gives -1, which would turn the first change below into one at
    // offset 2.
    ASSERT_GT(marker, 0);
    struct Change
    {
        const char* what;
        bool inHashFile;
        qint64 offset;
    };
    // "Signature: " is 11 characters long, so adding 20 lands on the tenth character of the
    // signature text.
    const Change changes[] = {{"marker", false, marker + 3},
                              {"trailer after the marker", false, original.size() - 1},
                              {"hash file, first byte", true, 0},
                              {"hash file, last byte", true, readAll(trustFixture("compsig/sample.hash")).size() - 1},
                              {"signature text", false, original.indexOf("Signature: ") + 20}};
    for (const Change& change : changes) {
        // Both files are copied anew for each change, so exactly one byte differs from the pair
        // that verifies.
        const QString hash = copy("compsig/sample.hash");
        const QString signedFile = copy("compsig/good-spki.compsig");
        flipByte(change.inHashFile ? hash : signedFile, change.offset);
        EXPECT_FALSE(CGlobal::verifyHashSignature(hash, signedFile, spkiKey(), true)) << change.what;
    }
}

TEST_F(HashSignatureTest, SignatureTextEndsOneByteBeforeTheLastFingerprintLength)
{
    QByteArray data = readAll(trustFixture("compsig/good-pkcs1.compsig"));
    const int fingerprint = data.lastIndexOf("Fingerprint Length");
    // Makes sure that the byte replaced next is the separator and not the last character of the
    // signature.
    ASSERT_EQ(data.at(fingerprint - 1), '\n');
    const QString signedFile = m_dir.filePath("separator.compsig");

    // An alphabet character as the separator is still not part of the signature.
    data[fingerprint - 1] = 'Q';
    writeAll(signedFile, data);
    EXPECT_TRUE(CGlobal::verifyHashSignature(trustFixture("compsig/sample.hash"), signedFile, pkcs1Key(), false));

    // Without the label the signature text has no end.
    data.replace("Fingerprint Length", "Fingerprint Size");
    // The replacement renamed each occurrence of the label, so no earlier one can mark the end
    // instead.
    writeAll(signedFile, data);
    EXPECT_FALSE(CGlobal::verifyHashSignature(trustFixture("compsig/sample.hash"), signedFile, pkcs1Key(), false));
}

TEST_F(HashSignatureTest, OnlyTheFirst32MiBOfTheHashFileAreCovered)
{
    // This content has to stay what big.compsig was signed over. The pattern repeats every 251
    // bytes, which does not line up with power-of-two blocks: offset 1024 holds 20, not 0. Blocks
    // read twice or out of order would therefore change the digest.
    QByteArray big(static_cast<int>(HASH_CAP), '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    const QString hash = m_dir.filePath("big.hash");
    const QString signedFile = trustFixture("compsig/big.compsig");

    writeAll(hash, big + QByteArray("bytes beyond the cap are not signed"));
    EXPECT_TRUE(CGlobal::verifyHashSignature(hash, signedFile, spkiKey(), true));

    // Changes offset 33554431, the last one covered. Together with the check above this fixes the
    // limit to the byte: one byte less and this change would go unnoticed.
    big[big.size() - 1] = static_cast<char>(big.at(big.size() - 1) ^ 1);
    writeAll(hash, big);
    EXPECT_FALSE(CGlobal::verifyHashSignature(hash, signedFile, spkiKey(), true));
}

TEST_F(HashSignatureTest, MissingFilesAreReportedByName)
{
    const QString missing = m_dir.filePath("missing");
    const QString hash = trustFixture("compsig/sample.hash");
    const QString signedFile = trustFixture("compsig/good-spki.compsig");

    EXPECT_FALSE(CGlobal::verifyHashSignature(hash, signedFile, missing, true));
    // This message is a fixed text whatever path was given, while the messages for the other two
    // files contain the path.
    EXPECT_TRUE(m_log.has("ERROR", "Unable to find VSK.rsa public key file"));
    EXPECT_FALSE(CGlobal::verifyHashSignature(hash, missing, spkiKey(), true));
    EXPECT_TRUE(m_log.holds("Error opening the hash signature file at " + missing));
    EXPECT_FALSE(CGlobal::verifyHashSignature(missing, signedFile, spkiKey(), true));
    EXPECT_TRUE(m_log.holds("Error in opening " + missing));
    EXPECT_TRUE(m_log.holds(
        QString("Inside verifyHasSignature: filetobeverified=[%1], compSigpath=[%2]").arg(missing, signedFile)));
}

// Libraries without the digest-verify pair use the older init and final.
TEST_F(HashSignatureTest, OlderVerificationPairGivesTheSameAnswers)
{
    // Saved because later tests in the same process use these pointers.
    auto verifyInit = CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit;
    auto verifyFinal = CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal;
    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
    // Both older functions come from the library already loaded, so they work on objects made by
    // the other bound functions.
    CGlobal::g_OpenSSL_fptr_EVP_DigestInit =
        reinterpret_cast<CGlobal::OpenSSL_EVP_DigestInit_fn>(dlsym(CGlobal::g_openSSLHandle, "EVP_DigestInit_ex"));
    CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal =
        reinterpret_cast<CGlobal::OpenSSL_EVP_VerifyFinal_fn>(dlsym(CGlobal::g_openSSLHandle, "EVP_VerifyFinal"));

    const QString hash = trustFixture("compsig/sample.hash");
    // The results are only stored here, so that the pointers are back in place before anything is
    // checked.
    const bool good = CGlobal::verifyHashSignature(hash, trustFixture("compsig/good-pkcs1.compsig"), pkcs1Key(), false);
    const bool hashOnly =
        CGlobal::verifyHashSignature(hash, trustFixture("compsig/hash-only.compsig"), spkiKey(), true);

    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit = verifyInit;
    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal = verifyFinal;
    // These two go back to null and not to a saved value, so the test takes it that they were null
    // before.
    CGlobal::g_OpenSSL_fptr_EVP_DigestInit = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
    EXPECT_TRUE(good);
    EXPECT_FALSE(hashOnly);
    EXPECT_TRUE(m_log.has("ERROR", "EVP_VerifyFinal failure"));
}

// Clears one bound function for its life.
template <typename Fn>
class Unbound
{
public:
    // The initializer list saves the old value before the body clears the pointer through the
    // reference.
    explicit Unbound(Fn& fn) : m_fn(fn), m_saved(fn) { m_fn = nullptr; }
    ~Unbound() { m_fn = m_saved; }

private:
    // Refers to the caller's own pointer, which has to outlive this object.
    Fn& m_fn;
    Fn m_saved;
};

// Verifies a matching set of files that passes when everything is bound, so a failure under
// Unbound comes from the cleared pointer.
bool verifyGood(bool spkiForm)
{
    return CGlobal::verifyHashSignature(
        trustFixture("compsig/sample.hash"),
        trustFixture(spkiForm ? "compsig/good-spki.compsig" : "compsig/good-pkcs1.compsig"),
        signResourceSource(spkiForm ? "NEWVSK5.pem" : "VSK5.rsa"), spkiForm);
}

// Expands to a lambda without captures, which converts to the plain function pointer in Guard. The
// return value is computed before unbound is destroyed, so verification runs with the pointer
// cleared, and the pointer is back once the lambda returns.
#define UNBOUND(fn, spki)                                    \
    [] {                                                     \
        Unbound<decltype(CGlobal::fn)> unbound(CGlobal::fn); \
        return verifyGood(spki);                             \
    }

TEST_F(HashSignatureTest, EachMissingBindingFailsWithItsOwnError)
{
    struct Guard
    {
        bool (*verify)();
        const char* message;
    };
    // Each row picks the key form whose path reaches its pointer: PEM_read_RSAPublicKey serves the
    // PKCS#1 form, so that row alone passes false.
    const Guard guards[] = {
        {UNBOUND(g_OpenSSL_fptr_RSA_new, true), "OpenSSL RSA_new function pointer is  NULL"},
        {UNBOUND(g_OpenSSL_fptr_PEM_read_RSA_PUBKEY, true), "OpenSSL PEM_read_RSA_PUBKEY function pointer is  NULL"},
        {UNBOUND(g_OpenSSL_fptr_PEM_read_RSAPublicKey, false),
         "OpenSSL PEM_read_RSAPublicKey function pointer is  NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_PKEY_new, true), "OpenSSL EVP_PKEY_new function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_PKEY_assign, true), "OpenSSL EVP_PKEY_assign function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_MD_CTX_create, true), "OpenSSL EVP_MD_CTX_create function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_sha512, true), "OpenSSL EVP_sha512 function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_DigestVerifyInit, true), "OpenSSL EVP_DigestVerifyInit function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_DigestUpdate, true), "OpenSSL EVP_DigestUpdate function pointer is NULL"},
        {UNBOUND(g_OpenSSL_fptr_EVP_DigestVerifyFinal, true), "OpenSSL EVP_DigestVerifyFinal function pointer is NULL"},
    };
    for (const Guard& guard : guards) {
        EXPECT_FALSE(guard.verify()) << guard.message;
        // The log builds up over the rows; this works because each message names a different
        // function.
        EXPECT_TRUE(m_log.has("ERROR", guard.message)) << guard.message;
    }
    // Shows that the pointers were all restored, for both key forms.
    EXPECT_TRUE(verifyGood(true) && verifyGood(false));
}

} // namespace
