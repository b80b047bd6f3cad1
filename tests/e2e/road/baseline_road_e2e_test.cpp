// The baseline road through the installed krt in the stand-in host, step by
// step as devhost/demo/baseline-road.sh plays it (an administrator's
// commands, the host's boot), with what vsksim and the host hold after each
// step: online from a baseline ISO on virtual media, with deploy-and-reboot,
// offline from /mnt/boot with the tool's logs in the BLOB store and a
// configure run beside them, and the appliance's schedule, which the service
// of this platform leaves alone.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// A compile definition supplies the source tree's root; the set-up and the scripts start the
// tree's own tools by absolute path through it.
const std::string kSource = KRT_SOURCE_DIR;
// Inside the host the build tree keeps its path: one folder a test process.
const std::string kFixtures = std::string(ROAD_FIXTURES_DIR) + "-" + std::to_string(getpid());
// The file name bp-2026.iso comes back as the key image.bp-2026.iso in the scenarios, and the
// whole address is spelled out in the stage output that the online test expects, so these change
// together.
const std::string kImage = "http://media.example/isos/bp-2026.iso";
// The offline test puts this address in the task's SourceUri; its file name cfg.img is matched by
// the key image.cfg.img in boot.host.
const std::string kFloppyImage = "http://media.example/cfg.img";
const std::string kStaging = "/tmp/krt/stagingdirectory";
const std::string kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
// The offline test reads the task page through this constant but fills it with the path spelled
// out in its script, so a new path has to go in both places.
const std::string kKmbTasks = "/redfish/v1/systems/1/zkserversettings/tasksettings/";
const std::string kRequest = "/redfish/v1/systems/1/zkserversettings/firmwaredriverbaselinesettings/";

using e2e::quoted;
using Sections = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

// $BR the road's player, $H the host's components, $S the stand-ins' state;
// page NAME prints a page of Krt's namespace, media the DVD's PATCHes, svc
// the running "krt /svc" processes, svclog the service's log.
const std::string kPrelude =
    "set -u; BR=$KRT_DEVHOST/demo/baseline-road.sh; H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; "
    "S=${KRT_DEVHOST_STATE:-/run/devhost}; F="
    + kFixtures + R"SH(
page() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/${1:-}\"}"; }
media() { vsksimctl '{"cmd":"requests","path":"/redfish/v1/Managers/1/VirtualMedia/2/","method":"PATCH"}'; }
svc() { for p in /proc/[0-9]*; do tr '\0' ' ' <"$p/cmdline" 2>/dev/null | grep -x 'krt /svc ' ; done; true; }
svclog() { cat /var/tmp/krt/krtservice_*.log 2>/dev/null; }
$H install Firmware 1.0 >/dev/null
)SH";

// A missing section counts as empty text, so both a missing section and one without JSON end in a
// non-fatal failure and a null value. Lookups on that null give null or empty strings, so the test
// goes on and its other expectations still report.
Json::Value documentOf(const Sections& sections, const std::string& name)
{
    // The map is const here, so find() is needed; the tests' own s["name"] inserts an empty string
    // for a section that never came.
    const auto it = sections.find(name);
    const std::vector<Json::Value> documents = e2e::documentsIn(it == sections.end() ? "" : it->second);
    if (!documents.empty())
        return documents.front();
    ADD_FAILURE() << "no document in section " << name;
    return Json::Value();
}

