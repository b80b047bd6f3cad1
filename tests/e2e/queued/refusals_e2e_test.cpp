// Work that a refusal must not stop, with the installed krt in the stand-in
// host on a moved clock and files another user (uid 65534) made first. Lock
// files in the shared /tmp: the walk lock's old name no longer matters and
// root takes the REST lock's name back, so a command and the service go on;
// a name root cannot take back is named with its owner on the console and in
// the log, and once in the system log however many cycles meet it. The
// staging folder: the installed layout's default is taken before it is made,
// a folder set before Krt marked its own is adopted by setting it again, and
// a /tmp/krt another user made first stops the walk before it touches any
// entry; the boot's entry and the init script make /tmp/krt root's first. And
// krt -set while the service walks: it writes whole records, so it waits for
// the walk (ten minutes at most, and says so) rather than overwrite what the
// walk writes; one that waited its bound is refused with the walk's line.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"
#include "walkshell.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kInstalledLayout = kSource + "/devhost/scenarios/installed.host";
const std::string kCannotTakeBack = "The lock file /tmp/vskrest.lock belongs to user nobody (uid 65534) and Krt "
                                    "cannot take it back (Directory not empty): remove it, then run Krt again";
const std::string kWaiting =
    "Another Krt run is working on the update task queue; waiting up to 10 minutes for it to end";
const std::string kRefusal = "Another Krt run is working on the update task queue; try again when it ends";

