// The service's wait between polling steps and its stop signals: how many
// 5 s turns a bound takes, and that SIGUSR1 and SIGTERM only raise the stop
// flag, which ends the wait in its turn, cutting a real sleep short.
#include "crizeredapplication.h"
#include "fakeclock.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <thread>

namespace {

class ServiceWait : public ::testing::Test
{
protected:
    void SetUp() override { CRIZEREDApplication::killSignalReceived = false; }
    void TearDown() override
    {
        CRIZEREDApplication::killSignalReceived = false;
        signal(SIGUSR1, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
    }
};

TEST_F(ServiceWait, ABoundInMillisecondsTakesWholeTurnsOfFiveSeconds)
{
    // The polling interval's bound is minutes x 60: up to 83 minutes one turn,
    // the largest interval 18.
    const struct
    {
        int bound;
        int turns;
    } rows[] = {{2 * 60, 1}, {5 * 60, 1}, {83 * 60, 1}, {84 * 60, 2}, {1440 * 60, 18}, {0, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bound);
        FakeClock clock;
        CRIZEREDApplication::waitForTimeElapsedOrKillSignal(row.bound);
        EXPECT_EQ(clock.sleeps, QList<int>() << QVector<int>(row.turns, 5000).toList());
    }
}

TEST_F(ServiceWait, EitherStopSignalEndsTheWaitInTheTurnItCameIn)
{
    ASSERT_TRUE(CRIZEREDApplication::registerSignalhandler());
    for (int signalNumber : {SIGUSR1, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        CRIZEREDApplication::killSignalReceived = false;
        FakeClock clock;
        // The process lives on: the handler only raises the flag.
        clock.onSleep = [&](int) {
            if (clock.sleeps.size() == 2)
                raise(signalNumber);
        };
        CRIZEREDApplication::waitForTimeElapsedOrKillSignal(1440 * 60);
        EXPECT_EQ(clock.sleeps.size(), 3);
        EXPECT_TRUE(CRIZEREDApplication::serviceTerminated());
    }
}

// The process's own sleep, noting whether a signal cut it short.
class CutClock : public CGlobal::Clock
{
public:
    CutClock() : m_previous(CGlobal::setClock(this)) {}
    ~CutClock() override { CGlobal::setClock(m_previous); }
    qint64 steadyMs() override { return 0; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    void sleep(int ms) override
    {
        sleeping = true;
        struct timespec wanted = {ms / 1000, 0}, left = {0, 0};
        cut = nanosleep(&wanted, &left) == -1 && errno == EINTR;
        ++sleeps;
    }
    std::atomic<bool> sleeping{false};
    bool cut = false;
    int sleeps = 0;

private:
    CGlobal::Clock* m_previous;
};

TEST_F(ServiceWait, ASignalCutsTheRealSleepShort)
{
    ASSERT_TRUE(CRIZEREDApplication::registerSignalhandler());
    CutClock clock;
    const pthread_t waiter = pthread_self();
    std::thread signaller([&] {
        while (!clock.sleeping)
            std::this_thread::yield();
        // Until the waiter has taken it: a signal sent just before its sleep
        // began would leave the sleep whole.
        while (!CRIZEREDApplication::serviceTerminated() || clock.sleeps == 0) {
            pthread_kill(waiter, SIGTERM);
            struct timespec pause = {0, 20 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    });
    CRIZEREDApplication::waitForTimeElapsedOrKillSignal(1440 * 60);
    signaller.join();
    EXPECT_EQ(clock.sleeps, 1);
    EXPECT_TRUE(clock.cut);
}

} // namespace
