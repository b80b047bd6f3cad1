// "krt -verify" from end to end in the stand-in host: a deployment waiting
// for its verification in vsksim, a staging folder of make-baseline with the
// tool stand-in, the host's components and boot time, and the service that
// the deployment registered for the verification after the reboot.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;
using Sections = std::map<std::string, std::string>;

const std::string kSource = KRT_SOURCE_DIR;

class VerifyInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("krt-verify");
        ASSERT_FALSE(folder_.empty());
        const Outcome made =
            e2e::makeQueueSeed(folder_, {"--set", "settings.EnableVskQueuedUpdates=false"}, "seed.json");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // SCRIPT with the helpers of activate.sh and verify.sh, on a host booted
    // two hours ago, after fresh and staged.
    Sections inHost(const std::string& script)
    {
        const Outcome run =
            e2e::enter({"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                        "KRT_SOURCE=" + kSource
                            + "; . $KRT_SOURCE/tests/e2e/queued/activate.sh; . $KRT_SOURCE/tests/e2e/"
                              "baseline/verify.sh; cd /tmp; fresh; staged\n"
                            + script},
                       {"KRT_HOST_SCENARIO=" + kSource + "/tests/e2e/queued/activate.host"});
        EXPECT_EQ(run.status, 0) << run.output;
        output_ = run.output;
        return e2e::sections(run.output);
    }

    std::string folder_;
    std::string output_;
};

Json::Value page(const Sections& sections, const std::string& name)
{
    const auto found = sections.find(name);
    if (found == sections.end()) {
        ADD_FAILURE() << "no section " << name;
        return Json::Value();
    }
    return e2e::parseJson(found->second);
}

std::vector<std::string> consoleOf(const Sections& sections, const std::string& name)
{
    const auto found = sections.find(name);
    return found == sections.end() ? std::vector<std::string>{"(no section " + name + ")"} : e2e::lines(found->second);
}

std::vector<std::string> results(const Json::Value& inventory)
{
    std::vector<std::string> found;
    for (const Json::Value& entry : inventory["ComponentInventory"])
        found.push_back(entry["DeploymentResult"].asString());
    return found;
}

// A "yyyyMMddhhmmss" time (UTC in the stand-in host) in seconds; -1 when
// it does not read as one.
long long secondsOf(const std::string& stamp)
{
    std::tm time{};
    const char* end = ::strptime(stamp.c_str(), "%Y%m%d%H%M%S", &time);
    return end && *end == '\0' && stamp.size() == 14 ? static_cast<long long>(::timegm(&time)) : -1;
}

// The boot time Krt recorded, within the second that the uptime's
// truncation may take from the host's own.
void expectBoot(const Json::Value& root, const std::string& bootstamp)
{
    const long long recorded = secondsOf(root["LastBootUptime"].asString());
    const long long boot = secondsOf(bootstamp.substr(0, bootstamp.find('\n')));
    ASSERT_NE(boot, -1) << bootstamp;
    EXPECT_LE(std::llabs(recorded - boot), 1) << root["LastBootUptime"].asString() << " for " << bootstamp;
}

bool holds(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& each : lines) {
        if (each == line)
            return true;
    }
    return false;
}

} // namespace