const std::string kOneEntry = R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";
const std::string kTwoEntries = R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";
// The first component blocks until the test releases it.
const std::string kBlockerFirst = R"([
  {"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";

// Shell functions inside: the walk's (walkshell.h), another user's run, the
// pages, the service's cycles and the components that ran.
const std::string kHelpers = e2e::kWalkShell + std::string(R"SH(
as_nobody() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; }
settings() { vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}'; }
root() { vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}'; }
cycles() { [ "$(cat /var/tmp/krt/krtservice_*.log 2>/dev/null | grep -c 'Running automode')" -ge "$1" ]; }
says() { grep -qF "$2" "$1" 2>/dev/null; }
installed() { echo @@installed; cat "$S/vmexe/calls" 2>/dev/null | wc -l; }
report() {
  echo @@entries; for n in 1 2; do entry $n; done
  echo @@log; cat /var/tmp/krt/*.log
  echo @@syslog; cat "$KRT_SYSLOG_FILE"
}
)SH");

class InHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("refusals");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // The seed: ENTRIES in the queue, then the page members SETS
    // ("root.NAME=VALUE"). Cycles two minutes apart last two seconds on the
    // moved clock.
    void seed(const std::string& entries, const std::vector<std::string>& sets)
    {
        std::vector<std::string> options;
        for (const std::string& set : sets)
            options.insert(options.end(), {"--set", set});
        const Outcome made = e2e::makeQueueSeed(folder_, entries, options, "seed.json");
        ASSERT_EQ(made.status, 0) << made.output;
    }

    std::map<std::string, std::string> inHost(const std::string& script, const std::vector<std::string>& env = {})
    {
        run_ = e2e::enter({"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                           kHelpers + script},
                          env);
        EXPECT_EQ(run_.status, 0) << run_.output;
        return e2e::sections(run_.output);
    }

    std::string folder_;
    Outcome run_;
};

class LockFiles : public InHost
{};
class StagingFolder : public InHost
{};
class SetDuringWalk : public InHost
{
protected:
    // SCRIPT while the service's walk waits for its first component; the
    // walk then ends, and the pages are shown.
    std::map<std::string, std::string> duringABlockedWalk(const std::string& script)
    {
        seed(kBlockerFirst, {"root.Mode=AutoDeploy"});
        return inHost("service_start || exit 1\nuntil_true component_runs\n" + script + R"SH(
touch "$S/vmexe/release"
until_true entry_is 2 Complete
service_stop || exit 1
echo @@root; root
echo @@settings; settings
report
)SH");
    }
};

// An entry the walk installed.
void expectInstalled(const Json::Value& doc)
{
    EXPECT_EQ(doc["State"], "Complete") << doc;
    EXPECT_EQ(doc["Result"]["MessageId"], "Success") << doc;
}

void expectBothInstalled(const std::map<std::string, std::string>& s)
{
    const std::vector<Json::Value> docs = e2e::documentsIn(s.at("entries"));
    ASSERT_EQ(docs.size(), 2u) << s.at("entries");
    for (const Json::Value& doc : docs)
        expectInstalled(doc);
}

int syslogLines(const std::map<std::string, std::string>& s, const std::string& text)
{
    int count = 0;
    for (const std::string& line : e2e::lines(s.at("syslog")))
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

Json::Value onlyDocument(const std::map<std::string, std::string>& s, const std::string& section)
{
    const std::vector<Json::Value> docs = e2e::documentsIn(s.at(section));
    EXPECT_EQ(docs.size(), 1u) << s.at(section);
    return docs.empty() ? Json::Value() : docs.front();
}

void expectInstalled(const std::map<std::string, std::string>& s, const std::string& section)
{
    expectInstalled(onlyDocument(s, section));
}

TEST_F(LockFiles, MustShowFilesAnotherUserMadeFirstStopNeitherASetNorTheService)
{
    seed(kTwoEntries, {"root.Mode=AutoDeploy", "root.PollingIntervalInMinutes=2"});
    const auto s = inHost(R"SH(
as_nobody sh -c ': > /tmp/queuewalk.lock; : > /tmp/vskrest.lock'
echo @@set; krt -set pollingintervalinminutes=7; echo "exit=$?"
echo @@lock; stat -c '%U %a' /tmp/vskrest.lock
service_start || exit 1
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    const Outcome set{0, s.at("set")};
    EXPECT_TRUE(e2e::has(set, "Set PollingIntervalInMinutes : 7")) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "exit=0")) << s.at("set");
    EXPECT_EQ(e2e::lines(s.at("lock")), std::vector<std::string>{"root 600"}) << "taken back";
    expectBothInstalled(s);
}

TEST_F(LockFiles, MustShowALockFileThatCannotBeTakenBackIsNamedWithItsOwnerAndToldOnce)
{
    seed(kTwoEntries, {"root.Mode=AutoDeploy", "root.PollingIntervalInMinutes=2"});
    const auto s = inHost(R"SH(
as_nobody mkdir -p /tmp/vskrest.lock/held
echo @@set; krt -set pollingintervalinminutes=7; echo "exit=$?"
echo @@status; krt -status; echo "exit=$?"
service_start || exit 1
until_true cycles 3
echo @@pending; state 1; state 2
# Once the administrator removed it, the service's next cycle goes on.
rm -r /tmp/vskrest.lock
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("set")), (std::vector<std::string>{kCannotTakeBack, "exit=1"}));
    EXPECT_EQ(e2e::lines(s.at("status")), (std::vector<std::string>{kCannotTakeBack, "exit=1"}));
    EXPECT_GE(recordsHolding(QString::fromStdString(s.at("log")), QString::fromStdString(kCannotTakeBack),
                             QStringLiteral("ERROR")),
              3)
        << "the two commands and the service";
    EXPECT_EQ(e2e::lines(s.at("pending")), (std::vector<std::string>{"Pending", "Pending"}));
    // One line for each command, one for the service through all its cycles.
    EXPECT_EQ(syslogLines(s, kCannotTakeBack), 3) << s.at("syslog");
    expectBothInstalled(s);
}

TEST_F(StagingFolder, MustShowTheInstalledLayoutsDefaultFolderIsTakenBeforeItIsMade)
{
    seed(kOneEntry, {"root.StagingDirectory=/var/tmp/krt/stagingdirectory"});
    const auto s = inHost(R"SH(
echo @@before; readlink /var/tmp/krt; [ -e /var/tmp/krt/stagingdirectory ] || echo missing
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"
echo @@entry; entry 1
echo @@made; ls -A /opt/krt/stagingdirectory
)SH",
                          {"KRT_HOST_SCENARIO=" + kInstalledLayout});
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("before")), (std::vector<std::string>{"/opt/krt", "missing"}));
    EXPECT_EQ(e2e::lines(s.at("deploy")), std::vector<std::string>{"exit=0"}) << run_.output;
    expectInstalled(s, "entry");
    EXPECT_EQ(e2e::lines(s.at("made")), std::vector<std::string>{".krtstaging"}) << "made, marked and cleared";
}

TEST_F(StagingFolder, MustShowAFolderSetBeforeKrtMarkedItsOwnIsAdoptedBySettingItAgain)
{
    seed(kOneEntry, {"root.StagingDirectory=/media/custom"});
    const auto s = inHost(R"SH(
mkdir -m 0755 /media/custom
echo @@refused; krt -deploy; echo "exit=$?"
echo @@pending; entry 1
echo @@set; krt -set stagingdirectory=/media/custom; echo "exit=$?"
echo @@mark; ls -A /media/custom
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"
echo @@entry; entry 1
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(
        e2e::lines(s.at("refused")),
        (std::vector<std::string>{"Failed to clear staging directory: the staging directory /media/custom was not "
                                  "made by Krt; to let Krt use it, empty it, then run krt -set "
                                  "stagingdirectory=/media/custom",
                                  "exit=1"}));
    EXPECT_EQ(onlyDocument(s, "pending")["State"], "Pending");
    const Outcome set{0, s.at("set")};
    EXPECT_TRUE(e2e::has(set, "Set StagingDirectory: /media/custom")) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "exit=0")) << s.at("set");
    EXPECT_EQ(e2e::lines(s.at("mark")), std::vector<std::string>{".krtstaging"});
    EXPECT_EQ(e2e::lines(s.at("deploy")), std::vector<std::string>{"exit=0"}) << run_.output;
    expectInstalled(s, "entry");
}

TEST_F(StagingFolder, MustShowATmpKrtAnotherUserMadeFirstStopsTheWalkBeforeItTouchesAnEntry)
{
    // Cycles two minutes apart, two seconds on this clock.
    seed(kOneEntry, {"root.Mode=AutoDeploy", "root.PollingIntervalInMinutes=2"});
    const std::string why = "Unable to create the staging directory /tmp/krt/stagingdirectory: the staging directory "
                            "/tmp/krt/stagingdirectory lies in /tmp/krt, which others than root may change; no "
                            "entry of the update task queue is carried out until it can be made";
    const auto s = inHost(R"SH(
as_nobody mkdir -m 0777 /tmp/krt
echo @@entry before; entry 1
echo @@settings before; settings
echo @@deploy; krt -deploy; echo "exit=$?"
service_start || exit 1
until_true cycles 3
service_stop || exit 1
echo @@entry after; entry 1
echo @@settings after; settings
installed
echo @@log; cat /var/tmp/krt/*.log
echo @@syslog; cat "$KRT_SYSLOG_FILE"
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("deploy")), (std::vector<std::string>{why, "exit=1"}));
    EXPECT_EQ(s.at("entry after"), s.at("entry before")) << "the entry stays as it was";
    const Json::Value before = onlyDocument(s, "settings before");
    const Json::Value after = onlyDocument(s, "settings after");
    for (const char* member : {"MessageID", "InstallOrStageOccurredViaMode"})
        EXPECT_EQ(after[member], before[member]) << member;
    EXPECT_EQ(e2e::lines(s.at("installed")), std::vector<std::string>{"0"});
    EXPECT_GE(recordsHolding(QString::fromStdString(s.at("log")), QString::fromStdString(why), QStringLiteral("ERROR")),
              4)
        << "the deploy and every cycle of the service";
    EXPECT_EQ(syslogLines(s, why), 2) << "once for the deploy, once for the service\n" << s.at("syslog");
}

TEST_F(StagingFolder, MustShowTheBootsEntryAndTheInitScriptMakeAMissingTmpKrtRoots)
{
    seed(kOneEntry, {});
    const auto s = inHost(R"SH(
echo @@tmpfiles
systemd-tmpfiles --create /opt/krt/scripts/krt-tmpfiles.conf; echo "exit=$?"; stat -c '%U %a %F' /tmp/krt
rmdir /tmp/krt 2>/dev/null
echo @@krtd; sh /opt/krt/scripts/krtd start; echo "exit=$?"; stat -c '%U %a %F' /tmp/krt
sh /opt/krt/scripts/krtd stop >/dev/null 2>&1
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    // scripts/setup installs systemd, which brings systemd-tmpfiles.
    EXPECT_EQ(e2e::lines(s.at("tmpfiles")), (std::vector<std::string>{"exit=0", "root 755 directory"}));
    EXPECT_EQ(e2e::lines(s.at("krtd")), (std::vector<std::string>{"exit=0", "root 755 directory"}));
}

TEST_F(SetDuringWalk, MustShowASetWaitsForTheWalkAndKeepsEveryMemberTheWalkWrote)
{
    const auto s = duringABlockedWalk(R"SH(
krt -set savelogs=true > /tmp/set.out 2>&1 &
set=$!
until_true says /tmp/set.out "Another Krt run is working on the update task queue; waiting up to 10 minutes"
touch "$S/vmexe/release"
wait $set; rc=$?; echo @@set; cat /tmp/set.out; echo "exit=$rc"
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    const Outcome set{0, s.at("set")};
    EXPECT_TRUE(e2e::has(set, kWaiting)) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "Set SaveLogs: True")) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "exit=0")) << s.at("set");
    const std::vector<Json::Value> settings = e2e::documentsIn(s.at("settings"));
    ASSERT_EQ(settings.size(), 1u) << s.at("settings");
    EXPECT_EQ(settings[0]["SaveLogs"], true);
    // What the walk wrote while the set waited.
    EXPECT_EQ(settings[0]["MessageID"], "VskQueuedUpdateCompleted") << settings[0];
    EXPECT_EQ(settings[0]["InstallOrStageOccurredViaMode"], "DeployedInAutoVskQueuedMode") << settings[0];
    for (const Json::Value& entry : e2e::documentsIn(s.at("entries")))
        EXPECT_EQ(entry["State"], "Complete") << entry;
}

TEST_F(SetDuringWalk, MustShowAStagingFolderChangeWaitsItsBoundAndIsRefusedWithTheWalkLine)
{
    const auto s = duringABlockedWalk(R"SH(
echo @@set; krt -set stagingdirectory=/media/other; echo "exit=$?"
[ -e /media/other ] || echo "not made"
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("set")), (std::vector<std::string>{kWaiting, kRefusal, "exit=1", "not made"}));
    // Its first look names the holder; the turns of its ten minutes do not.
    EXPECT_EQ(recordsHolding(QString::fromStdString(s.at("log")), QStringLiteral("is held by another Krt process")), 1)
        << s.at("log");
    const std::vector<Json::Value> root = e2e::documentsIn(s.at("root"));
    ASSERT_EQ(root.size(), 1u) << s.at("root");
    EXPECT_EQ(root[0]["StagingDirectory"], "/tmp/krt/stagingdirectory");
}

} // namespace
