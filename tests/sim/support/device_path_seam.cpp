#include "device_path_seam.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __real_stat(const char* path, struct stat* st);
extern "C" int __real_open64(const char* path, int flags, ...);
extern "C" int __real_stat64(const char* path, struct stat64* st);

namespace krt::sim {

const char* const kRealDeviceDir = "/vmfs/devices/char/vmkdriver";

namespace {

std::mutex g_mutex;
std::string g_dir;

// The path to use for PATH: under the real device folder it moves to the
// redirected one.
std::string mapped(const char* path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    size_t n = std::strlen(kRealDeviceDir);
    if (g_dir.empty() || std::strncmp(path, kRealDeviceDir, n) != 0 || (path[n] != '/' && path[n] != '\0'))
        return path;
    return g_dir + (path + n);
}

} // namespace

void redirectDeviceDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_dir = dir;
}

} // namespace krt::sim

namespace {

bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

// open64/stat64 too: a build with _FILE_OFFSET_BITS=64 calls those.
extern "C" int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return __real_open(krt::sim::mapped(path).c_str(), flags, mode);
}

extern "C" int __wrap_open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return __real_open64(krt::sim::mapped(path).c_str(), flags, mode);
}

extern "C" int __wrap_stat64(const char* path, struct stat64* st)
{
    return __real_stat64(krt::sim::mapped(path).c_str(), st);
}

extern "C" int __wrap_stat(const char* path, struct stat* st)
{
    return __real_stat(krt::sim::mapped(path).c_str(), st);
}
