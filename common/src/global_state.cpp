/*
 * Keeps the state that the whole process shares through static members, such as the logger, the
 * directories, the rewrite decision and the lock descriptors, and holds the functions that set or
 * ask for it. setTempDir has to succeed before the work directory can be used. The instance checks
 * get their counts through g_krtInstanceCounter and then leave the calling process out. The file
 * locks work apart from those counts and keep their descriptors in the members.
 */
#include "global.h"

#include "constants.h"
#include "logger.h"
#include "logmacro.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CGlobal::isAuto = false;
CLogger* CGlobal::gp_logger = nullptr;
QString CGlobal::g_gLogFilepath;
QDir CGlobal::g_engineTmpDir;
QDir CGlobal::g_tmpDir;
QDir CGlobal::g_oldZKKRTDir;
QDir CGlobal::g_krtBinDir;
QElapsedTimer CGlobal::g_timer;
bool CGlobal::g_krtRewriteFlag = false;
bool CGlobal::g_krtRewriteCalculated = false;
// The descriptors stay here after locking because closing one would release its lock.
int CGlobal::m_fdServiceLockFile = 0;
int CGlobal::m_fdOnDemandLockFile = 0;
// A pointer, so that the process scan can be exchanged; a null one is treated like a scan that
// failed.
CGlobal::KrtInstanceCounter CGlobal::g_krtInstanceCounter = &CGlobal::checkZKKRTInstanceisRunninginLinux;

namespace {

const char* const kVarTmp = "/var/tmp";
const char* const kWorkFolder = "krt";
const char* const kSystemTmp = "/tmp";
const char* const kOldInstallRoot = "/opt/zk";
const char* const kOldInstallFolder = "zkkrt";
const char* const kServiceLockName = "service.lock";
const char* const kOnDemandLockName = "ondemand.lock";
const char* const kAuditInstallationId = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// The program's own version and build.
const int kOwnMajor = 2;
const int kOwnMinor = 3;
const int kOwnPatch = 6;
const int kOwnBuild = 17;

const int kShutDownEventType = 192;

QString workDirFailureText(const QString& path)
{
    return QStringLiteral("ERROR :: Not able to create the KRT directory in %1\n")
        .arg(QFileInfo(path).canonicalFilePath());
}

// Creates the work folder under base and points g_engineTmpDir at it.
bool makeWorkFolderIn(const QString& base)
{
    // mkpath also succeeds if the folder already exists. After a failure the member is left
    // pointing at base, so the caller must try another base or give up.
    CGlobal::g_engineTmpDir = QDir(base);
    if (!CGlobal::g_engineTmpDir.mkpath(QLatin1String(kWorkFolder)))
        return false;
    CGlobal::g_engineTmpDir = QDir(CGlobal::g_engineTmpDir.absoluteFilePath(QLatin1String(kWorkFolder)));
    return true;
}

// Command line and command name of the calling process, as a process list
// shows them.
QString ownCommandLine()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray raw = file.readAll();
    // The kernel ends each argument with a null byte; with spaces instead, the line can go through
    // the same matcher as a line of ps.
    raw.replace('\0', ' ');
    return QString::fromLocal8Bit(raw);
}

