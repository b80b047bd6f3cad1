// The walk of the update task queue with the installed krt in the stand-in
// host, its components blocking until the test releases them. One walk at a
// time: while a walk's first component runs, a second deploy is refused with
// one line and touches nothing, the status still answers, and the first walk
// goes on to the end; a killed walk leaves the lock to the next run. And a
// final entry write that fails is tried again, or written by the next run.
// The service's stop (krtd stop, the init script's) lets the component under
// way finish and starts nothing after it, ends every wait at once and resets
// nothing; a Wait it cut short, or one a killed service left, runs again in
// full at the next start; and a component a killed service left running is
// waited for before the next walk touches the staging folder.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"
#include "walkshell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kRefusal = "Another Krt run is working on the update task queue; try again when it ends";

// The blocking component, then one that ends at once.
const std::string kEntries = R"([
  {"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";

// Shell functions inside: the walk's (walkshell.h), the service's log and
// stop, the pages, the PATCHes.
const std::string kHelpers = e2e::kWalkShell + std::string(R"SH(
krtlog() { cat /var/tmp/krt/krtservice_*.log 2>/dev/null; }
logged() { krtlog | grep -qF "$1"; }
root() { vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' \
  '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}' | python3 -c 'import json, sys
root, settings = (json.loads(line)["document"] for line in sys.stdin)
print("ServiceState=" + root["ServiceState"]); print("MessageID=" + settings.get("MessageID", ""))'
  [ -e /var/run/krtd.pid ] && echo pidfile || echo no-pidfile
}
downloads() { vsksimctl '{"cmd":"counters"}' | python3 -c 'import json, sys
print(json.load(sys.stdin)["counters"].get("named", {}).get("repository.requests", 0))'; }
# The init script $1 has sent its signal: it pauses between its looks at
# the service, or has ended.
signal_sent() { pgrep -P "$1" -x sleep >/dev/null || hb_ended "$1"; }
# Stops the service with the init script, running $1 once the signal went;
# the service has 30 s to end, or it is killed.
krtd_stop() {
  sh /opt/krt/scripts/krtd stop >/tmp/stop.out 2>&1 &
  k=$!
  until_true signal_sent $k; eval "${1:-:}"
  n=0
  while kill -0 $k 2>/dev/null; do
    n=$((n + 1)); [ $n -le 300 ] || { echo "no end within 30 s"; kill -9 "$(cat /var/run/krtd.pid)"; break; }
    sleep 0.1
  done
  rc=0; wait $k || rc=$?; echo "stop-exit=$rc"; cat /tmp/stop.out
}
programs_called() {
  python3 -c 'import json, sys
for line in open(sys.argv[1]): print(json.loads(line)["program"].rsplit("/", 1)[-1])' "$S/vmexe/calls"
}
report() {
  echo @@calls; programs_called
  echo @@entries; for n in 1 2; do entry $n; done
  echo @@patches; vsksimctl '{"cmd":"requests","method":"PATCH"}' | python3 -c 'import json, sys
for r in json.load(sys.stdin)["requests"]:
    if "/UpdateTaskQueue/" in r["path"]: print(r["path"].rstrip("/").rsplit("/", 1)[-1], json.loads(r.get("body") or "{}").get("State"))'
}
)SH");

class QueueWalk : public ::testing::Test
{
protected:
    void SetUp() override { seed(kEntries); }
    // SETS: more make-queue-seed --set values.
    void seed(const std::string& entries, const std::string& mode = "AutoDeploy",
              const std::vector<std::string>& sets = {})
    {
        if (folder_.empty())
            folder_ = e2e::makeTempFolder("queuewalk");
        ASSERT_FALSE(folder_.empty());
        std::vector<std::string> options{"--set", "root.Mode=" + mode};
        for (const std::string& set : sets)
            options.insert(options.end(), {"--set", set});
        const Outcome made = e2e::makeQueueSeed(folder_, entries, options, "seed.json");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // CLOCKSCALE: a krt whose waits last that Nth of their length (1: the
    // shipped one).
    std::map<std::string, std::string> inHost(const std::string& script, int clockScale = 1)
    {
        std::vector<std::string> args{"--seed", folder_ + "/seed.json"};
        if (clockScale != 1)
            args.insert(args.end(), {"--clock-scale", std::to_string(clockScale)});
        args.insert(args.end(), {"--", "/bin/sh", "-c", "REFUSAL=" + e2e::quoted(kRefusal) + "\n" + kHelpers + script});
        run_ = e2e::enter(args);
        EXPECT_EQ(run_.status, 0) << run_.output;
        return e2e::sections(run_.output);
    }

    std::string folder_;
    Outcome run_;
};

std::vector<Json::Value> entries(const std::map<std::string, std::string>& s)
{
    return e2e::documentsIn(s.at("entries"));
}

// The two entries' State and, where one is given, Result.MessageId.
void expectEntries(const std::map<std::string, std::string>& s,
                   const std::vector<std::pair<std::string, std::string>>& expected)
{
    const std::vector<Json::Value> docs = entries(s);
    ASSERT_EQ(docs.size(), expected.size()) << s.at("entries");
    for (size_t n = 0; n < docs.size(); ++n) {
        EXPECT_EQ(docs[n]["State"], expected[n].first) << "entry " << n + 1;
        if (!expected[n].second.empty()) {
            EXPECT_EQ(docs[n]["Result"]["MessageId"], expected[n].second) << "entry " << n + 1;
        }
    }
}

TEST_F(QueueWalk, MustShowADeployWhileTheServiceWalksIsRefusedAndTheWalkEndsInOrder)
{
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
echo @@staging; ls /tmp/krt/stagingdirectory
echo @@deploy; krt -deploy; echo "exit=$?"
echo @@status; krt -status >/dev/null; echo "exit=$?"
echo @@staging after; ls /tmp/krt/stagingdirectory
touch "$S/vmexe/release"
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("deploy")), (std::vector<std::string>{kRefusal, "exit=1"})) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("status")), std::vector<std::string>{"exit=0"}) << "the status does not wait";
    EXPECT_FALSE(s.at("staging").empty());
    EXPECT_EQ(s.at("staging after"), s.at("staging")) << "the running component's files are untouched";
    EXPECT_EQ(e2e::lines(s.at("calls")), (std::vector<std::string>{"blocker.vmexe", "second.vmexe"}));
    const std::vector<Json::Value> docs = entries(s);
    ASSERT_EQ(docs.size(), 2u) << s.at("entries");
    EXPECT_EQ(docs[0]["State"], "Complete");
    EXPECT_EQ(docs[0]["Result"]["MessageId"], "Success");
    EXPECT_EQ(docs[1]["State"], "Complete");
    EXPECT_EQ(e2e::lines(s.at("patches")),
              (std::vector<std::string>{"1 InProgress", "1 Complete", "2 InProgress", "2 Complete"}));
}

