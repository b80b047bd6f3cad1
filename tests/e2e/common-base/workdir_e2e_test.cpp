// The engine's work folder falls back to /var/tmp/krt, which the test may
// create only inside the stand-in host; the body runs there.
#include "devhost_run.h"

#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(WorkDir, UnusablePathFallsBackToTheDefaultWithAMessage)
{
    KRT_IN_HOST();
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/var/tmp/krt")));
    QTemporaryDir scratch;
    // A plain file occupies the path, so no folder can be created there.
    const QString file = scratch.filePath(QStringLiteral("plain"));
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Both folders get a value the call would not choose, so the checks below prove that it set
    // them and did not just leave a fitting default.
    CGlobal::g_tmpDir = QDir(QStringLiteral("/untouched"));
    CGlobal::g_oldZKKRTDir = QDir(QStringLiteral("/untouched"));

    testing::internal::CaptureStdout();
    const bool ok = CGlobal::setTempDir(file);
    const std::string console = testing::internal::GetCapturedStdout();

    // The message names the path in its canonical form, so the expectation resolves it in the same
    // way.
    EXPECT_EQ(console, "ERROR :: Not able to create the KRT directory in "
                           + QFileInfo(file).canonicalFilePath().toStdString() + "\n\n");
    // The fallback counts as success: the call returns true although it printed an error.
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QFileInfo(QStringLiteral("/var/tmp/krt")).isDir());
    EXPECT_EQ(CGlobal::g_engineTmpDir.absolutePath(), QStringLiteral("/var/tmp/krt"));
    EXPECT_EQ(CGlobal::g_tmpDir.absolutePath(), QStringLiteral("/var/tmp/krt"));
    EXPECT_EQ(CGlobal::g_oldZKKRTDir.absolutePath(), QStringLiteral("/opt/zk/zkkrt"));
}

} // namespace
