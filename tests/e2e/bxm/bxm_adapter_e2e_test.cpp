// The update-manager tool adapter inside the stand-in host, on baseline trees
// of make-baseline with the tool's stand-in: the edition and its files, the
// bundle XML, the database side files, the version check by generation and
// security state, the TPM step, the arguments, the deploy run and what it
// leaves behind.
#include "bxm_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace bxme2e;

// The build passes the probe's path in as a macro, so the script can call the built program by its
// full path from inside the host.
const std::string kProbe = BXM_PROBE_PATH;
// $P: the probe.
const std::string kProbePrelude = "P=" + kProbe + "; ";

// One script runs in one host and its sections build on each other: the trees whole in "complete"
// are rearranged for "moved" and then damaged for "missing". Moving a section means checking which
// files the later ones still find in place.
TEST(BxmAdapterInHost, EditionFilesBundleXmlAndSideFilesOfMadeBaselines)
{
    // An "echo @@name" line opens each section of the output. Several commands given to one probe
    // call print one JSON line each, in the order given, and the checks below rely on this when
    // they index the results.
    const e2e::Outcome outcome = inHost(
        "$MB /tmp/bxm --edition bxm --bundle BP777.XML --value 2024.09.0 --revision 7; "
        "$MB /tmp/zk --edition zkbxm --revision ''; "
        "echo @@complete; $P --tool /tmp/bxm debranded files; $P --tool /tmp/zk debranded files; "
        "echo @@moved; mv /tmp/bxm/x64/rest/* /tmp/bxm/x64/; mv /tmp/bxm/gatherlogs.sh /tmp/bxm/x64/rest/GATHERLOGS.SH; "
        "mv /tmp/zk/x64/zkoncfg /tmp/zk/ZKONCFG; $P --tool /tmp/bxm files; $P --tool /tmp/zk files; "
        "echo @@missing; rm /tmp/bxm/x64/redfish.conf; mv /tmp/zk/x64/zkbxm_service_x64 /tmp/zk/x64/rest/; "
        "$P --tool /tmp/bxm files; $P --tool /tmp/zk files; "
        "echo @@bundle; $P --tool /tmp/bxm qlb /tmp/bxm qlbversion qlb /tmp/zk/x64; $P --tool /tmp/zk qlbversion; "
        "echo @@cache; mkdir -p /tmp/ZKBXM/localhost/db /tmp/outside; "
        "touch /tmp/ZKBXM/a.pdb-wal /tmp/ZKBXM/localhost/b.PDB-SHM /tmp/ZKBXM/localhost/db/c.pdb-wal "
        "/tmp/ZKBXM/localhost/db/BaselineDB.pdb /tmp/outside/victim.pdb-wal; "
        "ln -s /tmp/outside /tmp/ZKBXM/localhost/planted; $P --tool /tmp/bxm cache /tmp/ZKBXM/; "
        "find /tmp/ZKBXM /tmp/outside | sort; "
        "echo @@details; mkdir -p /var/log/bxm/localhost; touch /var/log/bxm/localhost/BXM_InstallDetails.xml; "
        "$P --tool /tmp/bxm details details; ls /var/log/bxm/localhost; "
        "mkdir -p /var/zk/log/localhost/ZKBXM_InstallDetails.xml; $P --tool /tmp/zk details",
        kProbePrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // Not const, because the sections are read with operator[]. A section the script never reached
    // then reads as empty text and fails the size check below with a message, where at() would
    // throw.
    auto parts = e2e::sections(outcome.output);

    // Two probe calls with two commands each give four lines: 0 and 1 are the bxm tree's
    // "debranded" and "files", 2 and 3 the zkbxm tree's.
    const auto complete = jsonLines(parts["complete"]);
    ASSERT_EQ(complete.size(), 4u) << parts["complete"];
    EXPECT_TRUE(complete[0]["debranded"].asBool());
    EXPECT_FALSE(complete[1]["missing"].asBool());
    EXPECT_FALSE(complete[2]["debranded"].asBool());
    EXPECT_FALSE(complete[3]["missing"].asBool());

    // For bxm the contents of x64/rest went up into x64 and gatherlogs.sh went into x64/rest under
    // an upper-case name. For zkbxm one file went up to the tree's top as ZKONCFG. Neither move
    // may make a file count as missing.
    const auto moved = jsonLines(parts["moved"]);
    ASSERT_EQ(moved.size(), 2u) << parts["moved"];
    EXPECT_FALSE(moved[0]["missing"].asBool()) << "x64 and x64/rest both count, in any letter case";
    EXPECT_FALSE(moved[1]["missing"].asBool()) << "the tool folder counts, in any letter case";

    // The bxm tree really lost redfish.conf, while the zkbxm service program only moved to
    // x64/rest. The pair tells a deleted file from a misplaced one.
    const auto missing = jsonLines(parts["missing"]);
    ASSERT_EQ(missing.size(), 2u) << parts["missing"];
    EXPECT_TRUE(missing[0]["missing"].asBool());
    EXPECT_FALSE(missing[1]["missing"].asBool()) << "x64/rest counts for every edition";

    const auto bundle = jsonLines(parts["bundle"]);
    ASSERT_EQ(bundle.size(), 4u) << parts["bundle"];
    EXPECT_EQ(bundle[0]["result"].asInt(), 0);
    EXPECT_EQ(bundle[0]["file"].asString(), "/tmp/bxm/BP777.XML");
    EXPECT_EQ(bundle[1]["result"].asInt(), 0);
    EXPECT_EQ(bundle[1]["version"].asString(), "2024.09.0 7");
    EXPECT_EQ(bundle[2]["result"].asInt(), 1);
    EXPECT_FALSE(bundle[2]["found"].asBool());
    EXPECT_EQ(bundle[3]["version"].asString(), "2024.09.0") << "an empty revision adds nothing";

    // The eight lines are the JSON result and seven paths from find: the ZKBXM folder, localhost,
    // db, BaselineDB.pdb, the planted link, the outside folder and victim.pdb-wal. find doesn't
    // follow the link, so victim.pdb-wal is listed once, under its real folder.
    const auto cache = jsonLines(parts["cache"]);
    ASSERT_EQ(cache.size(), 1u) << parts["cache"];
    EXPECT_TRUE(cache[0]["result"].asBool()) << "the last folder's last removal";
    EXPECT_EQ(e2e::lines(parts["cache"]).size(), 8u) << "seven entries stay: " << parts["cache"];
    // The newlines on both sides make these two searches match a whole line of find's output, not
    // a part of a longer path. The three removed files are searched by bare name, so they'd be
    // noticed in any folder.
    EXPECT_NE(parts["cache"].find("\n/tmp/ZKBXM/localhost/db/BaselineDB.pdb\n"), std::string::npos);
    EXPECT_NE(parts["cache"].find("\n/tmp/outside/victim.pdb-wal\n"), std::string::npos) << "past the link";
    EXPECT_EQ(parts["cache"].find("c.pdb-wal"), std::string::npos);
    EXPECT_EQ(parts["cache"].find("b.PDB-SHM"), std::string::npos);
    EXPECT_EQ(parts["cache"].find("a.pdb-wal"), std::string::npos);

    const auto details = jsonLines(parts["details"]);
    ASSERT_EQ(details.size(), 3u) << parts["details"];
    EXPECT_EQ(details[0]["path"].asString(), "/var/log/bxm/localhost/BXM_InstallDetails.xml");
    EXPECT_EQ(details[0]["result"].asInt(), 0);
    EXPECT_EQ(details[1]["result"].asInt(), 0) << "already gone";
    EXPECT_EQ(details[2]["path"].asString(), "/var/zk/log/localhost/ZKBXM_InstallDetails.xml");
    EXPECT_EQ(details[2]["result"].asInt(), 1) << "a folder in its place cannot be removed";
    EXPECT_EQ(e2e::lines(parts["details"]).size(), 3u) << "the log folder is left empty";
}

// Each row gets a tree of its own, but all rows share one host, so the security state and the
// tool's behaviour file have to be set again for each row.
TEST(BxmAdapterInHost, VersionCheckByEditionGenerationAndSecurityState)
{
    struct Case
    {
        std::string edition;
        std::string version; // make-baseline's
        std::string output;  // the tool's -v output instead, when not empty
        // Passed to the probe as --lyn10. Rows that differ only in this value show its effect:
        // zkbxm 7.5.0 at state 4 gives 98 with 1 and 0 with 0.
        int lyn10;
        int state;
        int result;
        // The version text expected from the probe. It's checked for refused rows too, so a
        // refusal must still report what was read.
        std::string text;
    };
    // Neighbouring rows mostly change one input, to pin down a limit. With lyn10 1 and state 3,
    // zkbxm 7.3 gives 45 and 7.4 gives 0; at state 4, bxm 8.0 gives 98 and 8.1 gives 0. The last
    // three rows replace the tool's output: "Bxm 10" leaves the version empty, which passes at
    // state 3 but gives 98 at state 4, and a bare "8.1.0" is read as ".0" and gives 45.
    const std::vector<Case> cases = {
        {"zkbxm", "7.3.0", "", 1, 3, 45, "7.3"},  {"zkbxm", "7.4.0", "", 1, 3, 0, "7.4"},
        {"zkbxm", "7.5.0", "", 1, 4, 98, "7.5"},  {"zkbxm", "7.5.0", "", 0, 4, 0, "7.5"},
        {"bxm", "8.0.0", "", 1, 4, 98, "8.0"},    {"bxm", "8.0.0", "", 1, 5, 98, "8.0"},
        {"bxm", "8.0.0", "", 1, 3, 0, "8.0"},     {"bxm", "8.0.0", "", 0, 4, 0, "8.0"},
        {"bxm", "8.1.0", "", 1, 4, 0, "8.1"},     {"bxm", "8.1.0", "Bxm 10", 1, 3, 0, ""},
        {"bxm", "8.1.0", "Bxm 10", 1, 4, 98, ""}, {"bxm", "8.1.0", "8.1.0", 1, 3, 45, ".0"},
    };
    std::string script;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string tree = "/tmp/t" + std::to_string(i);
        script += "$MB " + tree + " --edition " + c.edition + " --version " + c.version + "; state "
                  + std::to_string(c.state) + "; ";
        // The behaviour file outlives a row. Without the removal, an output set for one row would
        // also answer for a later row that expects the tree's own version.
        script += c.output.empty() ? "rm -f $S/bxm/behaviour; "
                                   : "mkdir -p $S/bxm; echo 'version output " + c.output + "' > $S/bxm/behaviour; ";
        // The marker is printed after the row's set-up, so section i begins with the probe's own
        // answer.
        script += "echo @@" + std::to_string(i) + "; $P --tool " + tree + " --lyn10 " + std::to_string(c.lyn10)
                  + " --user " + kUser + " --password " + kPassword + " version; ";
    }
    // The last table row leaves an output override behind, so it's removed before the two trees
    // whose tool can't start. The same failure gives a different result for each edition: 42 for
    // zkbxm and 91 for bxm.
    script += "rm -f $S/bxm/behaviour; $MB /tmp/bad1 --edition zkbxm --unstartable; $MB /tmp/bad2 --edition bxm "
              "--unstartable; echo @@unstartable; $P --tool /tmp/bad1 version; $P --tool /tmp/bad2 version";
    const e2e::Outcome outcome = inHost(script, kProbePrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The sections are named by row index, so this loop must walk the same table in the same order
    // as the one that built the script.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.edition + " " + c.version + " " + c.output + " lyn10 " + std::to_string(c.lyn10) + " state "
                     + std::to_string(c.state));
        const auto found = jsonLines(parts[std::to_string(i)]);
        ASSERT_EQ(found.size(), 1u) << parts[std::to_string(i)];
        EXPECT_EQ(found[0]["result"].asInt(), c.result);
        EXPECT_EQ(found[0]["version"].asString(), c.text);
    }
    const auto unstartable = jsonLines(parts["unstartable"]);
    ASSERT_EQ(unstartable.size(), 2u) << parts["unstartable"];
    EXPECT_EQ(unstartable[0]["result"].asInt(), 42);
    EXPECT_EQ(unstartable[1]["result"].asInt(), 91);
}