TEST_F(QueueWalk, MustShowASecondDeployIsRefusedAndAKilledWalkLeavesTheLockToTheNextRun)
{
    const auto s = inHost(R"SH(
krt -deploy > /tmp/first.out 2>&1 &
first=$!
until_true component_runs
echo @@second; krt -deploy; echo "exit=$?"
{ kill -9 $first; wait $first; } 2>/dev/null
# The killed run's component is orphaned; it goes too.
kill -9 "$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["pid"])' "$S/vmexe/calls")"
echo @@third; krt -deploy > /tmp/third.out 2>&1; echo "exit=$?"; echo "refusals=$(grep -cF "$REFUSAL" /tmp/third.out)"
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("second")), (std::vector<std::string>{kRefusal, "exit=1"})) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("third")), (std::vector<std::string>{"exit=0", "refusals=0"}))
        << "the next run is not refused";
    const std::vector<Json::Value> docs = entries(s);
    ASSERT_EQ(docs.size(), 2u) << s.at("entries");
    // The killed run's entry is an interrupted one; the next run goes on.
    EXPECT_EQ(docs[0]["State"], "Exception");
    EXPECT_EQ(docs[0]["Result"]["MessageId"], "UpdateFailed");
    EXPECT_EQ(docs[1]["State"], "Complete");
    EXPECT_EQ(e2e::lines(s.at("calls")), (std::vector<std::string>{"blocker.vmexe", "second.vmexe"}));
}

