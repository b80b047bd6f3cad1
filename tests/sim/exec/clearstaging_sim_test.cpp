// The clear-staging executor on a registered namespace: when the request
// status lets it clear, the older installation's folder moved to the
// current default, and the staging-folder rule, live only on folders of the
// test's own.
#include "ns_sim_fixture.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logcapture.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace rest_sim;

namespace {

class ClearStagingSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        ASSERT_TRUE(scratch_.isValid());
        savedEngine_ = CGlobal::g_engineTmpDir;
        savedOld_ = CGlobal::g_oldZKKRTDir;
        CGlobal::g_engineTmpDir = QDir(folder("engine"));
        CGlobal::getOldZKKRTDir();
    }
    void TearDown() override
    {
        CGlobal::g_engineTmpDir = savedEngine_;
        CGlobal::g_oldZKKRTDir = savedOld_;
        if (sim_)
            NamespaceSim::TearDown();
    }

    // A folder of the test's own (made), canonical.
    QString folder(const QString& name)
    {
        const QString path = QDir(scratch_.path()).canonicalPath() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    static void put(const QString& path, const QByteArray& content = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QStringList entries(const QString& path)
    {
        return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void seed(const QString& status, const QString& staging)
    {
        patchDocument(kSettings, R"({"RequestStatus": ")" + status.toStdString() + R"("})");
        patchDocument(kRoot, R"({"StagingDirectory": ")" + staging.toStdString() + R"("})");
    }
    struct Run {
        int result;
        std::string console;
    };
    Run run(CCommandExecutor& executor)
    {
        testing::internal::CaptureStdout();
        const int result = executor.execute();
        return {result, testing::internal::GetCapturedStdout()};
    }

    QTemporaryDir scratch_;
    QDir savedEngine_;
    QDir savedOld_;
};

// Allowed for internal use (i) and in the queued mode (q), in the order
// none, i, q, i+q.
TEST_F(ClearStagingSim, TheRequestStatusAndHowItWasBuiltDecideWhetherItClears)
{
    start(3);
    auto a = registered();
    const QString staging = folder("staging");
    const struct {
        const char* status;
        const char* allowed;
    } cases[] = {
        {"Staging", "--++"},        {"Installing", "--++"}, {"InstalledPendingReboot", "--++"},
        {"Staged", "-+++"},         {"staged", "-+++"},     {"staging", "--++"},
        {"Idle", "++++"},           {"StageFailed", "++++"}, {"Activated", "++++"},
        {"InstallFailed", "++++"},
    };
    for (const auto& c : cases) {
        seed(c.status, staging);
        for (int build = 0; build < 4; ++build) {
            const bool internalUse = build & 1;
            const bool queued = build & 2;
            put(staging + "/file");
            CRISInterface ris(*a, false);
            CClearStagingDirectoryCommandExecutor clear(false, false, ris, internalUse, queued);
            const bool allowed = c.allowed[build] == '+';
            const Run done = run(clear);
            const std::string what = std::string(c.status) + " build " + std::to_string(build);
            EXPECT_EQ(done.result, allowed ? 0 : 1) << what;
            EXPECT_EQ(done.console, allowed ? "Cleared Staging directory\n"
                                            : "Current deploy status is " + std::string(c.status)
                                                  + ". Staging directory cannot be cleared in this state\n")
                << what;
            EXPECT_EQ(entries(staging).isEmpty(), allowed) << what;
        }
    }
}

// The older installation's folder, in any letters, becomes the current
// default, written through the executor's own cache only.
TEST_F(ClearStagingSim, TheOlderInstallationsFolderMovesToTheCurrentDefault)
{
    start(3);
    auto a = registered();
    const QString old = CGlobal::g_oldZKKRTDir.absoluteFilePath(STAGING_DIRECTORY_NAME).toUpper();
    const QString current = CGlobal::g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME);
    seed("Idle", old);
    CRISInterface ris(*a, false);
    ASSERT_EQ(ris.getString(RIZERED_NS, STAGING_DIRECTORY_TAG), old);
    put(current + "/tool/a.zip");
    ASSERT_EQ(::chmod(QFile::encodeName(current).constData(), 0700), 0);

    LogCapture log;
    CClearStagingDirectoryCommandExecutor clear(false, false, ris, true, false);
    const int64_t since = lastRequest();
    const Run done = run(clear);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.console, "Cleared Staging directory\n");
    EXPECT_TRUE(entries(current).isEmpty());
    EXPECT_TRUE(QDir(current).exists());
    EXPECT_EQ(document(kRoot)["StagingDirectory"].asString(), current.toStdString());
    Json::Value expected;
    expected["StagingDirectory"] = current.toStdString();
    EXPECT_EQ(bodiesSince(since, "PATCH", kRoot), std::vector<Json::Value>{expected});
    EXPECT_EQ(ris.getString(RIZERED_NS, STAGING_DIRECTORY_TAG), old);
    for (const QString& record : {"Clearing staging directory " + old,
                                  QStringLiteral("Updating branded staging directory to debranded one"),
                                  "The new staging directory is: " + current, QStringLiteral("Cleared Staging directory")})
        EXPECT_TRUE(log.hasMessage("INFO", record)) << record.toStdString();

    // A failed write is only logged; the new folder is looked at anyway.
    seed("Idle", old);
    failNext("PATCH", kRoot, 500);
    CRISInterface again(*a, false);
    CClearStagingDirectoryCommandExecutor second(false, false, again, false, false);
    ASSERT_TRUE(QDir(current).removeRecursively());
    const Run missing = run(second);
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.console, "Clear staging: Staging directory " + current.toStdString() + " does not exist\n");
    EXPECT_TRUE(log.hasMessage("INFO", "Failed to update the new staging directory in RIS"));
    EXPECT_TRUE(log.hasMessage("ERROR", "Clear staging: Staging directory " + current + " does not exist"));
}