QString ownCommandName()
{
    // The kernel ends the name with a line feed, which has to go before the comparison, and cuts
    // it to 15 characters.
    QFile file(QStringLiteral("/proc/self/comm"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

// Kind of Krt process the caller is, as the process scan counts it (-1: none).
int ownKrtInstanceKind()
{
    // The scan selects processes by this same command name, so a caller with another name is not
    // in the counts and must not be subtracted from them.
    if (ownCommandName() != ZKKRTNAME)
        return -1;
    return CGlobal::krtInstanceKindOfLine(ownCommandLine());
}

} // namespace

CGlobal::CGlobal() = default;

CGlobal::~CGlobal() = default;

bool CGlobal::isAutoMode()
{
    return isAuto;
}

// The build is ignored: "2.3.6-20" is read as 2, 3 and, cut at the hyphen, 6, which equals the
// program's own version. A missing or non-numeric field reads as 0.
bool CGlobal::isKRTSameVersion(QString version)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    const auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    const int major = field(0).toInt();
    const int minor = field(1).toInt();
    const int patch = field(2).section(QLatin1Char('-'), 0, 0).toInt();
    return major == kOwnMajor && minor == kOwnMinor && patch == kOwnPatch;
}

// The first call decides and later ones return the stored answer whatever path they pass, until
// resetKRTRewriteFlag clears it.
bool CGlobal::isKRTRewriteRequested(QString componentPath)
{
    if (g_krtRewriteCalculated)
        return g_krtRewriteFlag;

    const QString fileName = componentPath.section(QLatin1Char('/'), -1);
    // "krt-2.3.6-20.linux.run" gives version "2.3.6-20" and build 20, which is above 17 and so
    // asks for a rewrite. A name without "krt-" gives an empty version and build 0, hence no
    // rewrite.
    const QString version = fileName.section(QStringLiteral("krt-"), 1, 1).section(QStringLiteral(".linux"), 0, 0);
    const int build = version.section(QLatin1Char('-'), 1, 1).toInt();
    KRT_LOG_INFO(QStringLiteral("Component version is %1 and available Build is %2").arg(version).arg(build));

    if (isKRTSameVersion(version) && build > kOwnBuild)
        g_krtRewriteFlag = true;
    g_krtRewriteCalculated = true;
    return g_krtRewriteFlag;
}

void CGlobal::resetKRTRewriteFlag()
{
    g_krtRewriteFlag = false;
    g_krtRewriteCalculated = false;
}

int CGlobal::getKRTVersionStr(QString, QString&)
{
    return 0;
}

// A path that cannot be used is reported and /var/tmp is tried instead, so false means that this
// failed too. Success with the given path returns at once; the old install and temporary directory
// members are set only after the fallback.
bool CGlobal::setTempDir(QString path)
{
    if (!path.isEmpty()) {
        if (makeWorkFolderIn(path))
            return true;
        printOnConsole(workDirFailureText(path), true);
    }
    if (!makeWorkFolderIn(QLatin1String(kVarTmp))) {
        printOnConsole(workDirFailureText(QLatin1String(kVarTmp)), true);
        return false;
    }
    getOldZKKRTDir();
    QString unused;
    getTempDir(unused);
    return true;
}

// The result goes into g_tmpDir and the parameter is left alone. The folder is not created here.
int CGlobal::getTempDir(QString&)
{
    g_tmpDir = QDir(QLatin1String(kVarTmp) + QLatin1Char('/') + QLatin1String(kWorkFolder));
    return 1;
}

int CGlobal::getZKBXMTempDir(QString& path)
{
    path = QLatin1String(kSystemTmp);
    return 1;
}

bool CGlobal::getTempPath(QString& path)
{
    path = QLatin1String(kSystemTmp);
    return true;
}

// QDir merely holds the path, so success does not say that the directory exists.
int CGlobal::getOldZKKRTDir()
{
    g_oldZKKRTDir = QDir(QLatin1String(kOldInstallRoot));
    g_oldZKKRTDir = QDir(g_oldZKKRTDir.filePath(QLatin1String(kOldInstallFolder)));
    return 1;
}

int CGlobal::getAppDataStagingDirPath(QString&)
{
    return 0;
}

void CGlobal::sleep(int ms)
{
    clock().sleep(ms);
}

// Only queues the event; the application object receives it once its event loop runs. The queue
// takes ownership, so the event must come from the heap and must not be deleted here.
void CGlobal::initiateShutDown()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QCoreApplication::postEvent(app, new QEvent(static_cast<QEvent::Type>(kShutDownEventType)),
                                Qt::NormalEventPriority);
}

void CGlobal::unInitializeKRTLogger()
{
    if (!gp_logger)
        return;
    delete gp_logger;
    // Cleared so that a second call does nothing and initializeKRTLogger, which returns early
    // while a logger is set, can create a new one.
    gp_logger = nullptr;
}

void CGlobal::cleanUp()
{
    if (gp_logger)
        unInitializeKRTLogger();
}

bool CGlobal::closeStandardFds()
{
    KRT_LOG_INFO(QStringLiteral("RIZered: closeStandardFds\n"));
    return true;
}

