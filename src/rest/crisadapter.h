// The program's single gateway to the management processor's REST service:
// the credentials in encoded form, the REST session, the external tool's
// paths, the Redfish URI set and the installed registration files, the key
// object that protects stored credentials, the in-house client and the
// inter-process REST lock. The application makes one and keeps it for the
// run; nothing in the constructor talks to the management processor.
#pragma once

#include "membertype.h"
#include "retcode.h"

#include <QByteArray>
#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CCryptoInterface;
class CHIntent;
class CKMBTaskSettingsNS;
class COperatingSystemSettingsNS;
class CRedfishLib;
class CRIZeredNS;
class CRIZeredSettingsNS;
class CRIZeredSystemInventoryNS;
class CTaskSettingsNS;
class CVSKTaskQueueNS;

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
    // file could not be opened or the lock not be taken or released. A lock
    // file that could not be opened is tried again at the next lock, and
    // one replaced while it was waited for is opened afresh.
    void initZKRESTLock();
    int lockZKREST();
    int unlockZKREST();
    void uninitZKRESTLock();
    // Why the lock file cannot be used, a line naming it, its owner and
    // what to do; empty while it can.
    QString lockFailure() const;

    // Credentials and keys. The adapter holds the credentials encoded; the
    // in-house client gets them in clear.
    void setVskCredentials(QString user, QString password);
    void getVskCredentials(QString& user, QString& password);
    RetCode saveVskCredentials(QString user, QString password);
    RetCode readVskCredentials();
    RetCode loadKeysAndCredentials(bool withCredentials);
    // Fresh keys: the wrapped session key written to KEYFILE, the pass
    // phrase given back.
    RetCode initializeKeys(const QString& keyFile, QString& passphrase);
    RetCode updateVskCredentialsToDB(QString passphrase, QString user, QString password, int providerType);
    RetCode removeVskCredentialsFromDB();
    RetCode removeVskCredentials();

    // The in-house transport: one request through the in-house client under
    // the REST lock. operation is one of the REST_ words; link the URI (the
    // repository file name for "downloadcomp"); body the request body (the
    // destination path for "downloadcomp"). The REST result code; 1 when
    // the lock cannot be taken.
    RetCode runRedfishLib(QString operation, QString link, QByteArray& output, QString body);
    // The same with a document as body (not sent for GET and DELETE).
    RetCode performRIScalls(QString operation, QString uri, QByteArray& output, const CHIntent& body);
    // GET and parse from the reply's first "{": 0 with the document, 1 when
    // the reply holds none, else the GET's code.
    RetCode funcRISGet(QString uri, QSharedPointer<CHIntent>& result, bool = false);
    // Copies the management processor's repository file NAME to the local
    // file DESTINATION.
    RetCode executeDownloadCommand(QString name, QString destination, bool = false);
    // "Production", "High Security" or "FIPS"; 0 when a text was set, 1
    // also when the lock cannot be taken.
    int getSecurityStatus(QString& state);

    // The external tool's transport: one tool operation under the REST
    // lock, tried a second time (with "-d") after 9 s for the results 17,
    // 21, 22 and 31. A tool session is made first when none is held.
    RetCode runZKREST(QString command, QString argument, QByteArray& output, bool binaryFile);
    // The same for an options command (BLOB store, download), its options
    // given one by one: a path holding a blank stays one argument.
    RetCode runZKREST(QString command, const QStringList& options, QByteArray& output, bool binaryFile);
    // The tool's output as a result code.
    static RetCode validateZKRESTReturnCode(QString command, const QByteArray& output);
    // A payload file path in the installation directory, from the date and
    // time now; "_<n>" goes before ".txt" while the name is taken.
    QString formPayloadFileName() const;

    // Reads a JSON object file into the document: false on success, true
    // (the document unchanged) when there is none.
    static bool getHIntentFromJSONFile(QString path, CHIntent& document);
    // Copies member NAME, read with the getter of TYPE, into TARGET under
    // the same name; the getter's success flag (false for an unknown type,
    // and then nothing is copied).
    static bool copySingleMemberFromHIntent(CHIntent& source, CHIntent& target, QString name, MemberType type);

    // The tool's session: made by the tool with the held credentials (false
    // on success, true on failure); never takes the REST lock, its callers
    // hold it. deleteSession DELETEs it through the in-house transport (1
    // without a session).
    bool zkrestPostSessions();
    RetCode deleteSession();

    // Virtual media. The device of a media type (compared without regard to
    // case) is looked up once per type and process: 0 and its path, else
    // the failed request's code, 1 when no device offers the type.
    RetCode getVirtualMediaPath(QString& path, QString mediaType);
    // 0 inserted, 28 all connections in use, 1 no device, else the PATCH's code.
    RetCode mountISOViaVSK(QString imageUrl, QString mediaType);
    // Ejects through the external tool: 0, 1 no device, else the tool's code.
    RetCode disMountISO(QString mediaType);
    bool isMediaMounted(QString mediaType);
    // The signed virtual-media actions' forms: the plain insert and eject
    // (crisadapter_signedmedia.cpp).
    RetCode mountISOViaVSKUsingSignature(QString imageUrl, QString mediaType);
    RetCode disMountISOUsingSignature(QString mediaType);

    // Management-processor queries. Each reads afresh through funcRISGet.
    // Firmware: 0 with both outputs set; 25 when the read got HTTP 401; 1
    // otherwise (outputs then untouched).
    RetCode getVskFirmwareVersion(int& type, float& version);
    // 0 when the management processor can serve Krt, 24 for firmware below
    // the minimum, else the firmware read's code.
    RetCode VskversionAndFWLcheck();
    // Returns when the gate passes; otherwise throws std::runtime_error with
    // the user message that explains the failure.
    void VskversionAndFWLcheckMessaging();
    // 0 enabled TPM, 1 none enabled (or no module list), 26 unreadable.
    int tpmCheck();
    // The tool's provider entry, its namespace and type, and the OS-settings
    // namespace; outputs set as far as found.
    RetCode getRISLinksForRIZeredAndOSSettings(QString& providerUri, QString& namespaceUri, QString& type,
                                               QString& osSettingsUri);
    // The management processor's "DateTime"; empty when it cannot be read.
    QString getVskTime();
    RetCode executeRawGetCommand(QString uri, QSharedPointer<CHIntent>& result);
    bool isVSKAccessible();

    // The page layer. Page names are the lower-case names: "" (root),
    // "settings", "tasksettings", "systeminventory", "zkserversettings"
    // (with a sub-page), "updatetaskqueue". A read assigns the caller's
    // record only on success; a tool page or the task queue answering 404
    // registers the provider (which may throw) and is read once more.
    RetCode get(QString name, CHIntent& record, QString subName);
    RetCode putPatch(CHIntent* record, QString name, QString operation, QString subName);
    // Validated reads: 0 only for a page that passed its rule; 19 and 99 as
    // they came; every other failure 1.
    RetCode getRIZeredNS(CRIZeredNS& record);
    RetCode getRIZeredSettingsNS(CRIZeredSettingsNS& record);
    // A root or Settings page whose last read its rule refused: the line
    // naming the refused member, value and allowed values (the root's
    // first), and the page as it was read. Empty and null when the last read
    // of that page passed or failed otherwise.
    QString pageRefusal() const;
    QSharedPointer<CRIZeredNS> refusedRootPage() const { return m_refusedRoot; }
    QSharedPointer<CRIZeredSettingsNS> refusedSettingsPage() const { return m_refusedSettings; }
    RetCode getTaskSettingsNS(CTaskSettingsNS& record);
    RetCode getRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& record);
    RetCode getOperatingSystemSettingsNS(COperatingSystemSettingsNS& record);
    RetCode getKMBTaskSettingsNS(CKMBTaskSettingsNS& record);
    // The update task queue; a failure is logged.
    RetCode getVSKTaskQueueNS(CVSKTaskQueueNS& record);
    // Whole writes; the root, Settings and task-settings pages only when
    // their record passes its rule (1 without a request otherwise).
    RetCode putRIZeredNS(CRIZeredNS& record);
    RetCode putRIZeredSettingsNS(CRIZeredSettingsNS& record);
    RetCode putRIZeredTasksettingsNS(CTaskSettingsNS& record);
    RetCode putTaskSettingsNS(CTaskSettingsNS& record);
    RetCode putRIZeredSystemInventoryNS(CRIZeredSystemInventoryNS& record);
    RetCode patchKMBTaskSettingsNS(CKMBTaskSettingsNS& record);
    // Member writes: a PATCH whose body holds only that member; 1 without a
    // request when the record lacks it or holds it with another type.
    RetCode patchRIZeredNS(CRIZeredNS& record, QString member, MemberType type);
    RetCode patchRIZeredSettingsNS(CRIZeredSettingsNS& record, QString member, MemberType type);
    RetCode patchTaskSettingsNS(CTaskSettingsNS& record, QString member, MemberType type);
    RetCode patchOperatingSystemSettingsNS(COperatingSystemSettingsNS& record, QString member, MemberType type);
    // First writes: the record filled from the installed initial values
    // (the root also gets the staging directory and the service version),
    // then written whole.
    RetCode initRIZeredNS(CRIZeredNS& record);
    RetCode initRIZeredSettingsNS(CRIZeredSettingsNS& record);
    RetCode initRIZeredTasksettingsNS(CTaskSettingsNS& record);
    bool doesZKKRTNameSpaceExists();
    RetCode executeRawPatchCommand(QSharedPointer<CHIntent> body, QString uri, bool);

    // Provider registration. 0, or std::runtime_error with the user message;
    // without force, a process that has registered only runs the recovery
    // step of the register-sequence file.
    int initializeZKKRTNS(bool force);
    RetCode registerRIZeredNS();
    RetCode registerMessageCatalog();
    RetCode registerSchemas();
    void initMsgCtgAndSchema();
    // DELETE of the tool's provider entry; 1 without a request when there is
    // none.
    RetCode deregisterRIZeredNS();

    // The in-house client; null until the first transport call or
    // credential hand-over creates it.
    CRedfishLib* redfishLib() const { return m_redfishlib; }
    // The library's code of the client's latest login (0 when the
    // credentials it was given opened a session); RF_NOT_CONNECTED while
    // there is no client.
    int lastVskLoginResult() const;

    const QString& aesKeyFilePath() const { return m_aesKeyFile; }
    // An installed file's absolute path: the relative path taken against
    // the executable's directory, cleaned.
    QString installedFile(const QString& relativePath) const;
    // The entry of MESSAGEID in the installed English message registry;
    // null (logged) when the file cannot be read or lacks it.
    QSharedPointer<CHIntent> registryEntry(const QString& messageId) const;

