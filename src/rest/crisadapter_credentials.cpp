// The management-processor credentials: held encoded in memory, stored in the
// state database with the password encrypted by a session key, which lies in
// the key file wrapped with the pass phrase of the stored record.
#include "crisadapter.h"

#include "ccryptointerfacelinux.h"
#include "chintent.h"
#include "ckrtvskdetails.h"
#include "credfishlib.h"
#include "logmacro.h"
#include "restconstants.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

const QString RECORD_CLASS = QStringLiteral("CKRTVskDetails");
const QString RECORD_KEY = QStringLiteral("vskname");
const QString RECORD_KEY_VALUE = QStringLiteral("localvsk");
const QString PASSPHRASE_MEMBER = QStringLiteral("passphrase");
const QString USERNAME_MEMBER = QStringLiteral("username");
const QString PASSWORD_MEMBER = QStringLiteral("password");
const QString PROVIDERTYPE_MEMBER = QStringLiteral("providertype");
const QString MSG_DB_UPDATE_FAILED = QStringLiteral("Failed to update Vsk credentials to DB");

QSharedPointer<CHIntent> findCredentialRecord()
{
    bool found = false;
    return CHIntent::findOne(RECORD_CLASS, found, RECORD_KEY, RECORD_KEY_VALUE);
}

// The encoded form of TEXT; empty stays empty.
QString encoded(const QString& text)
{
    char* data = CGlobal::encodeCredentialData(text.toUtf8().constData());
    const QString result = data != nullptr ? QString::fromLatin1(data) : QString();
    free(data);
    return result;
}

// The text of an encoded value; one that does not decode gives empty.
QString decoded(const QString& value)
{
    if (value.isEmpty())
        return QString();
    char* data = CGlobal::decodeCredentialData(value.toLatin1().constData());
    const QString result = data != nullptr ? QString::fromUtf8(data) : QString();
    if (data != nullptr) {
        volatile char* spent = data;
        for (size_t i = 0; data[i] != '\0'; ++i)
            spent[i] = 0;
    }
    free(data);
    return result;
}

void setIfGiven(CHIntent& record, const QString& member, const QString& value)
{
    if (!value.isEmpty())
        record.amm(member, value);
}

} // namespace

void CRISAdapter::setVskCredentials(QString user, QString password)
{
    m_vskUserNameEncoded = encoded(user);
    m_vskPasswordEncoded = encoded(password);
    // The hand-over creates the client without the REST lock.
    if (m_redfishlib != nullptr)
        m_redfishlib->setVskCredentials(user, password);
    else
        m_redfishlib = new CRedfishLib(user, password);
    m_redfishLibCreated = true;
}

void CRISAdapter::getVskCredentials(QString& user, QString& password)
{
    user = decoded(m_vskUserNameEncoded);
    password = decoded(m_vskPasswordEncoded);
}

CCryptoInterface* CRISAdapter::freshKeyObject()
{
    delete m_crypto;
    m_crypto = new CCryptoInterfaceLinux();
    return m_crypto;
}

RetCode CRISAdapter::initializeKeys(const QString& keyFile, QString& passphrase)
{
    CCryptoInterface* keys = freshKeyObject();
    KRT_LOG_DEBUG(QStringLiteral("Generate pass phrase using generateKey"));
    if (keys->generateKey(CCryptoInterface::PASS_PHRASE) != 0)
        return RC_FAILURE;
    KRT_LOG_DEBUG(QStringLiteral("Generate AES key"));
    if (keys->generateKey(CCryptoInterface::SESSION_KEY) != 0)
        return RC_FAILURE;
    KRT_LOG_DEBUG(QStringLiteral("Export the AES key using passphrase"));
    QString wrappedKey;
    if (keys->exportKey(CCryptoInterface::SESSION_KEY, wrappedKey, true) != 0)
        return RC_FAILURE;
    KRT_LOG_DEBUG(QStringLiteral("Store AES key in file"));
    // With the pass phrase of the database the key gives back the password:
    // owner only.
    if (!CGlobal::writeSecretFile(keyFile, wrappedKey.toUtf8())) {
        KRT_LOG_ERROR(QStringLiteral("Failed to write AES key to file"));
        return RC_FAILURE;
    }
    KRT_LOG_DEBUG(QStringLiteral("Export the passphrase"));
    return keys->exportKey(CCryptoInterface::PASS_PHRASE, passphrase, false) == 0 ? RC_SUCCESS : RC_FAILURE;
}

RetCode CRISAdapter::storeCredentials(const QString& passphrase, const QString& user, const QString& password)
{
    QString encrypted;
    if (m_crypto->encrypt(password, encrypted) != 0)
        return RC_FAILURE;
    KRT_LOG_DEBUG(QStringLiteral("Store passphrase in DB"));
    KRT_LOG_DEBUG(QStringLiteral("Store provider type %1 in DB").arg(0));
    // One record write: the pass phrase never goes without the password
    // encrypted under it.
    const RetCode result = updateVskCredentialsToDB(passphrase, user, encrypted, 0);
    if (result != RC_SUCCESS)
        KRT_LOG_ERROR(MSG_DB_UPDATE_FAILED);
    return result;
}

