// The deploy command inside the stand-in host: baselines of make-baseline
// staged by the tool stand-in's stage run (request "Staged", the system
// inventory as that run left it), the real command with a real reboot
// command and doubles for stage, register and verify, vsksim's pages and the
// stand-ins' records.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The constants built from this one, such as kSeed, rely on its being defined first: objects of
// one source file are initialised in the order they are written.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kInventory = "/redfish/v1/systems/1/zkkrt/systeminventory/";
// Used by stagedBaseline() and by rows that damage the tree afterwards, so both must mean the same
// folder.
const std::string kStaging = "/tmp/staging";
const std::string kResults = "/var/tmp/krt/logs/krt_deploy_results.txt";
// The program's place decides where the backup goes: from /opt/krt/bin it is expected in the
// neighbouring folder, /opt/krt/config.
const std::string kProgramDir = "/opt/krt/bin";

typedef std::vector<std::string> Names;

using e2e::quoted;
// Runs nothing itself. It returns shell text that the tests join directly to the command that
// follows, and so does show().
std::string patch(const std::string& path, const std::string& json)
{
    return e2e::simPatch(path, json);
}
// Prints the page as a JSON line into the current section, where document() finds it by its
// position among the pages shown.
std::string show(const std::string& path)
{
    return e2e::simShow(path);
}

// $P the probe (copied beside the log script into the program's folder),
// $MB make-baseline, $H the host's components, $S the stand-ins' state, $B
// the BLOB namespace "tmp".
e2e::Outcome inHost(const std::string& script, const char* clockScale = e2e::kClockScale)
{
    // "set -u" ends the script at a misspelt variable. P and H hold a program with its arguments
    // and are used unquoted, so that the shell splits them into words; none of those words may
    // contain a space.
    const std::string prelude = "set -u; MB=" + kSource + "/devhost/bxm/make-baseline; mkdir -p " + kProgramDir
                                + "; cp " DEPLOY_PROBE_PATH " " + kSource + "/devhost/bxm/gatherlogs.sh " + kProgramDir
                                + "/; P=\"" + kProgramDir
                                + "/deploy_probe"
                                  " --install "
                                + kSource
                                + "/bin --user krtadmin --password Krt-Sim-Pass1\"; "
                                  "H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; S=/run/devhost; B="
                                + kSource
                                + "/tests/e2e/bxm/tmpblobs; "
                                  "cd /tmp; ";
    return e2e::enter({"--seed", kSeed, "--clock-scale", clockScale, "--", "/bin/sh", "-c", prelude + script});
}

using e2e::jsonLines;

// Finds the probe's result line by its label, in a section that also holds console output and
// shown pages. If there is none, the test is marked as failed but goes on with a null value, whose
// members read as 0 or an empty text, so later mismatches may only be a consequence of this one.
Json::Value step(const std::string& section, const std::string& label)
{
    for (const Json::Value& line : jsonLines(section)) {
        if (line["label"].asString() == label)
            return line;
    }
    ADD_FAILURE() << "no " << label << " in " << section;
    return Json::Value();
}

// The documents of the section's vsksimctl reads, in order.
std::vector<Json::Value> documents(const std::string& section)
{
    std::vector<Json::Value> found;
    for (const Json::Value& line : jsonLines(section)) {
        // The probe's own result line has no such member and is passed over, so the indexes used
        // by the tests count pages only.
        if (line.isMember("document"))
            found.push_back(line["document"]);
    }
    return found;
}

// The index follows the order of the show() calls: settings, root, inventory in the longer tests.
// One past the end fails the test without stopping it and gives a null value.
Json::Value document(const std::string& section, size_t index)
{
    const std::vector<Json::Value> found = documents(section);
    EXPECT_GT(found.size(), index) << section;
    return found.size() > index ? found[index] : Json::Value();
}

// Adds an entry for every record, an empty one where the member is missing, so that positions and
// counts stay those of the records.
Names members(const Json::Value& records, const char* member)
{
    Names found;
    for (const Json::Value& record : records)
        found.push_back(record[member].asString());
    return found;
}

// The leading space lets the results be appended one after another to the make-baseline command.
std::string package(const std::string& json)
{
    return " --package " + quoted(json);
}

// The one package that asks for a reboot. Together with kFirmware, which does not, it yields one
// "SuccessRebootRequired" and one "Success"; without it a deploy can end as activated at once.
const std::string kDriver = R"({"file":"zkc10002.zip","name":"Stand-in network driver","type":"Driver",)"
                            R"("version":"2.4.0","reboot":"Yes"})";
const std::string kFirmware =
    R"({"file":"zkc10003.zip","name":"Stand-in system firmware","type":"Firmware","version":"1.8.0"})";