private:
    void fillUriAndFileTable();
    // Creates the in-house client with the held credentials when it does
    // not exist yet; the caller holds the REST lock.
    void createRedfishLibIfNeeded();
    // lockZKREST for a REST operation; a failure is logged.
    bool takeZKRESTLock();
    bool keysLoaded() const { return m_crypto != nullptr; }
    // The password encrypted with the keys held, into the record with the
    // user and (when given) the pass phrase.
    RetCode storeCredentials(const QString& passphrase, const QString& user, const QString& password);
    RetCode saveWithNewKeys(const QString& user, const QString& password);
    CCryptoInterface* freshKeyObject();

    // The external tool's pieces (crisadapter_zkrest.cpp).
    QStringList zkrestArguments(const QString& command, const QStringList& given, int attempt, bool binaryFile) const;
    void appendCredentials(QStringList& arguments) const;
    bool runZkrestProgram(const QStringList& arguments, QByteArray& output, QByteArray& error) const;
    void renewSessionIfReported(const QByteArray& output);
    // The new payload file holding TEXT, owner only; empty (and logged) when
    // it cannot be written.
    QString writePayloadFile(const QString& text) const;

    // The device walk of getVirtualMediaPath (crisadapter_vmedia.cpp).
    RetCode findVirtualMediaDevice(const QString& mediaType, QString& path);
    RetCode findDeviceOfManager(const QString& managerLink, const QString& mediaType, QString& path);
    bool loggedLookup(QString& path, const QString& mediaType, const QString& failure);

    // The page layer and the registration (crisadapter_pages.cpp,
    // crisadapter_registration.cpp).
    QString pageUri(const QString& name, const QString& subName, bool forRead) const;
    RetCode putIfValid(CHIntent& record, bool valid, const QString& name, const QString& failure);
    RetCode patchMember(CHIntent& record, const QString& member, MemberType type, const QString& name,
                        const QString& subName);
    bool readInitialValues(const QString& path, CHIntent& record);
    int writeFirstPages();
    [[noreturn]] void rollBackRegistration(int failedPage);
    RetCode sendInstalledDocument(const QString& operation, const QString& path, const QString& uri);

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
    CCryptoInterface* m_crypto; // owned
    CRedfishLib* m_redfishlib;  // owned
    bool m_redfishLibCreated;
    // Set while a GET reads a page whose 404 is no error.
    bool m_absenceExpected = false;
    QString m_aesKeyFile;
    int m_zkrestLockFd;
    QString m_zkrestLockFailure;
    // The virtual-media device found for each media type (lower case).
    QHash<QString, QString> m_vmediaDevicePaths;
    // Set once a registration of this process has written every page.
    bool m_registered;
    // The pages the validity rules refused at their last read, and why.
    QSharedPointer<CRIZeredNS> m_refusedRoot;
    QString m_rootRefusal;
    QSharedPointer<CRIZeredSettingsNS> m_refusedSettings;
    QString m_settingsRefusal;
};
