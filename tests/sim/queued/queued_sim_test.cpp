// The queued-update walk against vsksim, on the process's virtual clock:
// another agent's entry polled every 30 s and given up after an hour, a
// failed read during the wait, the walk lock that keeps a live run's entry
// from being settled, the retried entry write and the outcome kept for the
// next walk when it never gets through, the MessageID of a walk that
// stopped short, and the stop request, which ends every wait at once and
// starts no further entry. The activate command is a probe; the host's boot
// time comes from an esxcli double on PATH.
#include "cvskqueuedupdateexecutor.h"

#include "ccomponentrun.h"
#include "constants.h"
#include "cqueueoutcomerecord.h"
#include "cstoprequest.h"
#include "crisinterface.h"
#include "execconstants.h"
#include "fakeclock.h"
#include "global.h"
#include "logcapture.h"
#include "ns_sim_fixture.h"
#include "probeexecutor.h"
#include "programdoubles.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace rest_sim;

const std::string kForeign = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/", "Command": "ApplyUpdate",
    "State": "InProgress", "UpdatableBy": ["Bmc"], "Filename": "bmc.zip"})";
const std::string kOwnWait = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/2/", "Command": "Wait",
    "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})";

class QueuedSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        ASSERT_TRUE(bin_.isValid());
        // esxcli answers an uptime of two hours.
        ASSERT_TRUE(bin_.add(QStringLiteral("esxcli"), "echo 7200000000\n"));
        ASSERT_TRUE(bin_.quietProcessList());
        CGlobal::g_engineTmpDir = QDir(bin_.path());
        CStopRequest::flag = false;
    }
    void TearDown() override
    {
        CStopRequest::flag = false;
        NamespaceSim::TearDown();
    }

    // The walk over TASKS as the deploy graphs build it, with REQUESTOR and
    // STATE in the tool's pages.
    int walk(const std::vector<std::string>& tasks, bool rebootAfterDeploy, const std::string& requestor,
             const std::string& state)
    {
        if (!adapter_)
            adapter_ = registered();
        patchDocument(kRoot, R"({"OperationRequestor": ")" + requestor + R"("})");
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true, "RequestStatus": ")" + state + R"("})");
        seedQueue(tasks);
        return walkAgain(rebootAfterDeploy);
    }
    // A later walk over the queue as it stands.
    int walkAgain(bool rebootAfterDeploy = false)
    {
        iface_ = std::make_unique<CRISInterface>(*adapter_, false);
        iface_->syncFromRIS(true, true, true, true);
        iface_->checkUpdateMode();
        reboot_ = QSharedPointer<ProbeExecutor>::create();
        CVSKQueuedUpdateExecutor executor(false, true, *iface_, *adapter_, QSharedPointer<ProbeExecutor>::create(),
                                          reboot_, {}, rebootAfterDeploy, false, QString());
        return executor.execute();
    }
    std::string messageId() { return document(kSettings)["MessageID"].asString(); }
    std::string stateOf(int n) { return document(kQueue + std::to_string(n) + "/")["State"].asString(); }
    std::string resultOf(int n) { return document(kQueue + std::to_string(n) + "/")["Result"]["MessageId"].asString(); }

    ProgramDoubles bin_;
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> iface_;
    QSharedPointer<ProbeExecutor> reboot_;
};

// The sleeps' total on CLOCK.
qint64 slept(const FakeClock& clock)
{
    qint64 total = 0;
    for (int ms : clock.sleeps)
        total += ms;
    return total;
}