// The tool is started straight from the shell, not through the probe, so that it can hang in the
// background while the probe is asked three times whether an instance is running.
TEST(BxmAdapterInHost, TheToolsServiceShowsAsARunningInstanceWhileARunLasts)
{
    const std::string input = inputFile("SILENT=YES\nSOURCEPATH=/tmp/bxm");
    // "deploy hang" keeps the tool alive until the kill. Both waits poll every 0.05 s for at most
    // 100 rounds, about five seconds, so a service that never starts or never ends fails a check
    // below and doesn't hang the test. The second wait is needed because the service can outlast
    // the tool that was killed. grep -x compares the whole process name; bxm_service_x64 has 15
    // characters, the most Linux keeps, and a longer name would be cut and never match.
    const e2e::Outcome outcome = inHost(
        "$MB /tmp/bxm --edition bxm; mkdir -p $S/bxm; echo 'deploy hang' > $S/bxm/behaviour; printf %s " + input
            + " > /tmp/in; echo @@before; $P --tool /tmp/bxm running; "
              "echo "
            + kKey
            + " > /tmp/k; /tmp/bxm/x64/bxm_bin_x64 -inputfileenc /tmp/in < /tmp/k & "
              "T=$!; i=0; while ! ps -e -o comm= | grep -qx bxm_service_x64 && [ $i -lt 100 ]; do sleep 0.05; "
              "i=$((i+1)); done; echo @@during; $P --tool /tmp/bxm running; kill $T; { wait $T; } 2>/dev/null; "
              "i=0; while ps -e -o comm= | grep -qx bxm_service_x64 && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; "
              "echo @@after; $P --tool /tmp/bxm running",
        kProbePrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The first pair spells out its type so that the braced list has one to deduce; the other two
    // take it over.
    for (const auto& [section, running] :
         {std::pair<std::string, bool>{"before", false}, {"during", true}, {"after", false}}) {
        const auto found = jsonLines(parts[section]);
        ASSERT_EQ(found.size(), 1u) << section << ": " << parts[section];
        EXPECT_EQ(found[0]["running"].asBool(), running) << section;
    }
}

} // namespace

