// CRISAdapter's construction and the REST lock /tmp/vskrest.lock, in a /tmp
// of the test's own.
#include "crisadapter.h"

#include "fake_local_transport.h"
#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

const char* const kLockPath = "/tmp/vskrest.lock";
const QString kLockFile = QString::fromLatin1(kLockPath);

class AdapterLock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake::server().reset();
        ::unlink(kLockPath);
        ::unlink("/tmp/victim");
    }
    void TearDown() override { ::unlink(kLockPath); }

    static CRISAdapter* adapter() { return new CRISAdapter(QStringLiteral("/opt/krt/bin"), false, true); }
};

TEST_F(AdapterLock, ConstructionOpensTheLockFileAndSendsNothing)
{
    QTemporaryDir work;
    CGlobal::g_engineTmpDir = QDir(work.path());
    std::unique_ptr<CRISAdapter> a(adapter());
    EXPECT_TRUE(a->isLyn10OrHigher());
    EXPECT_EQ(a->aesKeyFilePath(), QDir(work.path()).canonicalPath() + QStringLiteral("/2_3_6_0//krt_aes"));
    EXPECT_EQ(a->redfishLib(), nullptr);
    EXPECT_TRUE(fake::server().requests.empty());
    EXPECT_EQ(fake::server().channelOpens, 0);

    struct stat info = {};
    ASSERT_EQ(::lstat(kLockPath, &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(a->lockZKREST(), 0);
    EXPECT_EQ(a->unlockZKREST(), 0);
    // The file stays for the next run.
    a.reset();
    EXPECT_TRUE(QFileInfo::exists(kLockFile));
}

// A second process takes the lock the path names; OURS must wait for it.
// The peer tells it has the lock, waits, writes "released" and only then
// unlocks, so a lock that did not wait finds nothing in the pipe yet.
void expectOurLockWaitsForAPeer(CRISAdapter& ours)
{
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    std::fflush(stdout);
    const pid_t peer = fork();
    if (peer == 0) {
        ::close(toParent[0]);
        CRISAdapter theirs(QStringLiteral("/opt/krt/bin"), false, true);
        if (theirs.lockZKREST() != 0)
            _exit(2);
        (void)!::write(toParent[1], "L", 1);
        ::usleep(400 * 1000);
        (void)!::write(toParent[1], "R", 1);
        _exit(theirs.unlockZKREST() == 0 ? 0 : 3);
    }
    ::close(toParent[1]);
    char got = 0;
    ASSERT_EQ(::read(toParent[0], &got, 1), 1);
    ASSERT_EQ(got, 'L');
    EXPECT_EQ(ours.lockZKREST(), 0);
    const int flags = ::fcntl(toParent[0], F_GETFL);
    ::fcntl(toParent[0], F_SETFL, flags | O_NONBLOCK);
    got = 0;
    EXPECT_EQ(::read(toParent[0], &got, 1), 1) << "the lock was taken while the peer held it";
    EXPECT_EQ(got, 'R');
    EXPECT_EQ(ours.unlockZKREST(), 0);
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(toParent[0]);
}

TEST_F(AdapterLock, APeerHoldingTheLockMakesUsWaitUntilItUnlocks)
{
    std::unique_ptr<CRISAdapter> ours(adapter());
    expectOurLockWaitsForAPeer(*ours);
}

// A holder that ends without unlocking (it is killed, say) must not leave the
// lock to the programs it started.
TEST_F(AdapterLock, ChildrenOfTheHolderDoNotKeepTheLock)
{
    std::unique_ptr<CRISAdapter> holder(adapter());
    ASSERT_EQ(holder->lockZKREST(), 0);
    pid_t child = -1;
    char program[] = "sleep";
    char seconds[] = "60";
    char* argv[] = {program, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, program, nullptr, nullptr, argv, environ), 0);
    holder.reset();
    const int fd = ::open(kLockPath, O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the child holds the lock";
    ::close(fd);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A file of root's for a planted link to name.
void plantVictim()
{
    QFile victim(QStringLiteral("/tmp/victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
}

void makeNobodys(const char* path)
{
    ASSERT_EQ(::lchown(path, 65534, 65534), 0);
}

struct PlantedCase
{
    const char* name;
    void (*plant)();
};

// What any user may put at the name before Krt does: root takes the name
// back and locks a file of its own, and what a link named stays as it was.
TEST_F(AdapterLock, WhatAnotherUserPutAtTheNameIsTakenBackAndLinksAreNeverFollowed)
{
    const PlantedCase cases[] = {
        {"dangling link", [] { ASSERT_EQ(::symlink("/tmp/victim", kLockPath), 0); }},
        {"link to a file",
         [] {
             plantVictim();
             ASSERT_EQ(::symlink("/tmp/victim", kLockPath), 0);
             makeNobodys(kLockPath);
         }},
        {"fifo",
         [] {
             ASSERT_EQ(::mkfifo(kLockPath, 0666), 0);
             makeNobodys(kLockPath);
         }},
        {"empty folder",
         [] {
             ASSERT_EQ(::mkdir(kLockPath, 0777), 0);
             makeNobodys(kLockPath);
         }},
        {"another user's file",
         [] {
             const int fd = ::open(kLockPath, O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::fchmod(fd, 0666), 0);
             ::close(fd);
             makeNobodys(kLockPath);
         }},
        {"a second link to a file of root's",
         [] {
             plantVictim();
             ASSERT_EQ(::link("/tmp/victim", kLockPath), 0);
         }},
    };
    ASSERT_EQ(::geteuid(), 0u) << "needs root, as production runs, to plant another user's file";
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink("/tmp/victim");
        ::unlink(kLockPath);
        ::rmdir(kLockPath);
        c.plant();
        LogRecordCapture log;
        std::unique_ptr<CRISAdapter> a(adapter());
        EXPECT_EQ(log.messages("ERROR"), QStringList());
        EXPECT_TRUE(a->lockFailure().isEmpty()) << a->lockFailure().toStdString();
        EXPECT_EQ(a->lockZKREST(), 0);
        struct stat info = {};
        ASSERT_EQ(::lstat(kLockPath, &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(a->unlockZKREST(), 0);
        QFile victim(QStringLiteral("/tmp/victim"));
        if (victim.exists()) {
            ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
            EXPECT_EQ(victim.readAll(), QByteArray("keep"));
        }
    }
}

// A name root cannot take back (a folder of another user's that holds
// something): every lock fails, and the one error names the file, its owner
// and what to do; once the name is free the next lock takes it.
TEST_F(AdapterLock, ANameThatCannotBeTakenBackIsNamedWithItsOwnerAndTriedAgainAtTheNextLock)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to make files of other users";
    ASSERT_EQ(::mkdir(kLockPath, 0777), 0);
    ASSERT_EQ(::mkdir("/tmp/vskrest.lock/inside", 0777), 0);
    makeNobodys(kLockPath);
    LogRecordCapture log;
    std::unique_ptr<CRISAdapter> a(adapter());
    const QString failure = QStringLiteral("The lock file /tmp/vskrest.lock belongs to user nobody (uid 65534) and "
                                           "Krt cannot take it back (Directory not empty): remove it, then run Krt "
                                           "again");
    EXPECT_EQ(a->lockFailure(), failure);
    EXPECT_EQ(a->lockZKREST(), 1);
    EXPECT_EQ(a->lockZKREST(), 1);
    EXPECT_EQ(log.messages("ERROR").filter(QStringLiteral("vskrest.lock belongs")),
              QStringList() << LogRecordCapture::asLogged(failure))
        << "told once, not at every lock";
    ASSERT_EQ(::rmdir("/tmp/vskrest.lock/inside"), 0);
    ASSERT_EQ(::rmdir(kLockPath), 0);
    EXPECT_EQ(a->lockZKREST(), 0);
    EXPECT_TRUE(a->lockFailure().isEmpty());
    EXPECT_EQ(a->unlockZKREST(), 0);
}

// Bits of the peer's exit status: what it found wrong.
enum OtherUserFault { WRONG_FAILURE = 1, LOCKED = 2, UNLOCKED = 4, LOCKED_LATER = 8, NO_PRIVILEGE_DROP = 16 };

// Only root may take a name back: any other user is told whose file it is.
TEST_F(AdapterLock, AnotherUsersLockFileFailsEveryLockOfAnOrdinaryUserAndIsNamed)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to make files of other users";
    const int fd = ::open(kLockPath, O_CREAT | O_WRONLY, 0700);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ::close(fd);
    std::fflush(stdout);
    const pid_t peer = fork();
    if (peer == 0) {
        if (::setgid(65533) != 0 || ::setuid(65533) != 0)
            _exit(NO_PRIVILEGE_DROP);
        setenv("TMPDIR", "/tmp", 1);
        int faults = 0;
        {
            CRISAdapter a(QStringLiteral("/opt/krt/bin"), false, true);
            faults |= a.lockZKREST() == 1 ? 0 : LOCKED;
            faults |= a.unlockZKREST() == 1 ? 0 : UNLOCKED;
            faults |= a.lockZKREST() == 1 ? 0 : LOCKED_LATER;
            faults |= a.lockFailure().startsWith(QStringLiteral(
                          "The lock file /tmp/vskrest.lock belongs to user nobody (uid 65534) and Krt cannot take "
                          "it back (only root may)"))
                          ? 0
                          : WRONG_FAILURE;
        }
        _exit(faults);
    }
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "faults (1 failure text, 2 lock, 4 unlock, 8 later lock, 16 setuid)";
}

// The file this adapter opened was taken back and made anew by another run
// meanwhile: its lock must be on the file the name shows, which a peer may
// hold, not on the old one nobody else locks.
TEST_F(AdapterLock, ALockFileReplacedWhileItWasOpenIsOpenedAfreshAndWaitedFor)
{
    std::unique_ptr<CRISAdapter> ours(adapter());
    ASSERT_EQ(::unlink(kLockPath), 0);
    expectOurLockWaitsForAPeer(*ours);
}

} // namespace
