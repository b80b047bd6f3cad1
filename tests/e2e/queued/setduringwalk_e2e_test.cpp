// krt -set while the service walks the queue, with the installed krt in the
// stand-in host on a moved clock and a component that blocks until the test
// releases it: the set command writes whole records, so it waits for the walk
// (ten minutes at most, and says so) rather than overwrite what the walk
// writes meanwhile; one that waited its bound is refused with the walk's line.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kWaiting =
    "Another Krt run is working on the update task queue; waiting up to 10 minutes for it to end";
const std::string kRefusal = "Another Krt run is working on the update task queue; try again when it ends";

// The blocker comes first so that the walk is held with an entry still to do: the second one
// reaching Complete then shows that the walk went on after the release.
const std::string kEntries = R"([
  {"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";

// A line "@@name" opens the section that a test reads back as s.at("name"). until_true runs its
// words as a command, sleeping 0.1 between tries, and on the 601st failure exits the whole script
// with 1, not just the function, so a stuck wait shows up as a failed run. component_runs and says
// count a file that does not exist yet as "not yet", which lets them be polled early.
const std::string kHelpers = R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
S=${KRT_DEVHOST_STATE:-/run/devhost}
Q=/redfish/v1/UpdateService/UpdateTaskQueue
state() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$1/\"}" | python3 -c 'import json, sys; print(json.load(sys.stdin)["document"]["State"])'; }
until_true() { n=0; until "$@"; do n=$((n + 1)); [ $n -le 600 ] || { echo "gave up waiting for: $*"; exit 1; }; sleep 0.1; done; }
component_runs() { [ -s "$S/vmexe/calls" ]; }
entry_is() { [ "$(state "$1")" = "$2" ]; }
says() { grep -qF "$2" "$1" 2>/dev/null; }
pages() {
  echo @@root; vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}'
  echo @@settings; vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}'
  echo @@entries; for n in 1 2; do vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$n/\"}"; done
}
)SH";

class SetDuringWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("setduringwalk");
        ASSERT_FALSE(folder_.empty());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the seed maker reads it.
        std::ofstream(folder_ + "/entries.json") << kEntries;
        const Outcome made = e2e::run({"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed", "--set",
                                       "root.Mode=AutoDeploy", folder_ + "/entries.json", folder_ + "/seed.json"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    std::map<std::string, std::string> inHost(const std::string& script)
    {
        // The scripts are raw strings, so the waiting line goes in as a quoted shell variable;
        // script and expectations then share one text.
        run_ = e2e::enter({"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                           "WAITING=" + e2e::quoted(kWaiting) + "\n" + kHelpers + script});
        // An ASSERT cannot be used in a function that returns a value, so each test asserts the
        // status again before s.at() could throw on a section that a script cut short never
        // printed.
        EXPECT_EQ(run_.status, 0) << run_.output;
        return e2e::sections(run_.output);
    }

    std::string folder_;
    Outcome run_;
};

TEST_F(SetDuringWalk, MustShowASetWaitsForTheWalkAndKeepsEveryMemberTheWalkWrote)
{
    // The set runs in the background because it returns only once the walk lets it. The blocker is
    // released after the waiting line appears; released sooner, the walk could end before the set
    // met it. rc keeps the exit status, which the next echo would reset.
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
krt -set savelogs=true > /tmp/set.out 2>&1 &
set=$!
until_true says /tmp/set.out "$WAITING"
touch "$S/vmexe/release"
wait $set; rc=$?; echo @@set; cat /tmp/set.out; echo "exit=$rc"
until_true entry_is 2 Complete
service_stop || exit 1
pages
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    // The 0 only fills the struct for e2e::has; the command's real status is the "exit=" text.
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
    // Here the set runs in the foreground and the release comes after it, so only its own bound
    // can end the wait. "not made" lands in the set section, as no new marker precedes it.
    const auto s = inHost(R"SH(
service_start || exit 1
until_true component_runs
echo @@set; krt -set stagingdirectory=/media/other; echo "exit=$?"
[ -e /media/other ] || echo "not made"
touch "$S/vmexe/release"
until_true entry_is 2 Complete
service_stop || exit 1
pages
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    // The whole list is compared, so an extra line of output fails too.
    EXPECT_EQ(e2e::lines(s.at("set")), (std::vector<std::string>{kWaiting, kRefusal, "exit=1", "not made"}));
    const std::vector<Json::Value> root = e2e::documentsIn(s.at("root"));
    ASSERT_EQ(root.size(), 1u) << s.at("root");
    EXPECT_EQ(root[0]["StagingDirectory"], "/tmp/krt/stagingdirectory");
}

} // namespace
