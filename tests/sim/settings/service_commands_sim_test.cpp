// The register, start and stop commands against vsksim on krt.json, each with
// a scripted service manager: who refuses what over seeded pages (the
// request state, the self-update flag, the queued mode, the mode and the
// verify marker, the firmware gate), the paths through the service's status
// codes on a virtual clock, the REST lock held while the stop signal goes
// out, ServiceState at the end, and the staging directory REGISTER makes.
#include "ns_sim_fixture.h"

#include "cregistercommandexecutor.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"
#include "fakeclock.h"
#include "logrecords.h"
#include "qtprint.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace rest_sim;

namespace {

// The manager resource whose FirmwareVersion SetUp() reads and seed() rewrites.
const std::string kManager = "/redfish/v1/Managers/1/";
// Written by seed() for rows that want the firmware gate to fail; other rows get back the version
// read in SetUp().
const std::string kOldFirmware = "Vsk 4 v2.20";

// A service manager that answers the scripted status codes in turn (the
// last one from then on) and records what was asked of it.
class ScriptedManager : public CRIZeredServiceManager
{
public:
    // Needs at least one code: with an empty list, at() in getServiceStatus() throws
    // std::out_of_range on the first query.
    explicit ScriptedManager(std::vector<int> codes) : statuses(std::move(codes)) {}

    int getServiceStatus() override
    {
        calls.push_back("status");
        // The index is clamped to the last element, while next goes on counting. With {10, 9, 8}
        // the first three queries give 10, 9 and 8, and a fourth gives 8 again.
        const int code = statuses.at(std::min(next, statuses.size() - 1));
        ++next;
        return code;
    }
    int startService() override { return record("start", startResult); }
    int stopService() override
    {
        // Sampled inside the call itself, since the lock matters at the moment the signal goes
        // out; by the time execute() returns it may have been released.
        lockHeldAtStop = restLockHeld();
        return record("stop", 0);
    }
    int installService(QString) override { return record("install", installResult); }
    int unInstallService() override { return record("uninstall", 0); }

    std::vector<int> statuses;
    size_t next = 0;
    // What startService() returns; the start test uses 1 for a service that could not be started.
    int startResult = 0;
    int installResult = 0;
    // Stays false when no stop signal is sent, which lets the stop test compare it directly with
    // whether one was expected.
    bool lockHeldAtStop = false;
    // The calls in the order they came, status queries included, so a test can check both what was
    // asked and that nothing was.
    std::vector<std::string> calls;

private:
    int record(const char* call, int result)
    {
        // Recorded before the result is returned, so a call scripted to fail still appears in the
        // list.
        calls.push_back(call);
        return result;
    }
    // Another open file of the lock cannot take it while the command holds it.
    static bool restLockHeld()
    {
        // flock() locks belong to the open file description, so opening the file afresh makes the
        // probe conflict with the command's lock even within one process. Without O_CREAT a
        // missing lock file fails to open and counts as not held.
        const int fd = ::open("/tmp/vskrest.lock", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        // LOCK_NB makes the probe return at once instead of waiting for the command that is
        // calling it, which would hang the test. If the probe does get the lock, closing the
        // descriptor gives it up again.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }
};

typedef std::vector<std::string> Lines;

struct Outcome
{
    // No row expects -1, so a result that was not filled in cannot pass for a real one.
    int result = -1;
    Lines console;
};

std::vector<std::string> calls(std::initializer_list<const char*> names)
{
    // Builds std::string elements from the literals so that the list compares by text with
    // ScriptedManager::calls.
    return std::vector<std::string>(names.begin(), names.end());
}

class ServiceCommandsSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        // Read before seed() first overwrites it, so that the genuine version can be put back for
        // rows whose gate is to pass.
        firmware_ = document(kManager)["FirmwareVersion"].asString();
    }

