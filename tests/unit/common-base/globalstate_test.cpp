/*
 * Pins down the static helpers and state of CGlobal: version checks, the remembered rewrite
 * answer, work folders, logger teardown, sleeping, lock files and a fixed identifier. Because that
 * state is static and outlives a test, the Rewrite and WorkDir fixtures set it to known values
 * before each of their cases. The lock tests fork, since a refusal has to be seen from a process
 * other than the holder. Those children end by _exit or by a signal, so they never run the
 * parent's destructors or the rest of the suite.
 */
#include "global.h"
#include "logcapture.h"
#include "logger.h"
#include "privatetmp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The lock files' take-back uses Krt's run folder.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// The rows take 2.3.6 as the program's own version. Numbers are compared as numbers, so "02.03.06"
// matches, and a fourth part or a "-25" suffix is ignored. Too few numbers ("2.3"), another third
// number ("2.3.60") or a letter stuck to one ("2.3.6x") makes the version different.
TEST(OwnVersion, SameVersionLooksAtTheFirstThreeNumbersOnly)
{
    const struct
    {
        const char* text;
        bool same;
    } cases[] = {
        {"2.3.6", true}, {"2.3.6-25", true}, {"2.3.6.0", true}, {"02.03.06", true}, {"2.3.7", false},
        {"2.3", false},  {"2.3.60", false},  {"", false},       {"x.3.6", false},   {"2.3.6x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGlobal::isKRTSameVersion(QLatin1String(c.text)), c.same) << c.text;
}

// The answer is remembered in CGlobal between calls, so it is cleared before each test because of
// what ran earlier and after it for what runs next.
class Rewrite : public ::testing::Test
{
protected:
    void SetUp() override { CGlobal::resetKRTRewriteFlag(); }
    void TearDown() override { CGlobal::resetKRTRewriteFlag(); }
};

TEST_F(Rewrite, NewerOwnBuildAsksForRewrite)
{
    // The limit lies between build 17 and build 18 of version 2.3.6. Build 120 must ask for a
    // rewrite too, which a comparison as text would miss, since "120" sorts before "17". Another
    // version never asks here, even with a higher build (2.3.7-40). Only the last part of the path
    // counts: a folder named krt-2.3.6-18.linux above other-1.0 gives false.
    const struct
    {
        const char* path;
        bool rewrite;
    } cases[] = {
        {"krt-2.3.6-18.linux", true},    {"/var/tmp/krt/comp/krt-2.3.6-18.linux.x86_64.zip", true},
        {"krt-2.3.6-120", true},         {"krt-2.3.6-17.linux", false},
        {"krt-2.3.7-40.linux", false},   {"krt-2.3.6.linux", false},
        {"other-2.3.6-18.linux", false}, {"/dir/krt-2.3.6-18.linux/other-1.0", false},
    };
    for (const auto& c : cases) {
        // Without this reset the first row's true would answer for all the rows after it.
        CGlobal::resetKRTRewriteFlag();
        EXPECT_EQ(CGlobal::isKRTRewriteRequested(QLatin1String(c.path)), c.rewrite) << c.path;
    }
}

TEST_F(Rewrite, LogsTheVersionAndBuildItFound)
{
    // The capture must exist before the call, because its constructor installs the global logger
    // that receives the message.
    LogCapture log;
    CGlobal::isKRTRewriteRequested(QStringLiteral("/c/krt-2.3.6-18.linux.x86_64.zip"));
    EXPECT_TRUE(log.holds(QStringLiteral("Component version is 2.3.6-18 and available Build is 18")));
}

TEST_F(Rewrite, FirstAnswerStandsUntilReset)
{
    // Both answers stick. The false given for build 17 also covers build 18 until the reset, and
    // the later true even covers "none", which names no version at all.
    EXPECT_FALSE(CGlobal::isKRTRewriteRequested(QStringLiteral("krt-2.3.6-17.linux")));
    EXPECT_FALSE(CGlobal::isKRTRewriteRequested(QStringLiteral("krt-2.3.6-18.linux")));
    CGlobal::resetKRTRewriteFlag();
    EXPECT_TRUE(CGlobal::isKRTRewriteRequested(QStringLiteral("krt-2.3.6-18.linux")));
    EXPECT_TRUE(CGlobal::isKRTRewriteRequested(QStringLiteral("none")));
}

// g_tmpDir and g_oldZKKRTDir start with a marker path, so that a write to either by setTempDir
// shows up. The scratch folder is deleted along with the fixture.
class WorkDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGlobal::g_engineTmpDir = QDir();
        CGlobal::g_tmpDir = QDir(QStringLiteral("/untouched"));
        CGlobal::g_oldZKKRTDir = QDir(QStringLiteral("/untouched"));
    }
    QTemporaryDir scratch;
};

