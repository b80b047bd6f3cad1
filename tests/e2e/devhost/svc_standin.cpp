// Stands in for Krt's service loop until the real one exists: started as
// "krt /svc" (the tests copy it to /opt/krt/bin/krt), it writes its pid to
// /var/run/krtd.pid, runs until SIGUSR1, removes the pid file and ends with 0.
//   SVC_STANDIN_IGNORE_USR1=1  it does not stop on SIGUSR1 (a hung service)
//   SVC_STANDIN_EXIT=N         it ends at once with N, writing no pid file
// It refuses to run where / is no tmpfs: outside the stand-in host the pid
// file would be the machine's.
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/magic.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kPidFile = "/var/run/krtd.pid";

volatile std::sig_atomic_t g_stop = 0;

void onStop(int)
{
    g_stop = 1;
}

bool inSandbox()
{
    struct statfs fs
    {};
    return ::statfs("/", &fs) == 0 && fs.f_type == TMPFS_MAGIC;
}

bool writePid()
{
    std::FILE* file = std::fopen(kPidFile, "w");
    if (!file)
        return false;
    const bool written = std::fprintf(file, "%d", static_cast<int>(::getpid())) > 0;
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || std::strcmp(argv[1], "/svc") != 0) {
        std::fprintf(stderr, "usage: krt /svc\n");
        return 2;
    }
    if (!inSandbox()) {
        std::fprintf(stderr, "svc_standin: / is no tmpfs; it runs only in devhost/enter\n");
        return 2;
    }
    if (const char* code = std::getenv("SVC_STANDIN_EXIT"))
        return std::atoi(code);
    const char* ignore = std::getenv("SVC_STANDIN_IGNORE_USR1");
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    std::signal(SIGUSR1, ignore && std::strcmp(ignore, "1") == 0 ? SIG_IGN : onStop);
    if (!writePid()) {
        std::perror(kPidFile);
        return 1;
    }
    sigset_t none;
    sigemptyset(&none);
    while (!g_stop)
        sigsuspend(&none);
    std::remove(kPidFile);
    return 0;
}
