// The update service's road: the installed "krt /svc" in the stand-in host
// over seeded queues, with devhost/demo/queued-update.sh as the host (it
// reboots when asked, and can kill the service during an installation), and
// an administrator's on-demand command between two walks.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;

struct Folder
{
    Folder() : path(e2e::makeTempFolder("road-e2e")) {}
    ~Folder() { e2e::removeTempFolder(path); }
    std::string path;
};

// A seed of make-queue-seed: ENTRIES (JSON) and the --set options SETS, on
// the seed BASE.
std::string makeSeed(const Folder& folder, const std::string& entries, const std::vector<std::string>& sets,
                     const std::string& base = kSource + "/devhost/scenarios/krt.json")
{
    const std::string entriesFile = folder.path + "/entries.json";
    const std::string seed = folder.path + "/seed.json";
    e2e::run({"/bin/sh", "-c", "printf '%s' \"$1\" >\"$0\"", entriesFile, entries});
    std::vector<std::string> argv{"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed", "--base", base};
    for (const std::string& set : sets) {
        argv.push_back("--set");
        argv.push_back(set);
    }
    argv.push_back(entriesFile);
    argv.push_back(seed);
    const e2e::Outcome made = e2e::run(argv);
    EXPECT_EQ(made.status, 0) << made.output;
    return seed;
}

// Shell helpers of the scripts below: the queue entries' State, ResultLog and
// Result, a page, and the service's log files.
const std::string kHelpers = R"SH(
Q="$KRT_DEVHOST/demo/queued-update.sh"
queue() {
  python3 -c '
import json, subprocess
def doc(path):
    out = subprocess.run(["vsksimctl", json.dumps({"cmd": "resource", "path": path})],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)["document"]
members = doc("/redfish/v1/UpdateService/UpdateTaskQueue/")["Members"]
print(json.dumps([{k: e[k] for k in ("State", "ResultLog", "Result") if k in e}
                  for e in (doc(m["@odata.id"]) for m in members)]))'
}
page() {
  vsksimctl "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/$1\"}" |
    python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["document"]))'
}
reboots() { cat /run/devhost/reboots 2>/dev/null | wc -l; }
logs() { cat /var/tmp/krt/krtservice_*.log; }
)SH";

Json::Value json(const std::string& text)
{
    return e2e::parseJson(text);
}

std::string section(const e2e::Outcome& run, const std::string& name)
{
    const auto parts = e2e::sections(run.output);
    return parts.count(name) ? parts.at(name) : std::string();
}

// Each entry of the printed queue as "State MessageId".
std::vector<std::string> states(const std::string& queue)
{
    std::vector<std::string> out;
    for (const Json::Value& entry : json(queue))
        out.push_back(entry["State"].asString() + " " + entry["Result"]["MessageId"].asString());
    return out;
}

using States = std::vector<std::string>;

int records(const e2e::Outcome& run, const std::string& text)
{
    return recordsHolding(QString::fromStdString(section(run, "log")), QString::fromStdString(text));
}

// The demo's second act: killed while its first component runs, the service
// settles that entry on its next start and installs the next one in the same
// walk (a second walk would come only after the 60-minute interval).
TEST(RoadMustShow, AServiceKilledDuringAnInstallationSettlesItOnItsNextStart)
{
    Folder folder;
    const std::string seed = folder.path + "/interrupted.json";
    ASSERT_EQ(e2e::run({kSource + "/devhost/demo/demo-seed", "interrupted", seed}).status, 0);
    const e2e::Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kHelpers + R"SH(
"$Q" --interrupt || exit 1
echo @@queue; queue
echo @@staging; find /tmp/krt/stagingdirectory -mindepth 1 ! -name .krtstaging
echo @@calls; wc -l </run/devhost/vmexe/calls
echo @@bundle; python3 "$KRT_DEVHOST/lib/hoststate.py" show
echo @@settings; page settings/
echo @@log; logs
)SH"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(states(section(run, "queue")), (States{"Exception UpdateFailed", "Complete Success"})) << run.output;
    EXPECT_EQ(json(section(run, "queue"))[0]["ResultLog"].asString(), "!KRT!");
    EXPECT_EQ(section(run, "staging"), "") << "nothing of the killed package is left";
    EXPECT_EQ(section(run, "calls"), "1\n") << "the killed component is not run again";
    EXPECT_EQ(json(section(run, "bundle"))["secondbundle"]["active"].asString(), "1.1");
    EXPECT_EQ(json(section(run, "settings"))["MessageID"].asString(), "VskQueuedUpdateCompleted");
    EXPECT_EQ(records(run, "Component state is InProgress : updatable by agent, needs recovery"), 1) << run.output;
}