// A baseline at the staging directory, registered, the root pointing at it,
// staged by the tool's stage run.
std::string stagedBaseline(const std::string& options, const std::vector<std::string>& packages,
                           const std::string& root = "")
{
    // "root" is put inside the JSON object after StagingDirectory, so it must be empty or begin
    // with a comma: ,"Mode":"OnDemand" gives
    // {"StagingDirectory":"/tmp/staging","Mode":"OnDemand"}. The order matters: the tree exists
    // before the root points to it, and the seed step comes last because it runs the tool on that
    // tree.
    std::string line = "$MB " + kStaging + " " + options;
    for (const std::string& p : packages)
        line += package(p);
    return line + "; $P register >/dev/null; " + patch(kRoot, "{\"StagingDirectory\":\"" + kStaging + "\"" + root + "}")
           + "$P seed " + kStaging + "; ";
}

// The record of the tool's last run (runs.jsonl), and how many deploy runs.
const std::string kToolRuns = "echo @@runs; grep -c '\"operation\": \"deploy\"' $S/bxm/runs.jsonl; "
                              "echo @@lastrun; tail -n 1 $S/bxm/runs.jsonl; ";

// The full online road for one package that needs a reboot and one that does not. It checks the
// command's result, the pages it wrote, the results file and the input text the tool got.
TEST(DeployMustShow, AnOnlineDebrandedDeployWaitsForTheRebootWithItsResultsFile)
{
    // The root is set to "noAutoVerify" so that the pending reboot leads to no registration, which
    // the count of 0 below confirms.
    const e2e::Outcome outcome =
        inHost(stagedBaseline("--edition bxm", {kDriver, kFirmware}, R"(,"Mode":"OnDemand","Verify":"noAutoVerify")")
               + "echo @@deploy; $P --backup deploy; echo @@pages; " + show(kSettings) + show(kRoot) + show(kInventory)
               + "echo @@uptime; esxcli system stats uptime get; echo @@results; cat " + kResults + "; " + kToolRuns);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    const Json::Value deploy = step(parts["deploy"], "deploy");
    EXPECT_EQ(deploy["result"].asInt(), 33) << parts["deploy"];
    EXPECT_EQ(deploy["stage"].asInt(), 0) << "a staged request is not staged again";
    EXPECT_EQ(deploy["verify"].asInt(), 0);
    EXPECT_EQ(deploy["register"].asInt(), 0) << "noAutoVerify";
    // The backup beside the program, where the restore looks for it.
    EXPECT_EQ(deploy["backup"].asString(), "/opt/krt/config/backup_cfg_installing.dat");
    EXPECT_EQ(deploy["backupFlags"], e2e::parseJson("[true,true]"));
    // has() takes a whole outcome, so the section is wrapped in one with a made-up status of 0.
    for (const char* line : {"Deploying using baseline", "Deployment successful", "Reboot required",
                             "For more details use krt -status command or review "
                             "/var/tmp/krt/logs/krt_deploy_results.txt"})
        EXPECT_TRUE(e2e::has({0, parts["deploy"]}, line)) << line << " in " << parts["deploy"];

    const Json::Value settings = document(parts["pages"], 0);
    EXPECT_EQ(settings["RequestStatus"].asString(), "InstalledPendingReboot");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");
    const std::string boot = document(parts["pages"], 1)["LastBootUptime"].asString();
    // The value was "none" before the deploy; a text of 14 characters shows that a boot time was
    // read and written.
    EXPECT_EQ(boot.size(), 14u) << boot;
    EXPECT_NE(boot, "none");
    const Json::Value inventory = document(parts["pages"], 2);
    // One package waiting for a reboot is enough to give the node that state, although the other
    // is done.
    EXPECT_EQ(inventory["NodeStatus"].asString(), "SuccessRebootRequired");
    // The results stand in the order the packages were given to the baseline: driver, then
    // firmware.
    EXPECT_EQ(members(inventory["ComponentInventory"], "DeploymentResult"),
              (Names{"SuccessRebootRequired", "Success"}));

    // The status report of the deployment, inventory included.
    const std::string& results = parts["results"];
    for (const char* text : {"Deploy:InstalledPendingReboot", "[ INVENTORY REPORT ]", "Stand-in network driver"})
        EXPECT_NE(results.find(text), std::string::npos) << text << " in " << results;

    // Counts deploy runs only, as the stage run that prepared the request is in the same file.
    EXPECT_EQ(e2e::lines(parts["runs"]), (Names{"1"}));
    const Json::Value run = e2e::parseJson(parts["lastrun"]);
    EXPECT_EQ(run["input_file"].asString(), kStaging + "/deployinputfile.txt");
    Names text;
    for (const Json::Value& l : run["lines"])
        text.push_back(l.asString());
    // Must hold before the fixed positions are read. The first eight lines are compared as they
    // are, the ninth only by its beginning, because the record has a digest in place of the
    // password.
    ASSERT_EQ(text.size(), 10u) << parts["lastrun"];
    EXPECT_EQ(Names(text.begin(), text.begin() + 8),
              (Names{"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=" + kStaging, "", "[TARGETS]",
                     "HOST=localhost", "USECURRENTCREDENTIAL=YES", "VSK_USERNAME=krtadmin"}));
    EXPECT_EQ(text[8].rfind("VSK_PASSWORD=sha256:", 0), 0u) << text[8];
    EXPECT_EQ(text[9], "[END]");
}