TEST_F(QueueWalk, MustShowAFinalEntryWriteThatFailsEndsCompleteInTheSameRunOrTheNext)
{
    seed(R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}}
])");
    const auto s = inHost(R"SH(
fail_next() { vsksimctl --quiet "{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"count\":$3,\"method\":\"PATCH\",\"path\":\"$Q/$1/\",\"status\":$2}"; }
calls() { [ "$(wc -l < "$S/vmexe/calls" 2>/dev/null || echo 0)" -ge "$1" ]; }
component_ended() { ! kill -0 "$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readline())["pid"])' "$S/vmexe/calls")" 2>/dev/null; }
krt -deploy > /tmp/first.out 2>&1 &
first=$!
# Entry 1 marked: its final write meets one 503 and is tried again.
until_true calls 1
fail_next 1 503 1
touch "$S/vmexe/release"
until_true component_ended
# Entry 2 marked: its final write meets 503 twenty times, more than its
# retries (a minute of pauses, a second on this clock) take.
until_true calls 2
fail_next 2 503 20
touch "$S/vmexe/release"
wait $first
echo @@kept; [ -s /var/tmp/krt/queueoutcomes.json ] && echo kept; state 2
vsksimctl --quiet '{"cmd":"clear_faults"}'
echo @@next; krt -deploy > /tmp/next.out 2>&1; echo "exit=$?"
[ -e /var/tmp/krt/queueoutcomes.json ] || echo "record gone"
report
)SH",
                          60);
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("kept")), (std::vector<std::string>{"kept", "InProgress"})) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("next")), (std::vector<std::string>{"exit=0", "record gone"})) << run_.output;
    const std::vector<Json::Value> docs = entries(s);
    ASSERT_EQ(docs.size(), 2u) << s.at("entries");
    for (const Json::Value& doc : docs) {
        EXPECT_EQ(doc["State"], "Complete") << doc;
        EXPECT_EQ(doc["Result"]["MessageId"], "Success") << doc;
    }
    // Each 503 answered a write that the sim did not take: one and a retry
    // for entry 1; six tries, then the next run's write, for entry 2.
    std::vector<std::string> patches{"1 InProgress", "1 Complete", "1 Complete", "2 InProgress"};
    patches.insert(patches.end(), 7, "2 Complete");
    EXPECT_EQ(e2e::lines(s.at("patches")), patches);
    EXPECT_EQ(e2e::lines(s.at("calls")), (std::vector<std::string>{"first.vmexe", "second.vmexe"}));
}

// ---- The service's stop

TEST_F(QueueWalk, MustShowAStopDuringAComponentLetsItFinishAndStartsNoOther)
{
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
before=$(downloads)
echo @@stop; krtd_stop 'touch "$S/vmexe/release"'
echo @@root; root
echo @@downloads; [ "$(downloads)" = "$before" ] && echo none-after-the-first
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("stop")), std::vector<std::string>{"stop-exit=0"}) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("root")),
              (std::vector<std::string>{"ServiceState=Stopped", "MessageID=VskQueuedUpdatePending", "no-pidfile"}));
    EXPECT_EQ(e2e::lines(s.at("downloads")), std::vector<std::string>{"none-after-the-first"}) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("calls")), std::vector<std::string>{"blocker.vmexe"});
    expectEntries(s, {{"Complete", "Success"}, {"Pending", ""}});
    EXPECT_EQ(e2e::lines(s.at("patches")), (std::vector<std::string>{"1 InProgress", "1 Complete"}));
}

// A Wait of 90 s and then a component, on a clock ten times as fast: stopped
// 3 s into the Wait by the init script, or killed then; the next start runs
// the Wait again in full before the component.
TEST_F(QueueWalk, MustShowAWaitCutShortByAStopOrAKillRunsAgainInFullAtTheNextStart)
{
    seed(R"([
  {"command": "Wait", "wait": "90"},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])");
    struct Row
    {
        const char* name;
        const char* stop;
    };
    for (const Row& row :
         {Row{"krtd stop", "krtd_stop"},
          Row{"SIGKILL", "p=$(cat /var/run/krtd.pid); kill -9 $p; until_true hb_ended $p; echo killed"}}) {
        SCOPED_TRACE(row.name);
        const auto s = inHost(std::string(R"SH(
service_start || exit 1
until_true logged "Processing wait request, waiting for 90 number of seconds"
sleep 0.3
echo @@stop; )SH") + row.stop + R"SH(
echo @@after stop; state 1; state 2; [ -s "$S/vmexe/calls" ] && echo installed || echo nothing-installed; root
service_start || exit 1
until_true logged "a wait not done to its end runs again"
sleep 2
echo @@restarted; state 1; [ -s "$S/vmexe/calls" ] && echo installed || echo nothing-installed
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH",
                              10);
        ASSERT_EQ(run_.status, 0) << run_.output;
        EXPECT_EQ(e2e::lines(s.at("stop")),
                  std::vector<std::string>{std::string(row.stop) == "krtd_stop" ? "stop-exit=0" : "killed"})
            << run_.output;
        const bool stopped = std::string(row.stop) == "krtd_stop";
        const Outcome after{0, s.at("after stop")};
        std::vector<std::string> shown{"InProgress", "Pending", "nothing-installed"};
        if (stopped)
            shown.insert(shown.end(), {"ServiceState=Stopped", "MessageID=VskQueuedUpdatePending", "no-pidfile"});
        for (const std::string& line : shown)
            EXPECT_TRUE(e2e::has(after, line)) << line << "\n" << after.output;
        // 2 s on this clock are 20 of the Wait's 90.
        EXPECT_EQ(e2e::lines(s.at("restarted")), (std::vector<std::string>{"InProgress", "nothing-installed"}));
        expectEntries(s, {{"Complete", "Success"}, {"Complete", "Success"}});
        EXPECT_EQ(e2e::lines(s.at("calls")), std::vector<std::string>{"second.vmexe"});
    }
}

