// The queued-update walk inside the stand-in host: the installed krt (or a
// probe building the factory's queued graphs) over queues seeded by
// devhost/lib/make-queue-seed, judged by vsksim's request log, the pages
// and entries afterwards, the console and the host's reboot requests. The
// installed krt runs on the moved clock: its 30 s polls pass in half a second.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

// Runs one shell script in the host for each walk and turns its text output into values the tests
// can compare. QueuedWalk::walk writes the entries, has a seed made from them, places BEFORE, the
// command, kReport and AFTER in one script, and cuts the output at its @@ headings into a Walked.
// The tests read PATCH bodies, pages and console lines from that Walked. The headings are the
// contract between script and accessors: a section renamed in kReport must be renamed where it is
// looked up.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/";
const std::string kRootPage = "/redfish/v1/systems/1/zkkrt/";
const std::string kSettingsPage = kRootPage + "settings/";
// The PATCH that claims an entry before Krt works on it. Tests compare it as parsed JSON, so the
// order of members and the spacing do not matter, but an extra member does.
const std::string kMarking = R"({"State":"InProgress","ResultLog":"!KRT!"})";
const std::string kHint = "Set the krt service mode to autodeployreboot using command krt -set "
                          "mode=autodeployreboot or issue krt -deployreboot ondemand command";

// After COMMAND: its exit status, every PATCH as "PATH BODY", the pages, the
// entries (all read by one Python on vsksim's control socket), the reboot
// requests, the probe's log and what the script adds.
const std::string kReport = R"SH(
echo "exit=$status"
python3 -c '
import json, os, socket, sys
stream = socket.socket(socket.AF_UNIX)
stream.connect(os.environ["VSKSIM_CONTROL"])
stream = stream.makefile("rw")
def ask(request):
    stream.write(json.dumps(request) + "\n")
    stream.flush()
    return json.loads(stream.readline())
def doc(name, path):
    print("@@" + name)
    print(json.dumps(ask({"cmd": "resource", "path": path}).get("document")))
print("@@patches")
for r in ask({"cmd": "requests", "method": "PATCH"})["requests"]:
    print(r["path"], json.dumps(json.loads(r.get("body") or "{}"), separators=(",", ":")))
doc("root", "/redfish/v1/systems/1/zkkrt/")
doc("settings", "/redfish/v1/systems/1/zkkrt/settings/")
for n in range(1, int(sys.argv[1]) + 1):
    doc("entry %d" % n, "/redfish/v1/UpdateService/UpdateTaskQueue/%d/" % n)
' "$ENTRIES"
echo @@reboots; cat /run/devhost/reboots 2>/dev/null || true
echo @@boot; date -d "@$(($(cat /run/devhost/boottime) / 1000000))" +%Y%m%d%H%M%S
echo @@log; cat /tmp/probe.log 2>/dev/null || true
)SH";

// The result of one walk. The accessors look sections up with at(), so a script that died before
// its report makes them throw, which fails the test, instead of passing on empty text.
struct Walked
{
    // Kept whole beside the sections, because console lines are searched in it and failure
    // messages print it.
    Outcome run;
    std::map<std::string, std::string> s;
    // Path and body of the PATCH requests to whatever page, in the order of the request log; the
    // per-page accessors below filter this list and keep its order.
    std::vector<std::pair<std::string, Json::Value>> patches;

    // Matches the path exactly, trailing slash included. Index 0 of the result is the first PATCH
    // that page received, and an empty result means that it received none.
    std::vector<Json::Value> patchesOf(const std::string& path) const
    {
        std::vector<Json::Value> bodies;
        for (const auto& patch : patches)
            if (patch.first == path)
                bodies.push_back(patch.second);
        return bodies;
    }
    // Entries count from 1 in the order of the seed's JSON array, so entryPatches(2) asks for
    // ".../UpdateTaskQueue/2/", the array's second element.
    std::vector<Json::Value> entryPatches(int n) const { return patchesOf(kQueue + std::to_string(n) + "/"); }
    Json::Value page(const std::string& name) const { return e2e::parseJson(s.at(name)); }
    Json::Value entry(int n) const { return page("entry " + std::to_string(n)); }
    bool printed(const std::string& line) const { return e2e::has(run, line); }
    int reboots() const { return static_cast<int>(e2e::lines(s.at("reboots")).size()); }
    // Takes the first line that begins with "exit=", so "exit=1" gives 1, and -1 means that the
    // report was not reached. Scripts run as BEFORE therefore print their own statuses under other
    // words, such as "first=0"; an "exit=" there would be taken for the command's.
    int exitStatus() const
    {
        for (const std::string& line : e2e::lines(run.output))
            if (line.rfind("exit=", 0) == 0)
                return std::stoi(line.substr(5));
        return -1;
    }
    // The values written to one member of the settings page, oldest first. Bodies without the
    // member are skipped, so a test can demand that a value was written exactly once whatever else
    // was written there.
    std::vector<std::string> settingsWrites(const std::string& member) const
    {
        std::vector<std::string> values;
        for (const Json::Value& body : patchesOf(kSettingsPage))
            if (body.isMember(member))
                values.push_back(body[member].asString());
        return values;
    }
};

class QueuedWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("queuedwalk");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // COMMAND runs inside on the seed of ENTRIES (JSON) with the --set
    // values SETS; BEFORE runs first, AFTER last (its output at the end).
    Walked walk(const std::string& entries, const std::vector<std::string>& sets, const std::string& command,
                const std::string& before = "", const std::string& after = "")
    {
        // A test that walks several times reuses these two names: the entries are overwritten and
        // the seed is made again before the host starts, so a row does not see the queue the row
        // before it left.
        const std::string seed = folder_ + "/seed.json";
        std::ofstream(folder_ + "/entries.json") << entries;
        std::vector<std::string> argv{"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed"};
        for (const std::string& set : sets) {
            // Each value needs its own --set in front of it, and the two file names follow after
            // the options: entries in, seed out.
            argv.push_back("--set");
            argv.push_back(set);
        }
        argv.push_back(folder_ + "/entries.json");
        argv.push_back(seed);
        Walked walked;
        const Outcome made = e2e::run(argv);
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
        // void and this one returns the Walked.
        EXPECT_EQ(made.status, 0) << made.output;
        // The report's Python reads entry pages 1 to this number, so the count has to come from
        // the same JSON the seed is made of.
        const int count = static_cast<int>(e2e::parseJson(entries).size());
        // status=$? must come directly after the command: a line between them would replace the
        // status the tests judge. BEFORE runs in the same shell, so a heading it prints last also
        // collects the command's output, up to the next heading.
        walked.run = e2e::enter(
            {"--seed", seed, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
             "ENTRIES=" + std::to_string(count) + "\n" + before + "\n" + command + "\nstatus=$?\n" + kReport + after});
        walked.s = e2e::sections(walked.run.output);
        // The index operator gives an empty section when the report is missing, so the loop then
        // does nothing and the test's own checks show the failure with the output.
        for (const std::string& line : e2e::lines(walked.s["patches"])) {
            // The first blank ends the path, and everything after it is the body, which may hold
            // blanks itself, as a ResultLog does.
            const std::size_t blank = line.find(' ');
            walked.patches.emplace_back(line.substr(0, blank), e2e::parseJson(line.substr(blank + 1)));
        }
        return walked;
    }

    std::string folder_;
};

Json::Value json(const std::string& text)
{
    return e2e::parseJson(text);
}

// Krt derives the boot time from the uptime, so it may lie a second off the
// host's record.
bool sameBoot(const std::string& recorded, const std::string& boot)
{
    // Both stamps are read as if they were UTC. That may not be their zone, but the same shift
    // applies to both and drops out of the difference. A stamp that is too short or has text after
    // the seconds gives -100, far from the time of a real boot.
    const auto seconds = [](const std::string& stamp) {
        std::tm tm{};
        const char* end = ::strptime(stamp.c_str(), "%Y%m%d%H%M%S", &tm);
        return end && *end == '\0' ? static_cast<long long>(::timegm(&tm)) : -100;
    };
    // Compared in seconds and not as text, because one second can change many digits:
    // 20240101000000 and 20231231235959 differ by 1 and count as the same boot.
    return std::llabs(seconds(recorded) - seconds(boot)) <= 1;
}

// A shell command that sets the variable for this one program. The log path has to be the one
// kReport prints as its "log" section.
std::string probe(const std::string& words)
{
    return std::string("QUEUED_PROBE_LOG=/tmp/probe.log ") + QUEUED_PROBE_PATH + " " + words;
}

// ---- Must show

TEST_F(QueuedWalk, MustShowOwnEntriesAreMarkedThenCompletedAndTheResetIsLeftToTheAdministrator)
{
    // One entry of another agent that is already done, then three of Krt's: a bundle that wants a
    // reboot, a tool that succeeds and a Wait. The reboot need comes from the middle of the queue,
    // so the end state shows that the later successes did not hide it.
    const Walked w = walk(R"([
  {"agents": ["Bmc"], "state": "Complete", "result": "Success", "component": {"filename": "bmc.zip"}},
  {"component": {"filename": "bundle.zip", "make": ["--layout", "bundle", "--outcome", "reboot"]}},
  {"component": {"filename": "tool.zip", "make": ["--layout", "vmexe", "--exit", "0"]}},
  {"command": "Wait", "wait": 1}
])",
                          {}, "krt -deploy");
    ASSERT_EQ(w.exitStatus(), 0) << w.run.output;
    // The finished entry belongs to another agent and must not be written to.
    EXPECT_TRUE(w.entryPatches(1).empty());
    for (int n : {2, 3, 4}) {
        SCOPED_TRACE(n);
        const std::vector<Json::Value> bodies = w.entryPatches(n);
        // A failed ASSERT leaves the whole test, so the [1] lookups after the loop are within
        // range.
        ASSERT_EQ(bodies.size(), 2u) << w.s.at("patches");
        EXPECT_EQ(bodies[0], json(kMarking));
    }
    const Json::Value bundle = w.entryPatches(2)[1];
    EXPECT_EQ(bundle["State"], "Complete");
    EXPECT_EQ(bundle["Result"]["MessageId"], "SystemResetRequired");
    // The final ResultLog carries the installation's own log, which is why these bodies are
    // searched for single lines, while the Wait entry, which installs nothing, can be compared as
    // a whole.
    EXPECT_NE(bundle["ResultLog"].asString().find("Component name : bundle.zip"), std::string::npos) << bundle;
    EXPECT_NE(bundle["ResultLog"].asString().find("Return Code : 1"), std::string::npos) << bundle;
    const Json::Value tool = w.entryPatches(3)[1];
    EXPECT_EQ(tool["State"], "Complete");
    EXPECT_EQ(tool["Result"]["MessageId"], "Success");
    EXPECT_NE(tool["ResultLog"].asString().find("Component tool.zip: update started"), std::string::npos) << tool;
    EXPECT_EQ(w.entryPatches(4)[1],
              json(R"({"State":"Complete","ResultLog":"!KRT!","Result":{"MessageId":"Success"}})"));

    EXPECT_EQ(w.page("settings")["MessageID"], "VskQueuedUpdateRebootRequired");
    // Equality with a list of one also demands that the mode was written a single time, not once
    // per component.
    EXPECT_EQ(w.settingsWrites("InstallOrStageOccurredViaMode"),
              std::vector<std::string>{"DeployedInOnDemandVskQueuedMode"});
    EXPECT_TRUE(sameBoot(w.page("root")["LastBootUptime"].asString(), e2e::lines(w.s.at("boot")).at(0)))
        << w.page("root") << w.s.at("boot");
    // krt -deploy may not reset the host, so the need shows up in the settings page and on the
    // console but not as a reboot request.
    EXPECT_EQ(w.reboots(), 0);
    EXPECT_TRUE(w.printed("Reset server request is not processed by KRT")) << w.run.output;
    EXPECT_TRUE(w.printed(kHint)) << w.run.output;
}