// Offline, with the firmware package alone: no reboot is needed, so the request goes straight to
// "Activated". The tool's logs must then be readable again from the BLOB store.
TEST(DeployMustShow, AnOfflineDeployIsActivatedAndItsToolLogsGoToTheBlobStore)
{
    // The store is cleared after the staging and before the deploy, so that the chunks found are
    // the deploy's own. M is the last archive the log script made, and the joined chunks are
    // compared with it byte by byte.
    const e2e::Outcome outcome =
        inHost("export KESTREL=1; " + stagedBaseline("--edition bxm", {kFirmware}) + "$B clear; "
               + patch(kSettings, R"({"OperationMode":"Offline"})")
               + "echo @@deploy; $P --offline deploy; echo @@pages; " + show(kSettings) + show(kRoot) + show(kInventory)
               + "echo @@joined; M=$(ls $S/gatherlogs/made | tail -n 1); $B join /tmp/joined; "
                 "cmp -s /tmp/joined \"$S/gatherlogs/made/$M\" && echo same");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    EXPECT_EQ(step(parts["deploy"], "deploy")["result"].asInt(), 0) << parts["deploy"];
    EXPECT_EQ(document(parts["pages"], 0)["RequestStatus"].asString(), "Activated");
    // The root was not given this value here; the offline deploy switched the verification off
    // itself.
    EXPECT_EQ(document(parts["pages"], 1)["Verify"].asString(), "noVerify");
    EXPECT_EQ(document(parts["pages"], 2)["NodeStatus"].asString(), "Success");
    const Names joined = e2e::lines(parts["joined"]);
    // "same" is printed only if the comparison succeeds, so a difference already shows as a
    // missing second line.
    ASSERT_EQ(joined.size(), 2u) << parts["joined"];
    EXPECT_NE(joined[0], "0") << "chunks were stored";
    EXPECT_EQ(joined[1], "same") << "the chunks joined are the tool's archive";
}

TEST(DeployMustShow, DeployRebootRebootsAndAfterTheBootTheComponentIsActive)
{
    // The components are shown before and after host_reboot, to catch the driver while it is
    // pending and then active.
    const e2e::Outcome outcome =
        inHost(stagedBaseline("--edition bxm", {kDriver}, R"(,"Mode":"OnDemand","Verify":"noAutoVerify")")
               + "echo @@deploy; $P --reboot deploy; echo @@reboots; cat $S/reboots; echo @@pending; $H show; "
                 ". $KRT_DEVHOST/lib/host-boot.sh; host_reboot; echo @@active; $H show");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    // Asking for the reboot does not change the result: it is 33, as for a deploy that leaves the
    // reboot to the user.
    EXPECT_EQ(step(parts["deploy"], "deploy")["result"].asInt(), 33) << parts["deploy"];
    EXPECT_FALSE(e2e::lines(parts["reboots"]).empty()) << "esxcli recorded the reboot";
    EXPECT_TRUE(e2e::parseJson(parts["pending"])["Stand-in network driver"]["pendingReboot"].asBool());
    EXPECT_EQ(e2e::parseJson(parts["active"])["Stand-in network driver"]["active"].asString(), "2.4.0");
}

// What one row left: the probe's line, Settings and the root.
struct RowRun
{
    Json::Value line;
    Json::Value settings;
    Json::Value root;
    // The raw section, for searches in the console output and as the message of a failed check.
    std::string text;
};

// Expects a section "rowN", counted from 1, that shows the settings page first and the root
// second. A missing section reads as an empty text and fails in step().
RowRun rowOf(std::map<std::string, std::string>& parts, int n, const std::string& label = "deploy")
{
    const std::string& section = parts["row" + std::to_string(n)];
    return {step(section, label), document(section, 0), document(section, 1), section};
}

