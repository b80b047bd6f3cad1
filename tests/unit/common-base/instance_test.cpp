/*
 * Checks how Krt decides whether another instance of it is running. A process list line is sorted
 * into service, on-demand or neither, a counter delivers the number of each kind, the caller's own
 * process is taken off, and what remains gives the answer. The fixture puts a fake counter into
 * CGlobal::g_krtInstanceCounter, so the results do not depend on what the machine is running. One
 * test starts this program again under the name krt, so that the caller itself counts as an
 * instance.
 */
#include "global.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Instances, KindOfAProcessListLine)
{
    // The program name and its command word decide together. "/svc" means a service even with
    // blanks around the slash; -deploy and mode=autodeploy mean on-demand. A bare krt,
    // /waitforupgrade, the name in capitals, the heading line and an empty line all give -1.
    const struct
    {
        const char* line;
        int kind;
    } cases[] = {
        {"root 100 1 0 10:00 ? 00:00:01 /opt/krt/bin/krt /svc", CGlobal::SERVICE_INSTANCE},
        {"root 100 1 0 10:00 ? 00:00:01 krt   /  svc ", CGlobal::SERVICE_INSTANCE},
        {"root 101 9 0 10:00 pts/0 00:00:00 /opt/krt/bin/krt -deploy", CGlobal::ONDEMAND_INSTANCE},
        {"root 101 9 0 10:00 pts/0 00:00:00 krt -set mode=autodeploy", CGlobal::ONDEMAND_INSTANCE},
        {"root 102 9 0 10:00 pts/0 00:00:00 /opt/krt/bin/krt", -1},
        {"root 103 9 0 10:00 pts/0 00:00:00 /opt/KRT/bin/KRT -deploy", -1},
        {"root 104 9 0 10:00 pts/0 00:00:00 krt /waitforupgrade", -1},
        {"UID PID PPID C STIME TTY TIME CMD", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGlobal::krtInstanceKindOfLine(QLatin1String(c.line)), c.kind) << c.line;
}

// The caller's own process is left out of the count of its kind.
TEST(Instances, OtherInstanceCountedLeavesTheCallerOut)
{
    using G = CGlobal;
    // own is the caller's kind, or -1 if it is no Krt process. One is taken off the asked kind's
    // count only when own is that same kind: two on-demand processes with an on-demand caller
    // leave one, so true, while one leaves none, so false. Processes of the other kind never
    // count, as the last row shows with three of them.
    const struct
    {
        G::InstanceToCheck asked;
        int service, onDemand, own;
        bool running;
    } cases[] = {
        {G::ONDEMAND_INSTANCE, 0, 0, -1, false},
        {G::ONDEMAND_INSTANCE, 0, 1, -1, true},
        {G::ONDEMAND_INSTANCE, 0, 1, G::ONDEMAND_INSTANCE, false},
        {G::ONDEMAND_INSTANCE, 0, 2, G::ONDEMAND_INSTANCE, true},
        {G::ONDEMAND_INSTANCE, 1, 1, G::SERVICE_INSTANCE, true},
        {G::SERVICE_INSTANCE, 1, 0, G::SERVICE_INSTANCE, false},
        {G::SERVICE_INSTANCE, 1, 1, G::ONDEMAND_INSTANCE, true},
        {G::SERVICE_INSTANCE, 0, 3, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::otherKrtInstanceCounted(c.asked, c.service, c.onDemand, c.own), c.running)
            << c.asked << " " << c.service << " " << c.onDemand << " " << c.own;
}

// The answer that fakeCounter will give. Tests set these through counts(), since the counter's
// parameters only carry results out.
int g_service = 0;
int g_onDemand = 0;
bool g_listed = true;

// A false result means that no list could be had, whatever numbers were filled in.
bool fakeCounter(int& service, int& onDemand)
{
    service = g_service;
    onDemand = g_onDemand;
    return g_listed;
}

// The counter hook is global and would outlast the test, so TearDown removes it.
class InstanceChecks : public ::testing::Test
{
protected:
    void TearDown() override { CGlobal::g_krtInstanceCounter = nullptr; }
    static void counts(int service, int onDemand, bool listed = true)
    {
        g_service = service;
        g_onDemand = onDemand;
        g_listed = listed;
        CGlobal::g_krtInstanceCounter = &fakeCounter;
    }
};

// This test program is no Krt process, so nothing is subtracted for it.
TEST_F(InstanceChecks, AnswerFromTheCounts)
{
    counts(0, 0);
    EXPECT_FALSE(CGlobal::isZKKRTOnDemandRunning());
    EXPECT_FALSE(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE));

    counts(0, 1);
    EXPECT_TRUE(CGlobal::isZKKRTOnDemandRunning());
    EXPECT_FALSE(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE));
    EXPECT_TRUE(CGlobal::checkForRunningRIZeredInstance(CGlobal::ONDEMAND_INSTANCE));

    counts(1, 0);
    EXPECT_FALSE(CGlobal::isZKKRTOnDemandRunning());
    EXPECT_TRUE(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE));
}

