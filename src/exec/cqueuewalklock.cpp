#include "cqueuewalklock.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>

#include <errno.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The descriptor that holds the lock, -1 while none does, and the process
// that took it: a forked child has the descriptor, not the lock.
int g_lockFd = -1;
pid_t g_lockPid = -1;

QString lockFilePath()
{
    QString directory;
    CGlobal::getTempPath(directory);
    return QDir(directory).filePath(QUEUE_WALK_LOCK_FILE);
}

// The descriptor holding the lock, or -1 once the reason is logged; HELD
// says whether another process holds it.
int lockedDescriptor(bool quiet, bool& held)
{
    const QString path = lockFilePath();
    const int fd = CGlobal::openLockFile(path);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    const int error = errno;
    ::close(fd);
    held = error == EWOULDBLOCK;
    if (held && !quiet)
        KRT_LOG_INFO(QStringLiteral("The lock %1 is held by another Krt process").arg(path));
    else if (!held)
        KRT_LOG_ERROR(QStringLiteral("Could not lock %1: %2").arg(path, QString::fromLocal8Bit(strerror(error))));
    return -1;
}

} // namespace

CQueueWalkLock::CQueueWalkLock(bool quiet) : m_owner(false), m_heldElsewhere(false)
{
    if (heldByThisProcess())
        return;
    g_lockFd = lockedDescriptor(quiet, m_heldElsewhere);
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
