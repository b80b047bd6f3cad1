// The staging folder of the queued walk with the installed krt in the stand-in
// host: the installed layout's default folder taken before it is made, a
// folder an administrator set before Krt marked its folders adopted by
// setting it again, and a /tmp/krt another user made first, which stops the
// walk before it touches any entry; and the boot's entry and the init script
// that make /tmp/krt root's before anyone else can.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kInstalledLayout = kSource + "/devhost/scenarios/installed.host";

// The queue holds this single entry, which is why the entry() helper can read it at the fixed path
// ending in /1/.
const std::string kEntry = R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";

// Shell functions put before each test's script. until_true allows 600 failed tries with 0.1 s
// sleeps between them, then ends the script with status 1, which inHost reports. cycles N succeeds
// once the service logs hold N "Running automode" lines. installed opens its own section and
// prints the number of lines in the vmexe calls file, 0 when that file does not exist.
const std::string kHelpers = R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
S=${KRT_DEVHOST_STATE:-/run/devhost}
Q=/redfish/v1/UpdateService/UpdateTaskQueue
as_nobody() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; }
until_true() { n=0; until "$@"; do n=$((n + 1)); [ $n -le 600 ] || { echo "gave up waiting for: $*"; exit 1; }; sleep 0.1; done; }
entry() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/1/\"}"; }
settings() { vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}'; }
cycles() { [ "$(cat /var/tmp/krt/krtservice_*.log 2>/dev/null | grep -c 'Running automode')" -ge "$1" ]; }
installed() { echo @@installed; cat "$S/vmexe/calls" 2>/dev/null | wc -l; }
)SH";

class StagingFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty name means the folder could not be made; stopping here keeps entry.json from
        // being written to the root folder.
        folder_ = e2e::makeTempFolder("stagingfolder");
        ASSERT_FALSE(folder_.empty());
        std::ofstream(folder_ + "/entry.json") << kEntry;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // The seed with the root members SETS ("root.NAME=VALUE").
    void seed(const std::vector<std::string>& sets)
    {
        std::vector<std::string> argv{"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed"};
        for (const std::string& set : sets)
            argv.insert(argv.end(), {"--set", set});
        // The entry file and the seed to write are positional and follow the --set pairs, in this
        // order.
        argv.insert(argv.end(), {folder_ + "/entry.json", folder_ + "/seed.json"});
        const Outcome made = e2e::run(argv);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    std::map<std::string, std::string> inHost(const std::string& script, const std::vector<std::string>& env = {})
    {
        // Helpers and script travel as one argument of "sh -c", so the functions are defined in
        // the shell that runs the script.
        run_ = e2e::enter({"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                           kHelpers + script},
                          env);
        // An ASSERT cannot be used in a function that returns a value, so the tests assert
        // run_.status again before reading sections with at(), which throws for a section the
        // script did not reach.
        EXPECT_EQ(run_.status, 0) << run_.output;
        return e2e::sections(run_.output);
    }

    std::string folder_;
    Outcome run_;
};

// Parses a section that should hold one JSON document. With none it reports the failure and
// returns a null value, so the callers' member checks fail as well instead of reading past an
// empty list.
Json::Value onlyDocument(const std::map<std::string, std::string>& s, const std::string& section)
{
    const std::vector<Json::Value> docs = e2e::documentsIn(s.at(section));
    EXPECT_EQ(docs.size(), 1u) << s.at(section);
    return docs.empty() ? Json::Value() : docs.front();
}

void expectInstalled(const std::map<std::string, std::string>& s, const std::string& section)
{
    const Json::Value doc = onlyDocument(s, section);
    EXPECT_EQ(doc["State"], "Complete") << doc;
    EXPECT_EQ(doc["Result"]["MessageId"], "Success") << doc;
}

TEST_F(StagingFolder, MustShowTheInstalledLayoutsDefaultFolderIsTakenBeforeItIsMade)
{
    // /var/tmp/krt is a link to /opt/krt in this layout, so the folder set here appears as
    // /opt/krt/stagingdirectory, the path the script lists at the end.
    seed({"root.StagingDirectory=/var/tmp/krt/stagingdirectory"});
    const auto s = inHost(R"SH(
echo @@before; readlink /var/tmp/krt; [ -e /var/tmp/krt/stagingdirectory ] || echo missing
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"
echo @@entry; entry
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
    // The script's plain mkdir makes this folder, so it carries no .krtstaging mark and the first
    // deploy refuses it.
    seed({"root.StagingDirectory=/media/custom"});
    const auto s = inHost(R"SH(
mkdir -m 0755 /media/custom
echo @@refused; krt -deploy; echo "exit=$?"
echo @@pending; entry
echo @@set; krt -set stagingdirectory=/media/custom; echo "exit=$?"
echo @@mark; ls -A /media/custom
echo @@deploy; krt -deploy > /tmp/deploy.out 2>&1; echo "exit=$?"
echo @@entry; entry
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("refused")),
              (std::vector<std::string>{"Failed to clear staging directory: the staging directory /media/custom was not "
                                        "made by Krt; to let Krt use it, empty it, then run krt -set "
                                        "stagingdirectory=/media/custom",
                                        "exit=1"}));
    EXPECT_EQ(onlyDocument(s, "pending")["State"], "Pending");
    // has() takes an Outcome, so the section's text is wrapped in one. The 0 is a filler; the exit
    // status of krt -set is the "exit=0" line inside the text.
    const Outcome set{0, s.at("set")};
    EXPECT_TRUE(e2e::has(set, "Set StagingDirectory: /media/custom")) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "exit=0")) << s.at("set");
    // Listed before the second deploy, so the mark comes from krt -set and not from the walk.
    EXPECT_EQ(e2e::lines(s.at("mark")), std::vector<std::string>{".krtstaging"});
    EXPECT_EQ(e2e::lines(s.at("deploy")), std::vector<std::string>{"exit=0"}) << run_.output;
    expectInstalled(s, "entry");
}

