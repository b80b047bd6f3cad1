// The automatic cycle and the self-update test, one run at a time through
// service_probe in the stand-in host, on krt.json with Krt registered and a
// seeded update task queue: what the cycle decides from the tool's Mode, the
// request state and the requestor, what it leaves of the reboot options after
// a completed update, and what a failed completion of an interrupted
// installation leaves out.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using e2e::has;
using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
// Reaches the shell in the host as $0, which the script prelude stores as PROBE.
const std::string kProbe = SERVICE_PROBE_PATH;

// The two queues differ only in the task's state. Tests that need a repository without the file
// rely on fw.zip not being there.
const std::string kPending = R"([{"state": "Pending", "component": {"filename": "fw.zip"}}])";
const std::string kComplete = R"([{"state": "Complete", "component": {"filename": "fw.zip"}}])";

// Runs SCRIPT in the stand-in host on a seed of krt.json with Krt registered,
// the queue ENTRIES and the page members SETS ("root.Mode=AutoDeploy").
// $PROBE is the probe; "pages" prints the root and Settings as vsksim holds
// them, "log" the service's log.
Outcome inHost(const std::string& entries, const std::vector<std::string>& sets, const std::string& script)
{
    // The folder only carries the seed file into the host. It is removed on both ways out after
    // this point, so a new early return has to remove it too.
    const std::string folder = e2e::makeTempFolder("krt-automode-e2e");
    if (folder.empty())
        return Outcome{-1, "no temporary folder"};
    const std::string seed = folder + "/seed.json";
    // $1 is the entries, which the seed maker reads from its input.
    std::vector<std::string> make = {"/bin/sh", "-c", "e=$1; shift; printf '%s' \"$e\" | \"$0\" \"$@\"",
                                     kSource + "/devhost/lib/make-queue-seed", entries};
    // Each member becomes a "--set" pair. In the small shell above, $0 is the seed maker and $1
    // the entries; after the shift "$@" holds these pairs, then "-" for standard input and the
    // path of the seed. Values thus pass as single arguments, and JSON with spaces and quotes
    // needs no escaping.
    for (const std::string& set : sets) {
        make.push_back("--set");
        make.push_back(set);
    }
    make.push_back("-");
    make.push_back(seed);
    const Outcome made = e2e::run(make);
    // The seed maker's failure is returned as the run's own, with a prefix, so a test's first
    // check on the status prints the cause.
    if (made.status != 0) {
        e2e::removeTempFolder(folder);
        return Outcome{made.status, "make-queue-seed: " + made.output};
    }
    // The prelude and SCRIPT form one shell program. With "set -e" the first failing plain command
    // ends it, and its status becomes the run's status. The "@@" lines divide the output into the
    // parts that section() looks up by name.
    const Outcome run = e2e::enter({"--seed", seed, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c", R"SH(
set -e
PROBE=$0
pages() {
  for p in /redfish/v1/systems/1/zkkrt/ /redfish/v1/systems/1/zkkrt/settings/; do
    echo "@@page $p"; vsksimctl "{\"cmd\":\"resource\",\"path\":\"$p\"}"
  done
}
log() { echo "@@log"; cat /var/tmp/krt/*.log; }
requests() {
  echo "@@requests"
  vsksimctl '{"cmd":"requests","source":"channel"}' | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    print(r["method"], r["path"], r["status"])'
}
)SH" + script,
                                    kProbe});
    e2e::removeTempFolder(folder);
    return run;
}

// A name that was not printed gives an empty string. A test that expects some text to be absent
// must therefore have its script call pages, requests or log first, or it would pass on nothing.
std::string section(const Outcome& run, const std::string& name)
{
    const auto parts = e2e::sections(run.output);
    return parts.count(name) ? parts.at(name) : std::string();
}

// A member of a page as vsksim holds it.
Json::Value pageMember(const Outcome& run, const std::string& page, const std::string& member)
{
    // The page must be spelt as the prelude prints it, with the final slash, since it is part of
    // the section's name.
    return e2e::parseJson(section(run, "page " + page))["document"][member];
}

// Without a type an empty one is handed on; callers name a type where the level of the record is
// part of what they check.
bool logHolds(const Outcome& run, const std::string& text, const char* type = nullptr)
{
    return recordsHolding(QString::fromStdString(section(run, "log")), QString::fromStdString(text),
                          type ? QString::fromLatin1(type) : QString())
           > 0;
}

// A pending queue task, the tool's Mode, its request state and the requestor.
Outcome withRequest(const std::string& mode, const std::string& requestStatus, const std::string& requestor,
                    const std::string& script)
{
    // The queue is always the pending one, so what differs between callers is the tool's own
    // settings.
    return inHost(
        kPending,
        {"root.Mode=" + mode, "settings.RequestStatus=" + requestStatus, "root.OperationRequestor=" + requestor},
        script);
}

// The mode, state and requestor are used twice: as the seed and to build the refusal record
// expected in the log. The outcomes "0" and "1" mean here that neither the refusal nor the
// deployment may be logged; the numbers themselves are checked in
// TheDeploymentAloneGivesItsResult.
struct ArduneRow
{
    const char* name;
    std::string mode, requestStatus, requestor;
    // "refused", "deploy" (the factory is asked for a deployment) or a result.
    std::string outcome;
};

TEST(AutoMode, TheToolsModeTheRequestStateAndTheRequestorDecideTheDeployment)
{
    // The pairs of rows change one input at a time. AutoDeploy and Idle are refused for ZKKembra
    // but deployed for OS Administrator; InstalledPendingReboot is refused under AutoDeploy and
    // deployed under AutoDeployReboot.
    const std::vector<ArduneRow> rows = {
        {"auto deploy, idle, the appliance asks", "AutoDeploy", "Idle", "ZKKembra", "refused"},
        {"auto deploy, the administrator asks", "AutoDeploy", "Idle", "OS Administrator", "deploy"},
        {"auto deploy, staged", "AutoDeploy", "Staged", "ZKKembra", "deploy"},
        {"auto deploy, scheduled", "AutoDeploy", "Scheduled", "ZKKembra", "deploy"},
        {"auto deploy, installed pending reboot", "AutoDeploy", "InstalledPendingReboot", "ZKKembra", "refused"},
        {"auto deploy reboot, installed pending reboot", "AutoDeployReboot", "InstalledPendingReboot", "ZKKembra",
         "deploy"},
        {"auto stage", "AutoStage", "Staged", "ZKKembra", "0"},
        {"on demand", "OnDemand", "Staged", "OS Administrator", "1"},
    };
    for (const ArduneRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = withRequest(row.mode, row.requestStatus, row.requestor, "\"$PROBE\" cycle; log");
        ASSERT_EQ(run.status, 0) << run.output;
        // The pending task gives mode 76 in every row, so the differences that follow come from
        // the deployment decision and not from how the update was classified.
        EXPECT_TRUE(logHolds(run, "Mode of update is detected as 76.")) << run.output;
        const bool refusal = logHolds(run, "Operation Requestor is " + row.requestor + " and Request state is "
                                               + row.requestStatus + ", not starting deployment");
        // Comparing for equality checks both directions: the record must be there in refused rows
        // and must not be there in the others.
        EXPECT_EQ(refusal, row.outcome == "refused") << run.output;
        const bool asked = logHolds(run, "Performing deployment");
        EXPECT_EQ(asked, row.outcome == "deploy") << run.output;
        // The command the factory was asked for: DEPLOY (4) writes Verify
        // with its value, DEPLOYREBOOT (5) with its own lower-case record.
        const bool withReboot = row.mode == "AutoDeployReboot";
        // The two verify records differ in one letter's case, so the search has to respect case
        // for these expectations to tell the commands apart.
        EXPECT_EQ(logHolds(run, "successfully set verify field to autoVerify"), asked && !withReboot) << run.output;
        EXPECT_EQ(logHolds(run, "successfully set verify field to autoverify"), asked && withReboot) << run.output;
        EXPECT_EQ(logHolds(run, "Mode is not auto mode, exiting", "ERROR"), row.mode == "OnDemand") << run.output;
        EXPECT_EQ(logHolds(run, "auto mode is AutoStage : nothing to be done"), row.mode == "AutoStage") << run.output;
    }
}

// Mode and requestor are those that deploy in the test above, so the missing deployment is due to
// the queue: with queued updates off a pending task gives 75, with them on an empty queue gives
// 74.
TEST(AutoMode, OutsideTheQueuedModesTheCycleOnlyLogsTheMode)
{
    // Even an administrator's request in an automatic deploy mode starts no
    // deployment of a baseline.
    const struct
    {
        const char* name;
        std::string entries;
        bool queuedUpdates;
        std::string mode, record;
    } rows[] = {
        {"queued updates off", kPending, false, "75",
         "A legacy update is initiated on a VMWare system. Skipping the request"},
        {"queued updates on, the queue empty", "[]", true, "74",
         "No action needed, firmware deployment request is empty and Vsk queue is empty."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run =
            inHost(row.entries,
                   {"root.Mode=AutoDeploy", "root.OperationRequestor=OS Administrator",
                    std::string("settings.EnableVskQueuedUpdates=") + (row.queuedUpdates ? "true" : "false")},
                   "\"$PROBE\" cycle; log");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run, "cycle=ok")) << run.output;
        EXPECT_TRUE(logHolds(run, "Mode of update is detected as " + row.mode + ".")) << run.output;
        EXPECT_TRUE(logHolds(run, row.record, "INFO")) << run.output;
        // The mode record alone would not show that the cycle stopped there; this rules out that a
        // deployment was started after it.
        EXPECT_FALSE(logHolds(run, "Performing deployment")) << run.output;
    }
}

TEST(ServiceState, RunningIsWrittenOnlyWhenThePageHoldsAnotherStateInAnyCase)
{
    // The rows share one script and differ in the state held before it. For "RUNNING" the page
    // must still say "RUNNING" afterwards, so the comparison ignores case and the spelling is not
    // corrected.
    const struct
    {
        const char* held;
        bool written;
    } rows[] = {{"Stopped", true}, {"Running", false}, {"RUNNING", false}, {"running", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.held);
        const Outcome run =
            inHost("[]", {std::string("root.ServiceState=") + row.held}, "\"$PROBE\" running; pages; requests");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run, "running=0")) << run.output;
        // The status is part of the searched text, so only a write that was accepted counts. The
        // path ends right before it, which keeps a PATCH of the settings page from matching.
        const bool patched =
            section(run, "requests").find("PATCH /redfish/v1/systems/1/zkkrt/ 200") != std::string::npos;
        EXPECT_EQ(patched, row.written) << run.output;
        EXPECT_EQ(pageMember(run, "/redfish/v1/systems/1/zkkrt/", "ServiceState").asString(),
                  row.written ? "Running" : row.held);
    }
}

// Here the deployment step is called without the cycle around it, so the probe can print the value
// it returns. "autostage" in lower case shows that the mode is matched in any case, and a refusal
// and a mode that is not automatic both give 1.
TEST(AutoMode, TheDeploymentAloneGivesItsResult)
{
    const struct
    {
        const char* name;
        std::string mode, requestStatus, requestor, printed;
    } rows[] = {
        {"refused", "AutoDeploy", "Idle", "ZKKembra", "ardune=1"},
        {"auto stage", "autostage", "Staged", "ZKKembra", "ardune=0"},
        {"not automatic", "OnDemand", "Staged", "ZKKembra", "ardune=1"},
        // The queued walk runs: the repository lacks fw.zip, so the entry fails.
        {"asked of the factory", "AutoDeploy", "Idle", "OS Administrator", "ardune=86"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = withRequest(row.mode, row.requestStatus, row.requestor, "\"$PROBE\" reread ardune");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run, row.printed)) << run.output;
    }
}

// Unlike the tool's mode, the action is compared with its case: "ifneeded" is rewritten to
// "IfNeeded", while "IfNeeded" and "No" stay.
TEST(AutoMode, ACompletedUpdateLeavesOnlyIfNeededAndNoAsTheyStand)
{
    const struct
    {
        const char* action;
        bool rewritten;
    } rows[] = {{"Never", true},    {"Always", true},    {"Yes", true},
                {"ifneeded", true}, {"IfNeeded", false}, {"No", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        // The delay and the message are set to values that differ from those the rewrite writes,
        // so each member shows on its own whether it was touched.
        const std::string options = std::string(R"(settings.RebootOptions={"Action": ")") + row.action
                                    + R"(", "DelaySeconds": 300, "RebootMessage": "Administrator's own"})";
        // The tool's message id says the queue's completion was already seen.
        const Outcome run =
            inHost(kComplete, {options, "settings.MessageID=VskQueuedUpdateCompleted"}, "\"$PROBE\" cycle; pages; log");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run, "cycle=ok")) << run.output;
        EXPECT_TRUE(logHolds(run, "No action needed, Vsk queued firmware/software update is completed.")) << run.output;
        const Json::Value written = pageMember(run, "/redfish/v1/systems/1/zkkrt/settings/", "RebootOptions");
        // The options change as a whole or not at all: "Never" with 300 seconds becomes "IfNeeded"
        // with 60 and the standard message, while "No" keeps 300 and the administrator's text.
        if (row.rewritten) {
            EXPECT_EQ(written["Action"].asString(), "IfNeeded") << run.output;
            EXPECT_EQ(written["DelaySeconds"].asInt(), 60) << run.output;
            EXPECT_EQ(written["RebootMessage"].asString(), "Rebooting this server") << run.output;
        } else {
            EXPECT_EQ(written["Action"].asString(), row.action) << run.output;
            EXPECT_EQ(written["DelaySeconds"].asInt(), 300) << run.output;
            EXPECT_EQ(written["RebootMessage"].asString(), "Administrator's own") << run.output;
        }
    }
}

TEST(AutoMode, AFailedCompletionUnderTheRecoveryMarkerEndsTheCycleBeforeItsReads)
{
    // The script prepares an interrupted installation: the marker file, a settings file of
    // 1,100,000 bytes and the probe copied beside the installed program. The probe must be started
    // from that copy, not from $PROBE.
    const Outcome run = inHost(kPending, {"root.ServiceState=Stopped", "root.Mode=AutoDeploy"},
                               "mkdir -p /usr/local/krt; : > /usr/local/krt/krt_recovery.dat\n"
                               // A user settings file over the imports' bound.
                               "head -c 1100000 /dev/zero | tr '\\0' '#' > /usr/local/krt/krt_cfg.dat\n"
                               // Beside the installed program, whose registration files it needs.
                               "cp \"$PROBE\" /opt/krt/bin/; /opt/krt/bin/service_probe cycle; pages; requests; log");
    ASSERT_EQ(run.status, 0) << run.output;
    // The completion's restore of a settings file no import reads fails.
    EXPECT_TRUE(has(run, "cycle=ok")) << run.output;
    EXPECT_TRUE(logHolds(run, "Unable to import settings from backup")) << run.output;
    // The seeded state is still there, so the cycle ended before it could report the service as
    // running. The checks below add that nothing was patched and that neither the queue nor the
    // server settings were requested.
    EXPECT_EQ(pageMember(run, "/redfish/v1/systems/1/zkkrt/", "ServiceState").asString(), "Stopped");
    EXPECT_FALSE(logHolds(run, "Mode of update is detected as")) << run.output;
    const std::string requests = section(run, "requests");
    EXPECT_EQ(requests.find("PATCH"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("updatetaskqueue"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("zkserversettings"), std::string::npos) << requests;
}

// Both steps run in one process, in this order, so the cycle meets the stop that was already
// requested. Returning without work is no error: the probe still prints "cycle=ok".
TEST(AutoMode, ACycleAfterAStopStartsNoStepAndWritesNothing)
{
    const Outcome run = inHost(kPending, {"root.ServiceState=Stopped", "root.Mode=AutoDeploy"},
                               "\"$PROBE\" stop cycle; pages; requests; log");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "cycle=ok")) << run.output;
    EXPECT_FALSE(logHolds(run, "Mode of update is detected as")) << run.output;
    EXPECT_EQ(pageMember(run, "/redfish/v1/systems/1/zkkrt/", "ServiceState").asString(), "Stopped");
    // The service state and the absence of PATCH and POST are checked separately: the page shows
    // the final value, the request list would also reveal a write that failed or was later undone.
    const std::string requests = section(run, "requests");
    EXPECT_EQ(requests.find("PATCH"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("POST"), std::string::npos) << requests;
}

TEST(AutoMode, MustShowAnUnreadableQueueIsMode1AndLeavesTheRebootOptionsAlone)
{
    // Read as completed, the queue would have the reboot options rewritten.
    const std::string options =
        R"(settings.RebootOptions={"Action": "Never", "DelaySeconds": 300, "RebootMessage": "Administrator's own"})";
    // The queue holds a completed task on purpose, so its content, if it were used, would lead to
    // the rewrite. The fault is set before the probe starts and answers the expanded queue page
    // with 500.
    const Outcome run =
        inHost(kComplete, {options, "root.Mode=AutoDeploy"},
               "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":500,"
               "\"method\":\"GET\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.\"}'\n"
               "\"$PROBE\" cycle; pages; requests; log");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "cycle=ok")) << run.output;
    EXPECT_TRUE(logHolds(run, "Mode of update is detected as 1.")) << run.output;
    EXPECT_TRUE(logHolds(run, "Not able to determine the update mode", "ERROR")) << run.output;
    const std::string requests = section(run, "requests");
    // Proves that the fault was really met. Without it the test could also pass when the queue was
    // never asked for.
    EXPECT_NE(requests.find("GET /redfish/v1/UpdateService/UpdateTaskQueue/?$expand=. 500"), std::string::npos)
        << requests;
    EXPECT_EQ(requests.find("PATCH /redfish/v1/systems/1/zkkrt/settings/"), std::string::npos) << requests;
    // The seeded values must still be there, beside the missing PATCH: "Never" and 300, not the
    // "IfNeeded" and 60 of a completed update.
    const Json::Value kept = pageMember(run, "/redfish/v1/systems/1/zkkrt/settings/", "RebootOptions");
    EXPECT_EQ(kept["Action"].asString(), "Never");
    EXPECT_EQ(kept["DelaySeconds"].asInt(), 300);
}

// On the virtual clock of the probe; vsksim answers in real time.
TEST(AutoMode, MustShowAnUnreadableRootPollsEveryTwoMinutesWithOneLineACycle)
{
    // The page asks for an interval of 1 minute, but the root cannot be read, so the fallback of 2
    // minutes applies. Cycles at 0 and 120 seconds fit into a run of 180 and the next would fall
    // at 240, which gives two; an interval of 1 minute would give more.
    const Outcome run = inHost("[]", {"root.PollingIntervalInMinutes=1", "root.Mode=AutoDeploy"},
                               "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":500,"
                               "\"method\":\"GET\",\"path\":\"/redfish/v1/systems/1/zkkrt/\"}'\n"
                               "\"$PROBE\" poll 180; requests; log");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "poll=ok")) << run.output;
    // Each cycle reads the update task queue's page once, nothing else does.
    int cycles = 0;
    // rfind with position 0 tests whether the line starts with the text. The space after the path
    // keeps requests with a query, such as the expanded page, out of the count.
    for (const std::string& line : e2e::lines(section(run, "requests")))
        cycles += line.rfind("GET /redfish/v1/updateService/updatetaskqueue/ ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(cycles, 2) << section(run, "requests");
    const QString log = QString::fromStdString(section(run, "log"));
    // The log has to agree with the requests: two cycles started and two warnings, so one warning
    // for each cycle and no repeats within it.
    EXPECT_EQ(recordsHolding(log, QStringLiteral("Running automode")), 2) << log.toStdString();
    EXPECT_EQ(recordsHolding(log,
                             QStringLiteral("The polling interval cannot be used (PollingIntervalInMinutes could not "
                                            "be read from the root page); the next cycle follows in 2 minutes"),
                             QStringLiteral("WARN")),
              2)
        << log.toStdString();
}

// One combination of queue, page members and process id, with the answer expected from the probe.
// "live" and "dead" are placeholders for ids that exist only once the script is running.
struct SelfUpdateRow
{
    const char* name;
    std::string entries;
    std::vector<std::string> sets;
    // "live", "dead" or a number for ZKBXMPID.
    std::string pid;
    bool inProgress;
};

// InProgress is enough by itself, even with pid 0, and Completed rules a self-update out even with
// a running process. With None, the rows need IsSelfUpdate, a running process and one of two
// grounds: a pending queue with the administrator as requestor, or the request state Installing in
// any case.
TEST(SelfUpdate, TheStatusOrTheUpdateManagersProcessTellsWhetherTheProgramUpdatesItself)
{
    const std::string none = "root.SelfUpdateStatus=None";
    const std::string selfUpdate = "root.IsSelfUpdate=true";
    const std::string admin = "root.OperationRequestor=OS Administrator";
    const std::string kembra = "root.OperationRequestor=ZKKembra";
    const std::string installing = "settings.RequestStatus=Installing";
    const std::vector<SelfUpdateRow> rows = {
        {"in progress", "[]", {"root.SelfUpdateStatus=InProgress"}, "0", true},
        {"in progress, other case", "[]", {"root.SelfUpdateStatus=INPROGRESS"}, "0", true},
        {"another status", "[]", {"root.SelfUpdateStatus=Completed", selfUpdate, installing}, "live", false},
        {"none, no self-update", "[]", {none, "root.IsSelfUpdate=false", installing}, "live", false},
        {"queue and administrator, manager running", kPending, {none, selfUpdate, admin}, "live", true},
        {"queue and administrator, manager gone", kPending, {none, selfUpdate, admin, installing}, "dead", false},
        {"queue and administrator, pid 0", kPending, {none, selfUpdate, admin, installing}, "0", false},
        {"queue and administrator, pid -4", kPending, {none, selfUpdate, admin, installing}, "-4", false},
        {"installing, manager running", "[]", {none, selfUpdate, kembra, installing}, "live", true},
        {"installing in another case",
         "[]",
         {none, selfUpdate, kembra, "settings.RequestStatus=INSTALLING"},
         "live",
         true},
        {"staged, manager running", "[]", {none, selfUpdate, admin, "settings.RequestStatus=Staged"}, "live", false},
        {"queue, the appliance asks, installing", kPending, {none, selfUpdate, kembra, installing}, "live", true},
        {"installing, pid 0", "[]", {none, selfUpdate, kembra, installing}, "0", false},
    };
    for (const SelfUpdateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The pid is put in once the stand-in host's processes run.
        const std::string pid = row.pid == "live" ? "$L" : row.pid == "dead" ? "$D" : row.pid;
        // The id is patched into the page after the seed is loaded. It stands inside a
        // double-quoted shell string, so $L or $D is expanded there, and without JSON quotes, so
        // the page holds a number. The sleeper is killed after the probe has answered, since the
        // "live" rows need it until then.
        const Outcome run = inHost(row.entries, row.sets,
                                   "sleep 300 & L=$!; sh -c 'exit 0' & D=$!; wait $D\n"
                                   "vsksimctl --quiet \"{\\\"cmd\\\":\\\"resource\\\",\\\"path\\\":"
                                   "\\\"/redfish/v1/systems/1/zkkrt/\\\",\\\"patch\\\":{\\\"ZKBXMPID\\\":"
                                       + pid + "}}\"\n\"$PROBE\" selfupdate; kill $L");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(has(run, row.inProgress ? "selfupdate=1" : "selfupdate=0")) << run.output;
    }
}

} // namespace