// ---- the deploy run on registered pages

// The 32-digit hexadecimal runs of a text that decrypt the input file to a
// whole frame: the key, wherever it was left.
std::set<std::string> keysIn(const std::string& text, const std::string& inputFileHex)
{
    std::set<std::string> keys;
    // Only lower-case digits are matched, so a key written in upper case would not be found. The
    // match is greedy and takes a whole run of digits at once, which is why the inner loop has to
    // look inside it.
    const std::regex hexRun("[0-9a-f]{32,}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hexRun); it != std::sregex_iterator(); ++it) {
        const std::string run = it->str();
        // A key may stand directly beside other hex digits, so each offset is tried: a run of 34
        // digits gives the candidates at 0, 1 and 2. Adding 32 to the offset, and not subtracting
        // it from the size, keeps the unsigned arithmetic from wrapping.
        for (size_t at = 0; at + 32 <= run.size(); ++at) {
            const std::string candidate = run.substr(at, 32);
            std::string bytes;
            std::string plain;
            // Decrypting alone doesn't prove a key. The candidate counts only if the decrypted
            // bytes also form a whole frame, which sorts out hashes and the input file's own
            // digits when they're part of the text searched.
            if (bxmframe::decryptBlocks(inputFileHex, candidate, bytes) && bxmframe::unframe(bytes, plain))
                keys.insert(candidate);
        }
    }
    return keys;
}

