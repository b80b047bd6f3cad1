// SET and EXPORTCONFIG as an administrator runs them: the installed krt in
// the stand-in host on seeds with Krt registered, what they print, the order
// of the record writes in vsksim's request log, the settings backup, and the
// exported file against its golden copy. A SET that registers and starts
// the service waits on the moved clock, at a tenth: the service it starts
// comes up in real time.
#include "devhost_run.h"
#include "json_text.h"
#include "seedsuite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kUser = "bluser";
const std::string kPassword = "Bl4ckS3cret";

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(KRT_SETTINGS_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsCommands : public e2e::SeedSuite<SettingsCommands>
{
protected:
    static void SetUpTestSuite()
    {
        makeFolder("krt-settings-e2e");
        makeSeed({}, "ondemand.json");
        makeSeed({"--set", "root.IsSelfUpdate=true", "--set", "root.KRTCompName=krt-2.3.7.zip", "--set",
                  "settings.UriBaseline=https://" + kUser + ":" + kPassword + "@depot.example/b.iso"},
                 "selfupdate.json");
    }

    static e2e::Outcome inHost(const std::string& seed, const std::string& script)
    {
        return enterOn(seed, e2e::kHostPaceClockScale, "set -e; cd /tmp\n" + script);
    }
};

std::vector<std::string> writes(const Json::Value& requests)
{
    std::vector<std::string> out;
    for (const Json::Value& r : requests) {
        const std::string method = r["method"].asString();
        if (method != "GET")
            out.push_back(method + " " + r["path"].asString());
    }
    return out;
}

} // namespace

TEST_F(SettingsCommands, MustShowSetPrintsItsMessagesPutsSettingsBeforeTheRootAndBacksUpNoInternalEntry)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
vsksimctl --quiet '{"cmd":"requests","clear":true}'
echo @@set
krt -set pollingintervalinminutes=30 savelogs=true rebootdelay=120 force=rewrite,downgrade optionalcomponents=snmp \
  && echo "exit=0" || echo "exit=$?"
echo @@log; vsksimctl '{"cmd":"requests"}'
echo @@backup; cat /var/tmp/krt/backup_cfg.dat
echo @@pages
vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/"}'
vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}'
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    const std::vector<std::string> expected{
        "Set SaveLogs: True",
        "Set RebootDelay: 120",
        "RebootOptions settings will take effect during the next activation operation",
        "Set ForceOptions: rewrite,downgrade",
        "Force options will take effect during next stage/deploy operation",
        "Set OptionalComponents: snmp",
        "OptionalComponents settings will take effect during next stage/deploy operation",
        "",
        "Set PollingIntervalInMinutes : 30",
        "",
        "exit=0"};
    EXPECT_EQ(e2e::lines(sections["set"]), expected) << run.output;

    const std::vector<std::string> written = writes(e2e::parseJson(sections["log"])["requests"]);
    EXPECT_EQ(written, (std::vector<std::string>{"PUT " + kSettings, "PUT " + kRoot})) << sections["log"];

    const std::string backup = sections["backup"];
    EXPECT_EQ(backup.rfind("[<FORCE>]\nREWRITE,DOWNGRADE\n", 0), 0u) << backup;
    for (const char* internal : {"ISSELFUPDATE", "REQUESTSTATUS", "BASELINEURI", "OPERATIONREQUESTOR", "DirectDeploy"})
        EXPECT_EQ(backup.find(internal), std::string::npos) << internal;
    EXPECT_NE(backup.find("[<POLLINGINTERVALINMINUTES>]\n30\n"), std::string::npos) << backup;
    EXPECT_NE(backup.find("[<OPTIONALCOMPONENTS>]\nSNMP\n"), std::string::npos) << backup;
}

TEST_F(SettingsCommands, EachMessageOfASetHasItsOwnLine)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
echo @@flags; krt -set rebootallowed=yes baselineuri=http://10.0.0.1/b.iso && echo "exit=0" || echo "exit=$?"
echo @@mode; krt -set mode=autodeploy pollingintervalinminutes=5 && echo "exit=0" || echo "exit=$?"
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    const std::vector<std::string> flags = e2e::lines(sections["flags"]);
    for (const char* line :
         {"Successfully set reboot allowed flag to : true", "Set Baseline URI: http://10.0.0.1/b.iso", "exit=0"})
        EXPECT_NE(std::find(flags.begin(), flags.end(), line), flags.end()) << line << "\n" << run.output;
    const std::vector<std::string> mode = e2e::lines(sections["mode"]);
    for (const char* line :
         {"Set Mode: autodeploy", "Service will be registered and started", "Set PollingIntervalInMinutes : 5"})
        EXPECT_NE(std::find(mode.begin(), mode.end(), line), mode.end()) << line << "\n" << run.output;
}

TEST_F(SettingsCommands, MustShowTheUserExportEqualsItsGoldenFile)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
echo @@export; krt -exportconfig /tmp/out/user.dat && echo "exit=0" || echo "exit=$?"
echo @@file; cat /tmp/out/user.dat
echo @@dir; krt -exportconfig /tmp && echo "exit=0" || echo "exit=$?"
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    const std::vector<std::string> console = e2e::lines(sections["export"]);
    ASSERT_GE(console.size(), 3u) << run.output;
    EXPECT_EQ(console.front(), "Exporting configuration setting to /tmp/out/user.dat");
    EXPECT_EQ(
        console.at(1),
        "ForceOptions......................................:  None                                              ");
    EXPECT_EQ(console.at(console.size() - 2), "Exported to /tmp/out/user.dat successfully");
    EXPECT_EQ(console.back(), "exit=0");
    EXPECT_EQ(sections["file"], fixture("user_export.dat"));
    EXPECT_EQ(e2e::lines(sections["dir"]),
              (std::vector<std::string>{"Failed to export: Unable to create /tmp file", "exit=1"}));
}

