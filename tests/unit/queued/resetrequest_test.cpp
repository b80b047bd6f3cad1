// The record of the server reset Krt asked for: it counts only in the boot
// it was asked in, and only as a regular file of its own name, so a link or
// a FIFO planted there neither steers nor holds a walk; the record is never
// written through a link.
#include "cresetrequest.h"

#include "constants.h"
#include "global.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ResetRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_previous = CGlobal::g_engineTmpDir;
        CGlobal::g_engineTmpDir = QDir(m_folder.path());
    }
    void TearDown() override { CGlobal::g_engineTmpDir = m_previous; }

    static QString stamp(const QDateTime& time) { return time.toString(LAST_BOOT_UPTIME_FORMAT); }
    QString inFolder(const char* name) const { return m_folder.filePath(QString::fromLatin1(name)); }

    const QDateTime m_boot = QDateTime::fromString(QStringLiteral("20240301100000"), LAST_BOOT_UPTIME_FORMAT);
    QTemporaryDir m_folder;
    QDir m_previous;
};

TEST_F(ResetRequest, CountsOnlyInTheBootItWasAskedIn)
{
    EXPECT_FALSE(CResetRequest::askedThisBoot(m_boot)) << "no record";
    CResetRequest::asked(stamp(m_boot));
    EXPECT_TRUE(CResetRequest::askedThisBoot(m_boot));
    EXPECT_TRUE(CResetRequest::askedThisBoot(m_boot.addSecs(5))) << "within the boot time's margin";
    EXPECT_FALSE(CResetRequest::askedThisBoot(m_boot.addSecs(600))) << "a boot followed";
    EXPECT_FALSE(CResetRequest::askedThisBoot(QDateTime())) << "current boot unknown";
    ASSERT_TRUE(CGlobal::writeFreshFile(CResetRequest::path(), "none\n"));
    EXPECT_FALSE(CResetRequest::askedThisBoot(m_boot)) << "unreadable record";
}

TEST_F(ResetRequest, ALinkOrAFifoAtItsNameIsNeitherReadNorWrittenThrough)
{
    const QByteArray path = QFile::encodeName(CResetRequest::path());
    const QString target = inFolder("elsewhere");
    ASSERT_TRUE(CGlobal::writeFreshFile(target, stamp(m_boot).toLatin1()));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), path.constData()), 0);
    EXPECT_FALSE(CResetRequest::askedThisBoot(m_boot)) << "a link to a record of this boot";

    CResetRequest::asked(stamp(m_boot.addSecs(-3600)));
    QFile planted(target);
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), stamp(m_boot).toLatin1()) << "written through the link";
    struct stat info;
    ASSERT_EQ(::lstat(path.constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    ASSERT_TRUE(QFile::remove(CResetRequest::path()));
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    EXPECT_FALSE(CResetRequest::askedThisBoot(m_boot)) << "returns at once, no writer needed";
}

} // namespace
