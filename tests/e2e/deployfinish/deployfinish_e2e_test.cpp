// "krt -deployfinish" from end to end in the stand-in host: the installer's
// recovery file and settings backups, the self-update's end, the wait for a
// tool run that a deploy left behind (a real `sleep` stands for it), and the
// recover command of the service's baseline turn beside and after it. The
// program and the probes run on the moved clock: the wait's 10 s probes of
// the tool pass in a sixth of a second.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;
using Sections = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kMarkerRefusal = "KRT initialization is in progress, please retry the command later.";

class DeployFinishInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("krt-deployfinish");
        ASSERT_FALSE(folder_.empty());
        // Queued updates off: the update mode is 75.
        const Outcome made =
            e2e::makeQueueSeed(folder_, {"--set", "settings.EnableVskQueuedUpdates=false"}, "seed.json");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // SCRIPT with the helpers of activate.sh, verify.sh and deployfinish.sh.
    Sections inHost(const std::string& script)
    {
        const Outcome run = e2e::enter(
            {"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
             "KRT_SOURCE=" + kSource
                 + "; DEPLOY_PROBE=" DEPLOY_PROBE_PATH "; L=" SERVICE_PROBE_PATH
                   "; . $KRT_SOURCE/tests/e2e/queued/activate.sh; . $KRT_SOURCE/tests/e2e/baseline/verify.sh; "
                   ". $KRT_SOURCE/tests/e2e/deployfinish/deployfinish.sh; cd /tmp\n"
                 + script});
        EXPECT_EQ(run.status, 0) << run.output;
        output_ = run.output;
        return e2e::sections(run.output);
    }

    Lines console(const Sections& s, const std::string& name)
    {
        const auto found = s.find(name);
        return found == s.end() ? Lines{"(no section " + name + ")"} : e2e::lines(found->second);
    }
    Json::Value page(const Sections& s, const std::string& name)
    {
        const auto found = s.find(name);
        if (found == s.end()) {
            ADD_FAILURE() << "no section " << name << " in " << output_;
            return Json::Value();
        }
        return e2e::parseJson(found->second);
    }

    std::string folder_;
    std::string output_;
};

Json::Value component(const Json::Value& inventory, const std::string& file)
{
    for (const Json::Value& entry : inventory["ComponentInventory"]) {
        if (entry["ComponentFileName"].asString() == file)
            return entry;
    }
    return Json::Value();
}

} // namespace

TEST_F(DeployFinishInHost, MustShowASelfUpdateFinishRestoresTheBackupsAndMarksOnlyTheProgramsComponent)
{
    const Sections s = inHost(R"SH(
selfupdated
echo @@finish; krt -deployfinish krtreturncode=1 2>&1; echo "exit=$?"
echo @@files; files; ls $ST
pages after
)SH");
    const Lines finish = console(s, "finish");
    // The deploy sub-command ran on the staged request (whose tool files are
    // not there).
    EXPECT_EQ(finish,
              (Lines{"Deploying using baseline",
                     "Deployment failed due to missing BXM files/components in the staging directory", "exit=1"}))
        << output_;
    EXPECT_EQ(console(s, "files"), (Lines{"ExportedSystemInventoryData.json"})) << "recovery file, backups and "
                                                                                   "the package are gone";
    const Json::Value settings = page(s, "after-settings");
    EXPECT_EQ(settings["StageRetryCount"].asInt(), 4);
    EXPECT_EQ(settings["MessageID"].asString(), "InstallFailedDueToMissingFiles");
    const Json::Value root = page(s, "after-root");
    EXPECT_EQ(root["PollingIntervalInMinutes"].asInt(), 45);
    EXPECT_EQ(root["Mode"].asString(), "OnDemand");
    EXPECT_EQ(root["SelfUpdateStatus"].asString(), "Completed");
    EXPECT_FALSE(root["IsSelfUpdate"].asBool());
    const Json::Value inventory = page(s, "after-inventory");
    ASSERT_EQ(inventory["ComponentInventory"].size(), 2u) << inventory.toStyledString();
    const Json::Value own = component(inventory, "krt-2.4.0.rpm");
    EXPECT_EQ(own["PreviousInstalledVersion"].asString(), "2.3.6");
    EXPECT_EQ(own["InstalledVersion"].asString(), "2.4.0");
    EXPECT_TRUE(own["DeploymentResult"].isInt()) << own.toStyledString();
    EXPECT_EQ(own["DeploymentResult"].asInt(), 0);
    const Json::Value other = component(inventory, "zkc10003.zip");
    EXPECT_EQ(other["InstalledVersion"].asString(), "1.7.0");
    EXPECT_EQ(other["DeploymentResult"].asString(), "Success");
    EXPECT_FALSE(other.isMember("PreviousInstalledVersion"));
}