// In /tmp another user may have put the name first: their link is never
// written through and their file never taken; root's own link is replaced.
TEST_F(SettingsCommands, MustShowAnExportOntoAnotherUsersLinkOrFileLeavesItsTargetUnchanged)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
export_to() { krt -exportconfig "$1" && echo "exit=0" || echo "exit=$?"; }
echo root-only > /run/victim2; chmod 600 /run/victim2; cp -p /run/victim2 /run/victim3
ln -s /run/victim2 /tmp/krt.cfg; chown -h 65534:65534 /tmp/krt.cfg
: > /tmp/theirs.cfg; chmod 666 /tmp/theirs.cfg; chown 65534:65534 /tmp/theirs.cfg
ln -s /run/victim3 /tmp/own.cfg
echo @@link; export_to /tmp/krt.cfg
echo @@file; export_to /tmp/theirs.cfg
echo @@own; export_to /tmp/own.cfg | tail -n 2
echo @@after; cat /run/victim2 /run/victim3; readlink /tmp/krt.cfg; wc -c < /tmp/theirs.cfg
[ -f /tmp/own.cfg ] && [ ! -L /tmp/own.cfg ] && grep -c '^\[<' /tmp/own.cfg
ls -A /tmp | grep -c '^\..*\.cfg\.' || true
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    const std::string refusal = " belongs to uid 65534, not to this user; remove it or choose another file";
    EXPECT_EQ(e2e::lines(sections["link"]),
              (std::vector<std::string>{"Failed to export: /tmp/krt.cfg" + refusal, "exit=1"}));
    EXPECT_EQ(e2e::lines(sections["file"]),
              (std::vector<std::string>{"Failed to export: /tmp/theirs.cfg" + refusal, "exit=1"}));
    EXPECT_EQ(e2e::lines(sections["own"]),
              (std::vector<std::string>{"Exported to /tmp/own.cfg successfully", "exit=0"}));
    // Both targets as they were, the planted names as they were, the own
    // link now the export's file (14 entries), and nothing left beside them.
    EXPECT_EQ(e2e::lines(sections["after"]),
              (std::vector<std::string>{"root-only", "root-only", "/run/victim2", "0", "14", "0"}));
}

// Hidden entries count: a folder holding only them is not empty, so SET
// refuses it, makes nothing of it Krt's and touches the folder it had.
TEST_F(SettingsCommands, ASetRefusesAFolderHoldingHiddenEntriesAsNotEmpty)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
mkdir -p /media/dotted/.git; echo s > /media/dotted/.secret
echo @@set; krt -set stagingdirectory=/media/dotted && echo "exit=0" || echo "exit=$?"
echo @@after; ls -A /media/dotted
vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' | grep -c '"StagingDirectory":"/media/dotted"' || true
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections["set"]),
              (std::vector<std::string>{
                  "Failed to set StagingDirectory: the staging directory /media/dotted is not empty", "", "exit=1"}));
    EXPECT_EQ(e2e::lines(sections["after"]), (std::vector<std::string>{".git", ".secret", "0"}));
}

TEST_F(SettingsCommands, MustShowASelfUpdateExportBeginsWithTheInternalEntriesAndMasksTheBaseline)
{
    const e2e::Outcome run = inHost("selfupdate.json", R"SH(
S=$(vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' | sed 's/.*"StagingDirectory":"\([^"]*\)".*/\1/')
mkdir -p "$S"
echo @@export; krt -exportconfig /tmp/self.dat && echo "exit=0" || echo "exit=$?"
echo @@file; cat /tmp/self.dat
echo @@inventory; cat "$S/ExportedSystemInventoryData.json"; echo
echo @@secret; grep -rl -e )SH" + kPassword + " -e " + kUser
                                                           + R"SH( /tmp/self.dat /var/tmp/krt "$S" || echo none
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections["export"]).back(), "exit=0") << run.output;
    EXPECT_EQ(sections["export"].find(kPassword), std::string::npos);
    EXPECT_EQ(sections["export"].find(kUser), std::string::npos);

    const std::vector<std::string> file = e2e::lines(sections["file"]);
    const std::vector<std::string> names{"[<ISSELFUPDATE>]",
                                         "[<KRTCOMPNAME>]",
                                         "[<SELFUPDATESTATUS>]",
                                         "[<OPERATIONREQUESTOR>]",
                                         "[<ZKBXMPID>]",
                                         "[<REQUESTSTATUS>]",
                                         "[<BASELINEVERSION>]",
                                         "[<BASELINEURI>]",
                                         "[<INSTALLSTAGEOCCURREDMODE>]",
                                         "[<VERIFY>]",
                                         "[<DirectDeploy>]",
                                         "[<FORCE>]"};
    ASSERT_GE(file.size(), 2 * names.size()) << sections["file"];
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(file.at(2 * i), names[i]) << sections["file"];
    EXPECT_EQ(file.at(1), "true");
    EXPECT_EQ(file.at(3), "krt-2.3.7.zip");
    EXPECT_EQ(file.at(15), "https://<********>depot.example/b.iso");

    const Json::Value inventory = e2e::parseJson(sections["inventory"]);
    EXPECT_TRUE(inventory.isObject()) << sections["inventory"];
    EXPECT_FALSE(inventory.isMember("Type"));
    EXPECT_FALSE(inventory.isMember("@odata.type"));
    EXPECT_EQ(e2e::lines(sections["secret"]), (std::vector<std::string>{"none"}));
}
