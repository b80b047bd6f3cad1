/*
 * Takes an exclusive flock without waiting and keeps its descriptor in a variable of the whole
 * process. The first object to take the lock owns it; objects made while it is held own nothing
 * and release nothing, so the owner must outlive every one that relies on the lock. The static
 * query heldByAnotherProcess takes no lock: it looks for the file's device and inode in the
 * kernel's lock table, and answers true when in doubt.
 */
#include "cqueuewalklock.h"

#include "causereport.h"
#include "constants.h"
#include "execconstants.h"
#include "global.h"
#include "logmacro.h"
#include "sharedfile.h"

#include <QDir>
#include <QFile>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const mode_t kLockFileMode = 0600;
const QString kCauseTopic = QStringLiteral("queue walk lock");

// The descriptor that holds the lock, -1 while none does, and the process
// that took it: a forked child has the descriptor, not the lock.
int g_lockFd = -1;
pid_t g_lockPid = -1;
const char* const kLockTable = "/proc/locks";

// The lock file, open, or -1 with FAILURE.
int openWalkLockFile(QString& failure)
{
    const int folder = CGlobal::openRunFolder(failure);
    if (folder < 0)
        return -1;
    const QByteArray name = QFile::encodeName(QUEUE_WALK_LOCK_FILE);
    // Opened relative to the folder's descriptor, so the name is resolved in the very folder that
    // was just opened. O_NONBLOCK keeps a FIFO under that name from blocking the open before the
    // check below.
    const int fd =
        ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockFileMode);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(folder);
    const QString path = CQueueWalkLock::lockFilePath();
    if (fd < 0) {
        failure = QStringLiteral("Unable to create %1 file: %2").arg(path, QString::fromLocal8Bit(strerror(error)));
        return -1;
    }
    if (const char* refusal = sharedFileRefusal(fd)) {
        failure = QStringLiteral("Lock file %1 %2: remove it, then run Krt again").arg(path, QLatin1String(refusal));
        ::close(fd);
        return -1;
    }
    return fd;
}

// The descriptor holding the lock, or -1: with FAILURE when the lock file
// could not be used, with HELD when another process holds the lock (logged
// unless QUIET).
int lockedDescriptor(bool quiet, bool& held, QString& failure)
{
    const int fd = openWalkLockFile(failure);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK is the one error that means another holder; any other is a failure of the lock
    // file itself and gets a message.
    held = error == EWOULDBLOCK;
    if (held && !quiet)
        KRT_LOG_INFO(QStringLiteral("The lock %1 is held by another Krt process").arg(CQueueWalkLock::lockFilePath()));
    else if (!held)
        failure = QStringLiteral("Could not lock %1: %2")
                      .arg(CQueueWalkLock::lockFilePath(), QString::fromLocal8Bit(strerror(error)));
    return -1;
}

// The lock table's line names the file by "MAJOR:MINOR:INODE", the device
// numbers in hexadecimal.
bool lineLocks(const QByteArray& line, const struct stat& file)
{
    if (!line.contains(" FLOCK "))
        return false;
    // In "1: FLOCK ADVISORY WRITE 812 08:02:1311 0 EOF" the field "1:" splits into two parts and
    // is skipped, while "08:02:1311" has three and is compared with major 8, minor 2 and inode
    // 1311.
    for (const QByteArray& field : line.simplified().split(' ')) {
        const QList<QByteArray> parts = field.split(':');
        if (parts.size() != 3)
            continue;
        bool major = false;
        bool minor = false;
        bool inode = false;
        // A failed conversion gives 0, which could equal a real number, so the flags decide
        // whether the comparison counts. A mismatch in an earlier part leaves the later flags
        // false; the scan then moves to the next field and ends in false.
        const bool same = parts[0].toUInt(&major, 16) == ::major(file.st_dev)
                          && parts[1].toUInt(&minor, 16) == ::minor(file.st_dev)
                          && parts[2].toULongLong(&inode, 10) == file.st_ino;
        if (major && minor && inode)
            return same;
    }
    return false;
}

} // namespace

bool CQueueWalkLock::heldByAnotherProcess()
{
    // The lock is exclusive.
    if (heldByThisProcess())
        return false;
    struct stat file;
    // A file that does not exist cannot be locked by anyone, so ENOENT means free. Any other error
    // leaves the question open and counts as held.
    if (::lstat(QFile::encodeName(lockFilePath()).constData(), &file) != 0)
        return errno != ENOENT;
    QFile table(QString::fromLatin1(kLockTable));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    QByteArray lines;
    if (!CGlobal::readBoundedFile(table, lines))
        return true;
    for (const QByteArray& line : lines.split('\n')) {
        if (lineLocks(line, file))
            return true;
    }
    return false;
}

CQueueWalkLock::CQueueWalkLock(bool quiet) : m_owner(false), m_heldElsewhere(false)
{
    if (heldByThisProcess())
        return;
    // A forked child gets here too, since its pid differs from g_lockPid. It opens the file anew
    // and is refused while its parent holds the lock.
    g_lockFd = lockedDescriptor(quiet, m_heldElsewhere, m_failure);
    g_lockPid = ::getpid();
    m_owner = g_lockFd >= 0;
    // A lock held elsewhere also clears the cause, because m_failure stays empty when the file
    // itself was usable.
    if (m_failure.isEmpty())
        CCauseReport::clear(kCauseTopic);
    else
        CCauseReport::report(kCauseTopic, m_failure);
}

CQueueWalkLock::~CQueueWalkLock()
{
    // An object that found the lock already held must not close the descriptor, or the owner would
    // lose the lock in the middle of its work.
    if (!m_owner)
        return;
    ::close(g_lockFd);
    g_lockFd = -1;
}

bool CQueueWalkLock::taken() const
{
    // True as well for an object that did not take the lock itself, as long as this process holds
    // it.
    return heldByThisProcess();
}

QString CQueueWalkLock::failure() const
{
    return m_failure;
}

bool CQueueWalkLock::heldByThisProcess()
{
    return g_lockFd >= 0 && g_lockPid == ::getpid();
}

QString CQueueWalkLock::lockFilePath()
{
    return QDir(KRT_RUN_FOLDER).filePath(QUEUE_WALK_LOCK_FILE);
}