    // The pages as the commands find them: root and Settings members (JSON
    // text), the firmware gate failing, the queued-update mode decided.
    void seed(const std::string& root, const std::string& settings, bool oldFirmware = false)
    {
        // Members that are not named keep their value, so a row must name those an earlier row of
        // the same test may have changed.
        patchDocument(kRoot, root);
        patchDocument(kSettings, settings);
        Json::Value manager = document(kManager);
        // Written in both cases, so the old version seeded for one row does not carry over into
        // the next.
        manager["FirmwareVersion"] = oldFirmware ? kOldFirmware : firmware_;
        setDocument(kManager, redfish_sim::compact(manager));
        // A new object for the newly seeded pages. It is null before the first seed(), and the
        // command helpers dereference it, so a command has to be built after seed().
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    }
    // A task in progress in the update task queue: the update mode 78.
    void queuedUpdateInProgress()
    {
        // Call this after seed(), which replaces ris_ and may set the same flag. The flag and the
        // queue have to be in place before checkUpdateMode() is asked on the new object.
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
        seedQueue({R"({"Command": "ApplyUpdate", "State": "InProgress"})"});
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
        ASSERT_EQ(ris_->checkUpdateMode(), 78);
    }
    void queuedModeWithEmptyQueue()
    {
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
        seedQueue({});
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
        // The same flag as in the helper above, but with nothing in the queue the mode is 74
        // instead of 78.
        ASSERT_EQ(ris_->checkUpdateMode(), 74);
    }

    QSharedPointer<ScriptedManager> manager(std::vector<int> statuses)
    {
        // Returns the concrete type so that a test can script the start and install results
        // beforehand and read the recorded calls afterwards.
        return QSharedPointer<ScriptedManager>(new ScriptedManager(std::move(statuses)));
    }
    QSharedPointer<CCommandExecutor> startCommand(QSharedPointer<CRIZeredServiceManager> m, bool queued = false)
    {
        // The queued mode is passed in as a flag here, so the start test needs no seeded queue for
        // it.
        return QSharedPointer<CCommandExecutor>(new CStartCommandExecutor(false, false, m, *adapter_, *ris_, queued));
    }
    QSharedPointer<CCommandExecutor> stopCommand(QSharedPointer<CRIZeredServiceManager> m)
    {
        return QSharedPointer<CCommandExecutor>(new CStopCommandExecutor(false, false, m, *adapter_, *ris_));
    }
    QSharedPointer<CCommandExecutor>
    registerCommand(QSharedPointer<CRIZeredServiceManager> m,
                    const CRegisterCommandExecutor::Options& options = CRegisterCommandExecutor::Options())
    {
        // The nested start command shares the manager m, so its status queries and its start call
        // land in the same list and use up the same scripted codes as those of the registration.
        return QSharedPointer<CCommandExecutor>(new CRegisterCommandExecutor(
            false, false, m, startCommand(m), QStringLiteral("/opt/krt/bin/krt"), *adapter_, *ris_, options));
    }

