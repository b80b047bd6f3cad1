/*
 * Builds and tears down the REST adapter and runs the inter-process lock that its REST operations
 * share. The constructor derives the key file path, opens the lock file and fills the URI and file
 * tables, and a lock file that fails to open does not stop it. Locking works on one descriptor
 * kept in the object: -1 means none is open, and the next lock attempt then opens one. The
 * in-house client is created later, from the credentials held in encoded form.
 */
#include "crisadapter.h"

#include "causereport.h"
#include "ccryptointerface.h"
#include "constants.h"
#include "credfishlib.h"
#include "logmacro.h"
#include "restconstants.h"
#include "sharedfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

CRISAdapter::CRISAdapter(QString installDir, bool, bool lyn10OrHigher)
    : m_installDir(installDir)
    , m_zkrestProgram(REST_BINARY_LOCATION_LINUX)
    , m_zkrestDirectory(ZKREST_LOG_FILE_LOCATION_LINUX)
    , m_lyn10OrHigher(lyn10OrHigher)
    , m_crypto(nullptr)
    , m_redfishlib(nullptr)
    , m_redfishLibCreated(false)
    , m_zkrestLockFd(-1)
    , m_registered(false)
{
    // The version folder of the work directory, which also holds the state
    // database; the doubled slash of the file name stays.
    const QString versionFolder = QString(DATABASE_VERSION).replace(QLatin1Char('.'), QLatin1Char('_'));
    // canonicalPath gives an empty string for a directory that does not exist, so the work
    // directory must be there before the adapter is made. In the folder name, a version such as
    // 1.2.3 becomes 1_2_3.
    m_aesKeyFile = CGlobal::g_engineTmpDir.canonicalPath() + QLatin1Char('/') + versionFolder + AESKEY_FILE;
    initZKRESTLock();
    fillUriAndFileTable();
}

CRISAdapter::~CRISAdapter()
{
    delete m_crypto;
    m_crypto = nullptr;
    // Its destruction ends the client's session.
    delete m_redfishlib;
    m_redfishlib = nullptr;
    // Comes last, so the lock descriptor is still open while the client's session ends.
    uninitZKRESTLock();
}

bool CRISAdapter::isLyn10OrHigher() const
{
    return m_lyn10OrHigher;
}

QString CRISAdapter::installedFile(const QString& relativePath) const
{
    // An absolute argument is kept as it is; otherwise "../etc/a.json" under "/opt/x/bin" gives
    // "/opt/x/etc/a.json".
    return QDir::cleanPath(QDir(m_installDir).absoluteFilePath(relativePath));
}

void CRISAdapter::fillUriAndFileTable()
{
    m_sessionsUri = REDFISH_SESSIONS_URI;
    m_providersUri = REDFISH_PROVIDERS_URI;
    m_managersUri = REDFISH_MANAGERS_URI;
    m_managerUri = REDFISH_MANAGER_URI;
    m_systemUri = REDFISH_SYSTEM_URI;
    m_registryEnUri = REDFISH_REGISTRY_EN_URI;
    m_registryJpUri = REDFISH_REGISTRY_JP_URI;
    m_schemaRootUri = REDFISH_SCHEMA_ROOT_URI;
    m_schemaSettingsUri = REDFISH_SCHEMA_SETTINGS_URI;
    m_schemaTaskSettingsUri = REDFISH_SCHEMA_TASKSETTINGS_URI;
    m_schemaInventoryUri = REDFISH_SCHEMA_INVENTORY_URI;
    m_vmediaCdUri = REDFISH_VMEDIA_CD_URI;
    m_vmediaFloppyUri = REDFISH_VMEDIA_FLOPPY_URI;
    m_dateTimeUri = REDFISH_DATETIME_URI;
    m_rizeredNsUri = REDFISH_RIZERED_NS_URI;
    m_osSettingsNsUri = REDFISH_OS_SETTINGS_NS_URI;

    m_providerFile = installedFile(PROVIDER_FILE);
    m_registryEnFile = installedFile(REGISTRY_EN);
    m_registryJpFile = installedFile(REGISTRY_JP);
    m_schemaRootFile = installedFile(SCHEMA_ROOT_FILE);
    m_schemaSettingsFile = installedFile(SCHEMA_SETTINGS_FILE);
    m_schemaTaskSettingsFile = installedFile(SCHEMA_TASKSETTINGS_FILE);
    m_schemaInventoryFile = installedFile(SCHEMA_INVENTORY_FILE);
    m_settingsInitialFile = installedFile(SETTINGS_INITIAL_FILE);
    m_oemVendorKey = OEM_VENDOR_KEY;
}