TEST_F(QueuedWalk, MustShowAFailedComponentStopsTheWalkBeforeItsReset)
{
    // Exit code 86 makes the entry an Exception and ends the walk, unlike the exit code 7 used
    // further down, which completes the entry with UpdateFailed and lets the walk go on.
    const Walked w = walk(R"([
  {"component": {"filename": "tool.zip", "make": ["--layout", "vmexe", "--exit", "86"]}},
  {"command": "ResetServer"}
])",
                          {}, "krt -deployreboot");
    EXPECT_EQ(w.exitStatus(), 1) << w.run.output;
    const std::vector<Json::Value> bodies = w.entryPatches(1);
    ASSERT_EQ(bodies.size(), 2u) << w.s.at("patches");
    EXPECT_EQ(bodies[1]["State"], "Exception");
    // No PATCH at all, not even the marking: the walk stopped before it claimed the ResetServer
    // entry. With -deployreboot a reset would have been allowed, so the missing reboot request
    // comes from the stop.
    EXPECT_TRUE(w.entryPatches(2).empty());
    EXPECT_EQ(w.entry(2)["State"], "Pending");
    // The stopped walk says so while Krt's reset is left undone.
    EXPECT_EQ(w.page("settings")["MessageID"], "VskQueuedUpdateFailed");
    EXPECT_EQ(w.reboots(), 0);
}

TEST_F(QueuedWalk, MustShowAFileNameLeavingTheStagingFolderIsRefusedBeforeAnyDownload)
{
    // The name would lead from the staging directory to its parent, /tmp/krt, which is the folder
    // the script lists afterwards. "|| echo none" gives the section a line to compare when grep
    // finds nothing.
    const Walked w =
        walk(R"([{"component": {"filename": "../evil.zip"}}])", {}, "krt -deploy", "",
             "echo @@outside; ls -A /tmp/krt | grep evil || echo none; echo @@counters\n"
             "vsksimctl '{\"cmd\":\"counters\"}' | python3 -c 'import json, sys; "
             "print(json.load(sys.stdin)[\"counters\"].get(\"named\", {}).get(\"repository.requests\", 0))'\n"
             "echo @@downloads; vsksimctl '{\"cmd\":\"requests\",\"method\":\"GET\"}' | grep -c "
             "ComponentRepository/evil || true");
    EXPECT_EQ(w.exitStatus(), 1) << w.run.output;
    const std::vector<Json::Value> bodies = w.entryPatches(1);
    // The entry is claimed first and refused afterwards, so the refusal is the second PATCH.
    ASSERT_EQ(bodies.size(), 2u) << w.s.at("patches");
    EXPECT_EQ(bodies[1],
              json(R"({"State":"Exception","ResultLog":"!KRT!","Result":{"MessageId":"UpdateBadParameter"}})"));
    // The script reads a counter that does not exist as 0, so a repository that was not asked for
    // anything gives 0 here.
    EXPECT_EQ(e2e::lines(w.s.at("counters")), std::vector<std::string>{"0"}) << w.run.output;
    EXPECT_EQ(e2e::lines(w.s.at("outside")), std::vector<std::string>{"none"}) << w.run.output;
    EXPECT_TRUE(w.printed("The component file name [../evil.zip] does not name a file of the staging directory"))
        << w.run.output;
}

// A component that reports a failure is no Exception: the walk goes on, so
// Krt's log says it where it happened, naming the file and the message id.
TEST_F(QueuedWalk, MustShowAFailedComponentIsAnErrorInKrtsLogAndTheWalkGoesOn)
{
    const Walked w = walk(R"([
  {"component": {"filename": "fail.zip", "make": ["--layout", "vmexe", "--exit", "7"]}},
  {"component": {"filename": "tool.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])",
                          {}, "krt -deploy", "", "echo @@krtlog; cat /var/tmp/krt/krt_*.log");
    // The command succeeds although a component failed, so the exit status alone would not tell an
    // administrator about it; the log record checked below does.
    EXPECT_EQ(w.exitStatus(), 0) << w.run.output;
    EXPECT_EQ(w.entry(1)["State"], "Complete");
    EXPECT_EQ(w.entry(1)["Result"]["MessageId"], "UpdateFailed");
    EXPECT_EQ(w.entry(2)["State"], "Complete");
    const QString log = QString::fromStdString(w.s.at("krtlog"));
    // Exactly one: the failure must be reported, and not once more by another layer that sees the
    // same result.
    EXPECT_EQ(recordsHolding(log,
                             QStringLiteral("The installation of component fail.zip failed with message id "
                                            "UpdateFailed"),
                             QStringLiteral("ERROR")),
              1)
        << w.s.at("krtlog");
    // The counterpart: the start of the same message with the other file name must not occur, so
    // the record is tied to the failure and not to installing as such.
    EXPECT_EQ(recordsHolding(log, QStringLiteral("The installation of component tool.zip")), 0);
}

// Either bound unreadable: the entry cannot be kept to its window, so it is
// not installed, and one warning names it and the value.
TEST_F(QueuedWalk, MustShowAnUnreadableStartAfterOrExpireLeavesTheEntryPendingAndInstallsNothing)
{
    struct Row
    {
        const char* key;   // make-queue-seed's
        const char* bound; // the entry's member
        const char* value;
    };
    // The first value names a day far in the future, so the entry would stay Pending even if the
    // value could be read. There the warning, not the State, proves that it was found unreadable.
    for (const Row& row :
         {Row{"start_after", "StartAfter", "01/01/2999 00:00"}, Row{"expire", "Expire", "not a date"}}) {
        SCOPED_TRACE(row.bound);
        const Walked w =
            walk(std::string(R"([{")") + row.key + R"(": ")" + row.value
                     + R"(", "component": {"filename": "bundle.zip", "make": ["--layout", "bundle"]}}])",
                 {}, "krt -deploy", "",
                 "echo @@esxcli; cat /run/devhost/calls/esxcli 2>/dev/null | grep -c 'software vib install' "
                 "|| true\n"
                 "echo @@krtlog; cat /var/tmp/krt/krt_*.log");
        // An entry that is not due is no failure of the run, so the command still ends with 0.
        EXPECT_EQ(w.exitStatus(), 0) << w.run.output;
        EXPECT_TRUE(w.entryPatches(1).empty()) << w.s.at("patches");
        EXPECT_EQ(w.entry(1)["State"], "Pending");
        // grep -c prints 0 when nothing matches, and also when the calls file does not exist
        // because esxcli was not run, so both cases give the one line expected here.
        EXPECT_EQ(e2e::lines(w.s.at("esxcli")), std::vector<std::string>{"0"}) << w.run.output;
        EXPECT_EQ(recordsHolding(QString::fromStdString(w.s.at("krtlog")),
                                 QStringLiteral("Queue entry /redfish/v1/UpdateService/UpdateTaskQueue/1/ is not due: "
                                                "its %1 \"%2\" does not read as a time")
                                     .arg(QString::fromLatin1(row.bound), QString::fromLatin1(row.value)),
                                 QStringLiteral("WARN")),
                  1)
            << w.s.at("krtlog");
    }
}

