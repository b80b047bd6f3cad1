// "krt -stage" from end to end in the stand-in host: the baseline ISO served
// as virtual media (or present at /mnt/boot offline), the tool stand-in's
// stage run, the request state and the inventory in vsksim, the staging
// folder, the eject, and the early ends of the flow. The update-task-queue's
// expanded read fails, so the program leaves the update mode undecided and
// takes the on-demand road to the stage command.
// The waits pass on the moved clock at the host's pace: the host notices a
// virtual medium in real time.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kHere = kSource + "/tests/e2e/baseline";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kInventory = "/redfish/v1/systems/1/zkkrt/systeminventory/";
const std::string kImage = "http://media.example/isos/bp-2026.iso";
const std::string kStaging = "/tmp/krt/stagingdirectory";

using e2e::additionalIds;
using e2e::quoted;

std::string ctl(const std::string& json)
{
    return "vsksimctl --quiet " + quoted(json) + "; ";
}

std::string patch(const std::string& path, const std::string& json)
{
    return ctl("{\"cmd\":\"resource\",\"path\":\"" + path + "\",\"patch\":" + json + "}");
}

// The section NAME holding the document at PATH.
std::string show(const std::string& name, const std::string& path)
{
    return "echo @@" + name + "; vsksimctl " + quoted("{\"cmd\":\"resource\",\"path\":\"" + path + "\"}") + "; ";
}

// The section NAME holding the virtual-media requests so far (of METHOD).
std::string mediaRequests(const std::string& name, const std::string& method = "")
{
    const std::string filter = method.empty() ? "" : R"(,"method":")" + method + "\"";
    return "echo @@" + name + "; vsksimctl "
           + quoted(R"({"cmd":"requests","path":"/redfish/v1/Managers/1/VirtualMedia/2/")" + filter + "}") + "; ";
}

// krt -stage with its console and exit code in the section NAME.
std::string stage(const std::string& name, const std::string& environment = "")
{
    return "echo @@" + name + "; " + environment + " krt -stage 2>&1; echo \"exit=$?\"; ";
}

// The management processor's answer to a busy insert, for the next COUNT.
std::string busyInserts(int count)
{
    return ctl(R"({"cmd":"fault","name":"redfish_status","status":400,"count":)" + std::to_string(count)
               + R"(,"method":"PATCH","path":"/redfish/v1/Managers/1/VirtualMedia/2/",)"
                 R"("body":"{\"error\":{\"message\":\"Maximum number of connections are already established\"}}"})");
}

Json::Value documentOf(const std::string& section)
{
    const std::vector<Json::Value> documents = e2e::documentsIn(section);
    if (!documents.empty())
        return documents.front();
    ADD_FAILURE() << "no document in " << section;
    return Json::Value();
}