// Waits that a stop ends at once: another agent's entry, polled every 30 s
// for up to an hour; and the reset a finished component asks for at the
// walk's end, which a stopped service does not ask for.
TEST_F(QueueWalk, MustShowAStopDuringTheWaitForAnotherAgentOrBeforeTheResetEndsTheServiceAndResetsNothing)
{
    struct Row
    {
        const char* name;
        const char* entries;
        const char* mode;
        const char* until;   // what shows the walk has reached the point to stop at
        const char* release; // run once the stop was sent
        const char* first;   // entry 1 afterwards
        const char* messageId;
    };
    const Row rows[] = {
        {"another agent's entry",
         R"([{"agents": ["Bmc"], "state": "InProgress", "filename": "bmc.zip"},
             {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}])",
         "AutoDeploy", "logged 'Wait for the component bmc.zip to be updated'", ":", "InProgress",
         "VskQueuedUpdatePending"},
        {"a reset due at the end",
         R"([{"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "1"]}}])",
         "AutoDeployReboot", "component_runs", "touch \"$S/vmexe/release\"", "Complete",
         "VskQueuedUpdateRebootRequired"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seed(row.entries, row.mode);
        const auto s = inHost(std::string(R"SH(
service_start || exit 1
until_true )SH") + row.until + "\necho @@stop; krtd_stop '"
                              + row.release + R"SH('
echo @@root; root
echo @@entry 1; state 1
echo @@reboots; cat "$S/reboots" 2>/dev/null || true
)SH");
        ASSERT_EQ(run_.status, 0) << run_.output;
        EXPECT_EQ(e2e::lines(s.at("stop")), std::vector<std::string>{"stop-exit=0"}) << run_.output;
        EXPECT_EQ(e2e::lines(s.at("root")),
                  (std::vector<std::string>{"ServiceState=Stopped", std::string("MessageID=") + row.messageId,
                                            "no-pidfile"}));
        EXPECT_EQ(e2e::lines(s.at("entry 1")), std::vector<std::string>{row.first});
        EXPECT_EQ(s.at("reboots"), "") << "no reset asked for";
    }
}

// The appliance's reset waits for its request to reach InstalledPendingReboot;
// a stop during that wait keeps the reset from being asked for. Started
// again in the same boot, once the request is there, the service asks for it.
TEST_F(QueueWalk, MustShowAResetAStopKeptFromBeingAskedIsAskedForAtTheNextStartInTheSameBoot)
{
    seed(R"([{"command": "ResetServer"}])", "AutoDeployReboot",
         {"root.OperationRequestor=ZKKembra", "settings.RequestStatus=Installing"});
    const auto s = inHost(R"SH(
service_start || exit 1
until_true logged "KRT will Wait for 30 seconds"
echo @@stop; krtd_stop
echo @@stopped; state 1; cat "$S/reboots" 2>/dev/null || true
vsksimctl --quiet '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/","patch":{"RequestStatus":"InstalledPendingReboot"}}'
service_start || exit 1
echo @@restarted; HOST_REBOOT_WAIT=20 wait_reboot_request >/dev/null && echo reset-asked
service_stop || exit 1
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("stop")), std::vector<std::string>{"stop-exit=0"}) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("stopped")), std::vector<std::string>{"InProgress"}) << "no reset asked for yet";
    EXPECT_EQ(e2e::lines(s.at("restarted")), std::vector<std::string>{"reset-asked"}) << run_.output;
}

