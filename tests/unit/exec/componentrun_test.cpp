// The record of the running component, with real child processes: an
// earlier run's component is found while it runs and waited for, within the
// limit and until a stop; a record of one that ended, of a later process
// given the same pid, or planted by another user steers nothing.
#include "ccomponentrun.h"

#include "cstoprequest.h"
#include "fakeclock.h"
#include "global.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that sleeps until it is ended.
class Sleeper
{
public:
    Sleeper() : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper() { end(); }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    qint64 pid() const { return m_pid; }
    void end()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid;
};

class ComponentRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_previous = CGlobal::g_engineTmpDir;
        CGlobal::g_engineTmpDir = QDir(m_folder.path());
        CStopRequest::flag = false;
    }
    void TearDown() override
    {
        CGlobal::g_engineTmpDir = m_previous;
        CStopRequest::flag = false;
    }
    static void writeRecord(const QByteArray& text)
    {
        QFile file(CComponentRun::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_folder;
    QDir m_previous;
};

TEST_F(ComponentRun, ARunningComponentIsFoundUntilItEndsAndTheRecordGoesWithIt)
{
    Sleeper child;
    CComponentRun::started(child.pid(), QStringLiteral("blocker.vmexe"));
    qint64 pid = 0;
    QString name;
    ASSERT_TRUE(CComponentRun::earlier(pid, name));
    EXPECT_EQ(pid, child.pid());
    EXPECT_EQ(name, QStringLiteral("blocker.vmexe"));

    child.end();
    EXPECT_FALSE(CComponentRun::earlier(pid, name));
    EXPECT_FALSE(QFile::exists(CComponentRun::path()));
}

TEST_F(ComponentRun, TheWaitEndsWithTheComponentAtTheLimitOrAtAStop)
{
    struct Row
    {
        const char* name;
        int endAtSecond;  // the second of the wait in which the component ends (0: never)
        int stopAtSecond; // the one in which a stop is asked for (0: never)
        bool ended;
    };
    const Row rows[] = {
        {"ends in the twelfth second", 12, 0, true},
        {"runs past the limit", 0, 0, false},
        {"a stop during the wait", 0, 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CStopRequest::flag = false;
        Sleeper child;
        CComponentRun::started(child.pid(), QStringLiteral("blocker.vmexe"));
        FakeClock clock;
        clock.onSleep = [&](int) {
            const qint64 second = clock.steadyMs() / 1000 + 1;
            if (second == row.endAtSecond)
                child.end();
            if (second == row.stopAtSecond)
                CStopRequest::request();
        };
        EXPECT_EQ(CComponentRun::waitForEarlier(60000), row.ended);
        EXPECT_EQ(QFile::exists(CComponentRun::path()), !row.ended) << "a record goes only with its component";
        EXPECT_LE(clock.steadyMs(), 60000);
        if (row.stopAtSecond) {
            EXPECT_EQ(clock.steadyMs(), 2000) << "the stop ends the wait at once";
        }
    }
}

TEST_F(ComponentRun, ARecordThatNamesNoRunningComponentOfKrtsIsDropped)
{
    Sleeper child;
    quint64 startTime = 0;
    ASSERT_TRUE(CGlobal::processStartTime(child.pid(), startTime));
    qint64 pid = 0;
    QString name;
    // The same pid, another start: a later process.
    writeRecord(QStringLiteral("%1 %2\nold.vmexe\n").arg(child.pid()).arg(startTime + 1).toUtf8());
    EXPECT_FALSE(CComponentRun::earlier(pid, name));
    EXPECT_FALSE(QFile::exists(CComponentRun::path()));

    writeRecord("garbage\n");
    EXPECT_FALSE(CComponentRun::earlier(pid, name));
    EXPECT_FALSE(QFile::exists(CComponentRun::path()));

    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root";
    writeRecord(QStringLiteral("%1 %2\nplanted.vmexe\n").arg(child.pid()).arg(startTime).toUtf8());
    ASSERT_EQ(::chown(QFile::encodeName(CComponentRun::path()).constData(), 65534, 65534), 0);
    EXPECT_FALSE(CComponentRun::earlier(pid, name)) << "another user's record steers no walk";
    EXPECT_FALSE(QFile::exists(CComponentRun::path()));
}

} // namespace