    // Runs the command on the virtual clock, its console lines kept.
    Outcome run(const QSharedPointer<CCommandExecutor>& command)
    {
        Outcome out;
        // Capturing starts just before execute(), so output from seeding does not mix with the
        // command's. Only one capture of stdout may be open at a time; the matching
        // GetCapturedStdout() ends it before the next run.
        testing::internal::CaptureStdout();
        out.result = command->execute();
        for (const std::string& line : consoleLines(testing::internal::GetCapturedStdout()))
            out.console.push_back(line);
        return out;
    }
    static Lines consoleLines(const std::string& text)
    {
        // Splits at newlines and keeps blank lines in the middle: "a\n\nb" gives "a", "" and "b".
        // A final newline adds no empty entry, and empty text gives no lines at all.
        Lines found;
        std::string line;
        for (char c : text) {
            if (c == '\n') {
                found.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // Keeps text after the last newline, so a message printed without one is still compared.
        if (!line.empty())
            found.push_back(line);
        return found;
    }
    std::string serviceState() { return document(kRoot)["ServiceState"].asString(); }

    // Declared before ris_, which is built on it, so that ris_ is destroyed first.
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> ris_;
    std::string firmware_;
    // Keeps the requested sleeps in milliseconds. There is one clock per test, so tests that check
    // sleeps clear the list before running each row.
    FakeClock clock_;
};

// These texts are compared as whole console lines, so a change of wording in the commands has to
// be made here too.
const char* const kAccepted = "KRT Service accepted the stop request successfully";
const char* const kNotRunning = "KRT is not running as a service";
const char* const kStopped = "KRT Service stopped successfully";
const char* const kAlreadyRunning = "KRT Service is already running";
const char* const kOnDemand = "This operation is not allowed as the mode is onDemand";

} // namespace

TEST_F(ServiceCommandsSim, RegisterIsRefusedWhileARequestRunsUnlessItIsPendingOrTheProgramUpdatesItself)
{
    struct Row
    {
        const char* requestStatus;
        bool selfUpdate;
        bool oldFirmware;
        bool refused;
    };
    // Idle, Pending, Staged and InstallFailed do not count as a running request. The self-update
    // flag excuses Installing but not Staging, and the lower-case "installing" is refused just as
    // the others are, with the message echoing the status as seeded.
    const Row rows[] = {
        {"Idle", false, false, false},
        {"Pending", false, false, false},
        {"Staged", false, false, false},
        {"InstallFailed", false, false, false},
        {"Staging", false, false, true},
        {"Activating", false, false, true},
        {"installing", false, false, true},
        {"Installing", true, false, false},
        {"Staging", true, false, true},
        // The gate failing: no refusal test and no Mode read.
        {"Staging", false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.requestStatus) + (r.selfUpdate ? " self-update" : "")
                     + (r.oldFirmware ? " old" : ""));
        // Gives for example {"Mode": "OnDemand", "IsSelfUpdate": true}. On demand, an accepted
        // registration has nothing to install, which tells it apart from the row where the mode is
        // not read.
        seed(std::string(R"({"Mode": "OnDemand", "IsSelfUpdate": )") + (r.selfUpdate ? "true" : "false") + "}",
             std::string(R"({"RequestStatus": ")") + r.requestStatus + "\"}", r.oldFirmware);
        // Only the old-firmware row uses these codes: 10 leads to the installation, 9 lets the
        // nested start command start the service, and 8 confirms that it runs.
        auto m = manager({10, 9, 8});
        const Outcome out = run(registerCommand(m));
        if (r.refused) {
            // Register and stop answer 14 when a running request refuses them, whereas the start
            // command answers 1.
            EXPECT_EQ(out.result, 14);
            EXPECT_EQ(out.console, Lines{"Current deploy status is " + std::string(r.requestStatus)
                                         + ". Register command is not allowed"});
            EXPECT_TRUE(m->calls.empty());
        } else if (r.oldFirmware) {
            // Installed and started whatever the mode says.
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(m->calls, calls({"status", "install", "status", "start", "status"}));
            EXPECT_EQ(out.console, (Lines{"KRT Service started successfully", "Registration successful"}));
        } else {
            // On demand: nothing to install or start.
            EXPECT_EQ(out.result, 0);
            EXPECT_TRUE(m->calls.empty());
            EXPECT_EQ(out.console, Lines{"Registration successful"});
        }
    }
}

TEST_F(ServiceCommandsSim, StartIsRefusedWhileARequestRunsAndOnDemandUnlessAVerificationWaits)
{
    struct Row
    {
        const char* what;
        const char* requestStatus;
        // Excuses a request in the state Installing, as it does for the register command.
        bool selfUpdate;
        // Handed to the command as its queued flag. It lifts the refusal during Staging, but it
        // also takes away the exception that lets an on-demand start through for a due
        // verification.
        bool queued;
        const char* mode;
        // Compared without regard to case: "AUTOVERIFY" lets an on-demand start through just as
        // "autoVerify" does.
        const char* verify;
        bool oldFirmware;
        std::string refusal; // empty: it goes on and finds the service running
    };
    const std::string staging = "Current deploy status is Staging. start command is not allowed";
    // Activating does not stop a start here, although it does refuse a registration.
    const Row rows[] = {
        {"idle, auto", "Idle", false, false, "AutoStage", "noAutoVerify", false, ""},
        {"pending", "Pending", false, false, "AutoDeploy", "noAutoVerify", false, ""},
        {"activating", "Activating", false, false, "AutoStage", "noAutoVerify", false, ""},
        {"staging", "Staging", false, false, "AutoStage", "noAutoVerify", false, staging},
        {"staging in the queued mode", "Staging", false, true, "AutoStage", "noAutoVerify", false, ""},
        {"installing itself", "Installing", true, false, "AutoStage", "noAutoVerify", false, ""},
        {"installing", "Installing", false, false, "AutoStage", "noAutoVerify", false,
         "Current deploy status is Installing. start command is not allowed"},
        {"on demand, verification due", "Idle", false, false, "OnDemand", "autoVerify", false, ""},
        {"on demand, verification due (case)", "Idle", false, false, "OnDemand", "AUTOVERIFY", false, ""},
        {"on demand, verification due, queued mode", "Idle", false, true, "OnDemand", "autoVerify", false, kOnDemand},
        {"on demand, nothing to verify", "Idle", false, false, "OnDemand", "noAutoVerify", false, kOnDemand},
        {"gate failing: no refusal, no mode", "Staging", false, false, "OnDemand", "noAutoVerify", true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seed(std::string(R"({"IsSelfUpdate": )") + (r.selfUpdate ? "true" : "false") + R"(, "Mode": ")" + r.mode
                 + R"(", "Verify": ")" + r.verify + "\"}",
             std::string(R"({"RequestStatus": ")") + r.requestStatus + "\"}", r.oldFirmware);
        // The service already runs, so a start that passes the checks ends with one message,
        // without a start call or a wait. The rows thus test the checks alone.
        auto m = manager({8});
        const Outcome out = run(startCommand(m, r.queued));
        if (r.refusal.empty()) {
            EXPECT_EQ(out.result, 0);
            EXPECT_EQ(out.console, Lines{kAlreadyRunning});
        } else {
            EXPECT_EQ(out.result, 1);
            EXPECT_EQ(out.console, Lines{r.refusal});
            // A refusal has to come before the service manager is asked anything.
            EXPECT_TRUE(m->calls.empty());
        }
    }
}

TEST_F(ServiceCommandsSim, StopIsRefusedWhileAQueuedOrBaselineRequestRunsAndSaysWhy)
{
    // Undecided leaves the queued-update flag off and does not ask for the mode beforehand. The
    // other two turn the flag on after seed() and differ in whether the queue holds a running
    // task.
    enum Mode { Undecided, QueuedInProgress, QueuedEmpty };
    struct Row
    {
        const char* what;
        const char* requestStatus;
        Mode mode;
        // Chooses the wording of a refusal while a queued update is installing: the administrator
        // is told about the queued update, the other requestor gets the general message with the
        // status. Both results are 14.
        const char* requestor;
        bool oldFirmware;
        Lines console;
        int result;
    };
    // clang-format off
    const Row rows[] = {
        {"idle", "Idle", Undecided, "OS Administrator", false, {kAccepted, kNotRunning}, 0},
        {"pending", "Pending", QueuedInProgress, "OS Administrator", false, {kAccepted, kNotRunning}, 0},
        {"activating in a queued update", "Activating", QueuedInProgress, "OS Administrator", false,
         {kAccepted, kNotRunning}, 0},
        {"staging, baseline mode", "Staging", Undecided, "OS Administrator", false,
         {"Current deploy status is Staging. stop command is not allowed"}, 14},
        {"staging, queue empty", "Staging", QueuedEmpty, "OS Administrator", false, {kAccepted, kNotRunning}, 0},
        {"installing, queued update, administrator", "Installing", QueuedInProgress, "OS Administrator", false,
         {"Stop command is not allowed when Vsk queued update is in progress"}, 14},
        {"installing, queued update, appliance", "Installing", QueuedInProgress, "ZKKembra", false,
         {"Current deploy status is Installing. stop command is not allowed"}, 14},
        {"gate failing", "Staging", Undecided, "OS Administrator", true, {kNotRunning}, 0},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The queued-update flag is reset to false for each row, because the helpers called below
        // turn it on and the setting would otherwise last into the next row.
        seed(std::string(R"({"Mode": "AutoStage", "OperationRequestor": ")") + r.requestor + "\"}",
             std::string(R"({"EnableVskQueuedUpdates": false, "RequestStatus": ")") + r.requestStatus + "\"}",
             r.oldFirmware);
        // These run after seed() because they replace its ris_, and before the command is built
        // from it.
        if (r.mode == QueuedInProgress)
            queuedUpdateInProgress();
        else if (r.mode == QueuedEmpty)
            queuedModeWithEmptyQueue();
        // Code 9 means there is nothing to signal, so an accepted stop ends at once with the "not
        // running" line. With the firmware gate failing, that line comes without the acceptance
        // before it.
        auto m = manager({9});
        const Outcome out = run(stopCommand(m));
        EXPECT_EQ(out.result, r.result);
        EXPECT_EQ(out.console, r.console);
        // A refused stop leaves the manager untouched; an accepted one has to query it.
        EXPECT_EQ(m->calls.empty(), r.result == 14);
    }
}

TEST_F(ServiceCommandsSim, StopOfAScheduledRequestWarnsThatTheScheduleWillNotRun)
{
    // The warning repeats DateTime as seeded and comes ahead of the acceptance. The schedule does
    // not refuse the stop, so the result is still 0.
    seed(R"({"Mode": "AutoDeploy"})",
         R"({"RequestStatus": "Scheduled", "Schedule": {"DateTime": "2026-03-04T05:06:07Z"}})");
    const Outcome out = run(stopCommand(manager({9})));
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.console, (Lines{"A deploy request has been Scheduled at 2026-03-04T05:06:07Z. Scheduled deploy "
                                  "request will not be processed when the service is stopped.",
                                  kAccepted, kNotRunning}));
}

