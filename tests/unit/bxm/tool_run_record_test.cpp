// The deploy's record of its tool run: a process is the recorded tool only
// while it lives (a zombie is gone) and, when the record names its pid, only
// when it started when the recorded one did; the record is read only as a
// file of its own.
#include "ctoolrun.h"

#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ToolRunRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.isValid());
        previous_ = CGlobal::g_engineTmpDir;
        CGlobal::g_engineTmpDir = QDir(engine_.path());
    }
    void TearDown() override
    {
        for (pid_t child : children_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        CGlobal::g_engineTmpDir = previous_;
    }

    // A child that lives until the test ends, or one that ended and is left
    // unreaped.
    pid_t child(bool lives)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (lives)
                ::pause();
            ::_exit(0);
        }
        children_.push_back(pid);
        if (!lives) {
            siginfo_t info;
            ::waitid(P_PID, pid, &info, WEXITED | WNOWAIT);
        }
        return pid;
    }
    static void record(const QByteArray& text) { ASSERT_TRUE(CGlobal::writeFreshFile(CToolRun::recordPath(), text)); }

    QTemporaryDir engine_;
    QDir previous_;
    std::vector<pid_t> children_;
};

TEST_F(ToolRunRecord, OnlyTheLiveProcessThatWasRecordedIsTheTool)
{
    const pid_t live = child(true);
    const pid_t zombie = child(false);
    const QString start = CToolRun::startOf(live);
    ASSERT_FALSE(start.isEmpty());
    EXPECT_EQ(CToolRun::startOf(zombie), QString());

    struct Case
    {
        const char* name;
        QByteArray record; // "" for none
        qint64 pid;
        bool running;
    };
    const QByteArray livePid = QByteArray::number(live);
    const Case cases[] = {
        {"no record: the pid is trusted", "", live, true},
        {"the recorded start", livePid + ' ' + start.toLatin1() + '\n', live, true},
        {"a process that got the recorded pid later", livePid + " " + start.section(' ', 0, 0).toLatin1() + " 1\n",
         live, false},
        {"a record of another pid", QByteArray::number(zombie) + " boot 1\n", live, true},
        {"a zombie", "", zombie, false},
        {"no pid", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(CToolRun::recordPath());
        if (!c.record.isEmpty())
            record(c.record);
        EXPECT_EQ(CToolRun::isRunning(c.pid), c.running);
    }

    // A link at the record's name is no record: what it leads to is not read.
    QFile::remove(CToolRun::recordPath());
    const QString aside = CToolRun::recordPath() + QStringLiteral(".aside");
    ASSERT_TRUE(CGlobal::writeFreshFile(aside, livePid + " " + start.section(' ', 0, 0).toLatin1() + " 1\n"));
    ASSERT_TRUE(QFile::link(aside, CToolRun::recordPath()));
    EXPECT_TRUE(CToolRun::isRunning(live));
}

// Another user's file at the record's name is no record: it is not read and
// is taken back.
TEST_F(ToolRunRecord, AnotherUsersRecordIsTakenBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root";
    const pid_t live = child(true);
    const QString start = CToolRun::startOf(live);
    ASSERT_FALSE(start.isEmpty());
    record(QByteArray::number(live) + " " + start.section(' ', 0, 0).toLatin1() + " 1\n");
    ASSERT_EQ(::chown(QFile::encodeName(CToolRun::recordPath()).constData(), 65534, 65534), 0);
    EXPECT_TRUE(CToolRun::isRunning(live));
    EXPECT_FALSE(QFileInfo::exists(CToolRun::recordPath()));
}

} // namespace