// A user settings file that no import can read at all (the backup before
// it is restored).
TEST_F(DeployFinishInHost, MustShowAFaultyBackupStaysWithTheRecoveryFileAndCommandsWait)
{
    const Sections s = inHost(R"SH(
selfupdated
unreadable $R/krt_cfg.dat
echo @@finish; krt -deployfinish krtreturncode=1 2>&1; echo "exit=$?"
echo @@files; files
echo @@status; krt -status 2>&1; echo "exit=$?"
echo @@log; logged "Unable to import settings from backup"
)SH");
    EXPECT_EQ(console(s, "finish"), (Lines{"Completing the installation failed: the settings file "
                                           "/usr/local/krt/krt_cfg.dat could not be imported; it stays for the "
                                           "next attempt",
                                           "exit=1"}))
        << output_;
    EXPECT_EQ(console(s, "files"), (Lines{"krt_recovery.dat", "krt_cfg.dat"})) << output_;
    EXPECT_EQ(console(s, "status"), (Lines{kMarkerRefusal, "exit=1"})) << output_;
    EXPECT_EQ(console(s, "log"), (Lines{"logged"}));
}

// The installation's backup with one line its rules refuse: that line is
// skipped with a warning naming it and its setting keeps the value of the
// pages the registration replaced; every other entry is restored, and the
// initialisation completes.
TEST_F(DeployFinishInHost, MustShowARefusedLineOfTheBackupIsSkippedAndTheRestRestored)
{
    struct Row
    {
        const char* name;
        const char* fault; // applied to $R/krt_cfg_bkp.dat
        const char* skipped;
    };
    const Row rows[] = {
        {"a value out of range", R"(sed -i '/^\[<STAGERETRYCOUNT>\]$/{n;s/.*/99/}' $R/krt_cfg_bkp.dat)",
         "STAGERETRYCOUNT"},
        {"a key named twice", R"(printf '[<STAGERETRYCOUNT>]\n2\n' >> $R/krt_cfg_bkp.dat)", "STAGERETRYCOUNT"},
        {"an unknown key", R"(printf '[<NOSUCHKEY>]\nx\n' >> $R/krt_cfg_bkp.dat)", "NOSUCHKEY"},
    };
    // The backup's polling interval (50) is not the pages' (45).
    std::string script = R"SH(
krt -set pollingintervalinminutes=45 stageretrycount=4 >/dev/null
krt -exportconfig /tmp/good.dat >/dev/null; sed 's/^45$/50/' /tmp/good.dat > /tmp/newer.dat
)SH";
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string n = "row" + std::to_string(i);
        script += "krt -set pollingintervalinminutes=45 >/dev/null; cp /tmp/newer.dat $R/krt_cfg_bkp.dat\n";
        script += std::string(rows[i].fault) + "\ntouch $R/krt_recovery.dat; rm -f /var/tmp/krt/*.log\n";
        script += "echo @@" + n + "; krt -deployfinish 2>&1; echo \"exit=$?\"\n";
        script += "echo @@" + n + "-files; files\n";
        script += "echo @@" + n + "-log; logged 'Skipping the entry " + rows[i].skipped + "'\n";
        script += "echo @@" + n + "-root; doc $ROOT; echo @@" + n + "-settings; doc $SETTINGS\n";
    }
    const Sections s = inHost(script);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string n = "row" + std::to_string(i);
        EXPECT_EQ(console(s, n), Lines{"exit=0"}) << output_;
        EXPECT_EQ(console(s, n + "-files"), Lines{}) << "the recovery file and the backup are gone";
        EXPECT_EQ(console(s, n + "-log"), Lines{"logged"});
        EXPECT_EQ(page(s, n + "-root")["PollingIntervalInMinutes"].asInt(), 50);
        EXPECT_EQ(page(s, n + "-settings")["StageRetryCount"].asInt(), 4);
    }
}

