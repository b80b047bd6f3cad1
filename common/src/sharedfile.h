// A file Krt opens in a place every user may write (/tmp, /var/run): it is
// Krt's only when it is a regular file of the effective user with no other
// name, as another user's file, or a second name of one, would let that user
// steer or stop every run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

// Why the open file FD is not such a file ("is not a regular file", "is
// owned by another user", "has more than one link"), or null when it is.
inline const char* sharedFileRefusal(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return "is not a regular file";
    if (info.st_uid != ::geteuid())
        return "is owned by another user";
    if (info.st_nlink != 1)
        return "has more than one link";
    return nullptr;
}

// Whether PATH still names the open file FD: a lock taken on a file that
// another run replaced meanwhile keeps nobody out.
inline bool pathNamesOpenFile(const char* path, int fd)
{
    struct stat named;
    struct stat open;
    return ::lstat(path, &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev
           && named.st_ino == open.st_ino;
}