TEST_F(InstanceChecks, WithoutCountsTheFixedAnswersStand)
{
    // Counts can be absent in two ways: no counter is set, or the counter returns false. Both must
    // give "not running" for on-demand and "running" for the service. The 5, 5 below shows that
    // numbers from a failed counter are ignored, as they would make on-demand true.
    CGlobal::g_krtInstanceCounter = nullptr;
    EXPECT_FALSE(CGlobal::isZKKRTOnDemandRunning());
    EXPECT_TRUE(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE));

    counts(5, 5, false);
    EXPECT_FALSE(CGlobal::isZKKRTOnDemandRunning());
    EXPECT_TRUE(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE));

    EXPECT_FALSE(CGlobal::lockRunningRIZeredInstance(CGlobal::ONDEMAND_INSTANCE));
    EXPECT_TRUE(CGlobal::checkForFileLock(CGlobal::SERVICE_INSTANCE));
    EXPECT_EQ(CGlobal::unlockFileForConcurrency(CGlobal::ONDEMAND_INSTANCE), 0);
}

// Runs this test again as a program named krt with the given command word,
// so the checks see a Krt process of that kind as the caller.
bool passesAsKrtProcess(const char* word)
{
    QTemporaryDir dir;
    char self[4096] = {};
    // readlink adds no closing zero, so the array starts zeroed and its last byte is held back.
    if (!dir.isValid() || readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return false;
    const QByteArray krt = dir.filePath(QStringLiteral("krt")).toLocal8Bit();
    if (symlink(self, krt.constData()) != 0)
        return false;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the parent's environment stays as it was. The filter limits the
        // new process to one test, and the word tells that test it is the inner run, which keeps
        // it from starting further processes.
        setenv("GTEST_FILTER", "InstanceChecks.CallerOfTheAskedKindIsLeftOut", 1);
        setenv("KRT_TEST_CALLER_WORD", word, 1);
        execl(krt.constData(), krt.constData(), word, static_cast<char*>(nullptr));
        // Reached only if execl fails; 127 then makes the result false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One service and one on-demand process counted, the caller among them.
TEST_F(InstanceChecks, CallerOfTheAskedKindIsLeftOut)
{
    // The outer run finds no word and starts one inner run for each kind. The checks further down
    // happen only in those.
    const QByteArray word = qgetenv("KRT_TEST_CALLER_WORD");
    if (word.isEmpty()) {
        EXPECT_TRUE(passesAsKrtProcess("-recover"));
        EXPECT_TRUE(passesAsKrtProcess("/svc"));
        return;
    }
    counts(1, 1);
    // With one of each counted, a "/svc" caller leaves no service and one on-demand process, and a
    // "-recover" caller leaves the reverse. Each answer is therefore true just for the kind the
    // caller is not.
    const bool callerIsService = word == "/svc";
    EXPECT_EQ(CGlobal::isZKKRTOnDemandRunning(), callerIsService);
    EXPECT_EQ(CGlobal::checkForRunningRIZeredInstance(CGlobal::SERVICE_INSTANCE), !callerIsService);
}

} // namespace