// Matches a whole line, not a part of one: "exit=0" is not found in "exit=01", and "krtd" must be
// a file name of its own in a directory listing. Use find() on the section for text inside a line.
bool hasLine(const std::string& text, const std::string& line)
{
    const Names lines = e2e::lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The request state of a Settings page as "RequestStatus/MessageID".
std::string request(const Json::Value& settings)
{
    // Absent members read as empty strings, so a page without a request gives "/" and fails a
    // comparison with, say, "Staged/Success".
    return settings["RequestStatus"].asString() + "/" + settings["MessageID"].asString();
}

int records(const std::string& log, const std::string& text)
{
    return recordsHolding(QString::fromStdString(log), QString::fromStdString(text));
}

// The fixture builds its files once for the suite, and each test then starts a host from one seed
// (what vsksim holds) and one scenario (what the host has) through inHost(). State made in one
// host is therefore not an input of the next test, but the fixture files are shared and must stay
// unchanged.
class BaselineRoad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder has to come first, since an ofstream does not create missing directories.
        std::filesystem::create_directories(kFixtures);
        // One queue entry: the stage and deploy commands look at the queue's
        // expanded read, which the road makes fail.
        std::ofstream(kFixtures + "/queue.json") << "[{}]";
        // The queue file is complete by now: the temporary stream above closed at the end of its
        // statement, which matters because another process reads the file.
        makeSeed("online.json", {});
        const std::string appliance = kSource + "/devhost/scenarios/krt-appliance.json";
        // The seed keeps the ISO's address from makeSeed() although the mode is Offline, so the
        // offline test can show that the stage does not mount it.
        makeSeed("offline.json", {"--base", appliance, "--set", "settings.OperationMode=Offline"});
        makeSeed("appliance.json", {"--base", appliance, "--set", "root.Mode=AutoDeployReboot", "--set",
                                    "settings.EnableVskQueuedUpdates=false"});
        // A debranded baseline: an agent the host lacks, which needs a reboot,
        // and firmware the host runs already.
        run({kSource + "/devhost/bxm/make-baseline", "--full", "--under", "packages", "--edition", "bxm", "--value",
             "2026.01.0", "--package",
             R"({"file":"agent-2.0.rpm","name":"Agent","type":"Software","version":"2.0","reboot":"Yes",)"
             R"("compsig":true,"conf":true})",
             "--package", R"({"file":"fw-1.0.scexe","name":"Firmware","type":"Firmware","version":"1.0"})",
             kFixtures + "/bp-2026"});
        // Two parts of this output are used: the folder "known" becomes the floppy image of
        // boot.host, and the files in "chunks" are put in the BLOB store by the offline test.
        run({kSource + "/tests/e2e/settings/make_actuator_fixtures.sh", kFixtures + "/actuator"});
        scenario("iso.host", "image.bp-2026.iso=" + kFixtures + "/bp-2026\nvmedia.dvd=auto\n");
        // Has to follow make-baseline, because it copies the finished bp-2026 folder.
        makeHostileMedium();
        scenario("hostile.host", "image.bp-2026.iso=" + kFixtures + "/hostile\nvmedia.dvd=auto\n");
        // The same baseline folder as in iso.host, but given as the boot folder, and there is no
        // DVD line; the one virtual medium is the floppy for the configure command.
        scenario("boot.host", "offline.boot=" + kFixtures + "/bp-2026\nimage.cfg.img=" + kFixtures
                                  + "/actuator/known\nvmedia.floppy=usb\n");
    }

    static void TearDownTestSuite()
    {
        // The error_code form keeps a failed clean-up from throwing out of the tear-down.
        std::error_code ignored;
        std::filesystem::remove_all(kFixtures, ignored);
    }

    // Returns void because ASSERT_EQ leaves the function with a plain return. The command's output
    // goes into the failure message.
    static void run(const std::vector<std::string>& argv)
    {
        const e2e::Outcome made = e2e::run(argv);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // A Pending request for the ISO over Krt's registration.
    static void makeSeed(const std::string& name, const std::vector<std::string>& options)
    {
        // The options go between the common settings and the two paths, which come last: input,
        // then output. For offline.json the call ends in "--base krt-appliance.json --set
        // settings.OperationMode=Offline queue.json offline.json", with full paths.
        std::vector<std::string> argv{kSource + "/devhost/lib/make-queue-seed", "--set",
                                      "settings.RequestStatus=Pending", "--set", "settings.UriBaseline=" + kImage};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(kFixtures + "/queue.json");
        argv.push_back(kFixtures + "/" + name);
        run(argv);
    }

    // The same baseline, the agent's package, signature and configuration
    // folder links to the host's own files.
    static void makeHostileMedium()
    {
        namespace fs = std::filesystem;
        // The subfolder is the one named by --under packages when the baseline was made.
        const fs::path packages = fs::path(kFixtures) / "hostile" / "packages";
        // Works on a copy, so that bp-2026 still serves the tests that expect a successful stage.
        fs::copy(fs::path(kFixtures) / "bp-2026", fs::path(kFixtures) / "hostile", fs::copy_options::recursive);
        for (const auto& link :
             {std::make_pair("agent-2.0.rpm", "/etc/passwd"), std::make_pair("agent-2.0.compsig", "/etc/shadow"),
              std::make_pair("agent-2.0_conf", "/etc")}) {
            // The old entry must go first, since create_symlink fails on an existing path;
            // remove_all rather than remove, because agent-2.0_conf may be a folder with content.
            fs::remove_all(packages / link.first);
            // The targets are absolute, so inside the host they resolve to the host's own /etc and
            // not to a place on the medium.
            fs::create_symlink(link.second, packages / link.first);
        }
    }

    // Every scenario starts with the same two lines; the caller's text follows as it is and brings
    // its own line ends.
    static void scenario(const std::string& name, const std::string& lines)
    {
        std::ofstream(kFixtures + "/" + name) << "vib=vsk\nuptime=7200\n" << lines;
    }

    // Runs the prelude and the script as one /bin/sh command and splits the output at the script's
    // "echo @@name" marks. The outcome goes back by reference so that a test can check the status
    // before it trusts a section. The prelude's "set -u" ends a script that uses an unset
    // variable, and without an explicit exit the shell's status is that of the last command.
    static Sections inHost(const std::string& seed, const std::string& host, const std::string& script,
                           e2e::Outcome& outcome)
    {
        // On the moved clock: the waits for the host to see a medium, for a
        // service to start or stop, pass sixty times faster.
        outcome = e2e::enter(
            {"--seed", kFixtures + "/" + seed, "--clock-scale", "60", "--", "/bin/sh", "-c", kPrelude + script},
            {"KRT_HOST_SCENARIO=" + kFixtures + "/" + host});
        return e2e::sections(outcome.output);
    }
};