TEST_F(QueuedSim, AnotherAgentsEntryIsPolledEvery30SecondsAndGivenUpAfterAnHour)
{
    FakeClock clock;
    LogCapture log;
    // The entry's reads as each poll's sleep begins: the walk's, then one
    // every 30 s; the 120th poll's sleep ends the hour.
    QList<int> reads;
    clock.onSleep = [&](int) {
        if (clock.steadyMs() % 30000 == 0)
            reads << readsSince(0, kQueue + "1/");
    };
    EXPECT_EQ(walk({kForeign, kOwnWait}, false, "OS Administrator", "Idle"), RC_FAILURE);
    EXPECT_EQ(slept(clock), 3600000);
    ASSERT_EQ(reads.size(), 120);
    for (int poll = 0; poll < 120; ++poll)
        EXPECT_EQ(reads.at(poll), poll + 2) << poll;
    for (int minutes : {10, 20, 30, 40, 50, 60})
        EXPECT_EQ(log.count(QStringLiteral("Waited for the Vsk task queue for %1 minutes").arg(minutes)), 1) << minutes;
    EXPECT_EQ(log.count(QStringLiteral("Waited for the Vsk task queue for")), 6);
    EXPECT_TRUE(log.holds(QStringLiteral("Component bmc.zip not completed within one hour timeout period")));
    EXPECT_EQ(document(kQueue + "2/")["State"].asString(), "Pending") << "the walk stopped";
    // A wait given up is a failure, and Krt's own entry is left undone.
    EXPECT_EQ(messageId(), "VskQueuedUpdateFailed");
}

TEST_F(QueuedSim, AFailedReadDuringTheWaitKeepsWaitingUntilTheEntryIsFinal)
{
    FakeClock clock;
    clock.onSleep = [&](int) {
        if (clock.steadyMs() == 0)
            failNext("GET", kQueue + "1/", 500);
        if (clock.steadyMs() == 60000)
            patchDocument(kQueue + "1/", R"({"State": "Exception", "Result": {"MessageId": "UpdateFailed"}})");
    };
    EXPECT_EQ(walk({kForeign, kOwnWait}, false, "OS Administrator", "Idle"), RC_SUCCESS);
    EXPECT_EQ(slept(clock), 90000) << "three polls";
    // The failure counts: the wait's own entry is still carried out, and the
    // outcome is the completed one.
    EXPECT_EQ(document(kQueue + "2/")["State"].asString(), "Complete");
    EXPECT_EQ(messageId(), "VskQueuedUpdateCompleted");
}

// Another user made the staging folder's parent first: the walk stops
// before it touches any entry (they stay to be carried out once the folder
// can be used), and says why.
TEST_F(QueuedSim, AStagingFolderThatCannotBePreparedStopsTheWalkBeforeAnyEntryIsTouched)
{
    // The test's own /tmp, shared by the tests of this process: an earlier
    // walk may have made the folder already.
    QDir(QStringLiteral("/tmp/krt")).removeRecursively();
    ASSERT_EQ(::mkdir("/tmp/krt", 0777), 0);
    ASSERT_EQ(::chmod("/tmp/krt", 0777), 0);
    ASSERT_EQ(::chown("/tmp/krt", 65534, 65534), 0);
    adapter_ = registered();
    patchDocument(kRoot, R"({"StagingDirectory": "/tmp/krt/stagingdirectory"})");
    patchDocument(kSettings, R"({"MessageID": "VskQueuedUpdateCompleted"})");
    LogCapture log;
    const int64_t since = lastRequest();
    EXPECT_EQ(walk({R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/", "Command": "Wait",
                        "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})"},
                   false, "OS Administrator", "Idle"),
              RC_FAILURE);
    EXPECT_EQ(stateOf(1), "Pending");
    EXPECT_TRUE(bodiesSince(since, "PATCH", kQueue + "1/").empty());
    EXPECT_EQ(messageId(), "VskQueuedUpdateCompleted") << "no outcome for a walk that never ran";
    EXPECT_TRUE(log.has("ERROR", QStringLiteral("Unable to create the staging directory /tmp/krt/stagingdirectory: "
                                                "the staging directory /tmp/krt/stagingdirectory lies in /tmp/krt, "
                                                "which others than root may change")))
        << log.records().toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/krt/stagingdirectory")));
    QDir(QStringLiteral("/tmp/krt")).removeRecursively();
}

