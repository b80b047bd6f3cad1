/*
 * Talks to the host on behalf of the program: it mounts and unmounts virtual media and ISO images,
 * keeps the service's pid file and its lock, and asks the system for boot time, version and
 * optical drives. Work goes out through executeProgram or readProgramOutput, and separate parsing
 * methods turn the text that comes back into values. The pid file methods share one descriptor,
 * g_servicePidLock, whose flock marks the running instance. A service takes the lock first, then
 * writes its pid, and deletes the file at the end. Drive names from the kernel's table can be
 * passed to isVMediaDevice, which turns a matching name into a device path.
 */
#include "global.h"

#include "constants.h"
#include "logger.h"
#include "logmacro.h"
#include "sharedfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Host programs run with argument lists: device names, paths and the work
// directory reach them as plain arguments, never through a shell.
namespace {

const char* const kEsxcli = "esxcli";
const char* const kVmware = "vmware";
const char* const kUmount = "umount";
const char* const kDriverPackage = "vsk";
const char* const kServicePidFile = "/var/run/krtd.pid";
const mode_t kPidFileMode = 0644;
// A turn is used up when an unusable name is unlinked or when the file was replaced between open
// and lock.
const int kPidFileLockTurns = 3;
const char* const kUptimeFile = "uptime.txt";
const char* const kCdromTable = "/proc/sys/dev/cdrom/info";
const char* const kBlockVendorFile = "/sys/block/%1/device/vendor";
const char* const kBlockModelFile = "/sys/block/%1/device/model";
const char* const kDriveNameTag = "drive name:";
const char* const kVMediaModel = "Virtual DVD-ROM";
const char* const kOsName = "VMware ESXi";
const int kVersionWaitMs = 300000;
const qint64 kMicrosecondsPerSecond = 1000000;

// Built on first call, so it does not depend on the order in which static objects of other files
// are initialised.
const QStringList& vmediaVendors()
{
    static const QStringList vendors = {QStringLiteral("ZK"), QStringLiteral("Vsk"), QStringLiteral("BMC")};
    return vendors;
}

// For log lines: arguments are joined without quoting, so one that contains a space cannot be told
// from two.
QString shownCommand(const QString& program, const QStringList& arguments)
{
    return (QStringList(program) + arguments).join(QLatin1Char(' '));
}

// Removes the mount point and the parents it leaves empty.
bool removeMountPoint()
{
    // rmpath fails on a directory that is not empty or still has something mounted on it, so this
    // must follow a successful umount or a failed mount.
    if (QDir().rmpath(VMEDIA_MOUNT_POINT))
        return true;
    KRT_LOG_INFO(QStringLiteral("Removing path [%1] failed").arg(VMEDIA_MOUNT_POINT));
    return false;
}

// The service's lock: the descriptor of the pid file it locked, open for
// the process's life.
int g_servicePidLock = -1;

// Closing the earlier descriptor gives up its flock, so the new descriptor must already be locked
// when it is passed in. Ownership of it moves here.
void keepServicePidLock(int fd)
{
    if (g_servicePidLock >= 0)
        ::close(g_servicePidLock);
    g_servicePidLock = fd;
}

} // namespace

bool CGlobal::isDLEXDriverAvailable()
{
    const QStringList arguments = {QStringLiteral("software"), QStringLiteral("vib"), QStringLiteral("get"),
                                   QStringLiteral("-n"), QLatin1String(kDriverPackage)};
    return executeProgram(QLatin1String(kEsxcli), arguments, true) == 0;
}

// Returns 1 when the mount point cannot be created; a failed mount command still gives 0, so 0
// does not prove that anything is mounted.
int CGlobal::mountNewDeviceOnLinux(QString device)
{
    const QString mountPoint = VMEDIA_MOUNT_POINT;
    if (!QDir().mkpath(mountPoint)) {
        KRT_LOG_INFO(QStringLiteral("Creating path [%1] failed").arg(mountPoint));
        return 1;
    }
    const QStringList arguments = {device, mountPoint};
    KRT_LOG_INFO(
        QStringLiteral("Mounting virtual media using command [%1]").arg(shownCommand(MOUNT_PROGRAM, arguments)));
    const int status = executeProgram(MOUNT_PROGRAM, arguments, true);
    if (status != 0) {
        KRT_LOG_INFO(QStringLiteral("Mount command failed with status [%1]").arg(status));
        removeMountPoint();
    }
    // The caller looks for the mount in the mount table.
    return 0;
}

// True needs both steps: an unmount that succeeds but leaves the mount point in place gives false.
// The path is what umount receives, while the directory removed is the fixed VMEDIA_MOUNT_POINT.
bool CGlobal::unMountNewDeviceOnLinux(QString path)
{
    const QStringList arguments = {path};
    KRT_LOG_INFO(QStringLiteral("Unmounting virtual media using command [%1]")
                     .arg(shownCommand(QLatin1String(kUmount), arguments)));
    const int status = executeProgram(QLatin1String(kUmount), arguments, true);
    KRT_LOG_INFO(QStringLiteral("Unmount command returned %1").arg(status));
    if (status != 0)
        return false;
    return removeMountPoint();
}

