// Lock files: Krt's own run folder, which only root may write, and the lock
// files of /tmp that every Krt process shares, where any user may have put
// the name first. Such a name is taken back where the effective user may (in
// the sticky /tmp root may remove another user's entry); one that cannot be
// is named with its owner and what to do, since a file of another user's
// would let that user stop every run.
#include "global.h"

#include "constants.h"
#include "logmacro.h"
#include "sharedfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const mode_t kRunFolderMode = 0755;
const mode_t kLockFileMode = 0600;
const mode_t kOthersWrite = S_IWGRP | S_IWOTH;
// Tries at a name that other runs make or take back meanwhile.
const int kLockFileTurns = 4;
const size_t kPasswdBufferSize = 4096;
const char* const kTakeBackGuardFile = "takeback.lock";
// The take-back guard is tried for up to 5 s.
const int kGuardTurns = 500;
const useconds_t kGuardTurnMicroseconds = 10000;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Who owns a file, for a line an administrator reads: "user NAME (uid N)".
QString ownerText(uid_t uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[kPasswdBufferSize];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QStringLiteral("user %1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

QString cannotTakeBack(const QString& path, const struct stat& planted, const QString& why)
{
    return QStringLiteral("The lock file %1 belongs to %2 and Krt cannot take it back (%3): remove it, then run "
                          "Krt again")
        .arg(path, ownerText(planted.st_uid), why);
}

// The guard of every take-back: an flock on a root-only file of the run
// folder (not the folder itself, which any user may open and lock), so that
// two Krt processes never remove each other's fresh file. -1 with FAILURE
// when it cannot be had.
int takeBackGuard(QString& failure)
{
    const int folder = CGlobal::openRunFolder(failure);
    if (folder < 0)
        return -1;
    const int fd = ::openat(folder, kTakeBackGuardFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
    const int openError = errno;
    ::close(folder);
    if (fd < 0) {
        failure = QStringLiteral("The file %1/%2 cannot be opened: %3")
                      .arg(KRT_RUN_FOLDER, QLatin1String(kTakeBackGuardFile), errorText(openError));
        return -1;
    }
    // Held by Krt's own root processes for a few calls only; bounded all the same.
    for (int turn = 0; turn < kGuardTurns; ++turn) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(kGuardTurnMicroseconds);
    }
    failure = QStringLiteral("The file %1/%2 cannot be locked").arg(KRT_RUN_FOLDER, QLatin1String(kTakeBackGuardFile));
    ::close(fd);
    return -1;
}

// Removes what stands at NAME while it is still the entry PLANTED shows;
// true when the name is free or names something else now (to be looked at
// again), false with FAILURE otherwise.
bool takeBack(const QString& path, const struct stat& planted, QString& failure)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat now;
    if (::lstat(name.constData(), &now) != 0 || now.st_dev != planted.st_dev || now.st_ino != planted.st_ino)
        return true;
    const int removed = S_ISDIR(now.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData());
    if (removed != 0 && errno != ENOENT) {
        failure = cannotTakeBack(path, planted, errorText(errno));
        return false;
    }
    KRT_LOG_WARN(QStringLiteral("Took back %1 from %2").arg(path, ownerText(planted.st_uid)));
    return true;
}

// Opens the regular file at NAME, or makes it. Otherwise -1 and errno:
// EAGAIN when the name changed meanwhile (to be looked at again), EEXIST
// when something else stands there (SEEN shows it), else the failure. Only a
// regular file is opened: a FIFO or device someone put there is never
// touched.
int openOrCreate(const QByteArray& name, struct stat& seen)
{
    int fd = -1;
    if (::lstat(name.constData(), &seen) == 0) {
        if (!S_ISREG(seen.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && (errno == ENOENT || errno == ELOOP))
            errno = EAGAIN;
        else if (fd < 0 && (errno == EACCES || errno == EPERM))
            errno = EEXIST; // another user's file, closed to this one

    } else if (errno == ENOENT) {
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLockFileMode);
        if (fd < 0 && errno == EEXIST)
            errno = EAGAIN;
    }
    if (fd >= 0 && ::fstat(fd, &seen) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int CGlobal::openRunFolder(QString& failure)
{
    const QByteArray name = QFile::encodeName(KRT_RUN_FOLDER);
    if (::mkdir(name.constData(), kRunFolderMode) != 0 && errno != EEXIST) {
        failure = QStringLiteral("The folder %1 cannot be made: %2").arg(KRT_RUN_FOLDER, errorText(errno));
        return -1;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = QStringLiteral("The folder %1 cannot be opened: %2").arg(KRT_RUN_FOLDER, errorText(errno));
        return -1;
    }
    // Zeroed: the failure below names an owner even when fstat failed.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & kOthersWrite) != 0) {
        failure = QStringLiteral("The folder %1 belongs to %2 or may be written by others: remove it, then run Krt "
                                 "again")
                      .arg(KRT_RUN_FOLDER, ownerText(info.st_uid));
        ::close(fd);
        return -1;
    }
    return fd;
}

int CGlobal::openLockFile(const QString& path, QString& failure)
{
    const QByteArray name = QFile::encodeName(path);
    int guard = -1;
    int fd = -1;
    for (int turn = 0; turn < kLockFileTurns && fd < 0 && failure.isEmpty(); ++turn) {
        struct stat seen;
        fd = openOrCreate(name, seen);
        if (fd < 0 && errno == EAGAIN)
            continue;
        if (fd < 0 && errno != EEXIST) {
            failure = QStringLiteral("Unable to create %1 file: %2").arg(path, errorText(errno));
            break;
        }
        if (fd >= 0 && sharedFileRefusal(fd) == nullptr)
            break;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        QString guardFailure;
        if (guard < 0 && (guard = takeBackGuard(guardFailure)) < 0)
            failure = cannotTakeBack(path, seen, ::geteuid() == 0 ? guardFailure : QStringLiteral("only root may"));
        else
            takeBack(path, seen, failure);
    }
    if (guard >= 0)
        ::close(guard);
    if (fd < 0 && failure.isEmpty())
        failure = QStringLiteral("The lock file %1 keeps being replaced; run Krt again").arg(path);
    return fd;
}

int CGlobal::openLockFile(const QString& path)
{
    QString failure;
    const int fd = openLockFile(path, failure);
    if (fd < 0)
        KRT_LOG_ERROR(failure);
    return fd;
}