// The backups restore an installation whose tool (a live `sleep`) still
// runs; the finish waits for it while the service's recover command leaves
// the request alone, then completes the deployment. After it, a staging
// left behind is recovered.
TEST_F(DeployFinishInHost, MustShowTheWaitForALiveToolAndTheRecoverCommandBesideAndAfterIt)
{
    const Sections s = inHost(R"SH(
deployed; mkdir -p $OLD
sleep 600 & TOOL=$!
patch $SETTINGS '{"RequestStatus":"Installing"}'
patch $ROOT "{\"IsSelfUpdate\":true,\"ZKBXMPID\":$TOOL}"
krt -exportconfig $R/krt_cfg_bkp.dat >/dev/null
patch $SETTINGS '{"RequestStatus":"Idle"}'; patch $ROOT '{"IsSelfUpdate":false,"ZKBXMPID":0}'
touch $R/krt_recovery.dat
krt -deployfinish >/tmp/finish.out 2>&1 & FINISH=$!
# The finish is in its wait once it probed the tool twice (a dot printed between).
n=0; until [ "$(cat /var/tmp/krt/*.log 2>/dev/null | grep -c 'Waiting for BXM to exit')" -ge 2 ]; do
  n=$((n + 1)); [ $n -le 600 ] || break; sleep 0.1; done
echo @@during; $L recover
echo @@during-settings; doc $SETTINGS
kill $TOOL; wait $TOOL
wait $FINISH; echo "exit=$?" >>/tmp/finish.out
echo @@finish; cat /tmp/finish.out
echo @@log; logged "BXM process finished"
echo @@chattr; cat $S/calls/chattr
pages after
echo @@files; files
patch $SETTINGS '{"RequestStatus":"Staging"}'
echo @@staging; $L recover
pages recovered
)SH");
    EXPECT_EQ(console(s, "during").back(), "recover=27") << output_;
    EXPECT_EQ(page(s, "during-settings")["RequestStatus"].asString(), "Installing");

    const Lines finish = console(s, "finish");
    ASSERT_GE(finish.size(), 3u) << output_;
    // "Deployment in progress...", a dot every 10 s, then the report's outcome.
    EXPECT_EQ(finish[0].rfind("Deployment in progress....", 0), 0u) << finish[0];
    EXPECT_NE(finish[0].find("Deployment successful"), std::string::npos) << finish[0];
    EXPECT_EQ(finish[finish.size() - 2], "Verification successful") << output_;
    EXPECT_EQ(finish.back(), "exit=0");
    EXPECT_EQ(console(s, "log"), (Lines{"logged"}));
    EXPECT_EQ(console(s, "chattr"), (Lines{"-R\t-i\t/opt/zk/zkkrt/stagingdirectory"}));
    EXPECT_EQ(console(s, "files"), Lines{}) << output_;

    const Json::Value settings = page(s, "after-settings");
    EXPECT_EQ(settings["RequestStatus"].asString(), "Activated");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");
    const Json::Value root = page(s, "after-root");
    EXPECT_EQ(root["ZKBXMPID"].asInt(), 0);
    EXPECT_FALSE(root["IsSelfUpdate"].asBool());
    EXPECT_EQ(component(page(s, "after-inventory"), "zkc10003.zip")["DeploymentResult"].asString(), "Success");

    EXPECT_EQ(console(s, "staging").back(), "recover=51") << output_;
    const Json::Value recovered = page(s, "recovered-settings");
    EXPECT_EQ(recovered["RequestStatus"].asString(), "StageFailed");
    EXPECT_EQ(recovered["MessageID"].asString(), "RecoveryStageFailed");
}