TEST_F(WorkDir, GivenPathGetsTheWorkFolderAndNothingElseIsSet)
{
    ASSERT_TRUE(scratch.isValid());
    // Neither a nor b exists yet, so the call has to create the parents as well as the krt folder
    // below them.
    const QString base = scratch.filePath(QStringLiteral("a/b"));
    EXPECT_TRUE(CGlobal::setTempDir(base));
    EXPECT_EQ(CGlobal::g_engineTmpDir.absolutePath(), QDir(base).absoluteFilePath(QStringLiteral("krt")));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/krt")).isDir());
    EXPECT_EQ(CGlobal::g_tmpDir.path(), QStringLiteral("/untouched"));
    EXPECT_EQ(CGlobal::g_oldZKKRTDir.path(), QStringLiteral("/untouched"));

    // An existing folder is success, and stays as it was.
    QFile keep(base + QStringLiteral("/krt/keep"));
    // This file would be gone if the second call emptied the folder or made it anew.
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_TRUE(CGlobal::setTempDir(base));
    EXPECT_TRUE(keep.exists());
}

// The fallback to /var/tmp/krt is tested in the stand-in host
// (tests/e2e/common-base), never in the machine's own root.

TEST(Directories, GettersFillOnlyWhatTheySay)
{
    // A marker text shows which calls leave their argument alone. getTempDir returns 1 and sets
    // g_tmpDir instead, while the two calls after it return 0 and fill in nothing.
    QString given = QStringLiteral("given");
    EXPECT_EQ(CGlobal::getTempDir(given), 1);
    EXPECT_EQ(given, QStringLiteral("given"));
    EXPECT_EQ(CGlobal::g_tmpDir.path(), QStringLiteral("/var/tmp/krt"));

    EXPECT_EQ(CGlobal::getAppDataStagingDirPath(given), 0);
    EXPECT_EQ(given, QStringLiteral("given"));
    EXPECT_EQ(CGlobal::getKRTVersionStr(QStringLiteral("x"), given), 0);
    EXPECT_EQ(given, QStringLiteral("given"));

    QString path;
    EXPECT_TRUE(CGlobal::getTempPath(path));
    EXPECT_EQ(path, QStringLiteral("/tmp"));
    // Cleared so that the second "/tmp" cannot be a leftover of the first.
    path.clear();
    EXPECT_EQ(CGlobal::getZKBXMTempDir(path), 1);
    EXPECT_EQ(path, QStringLiteral("/tmp"));
}

TEST(Lifecycle, CleanUpDestroysTheLoggerOnce)
{
    // Here cleanUp meets a logger that is already gone and must cope with the null pointer. In the
    // second half it has to destroy the logger itself.
    CGlobal::gp_logger = new CLogger();
    CGlobal::unInitializeKRTLogger();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);
    CGlobal::cleanUp();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);

    CGlobal::gp_logger = new CLogger();
    CGlobal::cleanUp();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);
}

// A time of 0 or less waits nothing; a time past a whole second waits all of
// it (seconds and the rest of it both count).
TEST(Lifecycle, SleepWaitsItsWholeTimeAndNothingForNone)
{
    using Clock = std::chrono::steady_clock;
    // A steady clock does not jump when the system time is set, so the differences are real
    // waiting time.
    const Clock::time_point start = Clock::now();
    CGlobal::sleep(0);
    CGlobal::sleep(-1000);
    const Clock::time_point between = Clock::now();
    // 1050 ms is one whole second and 50 ms. Waiting only the second, or only the rest, ends below
    // the limit checked further down.
    CGlobal::sleep(1050);
    const Clock::time_point end = Clock::now();
    // The limit is wide so that a busy machine does not fail the test; it still catches a sleep of
    // -1000 that waits a second.
    EXPECT_LT(between - start, std::chrono::milliseconds(1000));
    EXPECT_GE(end - between, std::chrono::milliseconds(1050));
}

class LockFile : public ::testing::Test
{
protected:
    QString path(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }

    // The result of taking the lock in a second process.
    bool lockedInOtherProcess(CGlobal::InstanceToCheck instance) const
    {
        const QString directory = dir.path();
        // Text still in the buffer at the fork would be copied into the child and could be printed
        // twice.
        std::fflush(stdout);
        const pid_t pid = fork();
        if (pid == 0)
            _exit(CGlobal::lockFileForConcurrency(instance, directory) ? 1 : 0);
        // The child exits with 1 when the lock was refused. A child that crashed has no exit
        // status and so does not pass for a refusal. A lock the child did get ends with it.
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }

    QTemporaryDir dir;
};