TEST_F(StagingFolder, MustShowATmpKrtAnotherUserMadeFirstStopsTheWalkBeforeItTouchesAnEntry)
{
    // Cycles two minutes apart, two seconds on this clock.
    seed({"root.Mode=AutoDeploy", "root.PollingIntervalInMinutes=2"});
    // One text for the three places it must appear in unchanged: the command's output, the log and
    // the syslog.
    const std::string why = "Unable to create the staging directory /tmp/krt/stagingdirectory: the staging directory "
                            "/tmp/krt/stagingdirectory lies in /tmp/krt, which others than root may change; no "
                            "entry of the update task queue is carried out until it can be made";
    // The folder is made as user 65534 before krt runs at all. The entry and the settings are read
    // both before the deploy and after the service has stopped, so the comparison spans both kinds
    // of walk.
    const auto s = inHost(R"SH(
as_nobody mkdir -m 0777 /tmp/krt
echo @@entry before; entry
echo @@settings before; settings
echo @@deploy; krt -deploy; echo "exit=$?"
service_start || exit 1
until_true cycles 3
service_stop || exit 1
echo @@entry after; entry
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
    // One record from the deploy and one from each of the three cycles waited for make 4; the
    // service may begin another cycle before it stops, hence "at least".
    EXPECT_GE(recordsHolding(QString::fromStdString(s.at("log")), QString::fromStdString(why), QStringLiteral("ERROR")),
              4)
        << "the deploy and every cycle of the service";
    // Counts syslog lines, not log records: the service logs the error on each cycle but must tell
    // the syslog once, so 1 + 1 = 2.
    int told = 0;
    for (const std::string& line : e2e::lines(s.at("syslog")))
        told += line.find(why) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 2) << "once for the deploy, once for the service\n" << s.at("syslog");
}

TEST_F(StagingFolder, MustShowTheBootsEntryAndTheInitScriptMakeAMissingTmpKrtRoots)
{
    seed({});
    // The rmdir between the two parts removes the folder systemd-tmpfiles made; otherwise the init
    // script would find it in place and its own making of it would go untested.
    const auto s = inHost(R"SH(
echo @@tmpfiles
if command -v systemd-tmpfiles >/dev/null; then
  systemd-tmpfiles --create /opt/krt/scripts/krt-tmpfiles.conf; echo "exit=$?"; stat -c '%U %a %F' /tmp/krt
else
  echo "no systemd-tmpfiles"
fi
rmdir /tmp/krt 2>/dev/null
echo @@krtd; sh /opt/krt/scripts/krtd start; echo "exit=$?"; stat -c '%U %a %F' /tmp/krt
sh /opt/krt/scripts/krtd stop >/dev/null 2>&1
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    // A host without systemd-tmpfiles prints the marker text instead, and just the init script's
    // half is checked.
    if (s.at("tmpfiles").find("no systemd-tmpfiles") == std::string::npos)
        EXPECT_EQ(e2e::lines(s.at("tmpfiles")), (std::vector<std::string>{"exit=0", "root 755 directory"}));
    EXPECT_EQ(e2e::lines(s.at("krtd")), (std::vector<std::string>{"exit=0", "root 755 directory"}));
}

} // namespace
