// The installed krt in the stand-in host: the version and self-update
// answers, the key import through the rpm stand-in, STATUS serversettings in
// the Production and FIPS states, and the high-security offline deploy from
// the floppy's install set.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kHere = kSource + "/tests/e2e/settings";
const std::string kHost = "KRT_HOST_SCENARIO=" + kHere + "/offline.host";

// "%1: %2" with the label filled with dots and the value with blanks to 40.
std::string statusLine(const std::string& label, const std::string& value)
{
    std::string line = label + std::string(label.size() < 40 ? 40 - label.size() : 0, '.') + ": " + value;
    return line + std::string(value.size() < 40 ? 40 - value.size() : 0, ' ');
}

std::string section(const e2e::Outcome& run, const std::string& name)
{
    const auto sections = e2e::sections(run.output);
    const auto found = sections.find(name);
    return found == sections.end() ? "<no section " + name + ">" : found->second;
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(SmallCommandsInHost, MustShowVersionAndSelfUpdateAnswers)
{
    const std::string script = R"SH(
echo @@short; krt -version short; echo "exit=$?"
echo @@long; krt -version; echo "exit=$?"
echo @@no; krt -isselfupdate; echo "exit=$?"
vsksimctl --quiet '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/","patch":{"IsSelfUpdate":true}}'
echo @@yes; krt -isselfupdate; echo "exit=$?"
)SH";
    const e2e::Outcome run =
        e2e::enter({"--seed", kSource + "/devhost/scenarios/krt.json", "--", "/bin/sh", "-c", script});
    EXPECT_EQ(section(run, "short"), "2.3.6.0 \"17\"\nexit=0\n") << run.output;
    EXPECT_EQ(section(run, "long"), "Krt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.\n"
                                    "Krt version 2.3.6.0 \"17\"\nexit=0\n");
    EXPECT_EQ(e2e::lines(section(run, "no")).back(), "exit=1");
    EXPECT_TRUE(e2e::has({0, section(run, "no")}, "no")) << run.output;
    EXPECT_TRUE(e2e::has({0, section(run, "yes")}, "yes")) << run.output;
    EXPECT_EQ(e2e::lines(section(run, "yes")).back(), "exit=1");
}

TEST(SmallCommandsInHost, KeysOfADirectoryAreImportedThroughRpm)
{
    const std::string script =
        "mkdir /tmp/keys && cp " + kSource
        + "/tests/fixtures/components/keys/foreign.pub /tmp/keys/ && "
          "krt -importkeys dir=/tmp/keys; echo \"exit=$?\"; rpm -q gpg-pubkey >/dev/null && echo key-installed";
    const e2e::Outcome run =
        e2e::enter({"--seed", kSource + "/devhost/scenarios/krt.json", "--", "/bin/sh", "-c", script});
    EXPECT_TRUE(e2e::has(run, "The Import of the public keys has been successfully done.")) << run.output;
    EXPECT_TRUE(e2e::has(run, "exit=0")) << run.output;
    EXPECT_TRUE(e2e::has(run, "key-installed")) << run.output;
}

