// The deploy-finish and recover commands against vsksim, on the process's
// virtual clock: the wait's limits and its probe, the program's own
// component marked by the self-update's result, and the recover command's
// decisions on a recording deploy-finish double.
#include "cinstallfinishcommandexecutor.h"
#include "crecovercommandexecutor.h"

#include "constants.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "cstoprequest.h"
#include "ctoolrun.h"
#include "czkbxmadapter.h"
#include "fakeclock.h"
#include "global.h"
#include "logcapture.h"
#include "ns_sim_fixture.h"
#include "probeexecutor.h"
#include "programdoubles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace rest_sim;

// Fixture for the deploy-finish and recover tests. A test patches the root and Settings documents
// first, then builds its command through finish() or iface(), which read them into a fresh cache,
// and at the end checks the documents in the simulator and not the cache.
class DeployFinishSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        // The order matters: the simulator must run before a namespace can be registered, and the
        // root document must exist before the staging directory is patched into it.
        NamespaceSim::SetUp();
        start(3);
        ASSERT_TRUE(staging_.isValid());
        ASSERT_TRUE(programs_.quietProcessList());
        adapter_ = registered();
        patchDocument(kRoot, R"({"StagingDirectory": ")" + staging_.path().toStdString() + R"("})");
        // The engine's temporary directory and the StagingDirectory member name the same folder,
        // so a file that a test puts into staging_ is found by either way.
        CGlobal::g_engineTmpDir = QDir(staging_.path());
        // The counter is a process-wide hook. The old one is kept so that TearDown can put it back
        // and later tests do not count through this fixture.
        previousCounter_ = CGlobal::g_krtInstanceCounter;
        CGlobal::g_krtInstanceCounter = &noOtherRuns;
    }
    void TearDown() override
    {
        CGlobal::g_krtInstanceCounter = previousCounter_;
        NamespaceSim::TearDown();
    }

    // Stands in for the count of other running instances and answers whatever the two static
    // members hold, which is zero unless a test sets them. It is static because the hook is
    // installed without an object. Returning true reports that the count succeeded.
    static bool noOtherRuns(int& service, int& onDemand)
    {
        service = s_services;
        onDemand = s_onDemandRuns;
        return true;
    }

    // Makes a new cache on each call and fills it from the simulator, so patches made before the
    // call are seen and later ones are not. The previous cache is destroyed, so a reference from
    // an earlier call must not be used any more.
    CRISInterface& iface()
    {
        iface_ = std::make_unique<CRISInterface>(*adapter_, false);
        iface_->syncFromRIS(true, false, false, false);
        return *iface_;
    }
    // Builds the command under test with probes in place of its five sub-commands, so none of them
    // does real work. The return code and the offline flag are the only options a test varies; the
    // others keep their defaults.
    std::unique_ptr<CInstallFinishCommandExecutor> finish(const QString& returnCode, bool offline = false)
    {
        // The last argument is the code the probe answers with. Only this probe is kept in a
        // member; the other four are reachable through the command alone.
        verify_ = QSharedPointer<ProbeExecutor>::create(false, false, nullptr, 33);
        CInstallFinishCommandExecutor::Options options;
        options.returnCode = returnCode;
        options.offline = offline;
        return std::make_unique<CInstallFinishCommandExecutor>(
            false, false, iface(), *adapter_, QSharedPointer<ProbeExecutor>::create(),
            QSharedPointer<ProbeExecutor>::create(), verify_, QSharedPointer<ProbeExecutor>::create(),
            QSharedPointer<ProbeExecutor>::create(), options);
    }

    // Both helpers read the page from the simulator again on each call, so a check sees what was
    // really written and not what a cache believes.
    Json::Value root() { return document(kRoot); }
    Json::Value settings() { return document(kSettings); }

    // The counts are static and so outlive a fixture object. A test that changes them has to set
    // them back to zero for the tests after it.
    static int s_services;
    static int s_onDemandRuns;
    ProgramDoubles programs_;
    QTemporaryDir staging_;
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> iface_;
    QSharedPointer<ProbeExecutor> verify_;
    CGlobal::KrtInstanceCounter previousCounter_ = nullptr;
};