int CGlobal::mountISOInLinux(QString iso, QString directory)
{
    if (!QDir().mkpath(directory))
        return 1;
    const QStringList arguments = {QStringLiteral("-o"), QStringLiteral("loop"), iso, directory};
    KRT_LOG_INFO(QStringLiteral("Mounting ISO using command [%1]").arg(shownCommand(MOUNT_PROGRAM, arguments)));
    if (executeProgram(MOUNT_PROGRAM, arguments, true) == 0)
        return 0;
    // Undoes the mkpath above, and also takes away parents that are empty.
    QDir().rmpath(directory);
    return 1;
}

void CGlobal::deleteLinuxServicePidFile()
{
    KRT_LOG_INFO(QStringLiteral("RIZered: deleteLinuxServicePidFile\n"));
    // Another instance's file names that instance: it stays. The file this
    // process locked goes also before its pid is in it.
    int pid = 0;
    // The pid stays 0 if the file cannot be read, and 0 never equals a process's own pid. The lock
    // test comes first, since a file that is locked but not yet written holds no pid to compare.
    const bool own = (g_servicePidLock >= 0 && pathNamesOpenFile(kServicePidFile, g_servicePidLock))
                     || (readLinuxServicePidFile(pid) && pid == QCoreApplication::applicationPid());
    if (own)
        ::unlink(kServicePidFile);
}

bool CGlobal::lockLinuxServicePidFile()
{
    for (int turn = 0; turn < kPidFileLockTurns; ++turn) {
        // There is no O_TRUNC, because the file may hold the pid of a running instance that has
        // the lock. O_CLOEXEC keeps started programs from inheriting the descriptor, which would
        // hold the flock after this process ends.
        const int fd = ::open(kServicePidFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPidFileMode);
        if (fd < 0 || sharedFileRefusal(fd) != nullptr) {
            // A link or a second name goes as a name; what it names stays.
            if (fd >= 0)
                ::close(fd);
            ::unlink(kServicePidFile);
            continue;
        }
        // LOCK_NB makes a second instance end at once instead of waiting for the first to finish.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            KRT_LOG_ERROR(
                QStringLiteral("Another KRT service holds %1; this one ends").arg(QLatin1String(kServicePidFile)));
            ::close(fd);
            return false;
        }
        // The file may have gone or been replaced while it was locked.
        if (pathNamesOpenFile(kServicePidFile, fd)) {
            // The descriptor stays open from here on; closing it would release the lock.
            keepServicePidLock(fd);
            return true;
        }
        ::close(fd);
    }
    KRT_LOG_ERROR(QStringLiteral("The pid file %1 cannot be used as the service's lock; the service ends")
                      .arg(QLatin1String(kServicePidFile)));
    return false;
}

bool CGlobal::writeLinuxServicePidToFile()
{
    KRT_LOG_INFO(QStringLiteral("RIZered: writeLinuxServicePidToFile\n"));
    // Written aside and renamed into place: never through a link, and a
    // reader sees a whole pid or none. The new file is locked before it
    // takes the name, so the lock stays with whatever the name shows.
    QByteArray temporary = QByteArray(kServicePidFile) + ".XXXXXX";
    // mkostemp replaces the XXXXXX in the buffer with the name it chose, so the later rename and
    // unlink use that buffer. The file starts with mode 0600, hence the fchmod.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    // The order matters: rename comes last, so the name never shows a file that is unwritten or
    // unlocked. A failure at any step leaves the old pid file and its lock as they were.
    const bool written = ::fchmod(fd, kPidFileMode) == 0 && ::write(fd, pid.constData(), pid.size()) == pid.size()
                         && ::flock(fd, LOCK_EX | LOCK_NB) == 0
                         && ::rename(temporary.constData(), kServicePidFile) == 0;
    if (!written) {
        ::unlink(temporary.constData());
        ::close(fd);
        return false;
    }
    // The old file's lock is dropped after the rename. An instance that had opened the old file
    // can then lock it, but finds that the path names another file and tries again, meeting the
    // new lock.
    keepServicePidLock(fd);
    return true;
}

bool CGlobal::readLinuxServicePidFile(int& pid)
{
    QFile file;
    if (!openRegularFile(QLatin1String(kServicePidFile), file, TEXT_MODE))
        return false;
    // Text that is not a number gives 0 and the method still returns true, so true means the file
    // was opened, not that the pid is valid.
    pid = QString::fromLatin1(file.readLine().trimmed()).toInt(nullptr, 10);
    return true;
}

// The uptime is in microseconds and fractions of a second are dropped: 90500000 gives 90 seconds,
// so the boot time is now minus 90 s. Empty or non-numeric text, or less than a second, gives 0
// and false, with bootTime set to now.
bool CGlobal::bootTimeOfUptime(const QString& uptimeText, const QDateTime& now, QDateTime& bootTime)
{
    const qint64 microseconds = uptimeText.simplified().toLongLong(nullptr, 10);
    const qint64 seconds = microseconds / kMicrosecondsPerSecond;
    bootTime = now.addSecs(-seconds);
    return seconds > 0;
}