// Requests the command must turn down before it stages or deploys anything: a mode that does not
// fit the environment, a status that allows no deployment, or a running tool. The status stays as
// it was in every row.
TEST(DeployInHost, AdmissionRefusalsLeaveTheRequestAndGiveTheirResult)
{
    struct Row
    {
        const char* offline;
        // Compared with its letter case: "offline" in the first row is not taken as Offline and is
        // refused as Online in an offline environment, while "Offline" in the second row gets past
        // that check.
        const char* mode;
        const char* state;
        // True starts a process with the service program's name for the length of the row. In the
        // last row the status is refused as well: its message is printed, yet the result is 46,
        // the running tool's.
        bool running;
        int result;
        const char* message;
        // The rows start from "autoVerify". Only the second changes it: its mode was accepted as
        // offline before its status was refused.
        const char* verify;
    } rows[] = {
        {"--offline", "offline", "Pending", false, 14,
         "Mode is recognised as Online but Environment is Offline. Command will not proceed", "autoVerify"},
        {"--offline", "Offline", "Idle", false, 14, "Current deploy status is Idle. Deployment not allowed",
         "noVerify"},
        {"", "Offline", "Staged", false, 14,
         "Mode is recognised as Offline, but the Environment is Online. Command will not proceed", "autoVerify"},
        {"", "Online", "InstalledPendingReboot", false, 14,
         "Current deploy status is InstalledPendingReboot. Deployment not allowed", "autoVerify"},
        {"", "Online", "Staged", true, 46, "An instance of BXM is already running. Deployment not allowed",
         "autoVerify"},
        {"", "Online", "Idle", true, 46, "Current deploy status is Idle. Deployment not allowed", "autoVerify"},
    };
    // A copy of sleep under the service program's name is enough to look like a running tool.
    std::string script = "$P register >/dev/null; cp /bin/sleep /tmp/bxm_service_x64; ";
    int n = 0;
    for (const Row& r : rows) {
        // The rows share one host, so mode, status, message ids and Verify are set anew before
        // each; otherwise a row could pass on what the one before it left. The probe runs in the
        // foreground, so $! still names the background sleep when it is killed.
        script += patch(kSettings, std::string("{\"OperationMode\":\"") + r.mode + "\",\"RequestStatus\":\"" + r.state
                                       + "\",\"AdditionalMessageIDs\":[]}")
                  + patch(kRoot, R"({"Verify":"autoVerify"})") + "echo @@row" + std::to_string(++n) + "; "
                  + (r.running ? "/tmp/bxm_service_x64 60 & " : "") + "$P " + r.offline + " deploy; "
                  + (r.running ? "kill $!; " : "") + show(kSettings) + show(kRoot);
    }
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    n = 0;
    for (const Row& r : rows) {
        const RowRun run = rowOf(parts, ++n);
        SCOPED_TRACE(std::string(r.offline) + " " + r.mode + " " + r.state);
        EXPECT_EQ(run.line["result"].asInt(), r.result) << run.text;
        EXPECT_EQ(run.line["stage"].asInt(), 0);
        EXPECT_TRUE(e2e::has({0, run.text}, r.message)) << run.text;
        EXPECT_EQ(run.settings["RequestStatus"].asString(), r.state);
        EXPECT_EQ(run.root["Verify"].asString(), r.verify);
        const Names additional = members(run.settings["AdditionalMessageIDs"], "MessageID");
        // The id belongs to result 46 and must be absent for 14. An empty list and a list of empty
        // entries count as the same here.
        EXPECT_EQ(additional.empty() ? std::string() : additional[0], r.result == 46 ? "BxmRunningInstanceFound" : "");
        for (size_t i = 1; i < additional.size(); ++i)
            EXPECT_EQ(additional[i], "") << "only the running tool's id";
    }
}

// Decides by the request's status whether the command stages first, using a double whose outcome
// the row chooses. The staging directory does not exist, so a row that gets past staging stops at
// the next check and needs no tool run.
TEST(DeployInHost, StagingRunsForPendingAndForAScheduleMarkedForRetryAndItsFailureEndsTheCommand)
{
    struct Row
    {
        const char* name;
        // "--stage 33:Staged" makes the double return 33 and leave the request "Staged"; without
        // the second part, as in "--stage 1", the request's status stays as it was.
        const char* options;
        const char* state;
        const char* additional; // AdditionalMessageIDs
        // Staging is expected for "Pending", and for "Scheduled" only with the retry marker, whose
        // letter case does not matter.
        int stageRuns;
        int result;
        const char* written;
        // Only the offline row whose staging succeeded gathers logs; a failed staging ends the
        // command before that.
        bool gathered; // the offline log upload ran its script
    } rows[] = {
        {"pending is staged", "--stage 33:Staged", "Pending", "[]", 1, 47, "InstallFailed", false},
        {"scheduled with the retry marker in other letters is staged", "--stage 33:Scheduled", "Scheduled",
         R"([{"MessageID":"retrystageatscheduletime"}])", 1, 47, "InstallFailed", false},
        {"scheduled without the marker is not", "--stage 33:Scheduled", "Scheduled", "[]", 0, 47, "InstallFailed",
         false},
        {"staged in other letters is not", "", "staged", "[]", 0, 47, "InstallFailed", false},
        {"a failed staging ends it", "--stage 1", "Pending", "[]", 1, 1, "Pending", false},
        {"a staging that leaves no staged request ends it", "--stage 4", "Pending", "[]", 1, 4, "Pending", false},
        {"offline: a failed staging uploads no logs", "--offline --stage 1", "Pending", "[]", 1, 1, "Pending", false},
        {"offline: a staged one does", "--offline --stage 33:Staged", "Pending", "[]", 1, 47, "InstallFailed", true},
    };
    // The reason for result 47 in the rows: that code means the command went on to check the
    // directory.
    std::string script = "$P register >/dev/null; " + patch(kRoot, R"({"StagingDirectory":"/tmp/none"})");
    int n = 0;
    for (const Row& r : rows) {
        // The mode has to follow the probe's environment, or the command would be refused with 14
        // before it came to staging.
        const bool offline = std::string(r.options).find("--offline") != std::string::npos;
        // The log script's call record is removed for every row, so "gathered" speaks of that row
        // only.
        script += patch(kSettings, std::string("{\"OperationMode\":\"") + (offline ? "Offline" : "Online")
                                       + "\",\"RequestStatus\":\"" + r.state
                                       + "\",\"AdditionalMessageIDs\":" + r.additional + "}")
                  + "rm -f $S/calls/gatherlogs.sh; echo @@row" + std::to_string(++n) + "; $P " + r.options + " deploy; "
                  + show(kSettings) + show(kRoot) + "[ -s $S/calls/gatherlogs.sh ] && echo gathered; ";
    }
    const e2e::Outcome outcome = inHost(script);
    // The script's status is that of its last command, the last row's test for gathered logs. The
    // table must therefore end with a row that gathers them.
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    n = 0;
    for (const Row& r : rows) {
        const RowRun run = rowOf(parts, ++n);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(run.line["stage"].asInt(), r.stageRuns) << run.text;
        EXPECT_EQ(run.line["result"].asInt(), r.result);
        EXPECT_EQ(run.settings["RequestStatus"].asString(), r.written);
        // The message belongs to result 1. Result 4, from a staging that ended without a staged
        // request, is passed on without it.
        EXPECT_EQ(e2e::has({0, run.text}, "Staging failed; could not proceed to deploy"), r.result == 1);
        if (r.result == 47) {
            EXPECT_EQ(run.settings["MessageID"].asString(), "StagingDirectoryValidationFailed");
            EXPECT_TRUE(e2e::has({0, run.text}, "Staging directory does not exists; deploy failed")) << run.text;
        }
        EXPECT_EQ(e2e::has({0, run.text}, "gathered"), r.gathered);
    }
}

