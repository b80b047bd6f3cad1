/*
 * Finds a libcrypto on the system at run time and fills the function pointers that CGlobal shares
 * with its users. The setup collects the matching file names, sorts them and tries them from last
 * to first; each candidate is opened by name, and a binder looks up the symbols needed. The first
 * library that has them all stays open and is used, while a rejected one is unbound and closed.
 * The setup has to succeed before the pointers are called, since they start out null.
 */
#include "global.h"
#include "logmacro.h"

#include <dlfcn.h>

// Set while a library is bound; the pointers below lead into that library and become invalid if it
// is closed.
void* CGlobal::g_openSSLHandle = nullptr;
CGlobal::OpenSSL_AES_set_key_fn CGlobal::g_OpenSSL_fptr_AES_set_decrypt_key = nullptr;
CGlobal::OpenSSL_AES_set_key_fn CGlobal::g_OpenSSL_fptr_AES_set_encrypt_key = nullptr;
CGlobal::OpenSSL_AES_cbc_encrypt_fn CGlobal::g_OpenSSL_fptr_AES_cbc_encrypt = nullptr;
CGlobal::OpenSSL_RSA_new_fn CGlobal::g_OpenSSL_fptr_RSA_new = nullptr;
CGlobal::OpenSSL_PEM_read_RSA_fn CGlobal::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY = nullptr;
CGlobal::OpenSSL_PEM_read_RSA_fn CGlobal::g_OpenSSL_fptr_PEM_read_RSAPublicKey = nullptr;
CGlobal::OpenSSL_EVP_PKEY_new_fn CGlobal::g_OpenSSL_fptr_EVP_PKEY_new = nullptr;
CGlobal::OpenSSL_EVP_PKEY_assign_fn CGlobal::g_OpenSSL_fptr_EVP_PKEY_assign = nullptr;
// Holds EVP_MD_CTX_create or, where that is absent, EVP_MD_CTX_new.
CGlobal::OpenSSL_EVP_MD_CTX_create_fn CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create = nullptr;
CGlobal::OpenSSL_EVP_md_fn CGlobal::g_OpenSSL_fptr_EVP_sha512 = nullptr;
CGlobal::OpenSSL_EVP_DigestUpdate_fn CGlobal::g_OpenSSL_fptr_EVP_DigestUpdate = nullptr;
// After a successful setup either this and EVP_DigestVerifyFinal are set, or EVP_DigestInit and
// EVP_VerifyFinal; the other two are null, which shows the way to verify.
CGlobal::OpenSSL_EVP_DigestVerifyInit_fn CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
CGlobal::OpenSSL_EVP_DigestVerifyFinal_fn CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
CGlobal::OpenSSL_EVP_DigestInit_fn CGlobal::g_OpenSSL_fptr_EVP_DigestInit = nullptr;
CGlobal::OpenSSL_EVP_VerifyFinal_fn CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
CGlobal::OpenSSL_EVP_CIPHER_CTX_init_fn CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init = nullptr;
CGlobal::OpenSSL_EVP_CIPHER_CTX_new_fn CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_new = nullptr;
CGlobal::OpenSSL_EVP_CIPHER_CTX_free_fn CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_free = nullptr;
CGlobal::OpenSSL_EVP_CIPHER_CTX_set_padding_fn CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding = nullptr;
CGlobal::OpenSSL_EVP_CipherInit_fn CGlobal::g_OpenSSL_fptr_EVP_EncryptInit_ex = nullptr;
CGlobal::OpenSSL_EVP_CipherInit_fn CGlobal::g_OpenSSL_fptr_EVP_DecryptInit_ex = nullptr;
CGlobal::OpenSSL_EVP_cipher_fn CGlobal::g_OpenSSL_fptr_EVP_aes_256_cbc = nullptr;
CGlobal::OpenSSL_EVP_cipher_fn CGlobal::g_OpenSSL_fptr_EVP_aes_128_cbc = nullptr;
CGlobal::OpenSSL_EVP_CipherUpdate_fn CGlobal::g_OpenSSL_fptr_EVP_EncryptUpdate = nullptr;
CGlobal::OpenSSL_EVP_CipherUpdate_fn CGlobal::g_OpenSSL_fptr_EVP_DecryptUpdate = nullptr;

