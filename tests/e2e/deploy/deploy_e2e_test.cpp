// The deploy command inside the stand-in host: baselines of make-baseline
// staged by the tool stand-in's stage run (request "Staged", the system
// inventory as that run left it), the real command with a real reboot
// command and doubles for stage, register and verify, vsksim's pages and the
// stand-ins' records.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kInventory = "/redfish/v1/systems/1/zkkrt/systeminventory/";
const std::string kStaging = "/tmp/staging";
const std::string kResults = "/var/tmp/krt/logs/krt_deploy_results.txt";
const std::string kProgramDir = "/opt/krt/bin";

typedef std::vector<std::string> Names;

std::string quoted(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string patch(const std::string& path, const std::string& json)
{
    return "vsksimctl --quiet " + quoted("{\"cmd\":\"resource\",\"path\":\"" + path + "\",\"patch\":" + json + "}")
           + "; ";
}

std::string show(const std::string& path)
{
    return "vsksimctl " + quoted("{\"cmd\":\"resource\",\"path\":\"" + path + "\"}") + "; ";
}

// $P the probe (copied beside the log script into the program's folder),
// $MB make-baseline, $H the host's components, $S the stand-ins' state, $B
// the BLOB namespace "tmp".
e2e::Outcome inHost(const std::string& script)
{
    const std::string prelude =
        "set -u; MB=" + kSource + "/devhost/bxm/make-baseline; mkdir -p " + kProgramDir + "; cp " DEPLOY_PROBE_PATH
        " " + kSource + "/devhost/bxm/gatherlogs.sh " + kProgramDir + "/; P=\"" + kProgramDir + "/deploy_probe"
        " --install " + kSource + "/bin --user krtadmin --password Krt-Sim-Pass1\"; "
        "H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; S=/run/devhost; B=" + kSource + "/tests/e2e/bxm/tmpblobs; "
        "cd /tmp; ";
    return e2e::enter({"--seed", kSeed, "--", "/bin/sh", "-c", prelude + script});
}

std::vector<Json::Value> jsonLines(const std::string& text)
{
    std::vector<Json::Value> found;
    for (const std::string& line : e2e::lines(text)) {
        if (line.rfind("{", 0) == 0)
            found.push_back(e2e::parseJson(line));
    }
    return found;
}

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
        if (line.isMember("document"))
            found.push_back(line["document"]);
    }
    return found;
}

Json::Value document(const std::string& section, size_t index)
{
    const std::vector<Json::Value> found = documents(section);
    EXPECT_GT(found.size(), index) << section;
    return found.size() > index ? found[index] : Json::Value();
}

Names members(const Json::Value& records, const char* member)
{
    Names found;
    for (const Json::Value& record : records)
        found.push_back(record[member].asString());
    return found;
}

std::string package(const std::string& json)
{
    return " --package " + quoted(json);
}

const std::string kDriver = R"({"file":"zkc10002.zip","name":"Stand-in network driver","type":"Driver",)"
                            R"("version":"2.4.0","reboot":"Yes"})";
const std::string kFirmware =
    R"({"file":"zkc10003.zip","name":"Stand-in system firmware","type":"Firmware","version":"1.8.0"})";

// A baseline at the staging directory, registered, the root pointing at it,
// staged by the tool's stage run.
std::string stagedBaseline(const std::string& options, const std::vector<std::string>& packages,
                           const std::string& root = "")
{
    std::string line = "$MB " + kStaging + " " + options;
    for (const std::string& p : packages)
        line += package(p);
    return line + "; $P register >/dev/null; "
           + patch(kRoot, "{\"StagingDirectory\":\"" + kStaging + "\"" + root + "}") + "$P seed " + kStaging + "; ";
}

// The record of the tool's last run (runs.jsonl), and how many deploy runs.
const std::string kToolRuns = "echo @@runs; grep -c '\"operation\": \"deploy\"' $S/bxm/runs.jsonl; "
                              "echo @@lastrun; tail -n 1 $S/bxm/runs.jsonl; ";