TEST_F(BaselineRoad, MustShowOnlineStageDeployRebootAndVerifyThroughTheInstalledKrt)
{
    e2e::Outcome outcome;
    // Pages are read straight after each step because the next step rewrites them: the same
    // settings page shows Staged, then InstalledPendingReboot, then Activated. Each reading needs
    // a section name of its own, such as settings-stage and settings-deploy.
    Sections s = inHost("online.json", "iso.host", R"SH(
$BR undecided
echo @@set; $BR set; echo @@root-set; page
echo @@stage; $BR stage; echo @@settings-stage; page settings/; echo @@inventory-stage; page systeminventory/
echo @@staging; ls -A /tmp/krt/stagingdirectory; echo @@media; media
echo @@deploy; $BR deploy; echo @@settings-deploy; page settings/; echo @@root-deploy; page
echo @@results; cat /var/tmp/krt/logs/krt_deploy_results.txt; echo @@host-deploy; $H show
echo @@installed; grep '"operation": "deploy"' $S/bxm/runs.jsonl; echo @@registered; ls /etc/init.d
echo @@boot; $BR boot; echo @@host-boot; $H show; echo @@settings-boot; page settings/; echo @@root-boot; page
echo @@svclog; svclog
echo @@verify; $BR verify; echo @@settings-verify; page settings/; echo @@root-verify; page
echo @@service; ls /etc/init.d; svc
echo @@status; $BR status
)SH",
                        outcome);
    // Fatal, because after a broken script the sections may be missing and the expectations below
    // would only add noise; the whole output is printed instead.
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    EXPECT_TRUE(hasLine(s["set"], "Mode already set to ondemand")) << s["set"];
    EXPECT_TRUE(hasLine(s["set"], "exit=0"));
    // The step reports a mode that was set already, so the page is read as well to show that it
    // does hold OnDemand.
    EXPECT_EQ(documentOf(s, "root-set")["Mode"].asString(), "OnDemand");

    // Staged from the ISO, which is inserted and ejected again; only the
    // package the host needs is staged.
    for (const char* line : {"Staging in progress...",
                             "Mounting Baseline URI "
                             "http://media.example/isos/bp-2026.iso...",
                             "Staged 1 components to [/tmp/krt/stagingdirectory]", "exit=0"})
        EXPECT_TRUE(hasLine(s["stage"], line)) << line << " in " << s["stage"];
    EXPECT_EQ(request(documentOf(s, "settings-stage")), "Staged/Success");
    // The text starts with the --value given to make-baseline, 2026.01.0, and the deploy step
    // prints the same text again; a new baseline version changes both expectations.
    EXPECT_EQ(documentOf(s, "settings-stage")["UriBaselineVersion"].asString(), "2026.01.0 1");
    const Json::Value inventory = documentOf(s, "inventory-stage");
    // The baseline has two packages, but the prelude installs Firmware 1.0, the version of
    // fw-1.0.scexe, so one is left. Fatal, since the next line reads entry 0.
    ASSERT_EQ(inventory["ComponentInventory"].size(), 1u) << inventory;
    EXPECT_EQ(inventory["ComponentInventory"][0]["ComponentFileName"].asString(), "agent-2.0.rpm");
    // The package brings its signature and its configuration folder with it, and the baseline's
    // XML and the x64 folder are needed as well; the firmware is checked separately as absent.
    const Names staged = e2e::lines(s["staging"]);
    for (const char* name : {"agent-2.0.rpm", "agent-2.0.compsig", "agent-2.0_conf", "bp000001.xml", "x64"})
        EXPECT_NE(std::find(staged.begin(), staged.end(), name), staged.end()) << name << " in " << s["staging"];
    EXPECT_EQ(std::find(staged.begin(), staged.end(), "fw-1.0.scexe"), staged.end()) << s["staging"];
    const Json::Value patches = e2e::parseJson(s["media"])["requests"];
    // Fatal, because both entries are read below. The exact count matters too: isNull() is also
    // true for an absent member, so a missing second request would look like an eject.
    ASSERT_EQ(patches.size(), 2u) << s["media"];
    // The request log holds each body as a string, so the JSON inside it is parsed a second time.
    EXPECT_EQ(e2e::parseJson(patches[0]["body"].asString())["Image"].asString(), kImage);
    EXPECT_TRUE(e2e::parseJson(patches[1]["body"].asString())["Image"].isNull()) << "ejected";

    // Deployed by the tool's stand-in: installed, waiting for the boot, the
    // service registered for the verification after it.
    for (const char* line : {"Deploying using baseline 2026.01.0 1", "Deployment successful", "Reboot required",
                             "Registering KRT service for autoVerification", "exit=0"})
        EXPECT_TRUE(hasLine(s["deploy"], line)) << line << " in " << s["deploy"];
    EXPECT_EQ(request(documentOf(s, "settings-deploy")), "InstalledPendingReboot/Success");
    // Kept for the comparison after the verification, which expects another value; the length
    // check shows that the deploy did record one.
    const std::string deployedBoot = documentOf(s, "root-deploy")["LastBootUptime"].asString();
    EXPECT_EQ(deployedBoot.size(), 14u) << deployedBoot;
    EXPECT_NE(s["results"].find("Deploy:InstalledPendingReboot"), std::string::npos) << s["results"];
    // Installed but not running yet: pendingReboot is set and active is null. The boot step then
    // turns active into "2.0".
    const Json::Value pending = e2e::parseJson(s["host-deploy"])["Agent"];
    EXPECT_TRUE(pending["pendingReboot"].asBool()) << s["host-deploy"];
    EXPECT_TRUE(pending["active"].isNull());
    // Comparing the whole array also shows that the firmware was not installed again.
    EXPECT_EQ(e2e::parseJson(s["installed"])["installed"], e2e::parseJson(R"(["agent-2.0.rpm"])")) << s["installed"];
    EXPECT_TRUE(hasLine(s["registered"], "krtd")) << s["registered"];

    // After the boot the agent runs; the registered service starts and, as
    // this platform's service does, leaves the baseline request alone.
    EXPECT_EQ(e2e::parseJson(s["host-boot"])["Agent"]["active"].asString(), "2.0") << s["host-boot"];
    // Still the state the deploy left. The running service and its log record below show that it
    // was there and passed the request over, not that it failed to start.
    EXPECT_EQ(request(documentOf(s, "settings-boot")), "InstalledPendingReboot/Success");
    EXPECT_EQ(documentOf(s, "root-boot")["ServiceState"].asString(), "Running");
    EXPECT_EQ(documentOf(s, "root-boot")["Verify"].asString(), "autoVerify");
    EXPECT_EQ(records(s["svclog"], "Not able to determine the update mode"), 1) << s["svclog"];

    // The verification sees the boot, activates and removes the service.
    for (const char* line : {"Stopping and deregistering the service used for autoverification",
                             "Service deregistration successful", "Verification successful", "exit=0"})
        EXPECT_TRUE(hasLine(s["verify"], line)) << line << " in " << s["verify"];
    EXPECT_EQ(request(documentOf(s, "settings-verify")), "Activated/Success");
    const Json::Value verified = documentOf(s, "root-verify");
    EXPECT_EQ(verified["Verify"].asString(), "noVerify");
    // A verification that missed the boot would leave the value recorded at the deploy.
    EXPECT_NE(verified["LastBootUptime"].asString(), deployedBoot) << "the new boot";
    EXPECT_EQ(verified["ServiceState"].asString(), "Disabled");
    // The section holds the init.d listing and the running service processes, so the two checks
    // cover the registration and the process separately.
    EXPECT_FALSE(hasLine(s["service"], "krtd")) << s["service"];
    EXPECT_EQ(s["service"].find("krt /svc"), std::string::npos) << s["service"];

    EXPECT_TRUE(hasLine(s["status"], "exit=0")) << s["status"];
    EXPECT_NE(s["status"].find("Deploy:Activated"), std::string::npos) << s["status"];
}