// Damages a staged baseline in one way per row and expects the command to stop before the tool's
// deploy run, with the code and message of that check. The last row is the exception and does
// deploy.
TEST(DeployInHost, TheChecksBeforeTheToolsRunEndInInstallFailedWithTheirCode)
{
    const std::string rpms = kSource + "/tests/fixtures/components/rpms/";
    // Begins with a comma because it is used as the root members of stagedBaseline(). Rows append
    // SelfUpdateStatus, which decides whether the package is handed over: "Pending", in any letter
    // case as the second row's "pending" suggests, or nothing for "InProgress".
    const std::string selfUpdate = R"(,"IsSelfUpdate":true,"KRTCompName":"krt-2.3.7-1.linux.x86_64.rpm")";
    struct Row
    {
        const char* name;
        std::string baseline; // make-baseline's options
        // Runs when the request is already staged, so the damage is found by the deploy and not by
        // the staging.
        std::string before;   // shell lines after the seed
        std::string root;     // root members
        int result;
        const char* state;
        const char* messageId;
        const char* message;
        // 0 shows that the check came before the tool was started for the deploy. Asking the tool
        // for its version is not counted.
        int toolRuns;
    } rows[] = {
        {"a signed self-update package is handed over", "--edition bxm",
         "cp " + rpms + "krt-known1-1.0-1.noarch.rpm " + kStaging + "/krt-2.3.7-1.linux.x86_64.rpm; ",
         selfUpdate + R"(,"SelfUpdateStatus":"Pending")", 0, "Staged", "",
         "Another version of KRT is about to get deployed. KRT will now exit for self-update. Use status command "
         "after sometime to know the deployment status",
         0},
        {"a tampered one fails", "--edition bxm",
         "cp " + rpms + "krt-tampered-1.0-1.noarch.rpm " + kStaging + "/krt-2.3.7-1.linux.x86_64.rpm; ",
         selfUpdate + R"(,"SelfUpdateStatus":"pending")", 73, "InstallFailed", "CompSecurityVerficationFailed",
         "Signature verification of components failed; Staging Failed", 0},
        {"a hand-over in progress does nothing", "--edition bxm", "",
         selfUpdate + R"(,"SelfUpdateStatus":"InProgress")", 0, "Staged", "", "", 0},
        {"a tool file missing", "--edition bxm", "rm " + kStaging + "/x64/zkoncfg; ", "", 72, "InstallFailed",
         "InstallFailedDueToMissingFiles",
         "Deployment failed due to missing BXM files/components in the staging directory", 0},
        {"a component missing", "--edition bxm", "rm " + kStaging + "/zkc10003.zip; ", "", 72, "InstallFailed",
         "InstallFailedDueToMissingFiles",
         "Deployment failed due to missing BXM files/components in the staging directory", 0},
        {"a tool older than 7.4", "--edition zkbxm --version 7.3.0", "", "", 45, "InstallFailed",
         "ZKBXMVersionMismatch", "Version of BXM in the baseline ISO is lower than 7.4; Deploy Failed", 0},
        {"a debranded 8.0 in a high security state", "--edition bxm --version 8.0.0", "state 4; ", "", 98,
         "InstallFailed", "BXMVersionMismatchInHighSecurityMode",
         "Version of BXM in the baseline ISO is lower than 8.1.0; in higher security modes, the minimum required "
         "version of BXM is 8.1.0; Deploy Failed",
         0},
        {"a maker-branded tool that does not start", "--edition zkbxm --unstartable", "", "", 42, "InstallFailed",
         "ZKBXMExecutionError", "Unable to execute BXM to verify BXM version; Deploy Failed", 0},
        {"a debranded tool that does not start", "--edition bxm --unstartable", "", "", 91, "InstallFailed",
         "BXMExecutionError", "Unable to execute BXM to verify BXM version; Deploy Failed", 0},
        // Last: it installs on the host.
        {"a direct deploy skips only the component check", "--edition bxm",
         "rm " + kStaging + "/zkc10003.zip; " + patch(kSettings, R"({"DirectDeploy":true})"), "", 33,
         "InstalledPendingReboot", "Success", "", 1},
    };
    // The program's package-signing keys, as the installation imports them.
    std::string script = "rpm --import " + kSource
                         + "/resources/rizered/*.pub; : > /opt/krt/.GPGimportkeys; "
                           "state() { vsksimctl --quiet \"{\\\"cmd\\\":\\\"config\\\",\\\"set\\\":"
                           "{\\\"security_state\\\":$1}}\"; }; ";
    int n = 0;
    for (const Row& r : rows) {
        // Puts the shared host back before each row: no tree, no records, security state 3, no
        // direct deploy, no self-update. This must come before stagedBaseline(), which writes the
        // row's own root members over these.
        script += "echo @@row" + std::to_string(++n) + "; rm -rf " + kStaging + " $S/bxm/runs.jsonl; state 3; "
                  + patch(kSettings, R"({"DirectDeploy":false})")
                  + patch(kRoot, R"({"IsSelfUpdate":false,"SelfUpdateStatus":"None","KRTCompName":""})")
                  + stagedBaseline(r.baseline, {kDriver, kFirmware}, r.root) + r.before + "$P deploy; "
                  + show(kSettings) + show(kRoot)
                  + "cat $S/bxm/runs.jsonl 2>/dev/null | grep -c '\"operation\": \"deploy\"' ; ";
    }
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    n = 0;
    for (const Row& r : rows) {
        const RowRun run = rowOf(parts, ++n);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(run.line["result"].asInt(), r.result) << run.text;
        EXPECT_EQ(run.settings["RequestStatus"].asString(), r.state);
        // An empty text in the table means that the value is not checked, not that it must be
        // empty.
        if (*r.messageId) {
            EXPECT_EQ(run.settings["MessageID"].asString(), r.messageId);
        }
        if (*r.message) {
            EXPECT_TRUE(e2e::has({0, run.text}, r.message)) << run.text;
        }
        // grep -c prints its count last, and prints 0 also when there is no records file. It fails
        // on a count of 0, which would become the script's status, one more reason for the row
        // with a tool run to stay last.
        EXPECT_EQ(e2e::lines(run.text).back(), std::to_string(r.toolRuns)) << "the tool's deploy runs";
    }
    // The first row moved the status from "Pending" to "InProgress" when it handed the package
    // over; the third found it there and left it.
    EXPECT_EQ(rowOf(parts, 1).root["SelfUpdateStatus"].asString(), "InProgress");
    EXPECT_EQ(rowOf(parts, 3).root["SelfUpdateStatus"].asString(), "InProgress");
}

