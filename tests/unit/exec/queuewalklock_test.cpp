// The one lock of the queue walk: one holder at a time, nested takes of the
// holder neither wait nor let it go, neither a killed holder nor a program it
// started keeps it from the next run, it lives where no other user can take
// it, and whether another process holds it is seen without taking it.
#include "cqueuewalklock.h"

#include "logcapture.h"
#include "privatetmp.h"

#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace {

[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// Whether another process gets the lock now.
bool takenByAnotherProcess()
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(CQueueWalkLock().taken() ? 0 : 1);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(QueueWalkLock, OneHolderAtATimeAndItsNestedTakesKeepIt)
{
    {
        const CQueueWalkLock outer;
        ASSERT_TRUE(outer.taken());
        {
            LogCapture log;
            EXPECT_FALSE(takenByAnotherProcess());
        }
        {
            const CQueueWalkLock inner;
            EXPECT_TRUE(inner.taken());
        }
        EXPECT_TRUE(CQueueWalkLock::heldByThisProcess()) << "the nested take gave it up";
        EXPECT_FALSE(takenByAnotherProcess());
        EXPECT_FALSE(CQueueWalkLock::heldByAnotherProcess());
    }
    EXPECT_FALSE(CQueueWalkLock::heldByThisProcess());
    EXPECT_FALSE(CQueueWalkLock::heldByAnotherProcess());
    EXPECT_TRUE(takenByAnotherProcess());
}

TEST(QueueWalkLock, NeitherAKilledHolderNorAProgramItStartedKeepsIt)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    std::fflush(stdout);
    const pid_t holder = fork();
    if (holder == 0) {
        const CQueueWalkLock lock;
        // A long-lived child program, as an installation's component is.
        pid_t program = -1;
        char sleepPath[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {sleepPath, seconds, nullptr};
        if (!lock.taken() || posix_spawn(&program, sleepPath, nullptr, nullptr, argv, environ) != 0)
            program = -1;
        if (write(ready[1], &program, sizeof program) != sizeof program)
            _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    pid_t program = -1;
    ASSERT_EQ(read(ready[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    close(ready[0]);
    ASSERT_GT(program, 0) << "the holder did not get the lock or start its program";
    EXPECT_TRUE(CQueueWalkLock::heldByAnotherProcess());
    {
        LogCapture log;
        EXPECT_FALSE(CQueueWalkLock().taken());
        EXPECT_TRUE(log.holds(QStringLiteral("is held by another Krt process"))) << log.records().toStdString();
    }
    EXPECT_TRUE(CQueueWalkLock::heldByAnotherProcess());
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(kill(program, 0), 0) << "the program runs on";
    EXPECT_FALSE(CQueueWalkLock::heldByAnotherProcess());
    EXPECT_TRUE(CQueueWalkLock().taken());
    kill(program, SIGKILL);
}

TEST(QueueWalkLock, LivesInARootOnlyFolderAndAFolderSomeoneElseMadeThereIsNamed)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root, as production runs, to make another user's folder";
    {
        // What a user may plant in /tmp is no lock of Krt's.
        const int planted = ::open("/tmp/queuewalk.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(planted, 0);
        ASSERT_EQ(::fchown(planted, 65534, 65534), 0);
        ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
        const CQueueWalkLock lock;
        EXPECT_TRUE(lock.taken()) << lock.failure().toStdString();
        struct stat info;
        ASSERT_EQ(::lstat("/run/krt", &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        ASSERT_EQ(::lstat("/run/krt/queuewalk.lock", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ::close(planted);
    }
    ASSERT_EQ(::chown("/run/krt", 65534, 65534), 0);
    {
        LogCapture log;
        const CQueueWalkLock lock;
        EXPECT_FALSE(lock.taken());
        EXPECT_EQ(lock.failure(), QStringLiteral("The folder /run/krt belongs to user nobody (uid 65534) or may be "
                                                 "written by others: remove it, then run Krt again"));
        EXPECT_TRUE(log.holds(lock.failure())) << log.records().toStdString();
    }
    ASSERT_EQ(::chown("/run/krt", 0, 0), 0);
    EXPECT_TRUE(CQueueWalkLock().taken());
}

} // namespace
