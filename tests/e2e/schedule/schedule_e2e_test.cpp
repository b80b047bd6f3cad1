// The appliance's scheduled stage and deploy in the stand-in host: two
// baseline automatic turns of service_probe (the re-read, the request's
// copy, the baseline automatic mode) with the real stage and deploy graphs
// of the schedule command, a baseline ISO served as virtual media and the
// tool stand-in. The processor's clock stands still between the turns; the
// test moves it on instead of waiting.
// The waits pass on the moved clock at the host's pace: the host notices a
// virtual medium in real time.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kRequest = "/redfish/v1/systems/1/zkserversettings/firmwaredriverbaselinesettings/";
const std::string kImage = "http://media.example/isos/bp-2026.iso";
const std::string kProgramDir = "/opt/krt/bin";
// The processor's clock in the scenario, and the schedule a minute later.
const std::string kClock = "2026-06-01T12:00:00Z";
const std::string kSchedule = "2026-06-01T12:01:00Z";

using e2e::additionalIds;
using e2e::quoted;

std::string ctl(const std::string& json)
{
    return "vsksimctl --quiet " + quoted(json) + "; ";
}

// The INDEXth document the section shows.
Json::Value documentOf(const std::string& section, size_t index)
{
    const std::vector<Json::Value> documents = e2e::documentsIn(section);
    if (index < documents.size())
        return documents[index];
    ADD_FAILURE() << "no document " << index << " in " << section;
    return Json::Value();
}

// The lines of a turn: the probe's own and nothing the commands printed.
std::vector<std::string> printed(const std::string& turn)
{
    std::vector<std::string> found;
    for (const std::string& line : e2e::lines(turn)) {
        if (!line.empty())
            found.push_back(line.substr(0, line.find('=')));
    }
    return found;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class ScheduleMustShow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-schedule");
        ASSERT_FALSE(s_folder.empty());
        std::ofstream(s_folder + "/queue.json") << "[]";
        const e2e::Outcome seed =
            e2e::run({kSource + "/devhost/lib/make-queue-seed", "--base",
                      kSource + "/devhost/scenarios/krt-appliance.json", "--set", "root.Mode=AutoDeployReboot", "--set",
                      "settings.EnableVskQueuedUpdates=false", s_folder + "/queue.json", s_folder + "/seed.json"});
        ASSERT_EQ(seed.status, 0) << seed.output;
        // A debranded baseline whose driver needs a reboot.
        const e2e::Outcome baseline =
            e2e::run({kSource + "/devhost/bxm/make-baseline", "--full", "--under", "packages", "--edition", "bxm",
                      "--version", "8.1.0", "--value", "2026.01.0", "--package",
                      R"({"file":"zkc10002.zip","name":"Stand-in network driver","type":"Driver","version":"2.4.0",)"
                      R"("reboot":"Yes"})",
                      s_folder + "/bp-2026"});
        ASSERT_EQ(baseline.status, 0) << baseline.output;
        std::ofstream(s_folder + "/iso.host")
            << "vib=vsk\nuptime=7200\nimage.bp-2026.iso=" << s_folder << "/bp-2026\nvmedia.dvd=auto\n";
    }

    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    // The appliance's Pending request for the ISO, scheduled a minute after
    // the clock (which stands still) with "StageImmediately"; turn 1, the
    // clock two minutes on, BETWEEN, turn 2. The sections: turn1, after1
    // (Settings, request page), turn2, after2 (Settings, root, request
    // page), reboots (esxcli's records), runs (the tool's deploy runs).
    static std::map<std::string, std::string> twoTurns(const std::string& between, e2e::Outcome& outcome)
    {
        const std::string show = "vsksimctl " + quoted(R"({"cmd":"resource","path":")" + kSettings + "\"}") + "; ";
        const std::string showRoot = "vsksimctl " + quoted(R"({"cmd":"resource","path":")" + kRoot + "\"}") + "; ";
        const std::string showRequest =
            "vsksimctl " + quoted(R"({"cmd":"resource","path":")" + kRequest + "\"}") + "; ";
        const std::string script =
            "set -u; S=/run/devhost; cd /tmp; mkdir -p " + kProgramDir + "; cp " SERVICE_PROBE_PATH " " + kSource
            + "/devhost/bxm/gatherlogs.sh " + kProgramDir + "/; P=\"" + kProgramDir
            + "/service_probe reread sync legacy schedule\"; "
            + ctl(R"({"cmd":"clock","set":")" + kClock + R"(","freeze":true})")
            + ctl(R"({"cmd":"resource","path":")" + kRequest + R"(","patch":{"BaselineUri":")" + kImage
                  + R"(","EnableVskQueuedUpdates":false,"InstallSchedule":{"DateTime":")" + kSchedule
                  + R"(","ScheduleOptions":"StageImmediately"}}})")
            + "echo @@turn1; $P 2>&1; echo @@after1; " + show + showRequest
            + ctl(R"({"cmd":"clock","advance_seconds":120})") + between + "echo @@turn2; $P 2>&1; " + "echo @@after2; "
            + show + showRoot + showRequest + "echo @@reboots; cat $S/reboots 2>/dev/null; "
            + "echo @@runs; grep -c '\"operation\": \"deploy\"' $S/bxm/runs.jsonl; echo @@log; cat /var/tmp/krt/*.log";
        outcome = e2e::enter({"--seed", s_folder + "/seed.json", "--clock-scale", e2e::kHostPaceClockScale, "--",
                              "/bin/sh", "-c", script},
                             {"KRT_HOST_SCENARIO=" + s_folder + "/iso.host"});
        return e2e::sections(outcome.output);
    }

    static std::string s_folder;
};