TEST_F(QueuedWalk, MustShowAnUnreadableQueueRefusesTheDeploymentsWithoutTheBaselineGraph)
{
    // Both commands must be refused alike, each with its own freshly seeded host.
    for (const std::string command : {"krt -deploy", "krt -deployreboot"}) {
        SCOPED_TRACE(command);
        // The fault has to be in place before the command starts, hence BEFORE. It names the GET
        // of the expanded queue. The single quotes keep the shell from replacing $expand with an
        // empty value, which would change the path.
        const Walked w = walk(R"([{"component": {"filename": "a.zip"}}])", {}, command,
                              "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":500,"
                              "\"method\":\"GET\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.\"}'",
                              "echo @@krtlog; cat /var/tmp/krt/krt_*.log");
        EXPECT_EQ(w.exitStatus(), 1) << w.run.output;
        EXPECT_TRUE(w.printed("Not able to determine the update mode: the management processor's task queue could "
                              "not be read"))
            << w.run.output;
        // Without a readable queue no entry may be claimed, even though the seed holds one that
        // could be installed.
        EXPECT_TRUE(w.entryPatches(1).empty()) << w.s.at("patches");
        EXPECT_EQ(w.reboots(), 0);
        const QString log = QString::fromStdString(w.s.at("krtlog"));
        // The first count proves that the mode was determined and logged. Only then do the two
        // counts of 0 mean that the run stopped early, and not that the log was empty or the wrong
        // file was read.
        EXPECT_GT(recordsHolding(log, QStringLiteral("Mode of update is detected as 1.")), 0) << w.s.at("krtlog");
        EXPECT_EQ(recordsHolding(log, QStringLiteral("Deployment not allowed")), 0) << w.s.at("krtlog");
        EXPECT_EQ(recordsHolding(log, QStringLiteral("Object creation successfull")), 0) << w.s.at("krtlog");
    }
}

// A component starts while Krt holds its channel devices, log files,
// database and REST lock: it gets none of them, only what the shell that
// started Krt handed on.
TEST_F(QueuedWalk, MustShowAComponentHoldsNoneOfKrtsDescriptors)
{
    // The shell lists its own descriptors before it starts Krt. $$ stays the shell's process
    // number although readlink runs as a child, so the list is what Krt could have inherited.
    const Walked w = walk(R"([{"component": {"filename": "tool.zip", "make": ["--layout", "vmexe"]}}])", {},
                          "krt -deploy", "echo @@shell; for f in /proc/$$/fd/*; do readlink \"$f\"; done",
                          "echo @@calls; cat /run/devhost/vmexe/calls");
    ASSERT_EQ(w.exitStatus(), 0) << w.run.output;
    const Json::Value call = json(w.s.at("calls"));
    ASSERT_TRUE(call.isObject()) << w.s.at("calls");
    const std::vector<std::string> inherited = e2e::lines(w.s.at("shell"));
    // Descriptors are compared by what they point at, not by number, since the same file may have
    // another number in another process.
    const auto among = [](const std::vector<std::string>& targets, const std::string& target) {
        return std::find(targets.begin(), targets.end(), target) != targets.end();
    };
    // What the component's parent held, less what the shell had already open, counts as Krt's own.
    std::vector<std::string> krts;
    for (const std::string& fd : call["parent_fds"].getMemberNames())
        if (!among(inherited, call["parent_fds"][fd].asString()))
            krts.push_back(call["parent_fds"][fd].asString());
    // This comes first so that the check after it means something: if Krt had none of these open
    // when the component started, finding none of them in the component would prove nothing. The
    // texts are parts of targets, because a socket's target also carries a number.
    for (const char* held : {"/vmfs/devices/char/vmkdriver/zkvsk-d0ccb", "/var/tmp/krt/krt_1.log", "krt.pdb",
                             "/tmp/vskrest.lock", "socket:"})
        EXPECT_TRUE(std::any_of(krts.begin(), krts.end(),
                                [held](const std::string& target) { return target.find(held) != std::string::npos; }))
            << held << "\n"
            << call;
    // Whatever is open in the component must not be one of Krt's targets; descriptors handed on
    // from the shell are allowed, because they were left out of the list above.
    for (const std::string& fd : call["fds"].getMemberNames())
        EXPECT_FALSE(among(krts, call["fds"][fd].asString()))
            << "the component holds Krt's " << call["fds"][fd] << " as " << fd << "\n"
            << call;
}

// ---- The walk's situations, each on its own queue