// The deployment left Krt registered and its service installed and running;
// the host reboots, and the service comes back with the boot.
TEST_F(VerifyInHost, MustShowAfterTheRebootTheRequestIsActivatedAndTheVerificationServiceRemoved)
{
    const Sections s = inHost(R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
$H install 'Stand-in system firmware' 1.8.0 >/dev/null; $H install 'Stand-in network driver' 2.4.0 --reboot >/dev/null
patch $ROOT "{\"LastBootUptime\":\"$(bootstamp)\"}"
# The deployment's registration: the init script in place, the service started.
echo @@register; krt -register 2>&1; echo "exit=$?"
cp /opt/krt/scripts/krtd /etc/init.d/krtd; service_start; echo "started=$?"
echo @@boot; host_reboot; echo "boot=$?"; [ -s /var/run/krtd.pid ] && echo service-back
echo @@booted; bootstamp
verify run
echo @@files; ls /etc/init.d/krtd /var/run/krtd.pid 2>&1 | sed 's/.*cannot access .\(.*\).: No such.*/gone \1/'
)SH");
    ASSERT_TRUE(holds(consoleOf(s, "register"), "exit=0")) << output_;
    ASSERT_TRUE(holds(consoleOf(s, "register"), "started=0")) << output_;
    ASSERT_EQ(consoleOf(s, "boot"), (std::vector<std::string>{"boot=0", "service-back"})) << output_;
    const std::vector<std::string> console = consoleOf(s, "run");
    EXPECT_TRUE(holds(console, "Stopping and deregistering the service used for autoverification")) << output_;
    EXPECT_TRUE(holds(console, "Verification successful")) << output_;
    EXPECT_EQ(console.back(), "exit=0") << output_;

    const Json::Value settings = page(s, "run-settings");
    EXPECT_EQ(settings["RequestStatus"].asString(), "Activated");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");
    const Json::Value root = page(s, "run-root");
    EXPECT_EQ(root["Verify"].asString(), "noVerify");
    expectBoot(root, s.at("booted"));
    EXPECT_EQ(root["KRTCompName"].asString(), "");
    const Json::Value inventory = page(s, "run-inventory");
    EXPECT_EQ(inventory["NodeStatus"].asString(), "Success");
    EXPECT_EQ(results(inventory), (std::vector<std::string>{"Success", "Success"}));
    EXPECT_EQ(consoleOf(s, "files"), (std::vector<std::string>{"gone /etc/init.d/krtd", "gone /var/run/krtd.pid"}))
        << output_;
}

// No reboot since the deployment and no service installed (status 10).
TEST_F(VerifyInHost, MustShowWithoutARebootTheMarkerIsRestoredAndTheRunFails)
{
    const Sections s = inHost(R"SH(
patch $ROOT "{\"LastBootUptime\":\"$(bootstamp)\"}"
echo @@before; bootstamp
verify run
)SH");
    EXPECT_EQ(consoleOf(s, "run"),
              (std::vector<std::string>{
                  "Requires reboot to activate some of the components. Use -activate command to reboot", "exit=1"}))
        << output_;
    EXPECT_EQ(page(s, "run-root")["Verify"].asString(), "autoVerify");
    EXPECT_EQ(page(s, "run-root")["LastBootUptime"].asString() + "\n", s.at("before"));
    EXPECT_EQ(page(s, "run-root")["KRTCompName"].asString(), "");
    EXPECT_EQ(page(s, "run-settings")["RequestStatus"].asString(), "InstalledPendingReboot");
    EXPECT_EQ(page(s, "run-settings")["MessageID"].asString(), "Seeded");
}

// Rows one after the other in one host, each from "fresh" with a reboot
// detected and SETUP on top: the console's last lines, the request and the
// markers after the run.
struct Row
{
    std::string name;
    std::string setup;
    std::vector<std::string> tail; // the console's last lines, exit line included
    std::string state;             // RequestStatus after
    std::string messageId;
    std::string verify; // Verify after
};

std::string rowsScript(const std::vector<Row>& rows)
{
    std::string script;
    for (size_t i = 0; i < rows.size(); ++i)
        script += "fresh; staged; " + rows[i].setup + "\nverify row" + std::to_string(i) + "\n";
    return script;
}

void checkRows(const std::vector<Row>& rows, const Sections& s, const std::string& output)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const std::string name = "row" + std::to_string(i);
        const std::vector<std::string> console = consoleOf(s, name);
        ASSERT_GE(console.size(), row.tail.size()) << output;
        EXPECT_EQ(std::vector<std::string>(console.end() - row.tail.size(), console.end()), row.tail) << s.at(name);
        const Json::Value settings = page(s, name + "-settings");
        EXPECT_EQ(settings["RequestStatus"].asString(), row.state);
        EXPECT_EQ(settings["MessageID"].asString(), row.messageId);
        EXPECT_EQ(page(s, name + "-root")["Verify"].asString(), row.verify);
    }
}