int DeployFinishSim::s_services = 0;
int DeployFinishSim::s_onDemandRuns = 0;

// The tool is this test's process, which never ends: only the limit stops
// the wait, one probe every 10 s.
TEST_F(DeployFinishSim, AToolStillRunningAtTheLimitFailsTheInstallation)
{
    // The number of polls is the limit divided by the 10 s between probes: six hours are 21600 s
    // and give 2160 polls, one hour offline is 3600 s and gives 360.
    struct Row
    {
        const char* name;
        bool offline;
        bool debranded;
        int polls;
        int result;
        const char* messageId;
    };
    const Row rows[] = {
        {"six hours", false, false, 2160, 44, "ZKBXMDeploymentFailed"},
        {"one hour offline", true, false, 360, 44, "ZKBXMDeploymentFailed"},
        {"debranded tool", false, true, 2160, 93, "BXMDeploymentFailed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away the marker file of an earlier row, because the staging folder is shared by
        // all rows of this test.
        QFile::remove(staging_.filePath(QStringLiteral("bxm810_b1.txt")));
        // Opening the file for writing is enough to create it empty. Its presence alone turns
        // result 44 into 93 and changes the message id.
        if (row.debranded)
            QFile(staging_.filePath(QStringLiteral("bxm810_b1.txt"))).open(QIODevice::WriteOnly);
        // The test's own pid is sure to be alive at each probe, so the wait can never end because
        // the tool has gone.
        patchDocument(kRoot, R"({"IsSelfUpdate": true, "ZKBXMPID": )" + std::to_string(::getpid()) + "}");
        patchDocument(kSettings, R"({"RequestStatus": "Installing", "SaveLogs": false})");
        // A new clock for each row starts with an empty list of sleeps. The waits run on it, so
        // the six hours cost no real time.
        FakeClock clock;
        // The capture starts before the command runs, so that the progress line is caught from its
        // first character.
        testing::internal::CaptureStdout();
        EXPECT_EQ(finish("1", row.offline)->waitForBXMAndFinalize(), row.result);
        const std::string console = testing::internal::GetCapturedStdout();
        // One sleep of 10000 ms for each poll and no other: the whole list is compared, so a
        // single longer, shorter or additional sleep fails the row.
        EXPECT_EQ(clock.sleeps, QVector<int>(row.polls, 10000).toList());
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // of the prefix.
        EXPECT_EQ(console.rfind("Deployment in progress...", 0), 0u) << console.substr(0, 80);
        // Three dots belong to "Deployment in progress..." and each poll prints one more, so the
        // six-hour row holds 2163. A dot in any other console text would break the count.
        EXPECT_EQ(std::count(console.begin(), console.end(), '.'), row.polls + 3);
        EXPECT_EQ(settings()["RequestStatus"].asString(), "InstallFailed");
        EXPECT_EQ(settings()["MessageID"].asString(), row.messageId);
        // Reaching the limit also clears the self-update flag and the recorded pid, so that a
        // later start does not wait for the same tool again.
        EXPECT_FALSE(root()["IsSelfUpdate"].asBool());
        EXPECT_EQ(root()["ZKBXMPID"].asInt(), 0);
    }
}

// A stop during the wait ends it at the next probe and writes nothing: the
// tool runs on, and the next start waits for it again.
TEST_F(DeployFinishSim, AStopEndsTheWaitAndLeavesTheRequestToTheNextStart)
{
    // The tool is again this process, so only the stop or the six-hour limit could end the wait.
    patchDocument(kRoot, R"({"IsSelfUpdate": true, "ZKBXMPID": )" + std::to_string(::getpid()) + "}");
    patchDocument(kSettings, R"({"RequestStatus": "Installing", "MessageID": "Seeded", "SaveLogs": false})");
    FakeClock clock;
    // The stop is asked for from inside a sleep, once two sleeps are on record. That places it in
    // the middle of the wait, and the wait must then end with three on record.
    clock.onSleep = [&](int) {
        if (clock.sleeps.size() == 2)
            CStopRequest::request();
    };
    LogCapture log;
    testing::internal::CaptureStdout();
    const int result = finish("1")->waitForBXMAndFinalize();
    testing::internal::GetCapturedStdout();
    // The flag belongs to the whole process. Left set, it would end the waits of later tests at
    // once.
    CStopRequest::flag = false;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(clock.sleeps.size(), 3);
    EXPECT_TRUE(log.has(
        "INFO", QStringLiteral("A stop was asked for while the update-manager tool (pid %1) runs").arg(::getpid())))
        << log.records().toStdString();
    // The status, the message id, the self-update flag and the pid must all stay as seeded,
    // because the next start needs them to find the tool and take up the wait again.
    EXPECT_EQ(settings()["RequestStatus"].asString(), "Installing");
    EXPECT_EQ(settings()["MessageID"].asString(), "Seeded");
    EXPECT_TRUE(root()["IsSelfUpdate"].asBool());
    EXPECT_EQ(root()["ZKBXMPID"].asInt64(), ::getpid());
}

// No pid, a tool gone before the first probe, or a process that got the
// recorded pid later: no waiting at all, and without the tool's report the
// interrupted deploy failed. The tool's logs are gathered (here: looked for)
// only after a self-update.
TEST_F(DeployFinishSim, WithoutARunningToolNothingIsAwaitedAndTheDeployFails)
{
    // Makes a pid that surely belonged to a process which has ended. The child leaves through
    // _exit, so it runs none of the parent's exit handlers, and waitpid reaps it, since an
    // unreaped child would still be found under its pid.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Two causes are told apart on the console: without a usable pid the tool never started, and
    // with one the tool ran but left no report.
    const std::string beforeStart = "The deploy ended before the update-manager tool started; the deployment failed\n";
    const std::string noReport = "The update-manager tool of the deploy ended without its install-details report "
                                 + CZKBXMAdapter::getPathToInstallDetailsXML(false).toStdString()
                                 + "; the deployment failed\n";
    struct Row
    {
        const char* name;
        long long pid;
        // The text follows the pid in the record file. In the last row the pid is alive, but
        // "another-boot 42" does not fit this process, so it is taken for a stranger and not
        // waited for.
        const char* record; // the start record's text, "" for none
        bool selfUpdate;
        std::string console;
    };
    const Row rows[] = {
        {"pid 0", 0, "", true, "Invalid BXM pid found\n" + beforeStart},
        {"pid -4", -4, "", false, "Invalid BXM pid found\n" + beforeStart},
        {"a tool that ended", child, "", true, noReport},
        {"a tool that ended, no self-update", child, "", false, noReport},
        {"the recorded pid taken by another process", ::getpid(), "another-boot 42", false, noReport},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The record of an earlier row must not speak for the pid of this one.
        QFile::remove(CToolRun::recordPath());
        // An empty text writes no record at all. Otherwise the file holds the pid, a space and the
        // text, for example "1234 another-boot 42".
        if (*row.record) {
            ASSERT_TRUE(CGlobal::writeFreshFile(CToolRun::recordPath(),
                                                QByteArray::number(row.pid) + ' ' + QByteArray(row.record)));
        }
        patchDocument(kRoot, std::string(R"({"IsSelfUpdate": )") + (row.selfUpdate ? "true" : "false")
                                 + R"(, "ZKBXMPID": )" + std::to_string(row.pid) + "}");
        // SaveLogs is on here, so that whether the logs are looked for depends on the self-update
        // flag alone.
        patchDocument(kSettings, R"({"RequestStatus": "Installing", "MessageID": "Seeded", "SaveLogs": true})");
        FakeClock clock;
        LogCapture log;
        testing::internal::CaptureStdout();
        const int result = finish("1")->waitForBXMAndFinalize();
        const std::string console = testing::internal::GetCapturedStdout();
        // The tool is found to be gone before the first sleep, so not even one interval of 10 s
        // may pass.
        EXPECT_TRUE(clock.sleeps.isEmpty());
        EXPECT_EQ(console, row.console);
        // Any positive pid logs the end of the process, also the one that now belongs to another
        // process. The rows with 0 and -4 stop at the invalid pid and do not log it.
        EXPECT_EQ(log.holds(QStringLiteral("BXM process finished")), row.pid > 0);
        EXPECT_EQ(log.holds(QStringLiteral("Unable to collect logs")), row.selfUpdate);
        // These are the result and message id that the recover command gives for an interrupted
        // installation, whichever way the tool was lost.
        EXPECT_EQ(result, 52);
        EXPECT_EQ(settings()["RequestStatus"].asString(), "InstallFailed");
        EXPECT_EQ(settings()["MessageID"].asString(), "RecoveryDeployFailed");
        EXPECT_FALSE(root()["IsSelfUpdate"].asBool());
        EXPECT_EQ(root()["ZKBXMPID"].asInt(), 0);
        // The start record must be gone afterwards, or a later run could judge a new process by
        // it.
        EXPECT_FALSE(QFile::exists(CToolRun::recordPath()));
    }
}

// The result that cannot be written leaves the request as it was, and the
// console still says why the deploy failed.
TEST_F(DeployFinishSim, AFailedWriteOfTheFailureStillTellsItsCause)
{
    patchDocument(kRoot, R"({"IsSelfUpdate": false, "ZKBXMPID": 0})");
    patchDocument(kSettings, R"({"RequestStatus": "Installing", "MessageID": "Seeded", "SaveLogs": false})");
    // The command and its cache are made before the failures are scripted, so the scripted answers
    // meet only the command's own writes.
    const std::unique_ptr<CInstallFinishCommandExecutor> command = finish("1");
    // Ten failing answers in a row leave room for repeated attempts, so that a retry cannot slip
    // the status through.
    failNext("PATCH", kSettings, 500, "", 10);
    testing::internal::CaptureStdout();
    const int result = command->waitForBXMAndFinalize();
    const std::string console = testing::internal::GetCapturedStdout();
    // The exact code is left open here; what counts is that a failed write is not reported as
    // success.
    EXPECT_NE(result, 0);
    EXPECT_NE(console.find("The deploy ended before the update-manager tool started; the deployment failed\n"),
              std::string::npos)
        << console;
    EXPECT_EQ(settings()["RequestStatus"].asString(), "Installing");
}

// The inventory after the self-update: only components whose file name
// holds KRTCompName change, by the result.
TEST_F(DeployFinishSim, TheProgramsOwnComponentsTakeTheSelfUpdatesResult)
{
    // Three entries cover the match: a name equal to the searched one, a foreign name, and a name
    // that only contains it. The third also has an empty installed version and no
    // DeploymentResult, to show how missing values are treated.
    const std::string components = R"({"ComponentInventory": [
        {"ComponentFileName": "krt-2.4.0.rpm", "InstalledVersion": "2.3.6", "VersionInBaseline": "2.4.0", "DeploymentResult": "Success"},
        {"ComponentFileName": "zkc10002.zip", "InstalledVersion": "2.3.0", "VersionInBaseline": "2.4.0", "DeploymentResult": "Success"},
        {"ComponentFileName": "old-krt-2.4.0.rpm", "InstalledVersion": "", "VersionInBaseline": "2.4.0"}]})";
    // The vectors run parallel to the three components. On success InstalledVersion takes
    // VersionInBaseline and the old value moves to the previous version: the first entry goes from
    // 2.3.6 to 2.4.0 and keeps 2.3.6 as previous. On failure the installed version is emptied and
    // the result is 1.
    struct Row
    {
        const char* name;
        const char* compName;
        bool success;
        std::vector<std::string> installed;
        std::vector<std::string> previous; // "-": none
        std::vector<std::string> results;  // as JSON text
    };
    // clang-format off
    const Row rows[] = {
        {"success: both matches, an empty old version is NotInstalled", "krt-2.4.0.rpm", true,
         {"2.4.0", "2.3.0", "2.4.0"}, {"2.3.6", "-", "NotInstalled"}, {"0", "\"Success\"", "0"}},
        {"failure: emptied and 1, previous untouched", "krt-2.4.0.rpm", false, {"", "2.3.0", ""}, {"-", "-", "-"},
         {"1", "\"Success\"", "1"}},
        {"case counts", "KRT-2.4.0.rpm", true, {"2.3.6", "2.3.0", ""}, {"-", "-", "-"},
         {"\"Success\"", "\"Success\"", "null"}},
        {"an empty name changes nothing", "", true, {"2.3.6", "2.3.0", ""}, {"-", "-", "-"},
         {"\"Success\"", "\"Success\"", "null"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The component name is read through the cache, so it has to be patched before finish()
        // builds a new one.
        patchDocument(kRoot, std::string(R"({"KRTCompName": ")") + row.compName + R"("})");
        const QSharedPointer<CHIntent> parsed = CHIntent::toHIntentFromJson(QString::fromStdString(components));
        ASSERT_TRUE(parsed);
        // The update works on this object in memory, so each row starts from a fresh copy of the
        // parsed components and the checks read the same object.
        CRIZeredSystemInventoryNS inventory;
        inventory.copyHIntent(*parsed);
        LogCapture log;
        finish("1")->updateKRTStatus(inventory, row.success);
        bool ok = false;
        const QList<QSharedPointer<CHIntent>> entries = inventory.ghl(INVENTORY_COMPONENTS, ok);
        ASSERT_EQ(entries.size(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(entries[i]->gs(INVENTORY_INSTALLED_VERSION, ok).toStdString(), row.installed[i]);
            const QString previous = entries[i]->gs(INVENTORY_PREVIOUS_VERSION, ok);
            // The flag from the lookup just above tells a missing member from an empty one;
            // missing is written as "-" in the rows.
            EXPECT_EQ(ok ? previous.toStdString() : "-", row.previous[i]);
            // Both sides are compared as JSON text, so the number 0 differs from the string "0",
            // and a member that is absent reads as null.
            EXPECT_EQ(parse(entries[i]->toJsonFromHIntent().toStdString())["DeploymentResult"].toStyledString(),
                      parse(row.results[i]).toStyledString());
        }
        // An empty name is contained in every file name and would mark all components. It is
        // therefore caught beforehand, and the log says so.
        EXPECT_EQ(log.holds(QStringLiteral("KRT component name is empty")), std::string(row.compName).empty());
    }
}

// The self-update's end: the markers reset and the package deleted, only a
// file of the staging folder itself; in the queued mode nothing at all.
TEST_F(DeployFinishSim, TheSelfUpdatesEndResetsItsMarkersAndDeletesOnlyAFileOfTheStagingFolder)
{
    // A second folder with a file of the same name shows whether a path in KRTCompName can reach
    // out of the staging folder.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString kept = outside.filePath(QStringLiteral("krt-2.4.0.rpm"));
    struct Row
    {
        const char* name;
        bool queued;
        QString compName;
        bool reset;
        bool stagedDeleted;
    };
    // Both temporary folders are made in the same parent, so "../", the other folder's name and
    // the file name lead from the staging folder straight to the kept file. That row still resets
    // the markers but deletes neither file.
    const Row rows[] = {
        {"the package", false, QStringLiteral("krt-2.4.0.rpm"), true, true},
        {"a name leaving the folder", false, QStringLiteral("../") + QDir(outside.path()).dirName() + "/krt-2.4.0.rpm",
         true, false},
        {"a queued update in progress", true, QStringLiteral("krt-2.4.0.rpm"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both files are made anew for each row, because the first row deletes the staged one.
        for (const QString& file : {kept, staging_.filePath(QStringLiteral("krt-2.4.0.rpm"))})
            QFile(file).open(QIODevice::WriteOnly);
        patchDocument(kRoot, R"({"IsSelfUpdate": true, "SelfUpdateStatus": "InProgress", "KRTCompName": ")"
                                 + row.compName.toStdString() + R"("})");
        // The queued row needs the setting and a task in progress together; the other rows get the
        // mode switched off and an empty queue, which also clears what an earlier row seeded.
        patchDocument(kSettings, std::string(R"({"EnableVskQueuedUpdates": )") + (row.queued ? "true" : "false") + "}");
        seedQueue(row.queued ? std::vector<std::string>{R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/",
            "Command": "ApplyUpdate", "State": "InProgress", "UpdatableBy": ["RuntimeAgent"], "Filename": "c.zip"})"}
                             : std::vector<std::string>{});
        finish("1")->finalizeSelfUpdate();
        EXPECT_EQ(root()["SelfUpdateStatus"].asString(), row.reset ? "Completed" : "InProgress");
        EXPECT_EQ(root()["IsSelfUpdate"].asBool(), !row.reset);
        // In the row that leaves the folder the staged file has to survive as well: the name must
        // not be cut down to its last part and then deleted here.
        EXPECT_EQ(QFile::exists(staging_.filePath(QStringLiteral("krt-2.4.0.rpm"))), !row.stagedDeleted);
        EXPECT_TRUE(QFile::exists(kept));
    }
}

// The recover command's decisions; the deploy-finish command is a double.
TEST_F(DeployFinishSim, RecoverMovesOnlyATransitionalRequestNoOtherRunWorksOn)
{
    // Result 27 means the request was left alone, 52 that an installation was marked failed and 51
    // that a staging was. The status is matched whatever its case, as the row with "installing"
    // shows.
    struct Row
    {
        const char* name;
        const char* status;
        bool selfUpdate;
        // Whether recover runs as the service decides whose presence holds it back: the service
        // yields to an on-demand run and an on-demand run yields to the service, but a service
        // acts although another service is counted.
        bool service;
        int services;
        int onDemandRuns;
        // Only the waiting state 2 changes the outcome of a failed staging. With 7, 3 or no
        // schedule the request simply becomes StageFailed.
        int schedule; // the cache's schedule state, 0: none
        // Matters only with a waiting schedule: the retry option keeps the request Scheduled for
        // another staging at the schedule time, while StageImmediately turns it into
        // ScheduleFailed.
        const char* option;
        int result;
        const char* state;     // RequestStatus after
        const char* messageId; // MessageID after
        std::vector<std::string> extra;
        bool selfUpdateAfter;
    };
    // clang-format off
    const Row rows[] = {
        {"staged", "Staged", false, true, 0, 0, 0, "", 27, "Staged", "Seeded", {}, false},
        {"install failed", "InstallFailed", true, true, 0, 0, 0, "", 27, "InstallFailed", "Seeded", {}, true},
        {"pending", "Pending", false, false, 0, 0, 0, "", 27, "Pending", "Seeded", {}, false},
        {"installing", "Installing", false, true, 0, 0, 0, "", 52, "InstallFailed", "RecoveryDeployFailed",
         {"RecoveryDeployFailed"}, false},
        {"installing self-update, no report, no tool", "installing", true, true, 0, 0, 0, "", 52, "InstallFailed",
         "RecoveryDeployFailed", {"RecoveryDeployFailed"}, false},
        {"the service leaves it to an on-demand run", "Installing", false, true, 0, 1, 0, "", 27, "Installing",
         "Seeded", {}, false},
        {"an on-demand run leaves it to the service", "Staging", false, false, 1, 0, 0, "", 27, "Staging", "Seeded",
         {}, false},
        {"the service does not mind another service", "Staging", false, true, 1, 0, 0, "", 51, "StageFailed",
         "RecoveryStageFailed", {"RecoveryStageFailed"}, false},
        {"staging without a schedule", "Staging", false, false, 0, 0, 0, "", 51, "StageFailed",
         "RecoveryStageFailed", {"RecoveryStageFailed"}, false},
        {"staging, a waiting schedule that retries", "Staging", false, true, 0, 0, 2,
         "StageImmediatelyAndRetryAtDeployTime", 51, "Scheduled", "RecoveryStageFailed",
         {"RetryStageAtScheduleTime"}, false},
        {"staging, a waiting schedule that does not", "Staging", false, true, 0, 0, 2, "StageImmediately", 51,
         "ScheduleFailed", "RecoveryStageFailed", {"ScheduleMissed"}, false},
        {"staging, a schedule in progress", "Staging", false, true, 0, 0, 7, "StageImmediately", 51, "StageFailed",
         "RecoveryStageFailed", {"RecoveryStageFailed"}, false},
        {"staging, a missed schedule", "Staging", false, true, 0, 0, 3, "StageImmediately", 51, "StageFailed",
         "RecoveryStageFailed", {"RecoveryStageFailed"}, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The counts must be in place before execute(), which asks the counter installed by SetUp.
        s_services = row.services;
        s_onDemandRuns = row.onDemandRuns;
        patchDocument(kRoot, std::string(R"({"IsSelfUpdate": )") + (row.selfUpdate ? "true" : "false") + "}");
        // The list of additional ids is emptied, so that whatever stands in it afterwards was
        // added by this row's run.
        patchDocument(kSettings, std::string(R"({"RequestStatus": ")") + row.status
                                     + R"(", "MessageID": "Seeded", "AdditionalMessageIDs": [],
                                     "Schedule": {"ScheduleOptions": ")"
                                     + row.option + R"("}})");
        // The schedule state is set on the very cache the command gets. Another call of iface()
        // would destroy it and lose the state.
        CRISInterface& cache = iface();
        if (row.schedule)
            cache.setScheduleState(row.schedule);
        const QSharedPointer<ProbeExecutor> deployFinish = QSharedPointer<ProbeExecutor>::create();
        CRecoverCommandExecutor recover(row.service, false, cache, deployFinish);
        testing::internal::CaptureStdout();
        EXPECT_EQ(recover.execute(), row.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The double must not be run in any of these rows, not even for the self-update: without a
        // tool or a report, recover writes the failure itself.
        EXPECT_EQ(deployFinish->runs, 0);
        EXPECT_EQ(settings()["RequestStatus"].asString(), row.state);
        EXPECT_EQ(settings()["MessageID"].asString(), row.messageId);
        std::vector<std::string> extra;
        const Json::Value after = settings();
        // Entries with an empty id are skipped, so padding in the list does not count as a
        // message.
        for (const Json::Value& id : after["AdditionalMessageIDs"]) {
            if (!id["MessageID"].asString().empty())
                extra.push_back(id["MessageID"].asString());
        }
        EXPECT_EQ(extra, row.extra);
        // The flag is cleared only together with a moved request; the row that was already
        // InstallFailed keeps it.
        EXPECT_EQ(root()["IsSelfUpdate"].asBool(), row.selfUpdateAfter);
    }
    s_services = 0;
    s_onDemandRuns = 0;
}

// A status write that fails: its result, and the self-update flag stays.
TEST_F(DeployFinishSim, RecoverGivesAFailedWritesResultAndKeepsTheSelfUpdateFlag)
{
    patchDocument(kRoot, R"({"IsSelfUpdate": true})");
    patchDocument(kSettings, R"({"RequestStatus": "Installing", "MessageID": "Seeded"})");
    // The cache is filled while the simulator still answers normally; the failures scripted next
    // concern only writes to Settings.
    CRecoverCommandExecutor recover(true, false, iface(), QSharedPointer<ProbeExecutor>::create());
    failNext("PATCH", kSettings, 500, "", 5);
    // The base hands back the caller's code when its write fails.
    EXPECT_EQ(recover.execute(), 52);
    // The flag may be cleared only after the status is written. With both left as they were, a
    // later recover finds the same interrupted self-update and can try again.
    EXPECT_EQ(settings()["RequestStatus"].asString(), "Installing");
    EXPECT_TRUE(root()["IsSelfUpdate"].asBool());
}

} // namespace