// Production: the appliance's request in six lines; FIPS: the fixed two,
// with the floppy's mount present.
TEST(SmallCommandsInHost, MustShowServerSettingsStatusInProductionAndFips)
{
    const std::string os = "/redfish/v1/systems/1/zkserversettings/firmwaredriverbaselinesettings/";
    const std::string tasks = "/redfish/v1/systems/1/zkserversettings/tasksettings/";
    const std::string script =
        "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"" + os
        + "\",\"patch\":{\"BaselineUri\":\"http://admin:Pw-Secret9@10.0.0.5/baselines/spp-2024.05.iso\","
          "\"InstallState\":{\"State\":\"Installing\"},\"ForceInstall\":true}}'\n"
          "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\""
        + tasks
        + "\",\"set\":{\"TaskSettings\":["
          "{\"Properties\":{\"BaselineSettings\":{\"Type\":\"bios\"},\"TaskResults\":{\"TaskState\":\"Activated\"}}},"
          "{\"Properties\":{\"BaselineSettings\":{\"Type\":\"Storage\"},\"TaskResults\":{\"TaskState\":\"Running\"}}},"
          "{\"Properties\":{\"BaselineSettings\":{\"Type\":\"BIOS\"},\"TaskResults\":{\"TaskState\":\"Failed\"}}}]}}'\n"
          "echo @@production; krt -status serversettings; echo \"exit=$?\"\n"
          "vsksimctl --quiet '{\"cmd\":\"config\",\"set\":{\"security_state\":5}}'\n"
          "echo @@fips; krt -status SERVERSETTINGS; echo \"exit=$?\"\n";
    const e2e::Outcome run = e2e::enter(
        {"--seed", kSource + "/devhost/scenarios/krt-appliance.json", "--", "/bin/sh", "-c", script}, {kHost});
    const std::vector<std::string> production = {
        statusLine("Update Manager URL", "https://10.0.0.5/"),
        statusLine("Deploy Type", "FirmwareOnly"),
        statusLine("Task Status", "Bios:Failed; LocalStorage:Running; Deploy:Pending"),
        statusLine("Baseline URI", "http://<********>10.0.0.5/baselines/spp-2024.05.iso"),
        statusLine("Force Deploy", "Yes"),
        statusLine("Vsk Security Mode", "Production"),
        "exit=0",
    };
    EXPECT_EQ(e2e::lines(section(run, "production")), production) << run.output;
    const std::vector<std::string> fips = {
        statusLine("Task Status", "Bios:NA; LocalStorage:NA; Deploy:Pending"),
        statusLine("Vsk Security Mode", "High Security"),
        "exit=0",
    };
    EXPECT_EQ(e2e::lines(section(run, "fips")), fips) << run.output;
    EXPECT_FALSE(holds(run.output, "Pw-Secret9"));
}

// The install set names c1.rpm twice, c2.rpm, "*.rpm" and c3.rpm for
// another agent; the boot medium holds all three packages.
TEST(SmallCommandsInHost, MustShowTheOfflineDeployCopiesTheNamedPackagesAndInstallsNothing)
{
    const std::string script = R"SH(
echo @@online; krt -deploy offlinehighsecurity; echo "exit=$?"; ls /var/tmp/krt/stagingdirectory 2>/dev/null
echo @@offline; KESTREL=1 krt -deploy offlinehighsecurity; echo "exit=$?"
echo @@staged; ls /var/tmp/krt/stagingdirectory
echo @@log; find /var/tmp/krt -maxdepth 1 -name 'krt*.log' -exec cat {} +
echo @@healthlog; vsksimctl '{"cmd":"healthlog"}'
)SH";
    const e2e::Outcome run =
        e2e::enter({"--seed", kSource + "/devhost/scenarios/krt.json", "--", "/bin/sh", "-c", script}, {kHost});
    EXPECT_EQ(
        e2e::lines(section(run, "online")),
        (std::vector<std::string>{"This command is not supported; it is supported only in offline mode", "exit=1"}))
        << run.output;
    EXPECT_EQ(e2e::lines(section(run, "offline")),
              (std::vector<std::string>{"The offline high-security deployment is not taken on this platform: the "
                                        "packages were copied to /var/tmp/krt/stagingdirectory and nothing was "
                                        "installed",
                                        "exit=1"}))
        << run.output;
    EXPECT_EQ(e2e::lines(section(run, "staged")), (std::vector<std::string>{"c1.rpm", "c2.rpm"})) << run.output;
    const std::string log = section(run, "log");
    EXPECT_TRUE(holds(log, "This command is not supported; it is supported only in offline mode")) << log;
    EXPECT_TRUE(holds(log, "Floppy mounted at /vmfs/volumes/floppy0")) << log;
    EXPECT_TRUE(holds(log, "Deploying component (c1.rpm) with parameters (-s  -f)")) << log;
    EXPECT_TRUE(holds(log, "Deploying component (c2.rpm) with parameters ()")) << log;
    EXPECT_TRUE(holds(log, "Deploying component (c1.rpm) with parameters (-again)")) << log;
    EXPECT_TRUE(holds(log, "Refusing the install set's file name \"*.rpm\"")) << log;
    EXPECT_FALSE(holds(log, "c3.rpm")) << log;
    EXPECT_TRUE(holds(section(run, "healthlog"), "Deploying component (c1.rpm) with parameters (-s  -f)"))
        << section(run, "healthlog");
}

} // namespace