// The reset a finished component asks for, kept from being asked by a stop,
// is asked for at the next start in the same boot, also where the pages hold
// the stamp of an earlier boot's reset.
TEST_F(QueueWalk, MustShowAResetAStopKeptAtTheWalksEndIsAskedForAtTheNextStartInTheSameBoot)
{
    seed(R"([{"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "1"]}}])",
         "AutoDeployReboot", {"root.LastBootUptime=\"20200101000000\""});
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
echo @@stop; krtd_stop 'touch "$S/vmexe/release"'
echo @@stopped; cat "$S/reboots" 2>/dev/null || true
service_start || exit 1
echo @@restarted; HOST_REBOOT_WAIT=20 wait_reboot_request >/dev/null && echo reset-asked
service_stop || exit 1
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("stop")), std::vector<std::string>{"stop-exit=0"}) << run_.output;
    EXPECT_EQ(s.at("stopped"), "") << "no reset asked for by the stopped service";
    EXPECT_EQ(e2e::lines(s.at("restarted")), std::vector<std::string>{"reset-asked"}) << run_.output;
}

// The service killed while its component runs leaves the component running;
// the service started again at once waits for it: nothing else runs and the
// staging folder keeps its files until it has ended. Then the entry is
// settled as an interrupted one and the walk goes on.
TEST_F(QueueWalk, MustShowAServiceKilledDuringAComponentWaitsForItBeforeTheNextOne)
{
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
ls -R /tmp/krt/stagingdirectory > /tmp/staging.before
p=$(cat /var/run/krtd.pid); kill -9 $p; until_true hb_ended $p
service_start || exit 1
until_true logged "started by an earlier Krt run (pid"
sleep 1
echo @@during; programs_called
ls -R /tmp/krt/stagingdirectory | cmp -s - /tmp/staging.before && echo staging-untouched
state 1
touch "$S/vmexe/release"
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("during")),
              (std::vector<std::string>{"blocker.vmexe", "staging-untouched", "InProgress"}))
        << run_.output;
    EXPECT_EQ(e2e::lines(s.at("calls")), (std::vector<std::string>{"blocker.vmexe", "second.vmexe"}));
    expectEntries(s, {{"Exception", "UpdateFailed"}, {"Complete", "Success"}});
}

// The component a killed service left running works from the staging
// folder: clearing it, a stage and the offline deploy refuse, name the
// component and its pid, and change neither the folder nor the request.
TEST_F(QueueWalk, MustShowTheClearingTheStageAndTheOfflineDeployRefuseWhileAKilledServicesComponentRuns)
{
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
p=$(cat /var/run/krtd.pid); kill -9 $p; until_true hb_ended $p
# A baseline request, and a queue that cannot be read: the stage's road.
vsksimctl --quiet '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/","patch":{"UriBaseline":"http://10.0.0.5/b.iso","RequestStatus":"Pending","MessageID":"Seeded"}}'
vsksimctl --quiet '{"cmd":"fault","name":"redfish_status","status":200,"body":"{not json","method":"GET","path":"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=."}'
ls -AR /tmp/krt/stagingdirectory > /tmp/staging.before
echo @@clear; krt -clearstaging; echo "exit=$?"
echo @@stage; krt -stage; echo "exit=$?"
echo @@offline; KESTREL=1 krt -deploy offlinehighsecurity; echo "exit=$?"
echo @@after; ls -AR /tmp/krt/stagingdirectory | cmp -s - /tmp/staging.before && echo staging-untouched
ls -A /var/tmp/krt/stagingdirectory 2>/dev/null
vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}' | python3 -c 'import json, sys
d = json.load(sys.stdin)["document"]; print(d["RequestStatus"], d["MessageID"])'
touch "$S/vmexe/release"
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    const std::string start = "The component blocker.vmexe started by an earlier Krt run (pid ";
    const std::string end = ") still runs from the staging folder; try again when it ends";
    for (const char* command : {"clear", "stage", "offline"}) {
        SCOPED_TRACE(command);
        const std::vector<std::string> console = e2e::lines(s.at(command));
        ASSERT_EQ(console.size(), 2u) << run_.output;
        const std::string& line = console.front();
        ASSERT_GT(line.size(), start.size() + end.size()) << line;
        EXPECT_EQ(line.substr(0, start.size()), start) << line;
        EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
        const std::string pid = line.substr(start.size(), line.size() - start.size() - end.size());
        EXPECT_EQ(pid.find_first_not_of("0123456789"), std::string::npos) << line;
        EXPECT_EQ(console.back(), "exit=1");
    }
    EXPECT_EQ(e2e::lines(s.at("after")), (std::vector<std::string>{"staging-untouched", "Pending Seeded"}))
        << run_.output;
}