TEST_F(QueuedWalk, EachSituationPatchesItsDocumentAndDecidesTheOutcome)
{
    // One queue, the command run on it and what must be seen afterwards. Exit status and messageId
    // are separate outcomes: a refused component can end in exit 1 with a completed walk, and an
    // Exception entry met by the walk in exit 0 with a failed one.
    struct Row
    {
        std::string name;
        std::string entries;
        std::vector<std::string> sets;
        std::string command;
        int exit;                                        // krt: 0 for 0, else 1
        std::map<int, std::vector<std::string>> patches; // entry -> exact bodies; others none
        std::string messageId;
        std::vector<std::string> printed;
        int reboots;
    };
    // The MessageID texts the settings page may end with. They tell whether the walk reached the
    // end of the queue, and if it did not, what held it up.
    const std::string completed = "VskQueuedUpdateCompleted";
    const std::string rebootRequired = "VskQueuedUpdateRebootRequired";
    // A walk that stopped short with Krt's Wait entry left undone.
    const std::string stoppedAtFailure = "VskQueuedUpdateFailed";
    const std::string stoppedBeforeDue = "VskQueuedUpdatePending";
    // Put at the end of most queues as a probe for how far the walk came. A row that lists no
    // PATCH for it demands that the walk stopped earlier; one that lists kMarking and waitDone
    // demands that it went on to the end.
    const std::string wait = R"({"command": "Wait"})";
    const std::string waitDone = R"({"State":"Complete","ResultLog":"!KRT!","Result":{"MessageId":"Success"}})";
    // The closing PATCH of an entry that could not be carried out. failed("UpdateInvalidOS") gives
    // State Exception with that MessageId and a ResultLog holding just the marker, so it fits
    // entries that failed before an installer could write a log.
    const auto failed = [](const std::string& id) {
        return R"({"State":"Exception","ResultLog":"!KRT!","Result":{"MessageId":")" + id + R"("}})";
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"an expired own entry", R"([{"expire": -60, "component": {"filename": "a.zip"}}, )" + wait + "]", {},
         "krt -deploy", 0, {{1, {R"({"State":"Expired","ResultLog":"!KRT!"})"}}}, stoppedAtFailure,
         {"Component schedule expired for component a.zip, skip polling"}, 0},
        {"a future StartAfter stops the walk",
         R"([{"start_after": 3600, "expire": "", "component": {"filename": "a.zip"}}, )" + wait + "]", {},
         "krt -deploy", 0, {}, stoppedBeforeDue, {}, 0},
        {"another agent's future entry stops it too",
         R"([{"agents": ["Bmc"], "start_after": 3600, "component": {"filename": "b.zip"}}, )" + wait + "]", {},
         "krt -deploy", 0, {}, stoppedBeforeDue, {}, 0},
        {"a ResetServer after a failed Complete entry is canceled",
         R"([{"state": "Complete", "result": "UpdateFailed", "component": {"filename": "a.zip"}},
             {"command": "ResetServer"}, )" + wait + "]",
         {}, "krt -deployreboot", 1, {{2, {kMarking, R"({"State":"Canceled","ResultLog":"!KRT!","Result":{"MessageId":"UpdateCancelled"}})"}}},
         stoppedAtFailure, {"Skipping Reset server request as there are component failures"}, 0},
        {"another agent's ResetServer is left to it", R"([{"command": "ResetServer", "agents": ["Bmc"]}, )" + wait + "]",
         {}, "krt -deployreboot", 0, {}, stoppedBeforeDue,
         {"There is a Reboot action to be performed but not owned by KRT",
          "KRT is not performing the reboot, user needs to wait till the system is rebooted"},
         0},
        {"a UEFI-only entry stops the walk for a reset",
         R"([{"agents": ["Uefi"], "component": {"filename": "bios.zip"}}, )" + wait + "]", {}, "krt -deploy", 0, {},
         rebootRequired, {"Updating the component bios.zip requires reboot", kHint}, 0},
        {"a UEFI-only entry with deployreboot resets the server",
         R"([{"agents": ["Uefi"], "component": {"filename": "bios.zip"}}, )" + wait + "]", {}, "krt -deployreboot",
         0, {}, rebootRequired,
         {"There is a Component exists in the Vsk Repository which will be deployed by UEFI after a reboot.",
          "Processing reset server request"},
         1},
        {"an own ResetServer with deployreboot resets the server", R"([{"command": "ResetServer"}])", {},
         "krt -deployreboot", 0, {{1, {kMarking, kMarking}}}, completed, {"Processing reset server request"}, 1},
        {".ZIP in capitals is no VMware component", R"([{"component": {"filename": "TOOL.ZIP", "file": "/etc/hostname"}}])",
         {}, "krt -deploy", 1, {{1, {kMarking, failed("UpdateInvalidOS")}}}, completed,
         {"The component is not a VMWARE component : TOOL.ZIP"}, 0},
        {"a component for another agent", R"([{"component": {"filename": "a.zip", "agents": ["Bmc"]}}])", {},
         "krt -deploy", 1, {{1, {kMarking, failed("UpdateBadParameter")}}}, completed, {}, 0},
        {"a package the repository lacks", R"([{"component": {"filename": "missing.zip"}}])", {}, "krt -deploy", 1,
         {{1, {kMarking, failed("UpdateRepositoryUnavailable")}}}, completed,
         {"Downloading component missing.zip to staging directory failed"}, 0},
        {"ResetBmc is not carried out", R"([{"command": "ResetBmc"}, )" + wait + "]", {}, "krt -deploy", 1,
         {{1, {kMarking, failed("UpdateNotApplicable")}}}, stoppedAtFailure,
         {"Command is ResetBmc : command execution is not implemented"}, 0},
        {"an interrupted own installation is settled and the walk goes on",
         R"([{"state": "InProgress", "result_log": " !krt! was running", "component": {"filename": "a.zip"}}, )" + wait
             + "]",
         {}, "krt -deploy", 0,
         {{1, {R"({"State":"Exception","Result":{"MessageId":"UpdateFailed"}})"}}, {2, {kMarking, waitDone}}},
         completed, {}, 0},
        {"an own InProgress entry without the marker is left",
         R"([{"state": "InProgress", "result_log": "installing", "component": {"filename": "a.zip"}}])", {},
         "krt -deploy", 1, {{1, {"{}"}}}, completed, {}, 0},
        {"an own InProgress ResetServer after the reboot completes",
         R"([{"command": "ResetServer", "state": "InProgress", "result_log": "!KRT!"}])",
         {"root.LastBootUptime=\"20000101000000\""}, "krt -deploy", 0, {{1, {waitDone}}}, completed, {}, 0},
        // No boot since, but no reset Krt asked for either: it is carried
        // out as the run may, and the walk goes on.
        {"an own InProgress ResetServer Krt did not ask for is left to the administrator",
         R"([{"command": "ResetServer", "state": "InProgress", "result_log": "!KRT!"}, )" + wait + "]",
         {"root.LastBootUptime=\"29991231000000\""}, "krt -deploy", 0, {{1, {"{}"}}, {2, {kMarking, waitDone}}},
         completed, {"Reset server request is not processed by KRT", kHint}, 0},
        {"an own InProgress ResetServer Krt did not ask for is asked for with deployreboot",
         R"([{"command": "ResetServer", "state": "InProgress", "result_log": "!KRT!"}, )" + wait + "]",
         {"root.LastBootUptime=\"29991231000000\""}, "krt -deployreboot", 0, {{1, {"{}"}}, {2, {kMarking, waitDone}}},
         completed, {"Processing reset server request"}, 1},
        {"an unreadable boot record is no reboot",
         R"([{"command": "ResetServer", "state": "InProgress", "result_log": "!KRT!"}])",
         {"root.LastBootUptime=garbage"}, "krt -deploy", 0, {{1, {"{}"}}}, completed, {}, 0},
        {"an Exception entry stops the walk", R"([{"state": "Exception", "command": "Wait"}, )" + wait + "]", {},
         "krt -deploy", 0, {}, stoppedAtFailure, {}, 0},
        {"Canceled reads as unknown and stops the walk", R"([{"state": "Canceled", "command": "Wait"}, )" + wait + "]",
         {}, "krt -deploy", 0, {}, stoppedAtFailure, {}, 0},
        {"a later Complete entry replaces the reboot need",
         R"([{"state": "Complete", "result": "SystemResetRequired", "component": {"filename": "a.zip"}},
             {"state": "Complete", "result": "Success", "component": {"filename": "b.zip"}}, )" + wait + "]",
         {}, "krt -deploy", 0, {{3, {kMarking, waitDone}}}, completed, {}, 0},
        {"a last Complete entry needing a reboot",
         R"([{"state": "Complete", "result": "Success", "component": {"filename": "a.zip"}},
             {"state": "Complete", "result": "SystemResetRequired", "component": {"filename": "b.zip"}}, )" + wait + "]",
         {}, "krt -deploy", 0, {{3, {kMarking, waitDone}}}, rebootRequired, {kHint}, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Names the row in failures, since the rows share the same checks below.
        SCOPED_TRACE(row.name);
        const Walked w = walk(row.entries, row.sets, row.command);
        // Checked first because page() would otherwise throw on a missing section, and this way
        // the host's output is shown.
        ASSERT_TRUE(w.s.count("settings")) << w.run.output;
        EXPECT_EQ(w.exitStatus(), row.exit) << w.run.output;
        const int count = static_cast<int>(json(row.entries).size());
        for (int n = 1; n <= count; ++n) {
            // An entry the row does not list keeps an empty expectation and so must not be
            // patched. A row that lists entry 2 of three thereby also states that entries 1 and 3
            // are left alone.
            std::vector<Json::Value> expected;
            if (row.patches.count(n))
                for (const std::string& body : row.patches.at(n))
                    expected.push_back(json(body));
            // Whole lists are compared, so a missing, additional or reordered PATCH fails the row.
            // A listed "{}" stands for a request that was sent but changed no member; the report
            // also turns an empty body into "{}".
            EXPECT_EQ(w.entryPatches(n), expected) << "entry " << n << "\n" << w.s.at("patches");
        }
        // Read from the page after the walk, so only the last value written counts here, not the
        // ones written on the way.
        EXPECT_EQ(w.page("settings")["MessageID"].asString(), row.messageId) << w.run.output;
        for (const std::string& line : row.printed)
            EXPECT_TRUE(w.printed(line)) << line << "\n" << w.run.output;
        EXPECT_EQ(w.reboots(), row.reboots) << w.run.output;
    }
}