// New keys: the key file is written aside, the record takes the pass phrase
// with the password in one write, and only then does the new key file take
// the key file's name. A failure before that leaves the previous key file and
// record as they were; one at the rename puts the previous record back.
RetCode CRISAdapter::saveWithNewKeys(const QString& user, const QString& password)
{
    const QString aside = m_aesKeyFile + AESKEY_ASIDE_SUFFIX;
    const QSharedPointer<CHIntent> previous = findCredentialRecord();
    QString passphrase;
    RetCode result = initializeKeys(aside, passphrase);
    if (result == RC_SUCCESS)
        result = storeCredentials(passphrase, user, password);
    if (result == RC_SUCCESS
        && ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(m_aesKeyFile).constData()) != 0) {
        KRT_LOG_ERROR(QStringLiteral("Failed to write AES key to file"));
        if (!previous.isNull() && !previous->update(true))
            KRT_LOG_ERROR(MSG_DB_UPDATE_FAILED);
        result = RC_FAILURE;
    }
    if (result != RC_SUCCESS) {
        CGlobal::deleteFile(aside);
        // The keys made here were never stored: the stored ones load again.
        delete m_crypto;
        m_crypto = nullptr;
    }
    return result;
}

RetCode CRISAdapter::loadKeysAndCredentials(bool withCredentials)
{
    CCryptoInterface* keys = freshKeyObject();
    QSharedPointer<CHIntent> record = findCredentialRecord();
    if (record.isNull())
        return RC_FAILURE;
    bool ok = false;
    keys->importKey(CCryptoInterface::PASS_PHRASE, record->gs(PASSPHRASE_MEMBER, ok), false);
    QByteArray wrappedKey;
    // Without the session key nothing stored can be decrypted, and a save
    // would encrypt with no key: the load fails, so a save makes fresh keys.
    if (!CGlobal::readRegularFile(m_aesKeyFile, wrappedKey, CGlobal::TEXT_MODE))
        return RC_FAILURE;
    if (keys->importKey(CCryptoInterface::SESSION_KEY, QString::fromLocal8Bit(wrappedKey), true) != 0)
        return RC_FAILURE;
    if (!withCredentials)
        return RC_SUCCESS;
    const QString user = record->gs(USERNAME_MEMBER, ok);
    QString password;
    if (keys->decrypt(record->gs(PASSWORD_MEMBER, ok), password) != 0)
        KRT_LOG_ERROR(QStringLiteral("Unable to decrypt vsk credentials"));
    setVskCredentials(user, password);
    return RC_SUCCESS;
}

RetCode CRISAdapter::saveVskCredentials(QString user, QString password)
{
    RetCode result = RC_FAILURE;
    if (QFile::exists(m_aesKeyFile) && !keysLoaded() && loadKeysAndCredentials(false) != RC_FAILURE) {
        // The stored keys stay; only the record changes.
        result = storeCredentials(QString(), user, password);
    } else {
        // The earlier key file and pass phrase are replaced.
        result = saveWithNewKeys(user, password);
    }
    if (result != RC_SUCCESS)
        return result;
    setVskCredentials(user, password);
    return RC_SUCCESS;
}

RetCode CRISAdapter::readVskCredentials()
{
    if (QFile::exists(m_aesKeyFile) && !keysLoaded())
        return loadKeysAndCredentials(true);
    return RC_FAILURE;
}

RetCode CRISAdapter::updateVskCredentialsToDB(QString passphrase, QString user, QString password, int providerType)
{
    QSharedPointer<CHIntent> record = findCredentialRecord();
    const bool stored = !record.isNull();
    if (stored) {
        KRT_LOG_DEBUG(QStringLiteral("DB contain Vsk credentails, updating the entry"));
    } else {
        KRT_LOG_DEBUG(QStringLiteral("DB does not contain Vsk credentails, creating a new entry"));
        record.reset(new CKRTVskDetails());
    }
    setIfGiven(*record, PASSPHRASE_MEMBER, passphrase);
    setIfGiven(*record, USERNAME_MEMBER, user);
    setIfGiven(*record, PASSWORD_MEMBER, password);
    if (providerType != 0)
        record->amm(PROVIDERTYPE_MEMBER, providerType);
    const bool written = stored ? record->update(true) : record->save(-1, QString());
    return written ? RC_SUCCESS : RC_FAILURE;
}

RetCode CRISAdapter::removeVskCredentialsFromDB()
{
    QSharedPointer<CHIntent> record = findCredentialRecord();
    if (record.isNull()) {
        KRT_LOG_INFO(QStringLiteral("DB does not contain Vsk credentails, doing nothing"));
        return RC_FAILURE;
    }
    KRT_LOG_INFO(QStringLiteral("DB contain Vsk credentails, removing it"));
    return record->remove() ? RC_SUCCESS : RC_FAILURE;
}

RetCode CRISAdapter::removeVskCredentials()
{
    const RetCode result = removeVskCredentialsFromDB();
    if (result == RC_SUCCESS)
        CGlobal::deleteFile(m_aesKeyFile);
    return result;
}
