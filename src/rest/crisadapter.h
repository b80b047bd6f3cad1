// The program's single gateway to the management processor's REST service:
// the credentials in encoded form, the REST session, the external tool's
// paths, the Redfish URI set and the installed registration files, the key
// object that protects stored credentials, the in-house client and the
// inter-process REST lock. The application makes one and keeps it for the
// run; nothing in the constructor talks to the management processor.
#pragma once

#include "retcode.h"

#include <QString>

class CCryptoInterface;
class CRedfishLib;

class CRISAdapter
{
public:
    // installDir: the executable's directory (relative file names resolve
    // against it); offline is not used here; lyn10OrHigher is the generation
    // flag, which the application always sets.
    CRISAdapter(QString installDir, bool offline, bool lyn10OrHigher);
    ~CRISAdapter();
    CRISAdapter(const CRISAdapter&) = delete;
    CRISAdapter& operator=(const CRISAdapter&) = delete;

    bool isLyn10OrHigher() const;

    // The REST lock: /tmp/vskrest.lock, opened by the constructor and held
    // with flock around each REST operation. 0 on success; 1 when the lock
    // file could not be opened or the lock not be taken or released.
    void initZKRESTLock();
    int lockZKREST();
    int unlockZKREST();
    void uninitZKRESTLock();

    // Credentials and keys. The adapter holds the credentials encoded; the
    // in-house client gets them in clear.
    void setVskCredentials(QString user, QString password);
    void getVskCredentials(QString& user, QString& password);
    RetCode saveVskCredentials(QString user, QString password);
    RetCode readVskCredentials();
    RetCode loadKeysAndCredentials(bool withCredentials);
    RetCode initializeKeys();
    RetCode updateVskCredentialsToDB(QString passphrase, QString user, QString password, int providerType);
    RetCode removeVskCredentialsFromDB();
    RetCode removeVskCredentials();

    // The in-house client; null until the first transport call or
    // credential hand-over creates it.
    CRedfishLib* redfishLib() const { return m_redfishlib; }
    // The library's code of the client's latest login (0 when the
    // credentials it was given opened a session); RF_NOT_CONNECTED while
    // there is no client.
    int lastVskLoginResult() const;

    const QString& aesKeyFilePath() const { return m_aesKeyFile; }

private:
    void fillUriAndFileTable();
    // Creates the in-house client with the held credentials when it does
    // not exist yet; the caller holds the REST lock.
    void createRedfishLibIfNeeded();
    bool keysLoaded() const { return m_crypto != nullptr; }
    CCryptoInterface* freshKeyObject();
    QString installedFile(const QString& relativePath) const;

    // Credentials and sessions.
    QString m_vskUserNameEncoded;
    QString m_vskPasswordEncoded;
    QString m_vsksessionid;
    QString m_installDir;
    QString m_zkrestProgram;
    QString m_zkrestDirectory;
    QString m_sessionLocation;

    // The Redfish URI set.
    QString m_sessionsUri;
    QString m_providersUri;
    QString m_managersUri;
    QString m_managerUri;
    QString m_systemUri;
    QString m_registryEnUri;
    QString m_registryJpUri;
    QString m_schemaRootUri;
    QString m_schemaSettingsUri;
    QString m_schemaTaskSettingsUri;
    QString m_schemaInventoryUri;
    QString m_vmediaCdUri;
    QString m_vmediaFloppyUri;
    QString m_dateTimeUri;
    QString m_rizeredNsUri;
    QString m_osSettingsNsUri;

    // The installed registration files, absolute.
    QString m_providerFile;
    QString m_registryEnFile;
    QString m_registryJpFile;
    QString m_schemaRootFile;
    QString m_schemaSettingsFile;
    QString m_schemaTaskSettingsFile;
    QString m_schemaInventoryFile;
    QString m_settingsInitialFile;
    QString m_oemVendorKey;

    bool m_lyn10OrHigher;
    CCryptoInterface* m_crypto;   // owned
    CRedfishLib* m_redfishlib;    // owned
    bool m_redfishLibCreated;
    QString m_aesKeyFile;
    int m_zkrestLockFd;
    bool m_vmediaDeviceFound;
    QString m_vmediaDevicePath;
};