// Another process's walk: a second open of the lock file holds it against
// this process's own lock as it would against another Krt.
class ForeignWalk
{
public:
    ForeignWalk()
    {
        QString failure;
        const int folder = CGlobal::openRunFolder(failure);
        EXPECT_GE(folder, 0) << failure.toStdString();
        m_fd = ::openat(folder, QUEUE_WALK_LOCK_FILE.toUtf8().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ::close(folder);
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~ForeignWalk() { ::close(m_fd); }
    ForeignWalk(const ForeignWalk&) = delete;
    ForeignWalk& operator=(const ForeignWalk&) = delete;

private:
    int m_fd = -1;
};

const std::string kOwnInterrupted = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/",
    "Command": "ApplyUpdate", "State": "InProgress", "ResultLog": "!KRT!", "UpdatableBy": ["RuntimeAgent"],
    "Filename": "fw.zip"})";

TEST_F(QueuedSim, AnEntryInProgressIsSettledOnlyByTheRunHoldingTheWalkLock)
{
    {
        const ForeignWalk live;
        LogCapture log;
        EXPECT_EQ(walk({kOwnInterrupted, kOwnWait}, false, "OS Administrator", "Idle"), RC_FAILURE);
        EXPECT_TRUE(log.holds(QUEUE_WALK_REFUSED)) << log.records().toStdString();
        EXPECT_EQ(stateOf(1), "InProgress") << "the live run's entry is left alone";
        EXPECT_EQ(stateOf(2), "Pending");
        EXPECT_EQ(reboot_->runs, 0);
    }
    // Its holder gone, the entry is an interrupted one.
    walkAgain();
    EXPECT_EQ(stateOf(1), "Exception");
    EXPECT_EQ(resultOf(1), "UpdateFailed");
    EXPECT_EQ(stateOf(2), "Complete");
}

TEST_F(QueuedSim, AFailedEntryWriteIsTriedAgainAndAnOutcomeThatNeverGotThroughIsWrittenByTheNextWalk)
{
    const std::string waitOneSecond = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/",
        "Command": "Wait", "State": "Pending", "UpdatableBy": ["RuntimeAgent"], "WaitTimeSeconds": "1"})";
    struct Row
    {
        const char* name;
        int status, count;
        QList<int> sleeps;
        const char* stateAfterFirstWalk;
    };
    const Row rows[] = {
        {"503 three times: through in the same run", 503, 3, {1000, 2000, 4000, 8000}, "Complete"},
        {"503 twenty times: kept for the next walk", 503, 20, {1000, 2000, 4000, 8000, 16000, 30000}, "InProgress"},
        {"400: not tried again, kept", 400, 1, {1000}, "InProgress"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim_->command("clear_faults");
        FakeClock clock;
        // The fault meets the final write only: the marking went through.
        clock.onSleep = [&](int ms) {
            if (ms == 1000)
                failNext("PATCH", kQueue + "1/", row.status, "", row.count);
        };
        walk({waitOneSecond}, false, "OS Administrator", "Idle");
        EXPECT_EQ(clock.sleeps, row.sleeps);
        EXPECT_EQ(stateOf(1), row.stateAfterFirstWalk);
        const bool kept = std::string(row.stateAfterFirstWalk) == "InProgress";
        EXPECT_EQ(QFile::exists(CQueueOutcomeRecord::path()), kept);

        sim_->command("clear_faults");
        clock.onSleep = nullptr;
        walkAgain();
        EXPECT_EQ(stateOf(1), "Complete") << "never settled as failed";
        EXPECT_EQ(resultOf(1), "Success");
        EXPECT_EQ(document(kQueue + "1/")["ResultLog"].asString(), "!KRT!");
        EXPECT_FALSE(QFile::exists(CQueueOutcomeRecord::path()));
    }
}

