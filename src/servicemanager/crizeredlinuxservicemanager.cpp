/*
 * Starts, stops and reports on the KRT service through three sources: the installed script, the
 * pid file and the process's entries under /proc. A pid read from the file counts only after the
 * process it names has passed the state and command line checks, and both the status report and
 * the stop request go through that same test. Two flags in the object remember its own start and
 * stop requests and turn a plain running or not running answer into a pending one. The
 * distribution check picks the folder in which the installed script is looked for.
 */
#include "crizeredlinuxservicemanager.h"

#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "servicemanagerconstants.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cmath>

namespace {

// Both limits are exclusive: systemd is chosen from major version 7 on Red Hat and from 15 on
// SUSE.
const int kSystemdRedHatAbove = 6;
const int kSystemdSuseAbove = 14;

// The first line of the pid file; false when it cannot be opened.
bool readPidLine(QString& line)
{
    QFile file;
    if (!CGlobal::openRegularFile(SERVICE_PID_FILE, file, CGlobal::TEXT_MODE))
        return false;
    line = QString::fromLatin1(file.readLine()).trimmed();
    return true;
}

// A process id of the line: a positive number, else 0. Pid 0 and negative
// ones would signal whole process groups.
qint64 pidOfLine(const QString& line)
{
    bool ok = false;
    // The whole line must be one number that fits an int: "12 34", an empty line or an overflowing
    // value clears ok and gives 0.
    const int pid = line.toInt(&ok, 10);
    return ok && pid > 0 ? pid : 0;
}

// The state letter of /proc/PID/stat.
QChar processState(qint64 pid)
{
    const QList<QByteArray> fields = CGlobal::processStatFields(pid);
    // Missing fields become a null QChar, which isServiceProcess takes as no such process.
    return fields.isEmpty() || fields.first().isEmpty() ? QChar() : QChar::fromLatin1(fields.first().at(0));
}

} // namespace

CRIZeredLinuxServiceManager::CRIZeredLinuxServiceManager(CRISInterface& risInterface)
    : mp_risInterface(&risInterface), m_startRequested(false), m_stopRequested(false)
{}

CRIZeredLinuxServiceManager::~CRIZeredLinuxServiceManager() = default;

bool CRIZeredLinuxServiceManager::readOSDetails(QString& name, QString& version)
{
    return CGlobal::getOSDetails(name, version);
}

bool CRIZeredLinuxServiceManager::checkLinuxOSVersion()
{
    QString name;
    QString version;
    // Unreadable host details select the SysV method, as does a distribution name that matches
    // neither below.
    if (!readOSDetails(name, version))
        return false;
    // A text that is no number reads as 0, so does "7.0.3".
    const int major = static_cast<int>(std::floor(std::trunc(version.toDouble())));
    // Only the whole part of the version counts: "7.9" becomes 7, which is above 6, while "6.10"
    // becomes 6 and stays with SysV.
    if (name.compare(OS_NAME_RED_HAT, Qt::CaseInsensitive) == 0)
        return major > kSystemdRedHatAbove;
    if (name.compare(OS_NAME_SUSE, Qt::CaseInsensitive) == 0)
        return major > kSystemdSuseAbove;
    return false;
}

bool CRIZeredLinuxServiceManager::isServiceProcess(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QChar state = processState(pid);
    if (state.isNull() || state == QLatin1Char('Z'))
        return false;
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray cmdline = file.readAll();
    // The kernel ends each argument with a NUL, so empty text or text without that end cannot be
    // the expected command line.
    if (!cmdline.endsWith('\0'))
        return false;
    // Without this cut the split would yield a third, empty argument and the size test below would
    // fail for the real service.
    cmdline.chop(1);
    const QList<QByteArray> arguments = cmdline.split('\0');
    return arguments.size() == 2 && QFileInfo(QFile::decodeName(arguments.at(0))).fileName() == ZKKRTNAME
           && QFile::decodeName(arguments.at(1)) == SWITCH_SERVICE;
}

// Sets pid to 0 first, so a caller sees a number only with a true answer. The status report passes
// logRefusal false and a stop request passes true; a pid file that cannot be opened is not logged
// here in either case.
bool CRIZeredLinuxServiceManager::runningServicePid(qint64& pid, bool logRefusal)
{
    pid = 0;
    QString line;
    if (!readPidLine(line))
        return false;
    const qint64 named = pidOfLine(line);
    if (named == 0) {
        if (logRefusal)
            KRT_LOG_ERROR(
                QStringLiteral("The KRT service pid file %1 holds no process id: \"%2\"").arg(SERVICE_PID_FILE, line));
        return false;
    }
    if (!isServiceProcess(named)) {
        if (logRefusal)
            KRT_LOG_ERROR(QStringLiteral("The KRT service pid file %1 names process %2, which is not the "
                                         "running KRT service")
                              .arg(SERVICE_PID_FILE)
                              .arg(named));
        return false;
    }
    pid = named;
    return true;
}

QString CRIZeredLinuxServiceManager::installedScript()
{
    return (checkLinuxOSVersion() ? SERVICE_SYSTEMD_SCRIPT_DIR : SERVICE_SYSV_DIR) + SERVICE_SCRIPT_NAME;
}

int CRIZeredLinuxServiceManager::getServiceStatus()
{
    // The value read is dropped; what matters to callers is that an exception from this read
    // leaves the method before a status is formed.
    mp_risInterface->getString(RIZERED_NS, SERVICE_STATE_TAG);
    // The script is tested before the process, so a service still running without its installed
    // script is reported as not installed.
    if (!QFile::exists(installedScript()))
        return SERVICE_NOT_INSTALLED;
    qint64 pid = 0;
    if (runningServicePid(pid, false)) {
        if (!m_stopRequested)
            return SERVICE_RUNNING;
        KRT_LOG_INFO(QStringLiteral("KRT Stop service request pending"));
        return SERVICE_STOP_PENDING;
    }
    if (!m_startRequested)
        return SERVICE_NOT_RUNNING;
    KRT_LOG_INFO(QStringLiteral("KRT Start service request pending"));
    return SERVICE_START_PENDING;
}

int CRIZeredLinuxServiceManager::startService()
{
    KRT_LOG_INFO(QStringLiteral("Start KRT service using command = [%1 %2]\n").arg(ZKKRTNAME, SWITCH_SERVICE));
    qint64 pid = 0;
    if (!CGlobal::runProcessDetached(SERVICE_PROGRAM_DIR, SERVICE_PROGRAM_DIR + ZKKRTNAME, {SWITCH_SERVICE}, pid)) {
        KRT_LOG_INFO(QStringLiteral("Starting KRT service failed"));
        return 1;
    }
    // A 0 here means launched, not yet up: the status stays pending until the pid file names the
    // live service.
    m_startRequested = true;
    KRT_LOG_INFO(QStringLiteral("Starting KRT service Succeeded"));
    return 0;
}

int CRIZeredLinuxServiceManager::stopService()
{
    if (!QFile::exists(SERVICE_PID_FILE))
        return 1;
    QString line;
    if (!readPidLine(line))
        return 0;
    qint64 pid = 0;
    // The process is identified right before the signal, since a stale pid file could name an
    // unrelated program.
    if (!runningServicePid(pid, true))
        return 1;
    if (::kill(static_cast<pid_t>(pid), SIGUSR1) != 0) {
        KRT_LOG_INFO(QStringLiteral("Stopping KRT service failed with status = %1\n").arg(-1));
        return 1;
    }
    // Set only once the signal has been sent; while the process lives on, getServiceStatus then
    // answers stop pending.
    m_stopRequested = true;
    return 0;
}