TEST_F(VerifyInHost, RefusalsAndAnActivatedRequestVerifyNothing)
{
    // clang-format off
    const std::vector<Row> rows = {
        {"verified already", R"(patch $ROOT '{"Verify":"noVerify"}')",
         {"Verify command is not allowed as verification is already performed", "exit=1"},
         "InstalledPendingReboot", "Seeded", "noVerify"},
        {"a verification running", R"(patch $ROOT '{"Verify":"verifying"}')",
         {"Verify command is not allowed when verification is in progress", "exit=1"}, "InstalledPendingReboot",
         "Seeded", "verifying"},
        {"staged only", R"(patch $SETTINGS '{"RequestStatus":"Staged"}')",
         {"Current deploy status is Staged. Verify command is not allowed", "exit=1"}, "Staged", "Seeded",
         "autoVerify"},
        // Activated: only the deregistration, and only of an installed
        // service in on-demand mode; its result or the status is the result.
        {"activated, on demand, service installed (9)",
         R"(patch $SETTINGS '{"RequestStatus":"Activated"}'; cp /opt/krt/scripts/krtd /etc/init.d/krtd)",
         {"Stopping and deregistering the service used for autoverification",
          "KRT Service accepted the stop request successfully", "KRT is not running as a service",
          "Service deregistration successful", "exit=0"},
         "Activated", "Seeded",
         "autoVerify"},
        {"activated, no service (10)", R"(patch $SETTINGS '{"RequestStatus":"activated"}')", {"exit=1"},
         "activated", "Seeded", "autoVerify"},
        {"activated, automatic deploy mode, service installed (9)",
         R"(patch $SETTINGS '{"RequestStatus":"Activated"}'; patch $ROOT '{"Mode":"AutoDeploy"}'; )"
         R"(cp /opt/krt/scripts/krtd /etc/init.d/krtd)",
         {"exit=1"}, "Activated", "Seeded", "autoVerify"},
    };
    // clang-format on
    std::string script;
    for (size_t i = 0; i < rows.size(); ++i)
        script += "fresh; staged; rm -f /etc/init.d/krtd; " + rows[i].setup + "\nverify row" + std::to_string(i)
                  + "\necho @@row" + std::to_string(i)
                  + "-script; [ -e /etc/init.d/krtd ] && echo kept || echo "
                    "none\n";
    const Sections s = inHost(script);
    checkRows(rows, s, output_);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = "row" + std::to_string(i);
        EXPECT_EQ(page(s, name + "-root")["KRTCompName"].asString(), i < 3 ? "krt-9.9.rpm" : "")
            << rows[i].name << ": emptied by every allowed run only";
    }
    EXPECT_EQ(s.at("row3-script"), "none\n") << "deregistered";
    EXPECT_EQ(s.at("row5-script"), "kept\n") << "not in on-demand mode";
}