// The walk of krt -deployreboot asks for the reset its ResetServer entry
// wants; before the host restarts, krt -deploy walks again.
TEST_F(QueuedWalk, MustShowADeployBeforeTheResetItsWalkAskedForChangesNothing)
{
    // The same command runs before and after the second walk, so that the two listings can be
    // compared as text.
    const std::string staging = "ls -A /tmp/krt/stagingdirectory";
    // BEFORE holds the first walk and ends with the heading "deploy". The output of the second
    // command and the report's exit line therefore fall into that section and can be compared as a
    // whole.
    const Walked w =
        walk(R"([{"component": {"filename": "a.zip", "make": ["--layout", "vmexe"]}},
                              {"command": "ResetServer"}, {"command": "Wait"}])",
             {}, "krt -deploy",
             "echo @@first; krt -deployreboot; echo first=$?; echo @@staging-before; " + staging + "; echo @@deploy",
             "echo @@staging-after; " + staging);
    const std::vector<std::string> first = e2e::lines(w.s.at("first"));
    // The situation under test exists only if the first walk asked for the reset, so the test ends
    // here when it did not. A line found also means that the list is not empty, which the back()
    // below needs.
    ASSERT_NE(std::find(first.begin(), first.end(), "System is going to be rebooted in 60 seconds"), first.end())
        << w.run.output;
    ASSERT_EQ(first.back(), "first=0");
    EXPECT_EQ(w.exitStatus(), 1) << w.run.output;
    // These two lines are the complete output: the refused walk must print nothing about
    // components or entries.
    EXPECT_EQ(e2e::lines(w.s.at("deploy")),
              (std::vector<std::string>{"A server reset of the update task queue is pending (ResetServer 2): the queue "
                                        "goes on after the server has restarted",
                                        "exit=1"}));
    EXPECT_EQ(w.s.at("staging-after"), w.s.at("staging-before"));
    // Two empty listings would be equal too; the file name shows that there was something in the
    // folder the second walk could have removed.
    EXPECT_NE(w.s.at("staging-after").find("krtsystemreboot.log"), std::string::npos) << w.s.at("staging-after");
    EXPECT_EQ(w.reboots(), 1) << "the first walk's request only";
    // Entry 2 is the ResetServer. It stays claimed, so that a walk after the restart can complete
    // it.
    EXPECT_EQ(w.entry(2)["State"].asString(), "InProgress");
}

