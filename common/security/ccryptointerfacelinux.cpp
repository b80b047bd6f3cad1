/*
 * Holds a session key and a pass phrase as text and encrypts with them through CGlobal. Keys are
 * drawn from /dev/urandom or imported. The session key can leave and enter wrapped, that is
 * encrypted with the pass phrase, so the pass phrase must be set before that. Encrypting and
 * decrypting use the session key alone, and the key size given at construction decides which
 * cipher call is made or whether the request is refused.
 */
#include "ccryptointerfacelinux.h"

#include "global.h"
#include "logmacro.h"

#include <QByteArray>

#include <cstdio>

namespace {

const int DEFAULT_KEY_SIZE = 32;

void wipe(QByteArray& bytes)
{
    // Writing through volatile keeps the compiler from dropping the zeroing of a buffer that is
    // not used afterwards.
    volatile char* p = bytes.data();
    for (int i = 0; i < bytes.size(); ++i)
        p[i] = 0;
}

} // namespace

CCryptoInterfaceLinux::CCryptoInterfaceLinux() : m_keySize(DEFAULT_KEY_SIZE) {}

// Any size is accepted here; encrypt() and decrypt() are what refuse one they do not support.
CCryptoInterfaceLinux::CCryptoInterfaceLinux(int keySize) : m_keySize(keySize) {}

CCryptoInterfaceLinux::~CCryptoInterfaceLinux() = default;

bool CCryptoInterfaceLinux::readRandomKey(QString& key)
{
    // The "e" sets close-on-exec in glibc, so programs started meanwhile do not inherit the
    // descriptor.
    FILE* source = fopen("/dev/urandom", "rbe");
    if (source == nullptr) {
        KRT_LOG_ERROR(QString("Unable to open /dev/urandom to generate the key"));
        KRT_LOG_ERROR(QString("Failed to generate key"));
        return false;
    }
    QByteArray bytes(m_keySize > 0 ? m_keySize : 0, '\0');
    const size_t wanted = static_cast<size_t>(bytes.size());
    // A short read is a failure: the rest of the buffer would still be zeros and weaken the key.
    if (fread(bytes.data(), 1, wanted, source) != wanted) {
        KRT_LOG_ERROR(QString("Unable to read /dev/urandom"));
        fclose(source);
        KRT_LOG_ERROR(QString("Failed to generate key"));
        return false;
    }
    fclose(source);
    long len = bytes.size();
    char* hex = CGlobal::hexEncode(bytes.data(), len);
    // Done before the null check, so the raw bytes are cleared on the failing path too.
    wipe(bytes);
    if (hex == nullptr) {
        KRT_LOG_ERROR(QString("Failed to generate key"));
        return false;
    }
    key = QString::fromLatin1(hex, static_cast<int>(len));
    volatile char* spent = hex;
    for (long i = 0; i < len; ++i)
        spent[i] = 0;
    delete[] hex;
    return true;
}

int CCryptoInterfaceLinux::generateKey(CCryptoInterface::cryptokeytypes type)
{
    if (type != SESSION_KEY && type != PASS_PHRASE) {
        KRT_LOG_ERROR(QString("Key generation of an unknown type [%1] is requested").arg(static_cast<int>(type)));
        KRT_LOG_ERROR(QString("Failed to generate key"));
        return 1;
    }
    // Read into a local first, so a failure leaves the stored key as it was.
    QString key;
    if (!readRandomKey(key))
        return 1;
    (type == SESSION_KEY ? m_sessionKey : m_passPhrase) = key;
    return 0;
}

int CCryptoInterfaceLinux::destroyKey()
{
    return 0;
}

// WRAP matters only for the session key; the pass phrase goes out as it is.
int CCryptoInterfaceLinux::exportKey(CCryptoInterface::cryptokeytypes type, QString& out, bool wrap)
{
    if (type == PASS_PHRASE) {
        out = m_passPhrase;
        return 0;
    }
    if (type != SESSION_KEY) {
        KRT_LOG_ERROR(QString("Export operation of an unknown type [%1] is requested").arg(static_cast<int>(type)));
        return 1;
    }
    if (!wrap) {
        out = m_sessionKey;
        return 0;
    }
    if (!CGlobal::encryptAES256(m_sessionKey, m_passPhrase, out, true)) {
        KRT_LOG_ERROR(QString("Failed to encrypt the session key"));
        return 1;
    }
    return 0;
}

int CCryptoInterfaceLinux::unwrapSessionKey(const QString& wrapped)
{
    QString key;
    // An empty key file unwraps to nothing: that is no key.
    if (!CGlobal::decryptAES256(wrapped, m_passPhrase, key, true) || key.isEmpty()) {
        KRT_LOG_ERROR(QString("Failed to decrypt the session key"));
        return 1;
    }
    // Replaced only after a successful unwrap; otherwise the earlier session key stays in use.
    m_sessionKey = key;
    return 0;
}

// A wrapped session key is opened with the pass phrase held at that moment, so import the pass
// phrase first.
int CCryptoInterfaceLinux::importKey(CCryptoInterface::cryptokeytypes type, QString in, bool wrapped)
{
    if (type == PASS_PHRASE) {
        m_passPhrase = in;
        return 0;
    }
    if (type != SESSION_KEY) {
        KRT_LOG_ERROR(QString("Import operation of an unknown type [%1] is requested").arg(static_cast<int>(type)));
        return 1;
    }
    if (!wrapped) {
        m_sessionKey = in;
        return 0;
    }
    return unwrapSessionKey(in);
}

int CCryptoInterfaceLinux::encrypt(QString in, QString& out)
{
    if (m_keySize == 16) {
        // A local result keeps OUT unchanged when this call fails.
        QString result;
        const int code = CGlobal::encrypt(in, result, m_sessionKey);
        if (code == 0)
            out = result;
        return code;
    }
    if (m_keySize == 32)
        return CGlobal::encryptAES256(in, m_sessionKey, out, false) ? 0 : 1;
    KRT_LOG_ERROR(QString("Key Size [%1] is not supported").arg(m_keySize));
    return 1;
}

// Only the AES-256 text form is ever read back by Krt.
int CCryptoInterfaceLinux::decrypt(QString in, QString& out)
{
    if (m_keySize != 32) {
        KRT_LOG_ERROR(QString("Key Size [%1] is not supported").arg(m_keySize));
        return 1;
    }
    return CGlobal::decryptAES256(in, m_sessionKey, out, false) ? 0 : 1;
}