// Refused folders are never emptied: whatever lies behind them stays.
TEST_F(ClearStagingSim, TheStagingFolderRuleRefusesWhatMustNotBeEmptied)
{
    start(3);
    auto a = registered();
    const QString canary = folder("canary");
    put(canary + "/keep.txt", "k");
    ASSERT_TRUE(QFile::link(canary, scratch_.path() + "/link"));
    const QString foreign = folder("foreign");
    put(foreign + "/keep.txt");
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    // The engine folder lies inside the one named.
    const QString holder = folder("holder");
    CGlobal::g_engineTmpDir = QDir(holder + "/engine");
    put(holder + "/engine/krt.pdb");
    const QString file = scratch_.path() + "/plain";
    put(file);
    // An empty path must never mean the working folder.
    const QString working = folder("working");
    put(working + "/keep.txt");
    const QString savedWorking = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working));

    const struct {
        const char* what;
        QString staging;
        int result;
        std::string console;
        QString kept;  // a file that stays
    } cases[] = {
        {"a link to a folder", scratch_.path() + "/link", 1, "Failed to clear staging directory\n", canary + "/keep.txt"},
        {"a link named with a closing slash", scratch_.path() + "/link/", 1, "Failed to clear staging directory\n",
         canary + "/keep.txt"},
        {"a folder of another owner", foreign, 1, "Failed to clear staging directory\n", foreign + "/keep.txt"},
        {"a folder holding the engine folder", holder, 1, "Failed to clear staging directory\n",
         holder + "/engine/krt.pdb"},
        // The root then fails its rule and reads as empty: never the
        // working folder.
        {"no path at all", "", 1,
         "Invalid options: Staging directory path cannot be empty\nFailed to clear staging directory\n",
         working + "/keep.txt"},
        {"a file", file, 0, "Clear staging: Staging directory " + file.toStdString() + " does not exist\n", file},
    };
    for (const auto& c : cases) {
        seed("Idle", c.staging);
        CRISInterface ris(*a, false);
        LogCapture log;
        CClearStagingDirectoryCommandExecutor clear(false, false, ris, false, false);
        const Run done = run(clear);
        EXPECT_EQ(done.result, c.result) << c.what;
        EXPECT_EQ(done.console, c.console) << c.what;
        if (!c.kept.isEmpty()) {
            EXPECT_TRUE(QFile::exists(c.kept)) << c.what;
        }
        if (c.result == 1) {
            EXPECT_TRUE(log.has("ERROR", "Not clearing the staging directory: ")) << c.what;
        }
    }
    QDir::setCurrent(savedWorking);
}

TEST(StagingFolder, AMissingFolderIsMadeForRootAloneAndOnlyARealFolderOfRootsPasses)
{
    ASSERT_EQ(::geteuid(), 0u) << "the ownership rule needs root";
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    QString reason;

    const QString made = base + "/new/stagingdirectory";
    const mode_t saved = ::umask(0);
    EXPECT_TRUE(CStagingFolder::checkFolder(made, true, reason)) << reason.toStdString();
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(CStagingFolder::checkFolder(made, true, reason)) << "an existing one is taken as it is";

    EXPECT_FALSE(CStagingFolder::checkFolder(base + "/absent", false, reason));
    EXPECT_FALSE(QFileInfo::exists(base + "/absent"));

    ASSERT_TRUE(QFile::link(made, base + "/link"));
    EXPECT_FALSE(CStagingFolder::checkFolder(base + "/link", true, reason));
    EXPECT_TRUE(reason.contains("symbolic link")) << reason.toStdString();

    ASSERT_TRUE(QFile::link(base + "/nowhere", base + "/dangling"));
    EXPECT_FALSE(CStagingFolder::checkFolder(base + "/dangling", true, reason));
    EXPECT_FALSE(QFileInfo::exists(base + "/nowhere"));

    ASSERT_TRUE(QDir().mkpath(base + "/foreign"));
    ASSERT_EQ(::chown(QFile::encodeName(base + "/foreign").constData(), 65534, 65534), 0);
    EXPECT_FALSE(CStagingFolder::checkFolder(base + "/foreign", true, reason));
    EXPECT_TRUE(reason.contains("not owned by root")) << reason.toStdString();

    QFile plain(base + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(CStagingFolder::checkFolder(base + "/plain", true, reason));
    EXPECT_FALSE(CStagingFolder::checkFolder("relative/x", true, reason));
    EXPECT_FALSE(CStagingFolder::checkFolder("", true, reason));
}

}  // namespace