// Lets the tool's deploy run end with a chosen exit code and follows what the command makes of it:
// activation, a pending reboot or a failure, with the verification, the registration and the
// offline wait that belong to each.
TEST(DeployInHost, TheCompletionFollowsTheToolsOutcomeTheEnvironmentAndTheVerification)
{
    // Registration needs this pair. The row with "AutoDeploy" keeps the autoVerify but registers
    // nothing.
    const std::string reboot = R"(,"Mode":"OnDemand","Verify":"autoVerify")";
    struct Row
    {
        const char* name;
        std::string options; // the probe's
        std::string edition;
        // One line of the tool's behaviour file. Among its codes 0 leads to activation, 1 to a
        // pending reboot when online, 3 to nothing installed, and 255 to a failure.
        std::string behaviour; // of the tool's deploy run
        std::string root;
        // Members without the braces, which are added below; an empty text becomes {} and changes
        // nothing.
        std::string settings; // Settings members before the run
        int result;
        const char* state;
        const char* messageId;
        // The online row that needs no reboot verifies at once. With a reboot pending, or offline,
        // there is no verification; if it finds files missing (69), the command gives 68.
        int verifyRuns;
        int registerRuns;
        // The waits asked of the probe's clock, in milliseconds, as a JSON list: WaitTimeInSeconds
        // 1 gives [1000], and 0 gives no wait at all.
        std::string waits;
    } rows[] = {
        {"online, deployed and verified", "", "bxm", "deploy exit 0", "", "", 33, "Activated", "Success", 1, 0, "[]"},
        {"online, verify finds files missing", "--verify 69", "bxm", "deploy exit 0", "", "", 68, "ActivateFailed",
         "ActivationFailedDueToMissingFiles", 1, 0, "[]"},
        {"online, reboot needed, on demand with autoVerify registers", "", "bxm", "deploy exit 1", reboot, "", 33,
         "InstalledPendingReboot", "Success", 0, 1, "[]"},
        {"an automatic mode never registers", "", "bxm", "deploy exit 1",
         R"(,"Mode":"AutoDeploy","Verify":"autoVerify")", "", 33, "InstalledPendingReboot", "Success", 0, 0, "[]"},
        {"offline, nothing to install, no wait", "--offline --fake-clock", "bxm", "deploy exit 3", "",
         R"("OperationMode":"Offline","WaitTimeInSeconds":0)", 0, "Activated", "Success", 0, 0, "[]"},
        {"offline, reboot needed, a wait of one second", "--offline --fake-clock", "bxm", "deploy exit 1", reboot,
         R"("OperationMode":"Offline","WaitTimeInSeconds":1)", 33, "Activated", "Success", 0, 0, "[1000]"},
        {"a failed debranded run", "", "bxm", "deploy exit 255", "", "", 93, "InstallFailed", "BXMDeploymentFailed", 0,
         0, "[]"},
        {"a failed maker-branded run", "", "zkbxm", "deploy exit 255", "", "", 44, "InstallFailed",
         "ZKBXMDeploymentFailed", 0, 0, "[]"},
    };
    // A host for each row, as a deploy changes what is installed and the next row would find less
    // to do.
    std::vector<e2e::Outcome> outcomes;
    for (const Row& r : rows) {
        const std::string settings = r.settings.empty() ? "{}" : "{" + r.settings + "}";
        // The behaviour file is written after stagedBaseline(), whose stage run has by then made
        // the folder it goes into.
        outcomes.push_back(inHost(stagedBaseline("--edition " + r.edition, {kDriver, kFirmware}, r.root)
                                  + patch(kSettings, settings) + "echo '" + r.behaviour
                                  + "' > $S/bxm/behaviour; "
                                    "echo @@row1; $P "
                                  + r.options + " deploy; " + show(kSettings) + show(kRoot)));
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        ASSERT_EQ(outcomes[i].status, 0) << outcomes[i].output;
        auto parts = e2e::sections(outcomes[i].output);
        const RowRun run = rowOf(parts, 1);
        EXPECT_EQ(run.line["result"].asInt(), r.result) << run.text;
        EXPECT_EQ(run.settings["RequestStatus"].asString(), r.state);
        EXPECT_EQ(run.settings["MessageID"].asString(), r.messageId);
        EXPECT_EQ(run.line["verify"].asInt(), r.verifyRuns);
        EXPECT_EQ(run.line["register"].asInt(), r.registerRuns);
        // The line must appear exactly when the service is registered, so its absence is checked
        // too.
        EXPECT_EQ(e2e::has({0, run.text}, "Registering KRT service for autoVerification"), r.registerRuns == 1);
        EXPECT_EQ(run.line["waits"], e2e::parseJson(r.waits));
        // Compared as text through std::string, since comparing the two literals would compare
        // addresses. A failed activation is not announced as a failed deployment.
        EXPECT_EQ(e2e::has({0, run.text}, "Deployment Failed"), r.state == std::string("InstallFailed"));
    }
}