namespace {

const char* const MISSING_SYMBOL = "Unable to find symbol %1, error is [%2]";

// Used only to learn file names; on Linux the doubled slashes count as one.
QStringList cryptoLibraryDirectories()
{
    return QStringList() << "//usr//lib64"
                         << "//lib64";
}

// Binds the symbols of one opened candidate; every lookup overwrites its
// pointer, so nothing left from an earlier candidate counts as found.
class CryptoSymbolBinder
{
public:
    // The handle stays the caller's: the binder does not close it.
    explicit CryptoSymbolBinder(void* handle) : m_handle(handle) {}

    template <typename Fn>
    bool find(const char* name, Fn& target)
    {
        // Clears an older error, so that the text read after a failed lookup belongs to this one.
        dlerror();
        void* symbol = dlsym(m_handle, name);
        if (symbol == nullptr) {
            const char* text = dlerror();
            m_error = text != nullptr ? QString::fromUtf8(text) : QString();
            target = nullptr;
            return false;
        }
        target = reinterpret_cast<Fn>(symbol);
        return true;
    }

    // A lookup without which the candidate is refused. The format must have %1 for the name and %2
    // for the loader's text.
    template <typename Fn>
    bool require(const char* name, Fn& target, const char* format = MISSING_SYMBOL)
    {
        if (find(name, target))
            return true;
        KRT_LOG_ERROR(QString::fromLatin1(format).arg(QString::fromLatin1(name), m_error));
        return false;
    }

    // Looks up preferred, else substitute into the same pointer; a missing
    // pair is reported under the preferred name. Newer libraries lack the
    // preferred names by design, so the lookups are debug records only.
    template <typename Fn>
    bool requireEither(const char* preferred, const char* substitute, Fn& target)
    {
        if (find(preferred, target))
            return true;
        // Logged before the second lookup, which on failure overwrites m_error with its own text.
        logSubstituteLookup(QString::fromLatin1(preferred), QString::fromLatin1(substitute));
        if (!find(substitute, target)) {
            KRT_LOG_ERROR(QString::fromLatin1(MISSING_SYMBOL).arg(QString::fromLatin1(preferred), m_error));
            return false;
        }
        m_substitutes
            << QString("%1 in place of %2").arg(QString::fromLatin1(substitute), QString::fromLatin1(preferred));
        return true;
    }

    // EVP_DigestVerifyInit decides the way. If it is there, EVP_DigestVerifyFinal must be too,
    // with no falling back to the other pair; if it is absent, EVP_DigestInit_ex and
    // EVP_VerifyFinal are both required. The pair not used is set to null.
    bool bindVerificationPair()
    {
        if (find("EVP_DigestVerifyInit", CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit)) {
            CGlobal::g_OpenSSL_fptr_EVP_DigestInit = nullptr;
            CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
            return require("EVP_DigestVerifyFinal", CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal);
        }
        CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
        logSubstituteLookup(QString("EVP_DigestVerifyInit"), QString("EVP_DigestInit_ex"));
        if (!require("EVP_DigestInit_ex", CGlobal::g_OpenSSL_fptr_EVP_DigestInit)
            || !require("EVP_VerifyFinal", CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal))
            return false;
        m_substitutes << QString("EVP_DigestInit_ex and EVP_VerifyFinal in place of EVP_DigestVerifyInit and "
                                 "EVP_DigestVerifyFinal");
        return true;
    }

    // The context is opaque to Krt, so it is always allocated and freed by
    // the library, and padding is switched off explicitly.
    bool bindCipherContext()
    {
        return requireEither("EVP_CIPHER_CTX_init", "EVP_CIPHER_CTX_reset", CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init)
               && require("EVP_CIPHER_CTX_new", CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_new)
               && require("EVP_CIPHER_CTX_free", CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_free)
               && require("EVP_CIPHER_CTX_set_padding", CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding);
    }