// A component package of make-package's FOLDER/NAME --layout vmexe, with
// ENTRIES (name, content) added after its own; stored as symbolic links by a
// Unix zip with LINKS.
void makePackage(const std::string& folder, const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& entries, bool links = false)
{
    const std::string path = folder + "/" + name;
    const Outcome made = e2e::run({kSource + "/devhost/lib/make-package", path, "--layout", "vmexe"});
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<std::string> argv{"/usr/bin/python3", "-c", R"PY(import sys, zipfile
links = sys.argv[2] == "links"
with zipfile.ZipFile(sys.argv[1], "a") as z:
    for name, data in zip(sys.argv[3::2], sys.argv[4::2]):
        info = zipfile.ZipInfo(name)
        if links:
            info.create_system = 3
            info.external_attr = 0o120777 << 16
        z.writestr(info, data)
)PY",
                                  path, links ? "links" : "files"};
    for (const auto& [entry, content] : entries)
        argv.insert(argv.end(), {entry, content});
    const Outcome added = e2e::run(argv);
    ASSERT_EQ(added.status, 0) << added.output;
}

// The entry's State and Result.MessageId, one line.
const std::string kEntryOutcome = R"SH(
outcome() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$1/\"}" | python3 -c 'import json, sys
d = json.load(sys.stdin)["document"]; print(d["State"], d.get("Result", {}).get("MessageId"))'; }
)SH";

// Hidden entries of a package are unpacked and installed with it; the
// clearing afterwards takes them and leaves only Krt's mark.
TEST_F(QueueWalk, MustShowAnArchiveWithDotEntriesInstallsAndTheClearingLeavesOnlyTheMark)
{
    makePackage(folder_, "bun.zip", {{".hidden", "h"}, {".git/config", "c"}, {"sub/.dotfile", "d"}});
    seed(R"([{"component": {"filename": "bun.zip", "file": ")" + folder_ + R"(/bun.zip"}}])");
    const auto s = inHost(kEntryOutcome + R"SH(
ST=/tmp/krt/stagingdirectory
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"; outcome 1
echo @@clear; krt -clearstaging; echo "exit=$?"; ls -A $ST
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("deploy")), (std::vector<std::string>{"exit=0", "Complete Success"})) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("clear")),
              (std::vector<std::string>{"Cleared Staging directory", "exit=0", ".krtstaging"}))
        << run_.output;
}

// A package refused for an entry that is a link is a file at fault: its
// entry says so, not with an empty result.
TEST_F(QueueWalk, APackageWithALinkEntryGivesItsEntryTheInvalidFileId)
{
    makePackage(folder_, "linked.zip", {{"pointer", "/etc/shadow"}}, true);
    seed(R"([{"component": {"filename": "linked.zip", "file": ")" + folder_ + R"(/linked.zip"}}])");
    const auto s = inHost(kEntryOutcome + R"SH(
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"; outcome 1
echo @@calls; cat "$S/vmexe/calls" 2>/dev/null | wc -l
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("deploy")), (std::vector<std::string>{"exit=1", "Exception UpdateInvalidFile"}))
        << run_.output;
    EXPECT_EQ(e2e::lines(s.at("calls")), std::vector<std::string>{"0"}) << "nothing of it ran";
}

// A FIFO where the walk reads its kept outcomes is no file to read: the walk
// goes on past it (an open that waited for a writer would hold it for good).
TEST_F(QueueWalk, AFifoWhereTheWalkReadsItsOutcomesNeverHoldsIt)
{
    seed(R"([{"component": {"filename": "plain.zip", "make": ["--layout", "vmexe"]}}])");
    const auto s = inHost(kEntryOutcome + R"SH(
mkdir -p /var/tmp/krt; mkfifo /var/tmp/krt/queueoutcomes.json
echo @@deploy; timeout 60 krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"; outcome 1
echo @@log; grep -c 'Not reading /var/tmp/krt/queueoutcomes.json: it is no regular file' /var/tmp/krt/krt_1.log
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("deploy")), (std::vector<std::string>{"exit=0", "Complete Success"})) << run_.output;
    EXPECT_NE(e2e::lines(s.at("log")), std::vector<std::string>{"0"}) << "the planted file is named";
}

} // namespace