TEST_F(QueuedSim, AWalkThatStoppedShortIsNotReportedCompletedWhileKrtsEntriesArePending)
{
    const std::string ownNotImplemented =
        R"({"Command": "ResetBmc", "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})";
    const std::string foreignFailed = R"({"Command": "ApplyUpdate", "State": "Exception", "UpdatableBy": ["Bmc"],
        "Result": {"MessageId": "UpdateFailed"}})";
    const std::string ownNotYetDue = R"({"Command": "Wait", "State": "Pending", "UpdatableBy": ["RuntimeAgent"],
        "StartAfter": "2999-01-01T00:00:00Z"})";
    const std::string foreignDone = R"({"Command": "ApplyUpdate", "State": "Complete", "UpdatableBy": ["Bmc"],
        "Result": {"MessageId": "Success"}})";
    struct Row
    {
        const char* name;
        std::vector<std::string> tasks;
        const char* messageId;
    };
    const Row rows[] = {
        {"Krt's entry failed, its next one left", {ownNotImplemented, kOwnWait}, "VskQueuedUpdateFailed"},
        {"a failed entry met on the way", {foreignFailed, kOwnWait}, "VskQueuedUpdateFailed"},
        {"only another agent's entry left", {ownNotImplemented, foreignDone}, "VskQueuedUpdateCompleted"},
        {"Krt's failed entry is the last", {kOwnWait, ownNotImplemented}, "VskQueuedUpdateCompleted"},
        {"Krt's entry not yet due", {foreignDone, ownNotYetDue}, "VskQueuedUpdatePending"},
        {"everything done", {foreignDone, kOwnWait}, "VskQueuedUpdateCompleted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        walk(row.tasks, false, "OS Administrator", "Idle");
        EXPECT_EQ(messageId(), row.messageId);
    }
}

// ---- The stop request

const std::string kOwnWaitLong = R"({"Command": "Wait", "State": "Pending", "UpdatableBy": ["RuntimeAgent"],
    "WaitTimeSeconds": "90"})";
const std::string kOwnWaitSecond = R"({"Command": "Wait", "State": "Pending", "UpdatableBy": ["RuntimeAgent"],
    "WaitTimeSeconds": "1"})";

// A stop during each of the walk's waits ends it at once: the entry waited
// on, or for, and every later one are left for the next walk, and nothing
// is reset. A stop during an entry that does not wait on a stop (here the
// retried write of a Wait's result) lets that entry finish and be written.
TEST_F(QueuedSim, AStopEndsEveryWaitAtOnceStartsNoFurtherEntryAndResetsNothing)
{
    const std::string foreignWaiting = R"({"Command": "ApplyUpdate", "State": "InProgress", "UpdatableBy": ["Bmc"],
        "Filename": "bmc.zip"})";
    const std::string ownReset = R"({"Command": "ResetServer", "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})";
    const std::string doneNeedsReset = R"({"Command": "ApplyUpdate", "State": "Complete", "UpdatableBy": ["Bmc"],
        "Result": {"MessageId": "SystemResetRequired"}})";
    const std::string resetNotAsked = R"({"Command": "ResetServer", "State": "InProgress", "ResultLog": "!KRT!",
        "UpdatableBy": ["RuntimeAgent"]})";
    struct Row
    {
        const char* name;
        std::vector<std::string> tasks;
        const char* requestor;
        const char* requestStatus;
        // The entry whose result's first write meets a 503; its pause raises
        // the stop. 0: the sleep that begins 3 s in raises it.
        int writeFailsAt;
        std::vector<std::string> states;
        const char* messageId;
        qint64 slept;
    };
    const Row rows[] = {
        {"a Wait entry",
         {kOwnWaitLong, kOwnWaitSecond},
         "OS Administrator",
         "Idle",
         0,
         {"InProgress", "Pending"},
         "VskQueuedUpdatePending",
         4000},
        {"the wait for another agent's entry",
         {foreignWaiting, kOwnWaitSecond},
         "OS Administrator",
         "Idle",
         0,
         {"InProgress", "Pending"},
         "VskQueuedUpdatePending",
         4000},
        {"the appliance's wait before a reset",
         {ownReset, kOwnWaitSecond},
         "ZKKembra",
         "Installing",
         0,
         {"InProgress", "Pending"},
         "VskQueuedUpdatePending",
         4000},
        {"an entry's write",
         {kOwnWaitSecond, kOwnWaitSecond},
         "OS Administrator",
         "Idle",
         1,
         {"Complete", "Pending"},
         "VskQueuedUpdatePending",
         3000},
        {"an entry's write, a reset not yet asked for next",
         {kOwnWaitSecond, resetNotAsked},
         "OS Administrator",
         "Idle",
         1,
         {"Complete", "InProgress"},
         "VskQueuedUpdatePending",
         3000},
        {"the last entry's write, a reset due at the end",
         {doneNeedsReset, kOwnWaitSecond},
         "OS Administrator",
         "Idle",
         2,
         {"Complete", "Complete"},
         "VskQueuedUpdateRebootRequired",
         3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CStopRequest::flag = false;
        sim_->command("clear_faults");
        FakeClock clock;
        clock.onSleep = [&](int ms) {
            // The Wait's sleep comes just before its result's write.
            if (row.writeFailsAt && ms == 1000 && clock.steadyMs() == 0)
                failNext("PATCH", kQueue + std::to_string(row.writeFailsAt) + "/", 503);
            if (row.writeFailsAt ? ms == 2000 : clock.steadyMs() == 3000)
                CStopRequest::request();
        };
        LogCapture log;
        walk(row.tasks, true, row.requestor, row.requestStatus);
        EXPECT_FALSE(log.holds(QStringLiteral("Processing reset server request"))) << log.records().toStdString();
        for (size_t n = 0; n < row.states.size(); ++n)
            EXPECT_EQ(stateOf(static_cast<int>(n) + 1), row.states[n]) << "entry " << n + 1;
        EXPECT_EQ(messageId(), row.messageId);
        EXPECT_EQ(reboot_->runs, 0) << "no reset";
        EXPECT_EQ(slept(clock), row.slept);
    }
}