Json::Value requestsOf(const std::string& section)
{
    for (const std::string& line : e2e::lines(section)) {
        if (line.rfind("{", 0) == 0)
            return e2e::parseJson(line)["requests"];
    }
    return Json::Value(Json::arrayValue);
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class StageFlow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-stage-flow");
        ASSERT_FALSE(s_folder.empty());
        std::ofstream(s_folder + "/queue.json") << "[{}]";
        makeSeed("online.json", {"settings.RequestStatus=Pending", "settings.UriBaseline=" + kImage});
        makeSeed("offline.json", {"settings.RequestStatus=Pending", "settings.UriBaseline=" + kImage,
                                  "settings.OperationMode=Offline"});
        // A debranded baseline on the ISO: an agent the host lacks (applicable,
        // with signature file and configuration folder) and firmware in effect.
        makeBaseline("bp-2026",
                     {"--edition", "bxm", "--version", "8.1.0", "--value", "2026.01.0", "--package",
                      R"({"file":"agent-2.0.rpm","name":"Agent","type":"Software","version":"2.0",)"
                      R"("compsig":true,"conf":true})",
                      "--package", R"({"file":"fw-1.0.scexe","name":"Firmware","type":"Firmware","version":"1.0"})"});
        // A maker-branded one at /mnt/boot offline.
        makeBaseline("boot", {"--edition", "zkbxm", "--package",
                              R"({"file":"agent-2.0.rpm","name":"Agent","type":"Software","version":"2.0"})"});
        scenario("iso.host", "image.bp-2026.iso=" + s_folder + "/bp-2026\nvmedia.dvd=auto\n");
        // The same baseline, its bundle nested deeper than Krt reads before
        // its version.
        makeDeepBundle("deep");
        scenario("deep.host", "image.bp-2026.iso=" + s_folder + "/deep\nvmedia.dvd=auto\n");
        scenario("boot.host", "offline.boot=" + s_folder + "/boot\n");
    }

    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    static void makeSeed(const std::string& name, const std::vector<std::string>& sets)
    {
        std::vector<std::string> argv{kSource + "/devhost/lib/make-queue-seed"};
        for (const std::string& set : sets) {
            argv.push_back("--set");
            argv.push_back(set);
        }
        argv.push_back(s_folder + "/queue.json");
        argv.push_back(s_folder + "/" + name);
        const e2e::Outcome made = e2e::run(argv);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    static void makeBaseline(const std::string& name, std::vector<std::string> options)
    {
        std::vector<std::string> argv{kSource + "/devhost/bxm/make-baseline", "--full", "--under", "packages"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(s_folder + "/" + name);
        const e2e::Outcome made = e2e::run(argv);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    static void makeDeepBundle(const std::string& name)
    {
        namespace fs = std::filesystem;
        fs::copy(fs::path(s_folder) / "bp-2026", fs::path(s_folder) / name, fs::copy_options::recursive);
        const fs::path bundle = fs::path(s_folder) / name / "packages" / "bp000001.xml";
        std::ifstream in(bundle);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string nested;
        for (int level = 0; level < 300; ++level)
            nested += "<note>";
        for (int level = 0; level < 300; ++level)
            nested += "</note>";
        text.insert(text.find("<bundle>") + 8, nested);
        std::ofstream(bundle, std::ios::trunc) << text;
    }

    static void scenario(const std::string& name, const std::string& lines)
    {
        std::ofstream(s_folder + "/" + name) << "vib=vsk\nuptime=7200\n" << lines;
    }

    // SCRIPT in the stand-in host on SEED and SCENARIO, the expanded queue
    // read failing; $S the stand-ins' state, $H the host's components.
    static std::map<std::string, std::string> inHost(const std::string& seed, const std::string& scenarioName,
                                                     const std::string& script, e2e::Outcome& outcome,
                                                     const std::vector<std::string>& env = {})
    {
        const std::string prelude =
            "set -u; S=/run/devhost; H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; cd /tmp; . " + kHere
            + "/vmedia.sh; cp " + kSource + "/devhost/bxm/gatherlogs.sh /opt/krt/bin/; "
            + ctl(R"({"cmd":"fault","name":"redfish_status","status":200,"body":"{not json","method":"GET",)"
                  R"("path":"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=."})");
        std::vector<std::string> environment{"KRT_HOST_SCENARIO=" + s_folder + "/" + scenarioName};
        environment.insert(environment.end(), env.begin(), env.end());
        outcome = e2e::enter({"--seed", s_folder + "/" + seed, "--clock-scale", e2e::kHostPaceClockScale, "--",
                              "/bin/sh", "-c", prelude + script},
                             environment);
        return e2e::sections(outcome.output);
    }

    static std::string s_folder;
};

std::string StageFlow::s_folder;

TEST_F(StageFlow, MustShowOnlineTheApplicablePackagesAreStagedFromTheIsoWhichIsEjectedAtTheEnd)
{
    e2e::Outcome outcome;
    auto sections = inHost("online.json", "iso.host",
                           "$H install Firmware 1.0; " + stage("stage") + show("settings", kSettings)
                               + show("inventory", kInventory) + "echo @@staging; ls -A " + kStaging + "; "
                               + "echo @@media; vm_state $VM_DVD; echo @@volumes; ls /vmfs/volumes; true",
                           outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string console = sections["stage"];
    EXPECT_TRUE(holds(console, "Staging in progress...")) << console;
    EXPECT_TRUE(holds(console, "Mounting Baseline URI " + kImage + "...")) << console;
    EXPECT_TRUE(holds(console, "Analyzing applicable components...")) << console;
    EXPECT_TRUE(holds(console, "exit=0")) << console;

    const Json::Value settings = documentOf(sections["settings"]);
    EXPECT_EQ(settings["RequestStatus"].asString(), "Staged");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");
    EXPECT_EQ(settings["UriBaselineVersion"].asString(), "2026.01.0 1") << "the bundle's value and revision";
    const Json::Value inventory = documentOf(sections["inventory"]);
    EXPECT_FALSE(inventory["ComponentInventory"].empty()) << inventory.toStyledString();

    const std::vector<std::string> staged = e2e::lines(sections["staging"]);
    auto present = [&](const std::string& name) {
        return std::find(staged.begin(), staged.end(), name) != staged.end();
    };
    for (const char* name :
         {"agent-2.0.rpm", "agent-2.0.compsig", "agent-2.0_conf", "bp000001.xml", "x64", "gatherlogs.sh"})
        EXPECT_TRUE(present(name)) << name << " in " << sections["staging"];
    EXPECT_FALSE(present("fw-1.0.scexe")) << sections["staging"];
    EXPECT_EQ(sections["media"], "image=null inserted=false\n");
    EXPECT_FALSE(holds(sections["volumes"], "bp-2026")) << sections["volumes"];
}

// A bundle whose version Krt does not read: the stage says why, records the
// version as Unknown and goes on.
TEST_F(StageFlow, ABundleVersionThatCannotBeReadIsNamedOnceAndRecordedUnknown)
{
    e2e::Outcome outcome;
    auto sections = inHost("online.json", "deep.host",
                           "$H install Firmware 1.0; " + stage("stage") + show("settings", kSettings), outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::vector<std::string> console = e2e::lines(sections["stage"]);
    const std::string line = "The bundle file /vmfs/volumes/bp-2026/packages/bp000001.xml nests its elements more "
                             "than 256 deep; its version is not read; the baseline version is recorded as Unknown";
    EXPECT_EQ(std::count(console.begin(), console.end(), line), 1) << sections["stage"];
    EXPECT_EQ(console.back(), "exit=0");
    const Json::Value settings = documentOf(sections["settings"]);
    EXPECT_EQ(settings["RequestStatus"].asString(), "Staged");
    EXPECT_EQ(settings["UriBaselineVersion"].asString(), "Unknown");
}

// A baseline URI the stage refuses: the settings page naming it once, the
// request StageFailed with the stage's own message id.
TEST_F(StageFlow, AnInvalidBaselineUriFailsTheStageAndIsNamedOnce)
{
    const std::vector<std::string> uris = {"ftp://media.example/bp.iso", "file:///isos/bp.iso",
                                           "http://media.example/bp.img", ""};
    std::string script;
    for (size_t i = 0; i < uris.size(); ++i) {
        const std::string name = "row" + std::to_string(i);
        script += patch(kSettings, "{\"RequestStatus\":\"Pending\",\"UriBaseline\":\"" + uris[i] + "\"}") + stage(name)
                  + show(name + "-settings", kSettings);
    }
    e2e::Outcome outcome;
    auto sections = inHost("online.json", "iso.host", script + "true", outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (size_t i = 0; i < uris.size(); ++i) {
        SCOPED_TRACE(uris[i]);
        const std::string name = "row" + std::to_string(i);
        const std::vector<std::string> console = e2e::lines(sections[name]);
        const std::string named = "The Krt settings page holds UriBaseline \"" + uris[i]
                                  + "\"; allowed None, or an http:// or https:// address ending in .iso. Correct it "
                                    "with krt -set baselineuri=...";
        EXPECT_EQ(std::count(console.begin(), console.end(), named), 1) << sections[name];
        EXPECT_EQ(std::count(console.begin(), console.end(), "Invalid baselineuri provided. Staging failed"), 1);
        EXPECT_FALSE(holds(sections[name], "Invalid options")) << sections[name];
        EXPECT_EQ(console.back(), "exit=1");
        const Json::Value settings = documentOf(sections[name + "-settings"]);
        EXPECT_EQ(settings["RequestStatus"].asString(), "StageFailed");
        EXPECT_EQ(settings["MessageID"].asString(), "InvalidBaselineUri");
    }
}

TEST_F(StageFlow, MustShowOfflineAFailedToolStageUploadsTheToolLogsAndNeverTouchesVirtualMedia)
{
    e2e::Outcome outcome;
    auto sections = inHost("offline.json", "boot.host",
                           "mkdir -p $S/bxm; echo 'stage exit 7' > $S/bxm/behaviour; " + stage("stage", "KESTREL=1")
                               + show("settings", kSettings) + "echo @@blobs; python3 " + kSource
                               + "/tests/e2e/bxm/tmpblobs show; " + mediaRequests("media"),
                           outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const std::string console = sections["stage"];
    EXPECT_TRUE(holds(console, "exit=1")) << console;
    EXPECT_FALSE(holds(console, "Mounting Baseline URI")) << console;
    EXPECT_TRUE(holds(console, "Successful collection of gatherlogs during offline mode")) << console;
    const Json::Value settings = documentOf(sections["settings"]);
    EXPECT_EQ(settings["RequestStatus"].asString(), "StageFailed");
    EXPECT_EQ(settings["MessageID"].asString(), "ZKBXMInventoryFailed");

    const Json::Value blobs = e2e::parseJson(sections["blobs"]);
    const int chunks = std::atoi(blobs["FWU_ZKBXMDETAILLOG_NCHUNKS"]["text"].asString().c_str());
    EXPECT_GE(chunks, 1) << sections["blobs"];
    for (int i = 0; i < chunks; ++i)
        EXPECT_TRUE(blobs.isMember("FWU_ZKBXMDETAILLOG_CHUNK" + std::to_string(i))) << sections["blobs"];
    EXPECT_EQ(requestsOf(sections["media"]).size(), 0u) << sections["media"];
}

// Ends before the tool's stage step, one after the other in one host: each
// run starts again from "Pending".
TEST_F(StageFlow, EarlyEndsRecordTheirCodeAndAFailedMountIsNeverDismounted)
{
    const std::string pending =
        patch(kSettings, R"({"RequestStatus":"Pending","MessageID":"","StageRetryCount":0,"StageRetryDelay":0})")
        + ctl(R"({"cmd":"requests","clear":true})");
    const std::string script =
        // Busy on both attempts of one retry: 38, the retry announced, no eject.
        pending + patch(kSettings, R"({"StageRetryCount":1})") + busyInserts(2) + stage("busy")
        + show("busy settings", kSettings)
        + mediaRequests("busy media", "PATCH")
        // A tool instance running: 46 and only its additional id, the state kept.
        + pending + "cp /bin/sleep /tmp/bxm_service_x64; /tmp/bxm_service_x64 30 & T=$!; " + stage("running")
        + show("running settings", kSettings)
        + "kill $T; wait $T 2>/dev/null; "
        // The staging folder a link: clearing it is refused (34), and SaveLogs
        // still gathers, before the tool step and with the debug-log folder.
        + pending + "mkdir -p /tmp/elsewhere; " + patch(kRoot, R"({"StagingDirectory":"/tmp/link"})")
        + "ln -s /tmp/elsewhere /tmp/link; " + patch(kSettings, R"({"SaveLogs":true})") + stage("link")
        + show("link settings", kSettings) + "echo @@gathered; cat $S/calls/gatherlogs.sh; ";
    e2e::Outcome outcome;
    auto sections = inHost("online.json", "iso.host", script, outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    const std::string busy = sections["busy"];
    EXPECT_TRUE(holds(busy, "Mount attempt failed sleeping for 0 seconds before retry 1 out of total 1 retries."))
        << busy;
    EXPECT_TRUE(holds(busy, "ISO Mounting failed; Staging Failed")) << busy;
    const Json::Value busySettings = documentOf(sections["busy settings"]);
    EXPECT_EQ(busySettings["RequestStatus"].asString(), "StageFailed");
    EXPECT_EQ(busySettings["MessageID"].asString(), "VirtualMediaBusy");
    const Json::Value inserts = requestsOf(sections["busy media"]);
    EXPECT_EQ(inserts.size(), 2u) << sections["busy media"];
    for (const Json::Value& request : inserts)
        EXPECT_FALSE(holds(request["body"].asString(), "null")) << "an eject: " << request.toStyledString();

    EXPECT_TRUE(holds(sections["running"], "An instance of BXM is already running. Staging not allowed"))
        << sections["running"];
    EXPECT_TRUE(holds(sections["running"], "exit=1")) << sections["running"];
    const Json::Value running = documentOf(sections["running settings"]);
    EXPECT_EQ(running["RequestStatus"].asString(), "Pending");
    EXPECT_EQ(additionalIds(running), std::vector<std::string>({"BxmRunningInstanceFound"}));

    EXPECT_TRUE(holds(sections["link"], "Could not clear the staging directory. Staging failed")) << sections["link"];
    EXPECT_EQ(documentOf(sections["link settings"])["MessageID"].asString(), "ClearStagingFailed");
    EXPECT_TRUE(holds(sections["gathered"], "--debuglogdir")) << sections["gathered"];
    EXPECT_FALSE(holds(sections["gathered"], "-krtlogs")) << sections["gathered"];
}

// A read that throws after the mount (DirectDeploy seeded as a text) ends
// the program with its error, and the ISO is ejected all the same; the
// credentials of a URI written in capitals reach neither console nor log.
TEST_F(StageFlow, AThrownReadAfterTheMountEjectsTheIsoAndTheUrisCredentialsStayHidden)
{
    const std::string uri = "HTTP://stager:Se@cr3t-Pw@media.example/isos/bp-2026.iso";
    e2e::Outcome outcome;
    auto sections =
        inHost("online.json", "iso.host",
               patch(kSettings, R"({"DirectDeploy":"yes","UriBaseline":")" + uri + R"("})") + stage("stage")
                   + "echo @@media; vm_state $VM_DVD; echo @@log; "
                   + "cat /var/tmp/krt/krt_*.log | tr -d '\\n' | grep -c 'Se@cr3t' ; "
                   + "echo @@error; grep -c 'Application error:' /var/tmp/krt/krt_*.log; "
                   + "echo @@masked; grep -c '<\\*\\*\\*\\*\\*\\*\\*\\*>media.example' /var/tmp/krt/krt_*.log; true",
               outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(sections["error"], "0\n") << "the program's error record";
    EXPECT_TRUE(holds(sections["stage"], "exit=1")) << sections["stage"];
    EXPECT_FALSE(holds(sections["stage"], "Se@cr3t")) << sections["stage"];
    EXPECT_TRUE(holds(sections["stage"], "Mounting Baseline URI HTTP://<********>media.example/isos/bp-2026.iso..."))
        << sections["stage"];
    EXPECT_EQ(sections["media"], "image=null inserted=false\n");
    EXPECT_EQ(sections["log"], "0\n") << "the password in the log";
    EXPECT_NE(sections["masked"], "0\n");
}

} // namespace
