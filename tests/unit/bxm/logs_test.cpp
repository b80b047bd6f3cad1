// Log gathering's archive-name rule, and what the offline upload asks of the
// gathering it is given. Both are shown at work in the stand-in host.
#include "czkbxmadapter.h"

#include "crisadapter.h"
#include "crisinterface.h"
#include "logcapture.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it; the pointer exists only to make the registration an
// initialiser, hence the unused mark.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

TEST(ArchiveName, IsTheFirstOneOnOneLineAndAPlainFileName)
{
    struct Case
    {
        const char* name;
        QString output;
        QString archive;
    };
    // No match is written as a null QString, which compares equal to an empty one. Greediness
    // stops at the line end: with two names on one line the result runs from the first prefix to
    // the last ending, while with two names on two lines it is the first name alone.
    // ZKBXM_Logs_zip fails because no name part and no dot stand between prefix and ending.
    const Case cases[] = {
        {"a line of its own", QStringLiteral("BXM_KRT_Logs_20240101.tar.gz"),
         QStringLiteral("BXM_KRT_Logs_20240101.tar.gz")},
        {"within a line", QStringLiteral("wrote ZKBXM_Logs_7.zip\r\n"), QStringLiteral("ZKBXM_Logs_7.zip")},
        {"a later line mentioning zip", QStringLiteral("packing\nBXM_KRT_Logs_1.tar.gz\ngzip done, no zip\n"),
         QStringLiteral("BXM_KRT_Logs_1.tar.gz")},
        {"the first of two", QStringLiteral("ZKBXM_Logs_1.tar.gz\nBXM_KRT_Logs_2.zip"),
         QStringLiteral("ZKBXM_Logs_1.tar.gz")},
        {"greedy within its line, as the expression is",
         QStringLiteral("BXM_KRT_Logs_1.tar.gz and BXM_KRT_Logs_2.tar.gz"),
         QStringLiteral("BXM_KRT_Logs_1.tar.gz and BXM_KRT_Logs_2.tar.gz")},
        {"split by a line break", QStringLiteral("BXM_KRT_Logs_\n1.tar.gz"), QString()},
        {"a name holding a slash", QStringLiteral("BXM_KRT_Logs_/../../etc/x.tar.gz"), QString()},
        {"other letter case", QStringLiteral("bxm_krt_logs_1.tar.gz"), QString()},
        {"nothing between prefix and ending", QStringLiteral("ZKBXM_Logs_zip"), QString()},
        {"no archive", QStringLiteral("gathered nothing"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CZKBXMAdapter::archiveNameInOutput(c.output), c.archive);
    }
}

// A gatherer in the adapter's place: it records what it was asked and leaves
// an archive of the given size.
struct Gathered
{
    int calls = 0;
    QString prefix;
    // The two flags start at true because the upload is expected to pass false; a value that was
    // never recorded would fail the test.
    bool preferToolScript = true;
    bool move = true;
    QString toolDirectory;
    QString archiveIn;
    bool programLogs = false;
    bool debugLogDirectory = false;
    bool succeed = true;
    QString archive;
    int size = 0;
};
// Global because setLogGathering takes a plain function pointer, so the fake cannot carry state of
// its own. A test has to reset it before counting calls.
Gathered g_gathered;

bool fakeGatherLogs(QString prefix, bool preferToolScript, bool move, QString toolDirectory, QString& archivePath,
                    bool programLogs, bool debugLogDirectory)
{
    Gathered& g = g_gathered;
    ++g.calls;
    g.prefix = prefix;
    g.preferToolScript = preferToolScript;
    g.move = move;
    g.toolDirectory = toolDirectory;
    // The path is both input and output, so the incoming value is kept before the success path
    // below overwrites it.
    g.archiveIn = archivePath;
    g.programLogs = programLogs;
    g.debugLogDirectory = debugLogDirectory;
    if (!g.succeed)
        return false;
    QFile file(g.archive);
    // With size 0 the write returns 0 and matches, so an empty file is still created and the
    // gathering counts as successful.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(g.size, 'x')) != g.size)
        return false;
    archivePath = g.archive;
    return true;
}

TEST(OfflineUploadGathering, AsksForTheProgramsScriptAndItsLogsAndGathersNothingWithoutTheAdapter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Clears what an earlier user of the global left; the call counts below start from zero.
    g_gathered = Gathered();
    g_gathered.archive = dir.filePath(QStringLiteral("Deploy_BXM_KRT_Logs_1.tar.gz"));
    CRISAdapter adapter(QStringLiteral("/opt/krt/bin"), true, true);
    CRISInterface risInterface(adapter, true);
    {
        // Only the gathering is faked. The debranded check stays the adapter's own, and its answer
        // arrives as debugLogDirectory.
        CRISInterface::setLogGathering(&fakeGatherLogs, &CZKBXMAdapter::isBXMDebranded);
        LogCapture log;
        // An empty archive ends the upload before any BLOB write.
        EXPECT_EQ(risInterface.gatherOfflineLogs(dir.path(), QStringLiteral("Deploy")), RC_LOGS_NOT_PACKED);
        EXPECT_EQ(g_gathered.calls, 1);
        EXPECT_EQ(g_gathered.prefix, QStringLiteral("Deploy"));
        EXPECT_FALSE(g_gathered.preferToolScript);
        EXPECT_FALSE(g_gathered.move);
        EXPECT_EQ(g_gathered.toolDirectory, dir.path());
        EXPECT_TRUE(g_gathered.archiveIn.isEmpty());
        EXPECT_TRUE(g_gathered.programLogs);
        EXPECT_FALSE(g_gathered.debugLogDirectory) << "no build marker: not the debranded tool";
        // The fake did create this file, so its absence shows that the upload removes the archive
        // even when it gives up on an empty one.
        EXPECT_FALSE(QFile::exists(g_gathered.archive));
        EXPECT_TRUE(
            log.has("INFO", QStringLiteral("Started Generation of Gatherlogs for Offline : gatherOfflineLogs()\n")))
            << log.records().toStdString();
    }
    {
        // The setter is static, so the interface object built above sees the change at once.
        // Without a gatherer the call must fail with an error in the log and not crash on the null
        // pointer.
        CRISInterface::setLogGathering(nullptr, nullptr);
        LogCapture log;
        EXPECT_EQ(risInterface.gatherOfflineLogs(dir.path(), QStringLiteral("Deploy")), RC_FAILURE);
        // Still the one call from the first block: the fake was not reached again.
        EXPECT_EQ(g_gathered.calls, 1);
        EXPECT_TRUE(log.has("ERROR", QStringLiteral("Unable to gatherlogs"))) << log.records().toStdString();
    }
}

// The tool's script names its archive; an archive of an earlier run under
// the prefixed name must never pass for the new one.
TEST(GatherLogs, TheNewArchiveReplacesAStaleOneOfTheSameNameAndAMissingOneLeavesNone)
{
    QTemporaryDir tool(QStringLiteral("/tmp/gatherlogs-XXXXXX"));
    ASSERT_TRUE(tool.isValid());
    const QString script = tool.filePath(QStringLiteral("gatherlogs.sh"));
    const QString stale = tool.filePath(QStringLiteral("Deploy_BXM_KRT_Logs_1.tar.gz"));
    // The assertion leaves only this lambda, not the test, so a failed write is reported while the
    // caller runs on.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    // A file that cannot be opened reads as "(none)", which keeps a missing archive apart from an
    // empty one.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    const struct
    {
        const char* what;
        QByteArray script;
        QByteArray archive;
    } cases[] = {
        {"made anew", "#!/bin/sh\necho new > BXM_KRT_Logs_1.tar.gz\necho BXM_KRT_Logs_1.tar.gz\n", "new\n"},
        {"named but not made", "#!/bin/sh\necho BXM_KRT_Logs_1.tar.gz\n", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(script, c.script);
        // The script is started as a program, so it needs the execute bit for its owner.
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0700), 0);
        // Put back in each round, because the round before has replaced or removed it.
        write(stale, "stale\n");
        QString archive;
        EXPECT_TRUE(
            CZKBXMAdapter::gatherLogs(QStringLiteral("Deploy"), true, false, tool.path(), archive, false, false));
        // The result is the prefix, an underscore and the name the script printed: Deploy and
        // BXM_KRT_Logs_1.tar.gz give Deploy_BXM_KRT_Logs_1.tar.gz, exactly the stale file's path.
        EXPECT_EQ(archive, stale);
        // In the second case gatherLogs returns true and a path although no file is there. A true
        // result therefore does not prove that the archive exists; what matters is that the stale
        // bytes are gone.
        EXPECT_EQ(read(stale), c.archive);
    }
}

} // namespace