// "AutoDeploy" installs but leaves the reset to the administrator; the
// administrator's deploy-and-reboot performs it, and the walk after the boot
// completes the queue.
TEST(RoadAutoDeploy, TheResetIsLeftToTheAdministratorWhoseDeployRebootPerformsIt)
{
    Folder folder;
    const std::string seed = makeSeed(
        folder,
        R"([{"component": {"filename": "hostbundle.zip", "make": ["--layout", "bundle", "--outcome", "reboot"]}}])",
        {"root.Mode=AutoDeploy", "root.ServiceState=Stopped"});
    const e2e::Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kHelpers + R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
service_start || exit 1
n=0
# The service's first cycle has ended when it logs the interval it waits.
until logs 2>/dev/null | grep -q "PollingIntervalInMinutes=60 minutes"; do
  n=$((n + 1)); [ $n -le 600 ] || { echo "no first cycle within 120 s"; logs | tail -n 40; exit 1; }
  sleep 0.2
done
echo @@first; queue
echo @@first-reboots; reboots
# Seconds between the recorded boot and the host's boot ($STATE/boottime, in us).
echo @@boot-record; page "" | python3 -c '
import calendar, json, sys, time
recorded = json.load(sys.stdin)["LastBootUptime"]
boot = int(open("/run/devhost/boottime").read()) / 1e6
print(recorded, abs(calendar.timegm(time.strptime(recorded, "%Y%m%d%H%M%S")) - boot) <= 2)'
echo @@settings-first; page settings/
echo @@log; logs
echo @@deployreboot; (cd /opt/krt/bin && ./krt -deployreboot) >/dev/null 2>&1; echo "exit=$?"
echo @@walk; "$Q" || exit 1
echo @@after; queue
echo @@settings; page settings/
echo @@reboots; reboots
)SH"});
    ASSERT_EQ(run.status, 0) << run.output;
    const States installed{"Complete SystemResetRequired"};
    EXPECT_EQ(states(section(run, "first")), installed) << run.output;
    EXPECT_EQ(section(run, "first-reboots"), "0\n");
    EXPECT_EQ(json(section(run, "settings-first"))["MessageID"].asString(), "VskQueuedUpdateRebootRequired");
    EXPECT_NE(section(run, "boot-record").find(" True"), std::string::npos)
        << "LastBootUptime is the current boot, to the second the uptime gives: " << section(run, "boot-record");
    EXPECT_EQ(records(run, "Reset server request is not processed by KRT"), 1) << run.output;
    EXPECT_EQ(records(run, "Set the krt service mode to autodeployreboot using command krt -set "
                           "mode=autodeployreboot or issue krt -deployreboot ondemand command"),
              1);
    EXPECT_EQ(section(run, "deployreboot"), "exit=0\n");
    EXPECT_NE(section(run, "walk").find("queue done after 1 reboot(s)"), std::string::npos) << run.output;
    EXPECT_EQ(states(section(run, "after")), installed);
    EXPECT_EQ(json(section(run, "settings"))["MessageID"].asString(), "VskQueuedUpdateCompleted");
    EXPECT_EQ(section(run, "reboots"), "1\n");
}

// An entry only the system firmware may update stops the walk with a reset;
// the firmware completes it while the server boots, and the walk after the
// boot goes on past it.
TEST(RoadUefi, AnEntryOnlyTheFirmwareUpdatesStopsTheWalkWithAResetAndTheNextWalkGoesOnPastIt)
{
    Folder folder;
    const std::string seed = makeSeed(folder, R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe"]}},
  {"agents": ["Uefi"], "component": {"filename": "bios.bin"}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe"]}}
])",
                                      {"root.Mode=AutoDeployReboot", "root.ServiceState=Stopped"});
    const e2e::Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kHelpers + R"SH(
"$Q" || exit 1
echo @@queue; queue
echo @@calls; python3 -c '
import json
for line in open("/run/devhost/vmexe/calls"):
    print(json.loads(line)["program"].rsplit("/", 1)[-1])'
echo @@reboots; reboots
echo @@settings; page settings/
echo @@log; logs
)SH"},
                                        {"KRT_HOST_SCENARIO=" + kSource + "/tests/e2e/road/uefi.host"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("queue done after 1 reboot(s)"), std::string::npos) << run.output;
    EXPECT_EQ(states(section(run, "queue")), (States{"Complete Success", "Complete Success", "Complete Success"}));
    EXPECT_EQ(section(run, "calls"), "first.vmexe\nsecond.vmexe\n") << "each component ran once, in order";
    EXPECT_EQ(section(run, "reboots"), "1\n");
    EXPECT_EQ(json(section(run, "settings"))["MessageID"].asString(), "VskQueuedUpdateCompleted");
}

// The appliance's request at Installing in the mode AutoDeployReboot, a
// bundle that needs a reboot queued; the shell lines that mirror the request
// on the appliance's page ($OS) and start the service.
std::string applianceSeed(const Folder& folder)
{
    return makeSeed(
        folder,
        R"([{"component": {"filename": "hostbundle.zip", "make": ["--layout", "bundle", "--outcome", "reboot"]}}])",
        {"root.Mode=AutoDeployReboot", "root.OperationRequestor=ZKKembra", "settings.RequestStatus=Installing",
         "root.ServiceState=Stopped"},
        kSource + "/devhost/scenarios/krt-appliance.json");
}