    // The chain stops at the first missing symbol: without EVP_sha512, for instance,
    // EVP_DigestUpdate is not looked up and its pointer keeps its old value. A false result can
    // therefore leave a partial set, which loadCryptoCandidate clears.
    bool bindAll()
    {
        return require("AES_set_decrypt_key", CGlobal::g_OpenSSL_fptr_AES_set_decrypt_key,
                       "Unable to find symbol %1, error is : [%2]")
               && require("AES_set_encrypt_key", CGlobal::g_OpenSSL_fptr_AES_set_encrypt_key)
               && require("AES_cbc_encrypt", CGlobal::g_OpenSSL_fptr_AES_cbc_encrypt)
               && require("RSA_new", CGlobal::g_OpenSSL_fptr_RSA_new)
               && require("PEM_read_RSA_PUBKEY", CGlobal::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY)
               && require("PEM_read_RSAPublicKey", CGlobal::g_OpenSSL_fptr_PEM_read_RSAPublicKey)
               && require("EVP_PKEY_new", CGlobal::g_OpenSSL_fptr_EVP_PKEY_new)
               && require("EVP_PKEY_assign", CGlobal::g_OpenSSL_fptr_EVP_PKEY_assign)
               && requireEither("EVP_MD_CTX_create", "EVP_MD_CTX_new", CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create)
               && require("EVP_sha512", CGlobal::g_OpenSSL_fptr_EVP_sha512)
               && require("EVP_DigestUpdate", CGlobal::g_OpenSSL_fptr_EVP_DigestUpdate) && bindVerificationPair()
               && bindCipherContext() && require("EVP_EncryptInit_ex", CGlobal::g_OpenSSL_fptr_EVP_EncryptInit_ex)
               && require("EVP_DecryptInit_ex", CGlobal::g_OpenSSL_fptr_EVP_DecryptInit_ex)
               && require("EVP_aes_256_cbc", CGlobal::g_OpenSSL_fptr_EVP_aes_256_cbc)
               && require("EVP_aes_128_cbc", CGlobal::g_OpenSSL_fptr_EVP_aes_128_cbc)
               && require("EVP_EncryptUpdate", CGlobal::g_OpenSSL_fptr_EVP_EncryptUpdate)
               && require("EVP_DecryptUpdate", CGlobal::g_OpenSSL_fptr_EVP_DecryptUpdate);
    }

    // The substitutes bound, one line for all; empty when none was needed.
    QString substitutesUsed() const
    {
        // Two substitutes give, for example, Using EVP_MD_CTX_new in place of EVP_MD_CTX_create,
        // EVP_CIPHER_CTX_reset in place of EVP_CIPHER_CTX_init.
        return m_substitutes.isEmpty() ? QString() : QString("Using %1").arg(m_substitutes.join(", "));
    }

private:
    // Reports m_error, so it has to follow directly on the failed lookup of preferred.
    void logSubstituteLookup(const QString& preferred, const QString& substitute)
    {
        KRT_LOG_DEBUG(QString("Unable to find symbol %1, [%2]").arg(preferred, m_error));
        KRT_LOG_DEBUG(QString("Look for %1").arg(substitute));
    }