TEST_F(LockFile, HeldLockRefusesAnotherProcess)
{
    ASSERT_TRUE(dir.isValid());
    // The result reads the other way round from what one might expect: false means this process
    // now holds the lock, true means it was refused.
    EXPECT_FALSE(CGlobal::lockFileForConcurrency(CGlobal::ONDEMAND_INSTANCE, dir.path()));
    QFileInfo made(path("ondemand.lock"));
    EXPECT_TRUE(made.isFile());
    // Just the owner's bits are compared, so the test says nothing about the rights of group and
    // others.
    EXPECT_EQ(made.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOwner | QFile::WriteOwner);

    {
        // The child inherits this logger and its log file path through the fork, which is how the
        // parent can find the child's message in the file.
        LogCapture log;
        EXPECT_TRUE(lockedInOtherProcess(CGlobal::ONDEMAND_INSTANCE));
        EXPECT_TRUE(log.holds(QStringLiteral("Could not lock ondemand lock file=") + path("ondemand.lock")));
    }
    // Each kind has its own file, so the on-demand lock held by this process does not stop a
    // service.
    EXPECT_FALSE(lockedInOtherProcess(CGlobal::SERVICE_INSTANCE));
    EXPECT_TRUE(QFileInfo(path("service.lock")).isFile());
}

TEST_F(LockFile, TakesBackLinksAndFilesThatAreNotRegularAndRefusesWhatItCannotRemove)
{
    ASSERT_TRUE(dir.isValid());
    // A dangling link goes as a link: the lock never creates its target.
    ASSERT_EQ(symlink(path("victim").toLocal8Bit().constData(), path("ondemand.lock").toLocal8Bit().constData()), 0);
    EXPECT_FALSE(CGlobal::lockFileForConcurrency(CGlobal::ONDEMAND_INSTANCE, dir.path()));
    EXPECT_FALSE(QFileInfo::exists(path("victim")));
    EXPECT_TRUE(QFileInfo(path("ondemand.lock")).isFile());

    // Opening a FIFO for one direction normally waits for the other end, so a lock file of this
    // kind could hang the caller if it were opened as it is.
    ASSERT_EQ(mkfifo(path("service.lock").toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(CGlobal::lockFileForConcurrency(CGlobal::SERVICE_INSTANCE, dir.path()));
    EXPECT_TRUE(QFileInfo(path("service.lock")).isFile());

    ASSERT_TRUE(QFile::remove(path("service.lock")));
    // The folder inside makes service.lock a directory that is not empty, which neither unlink nor
    // rmdir can remove. The call has to report a refusal, and the descriptor must be 0 even though
    // the call before it succeeded.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("service.lock/inside")));
    EXPECT_TRUE(CGlobal::lockFileForConcurrency(CGlobal::SERVICE_INSTANCE, dir.path()));
    EXPECT_EQ(CGlobal::m_fdServiceLockFile, 0);
}

// Any user may open the run folder and hold a lock on it: a take-back of a
// planted lock file must neither wait on that nor be stopped by it.
TEST(LockFileTakeBack, AUserHoldingALockOnTheRunFolderStopsNoTakeBack)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root, as production runs, to plant another user's file";
    QString unused;
    // Makes sure that the run folder can be opened before the holder below relies on it. Despite
    // its name, the string is shown if this fails.
    const int folder = CGlobal::openRunFolder(unused);
    ASSERT_GE(folder, 0) << unused.toStdString();
    ::close(folder);
    const char* const planted = "/tmp/takeback-test.lock";
    ::unlink(planted);
    const int made = ::open(planted, O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    // Gives the file to user 65534, so that its owner later tells whether it was replaced.
    ASSERT_EQ(::fchown(made, 65534, 65534), 0);
    ::close(made);

    // The holder reports through this pipe once it has tried for the lock. Without that wait the
    // take-back could run first and the test would prove nothing.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    std::fflush(stdout);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open("/run/krt", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The group is changed before the user, because a process that has given up root may no
        // longer change its group. The lock is then taken as user 65534, and pause() keeps it held
        // until the parent kills the process.
        const bool held = ::setgid(65534) == 0 && ::setuid(65534) == 0 && fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        (void)!::write(ready[1], held ? "1" : "0", 1);
        ::pause();
        _exit(0);
    }
    char held = '0';
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    std::fflush(stdout);
    const pid_t taker = fork();
    if (taker == 0) {
        // A take-back that waits is ended here rather than by the suite's time limit.
        ::alarm(20);
        QString failure;
        const int fd = CGlobal::openLockFile(QString::fromLatin1(planted), failure);
        struct stat info = {};
        // Owner 0 shows that the file is a new one, since the planted file belonged to 65534.
        _exit(fd >= 0 && ::fstat(fd, &info) == 0 && info.st_uid == 0 && failure.isEmpty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(taker, &status, 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::unlink(planted);
    // Checked after the children are gone and the file is removed. A '1' confirms that the folder
    // was locked during the take-back; a child ended by alarm shows up as signalled, not as
    // exited.
    EXPECT_EQ(held, '1');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the take-back waited on the folder's lock" : "the take-back failed");
}

TEST(AuditId, IsTheFixedInstallationIdentifier)
{
    EXPECT_EQ(CGlobal::generateUUID(), QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
}

} // namespace