namespace {

const QString kLockCauseTopic = QStringLiteral("REST lock");
// Tries at a lock file that other runs replace meanwhile.
const int kLockTurns = 3;

QString zkrestLockPath()
{
    QString tmpPath;
    CGlobal::getTempPath(tmpPath);
    return QDir(tmpPath).absoluteFilePath(ZKREST_LOCK_FILE);
}

// A signal handler can interrupt a waiting flock with EINTR, which is no refusal, so the call is
// repeated. Any other error gives 1.
int flockRetryingSignals(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : 1;
}

} // namespace

void CRISAdapter::initZKRESTLock()
{
    QString tmpPath;
    CGlobal::getTempPath(tmpPath);
    const QDir tmpDir(tmpPath);
    if (!tmpDir.mkpath(QStringLiteral(".")))
        KRT_LOG_ERROR(QStringLiteral("Unable to create the tmp directory %1").arg(tmpPath));
    QString failure;
    // The old descriptor is overwritten without a close, so call this only while none is open.
    m_zkrestLockFd = CGlobal::openLockFile(zkrestLockPath(), failure);
    // Told once per cause: the service tries again at every operation.
    if (failure.isEmpty()) {
        CCauseReport::clear(kLockCauseTopic);
    } else if (failure != m_zkrestLockFailure) {
        CCauseReport::report(kLockCauseTopic, failure);
    }
    // Keeping the last cause makes the same failure at three operations one report; a success
    // empties it, so a later recurrence is reported again.
    m_zkrestLockFailure = failure;
}

void CRISAdapter::uninitZKRESTLock()
{
    if (m_zkrestLockFd >= 0)
        ::close(m_zkrestLockFd);
    m_zkrestLockFd = -1;
}

QString CRISAdapter::lockFailure() const
{
    return m_zkrestLockFailure;
}

// Waits without a time limit. The lock belongs to the open descriptor and does not nest: a second
// call through it succeeds at once, and a single unlock releases it.
int CRISAdapter::lockZKREST()
{
    const QByteArray path = QFile::encodeName(zkrestLockPath());
    for (int turn = 0; turn < kLockTurns; ++turn) {
        if (m_zkrestLockFd < 0)
            initZKRESTLock();
        if (m_zkrestLockFd < 0 || flockRetryingSignals(m_zkrestLockFd, LOCK_EX) != 0)
            return 1;
        // Another run took the name back while this one waited: the lock
        // held is on a file nobody else will lock.
        if (pathNamesOpenFile(path.constData(), m_zkrestLockFd))
            return 0;
        // Resets the descriptor to -1, so the next turn opens the file now bearing the name. After
        // the last turn, the next call does so.
        uninitZKRESTLock();
    }
    return 1;
}

int CRISAdapter::unlockZKREST()
{
    if (m_zkrestLockFd < 0)
        return 1;
    // The descriptor stays open for the next lock.
    return flockRetryingSignals(m_zkrestLockFd, LOCK_UN);
}

bool CRISAdapter::takeZKRESTLock()
{
    // The sense turns here: 0 becomes true, and the caller then owes an unlockZKREST.
    if (lockZKREST() == 0)
        return true;
    KRT_LOG_ERROR(QStringLiteral("Unable to lock vskrest.lock"));
    return false;
}

void CRISAdapter::createRedfishLibIfNeeded()
{
    if (m_redfishLibCreated && m_redfishlib != nullptr)
        return;
    QString user;
    QString password;
    getVskCredentials(user, password);
    m_redfishlib = new CRedfishLib(user, password);
    m_redfishLibCreated = true;
}

int CRISAdapter::lastVskLoginResult() const
{
    return m_redfishlib != nullptr ? m_redfishlib->lastLoginResult() : redfish::RF_NOT_CONNECTED;
}