// Calls the command's closing steps directly, without a tool run: the end after a time-out, the
// end after a failure, and the reading of the boot time with a failing and then a working esxcli.
TEST(DeployInHost, FailureAndTimeOutOfADeployFinishAndABootTimeThatCannotBeRead)
{
    // The argument 1 stands for the debranded edition and 0 for the maker-branded one, as their
    // results 93 and 44 show. The failure of esxcli is removed before the last step, which must
    // succeed.
    const e2e::Outcome outcome =
        inHost("$P register >/dev/null; " + patch(kSettings, R"({"RequestStatus":"Installing"})")
               + "echo @@row1; $P timeout 1; " + show(kSettings) + show(kRoot) + "echo @@row2; $P timeout 0; "
               + show(kSettings) + show(kRoot) + "echo @@row3; $P failed 1; " + show(kSettings) + show(kRoot)
               + "mkdir -p $S/fail; echo 1 > $S/fail/esxcli; echo @@row4; $P boottime; " + show(kSettings) + show(kRoot)
               + "rm $S/fail/esxcli; echo @@row5; $P boottime; " + show(kSettings) + show(kRoot));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    const char* timeout = "BXM process is still running after 6 hour; timeout happened";
    const struct
    {
        const char* label;
        int result;
        const char* messageId;
        // Both ways end with "Deployment Failed"; only the time-out is explained by a line of its
        // own.
        bool timedOut;
    } rows[] = {{"timeout", 93, "BXMDeploymentFailed", true},
                {"timeout", 44, "ZKBXMDeploymentFailed", true},
                {"failed", 93, "BXMDeploymentFailed", false}};
    int n = 0;
    for (const auto& r : rows) {
        // The label is passed because these steps report under their own names and not as
        // "deploy".
        const RowRun run = rowOf(parts, ++n, r.label);
        EXPECT_EQ(run.line["result"].asInt(), r.result) << run.text;
        EXPECT_EQ(run.settings["RequestStatus"].asString(), "InstallFailed");
        EXPECT_EQ(run.settings["MessageID"].asString(), r.messageId);
        EXPECT_EQ(e2e::has({0, run.text}, timeout), r.timedOut) << run.text;
        EXPECT_TRUE(e2e::has({0, run.text}, "Deployment Failed"));
    }
    // A failed reading keeps the old value, so a later success can still write a proper time.
    EXPECT_EQ(rowOf(parts, 4, "boottime").root["LastBootUptime"].asString(), "none") << "nothing written";
    EXPECT_EQ(rowOf(parts, 5, "boottime").root["LastBootUptime"].asString().size(), 14u);
}