TEST(DeployMustShow, AnOnlineDebrandedDeployWaitsForTheRebootWithItsResultsFile)
{
    const e2e::Outcome outcome = inHost(
        stagedBaseline("--edition bxm", {kDriver, kFirmware}, R"(,"Mode":"OnDemand","Verify":"noAutoVerify")")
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
    for (const char* line : {"Deploying using baseline", "Deployment successful", "Reboot required",
                             "For more details use krt -status command or review "
                             "/var/tmp/krt/logs/krt_deploy_results.txt"})
        EXPECT_TRUE(e2e::has({0, parts["deploy"]}, line)) << line << " in " << parts["deploy"];

    const Json::Value settings = document(parts["pages"], 0);
    EXPECT_EQ(settings["RequestStatus"].asString(), "InstalledPendingReboot");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");
    const std::string boot = document(parts["pages"], 1)["LastBootUptime"].asString();
    EXPECT_EQ(boot.size(), 14u) << boot;
    EXPECT_NE(boot, "none");
    const Json::Value inventory = document(parts["pages"], 2);
    EXPECT_EQ(inventory["NodeStatus"].asString(), "SuccessRebootRequired");
    EXPECT_EQ(members(inventory["ComponentInventory"], "DeploymentResult"),
              (Names{"SuccessRebootRequired", "Success"}));

    // The status report of the deployment, inventory included.
    const std::string& results = parts["results"];
    for (const char* text : {"Deploy:InstalledPendingReboot", "[ INVENTORY REPORT ]", "Stand-in network driver"})
        EXPECT_NE(results.find(text), std::string::npos) << text << " in " << results;

    EXPECT_EQ(e2e::lines(parts["runs"]), (Names{"1"}));
    const Json::Value run = e2e::parseJson(parts["lastrun"]);
    EXPECT_EQ(run["input_file"].asString(), kStaging + "/deployinputfile.txt");
    Names text;
    for (const Json::Value& l : run["lines"])
        text.push_back(l.asString());
    ASSERT_EQ(text.size(), 10u) << parts["lastrun"];
    EXPECT_EQ(Names(text.begin(), text.begin() + 8),
              (Names{"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=" + kStaging, "", "[TARGETS]",
                     "HOST=localhost", "USECURRENTCREDENTIAL=YES", "VSK_USERNAME=krtadmin"}));
    EXPECT_EQ(text[8].rfind("VSK_PASSWORD=sha256:", 0), 0u) << text[8];
    EXPECT_EQ(text[9], "[END]");
}

TEST(DeployMustShow, AnOfflineDeployIsActivatedAndItsToolLogsGoToTheBlobStore)
{
    const e2e::Outcome outcome = inHost(
        "export KESTREL=1; " + stagedBaseline("--edition bxm", {kFirmware}) + "$B clear; "
        + patch(kSettings, R"({"OperationMode":"Offline"})") + "echo @@deploy; $P --offline deploy; echo @@pages; "
        + show(kSettings) + show(kRoot) + show(kInventory)
        + "echo @@joined; M=$(ls $S/gatherlogs/made | tail -n 1); $B join /tmp/joined; "
          "cmp -s /tmp/joined \"$S/gatherlogs/made/$M\" && echo same");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    EXPECT_EQ(step(parts["deploy"], "deploy")["result"].asInt(), 0) << parts["deploy"];
    EXPECT_EQ(document(parts["pages"], 0)["RequestStatus"].asString(), "Activated");
    EXPECT_EQ(document(parts["pages"], 1)["Verify"].asString(), "noVerify");
    EXPECT_EQ(document(parts["pages"], 2)["NodeStatus"].asString(), "Success");
    const Names joined = e2e::lines(parts["joined"]);
    ASSERT_EQ(joined.size(), 2u) << parts["joined"];
    EXPECT_NE(joined[0], "0") << "chunks were stored";
    EXPECT_EQ(joined[1], "same") << "the chunks joined are the tool's archive";
}

TEST(DeployMustShow, DeployRebootRebootsAndAfterTheBootTheComponentIsActive)
{
    const e2e::Outcome outcome = inHost(
        stagedBaseline("--edition bxm", {kDriver}, R"(,"Mode":"OnDemand","Verify":"noAutoVerify")")
        + "echo @@deploy; $P --reboot deploy; echo @@reboots; cat $S/reboots; echo @@pending; $H show; "
          ". $KRT_DEVHOST/lib/host-boot.sh; host_reboot; echo @@active; $H show");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    EXPECT_EQ(step(parts["deploy"], "deploy")["result"].asInt(), 33) << parts["deploy"];
    EXPECT_FALSE(e2e::lines(parts["reboots"]).empty()) << "esxcli recorded the reboot";
    EXPECT_TRUE(e2e::parseJson(parts["pending"])["Stand-in network driver"]["pendingReboot"].asBool());
    EXPECT_EQ(e2e::parseJson(parts["active"])["Stand-in network driver"]["active"].asString(), "2.4.0");
}

} // namespace
