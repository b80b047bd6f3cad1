/*
 * Tests how CGlobal finds and binds a crypto library. getOpenSSLLibraries turns folders into a
 * sorted list of file names; setupCryptoLibraryFunctions tries them from the greatest down until
 * one has the symbols required. Folders supply only names: libraries are opened by bare name, so
 * the fakes must be on the linker's search path. The tests then inspect the captured log and
 * CGlobal's handle and pointers, which are shared by the process. This define has to precede the
 * OpenSSL headers, which otherwise mark the AES and RSA functions used here as deprecated.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "cryptotestsupport.h"
#include "logcapture.h"
#include "global.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <type_traits>

// Each bound pointer has the type of the library function it holds.
#define SAME_TYPE(pointer, function) \
    static_assert(std::is_same<decltype(CGlobal::pointer), decltype(&function)>::value, #function)
// A mismatch stops the build and shows the name of the library function.
SAME_TYPE(g_OpenSSL_fptr_AES_set_decrypt_key, AES_set_decrypt_key);
SAME_TYPE(g_OpenSSL_fptr_AES_set_encrypt_key, AES_set_encrypt_key);
SAME_TYPE(g_OpenSSL_fptr_AES_cbc_encrypt, AES_cbc_encrypt);
SAME_TYPE(g_OpenSSL_fptr_RSA_new, RSA_new);
SAME_TYPE(g_OpenSSL_fptr_PEM_read_RSA_PUBKEY, PEM_read_RSA_PUBKEY);
SAME_TYPE(g_OpenSSL_fptr_PEM_read_RSAPublicKey, PEM_read_RSAPublicKey);
SAME_TYPE(g_OpenSSL_fptr_EVP_PKEY_new, EVP_PKEY_new);
SAME_TYPE(g_OpenSSL_fptr_EVP_PKEY_assign, EVP_PKEY_assign);
// This pointer may hold EVP_MD_CTX_create or its successor EVP_MD_CTX_new, whichever the library
// exports; the type is checked against the newer name.
SAME_TYPE(g_OpenSSL_fptr_EVP_MD_CTX_create, EVP_MD_CTX_new);
SAME_TYPE(g_OpenSSL_fptr_EVP_sha512, EVP_sha512);
SAME_TYPE(g_OpenSSL_fptr_EVP_DigestUpdate, EVP_DigestUpdate);
SAME_TYPE(g_OpenSSL_fptr_EVP_DigestVerifyInit, EVP_DigestVerifyInit);
SAME_TYPE(g_OpenSSL_fptr_EVP_DigestVerifyFinal, EVP_DigestVerifyFinal);
// Despite its shorter name, this pointer holds the three-argument EVP_DigestInit_ex and not
// EVP_DigestInit.
SAME_TYPE(g_OpenSSL_fptr_EVP_DigestInit, EVP_DigestInit_ex);
SAME_TYPE(g_OpenSSL_fptr_EVP_VerifyFinal, EVP_VerifyFinal);
SAME_TYPE(g_OpenSSL_fptr_EVP_CIPHER_CTX_init, EVP_CIPHER_CTX_reset);
SAME_TYPE(g_OpenSSL_fptr_EVP_CIPHER_CTX_new, EVP_CIPHER_CTX_new);
SAME_TYPE(g_OpenSSL_fptr_EVP_CIPHER_CTX_free, EVP_CIPHER_CTX_free);
SAME_TYPE(g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding, EVP_CIPHER_CTX_set_padding);
SAME_TYPE(g_OpenSSL_fptr_EVP_EncryptInit_ex, EVP_EncryptInit_ex);
SAME_TYPE(g_OpenSSL_fptr_EVP_DecryptInit_ex, EVP_DecryptInit_ex);
SAME_TYPE(g_OpenSSL_fptr_EVP_aes_256_cbc, EVP_aes_256_cbc);
SAME_TYPE(g_OpenSSL_fptr_EVP_aes_128_cbc, EVP_aes_128_cbc);
SAME_TYPE(g_OpenSSL_fptr_EVP_EncryptUpdate, EVP_EncryptUpdate);
SAME_TYPE(g_OpenSSL_fptr_EVP_DecryptUpdate, EVP_DecryptUpdate);

namespace {

// The fakes live on LD_LIBRARY_PATH under these names (see CMakeLists.txt).
QString fake(const char* variant)
{
    // The fakes share the number 90, so the suffix decides their order: "old" sorts after "new3"
    // and is tried before it.
    return QString("libcrypto.so.90.") + variant;
}

// Returns 0 when a library was bound and 1 when no candidate would do.
int load(const CandidateFolder& folder)
{
    return CGlobal::setupCryptoLibraryFunctions(QStringList() << folder.path());
}

// Call this only after a successful load: on Linux, dlsym with a null handle searches the whole
// process. The result is empty for a library that is not one of the fakes.
QString loadedIdentity()
{
    typedef const char* (*Identity)();
    void* symbol = dlsym(CGlobal::g_openSSLHandle, "fake_crypto_identity");
    return symbol != nullptr ? QString(reinterpret_cast<Identity>(symbol)()) : QString();
}

void* loadedSymbol(const char* name)
{
    return dlsym(CGlobal::g_openSSLHandle, name);
}

// Compares addresses, which shows the name a pointer was really bound to, as some pointers may
// hold either of two functions.
#define EXPECT_BOUND_TO(pointer, name) EXPECT_EQ(reinterpret_cast<void*>(CGlobal::pointer), loadedSymbol(name))

// Samples the handle and pointers from the AES, digest, verification and cipher groups. A failed
// load has to clear whatever a rejected candidate had already bound.
void expectNothingBound()
{
    EXPECT_EQ(CGlobal::g_openSSLHandle, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_AES_set_decrypt_key, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_DigestInit, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_DecryptUpdate, nullptr);
}

} // namespace

TEST(CryptoCandidates, MatchesNamesSortsAndDropsDuplicates)
{
    CandidateFolder first({"libcrypto.so.1.1", "libcrypto.so", "libssl.so.3", "libcrypto.so.10", "LIBCRYPTO.SO.7"});
    // A directory and a link without a target do not count, although both names match.
    first.addDirectory("libcrypto.so.9");
    first.addLink("libcrypto.so.dangling", first.path() + "/nowhere");
    CandidateFolder second({"libcrypto.so.1.0.2", "libcrypto.so.1.1", "libcrypto.a"});
    QStringList names;
    // The return value is true for failure, so false means that names were found.
    EXPECT_FALSE(CGlobal::getOpenSSLLibraries(names, QStringList() << first.path() << second.path()));
    // Matching ignores case but sorting does not, so the upper-case name comes first. The order is
    // by character and not by version: "1.1" precedes "10" because '.' sorts before '0'. The name
    // present in both folders appears once.
    EXPECT_EQ(names, QStringList() << "LIBCRYPTO.SO.7"
                                   << "libcrypto.so"
                                   << "libcrypto.so.1.0.2"
                                   << "libcrypto.so.1.1"
                                   << "libcrypto.so.10");
}

TEST(CryptoCandidates, NoneFoundLeavesListAndFailsTheLoad)
{
    CandidateFolder folder({"libssl.so.3"});
    folder.addDirectory("libcrypto.so.3");
    // The list is given content to show that a search without a result leaves it untouched.
    QStringList names = QStringList() << "unchanged";
    // A folder that does not exist is passed over like one without matches.
    const QStringList directories = QStringList() << folder.path() << folder.path() + "/absent";
    EXPECT_TRUE(CGlobal::getOpenSSLLibraries(names, directories));
    EXPECT_EQ(names, QStringList() << "unchanged");
    LogCapture log;
    EXPECT_EQ(CGlobal::setupCryptoLibraryFunctions(directories), 1);
    expectNothingBound();
    EXPECT_TRUE(log.has("ERROR", "Failed to locate libcrypto.so or libcrypto.so.* files on the system"));
}

TEST(CryptoLoader, GreatestNameIsTriedFirstAndUnopenableOnesAreSkipped)
{
    // The order of trial is 91.absent, 90.old, 90.new3. The first has an entry in the folder but
    // cannot be opened by name, the second is accepted, and the third is not reached.
    CandidateFolder folder({fake("new3"), fake("old"), "libcrypto.so.91.absent"});
    LogCapture log;
    ASSERT_EQ(load(folder), 0);
    EXPECT_EQ(loadedIdentity(), "old");
    // The text after the bracket is the linker's own error, which starts with the bare file name
    // and not with a folder path.
    EXPECT_TRUE(log.has("ERROR", "Failed opening library libcrypto.so.91.absent, error is [libcrypto.so.91.absent: "));
    EXPECT_TRUE(log.has("INFO", "OpenSSL library libcrypto.so.90.old on the system is going to be used"));
    // This fake exports the older names itself, so no substitute is reported.
    EXPECT_FALSE(log.holds("in place of")) << log.records().toStdString();
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_MD_CTX_create, "EVP_MD_CTX_create");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_init, "EVP_CIPHER_CTX_init");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_DigestVerifyFinal, "EVP_DigestVerifyFinal");
}

TEST(CryptoLoader, RejectedCandidateGivesWayToTheNextWithSubstitutes)
{
    // "nocipherinit" sorts after "new3", so it is tried first and rejected before new3 is taken.
    CandidateFolder folder({fake("new3"), fake("nocipherinit")});
    // The tests that look for debug records pass true here.
    LogCapture log(true);
    ASSERT_EQ(load(folder), 0);
    EXPECT_EQ(loadedIdentity(), "new3");
    EXPECT_TRUE(log.has("ERROR", "Unable to find symbol EVP_CIPHER_CTX_init, error is ["));
    // The lookups of names a newer library lacks are debug records; one
    // information record names the substitutes of the library taken.
    EXPECT_TRUE(log.has("DEBUG", "Unable to find symbol EVP_MD_CTX_create, ["));
    EXPECT_TRUE(log.has("DEBUG", "Look for EVP_MD_CTX_new"));
    EXPECT_TRUE(log.has("DEBUG", "Look for EVP_CIPHER_CTX_reset"));
    EXPECT_FALSE(log.has("INFO", "Unable to find symbol")) << log.records().toStdString();
    EXPECT_FALSE(log.has("INFO", "Look for")) << log.records().toStdString();
    EXPECT_TRUE(log.hasMessage("INFO", "Using EVP_MD_CTX_new in place of EVP_MD_CTX_create, EVP_CIPHER_CTX_reset in "
                                       "place of EVP_CIPHER_CTX_init"))
        << log.records().toStdString();
    EXPECT_EQ(log.count("in place of"), 1) << "the rejected candidate names no substitutes";
    EXPECT_TRUE(log.has("INFO", "OpenSSL library libcrypto.so.90.new3 on the system is going to be used"));
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_MD_CTX_create, "EVP_MD_CTX_new");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_init, "EVP_CIPHER_CTX_reset");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_new, "EVP_CIPHER_CTX_new");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_free, "EVP_CIPHER_CTX_free");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding, "EVP_CIPHER_CTX_set_padding");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_DecryptUpdate, "EVP_DecryptUpdate");
}

TEST(CryptoLoader, OlderVerificationPairIsAccepted)
{
    CandidateFolder folder({fake("verifyalt")});
    LogCapture log(true);
    ASSERT_EQ(load(folder), 0);
    EXPECT_TRUE(log.has("DEBUG", "Unable to find symbol EVP_DigestVerifyInit, ["));
    EXPECT_TRUE(log.has("DEBUG", "Look for EVP_DigestInit_ex"));
    EXPECT_TRUE(log.hasMessage("INFO", "Using EVP_DigestInit_ex and EVP_VerifyFinal in place of EVP_DigestVerifyInit "
                                       "and EVP_DigestVerifyFinal"))
        << log.records().toStdString();
    // The two pairs are not mixed: when the older one is bound, both newer pointers stay null.
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit, nullptr);
    EXPECT_EQ(CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal, nullptr);
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_DigestInit, "EVP_DigestInit_ex");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_VerifyFinal, "EVP_VerifyFinal");
}

TEST(CryptoLoader, CandidateLackingARequiredSymbolIsRejected)
{
    // Each variant fails on the symbol its message names. Where two names would do, as for
    // EVP_MD_CTX_create, the error gives the older one. The AES text has an extra colon, so the
    // messages cannot be built from one pattern.
    const struct
    {
        const char* variant;
        const char* message;
    } rejected[] = {
        {"noverifyfinal", "Unable to find symbol EVP_DigestVerifyFinal, error is ["},
        {"noaes", "Unable to find symbol AES_set_decrypt_key, error is : ["},
        {"nomdctx", "Unable to find symbol EVP_MD_CTX_create, error is ["},
        {"nocipherinit", "Unable to find symbol EVP_CIPHER_CTX_init, error is ["},
        {"nopadding", "Unable to find symbol EVP_CIPHER_CTX_set_padding, error is ["},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.variant);
        // A single candidate leaves nothing to fall back on, so its rejection makes the whole load
        // fail.
        CandidateFolder folder({fake(c.variant)});
        LogCapture log;
        EXPECT_EQ(load(folder), 1);
        expectNothingBound();
        EXPECT_TRUE(log.has("ERROR", c.message)) << log.records().toStdString();
        EXPECT_FALSE(log.has("INFO", "on the system is going to be used"));
    }
}

// The greater candidate binds EVP_DigestVerifyFinal before it is rejected;
// the next one, lacking EVP_VerifyFinal, must not count on it.
TEST(CryptoLoader, CandidateIsJudgedByItsOwnLookupsOnly)
{
    // "nocipherinit" sorts after "altnoverifyfinal" and is therefore tried first.
    CandidateFolder folder({fake("nocipherinit"), fake("altnoverifyfinal")});
    LogCapture log;
    EXPECT_EQ(load(folder), 1);
    EXPECT_TRUE(log.has("ERROR", "Unable to find symbol EVP_VerifyFinal, error is ["));
    expectNothingBound();
}

TEST(CryptoLoader, SystemLibcryptoIsAccepted)
{
    ASSERT_EQ(loadSystemCryptoLibrary(), 0);
    EXPECT_NE(CGlobal::g_openSSLHandle, nullptr);
    // Expects the newer names, so this test needs a system library that does not export
    // EVP_MD_CTX_create or EVP_CIPHER_CTX_init itself.
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_MD_CTX_create, "EVP_MD_CTX_new");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_CIPHER_CTX_init, "EVP_CIPHER_CTX_reset");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_DigestVerifyInit, "EVP_DigestVerifyInit");
    EXPECT_BOUND_TO(g_OpenSSL_fptr_EVP_aes_128_cbc, "EVP_aes_128_cbc");
}
