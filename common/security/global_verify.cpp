/*
 * Checks a hash file against a signature, using OpenSSL functions that are reached through
 * pointers and may be absent. The public key is read and wrapped, a SHA-512 verification is
 * started, and the signature file is split at its marker. The part from the marker on is hashed
 * first, then the hash file, and the result is compared with the signature found in the part
 * before the marker. Each step logs its own failure and ends the check with false, while one
 * object releases whatever had been created by then.
 */
#include "global.h"
#include "logmacro.h"

#include <QFile>

#include <cstdio>
#include <dlfcn.h>

namespace {

// The length is given because the marker includes its NUL; built from the bare literal, the array
// would stop before it.
const QByteArray SIGNATURE_MARKER("ZKIMAGE\0", 8);
const QByteArray SIGNATURE_LABEL("Signature: ");
const QByteArray FINGERPRINT_LABEL("Fingerprint Length");
const int SIGNED_FILE_BLOCK = 1000;
const int HASH_FILE_BLOCK = 16384;
const qint64 HASH_FILE_CAP = 33554432;
// The library's key type of RSA keys.
const int KEY_TYPE_RSA = 6;

// A signed hash file split at the first marker; the trailer keeps the marker.
struct SignedHashFile
{
    // Holds the whole file when no marker is found; the trailer is then empty.
    QByteArray header;
    QByteArray trailer;
};

// The loader binds no release functions; they are looked up here so that a
// check leaves nothing behind, and are simply skipped where missing.
template <typename Fn>
Fn optionalSymbol(const char* name)
{
    // On Linux a null handle would make dlsym search the whole process instead of failing.
    if (CGlobal::g_openSSLHandle == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(dlsym(CGlobal::g_openSSLHandle, name));
}

// Owns the OpenSSL objects of one check, so that an early return at any step releases just what
// exists. Members are filled in the order key, container, context and released in reverse.
class VerifyObjects
{
public:
    ~VerifyObjects()
    {
        typedef void (*FreeContext)(evp_md_ctx_st*);
        typedef void (*FreeKey)(evp_pkey_st*);
        typedef void (*FreeRsa)(rsa_st*);
        if (context != nullptr) {
            FreeContext freeContext = optionalSymbol<FreeContext>("EVP_MD_CTX_free");
            // OpenSSL libraries differ in which of the two names they export for this function.
            if (freeContext == nullptr)
                freeContext = optionalSymbol<FreeContext>("EVP_MD_CTX_destroy");
            if (freeContext != nullptr)
                freeContext(context);
        }
        if (container != nullptr)
            if (FreeKey freeKey = optionalSymbol<FreeKey>("EVP_PKEY_free"))
                freeKey(container);
        // After a successful assign, freeing the container frees the key as well; freeing it here
        // too would be a double free.
        if (key != nullptr && !keyAssigned)
            if (FreeRsa freeRsa = optionalSymbol<FreeRsa>("RSA_free"))
                freeRsa(key);
    }

    rsa_st* key = nullptr;
    bool keyAssigned = false; // the container then owns the key
    evp_pkey_st* container = nullptr;
    evp_md_ctx_st* context = nullptr;
};

bool fail(const QString& message)
{
    KRT_LOG_ERROR(message);
    return false;
}

bool readPublicKey(const QString& keyFile, bool subjectPublicKeyInfo, rsa_st*& key)
{
    // The two readers expect different PEM forms: SubjectPublicKeyInfo ("BEGIN PUBLIC KEY") or the
    // bare PKCS#1 key ("BEGIN RSA PUBLIC KEY").
    CGlobal::OpenSSL_PEM_read_RSA_fn read = subjectPublicKeyInfo ? CGlobal::g_OpenSSL_fptr_PEM_read_RSA_PUBKEY
                                                                 : CGlobal::g_OpenSSL_fptr_PEM_read_RSAPublicKey;
    if (read == nullptr)
        return fail(subjectPublicKeyInfo ? "OpenSSL PEM_read_RSA_PUBKEY function pointer is  NULL"
                                         : "OpenSSL PEM_read_RSAPublicKey function pointer is  NULL");
    // The "e" sets close-on-exec, so a process started meanwhile does not inherit the file.
    FILE* file = fopen(keyFile.toLatin1().constData(), "rbe");
    if (file == nullptr)
        return fail("Unable to find VSK.rsa public key file");
    // A text of another form leaves the key empty; the verification then fails.
    read(file, &key, nullptr, nullptr);
    fclose(file);
    return true;
}

bool wrapKey(VerifyObjects& objects)
{
    if (CGlobal::g_OpenSSL_fptr_EVP_PKEY_new == nullptr)
        return fail("OpenSSL EVP_PKEY_new function pointer is NULL");
    objects.container = CGlobal::g_OpenSSL_fptr_EVP_PKEY_new();
    if (objects.container == nullptr)
        return fail("Unable to initialize EVP_PKEY structure");
    if (CGlobal::g_OpenSSL_fptr_EVP_PKEY_assign == nullptr)
        return fail("OpenSSL EVP_PKEY_assign function pointer is NULL");
    if (CGlobal::g_OpenSSL_fptr_EVP_PKEY_assign(objects.container, KEY_TYPE_RSA, objects.key) != 1)
        return fail("Unable to initialize EVP_PKEY structure");
    // Set only once the assign has succeeded; until then key and container are released
    // separately.
    objects.keyAssigned = true;
    return true;
}

bool startVerification(VerifyObjects& objects)
{
    if (CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create == nullptr)
        return fail("OpenSSL EVP_MD_CTX_create function pointer is NULL");
    objects.context = CGlobal::g_OpenSSL_fptr_EVP_MD_CTX_create();
    if (objects.context == nullptr)
        return fail("Unable to initialize EVP context");
    if (CGlobal::g_OpenSSL_fptr_EVP_sha512 == nullptr)
        return fail("OpenSSL EVP_sha512 function pointer is NULL");
    // Stays 0 unless an init call reports success. EVP_DigestVerifyInit is preferred and binds the
    // key at once; EVP_DigestInit takes no key, which then enters with EVP_VerifyFinal.
    int started = 0;
    if (CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit != nullptr)
        started = CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyInit(
            objects.context, nullptr, CGlobal::g_OpenSSL_fptr_EVP_sha512(), nullptr, objects.container);
    else if (CGlobal::g_OpenSSL_fptr_EVP_DigestInit != nullptr)
        started =
            CGlobal::g_OpenSSL_fptr_EVP_DigestInit(objects.context, CGlobal::g_OpenSSL_fptr_EVP_sha512(), nullptr);
    else
        return fail("OpenSSL EVP_DigestVerifyInit function pointer is NULL");
    if (started != 1)
        return fail("Verify init mdctx failed");
    return true;
}

// Reads the file block by block; the marker may straddle two blocks, so the
// search for it resumes just before the block last read.
bool readSignedHashFile(const QString& path, SignedHashFile& parts)
{
    // Any path may be given: a link is followed, a FIFO never waited on.
    QFile file;
    if (!CGlobal::openRegularFile(path, file, CGlobal::FOLLOW_LINK))
        return fail(QString("Error opening the hash signature file at %1").arg(path));
    QByteArray content;
    int markerAt = -1;
    char block[SIGNED_FILE_BLOCK];
    qint64 got;
    while ((got = file.read(block, SIGNED_FILE_BLOCK)) > 0) {
        // Steps back 7 bytes, one less than the marker. With 1000 bytes read the search resumes at
        // 993, the first place where a marker could still have been incomplete; one starting at
        // 992 was already found.
        const int searchFrom = qMax(0, content.size() - (SIGNATURE_MARKER.size() - 1));
        content.append(block, static_cast<int>(got));
        // Only the first marker counts, but reading goes on because the trailer runs to the end of
        // the file.
        if (markerAt < 0)
            markerAt = content.indexOf(SIGNATURE_MARKER, searchFrom);
    }
    parts.header = markerAt < 0 ? content : content.left(markerAt);
    parts.trailer = markerAt < 0 ? QByteArray() : content.mid(markerAt);
    return true;
}

bool digest(evp_md_ctx_st* context, const char* data, size_t size)
{
    if (CGlobal::g_OpenSSL_fptr_EVP_DigestUpdate == nullptr)
        return fail("OpenSSL EVP_DigestUpdate function pointer is NULL");
    if (CGlobal::g_OpenSSL_fptr_EVP_DigestUpdate(context, data, size) != 1)
        return fail("Failed to hash the data");
    return true;
}

// Only the first 32 MiB count: the signer covers no more.
bool digestHashFile(evp_md_ctx_st* context, const QString& path)
{
    QFile file;
    if (!CGlobal::openRegularFile(path, file, CGlobal::FOLLOW_LINK))
        return fail(QString("Error in opening %1").arg(path));
    char block[HASH_FILE_BLOCK];
    qint64 total = 0;
    while (total < HASH_FILE_CAP) {
        // The last read is cut to what remains below the cap, since reads may come back short:
        // with 100 bytes left, only 100 are requested.
        const qint64 got = file.read(block, qMin<qint64>(HASH_FILE_BLOCK, HASH_FILE_CAP - total));
        if (got <= 0)
            break;
        if (!digest(context, block, static_cast<size_t>(got)))
            return false;
        total += got;
    }
    return true;
}

// The text between the first "Signature: " and the byte that separates it
// from the last "Fingerprint Length"; anything else yields no signature.
QByteArray signatureOf(const QByteArray& header)
{
    // With "Signature: QUJD", a line break and "Fingerprint Length", start is 11, fingerprint 16
    // and end 15. The four characters "QUJD" are taken and decode to "ABC".
    const int label = header.indexOf(SIGNATURE_LABEL);
    const int fingerprint = header.lastIndexOf(FINGERPRINT_LABEL);
    if (label < 0 || fingerprint < 0)
        return QByteArray();
    const int start = label + SIGNATURE_LABEL.size();
    const int end = fingerprint - 1;
    // Also catches a fingerprint label that stands before the signature label.
    if (end <= start)
        return QByteArray();
    // Characters outside the alphabet (line breaks, blanks, "=") are skipped.
    return QByteArray::fromBase64(header.mid(start, end - start));
}

bool finishVerification(VerifyObjects& objects, const QByteArray& signature)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(signature.constData());
    if (CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal != nullptr) {
        // Only 1 means a match. OpenSSL may also return a negative value for an error, which a
        // plain truth test would accept.
        if (CGlobal::g_OpenSSL_fptr_EVP_DigestVerifyFinal(objects.context, bytes, static_cast<size_t>(signature.size()))
            != 1)
            return fail("EVP_DigestVerifyFinal failure");
        return true;
    }
    if (CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal != nullptr) {
        // Takes the key container as an argument, because EVP_DigestInit had no place for it.
        if (CGlobal::g_OpenSSL_fptr_EVP_VerifyFinal(objects.context, bytes, static_cast<unsigned int>(signature.size()),
                                                    objects.container)
            != 1)
            return fail("EVP_VerifyFinal failure");
        return true;
    }
    return fail("OpenSSL EVP_DigestVerifyFinal function pointer is NULL");
}

} // namespace