    void* m_handle;
    // Text of the last failed lookup; a successful one leaves it as it was.
    QString m_error;
    QStringList m_substitutes;
};

// Only forgets the handle and does not close it. A pointer newly added to bindAll belongs here
// too, or it could still lead into a rejected library after that is closed.
void clearCryptoBindings()
{
    CGlobal::g_openSSLHandle = nullptr;
    CGlobal::g_OpenSSL_fptr_AES_set_decrypt_key = nullptr;
    CGlobal::g_OpenSSL_fptr_AES_set_encrypt_key = nullptr;
    CGlobal::g_OpenSSL_fptr_AES_cbc_encrypt = nullptr;
    CGlobal::g_OpenSSL_fptr_RSA_new = nullptr;
    CGlobal::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY = nullptr;
    CGlobal::g_OpenSSL_fptr_PEM_read_RSAPublicKey = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_PKEY_new = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_PKEY_assign = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_sha512 = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DigestUpdate = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DigestInit = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_init = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_new = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_free = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_CIPHER_CTX_set_padding = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_EncryptInit_ex = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DecryptInit_ex = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_aes_256_cbc = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_aes_128_cbc = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_EncryptUpdate = nullptr;
    CGlobal::g_OpenSSL_fptr_EVP_DecryptUpdate = nullptr;
}

// The name filters "libcrypto.so" and "libcrypto.so.*", ignoring case as
// QDir's filters do; matched by hand, as QDir would set up its regular
// expression engine for them.
bool isCryptoLibraryName(const QString& name)
{
    // The dot after so matters: libcrypto.so.3 passes, while libcrypto.so3 does not.
    return name.compare(QLatin1String("libcrypto.so"), Qt::CaseInsensitive) == 0
           || name.startsWith(QLatin1String("libcrypto.so."), Qt::CaseInsensitive);
}

QString lastLoaderError()
{
    // dlerror gives null when no error is pending, and reading the error clears it.
    const char* text = dlerror();
    return text != nullptr ? QString::fromUtf8(text) : QString();
}

// Opens one candidate by bare name (the loader's own search path picks the
// file) and binds it; a rejected candidate is closed and leaves no binding.
bool loadCryptoCandidate(const QString& name)
{
    // RTLD_LAZY puts off resolving the library's own function references until they are first
    // called.
    void* handle = dlopen(name.toUtf8().constData(), RTLD_LAZY);
    if (handle == nullptr) {
        KRT_LOG_ERROR(QString("Failed opening library %1, error is [%2]").arg(name, lastLoaderError()));
        return false;
    }
    // Set before the binding is known to succeed; clearCryptoBindings takes it back on failure.
    CGlobal::g_openSSLHandle = handle;
    CryptoSymbolBinder binder(handle);
    if (binder.bindAll()) {
        if (!binder.substitutesUsed().isEmpty())
            KRT_LOG_INFO(binder.substitutesUsed());
        KRT_LOG_INFO(QString("OpenSSL library %1 on the system is going to be used").arg(name));
        return true;
    }
    // The pointers go before the library does, so that none of them leads into unloaded code.
    clearCryptoBindings();
    if (dlclose(handle) != 0)
        KRT_LOG_ERROR(QString("dlclose call failed for library %1, error is : [%2]").arg(name, lastLoaderError()));
    return false;
}

} // namespace

// Mind the sense of the result: true means that no library was found, false that names has been
// filled.
bool CGlobal::getOpenSSLLibraries(QStringList& names)
{
    return getOpenSSLLibraries(names, cryptoLibraryDirectories());
}

bool CGlobal::getOpenSSLLibraries(QStringList& names, const QStringList& directories)
{
    QStringList found;
    for (const QString& directory : directories) {
        for (const QString& name : filesInFolder(directory, true)) {
            if (isCryptoLibraryName(name))
                found << name;
        }
    }
    // Without a match names keeps what it held.
    if (found.isEmpty())
        return true;
    // The same name can turn up in more than one directory, and as candidates are opened by bare
    // name, trying it twice would gain nothing.
    found.removeDuplicates();
    // Sorted as text, not by version number: libcrypto.so, libcrypto.so.1.1, libcrypto.so.3.
    found.sort(Qt::CaseSensitive);
    names = found;
    return false;
}

int CGlobal::setupCryptoLibraryFunctions()
{
    return setupCryptoLibraryFunctions(cryptoLibraryDirectories());
}

// Gives 0 once a candidate is bound, and 1 when none is found or none fits.
int CGlobal::setupCryptoLibraryFunctions(const QStringList& directories)
{
    QStringList names;
    if (getOpenSSLLibraries(names, directories)) {
        KRT_LOG_ERROR(QString("Failed to locate libcrypto.so or libcrypto.so.* files on the system"));
        return 1;
    }
    // Reached only when names were found: after a failed search earlier bindings stay in place,
    // but once the trying starts they are gone, even if every candidate is refused.
    clearCryptoBindings();
    // Goes from the end, so libcrypto.so.3 is tried before libcrypto.so.1.1, and plain
    // libcrypto.so after both.
    for (int i = names.size() - 1; i >= 0; --i) {
        if (loadCryptoCandidate(names.at(i)))
            return 0;
    }
    return 1;
}