std::string ScheduleMustShow::s_folder;

TEST_F(ScheduleMustShow, TheFirstTurnStagesAndWaitsTheSecondDeploysAndReboots)
{
    e2e::Outcome outcome;
    auto parts = twoTurns("", outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;

    EXPECT_TRUE(holds(parts["turn1"], "legacy=ok")) << parts["turn1"];
    EXPECT_TRUE(holds(parts["turn1"], "schedule=6")) << parts["turn1"];
    const Json::Value staged = documentOf(parts["after1"], 0);
    EXPECT_EQ(staged["RequestStatus"].asString(), "Scheduled") << staged;
    EXPECT_EQ(staged["Schedule"]["ScheduleStatus"].asString(), "Waiting") << staged;
    EXPECT_EQ(staged["Schedule"]["DateTime"].asString(), kSchedule);

    EXPECT_TRUE(holds(parts["turn2"], "legacy=ok")) << parts["turn2"];
    EXPECT_TRUE(holds(parts["turn2"], "schedule=8")) << parts["turn2"] << parts["log"];
    const std::vector<std::string> probeOnly{"reread", "sync", "legacy", "schedule"};
    EXPECT_EQ(printed(parts["turn1"]), probeOnly) << "the commands print nothing\n" << parts["turn1"];
    EXPECT_EQ(printed(parts["turn2"]), probeOnly) << parts["turn2"];
    const Json::Value deployed = documentOf(parts["after2"], 0);
    EXPECT_EQ(deployed["Schedule"]["ScheduleStatus"].asString(), "Completed") << deployed;
    // The deploy's own records: its driver waits for the reboot it asked for.
    EXPECT_EQ(deployed["RequestStatus"].asString(), "Activating") << deployed;
    EXPECT_EQ(deployed["MessageID"].asString(), "Success") << deployed;
    EXPECT_EQ(documentOf(parts["after2"], 1)["Verify"].asString(), "autoVerify");
    EXPECT_EQ(parts["runs"], "1\n") << "one deploy run of the tool";
    EXPECT_FALSE(e2e::lines(parts["reboots"]).empty()) << "the reboot request\n" << parts["log"];
}

TEST_F(ScheduleMustShow, AScheduleTimeGarbledBeforeTheSecondTurnFailsTheScheduleWithoutADeploy)
{
    e2e::Outcome outcome;
    auto parts = twoTurns(
        ctl(R"({"cmd":"resource","path":")" + kRequest + R"(","patch":{"InstallSchedule":{"DateTime":"garbage"}}})"),
        outcome);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(holds(parts["turn1"], "schedule=6")) << parts["turn1"];

    EXPECT_TRUE(holds(parts["turn2"], "legacy=ok")) << parts["turn2"];
    EXPECT_TRUE(holds(parts["turn2"], "schedule=3")) << parts["turn2"] << parts["log"];
    const Json::Value failed = documentOf(parts["after2"], 0);
    EXPECT_EQ(failed["RequestStatus"].asString(), "ScheduleFailed") << failed;
    EXPECT_EQ(failed["MessageID"].asString(), "InvalidScheduleTime") << failed;
    EXPECT_EQ(additionalIds(failed), std::vector<std::string>{"InvalidScheduleTime"}) << failed;
    EXPECT_EQ(failed["Schedule"]["ScheduleStatus"].asString(), "Missed") << failed;
    EXPECT_EQ(parts["runs"], "0\n") << "no deploy";
    EXPECT_TRUE(e2e::lines(parts["reboots"]).empty()) << parts["reboots"];
}

} // namespace