// A walk that may not reset leaves its ResetServer entry InProgress without
// asking for the reset; the krt -deployreboot its hint names asks for it, and
// only then does a walk wait for the restart.
TEST_F(QueuedWalk, MustShowADeployRebootAfterAResetNotProcessedAsksForIt)
{
    // Three walks in one host: a -deploy that leaves the reset, the -deployreboot whose status the
    // report takes, and a last -deploy in AFTER. The headings keep their outputs apart.
    const Walked w = walk(R"([{"component": {"filename": "a.zip", "make": ["--layout", "vmexe"]}},
                              {"command": "ResetServer"}, {"command": "Wait"}])",
                          {}, "krt -deployreboot", "echo @@first; krt -deploy; echo first=$?; echo @@deployreboot",
                          "echo @@again; krt -deploy; echo again=$?");
    const std::vector<std::string> first = e2e::lines(w.s.at("first"));
    ASSERT_NE(std::find(first.begin(), first.end(), "Reset server request is not processed by KRT"), first.end())
        << w.run.output;
    // Leaving the reset to the administrator is a success, which sets this walk apart from the
    // last one, which is refused.
    ASSERT_EQ(first.back(), "first=0");
    const std::vector<std::string> reset = e2e::lines(w.s.at("deployreboot"));
    // The ResetServer entry is InProgress already when this walk meets it. It must be taken up
    // again and not mistaken for a reset that is on its way.
    EXPECT_NE(std::find(reset.begin(), reset.end(), "Processing reset server request"), reset.end()) << w.run.output;
    EXPECT_NE(std::find(reset.begin(), reset.end(), "System is going to be rebooted in 60 seconds"), reset.end());
    EXPECT_EQ(w.exitStatus(), 0) << w.run.output;
    // One request for three walks: the first may not ask and the third must not ask again.
    EXPECT_EQ(w.reboots(), 1) << w.run.output;
    // The same command as the first walk now gives another answer, because a reset has been asked
    // for in between. The status line has its own word so that it is not confused with the
    // report's.
    EXPECT_EQ(e2e::lines(w.s.at("again")),
              (std::vector<std::string>{"A server reset of the update task queue is pending (ResetServer 2): the queue "
                                        "goes on after the server has restarted",
                                        "again=1"}));
}

// The queue holds nothing for Krt to do, yet the boot time must be stored: a later walk compares
// it with the current boot to tell whether the host has restarted. Exactly one PATCH to the root
// page is expected, and its value must match the host's record.
TEST_F(QueuedWalk, AnotherAgentsResetServerRecordsTheBootTime)
{
    const Walked w = walk(R"([{"command": "ResetServer", "agents": ["Bmc"]}])", {}, "krt -deploy");
    EXPECT_EQ(w.patchesOf(kRootPage).size(), 1u) << w.s.at("patches");
    EXPECT_TRUE(sameBoot(w.page("root")["LastBootUptime"].asString(), e2e::lines(w.s.at("boot")).at(0)))
        << w.page("root") << w.s.at("boot");
}

