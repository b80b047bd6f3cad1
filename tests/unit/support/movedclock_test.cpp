// The moved clock of the e2e tests' program: sleeps and waits for a child are
// cut down by the scale while the time the program reads moves on by their
// whole length; a child that ends by itself is waited for as it runs.
#include "movedclock.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(MovedClock, ASleepLastsItsScaledLengthAndTheClockMovesOnByAllOfIt)
{
    MovedClock clock(1000);
    QElapsedTimer real;
    real.start();
    const qint64 steadyBefore = clock.steadyMs();
    const QDateTime nowBefore = clock.now();
    clock.sleep(60000);
    EXPECT_LT(real.elapsed(), 60000) << "it slept the whole minute";
    EXPECT_GE(clock.steadyMs() - steadyBefore, 60000);
    EXPECT_GE(nowBefore.msecsTo(clock.now()), 60000);
    EXPECT_LT(nowBefore.msecsTo(clock.now()), 120000) << "moved on by more than the sleep";

    const struct
    {
        int scale;
        int ms;
        int real;
    } rows[] = {{60, 30000, 500}, {60, 5000, 83}, {60, 10, 1}, {1, 250, 250}, {0, 250, 250}, {60, 0, 0}, {60, -5, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(MovedClock(row.scale).realMs(row.ms), row.real) << row.scale << " " << row.ms;
}

TEST(MovedClock, AHungChildTimesOutAtTheScaledLengthAndOneThatEndsIsWaitedFor)
{
    MovedClock clock(1000, 100);
    QProcess hung;
    hung.start(QStringLiteral("/bin/sleep"), {QStringLiteral("20")});
    ASSERT_TRUE(hung.waitForStarted());
    const qint64 before = clock.steadyMs();
    EXPECT_FALSE(clock.waitForEnd(hung, 600000));
    EXPECT_GE(clock.steadyMs() - before, 600000);
    hung.kill();
    hung.waitForFinished();

    // Longer than its scaled time-out (10 ms), well within the floor.
    MovedClock floored(1000, 5000);
    QProcess quick;
    quick.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.05")});
    ASSERT_TRUE(quick.waitForStarted());
    const qint64 start = floored.steadyMs();
    EXPECT_TRUE(floored.waitForEnd(quick, 10000));
    EXPECT_LT(floored.steadyMs() - start, 10000) << "a child that ended moves the clock by no more than it ran";
}

// The same for a child started without QProcess.
TEST(MovedClock, AChildStartedWithoutQProcessIsWaitedForTheSameWay)
{
    const auto start = [](const char* seconds) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    };
    int looks = 0;
    const auto look = [&] { ++looks; };
    int status = 0;

    MovedClock clock(1000, 100);
    const pid_t hung = start("20");
    ASSERT_GT(hung, 0);
    const qint64 before = clock.steadyMs();
    EXPECT_FALSE(clock.waitForExit(hung, 600000, status, look));
    EXPECT_GE(clock.steadyMs() - before, 600000);
    EXPECT_GT(looks, 0);
    kill(hung, SIGKILL);
    waitpid(hung, &status, 0);

    MovedClock floored(1000, 5000);
    const pid_t quick = start("0.05");
    ASSERT_GT(quick, 0);
    const qint64 begun = floored.steadyMs();
    EXPECT_TRUE(floored.waitForExit(quick, 10000, status, look));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(floored.steadyMs() - begun, 10000) << "a child that ended moves the clock by no more than it ran";
}

} // namespace