TEST_F(VerifyInHost, AnIncompleteStagingFolderFailsTheActivationWithMissingFiles)
{
    // The message id's text, from the registry.
    const std::vector<std::string> failed = {"Activation failed because files of the deployment are missing.",
                                             "exit=1"};
    const std::vector<Row> rows = {
        {"no staging folder", "both_active; rm -rf $ST", failed, "ActivateFailed", "ActivationFailedDueToMissingFiles",
         "noVerify"},
        {"a component missing", "both_active; rm $ST/zkc10003.zip", failed, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", "noVerify"},
        {"a tool file missing", "both_active; rm $ST/x64/zkoncfg", failed, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", "noVerify"},
        {"the version query failing", "both_active; staged --unstartable", failed, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", "noVerify"},
        {"no components in the inventory", "both_active; inventory", failed, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", "noVerify"},
        // A finished self-update deleted Krt's own package.
        {"Krt's own package gone after its self-update",
         R"(both_active; inventory zkc10002.zip zkc10003.zip krt-9.9.rpm; )"
         R"(patch $ROOT '{"SelfUpdateStatus":"completed","KRTCompName":"KRT-9.9.rpm"}')",
         {"Verification successful", "exit=0"},
         "Activated",
         "Success",
         "noVerify"},
        {"Krt's own package gone, no self-update", R"(both_active; inventory zkc10002.zip zkc10003.zip krt-9.9.rpm)",
         failed, "ActivateFailed", "ActivationFailedDueToMissingFiles", "noVerify"},
        // Last: the fault outlives the run.
        {"the inventory unreadable",
         R"(both_active; vsksimctl --quiet '{"cmd":"fault","name":"redfish_status","status":500,"count":10,)"
         R"("method":"GET","path":"/redfish/v1/systems/1/zkkrt/systeminventory/"}')",
         failed, "ActivateFailed", "ActivationFailedDueToMissingFiles", "noVerify"},
    };
    const Sections s = inHost(rowsScript(rows));
    checkRows(rows, s, output_);
}

// The debranded tool's verification run decides; the maker-branded tool's
// files and packages suffice. A successful run records the boot it compared
// with and, with SaveLogs, gathers the logs under "Verify".
TEST_F(VerifyInHost, TheDebrandedToolsVerificationDecidesAndASuccessIsRecordedWithItsBoot)
{
    // clang-format off
    const std::vector<Row> rows = {
        {"debranded, the driver not in effect", "$H install 'Stand-in system firmware' 1.8.0 >/dev/null",
         {"The verification found installed versions not in effect: zkc10002.zip", "Verification failed", "exit=1"},
         "ActivateFailed", "ActivationFailed", "noVerify"},
        {"maker-branded, nothing verified", "staged --edition zkbxm", {"Verification successful", "exit=0"},
         "Activated", "Success", "noVerify"},
        {"debranded, both in effect, logs saved",
         R"(both_active; patch $SETTINGS '{"SaveLogs":true}'; rm -rf $S/gatherlogs /var/tmp/krt/logs)",
         {"Verification successful", "exit=0"}, "Activated", "Success", "noVerify"},
    };
    // clang-format on
    const Sections s = inHost(rowsScript(rows)
                              + "echo @@boot; bootstamp; echo @@gathered; cat $S/gatherlogs/runs; "
                                "ls /var/tmp/krt/logs; echo @@arguments; cat $S/calls/gatherlogs.sh\n");
    checkRows(rows, s, output_);
    // The driver that the verification still lists is not in effect, at the
    // version the host runs; the other still waits for its activation.
    const Json::Value notVerified = page(s, "row0-inventory");
    EXPECT_EQ(results(notVerified),
              (std::vector<std::string>{"Failed, the installed version is not in effect", "SuccessRebootRequired"}))
        << notVerified;
    EXPECT_EQ(notVerified["ComponentInventory"][0]["InstalledVersion"].asString(), "NotInstalled");
    EXPECT_EQ(page(s, "row0-settings")["AdditionalMessageIDs"][0]["MessageID"].asString(), "ActivationFailed");
    EXPECT_EQ(results(page(s, "row1-inventory")), (std::vector<std::string>{"Success", "Success"}))
        << "not verified: every waiting component";
    EXPECT_EQ(page(s, "row1-inventory")["NodeStatus"].asString(), "Success");
    EXPECT_EQ(results(page(s, "row2-inventory")), (std::vector<std::string>{"Success", "Success"}));
    for (const char* row : {"row0", "row1", "row2"}) {
        SCOPED_TRACE(row);
        expectBoot(page(s, std::string(row) + "-root"), s.at("boot"));
    }
    EXPECT_NE(s.at("gathered").find("Verify_"), std::string::npos) << s.at("gathered");
    EXPECT_NE(s.at("arguments").find("--debuglogdir"), std::string::npos) << s.at("arguments");
    EXPECT_EQ(s.at("arguments").find("-krtlogs"), std::string::npos) << s.at("arguments");
}

// A boot time that cannot be read, recorded or current, is no evidence of a
// reboot: nothing is verified, and the log names which one it was.
TEST_F(VerifyInHost, AnUnreadableBootTimeIsNoReboot)
{
    struct Case
    {
        std::string name;
        std::string setup;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"nothing recorded", R"(patch $ROOT '{"LastBootUptime":"none"}')", "The recorded boot time none is no time"},
        {"no such month", R"(patch $ROOT '{"LastBootUptime":"20261301000000"}')",
         "The recorded boot time 20261301000000 is no time"},
        // A boot in the future: the uptime reads as less than a second.
        {"the current boot time unreadable", "echo $(( $(date +%s%6N) + 100000000 )) > $S/boottime",
         "The current boot time could not be read"},
    };
    std::string script;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = "case" + std::to_string(i);
        script += "fresh; B=$(cat $S/boottime); " + cases[i].setup + "; verify " + name + "; echo @@" + name
                  + "-log; grep -c '" + cases[i].logged
                  + "' /var/tmp/krt/krt_1.log; echo $B > $S/boottime; "
                    "rm /var/tmp/krt/krt_1.log\n";
    }
    const Sections s = inHost(script);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string name = "case" + std::to_string(i);
        EXPECT_EQ(consoleOf(s, name),
                  (std::vector<std::string>{
                      "Requires reboot to activate some of the components. Use -activate command to reboot", "exit=1"}))
            << output_;
        EXPECT_EQ(page(s, name + "-root")["Verify"].asString(), "autoVerify");
        EXPECT_EQ(page(s, name + "-settings")["RequestStatus"].asString(), "InstalledPendingReboot");
        EXPECT_EQ(s.at(name + "-log"), "1\n") << output_;
    }
}

// The sub-command form right after a deployment that needed no reboot: no
// reboot check, the deregistration as the stand-alone form has it, and the
// boot time recorded only when it could be read.
TEST_F(VerifyInHost, TheSubCommandFormVerifiesWithoutARebootAndRecordsOnlyAReadableBoot)
{
    const std::string probe = VERIFY_PROBE_PATH;
    const Sections s =
        inHost("both_active; patch $ROOT \"{\\\"LastBootUptime\\\":\\\"$(bootstamp)\\\"}\"; echo @@boot; bootstamp; "
               "echo @@readable; "
               + probe
               + " 9; echo @@readable-root; doc $ROOT; echo @@readable-settings; doc $SETTINGS\n"
                 "fresh; patch $ROOT '{\"LastBootUptime\":\"20260101000000\",\"Mode\":\"AutoDeploy\"}'; "
                 "patch $SETTINGS '{\"RequestStatus\":\"Activating\"}'; "
                 "echo $(( $(date +%s%6N) + 100000000 )) > $S/boottime; echo @@unreadable; "
               + probe
               + " 9; "
                 "echo @@unreadable-root; doc $ROOT; echo @@unreadable-settings; doc $SETTINGS\n");
    // The probe's line follows the console's.
    const auto probeLine = [&](const std::string& name) { return e2e::parseJson(consoleOf(s, name).back()); };
    const Json::Value readable = probeLine("readable");
    EXPECT_EQ(readable["result"].asInt(), 33) << output_;
    EXPECT_EQ(readable["deregisterRuns"].asInt(), 1) << "on demand, service installed";
    EXPECT_EQ(page(s, "readable-settings")["RequestStatus"].asString(), "Activated");
    EXPECT_EQ(page(s, "readable-root")["Verify"].asString(), "noVerify");
    expectBoot(page(s, "readable-root"), s.at("boot"));

    const Json::Value unreadable = probeLine("unreadable");
    EXPECT_EQ(unreadable["result"].asInt(), 33) << output_;
    EXPECT_EQ(unreadable["deregisterRuns"].asInt(), 0) << "not in on-demand mode";
    EXPECT_EQ(page(s, "unreadable-settings")["RequestStatus"].asString(), "Activated");
    EXPECT_EQ(page(s, "unreadable-root")["LastBootUptime"].asString(), "20260101000000") << "left as it was";
    EXPECT_EQ(page(s, "unreadable-root")["KRTCompName"].asString(), "");
}