TEST_F(BaselineRoad, DeployRebootStagesDeploysAndAsksTheHostForTheBootItself)
{
    e2e::Outcome outcome;
    // There is no boot step in this script, so the agent can only have become active through the
    // reboot that deployreboot asked for.
    Sections s = inHost("online.json", "iso.host", R"SH(
$BR undecided
echo @@deployreboot; $BR deployreboot; echo @@reboots; cat $S/reboots; echo @@host; $H show
echo @@verify; $BR verify; echo @@settings; page settings/
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (const char* line : {"Staging in progress...", "Deployment successful", "Reboot required", "exit=0"})
        EXPECT_TRUE(hasLine(s["deployreboot"], line)) << line << " in " << s["deployreboot"];
    // The file is read as one line a reboot; a second line would mean that the host was asked
    // twice.
    ASSERT_EQ(e2e::lines(s["reboots"]).size(), 1u) << "one reboot asked for: " << s["reboots"];
    EXPECT_EQ(e2e::parseJson(s["host"])["Agent"]["active"].asString(), "2.0") << s["host"];
    EXPECT_TRUE(hasLine(s["verify"], "Verification successful")) << s["verify"];
    EXPECT_EQ(request(documentOf(s, "settings")), "Activated/Success");
}

// Offline: the baseline at /mnt/boot, no virtual media; the deploy activates
// at once and leaves the tool's logs in BLOB namespace "tmp", beside the
// actuator package chunks that the configure command then runs from the
// floppy's signatures.
TEST_F(BaselineRoad, MustShowOfflineTheToolLogsGoToTheBlobStoreAndConfigureRunsASignedActuatorBesideThem)
{
    e2e::Outcome outcome;
    // Each chunk is stored under its file name, with base64 -w0 because the data sits inside a
    // JSON string, which cannot hold a line break. The task page gets a Pending BIOS task whose
    // SourceUri is the floppy image. All this comes before the stage and deploy, so the tool's
    // logs have to share namespace "tmp" with the chunks.
    Sections s = inHost("offline.json", "boot.host",
                        R"SH(
export KESTREL=1
B=)SH" + kSource + R"SH(/tests/e2e/bxm/tmpblobs
cp $KRT_DEVHOST/bxm/gatherlogs.sh /opt/krt/bin/
for f in $F/actuator/chunks/*; do
  vsksimctl --quiet "{\"cmd\":\"blob_put\",\"namespace\":\"tmp\",\"key\":\"$(basename "$f")\",\"data\":\"$(base64 -w0 "$f")\"}"
done
vsksimctl --quiet '{"cmd":"resource","path":"/redfish/v1/systems/1/zkserversettings/tasksettings/","set":{"TaskSettings":[{"Properties":{"BaselineSettings":{"Type":"BIOS","ProgramName":"/tmp/biosActuatorZIP","Order":1,"SourceUri":")SH"
                            + kFloppyImage + R"SH("},"TaskResults":{"TaskState":"Pending","MessageID":""}}}]}}'
$BR undecided
echo @@stage; $BR stage; echo @@settings-stage; page settings/
echo @@deploy; $BR deploy; echo @@settings-deploy; page settings/; echo @@root-deploy; page
echo @@media; media; echo @@blobs; $B show
echo @@joined; $B join /tmp/joined; cmp -s /tmp/joined "$S/gatherlogs/made/$(ls $S/gatherlogs/made | tail -n 1)" && echo same
echo @@configure; cd /opt/krt/bin; ./krt -configure stage; echo exit=$?; ./krt -configure options=BIOS; echo exit=$?
echo @@actuator; cat /tmp/actuator.record; echo @@kmb; vsksimctl '{"cmd":"resource","path":")SH"
                            + kKmbTasks + R"SH("}'
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    EXPECT_TRUE(hasLine(s["stage"], "exit=0")) << s["stage"];
    // The address is in the seed all the same, so the missing line shows that the mode decided and
    // not an empty setting.
    EXPECT_EQ(s["stage"].find("Mounting Baseline URI"), std::string::npos) << s["stage"];
    EXPECT_EQ(request(documentOf(s, "settings-stage")), "Staged/Success");
    EXPECT_EQ(e2e::parseJson(s["media"])["requests"].size(), 0u) << "no virtual media offline: " << s["media"];

    for (const char* line : {"Deployment successful", "Reboot required", "exit=0"})
        EXPECT_TRUE(hasLine(s["deploy"], line)) << line << " in " << s["deploy"];
    // The tool still reports that a reboot is required, yet the request goes straight to Activated
    // and, as the next check shows, no verification is left to do.
    EXPECT_EQ(request(documentOf(s, "settings-deploy")), "Activated/Success");
    EXPECT_EQ(documentOf(s, "root-deploy")["Verify"].asString(), "noVerify");

    const Json::Value blobs = e2e::parseJson(s["blobs"]);
    // Any count other than 0 will do here; the joined archive below proves the content.
    EXPECT_NE(blobs["FWU_ZKBXMDETAILLOG_NCHUNKS"]["text"].asString(), "0") << s["blobs"];
    EXPECT_TRUE(blobs.isMember("biosActuatorZIP12")) << "the package chunks stay: " << s["blobs"];
    const Names joined = e2e::lines(s["joined"]);
    // The first line is the join command's own; "same" is printed only when cmp finds both files
    // equal byte for byte.
    ASSERT_EQ(joined.size(), 2u) << s["joined"];
    EXPECT_EQ(joined[1], "same") << "the chunks joined are the archive the tool's script made";

    // The whole section is compared, so any other line printed by either configure run fails the
    // test as well.
    EXPECT_EQ(e2e::lines(s["configure"]), (Names{"exit=0", "exit=0"})) << s["configure"];
    EXPECT_TRUE(hasLine(s["actuator"], "argv=/var/tmp/krt/stagingdirectory/configure/biosActuatorZIP "
                                       "cwd=/var/tmp/krt/stagingdirectory/configure"))
        << s["actuator"];
    const Json::Value results = documentOf(s, "kmb")["TaskSettings"][0]["Properties"]["TaskResults"];
    EXPECT_EQ(results["TaskState"].asString() + "/" + results["MessageID"].asString(), "Activated/Success");
}

// The appliance's request to stage now and deploy at a time on the
// processor's clock: on this platform the service skips a baseline request
// on every cycle, so nothing is staged or deployed, before the time or after.
TEST_F(BaselineRoad, TheServiceLeavesAnAppliancesScheduleAloneBeforeAndAfterItsTime)
{
    e2e::Outcome outcome;
    // The clock is frozen at 12:00:00 and the schedule is set for 12:01:00, so the first start
    // comes before the time however long it takes. Advancing 120 seconds gives 12:02:00, one
    // minute past it, for the second start. A start or stop that fails ends the script with 1,
    // which the status check catches.
    Sections s = inHost(
        "appliance.json", "iso.host",
        R"SH(
. $KRT_DEVHOST/lib/host-boot.sh
vsksimctl --quiet '{"cmd":"clock","set":"2026-06-01T12:00:00Z","freeze":true}'
vsksimctl --quiet '{"cmd":"resource","path":")SH"
            + kRequest + R"SH(","patch":{"BaselineUri":")SH" + kImage
            + R"SH(","EnableVskQueuedUpdates":false,"InstallSchedule":{"DateTime":"2026-06-01T12:01:00Z","ScheduleOptions":"StageImmediately"}}}'
$BR start >/dev/null && service_stop || exit 1
vsksimctl --quiet '{"cmd":"clock","advance_seconds":120}'
$BR start >/dev/null && service_stop || exit 1
echo @@svclog; svclog; echo @@settings; page settings/; echo @@staging; ls -A /tmp/krt/stagingdirectory 2>/dev/null
echo @@runs; cat $S/bxm/runs.jsonl 2>/dev/null; echo @@media; media
)SH",
        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(records(s["svclog"], "A legacy update is initiated on a VMWare system. Skipping the request"), 2)
        << "one skip a start, before the time and after it: " << s["svclog"];
    // Position 0 means that the text begins with "Pending/"; the message after the slash is left
    // open.
    EXPECT_EQ(request(documentOf(s, "settings")).rfind("Pending/", 0), 0u) << request(documentOf(s, "settings"));
    // The listing hides its errors, so a staging folder that was never made gives the same empty
    // section as an empty one.
    EXPECT_EQ(s["staging"], "");
    EXPECT_EQ(s["runs"], "") << "no tool run";
    EXPECT_EQ(e2e::parseJson(s["media"])["requests"].size(), 0u) << s["media"];
}

// ---- A deploy that went wrong, tried as an administrator would

// K runs krt from the program's folder; untilnot CMD waits (bounded) for
// CMD to fail; writes counts the requests that change a page since a mark;
// tool tells whether the tool stand-in's deploy run is alive.
const std::string kAdministrator = R"SH(
K() { (cd /opt/krt/bin && ./krt "$@") 2>&1; echo "exit=$?"; }
untilnot() { n=0; while eval "$1"; do n=$((n + 1)); [ $n -le 600 ] || return 1; sleep 0.1; done; }
mark() { vsksimctl '{"cmd":"requests","since":0}' | python3 -c 'import json, sys; print(json.load(sys.stdin)["last"])'; }
writes() { vsksimctl "{\"cmd\":\"requests\",\"since\":$1}" | python3 -c 'import json, sys; print(sum(r["method"] != "GET" for r in json.load(sys.stdin)["requests"]))'; }
tool() { pgrep -f "^/usr/bin/python3 .*/x64/bxm_bin_x64" >/dev/null; }
# killed KNOB UNTIL: krt -deploy with the tool stand-in's behaviour KNOB,
# killed with SIGKILL once UNTIL fails.
killed() {
  mkdir -p $S/bxm; echo "$1" > $S/bxm/behaviour
  (cd /opt/krt/bin && exec ./krt -deploy) >/dev/null 2>&1 & D=$!
  untilnot "$2"; kill -9 $D; wait $D
}
)SH";

TEST_F(BaselineRoad, MustShowDeployFinishAfterAStageWithoutTheRecoveryFileChangesNoPage)
{
    e2e::Outcome outcome;
    // The mark is taken after the first reading of the pages, and the writes are counted before
    // the second. Counting requests catches a write that puts the same value back, which comparing
    // the pages would miss.
    Sections s = inHost("online.json", "iso.host", kAdministrator + R"SH(
$BR undecided set stage >/dev/null
pages() { for p in "" settings/ tasksettings/; do page $p; done; }
pages >/tmp/before; M=$(mark)
echo @@finish; K -deployfinish
echo @@writes; writes $M
echo @@pages; pages >/tmp/after; cmp /tmp/before /tmp/after && echo identical
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(
        e2e::lines(s["finish"]),
        (Names{"There is no deployment to finish: the request is Staged and no self-update is in progress", "exit=1"}));
    // Python's print adds the line end, so it is part of the expected text.
    EXPECT_EQ(s["writes"], "0\n") << "no request but reads";
    EXPECT_EQ(s["pages"], "identical\n") << "root, settings and task settings as they were";
}

// The tool stand-in holds its deploy run for a while; krt -deploy is killed
// once the run is recorded, and the tool ends on its own with its report.
TEST_F(BaselineRoad, MustShowADeployKilledDuringTheToolsRunIsFinishedAndActivatedAfterTheReboot)
{
    e2e::Outcome outcome;
    // The kill condition holds while ZKBXMPID is 0, so krt is killed once the page names the
    // tool's process. "untilnot tool" then waits for the tool to end by itself, so that the
    // commands below meet a deploy whose tool has finished. The three refused commands run before
    // -deployfinish, which has to find the request still Installing.
    Sections s = inHost("online.json", "iso.host", kAdministrator + R"SH(
$BR undecided set stage >/dev/null
killed 'deploy delay 3' '[ "$(page | python3 -c "import json, sys; print(json.load(sys.stdin)[\"document\"][\"ZKBXMPID\"])")" = 0 ]'
echo @@recorded; page; untilnot tool
echo @@status; K -status | grep -e 'User Action' -e '^exit='
echo @@verify; K -verify; echo @@stage; K -stage; echo @@deploy; K -deploy
echo @@finish; K -deployfinish
echo @@settings-finish; page settings/; echo @@root-finish; page; echo @@registered; ls /etc/init.d
$BR boot verify >/dev/null; echo @@settings-verified; page settings/
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // One hint shared by four commands: status shows it with exit 0, while verify, stage and
    // deploy refuse with exit 1.
    const std::string gone = "The process of the deploy has gone; krt -deployfinish completes the deployment";
    EXPECT_NE(documentOf(s, "recorded")["ZKBXMPID"].asInt(), 0);
    EXPECT_EQ(e2e::lines(s["status"]), (Names{"User Action Needed......................: " + gone, "exit=0"}));
    EXPECT_EQ(e2e::lines(s["verify"]),
              (Names{"Current deploy status is Installing. Verify command is not allowed", gone, "exit=1"}));
    EXPECT_EQ(e2e::lines(s["stage"]),
              (Names{"Current deploy status is Installing. Staging not allowed", gone, "exit=1"}));
    EXPECT_EQ(e2e::lines(s["deploy"]), (Names{gone, "exit=1"}));
    for (const char* line :
         {"Deployment successful", "Reboot required", "Registering KRT service for autoVerification", "exit=0"})
        EXPECT_TRUE(hasLine(s["finish"], line)) << line << " in " << s["finish"];
    EXPECT_EQ(request(documentOf(s, "settings-finish")), "InstalledPendingReboot/Success");
    // Back to 0, the value it had before the tool's run was recorded.
    EXPECT_EQ(documentOf(s, "root-finish")["ZKBXMPID"].asInt(), 0);
    EXPECT_TRUE(hasLine(s["registered"], "krtd")) << s["registered"];
    EXPECT_EQ(request(documentOf(s, "settings-verified")), "Activated/Success");
}

// Killed while the tool's version is asked for: the request is Installing
// and no run of the tool was recorded.
TEST_F(BaselineRoad, MustShowADeployKilledBeforeTheToolStartedEndsInstallFailed)
{
    e2e::Outcome outcome;
    // The condition is negated because killed() waits for it to fail: it fails as soon as the
    // settings page shows Installing. The behaviour file is removed so that the delay does not
    // reach -deployfinish. The closing "true" is needed because grep -c exits with 1 when it
    // counts 0, and that would become the script's status.
    Sections s = inHost("online.json", "iso.host", kAdministrator + R"SH(
$BR undecided set stage >/dev/null
killed 'version delay 3' '! page settings/ | grep -q "\"RequestStatus\":\"Installing\""'; rm $S/bxm/behaviour
echo @@finish; K -deployfinish
echo @@settings; page settings/; echo @@runs; grep -c '"operation": "deploy"' $S/bxm/runs.jsonl; true
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(e2e::lines(s["finish"]),
              (Names{"Invalid BXM pid found",
                     "The deploy ended before the update-manager tool started; the deployment failed", "exit=1"}));
    EXPECT_EQ(request(documentOf(s, "settings")), "InstallFailed/RecoveryDeployFailed");
    // grep prints a 0 only for a file that exists, so this also shows that the tool's record of
    // runs was there to be searched.
    EXPECT_EQ(s["runs"], "0\n") << "no deploy run of the tool";
}

TEST_F(BaselineRoad, MustShowAVerifyBeforeTheRebootKeepsTheServiceAndTheRequestIsActivatedAfterIt)
{
    e2e::Outcome outcome;
    // The first verification comes straight after the deploy, without a boot; the second runs the
    // same check after one. Only the boot differs, so the change to Activated is due to it.
    Sections s = inHost("online.json", "iso.host", kAdministrator + R"SH(
$BR undecided set stage deploy >/dev/null
echo @@early; K -verify; echo @@registered; ls /etc/init.d; echo @@settings-early; page settings/
$BR boot verify >/dev/null; echo @@settings-verified; page settings/; echo @@service; ls /etc/init.d
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(e2e::lines(s["early"]),
              (Names{"Requires reboot to activate some of the components. Use -activate command to reboot", "exit=1"}));
    EXPECT_TRUE(hasLine(s["registered"], "krtd")) << "still registered: " << s["registered"];
    // The refused verification must leave this state alone, since the verification after the boot
    // starts from it.
    EXPECT_EQ(request(documentOf(s, "settings-early")), "InstalledPendingReboot/Success");
    EXPECT_EQ(request(documentOf(s, "settings-verified")), "Activated/Success");
    EXPECT_FALSE(hasLine(s["service"], "krtd")) << "deregistered by the verification: " << s["service"];
}

TEST_F(BaselineRoad, MustShowTheStageRefusesLinksOutOfTheMediumAndStagesNothingFromOutside)
{
    e2e::Outcome outcome;
    // The staged section is a list of findings: a line for each staged file equal to the host's
    // passwd or hostname file, then every name in the staging folder except .krtstaging. An empty
    // section is therefore the good result.
    Sections s = inHost("online.json", "hostile.host", R"SH(
$BR undecided set >/dev/null
echo @@stage; $BR stage
echo @@settings; page settings/
echo @@staged; find /tmp/krt/stagingdirectory -type f 2>/dev/null | while read -r f; do cmp -s "$f" /etc/passwd && echo "passwd: $f"; cmp -s "$f" /etc/hostname && echo "etc: $f"; done; ls -A /tmp/krt/stagingdirectory 2>/dev/null | grep -v '^\.krtstaging$'
echo @@media; media
)SH",
                        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // Three links lead out of the medium, and the stage stops with a message that names the
    // signature, the one pointing to /etc/shadow.
    EXPECT_TRUE(hasLine(s["stage"],
                        "/vmfs/volumes/bp-2026/packages/agent-2.0.compsig on the baseline medium leads out of "
                        "it; Staging Failed"))
        << s["stage"];
    EXPECT_TRUE(hasLine(s["stage"], "exit=1")) << s["stage"];
    EXPECT_EQ(request(documentOf(s, "settings")), "StageFailed/FileCopyError");
    EXPECT_EQ(s["staged"], "") << "nothing from outside the medium, nothing at all";
    // The failed stage has to eject the medium too; a count of 1 would mean that the ISO was left
    // inserted.
    EXPECT_EQ(e2e::parseJson(s["media"])["requests"].size(), 2u) << "inserted and ejected: " << s["media"];
}

} // namespace