// A deploy run of the tool that does not end (6 hours pass in 3 s here), is
// ended by a signal, or leaves its report without the node code: the cause
// in one line before the failure, whatever report the run left (the
// stand-in writes it before it waits).
TEST(DeployInHost, TheToolsFailuresAreToldApartInOneLineEach)
{
    // $T the tool's recorded pid, once the deploy recorded it; 0 when it
    // recorded none within 30 s, and no pid to signal (kill 0 would signal
    // this shell's own group).
    const std::string toolPid =
        "T=0; n=0; while [ \"$T\" = 0 ] && [ $n -le 300 ]; do n=$((n + 1)); sleep 0.1; T=$(vsksimctl "
        + quoted("{\"cmd\":\"resource\",\"path\":\"" + kRoot + "\"}")
        + " | python3 -c 'import json, sys; print(json.load(sys.stdin)[\"document\"][\"ZKBXMPID\"])'); done; ";
    struct Row
    {
        const char* name;
        // How fast the host's clock runs: at 7200 the limit of 21600 seconds, 6 hours, passes in
        // 3. The other rows use the usual scale, since a faster clock could bring the time-out
        // before their own failure.
        const char* scale;
        // The signal row puts the deploy in the background to learn the tool's pid meanwhile. Its
        // output goes to a file and is printed after the wait, so that the probe's result line
        // still lands in the row's section.
        std::string run; // $P deploy, with what goes on meanwhile
        // Compared with a whole console line. SIGSEGV is signal 11, hence the number in the second
        // row.
        std::string cause;
    } rows[] = {
        {"a run that does not end", "7200", "echo 'deploy hang' > $S/bxm/behaviour; $P deploy",
         "The update-manager tool did not end within 21600 seconds and was stopped"},
        {"a run ended by a signal", e2e::kClockScale,
         "echo 'deploy delay 30' > $S/bxm/behaviour; $P deploy >/tmp/deploy.out & D=$!; " + toolPid
             + "if [ \"${T:-0}\" != 0 ]; then kill -SEGV $T; else echo 'no tool run recorded'; fi; wait $D; "
               "cat /tmp/deploy.out",
         "The update-manager tool was ended by signal 11 before it reported"},
        {"a report without its node code", e2e::kClockScale,
         "echo 'deploy details no-node-code' > $S/bxm/behaviour; $P deploy",
         "The update-manager tool's install-details report /var/log/bxm/localhost/BXM_InstallDetails.xml has no "
         "NodeReturnCode"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A host for each row, because the clock's scale is fixed when the host is entered. The
        // state folder is made beforehand, as the behaviour file is written into it.
        const e2e::Outcome outcome =
            inHost(stagedBaseline("--edition bxm", {kDriver, kFirmware}) + "mkdir -p $S/bxm; echo @@row1; " + r.run
                       + "; " + show(kSettings) + show(kRoot),
                   r.scale);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        auto parts = e2e::sections(outcome.output);
        const RowRun run = rowOf(parts, 1);
        EXPECT_EQ(run.line["result"].asInt(), 93) << run.text;
        EXPECT_EQ(run.settings["RequestStatus"].asString(), "InstallFailed");
        EXPECT_EQ(run.settings["MessageID"].asString(), "BXMDeploymentFailed");
        // The recorded pid is back at 0 after every kind of failure, so nothing later takes an
        // ended run for a running one.
        EXPECT_EQ(run.root["ZKBXMPID"].asInt(), 0);
        const Names console = e2e::lines(run.text);
        const auto cause = std::find(console.begin(), console.end(), r.cause);
        ASSERT_NE(cause, console.end()) << run.text;
        // The next line is read through this iterator, so there must be one.
        ASSERT_NE(cause + 1, console.end());
        // The cause stands directly before the failure, with no other line between them.
        EXPECT_EQ(*(cause + 1), "Deployment Failed");
        EXPECT_FALSE(e2e::has({0, run.text}, "Failed to update deploy results")) << run.text;
    }
}

} // namespace