// The initialisation by the backups and the recovery file (the request
// "Idle", so a completed initialisation ends in 0, and so does a run
// without the recovery file, which initialises nothing), then the branches
// by request state.
TEST_F(DeployFinishInHost, TheInitialisationConsumesOnlyRestoredBackupsAndRunsOnlyWithTheRecoveryFile)
{
    struct Row
    {
        std::string name;
        std::string backups; // init's BKP CFG RECOVERY
        std::string exit;
        Lines left;
    };
    const std::vector<Row> rows = {
        {"nothing to restore", "none none yes", "exit=0", {}},
        // No initialisation is due: nothing is restored or written.
        {"no recovery file", "none none no", "exit=0", {}},
        {"both restored", "good good yes", "exit=0", {}},
        // The pages the registration replaced stand in for it.
        {"a backup config no import reads", "bad good yes", "exit=0", {}},
        {"a failing user config", "good bad yes", "exit=1", {"krt_recovery.dat", "krt_cfg.dat"}},
        {"a backup without a recovery file stays", "good none no", "exit=0", {"krt_cfg_bkp.dat"}},
    };
    std::string script = "krt -exportconfig /tmp/good.dat >/dev/null\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        script += "init row" + std::to_string(i) + " " + rows[i].backups + "\n";
    }
    // The branches, each after a complete initialisation.
    script += R"SH(
mkdir -p $ST; : > $ST/$KRTPKG
patch $ROOT '{"IsSelfUpdate":true}'
state() { patch $SETTINGS "{\"RequestStatus\":\"$1\"}"; backedup; echo "@@$2"; krt -deployfinish 2>&1; echo "exit=$?"; }
state Activated activated
state Pending pending
patch $ROOT "{\"SelfUpdateStatus\":\"Completed\",\"KRTCompName\":\"$KRTPKG\"}"
state Staged completed; echo "@@completed-left"; ls $ST/$KRTPKG
patch $ROOT "{\"SelfUpdateStatus\":\"InProgress\",\"Mode\":\"AutoDeploy\"}"
state Scheduled automatic; echo "@@automatic-left"; ls $ST/$KRTPKG 2>&1 | grep -c "No such"; echo "@@automatic-log"; logged "Mode is not ondemand; so exiting"
)SH";
    const Sections s = inHost(script);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const std::string name = "row" + std::to_string(i);
        EXPECT_EQ(console(s, name).back(), rows[i].exit) << output_;
        EXPECT_EQ(console(s, name + "-files"), rows[i].left);
    }
    EXPECT_EQ(console(s, "activated"), (Lines{"exit=0"})) << output_;
    EXPECT_EQ(console(s, "pending"), (Lines{"exit=0"}));
    // "Staged" after a finished self-update: nothing done, the package stays.
    EXPECT_EQ(
        console(s, "completed"),
        (Lines{"There is no deployment to finish: the request is Staged and no self-update is in progress", "exit=1"}));
    EXPECT_EQ(console(s, "completed-left"), (Lines{"/tmp/krt/stagingdirectory/krt-2.4.0.rpm"}));
    // Outside the on-demand mode the self-update ends without a deploy.
    EXPECT_EQ(console(s, "automatic"), (Lines{"Mode is not ondemand; so exiting", "exit=1"}));
    EXPECT_EQ(console(s, "automatic-left"), (Lines{"1"})) << "the package is deleted";
    EXPECT_EQ(console(s, "automatic-log"), (Lines{"logged"}));
}