bool CGlobal::verifyHashSignature(QString hashFile, QString signedHashFile, QString keyFile, bool subjectPublicKeyInfo)
{
    KRT_LOG_INFO(
        QString("Inside verifyHasSignature: filetobeverified=[%1], compSigpath=[%2]").arg(hashFile, signedHashFile));
    if (g_OpenSSL_fptr_RSA_new == nullptr)
        return fail("OpenSSL RSA_new function pointer is  NULL");
    VerifyObjects objects;
    objects.key = g_OpenSSL_fptr_RSA_new();
    if (objects.key == nullptr)
        return fail("Unable to initialize RSA structure");
    // The order matters: the container needs the key that was read, and the verification needs the
    // container.
    if (!readPublicKey(keyFile, subjectPublicKeyInfo, objects.key) || !wrapKey(objects) || !startVerification(objects))
        return false;
    SignedHashFile parts;
    // The signature covers the trailer followed by the hash file, so swapping the two digest steps
    // would make a valid signature fail.
    if (!readSignedHashFile(signedHashFile, parts)
        || !digest(objects.context, parts.trailer.constData(), static_cast<size_t>(parts.trailer.size()))
        || !digestHashFile(objects.context, hashFile))
        return false;
    return finishVerification(objects, signatureOf(parts.header));
}