const std::string kApplianceStart = R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
OS=/redfish/v1/systems/1/zkserversettings/firmwaredriverbaselinesettings/
vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$OS\",\"patch\":{\"InstallState\":{\"State\":\"Installing\"}}}"
service_start || exit 1
)SH";

// The management appliance's request: Krt, asked for the reset while the
// request still reads "Installing", waits 30 s once for the appliance to move
// it on; the appliance does so meanwhile, and the reset follows. The wait
// passes on the moved clock at a sixth: 5 s for the appliance to act.
TEST(RoadAppliance, AResetWhileTheAppliancesRequestIsInstallingWaitsOnceForItToMoveOn)
{
    Folder folder;
    const std::string seed = applianceSeed(folder);
    const e2e::Outcome run =
        e2e::enter({"--seed", seed, "--clock-scale", "6", "--", "/bin/sh", "-c", kHelpers + kApplianceStart + R"SH(
n=0
until logs 2>/dev/null | grep -q "KRT will Wait for 30 seconds"; do
  n=$((n + 1)); [ $n -le 600 ] || { echo "no wait within 120 s"; logs | tail -n 40; exit 1; }
  sleep 0.2
done
echo @@asked; reboots
vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$OS\",\"patch\":{\"InstallState\":{\"State\":\"InstalledPendingReboot\"}}}"
echo @@walk; "$Q" || exit 1
echo @@queue; queue
echo @@reboots; reboots
echo @@settings; page settings/
echo @@log; logs
)SH"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(section(run, "asked"), "0\n") << "no reset before the wait";
    EXPECT_EQ(records(run, "Current state is Installing, KRT will Wait for 30 seconds for the state to be moved to "
                           "InstalledPendingReboot by Kembra."),
              1)
        << run.output;
    EXPECT_EQ(records(run, "Operation requestor is ZKKembra and state is InstalledPendingReboot continue processing "
                           "reset server request"),
              1);
    EXPECT_NE(section(run, "walk").find("queue done after 1 reboot(s)"), std::string::npos) << run.output;
    EXPECT_EQ(states(section(run, "queue")), States{"Complete SystemResetRequired"});
    EXPECT_EQ(section(run, "reboots"), "1\n");
    EXPECT_EQ(json(section(run, "settings"))["MessageID"].asString(), "VskQueuedUpdateCompleted");
}

} // namespace

namespace {

// The appliance never moves its request on: after its one 30 s wait Krt
// leaves the reset to the administrator and tells the appliance so with
// "RebootCouldNotBeHonored".
TEST(RoadAppliance, AResetTheApplianceNeverMovesOnIsNotHonouredAndNoRebootFollows)
{
    Folder folder;
    const std::string seed = applianceSeed(folder);
    // On the moved clock the 30 s wait takes half a second.
    const e2e::Outcome run =
        e2e::enter({"--seed", seed, "--clock-scale", "60", "--", "/bin/sh", "-c", kHelpers + kApplianceStart + R"SH(
n=0
until logs 2>/dev/null | grep -q "skip processing reset server request"; do
  n=$((n + 1)); [ $n -le 600 ] || { echo "no skip within 120 s"; logs | tail -n 40; exit 1; }
  sleep 0.2
done
service_stop || exit 1
echo @@queue; queue
echo @@reboots; reboots
echo @@settings; page settings/
echo @@appliance; vsksimctl "{\"cmd\":\"resource\",\"path\":\"$OS\"}" | python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["document"]))'
echo @@log; logs
)SH"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(records(run, "Operation requestor is ZKKembra and state is Installing skip processing reset server "
                           "request"),
              1)
        << run.output;
    EXPECT_EQ(records(run, "Manually reboot the server or set the krt service mode to autodeployreboot using command "
                           "krt -set mode=autodeployreboot or issue krt -deployreboot ondemand command once the state "
                           "is changed to InstalledPendingReboot by Kembra"),
              1);
    EXPECT_EQ(section(run, "reboots"), "0\n");
    const Json::Value appliance = json(section(run, "appliance"))["InstallState"];
    EXPECT_EQ(appliance["MessageID"].asString(), "RebootCouldNotBeHonored") << section(run, "appliance");
    EXPECT_EQ(appliance["State"].asString(), "Installing") << "written back as it was";
    // The walk's own outcome is written last on Krt's page: the reset is
    // still due.
    const Json::Value settings = json(section(run, "settings"));
    EXPECT_EQ(settings["MessageID"].asString(), "VskQueuedUpdateRebootRequired");
    EXPECT_EQ(settings["RequestStatus"].asString(), "Installing");
}

} // namespace