// A tool gone before the first probe: the post-processing at once, the old
// layout's staging folder and its lock, the self-update's log gathering.
TEST_F(DeployFinishInHost, AToolAlreadyGoneIsPostProcessedAtOnce)
{
    const Sections s = inHost(R"SH(
deployed; gone plain
echo @@plain-log; logged "Old staging directory is not present"
mkdir -p $OLD; : > $S/fail/chattr
gone locked
echo @@locked-log; logged "Could not remove zkkrt staging directory lock"
echo @@chattr; cat $S/calls/chattr
)SH");
    for (const char* name : {"plain", "locked"}) {
        SCOPED_TRACE(name);
        const Lines finish = console(s, name);
        for (const std::string& line : finish)
            EXPECT_EQ(line.find("Deployment in progress"), std::string::npos) << line;
        EXPECT_EQ(finish.back(), "exit=0") << output_;
        EXPECT_EQ(console(s, std::string(name) + "-log"), (Lines{"logged"}));
    }
    EXPECT_EQ(console(s, "plain-logs"), (Lines{"1"}));
    EXPECT_EQ(console(s, "chattr"), (Lines{"-R\t-i\t/opt/zk/zkkrt/stagingdirectory"}));
}

// The deploy after a finished self-update writes the full settings backup
// beside the program while the tool runs (held back by its delay knob).
TEST_F(DeployFinishInHost, TheSelfUpdatesDeployWritesTheSettingsBackupBeforeTheToolRuns)
{
    const Sections s = inHost(R"SH(
rm -rf $ST; $MB $ST --package "$FIRMWARE" >/dev/null
patch $ROOT "{\"StagingDirectory\":\"$ST\",\"Mode\":\"OnDemand\"}"
$P seed $ST >/dev/null; : > $ST/$KRTPKG
patch $ROOT "{\"IsSelfUpdate\":true,\"SelfUpdateStatus\":\"InProgress\",\"KRTCompName\":\"$KRTPKG\"}"
patch $SETTINGS '{"RequestStatus":"Staged"}'; backedup
mkdir -p $S/bxm; echo 'deploy delay 6' > $S/bxm/behaviour
krt -deployfinish krtreturncode=1 >/tmp/finish.out 2>&1 & FINISH=$!
B=/opt/krt/config/backup_cfg_installing.dat
entries() { grep -s --no-group-separator -A1 -e '^\[<ISSELFUPDATE>\]' -e '^\[<REQUESTSTATUS>\]' $B; }
for i in $(seq 100); do [ "$(entries | wc -l)" -eq 4 ] && break; sleep 0.1; done
echo @@backup; entries
wait $FINISH; echo "exit=$?" >>/tmp/finish.out
echo @@finish; cat /tmp/finish.out
echo @@after; [ -e $B ] || echo "backup restored and gone"
)SH");
    EXPECT_EQ(console(s, "backup"), (Lines{"[<ISSELFUPDATE>]", "false", "[<REQUESTSTATUS>]", "Installing"})) << output_;
    const Lines finish = console(s, "finish");
    EXPECT_EQ(finish.front(), "Deploying using baseline") << output_;
    EXPECT_EQ(finish.back(), "exit=1");
    EXPECT_EQ(console(s, "after"), (Lines{"backup restored and gone"}));
}