// Only the text from the last occurrence of the name counts. With NAME for ZKKRTNAME,
// "/opt/NAME/svc" is a service and "NAME -x" an on-demand run, while NAME alone gives -1. The
// search ignores case, but the comparisons after it do not.
int CGlobal::krtInstanceKindOfLine(const QString& line)
{
    const QString text = line.simplified();
    const int at = text.lastIndexOf(ZKKRTNAME, -1, Qt::CaseInsensitive);
    if (at < 0)
        return -1;
    const QString tail = text.mid(at).trimmed();
    const QString& name = ZKKRTNAME;
    if (tail.contains(QLatin1Char('/'))) {
        const QStringList pieces = tail.split(QLatin1Char('/'));
        // The tail holds a slash, so the split gives at least two pieces and index 1 exists.
        if (pieces.at(0).trimmed() == name && pieces.at(1).trimmed() == QLatin1String("svc"))
            return SERVICE_INSTANCE;
        return -1;
    }
    if (tail.contains(QLatin1Char('-')) && tail.section(QLatin1Char('-'), 0, 0).trimmed() == name)
        return ONDEMAND_INSTANCE;
    return -1;
}

// If the caller is a service itself, a count of 1 becomes 0 and gives false, while 2 gives true.
// An ownKind of -1 takes nothing off.
bool CGlobal::otherKrtInstanceCounted(InstanceToCheck instance, int serviceCount, int onDemandCount, int ownKind)
{
    int count = instance == ONDEMAND_INSTANCE ? onDemandCount : serviceCount;
    if (ownKind == instance)
        --count;
    return count > 0;
}

// Without a process count the checks keep their historical answers: no
// on-demand run, a running service.
bool CGlobal::isZKKRTOnDemandRunning()
{
    int service = 0;
    int onDemand = 0;
    if (!g_krtInstanceCounter || !g_krtInstanceCounter(service, onDemand))
        return false;
    return otherKrtInstanceCounted(ONDEMAND_INSTANCE, service, onDemand, ownKrtInstanceKind());
}

bool CGlobal::lockRunningRIZeredInstance(InstanceToCheck)
{
    return false;
}

// Without a count this answers true for the on-demand kind as well, where isZKKRTOnDemandRunning
// answers false.
bool CGlobal::checkForRunningRIZeredInstance(InstanceToCheck instance)
{
    int service = 0;
    int onDemand = 0;
    if (!g_krtInstanceCounter || !g_krtInstanceCounter(service, onDemand))
        return true;
    return otherKrtInstanceCounted(instance, service, onDemand, ownKrtInstanceKind());
}

bool CGlobal::checkForFileLock(InstanceToCheck)
{
    return true;
}

int CGlobal::unlockFileForConcurrency(InstanceToCheck)
{
    return 0;
}

bool CGlobal::lockFileForConcurrency(InstanceToCheck instance)
{
    QString directory;
    if (!getTempPath(directory))
        KRT_LOG_ERROR(QStringLiteral("Unable to get temp path"));
    return lockFileForConcurrency(instance, directory);
}

// Mind the sense of the result: false means that the lock is now held, true that the file could
// not be opened or locked.
bool CGlobal::lockFileForConcurrency(InstanceToCheck instance, const QString& directory)
{
    KRT_LOG_INFO(QStringLiteral("In lockFileForConcurrency\n"));
    const bool onDemand = instance == ONDEMAND_INSTANCE;
    QString lockFile;
    if (!directory.isEmpty())
        lockFile = QDir(directory).filePath(QLatin1String(onDemand ? kOnDemandLockName : kServiceLockName));
    KRT_LOG_INFO(QStringLiteral("lockFile = [%1]").arg(lockFile));
    if (onDemand)
        KRT_LOG_INFO(QStringLiteral("Inside the Ondemand lock attempt"));

    // A reference, so the descriptor is stored in the member and outlives this call.
    int& fd = onDemand ? m_fdOnDemandLockFile : m_fdServiceLockFile;
    fd = openLockFile(lockFile);
    if (fd < 0) {
        fd = 0; // the members' value for no lock file
        return true;
    }

    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // A length of 0 covers the file to its end, however far it grows. F_SETLK does not wait, so a
    // lock held by another process fails at once. The lock belongs to the process, and the kernel
    // drops it when the process ends.
    if (fcntl(fd, F_SETLK, &lock) == -1) {
        KRT_LOG_ERROR((onDemand ? QStringLiteral("Could not lock ondemand lock file=%1")
                                : QStringLiteral("Could not lock service lock file=%1"))
                          .arg(lockFile));
        return true;
    }
    KRT_LOG_INFO((onDemand ? QStringLiteral("Locked the on demand file lock=%1")
                           : QStringLiteral("Locked the service file lock=%1"))
                     .arg(lockFile));
    return false;
}

// Each call gives the same constant, so callers must not count on a new value.
QString CGlobal::generateUUID()
{
    return QLatin1String(kAuditInstallationId);
}