// Runs at security state 4, where a bxm 8.1 tree passes the version check and an 8.0 tree does
// not. One run then answers two questions: what the tool was given, and whether the key or the
// password can be found anywhere afterwards.
TEST(BxmMustShow, HighSecurityDeployOfADebranded81BaselineKeepsKeyAndPasswordToTheTool)
{
    const std::string staging = "/tmp/staging";
    const e2e::Outcome outcome = inHost(
        "state 4; $MB " + staging
            + " --edition bxm --version 8.1.0 --build 3 "
              "--package '{\"file\":\"p.zip\",\"name\":\"P\",\"type\":\"Driver\",\"version\":\"1.0\"}'; "
              "$MB /tmp/older --edition bxm "
              "--version 8.0.0; echo @@register; "
            + probe(staging, "register") + patch(kSettingsPage, R"({"IgnoreWarnings": true})") + "echo @@deploy; "
            + probe(staging, "version install") + "echo @@older; " + probe("/tmp/older", "version")
            + "echo @@runs; cat $S/bxm/runs.jsonl; "
              "echo @@input; cat "
            + staging
            + "/deployinputfile.txt; echo; "
              "echo @@search; cat /var/tmp/krt/*.log \"$KRT_SYSLOG_FILE\" $S/bxm/* $S/calls/*; "
              "find "
            + staging + " -type f -exec cat {} +; echo @@logs; ls /var/tmp/krt",
        kProbePrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    const auto registered = jsonLines(parts["register"]);
    ASSERT_EQ(registered.size(), 1u) << parts["register"];
    ASSERT_EQ(registered[0]["result"].asInt(), 0) << parts["register"];

    const auto deploy = jsonLines(parts["deploy"]);
    ASSERT_EQ(deploy.size(), 2u) << parts["deploy"];
    EXPECT_EQ(deploy[0]["result"].asInt(), 0);
    EXPECT_EQ(deploy[0]["version"].asString(), "8.1");
    EXPECT_EQ(deploy[1]["result"].asInt(), 2) << "the tool's success";

    const auto runs = jsonLines(parts["runs"]);
    // A single record means that neither version check was recorded as a deploy run, and that the
    // older tree was never deployed.
    ASSERT_EQ(runs.size(), 1u) << parts["runs"];
    const Json::Value& run = runs[0];
    // The arguments name only the input file. Neither the key nor the password may appear here,
    // where a process listing would show them.
    EXPECT_EQ(strings(run["argv"]),
              (std::vector<std::string>{"-ignore_warnings", "-inputfileenc", staging + "/deployinputfile.txt"}));
    EXPECT_EQ(run["cwd"].asString(), staging + "/x64");
    EXPECT_EQ(run["exit"].asInt(), 0);
    EXPECT_EQ(run["security_state"].asInt(), 4);
    EXPECT_EQ(
        strings(run["lines"]),
        (std::vector<std::string>{"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=" + staging, "", "[TARGETS]",
                                  "HOST=localhost", "USECURRENTCREDENTIAL=YES", "VSK_USERNAME=" + kUser,
                                  "VSK_PASSWORD=sha256:" + run["password_sha256"].asString(), "[END]"}));
    // SHA-256 of the account's password: the stand-in took the password Krt sent.
    EXPECT_EQ(run["password_sha256"].asString(), "d9a6be8dfb63aed26574fe54904f44d84a139c1e349cfccd8ebc8f19de0a210c");

    // The file's first line is the encrypted text that keysIn tries its candidates on. The test
    // for no lines keeps [0] from reading past an empty list. An empty text has to stop the test,
    // since a key search against it would prove nothing.
    const std::string input = e2e::lines(parts["input"]).empty() ? "" : e2e::lines(parts["input"])[0];
    ASSERT_FALSE(input.empty());
    EXPECT_NE(parts["search"].find("In CZKBXMAdapter::install():"), std::string::npos) << "Krt's log was searched";
    EXPECT_EQ(parts["search"].find(kPassword), std::string::npos);
    EXPECT_TRUE(keysIn(parts["search"], input).empty()) << "the key was left behind";
    // A control for the search itself: the key followed by "0f" is a run of 34 digits, and of its
    // three candidates only the first one unframes. If keysIn stopped finding keys, the empty
    // result above would pass for the wrong reason, and this line would fail.
    EXPECT_EQ(keysIn("log: key=" + kKey + "0f.", inputFile("SILENT=YES")), std::set<std::string>{kKey})
        << "the search finds a key that was left";

    const auto older = jsonLines(parts["older"]);
    ASSERT_EQ(older.size(), 1u) << parts["older"];
    EXPECT_EQ(older[0]["result"].asInt(), 98);
    EXPECT_EQ(older[0]["version"].asString(), "8.0");
}

// The pages and the behaviour file keep their values from row to row, so a row sets only what it
// changes. The 8.1 bypass row, for example, still has the administrator and the ignored-warnings
// flag turned off from the row before. Reordering or removing a row can change what later rows
// see.
TEST(BxmAdapterInHost, DeployRunsTakeTheirTpmStepOptionsAndArgumentsFromTheNamespaces)
{
    struct Case
    {
        const char* name;
        std::string edition;
        std::string version;
        // TREE stands for the row's own tree and is filled in by inTree, because the path depends
        // on the row's index.
        std::string setup;              // shell lines before the run
        std::vector<std::string> argv;  // with FILE for the input file
        std::vector<std::string> lines; // the input text's, before any credentials section
        // Whether a credentials section must follow the options. The rows expect one for bxm and
        // none for zkbxm.
        bool credentials;
        int result;
    };
    const std::string tpmOff = patch(kSystem, R"({"TrustedModules": [{"Status": {"State": "Disabled"}}]})");
    // Written in lower case on purpose to differ from the usual "Enabled": the first row's
    // -tpmbypass shows that this spelling counts as enabled.
    const std::string tpmOn = patch(kSystem, R"({"TrustedModules": [{"Status": {"State": "enabled"}}]})");
    const std::string noBypass = patch(kSettingsPage, R"({"TpmByPassFlag": false})");
    const std::string bypass = patch(kSettingsPage, R"({"TpmByPassFlag": true})");
    const std::string warnings = patch(kSettingsPage, R"({"IgnoreWarnings": true})");
    const std::string noWarnings = patch(kSettingsPage, R"({"IgnoreWarnings": false})");
    // The requestor and the bypass flag are two separate ways to the TPM step. The first row has
    // the appliance without the flag, the next two have the flag with the administrator, and the
    // fourth has neither and expects no TPM option.
    const std::string administrator = patch(kRootPage, R"({"OperationRequestor": "OS Administrator"})");
    const std::string appliance = patch(kRootPage, R"({"OperationRequestor": "zkkembra"})");
    // clang-format off
    const std::vector<Case> cases = {
        {"the appliance's request, 7.4", "zkbxm", "7.4.0", tpmOn + appliance + noBypass + warnings,
         {"-tpmbypass", "-ignore_warnings", "-inputfileenc", "FILE"}, {"SILENT=YES", "SOURCEPATH=SRC"}, false, 2},
        {"the bypass flag, 7.5", "zkbxm", "7.5.0", administrator + bypass + noWarnings,
         {"-ignore_tpm", "-inputfileenc", "FILE"}, {"SILENT=YES", "SOURCEPATH=SRC"}, false, 2},
        {"the bypass flag, 8.1, options", "bxm", "8.1.0",
         bypass + patch(kSettingsPage, R"({"InstallationOptions": {"FirmwareOnly": true, "Rewrite": true}})"),
         {"-inputfileenc", "FILE"},
         {"TPMBYPASS=YES", "DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=SRC", "ROMONLY=YES", "REWRITE=YES"},
         true, 2},
        {"neither flag nor appliance: no TPM step", "bxm", "8.1.0",
         noBypass + administrator + patch(kSettingsPage, R"({"InstallationOptions": {"FirmwareOnly": false, "Rewrite": false, "SoftwareOnly": true, "Downgrade": true}})"),
         {"-inputfileenc", "FILE"}, {"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=SRC", "SOFTWAREONLY=YES",
                                     "DOWNGRADE=YES"}, true, 2},
        {"no enabled trusted module", "zkbxm", "7.4.0",
         tpmOff + bypass + patch(kSettingsPage, R"({"InstallationOptions": {"SoftwareOnly": false, "Downgrade": false}})"),
         {"-inputfileenc", "FILE"}, {"SILENT=YES", "SOURCEPATH=SRC"}, false, 2},
        {"the tool asks for a reboot", "zkbxm", "7.4.0", tpmOn + noBypass + "echo 'deploy exit 1' > $S/bxm/behaviour; ",
         {"-inputfileenc", "FILE"}, {"SILENT=YES", "SOURCEPATH=SRC"}, false, 3},
        {"a link planted as the input file", "zkbxm", "7.4.0",
         "rm -f $S/bxm/behaviour; echo victim > /tmp/victim; ln -s /tmp/victim TREE/deployinputfile.txt; ",
         {"-inputfileenc", "FILE"}, {"SILENT=YES", "SOURCEPATH=SRC"}, false, 2},
    };
    // clang-format on
    std::string script = "state 3; mkdir -p $S/bxm; $MB /tmp/first --edition bxm; " + probe("/tmp/first", "register");
    // All rows go into one script and one host, after a first tree has registered the pages that
    // the rows patch.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string tree = "/tmp/t" + std::to_string(i);
        // One package of its own a tree, for the run to install.
        script += "$MB " + tree + " --edition " + c.edition + " --version " + c.version
                  + " --package '{\"file\":\"p.zip\",\"name\":\"P" + std::to_string(i)
                  + "\",\"type\":\"Driver\",\"version\":\"1.0\"}'; " + inTree(c.setup, tree) + "echo @@"
                  + std::to_string(i) + "; " + probe(tree, "version install");
    }
    // The tree t6 is written out by number, so the row with the planted link must stay at index 6.
    // The two outputs show that the link's target kept its text and that the link itself gave way
    // to a real file.
    script += "echo @@runs; cat $S/bxm/runs.jsonl; echo @@victim; cat /tmp/victim; test -L /tmp/t6/deployinputfile.txt "
              "|| echo replaced";
    const e2e::Outcome outcome = inHost(script, kProbePrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    const auto runs = jsonLines(parts["runs"]);
    // Each row must have left exactly one record, in table order. Only then does runs[i] belong to
    // cases[i] in the loop below.
    ASSERT_EQ(runs.size(), cases.size()) << parts["runs"];
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string tree = "/tmp/t" + std::to_string(i);
        const auto probed = jsonLines(parts[std::to_string(i)]);
        ASSERT_EQ(probed.size(), 2u) << parts[std::to_string(i)];
        EXPECT_EQ(probed[1]["result"].asInt(), c.result);
        std::vector<std::string> argv = c.argv;
        std::replace(argv.begin(), argv.end(), std::string("FILE"), tree + "/deployinputfile.txt");
        EXPECT_EQ(strings(runs[i]["argv"]), argv);
        std::vector<std::string> lines = c.lines;
        std::replace(lines.begin(), lines.end(), std::string("SOURCEPATH=SRC"), "SOURCEPATH=" + tree);
        const std::vector<std::string> recorded = strings(runs[i]["lines"]);
        // The first empty line ends the options. For the fourth row it comes after five lines, and
        // the credentials section follows. A zkbxm record has no empty line, so the search reaches
        // the end, all its lines are compared as options, and the credentials check expects false.
        const auto end = std::find(recorded.begin(), recorded.end(), std::string());
        EXPECT_EQ(std::vector<std::string>(recorded.begin(), end), lines);
        EXPECT_EQ(end != recorded.end(), c.credentials);
    }
    EXPECT_EQ(e2e::lines(parts["victim"]), (std::vector<std::string>{"victim", "replaced"}));
}