// The recover command of the service's baseline turn on a deploy cut off
// while its tool runs (no self-update): it leaves the request while the
// recorded tool runs, finishes it from the report once the tool has ended,
// and fails it only when no tool run was recorded.
TEST_F(DeployFinishInHost, MustShowTheRecoverCommandLeavesADeployToItsRecordedToolAndFinishesItFromTheReport)
{
    const Sections s = inHost(R"SH(
deployed
sleep 600 & TOOL=$!
patch $SETTINGS '{"RequestStatus":"Installing"}'
patch $ROOT "{\"IsSelfUpdate\":false,\"ZKBXMPID\":$TOOL}"
echo @@running; $L recover
echo @@running-settings; doc $SETTINGS
kill $TOOL; wait $TOOL
echo @@ended; $L recover
pages ended
patch $SETTINGS '{"RequestStatus":"Installing"}'; patch $ROOT '{"ZKBXMPID":0}'
echo @@none; $L recover
pages none
)SH");
    EXPECT_EQ(console(s, "running").back(), "recover=27") << output_;
    EXPECT_EQ(page(s, "running-settings")["RequestStatus"].asString(), "Installing");
    // The report's outcome: installed, no reboot needed; this graph's
    // verification waits for a reboot.
    EXPECT_EQ(console(s, "ended").back(), "recover=27") << output_;
    EXPECT_EQ(page(s, "ended-settings")["RequestStatus"].asString(), "Activating") << output_;
    EXPECT_EQ(page(s, "ended-settings")["MessageID"].asString(), "Success");
    EXPECT_EQ(page(s, "ended-root")["ZKBXMPID"].asInt(), 0);
    EXPECT_EQ(component(page(s, "ended-inventory"), "zkc10003.zip")["DeploymentResult"].asString(), "Success");
    EXPECT_EQ(console(s, "none").back(), "recover=52") << output_;
    EXPECT_EQ(page(s, "none-settings")["RequestStatus"].asString(), "InstallFailed");
    EXPECT_EQ(page(s, "none-settings")["MessageID"].asString(), "RecoveryDeployFailed");
}

// A tool run that ended without its install-details report: nothing to read
// into the inventory, so the interrupted deployment failed.
TEST_F(DeployFinishInHost, AToolGoneWithoutItsReportFailsTheDeployment)
{
    const Sections s = inHost(R"SH(
deployed; rm -f /var/log/bxm/localhost/BXM_InstallDetails.xml
gone noreport
pages after
)SH");
    EXPECT_EQ(console(s, "noreport"),
              (Lines{"The update-manager tool of the deploy ended without its install-details report "
                     "/var/log/bxm/localhost/BXM_InstallDetails.xml; the deployment failed",
                     "exit=1"}))
        << output_;
    const Json::Value settings = page(s, "after-settings");
    EXPECT_EQ(settings["RequestStatus"].asString(), "InstallFailed");
    EXPECT_EQ(settings["MessageID"].asString(), "RecoveryDeployFailed");
}

// While a queued update is in progress the command hands over to the queued
// walk, which completes the program's own entry with the return code given
// (after the initialisation, which the backup and the recovery file let
// pass).
TEST_F(DeployFinishInHost, InTheQueuedModeTheReturnCodeCompletesTheProgramsOwnEntry)
{
    std::ofstream(folder_ + "/entries.json")
        << R"([{"state": "InProgress", "result_log": "!KRT!", "component": {"filename": "krt-2.4.0.zip"}}])";
    const Outcome made = e2e::run({"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed", "--set",
                                   "root.IsSelfUpdate=true", folder_ + "/entries.json", folder_ + "/seed.json"});
    ASSERT_EQ(made.status, 0) << made.output;
    const Sections s = inHost(R"SH(
backedup
echo @@finish; krt -deployfinish krtreturncode=86 2>&1; echo "exit=$?"
echo @@mode; logged "update mode is detected as : 78"
echo @@entry; doc /redfish/v1/UpdateService/UpdateTaskQueue/1/
echo @@root; doc $ROOT
)SH");
    EXPECT_EQ(console(s, "mode"), (Lines{"logged"})) << output_;
    const Json::Value entry = page(s, "entry");
    EXPECT_EQ(entry["State"].asString(), "Exception") << "86 is the failed self-update's code";
    EXPECT_EQ(entry["Result"]["MessageId"].asString(), "UpdateFailed");
    EXPECT_FALSE(page(s, "root")["IsSelfUpdate"].asBool());
}