// Cut short by a stop, or by the end of the run that carried it out, a Wait
// was not done: the next walk runs it in full, completes it and goes on.
TEST_F(QueuedSim, AWaitLeftInProgressRunsAgainInFullAndTheWalkGoesOn)
{
    const std::string interrupted = R"({"Command": "Wait", "State": "InProgress", "ResultLog": "!KRT!",
        "UpdatableBy": ["RuntimeAgent"], "WaitTimeSeconds": "90"})";
    FakeClock clock;
    walk({interrupted, kOwnWaitSecond}, false, "OS Administrator", "Idle");
    EXPECT_EQ(stateOf(1), "Complete");
    EXPECT_EQ(resultOf(1), "Success");
    EXPECT_EQ(stateOf(2), "Complete");
    EXPECT_EQ(slept(clock), 91000);
    EXPECT_EQ(messageId(), "VskQueuedUpdateCompleted");
}

// The walk waits up to an hour for a component an earlier run left running;
// what it does then rests on the entries as they stand after that wait.
TEST_F(QueuedSim, EntriesAreReadAfterTheWaitForAnEarlierRunsComponent)
{
    std::fflush(stdout);
    const pid_t earlier = fork();
    if (earlier == 0) {
        ::pause();
        _exit(0);
    }
    ASSERT_GT(earlier, 0);
    CComponentRun::started(earlier, QStringLiteral("earlier.vmexe"));
    FakeClock clock;
    clock.onSleep = [&](int) {
        if (clock.steadyMs() != 0)
            return;
        // Meanwhile the Wait was settled, and the earlier component ends.
        patchDocument(kQueue + "1/", R"({"State": "Complete", "Result": {"MessageId": "Success"}})");
        ::kill(earlier, SIGKILL);
        ::waitpid(earlier, nullptr, 0);
    };
    walk({kOwnWaitSecond}, false, "OS Administrator", "Idle");
    EXPECT_EQ(slept(clock), 5000) << "one look at the earlier component, and no Wait";
    EXPECT_EQ(stateOf(1), "Complete");
}

} // namespace
