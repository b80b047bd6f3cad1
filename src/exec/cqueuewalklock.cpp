#include "cqueuewalklock.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>

#include <errno.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The descriptor that holds the lock, -1 while none does, and the process
// that took it: a forked child has the descriptor, not the lock.
int g_lockFd = -1;
pid_t g_lockPid = -1;
const char* const kLockTable = "/proc/locks";

QString lockFilePath()
{
    QString directory;
    CGlobal::getTempPath(directory);
    return QDir(directory).filePath(QUEUE_WALK_LOCK_FILE);
}

// The descriptor holding the lock, or -1 once the reason is logged.
int lockedDescriptor()
{
    const QString path = lockFilePath();
    const int fd = CGlobal::openLockFile(path);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        KRT_LOG_INFO(QStringLiteral("The lock %1 is held by another Krt process").arg(path));
    else
        KRT_LOG_ERROR(QStringLiteral("Could not lock %1: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
    return -1;
}

// The lock table's line names the file by "MAJOR:MINOR:INODE", the device
// numbers in hexadecimal.
bool lineLocks(const QByteArray& line, const struct stat& file)
{
    if (!line.contains(" FLOCK "))
        return false;
    for (const QByteArray& field : line.simplified().split(' ')) {
        const QList<QByteArray> parts = field.split(':');
        if (parts.size() != 3)
            continue;
        bool major = false;
        bool minor = false;
        bool inode = false;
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

CQueueWalkLock::CQueueWalkLock() : m_owner(false)
{
    if (heldByThisProcess())
        return;
    g_lockFd = lockedDescriptor();
    g_lockPid = ::getpid();
    m_owner = g_lockFd >= 0;
}

CQueueWalkLock::~CQueueWalkLock()
{
    if (!m_owner)
        return;
    ::close(g_lockFd);
    g_lockFd = -1;
}

bool CQueueWalkLock::taken() const
{
    return heldByThisProcess();
}

bool CQueueWalkLock::heldByThisProcess()
{
    return g_lockFd >= 0 && g_lockPid == ::getpid();
}