bool CGlobal::getLastBootTime(QDateTime& bootTime)
{
    const QString uptimePath = g_engineTmpDir.absoluteFilePath(QLatin1String(kUptimeFile));
    const QStringList arguments = {QStringLiteral("system"), QStringLiteral("stats"), QStringLiteral("uptime"),
                                   QStringLiteral("get")};
    const QString shown = shownCommand(QLatin1String(kEsxcli), arguments);
    KRT_LOG_INFO(QStringLiteral("Executing the command %1").arg(shown));
    // The path handed over here is the one read back below, so a failed command must return before
    // an older file's contents are taken for the answer.
    if (executeProgram(QLatin1String(kEsxcli), arguments, true, uptimePath) != 0) {
        KRT_LOG_ERROR(QStringLiteral("system call failed to execute %1 command").arg(shown));
        return false;
    }
    QString uptime;
    if (!readFromFile(uptime, uptimePath)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to read contents from file %1").arg(uptimePath));
        return false;
    }
    return bootTimeOfUptime(uptime, QDateTime::currentDateTime(), bootTime);
}

// Takes the third word: "VMware ESXi X.Y build-N" gives "X.Y". Text after a NUL byte is ignored,
// and with fewer than three words version is left untouched.
bool CGlobal::osVersionOfBanner(const QByteArray& banner, QString& version)
{
    const int nul = banner.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? banner : banner.left(nul));
    if (text.isEmpty())
        return false;
    const QStringList words = text.split(QLatin1Char(' '));
    if (words.size() < 3)
        return false;
    version = words.at(2);
    return true;
}

// The name is filled in even when the version cannot be found and the result is false.
bool CGlobal::getOSDetails(QString& name, QString& version)
{
    name = QLatin1String(kOsName);
    // Read straight from the child: no output file to race for in /tmp.
    QByteArray banner;
    if (!readProgramOutput(QLatin1String(kVmware), {QStringLiteral("-v")}, banner, kVersionWaitMs))
        return false;
    return osVersionOfBanner(banner, version);
}

void CGlobal::cdromDrivesOfTable(const QStringList& lines, QStringList& devices)
{
    for (const QString& line : lines) {
        KRT_LOG_INFO(QStringLiteral("Line %1").arg(line));
        if (!line.startsWith(QLatin1String(kDriveNameTag), Qt::CaseInsensitive))
            continue;
        // The tag ends in a colon, so the part at index 1 exists. "drive name:\t\tsr1 sr0" becomes
        // "sr1 sr0" once simplified, then the list sr1, sr0. A later matching line would replace
        // the list.
        devices = line.split(QLatin1Char(':')).at(1).simplified().split(QLatin1Char(' '));
    }
}

void CGlobal::getCDROMDevicesOnLinux(QStringList& devices)
{
    const QString table = QLatin1String(kCdromTable);
    QStringList lines;
    if (readLinuxFile(table, lines) != 0)
        return;
    KRT_LOG_INFO(QStringLiteral("Searching file [%1] contents").arg(table));
    cdromDrivesOfTable(lines, devices);
    KRT_LOG_INFO(QStringLiteral("Found [%1] number of CDROm devices").arg(devices.size()));
}

// Compares the first line of each file, whole and case-sensitive; both vendor and model must
// match.
bool CGlobal::isVMediaVendorAndModel(const QStringList& vendorLines, const QStringList& modelLines)
{
    if (vendorLines.isEmpty() || modelLines.isEmpty())
        return false;
    return vmediaVendors().contains(vendorLines.first()) && modelLines.first() == QLatin1String(kVMediaModel);
}

// Takes a bare name such as sr0 and returns 0 on a match, with device changed to /dev/sr0. On 1
// the name is unchanged.
int CGlobal::isVMediaDevice(QString& device)
{
    QStringList vendor;
    QStringList model;
    const int vendorRead = readLinuxFile(QString::fromLatin1(kBlockVendorFile).arg(device), vendor);
    const int modelRead = readLinuxFile(QString::fromLatin1(kBlockModelFile).arg(device), model);
    if (vendorRead != 0 || modelRead != 0)
        return 1;

    // Composed before device is rewritten, so the log shows the bare name. The three-argument form
    // of arg fills all places in one pass, so a "%1" inside the vendor text is not replaced.
    const QString details = QStringLiteral("CDROM device %1 vendor %2 model %3")
                                .arg(device, vendor.join(QLatin1Char(' ')), model.join(QLatin1Char(' ')));
    KRT_LOG_INFO(details);
    if (isVMediaVendorAndModel(vendor, model)) {
        device = QStringLiteral("/dev") + QLatin1Char('/') + device;
        KRT_LOG_INFO(QStringLiteral("Found Vsk virtual media created device at %1").arg(device));
        return 0;
    }
    KRT_LOG_ERROR(QStringLiteral("Mounted devices does not match Vsk virtual media"));
    KRT_LOG_ERROR(details);
    return 1;
}