TEST_F(ServiceCommandsSim, StopSignalsUnderTheRestLockWaitsForTheEndAndRecordsTheState)
{
    const std::string waiting = "Waiting for KRT Service to stop";
    const std::string busy =
        "KRT Service is performing an operation, Check the service status after the operation is completed";
    const std::string failed = "KRT Service could not be stopped";
    const std::string stopping = "KRT Service is running; stopping it";
    const std::string stillRunning =
        "The KRT Service has not stopped yet; it ends by itself once the installation under way has ended";
    struct Row
    {
        const char* what;
        const char* mode;
        // The first code is read before the signal, the second after the 20 s wait, and the rest
        // after one 10 s poll each. In {8, 13, 13, 13, 9} the 8 brings the signal, the first 13
        // starts the polling, and the third poll finds 9.
        std::vector<int> statuses;
        int result;
        Lines console;
        // The end of the service is recorded as Disabled in the mode OnDemand and as Stopped in
        // the others. Running is the seeded value, so it means that the command wrote no state.
        const char* state; // ServiceState afterwards
        int polls;         // the 10 s sleeps after the 20 s wait
    };
    // A service that still answers 13 after 30 polls (30 x 10 s = 300 s) gives result 0, since it
    // is still on its way to stopping. One that answers 8 again after the signal gives 1.
    const Row rows[] = {
        {"ends within the wait", "AutoStage", {8, 9}, 0, {kAccepted, stopping, kStopped}, "Stopped", 0},
        {"ends within the wait, on demand", "OnDemand", {8, 9}, 0, {kAccepted, stopping, kStopped}, "Disabled", 0},
        {"ends while polled",
         "AutoStage",
         {8, 13, 13, 13, 9},
         0,
         {kAccepted, stopping, waiting, kStopped},
         "Stopped",
         3},
        // Not stopped yet: said so, and the state is left to the service.
        {"still busy after 300 s",
         "AutoDeploy",
         {8, 13},
         0,
         {kAccepted, stopping, waiting, busy, stillRunning},
         "Running",
         30},
        {"runs on while polled", "AutoStage", {8, 13, 8}, 1, {kAccepted, stopping, waiting, failed}, "Running", 1},
        {"runs on after the wait", "AutoStage", {8, 8}, 1, {kAccepted, stopping, failed}, "Running", 0},
        {"not running", "OnDemand", {9}, 0, {kAccepted, kNotRunning}, "Disabled", 0},
        // Accepted only where a service takes the request.
        {"not installed",
         "AutoStage",
         {10},
         1,
         {"KRT is not registered as a service; there is no service to stop"},
         "Running",
         0},
        {"not installed, on demand", "OnDemand", {10}, 1, {kOnDemand}, "Running", 0},
        {"a start pending elsewhere", "OnDemand", {12}, 1, {kOnDemand}, "Running", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Starting from Running in each row makes it visible whether the command changed the
        // state.
        seed(std::string(R"({"ServiceState": "Running", "Mode": ")") + r.mode + "\"}", R"({"RequestStatus": "Idle"})");
        auto m = manager(r.statuses);
        clock_.sleeps.clear();
        // Created anew for each row, so a record from an earlier row cannot satisfy the checks
        // below.
        LogRecordCapture log;
        const Outcome out = run(stopCommand(m));
        EXPECT_EQ(out.result, r.result);
        EXPECT_EQ(out.console, r.console);
        EXPECT_EQ(serviceState(), r.state);
        // Only a service found running, code 8, gets a stop signal; the other first codes in the
        // table end the command without one.
        const bool signalled = r.statuses.front() == 8;
        EXPECT_EQ(std::count(m->calls.begin(), m->calls.end(), "stop"), signalled ? 1 : 0);
        EXPECT_EQ(m->lockHeldAtStop, signalled);
        // 20 s after the signal, with the lock free again, then 10 s polls.
        QList<int> sleeps;
        if (signalled)
            sleeps.append(20000);
        for (int i = 0; i < r.polls; ++i)
            sleeps.append(10000);
        EXPECT_EQ(clock_.sleeps, sleeps);
        // The log has the "stopped" record whenever the state was changed. That includes the
        // service that was not running to begin with, whose console says so instead.
        EXPECT_EQ(log.hasMessage("INFO", QString::fromLatin1(kStopped)), serviceState() != "Running");
        EXPECT_EQ(log.has("WARN", QStringLiteral("Failed to get details of KRT Service; KRT may not be registered")),
                  r.statuses.front() == 10);
    }
}

TEST_F(ServiceCommandsSim, StartStartsAnInstalledServiceAndChecksOnIt20sLater)
{
    const std::string failed = "Failed to start KRT Service";
    struct Row
    {
        const char* what;
        // The first code decides whether to start, the second is read after the wait: with {9, 8}
        // the service is started, 20 s pass, and 8 confirms it. A 12 at that point still counts as
        // success, with the advice to check later.
        std::vector<int> statuses;
        int startResult;
        int result;
        Lines console;
        // The wait follows only a start call that returned 0; after a failed call there is nothing
        // to wait for.
        bool waited;
    };
    // With a stop pending, code 13, the start gives result 1 and prints nothing on the console.
    const Row rows[] = {
        {"runs", {9, 8}, 0, 0, {"KRT Service started successfully"}, true},
        {"start under way",
         {9, 12},
         0,
         0,
         {"KRT Service accepted the start request successfully Check the service status after some time"},
         true},
        {"did not come up", {9, 9}, 0, 1, {failed}, true},
        {"could not be started", {9}, 1, 1, {failed}, false},
        {"already running", {8}, 0, 0, {kAlreadyRunning}, false},
        {"not installed",
         {10},
         0,
         1,
         {"Failed to get details of KRT Service; KRT may not be registered as a service"},
         false},
        {"a stop pending", {13}, 0, 1, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seed(R"({"Mode": "AutoStage"})", R"({"RequestStatus": "Idle"})");
        auto m = manager(r.statuses);
        m->startResult = r.startResult;
        clock_.sleeps.clear();
        const Outcome out = run(startCommand(m));
        EXPECT_EQ(out.result, r.result);
        EXPECT_EQ(out.console, r.console);
        EXPECT_EQ(clock_.sleeps, r.waited ? QList<int>{20000} : QList<int>{});
        // The row whose start fails is counted too, since the call is recorded whatever it
        // returns.
        EXPECT_EQ(std::count(m->calls.begin(), m->calls.end(), "start"), r.statuses.front() == 9 ? 1 : 0);
    }
}

TEST_F(ServiceCommandsSim, RegisterInstallsWhenNeededStartsUnlessToldNotToAndReportsTheFailingStep)
{
    struct Row
    {
        const char* what;
        const char* mode;
        // Lets the installation go ahead in the mode OnDemand. It does not extend to the nested
        // start command, which applies its own mode check: that row installs, is refused the
        // start, and ends with result 1.
        bool anyMode;
        bool skipStart;
        std::vector<int> statuses;
        // A failing code is passed on unchanged as the result of the registration, here 7.
        int installResult;
        int result;
        // An installed and running service is queried twice, once by the registration and once by
        // the nested start command. A start refused because of the mode adds no query, so that row
        // ends with "install".
        std::vector<std::string> calls;
        Lines console;
        // The 5 s pause follows a failed installation as well, so {5000} does not by itself mean
        // success.
        QList<int> sleeps; // 5 s after an installation, 20 s after a start
    };
    // clang-format off
    const Row rows[] = {
        {"fresh host", "AutoStage", false, false, {10, 9, 8}, 0, 0, calls({"status", "install", "status", "start", "status"}),
         {"KRT Service started successfully", "Registration successful"}, {5000, 20000}},
        {"installed and running", "AutoDeploy", false, false, {8}, 0, 0, calls({"status", "status"}),
         {"Service already registered", kAlreadyRunning, "Registration successful"}, {}},
        {"installed, stopped, install only", "OnDemand", true, true, {9}, 0, 0, calls({"status"}),
         {"Service already registered", "Registration successful"}, {}},
        {"fresh host, install only", "OnDemand", true, true, {10}, 0, 0, calls({"status", "install"}),
         {"Registration successful"}, {5000}},
        {"installation fails", "AutoStage", false, false, {10}, 7, 7, calls({"status", "install"}),
         {"Registration failed"}, {5000}},
        {"start refused on demand", "OnDemand", true, false, {10, 9}, 0, 1, calls({"status", "install"}),
         {kOnDemand, "Registration failed"}, {5000}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seed(std::string(R"({"Mode": ")") + r.mode + R"(", "Verify": "noAutoVerify"})", R"({"RequestStatus": "Idle"})");
        auto m = manager(r.statuses);
        m->installResult = r.installResult;
        clock_.sleeps.clear();
        CRegisterCommandExecutor::Options options;
        // Both options are set from the row each time, on an object made anew, so no row inherits
        // them from another.
        options.installInAnyMode = r.anyMode;
        options.skipStart = r.skipStart;
        const Outcome out = run(registerCommand(m, options));
        EXPECT_EQ(out.result, r.result);
        EXPECT_EQ(m->calls, r.calls);
        EXPECT_EQ(out.console, r.console);
        EXPECT_EQ(clock_.sleeps, r.sleeps);
    }
}

TEST_F(ServiceCommandsSim, RegisterMakesTheStagingDirectoryOnlyAsARealFolderOfItsOwn)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // Neither parent folder exists yet, so the command has to make the whole path.
    const QString fresh = scratch.filePath(QStringLiteral("a/b/staging"));
    const QString target = scratch.filePath(QStringLiteral("elsewhere"));
    const QString foreign = scratch.filePath(QStringLiteral("foreign"));
    const QString link = scratch.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QDir().mkpath(target));
    // The link leads to a real, existing folder, so a check that followed it would accept it.
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(QDir().mkpath(foreign));
    // Giving the folder to user 1 takes root rights; the ownership check below likewise expects
    // user 0 for a folder the command made.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 1, 1), 0);
    struct Row
    {
        const char* what;
        QString folder;
        int installResult;
        bool made;
    };
    // The second row uses a path of its own, so the folder left by the first cannot pass for one
    // made after the failed installation.
    const Row rows[] = {
        {"after a registration", fresh, 0, true},
        {"after a failed one too", fresh + QStringLiteral("2"), 1, true},
        {"never a link", link, 0, false},
        {"never another owner's folder", foreign, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The path goes into the JSON text without escaping, so it must contain no quote or
        // backslash.
        seed(R"({"Mode": "AutoStage", "StagingDirectory": ")" + r.folder.toStdString() + "\"}",
             R"({"RequestStatus": "Idle"})");
        auto m = manager({10, 9, 8});
        m->installResult = r.installResult;
        LogRecordCapture log;
        run(registerCommand(m));
        struct stat st
        {};
        // lstat() looks at the link itself, so a link to a folder is not taken for one. The fields
        // of st are read only after the call has succeeded. The foreign folder does exist, but its
        // owner is user 1, so it counts as not made.
        const bool isFolder =
            ::lstat(QFile::encodeName(r.folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0;
        EXPECT_EQ(isFolder, r.made);
        if (r.made) {
            // The mask includes the setuid, setgid and sticky bits, so the mode has to be exactly
            // 0700 and not merely contain it.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        EXPECT_EQ(log.anyContains(QStringLiteral("The staging directory is not created")), !r.made);
    }
    // Checks the far end of the link as well: a refusal must not have left anything inside the
    // folder it points to.
    EXPECT_TRUE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ServiceCommandsSim, EachCommandRefusesANullServiceManager)
{
    // The empty objects change no members, but the call is needed: it creates ris_, which the
    // command helpers dereference.
    seed("{}", "{}");
    const QSharedPointer<CRIZeredServiceManager> none;
    const std::string message = "Uninitialized pointer of type CRIZeredServiceManagerSharedPtr";
    // Building the command is enough to throw; nothing is executed.
    EXPECT_EQ(thrownBy([&] { startCommand(none); }), message);
    EXPECT_EQ(thrownBy([&] { stopCommand(none); }), message);
    EXPECT_EQ(thrownBy([&] {
                  // The nested start command gets a real manager. With a null one its own
                  // constructor would throw the same message first, and the check in the register
                  // command would go untested.
                  CRegisterCommandExecutor(false, false, none, startCommand(manager({9})), QString(), *adapter_, *ris_);
              }),
              message);
}