// Configurations that cannot be written are logged and the installation
// goes on; the logged component never shows the configuration.
TEST_F(QueuedWalk, ConfigurationFilesAreWrittenOnlyFromAFileObjectAtAnAbsoluteName)
{
    // Two configurations that can be written and three that cannot: a wrong type, a text that is
    // no JSON and a relative file name. The second one also has its type in lower case and a NUL
    // character with more text behind it. The probe starts in /tmp, so a relative name used by
    // mistake could land there; find looks there and beside the installed program.
    const Walked w = walk(R"([
  {"component": {"filename": "good.zip", "make": ["--layout", "vmexe"], "parameters": "-s  -f",
                 "configuration": {"Type": "File", "FileName": "/tmp/cfg/made/good.cfg", "Content": "a=1"}}},
  {"component": {"filename": "nul.zip", "make": ["--layout", "vmexe"],
                 "configuration": "{\"Type\": \"file\", \"FileName\": \"/tmp/cfg/nul.cfg\", \"Content\": \"b=2\"}\u0000junk"}},
  {"component": {"filename": "wrong.zip", "make": ["--layout", "vmexe"],
                 "configuration": {"Type": "Registry", "FileName": "/tmp/cfg/wrong.cfg", "Content": "c"}}},
  {"component": {"filename": "text.zip", "make": ["--layout", "vmexe"], "configuration": "Type=File"}},
  {"component": {"filename": "relative.zip", "make": ["--layout", "vmexe"],
                 "configuration": {"Type": "File", "FileName": "rel.cfg", "Content": "d"}}}
])",
                          {}, "cd /tmp && " + probe("4"), "",
                          "echo @@files; find /tmp/cfg /tmp/rel.cfg /opt/krt/bin/rel.cfg -type f 2>/dev/null | sort\n"
                          "echo @@good; cat /tmp/cfg/made/good.cfg; echo; echo @@nul; cat /tmp/cfg/nul.cfg; echo\n"
                          "echo @@calls; head -n 1 /run/devhost/vmexe/calls");
    ASSERT_TRUE(e2e::has(w.run, "result=0")) << w.run.output;
    // All five must complete, including the three whose configuration was rejected, since the
    // component itself can still be installed.
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(w.entryPatches(n).at(1)["State"], "Complete") << n << "\n" << w.s.at("patches");
    // The first path lies in a folder that a new host does not have by itself, so its presence
    // also shows that missing folders are created. The errors of find are dropped because the
    // rel.cfg paths normally do not exist.
    EXPECT_EQ(e2e::lines(w.s.at("files")), (std::vector<std::string>{"/tmp/cfg/made/good.cfg", "/tmp/cfg/nul.cfg"}))
        << w.run.output;
    EXPECT_EQ(e2e::lines(w.s.at("good")), std::vector<std::string>{"a=1"});
    // The content arrives although the text goes on after the NUL character, so what follows the
    // NUL is not treated as part of the JSON.
    EXPECT_EQ(e2e::lines(w.s.at("nul")), std::vector<std::string>{"b=2"});
    const Json::Value call = json(w.s.at("calls"));
    // The parameters are split at each blank, so the two blanks in "-s  -f" leave an empty
    // argument between the options. The record is the first line of the calls file, which belongs
    // to good.zip, the first entry.
    EXPECT_EQ(call["argv"], json(R"(["-s", "", "-f"])")) << call;

    const std::string& log = w.s.at("log");
    // One message for each kind of rejection, then the general one, then the parameters exactly as
    // given with both blanks.
    for (const char* text : {"Only file variable type is supported for component configuration",
                             "Component configuration data can not be converted to JSON data",
                             "The component configuration file name [rel.cfg] is not an absolute path",
                             "Component Configuration file generation failed.", "Execution Parameters is [-s  -f]"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    // Both directions are checked: the masked member shows that the component was logged, and the
    // next line that its configuration did not come through in encoded form.
    EXPECT_NE(log.find("\"configuration\":\"*****\""), std::string::npos) << log;
    EXPECT_EQ(log.find("eyJUeXBl"), std::string::npos) << "a configuration's Base64 reached the log";
}

// The deploy finish of a self-update: the return code decides the State,
// and a failed one is no success.
TEST_F(QueuedWalk, ACompletedSelfUpdateIsSettledByTheReturnCode)
{
    // The entry is already claimed, as an earlier run of Krt leaves it when it starts to replace
    // itself; the probe plays the run that finishes the job.
    const std::string entries =
        R"([{"state": "InProgress", "result_log": "!KRT!", "component": {"filename": "krt.zip"}}])";
    // The root page says that a self-update is under way and holds a process number. Both must be
    // reset at the end.
    const std::vector<std::string> sets{"root.IsSelfUpdate=true", "root.ZKBXMPID=4242", "settings.RebootAllowed=false"};
    struct Row
    {
        std::string words, state, messageId;
    };
    // The rows cover a failing code, a code of 0 with the name in capitals, and no code at all.
    // The second shows that the case of the name does not matter, and the third that a missing
    // code counts as success.
    for (const Row& row : {Row{"25 krtreturncode=86", "Exception", "UpdateFailed"},
                           Row{"25 KRTRETURNCODE=0", "Complete", "Success"}, Row{"16", "Complete", "Success"}}) {
        SCOPED_TRACE(row.words);
        const Walked w = walk(entries, sets, probe(row.words));
        ASSERT_TRUE(e2e::has(w.run, "result=0")) << w.run.output;
        const std::vector<Json::Value> bodies = w.entryPatches(1);
        // One PATCH and no marking before it, because the entry was InProgress from the start. The
        // size is asserted so that bodies[0] exists.
        ASSERT_EQ(bodies.size(), 1u) << w.s.at("patches");
        EXPECT_EQ(bodies[0]["State"], row.state);
        EXPECT_EQ(bodies[0]["Result"]["MessageId"], row.messageId);
        EXPECT_TRUE(bodies[0].isMember("ResultLog"));
        // Cleared in the failing row as well: a self-update that failed is over too, and a flag
        // left behind would make the next run believe that one is still going on.
        EXPECT_EQ(w.page("root")["IsSelfUpdate"], false);
        EXPECT_EQ(w.page("root")["ZKBXMPID"], 0);
        // The message reports that the walk finished, not that the update worked, so it is the
        // same for the failed row; the failure is found in the entry.
        EXPECT_EQ(w.page("settings")["MessageID"], "VskQueuedUpdateCompleted");
    }
}

// Another agent's entry is read again every 30 s until it is final; its
// reboot need counts.
TEST_F(QueuedWalk, AnotherAgentsEntryIsWaitedForUntilItIsFinal)
{
    // The other agent's entry comes first, so the Wait behind it can be reached only after the
    // waiting has ended.
    const std::string entries = R"([{"state": "InProgress", "agents": ["Bmc"], "component": {"filename": "bmc.zip"}}, )"
                                R"({"command": "Wait"}])";
    // The number of reads the entry stays InProgress. With 1 the walk's own read still sees it
    // unfinished and the next one sees the end; with 2 one more poll is needed.
    for (int gets : {1, 2}) {
        SCOPED_TRACE(gets);
        // Set up before the command, the rule plays the other agent: after that many GETs the
        // simulator itself changes the entry to Complete with a reboot need.
        const std::string rule =
            "vsksimctl --quiet '{\"cmd\":\"timeline\",\"path\":\"" + kQueue
            + "1/\",\"after_gets\":" + std::to_string(gets)
            + ",\"patch\":{\"State\":\"Complete\",\"Result\":{\"MessageId\":\"SystemResetRequired\"}}}'";
        // Counts the GET requests for entry 1 in the simulator's log. The path is put in lower
        // case first, so its spelling in the request does not matter, and the slash at the end
        // keeps requests for the queue itself out.
        const Walked w = walk(entries, {}, "krt -deploy", rule,
                              "echo @@reads; vsksimctl '{\"cmd\":\"requests\",\"method\":\"GET\"}' | python3 -c "
                              "'import json, sys; print(sum(r[\"path\"].lower().endswith(\"updatetaskqueue/1/\") "
                              "for r in json.load(sys.stdin)[\"requests\"]))'");
        EXPECT_EQ(w.exitStatus(), 0) << w.run.output;
        EXPECT_TRUE(w.printed("Wait for the component bmc.zip to be updated")) << w.run.output;
        EXPECT_TRUE(w.printed("Component [bmc.zip] deployment completed")) << w.run.output;
        // Waiting means reading: Krt must not write to an entry that another agent is working on.
        EXPECT_TRUE(w.entryPatches(1).empty());
        EXPECT_EQ(w.entryPatches(2).size(), 2u);
        // The Wait that follows succeeds without a reboot need of its own, so this value can come
        // only from the other agent's result and must outlast Krt's success.
        EXPECT_EQ(w.page("settings")["MessageID"], "VskQueuedUpdateRebootRequired");
        // The walk's read of the entry, then the wait's: final at its first
        // read, or after one poll.
        EXPECT_EQ(w.s.at("reads"), std::to_string(gets + 1) + "\n");
    }
}

} // namespace
