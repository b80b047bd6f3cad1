// The tool's reports inside the stand-in host: baselines of make-baseline
// with packages, the tool stand-in comparing them with the host's
// components, and bxm_probe running stage, deploy and verify with the
// adapter reading the combined and install-details reports into the system
// inventory.
#include "bxm_e2e.h"

#include "bxmconstants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bxme2e;

// The path goes unquoted into the shell assignment in kPrelude, so it must hold no blanks or shell
// characters. kPrelude is built from this string at start-up, so the two definitions must stay in
// this order.
const std::string kProbe = BXM_PROBE_PATH;
// $P: the probe; $H: the host's components.
const std::string kPrelude = "P=" + kProbe + "; H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; ";

// The four-package test installs this component at the same version before staging, so the package
// is present in the baseline but must not appear among the needs-install records.
const std::string kAgent =
    R"({"file":"zkc10001.zip","name":"Stand-in management agent","type":"Software","version":"3.1.0"})";
// The two that need installing leave their type out of the needs-install
// section: the inventory section gives it.
const std::string kDriver = R"({"file":"zkc10002.zip","name":"Stand-in network driver","type":"Driver",)"
                            R"("version":"2.4.0","reboot":"Yes","listed_type":null})";
// Without a reboot entry this component is active straight after the deploy and its result is
// plain Success, whereas the driver's stays SuccessRebootRequired until the host restarts.
const std::string kFirmware = R"({"file":"zkc10003.zip","name":"Stand-in system firmware","type":"Firmware",)"
                              R"("version":"1.8.0","listed_type":null})";
// No package here provides the library it depends on, so the dependency fails. The package then
// appears under the failed dependencies and stays out of the component entries and their counts.
const std::string kTool = R"({"file":"zkc10004.zip","name":"Stand-in storage tool","type":"Software",)"
                          R"("version":"5.0.0","depends":["Stand-in storage library>=2.0"]})";
const std::string kUnsigned =
    R"({"file":"zkc10005.zip","name":"Stand-in fan controller","type":"Firmware","version":"1.0.0","bad_signature":true})";

// make-baseline of a tree with the packages.
std::string baseline(const std::string& tree, const std::vector<std::string>& packages,
                     const std::string& edition = "bxm")
{
    // Tree and edition are put in unquoted, so callers pass plain words. Each package is JSON with
    // blanks and double quotes and has to go through quoted(). An empty package list is allowed
    // and gives the tree used just for registering.
    std::string line = "$MB " + tree + " --edition " + edition;
    for (const std::string& package : packages)
        line += " --package " + quoted(package);
    // The closing separator lets callers append the next command directly.
    return line + "; ";
}

// A record that lacks the member yields an empty string, because a null JSON value converts to "".
// The expected lists use this: {"", ""} means two entries without that value, while {} means no
// entries.
std::vector<std::string> members(const Json::Value& records, const char* member)
{
    std::vector<std::string> found;
    for (const Json::Value& record : records)
        found.push_back(record[member].asString());
    return found;
}

// The one line of the section with that label.
Json::Value step(std::map<std::string, std::string>& parts, const std::string& section, const std::string& label)
{
    // The map is taken by non-const reference because looking up an absent section inserts an
    // empty one. The first line with the label wins, so a step that is run twice in one section
    // can't be checked for its second result here.
    for (const Json::Value& line : jsonLines(parts[section])) {
        if (line["label"].asString() == label)
            return line;
    }
    // This failure doesn't stop the test. The caller gets a null value whose numbers read as 0 and
    // whose texts read as empty, so later checks may add failures of their own, or pass, after
    // this message.
    ADD_FAILURE() << "no " << label << " in " << section << ": " << parts[section];
    return Json::Value();
}

// One script goes through the whole life of a deploy, and its @@ markers divide the output into
// the sections checked below. The order matters: "pending" and "before" have to be captured ahead
// of host_reboot, "after" and "active" behind it.
TEST(BxmReportsMustShow, FourPackagesAreStagedDeployedAndVerifiedAroundAReboot)
{
    const std::string staging = "/tmp/staging";
    const e2e::Outcome outcome = inHost(
        baseline(staging, {kAgent, kDriver, kFirmware, kTool})
            + "$H install 'Stand-in management agent' 3.1.0; "
              "echo @@run; "
            + probe(staging, "register version stage inventory install deployresults") + "echo @@report; cat " + staging
            + "/BXM_Combined_Report_*.xml; echo @@pending; $H show; "
              "echo @@before; "
            + probe(staging, "version verify") + ". $KRT_DEVHOST/lib/host-boot.sh; host_reboot; echo @@after; "
            + probe(staging, "version verify") + "echo @@active; $H show",
        kPrelude);
    // Checked first because the sections of a script that broke off would only give misleading
    // follow-up failures.
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    const Json::Value stage = step(parts, "run", "stage");
    // 2 is the stage result when exactly one report could be read. It doesn't depend on the number
    // of records: the table in the next test expects 2 for an empty needs_install section as well.
    EXPECT_EQ(stage["result"].asInt(), 2);
    // Two of the four packages remain: the agent is already installed at 3.1.0, and the storage
    // tool is held back by its missing library.
    EXPECT_EQ(members(stage["components"], "filename"), (std::vector<std::string>{"zkc10002.zip", "zkc10003.zip"}));
    EXPECT_EQ(members(stage["components"], "typeofcomponent"), (std::vector<std::string>{"Driver", "Firmware"}));
    // The reference stays valid while step() looks up other sections, since inserting into a
    // std::map doesn't move its elements.
    const std::string& report = parts["report"];
    // Cuts the text from the opening tag up to the closing one. If the opening tag is absent,
    // substr throws out_of_range and the test fails at this point.
    const std::string needsInstall =
        report.substr(report.find("<needs_install>"), report.find("</needs_install>") - report.find("<needs_install>"));
    EXPECT_EQ(needsInstall.find("typeofcomponent"), std::string::npos) << "the types came from the inventory section";

    const Json::Value staged = step(parts, "run", "inventory");
    EXPECT_EQ(staged["result"].asInt(), 0);
    // This refers into the named value staged. Binding it to a member of step()'s temporary result
    // instead would leave it dangling after the statement.
    const Json::Value& inventory = staged["inventory"];
    // The driver counts as software and the firmware separately, 1 + 1 = 2. The storage tool is of
    // type Software too, but its failed dependency keeps it out of the count.
    EXPECT_EQ(inventory["SoftwareAndDriverComponentCount"].asInt(), 1);
    EXPECT_EQ(inventory["FirmwareComponentCount"].asInt(), 1);
    EXPECT_EQ(inventory["ComponentCount"].asInt(), 2);
    // An unmet dependency of one package doesn't hold back the others: the node is ready although
    // HasFailedDependencies is set.
    EXPECT_EQ(inventory["NodeStatus"].asString(), "ReadyToDeploy");
    EXPECT_TRUE(inventory["RebootRequiredAfterDeploy"].asBool());
    EXPECT_TRUE(inventory["HasFailedDependencies"].asBool());
    ASSERT_EQ(inventory["FailedDependencyComponents"].size(), 1u) << staged;
    const Json::Value& failed = inventory["FailedDependencyComponents"][0];
    EXPECT_EQ(failed["ComponentFileName"].asString(), "zkc10004.zip");
    EXPECT_EQ(failed["ComponentName"].asString(), "Stand-in storage tool");
    EXPECT_EQ(failed["VersionInBaseline"].asString(), "5.0.0");
    EXPECT_EQ(failed["ReasonForFailedDependency"].asString(), "Stand-in storage library 2.0 or later is required");
    EXPECT_EQ(members(inventory["ComponentInventory"], "InstalledVersion"),
              (std::vector<std::string>{"NotInstalled", "NotInstalled"}));

    // The deploy run and the reading of its report each give 3 here, but they are separate
    // results: the table of deploy results has rows where the run gives 3 and the reading gives 1.
    EXPECT_EQ(step(parts, "run", "install")["result"].asInt(), 3);
    const Json::Value deployed = step(parts, "run", "deployresults");
    EXPECT_EQ(deployed["result"].asInt(), 3);
    const Json::Value& merged = deployed["inventory"];
    EXPECT_EQ(merged["NodeStatus"].asString(), "SuccessRebootRequired");
    EXPECT_TRUE(merged["RebootRequiredAfterDeploy"].asBool());
    EXPECT_TRUE(merged["IsInstallerSuccess"].asBool());
    EXPECT_EQ(members(merged["ComponentInventory"], "ComponentFileName"),
              (std::vector<std::string>{"zkc10002.zip", "zkc10003.zip"}));
    EXPECT_EQ(members(merged["ComponentInventory"], "DeploymentResult"),
              (std::vector<std::string>{"SuccessRebootRequired", "Success"}));
    // The types tell a merge from a rebuild. Entries built from the details report alone have an
    // empty type, as the direct-deploy row further down expects, so Driver and Firmware must come
    // from the staging.
    EXPECT_EQ(members(merged["ComponentInventory"], "ComponentType"), (std::vector<std::string>{"Driver", "Firmware"}))
        << "merged into the staged entries";
    EXPECT_EQ(members(merged["ComponentInventory"], "InstalledVersion"), (std::vector<std::string>{"2.4.0", "1.8.0"}));
    EXPECT_EQ(merged["SoftwareAndDriverComponentCount"].asInt(), 1);
    EXPECT_EQ(merged["FirmwareComponentCount"].asInt(), 1);

    const Json::Value pending = e2e::parseJson(parts["pending"]);
    // Until the restart the driver has no active version at all, just the pending mark, while the
    // firmware is active at once.
    EXPECT_TRUE(pending["Stand-in network driver"]["pendingReboot"].asBool());
    EXPECT_TRUE(pending["Stand-in network driver"]["active"].isNull());
    EXPECT_EQ(pending["Stand-in system firmware"]["active"].asString(), "1.8.0");
    // The deployed driver still counts as left to install until the host restarts, hence 68 before
    // and 0 after. The storage tool with its unmet dependency doesn't keep the second verify from
    // giving 0.
    EXPECT_EQ(step(parts, "before", "verify")["result"].asInt(), 68);
    EXPECT_EQ(step(parts, "after", "verify")["result"].asInt(), 0);
    EXPECT_EQ(e2e::parseJson(parts["active"])["Stand-in network driver"]["active"].asString(), "2.4.0");
}

TEST(BxmReportsInHost, StageAndVerifyReadTheReportOnlyAfterARunThatLeftOne)
{
    // One row is one probe run in a tree of its own. Rows that leave out the last two members get
    // the empty defaults: nothing is moved, and the packages are looked for in the tree.
    struct Case
    {
        const char* name;
        std::string behaviour; // lines of the behaviour file
        std::string steps;     // the probe's
        std::vector<std::string> packages;
        int result;
        std::vector<std::string> files; // the stage's records; "untouched" for the caller's list
        std::string moves = "";         // shell lines after make-baseline; TREE stands for the tree
        std::string source = "";        // the probe's source folder, when not the tree
    };
    const std::vector<std::string> two = {kDriver, kFirmware};
    // The file name comes from the adapter's own list of storage driver packages, so the row
    // follows that list if it changes. With just this package left, verify is expected to give 0,
    // where an ordinary driver gives 68.
    const std::string sata = std::string(R"({"file":")") + BXM_STORAGE_DRIVER_PACKAGES.first().toStdString()
                             + R"(","name":"Stand-in SATA driver","type":"Driver","version":"7.0.1","reboot":"Yes"})";
    // The record lists separate two kinds of failure. A failed run (1) leaves the caller's list as
    // it was, so "untouched" survives, whereas a report that is missing, doubled or malformed (5)
    // leaves the list empty.
    const std::vector<Case> cases = {
        {"stage", "", "stage", two, 2, {"zkc10002.zip", "zkc10003.zip"}},
        {"stage, one component", "stage report one", "stage", two, 2, {"zkc10002.zip"}},
        {"stage, empty needs_install", "stage report empty", "stage", two, 2, {}},
        {"stage, two reports although the run succeeded", "stage report two", "stage", two, 5, {}},
        {"stage, no report", "stage report none", "stage", two, 5, {}},
        {"stage, malformed report", "stage report malformed", "stage", two, 5, {}},
        {"stage, a failed run", "stage exit 2", "stage", two, 1, {"untouched"}},
        {"stage, a second run finds the first report", "", "stage stage", two, 5, {}},
        {"verify, still to install", "", "verify", two, 68, {}},
        {"verify, empty needs_install", "verify report empty", "verify", two, 0, {}},
        {"verify, a bad parameter", "verify exit 254", "verify", two, 6, {}},
        {"verify, only a storage driver left", "", "verify", {sata}, 0, {}},
        {"verify, no report", "verify report none", "verify", two, 5, {}},
        {"stage, the packages and their bundle in the source folder",
         "",
         "stage",
         two,
         2,
         {"zkc10002.zip", "zkc10003.zip"},
         "mkdir /tmp/pk; mv TREE/zkc1000* TREE/bp000001.xml /tmp/pk; ",
         "/tmp/pk"},
        {"verify, the packages and their bundle in the source folder",
         "",
         "verify",
         two,
         68,
         {},
         "mkdir /tmp/src; mv TREE/zkc1000* TREE/bp000001.xml /tmp/src; ",
         "/tmp/src"},
    };
    // The provider is registered once for the whole host, from a tree without packages. The folder
    // has to exist before the loop writes the first behaviour file into it.
    std::string script = "mkdir -p $S/bxm; " + baseline("/tmp/first", {}) + probe("/tmp/first", "register");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Stage gives 5 when an earlier report stands beside its own, so sharing a tree between
        // rows would change their results.
        const std::string tree = "/tmp/t" + std::to_string(i);
        // The behaviour file is written for every row, even when the text is empty, so that no row
        // inherits the previous one's. The marker follows the preparations, which makes the
        // probe's lines the start of the section.
        script += baseline(tree, c.packages) + inTree(c.moves, tree) + "printf '%s\\n' " + quoted(c.behaviour)
                  + " > $S/bxm/behaviour; echo @@" + std::to_string(i) + "; "
                  + probe(tree, (c.source.empty() ? "" : "--source " + c.source + " ") + "version " + c.steps);
    }
    // Verify removes what earlier runs left; a link goes as a link.
    script += baseline("/tmp/old", {kDriver})
              + "rm $S/bxm/behaviour; mkdir -p /tmp/victim /tmp/old/ZKBXM_Combined_Report_dir; "
                "touch /tmp/victim/kept /tmp/old/BXM_Combined_Report_1.xml /tmp/old/zkbxm_combined_report_2.CSV; "
                "ln -s /tmp/victim /tmp/old/BXM_Combined_Report_link; echo @@old; "
              + probe("/tmp/old", "version verify") + "ls /tmp/old /tmp/victim | grep -i -e combined -e kept";
    const e2e::Outcome outcome = inHost(script, kPrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto found = jsonLines(parts[std::to_string(i)]);
        ASSERT_FALSE(found.empty()) << parts[std::to_string(i)];
        // The last line belongs to the step under test. It skips the version step put in front of
        // every row, and for "stage stage" it picks the second run.
        const Json::Value& last = found.back();
        EXPECT_EQ(last["result"].asInt(), c.result) << last;
        if (last["label"].asString() == "stage") {
            // The probe marks the record it puts in the list beforehand. If the first record still
            // has that mark, the adapter didn't replace the list. The files of verify rows are not
            // compared.
            std::vector<std::string> files = members(last["components"], "filename");
            if (!last["components"].empty() && last["components"][0]["untouched"].asBool())
                files = {"untouched"};
            EXPECT_EQ(files, c.files);
        }
    }
    const auto old = jsonLines(parts["old"]);
    ASSERT_FALSE(old.empty()) << parts["old"];
    // One driver is left to install, so 68 means that the report was found and read in spite of
    // the planted files.
    EXPECT_EQ(old.back()["result"].asInt(), 68) << "the earlier reports did not stand beside the new one";
    const std::vector<std::string> left = e2e::lines(parts["old"]);
    ASSERT_GE(left.size(), 2u);
    // ls lists /tmp/old before /tmp/victim, so the file behind the link comes last and the final
    // match from /tmp/old stands just before it.
    EXPECT_EQ(left[left.size() - 1], "kept") << "the link's folder was left alone: " << parts["old"];
    // A link, folder or CSV file left over would sort behind this name and take its place. rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(left[left.size() - 2].rfind("BXM_Combined_Report_2", 0), 0u) << "only the new report: " << parts["old"];
}

// Every row stages first and then deploys, all on one host. What varies is the details report and
// who requested the deploy, which decides whether results are merged into the staged entries or
// the entries are built anew without types.
TEST(BxmReportsInHost, DeployResultsFollowTheDetailsReportAndWhoAskedForTheDeploy)
{
    struct Case
    {
        const char* name;
        std::string setup; // shell lines before the run
        std::string steps; // after the staging steps
        int result;
        std::string status;               // NodeStatus afterwards
        std::vector<std::string> results; // DeploymentResult of each entry
        std::vector<std::string> types;   // ComponentType of each entry
        int softwareCount;
    };
    const std::string direct = patch(kSettingsPage, R"({"DirectDeploy": true})");
    // The loop doesn't reset patched pages. The rows after the appliance's one set no DirectDeploy
    // and expect merged entries, so they rely on the false given here, and the "no node code" row
    // has to put the requestor back. Keep this in mind when reordering rows.
    const std::string staged = patch(kSettingsPage, R"({"DirectDeploy": false})");
    const std::string hublane = patch(kRootPage, R"({"OperationRequestor": "vsk HUBLANE"})");
    const std::string administrator = patch(kRootPage, R"({"OperationRequestor": "OS Administrator"})");
    const std::vector<std::string> merged = {"SuccessRebootRequired", "Success"};
    const std::vector<std::string> stagedTypes = {"Driver", "Firmware"};
    // clang-format off
    const std::vector<Case> cases = {
        {"after staging", staged + administrator, "install deployresults", 3, "SuccessRebootRequired", merged,
         stagedTypes, 1},
        {"a direct deploy", direct, "install deployresults", 3, "SuccessRebootRequired", merged, {"", ""}, 0},
        {"the fleet-update appliance's, in other letter case", staged + hublane, "install deployresults", 3,
         "SuccessRebootRequired", merged, {"", ""}, 0},
        {"no node code", administrator + "echo 'deploy details no-node-code' > $S/bxm/behaviour; ",
         "install deployresults", 1, "Unknown", merged, stagedTypes, 1},
        {"one component result", "echo 'deploy details one' > $S/bxm/behaviour; ", "install deployresults", 3,
         "SuccessRebootRequired", {"SuccessRebootRequired", "ComponentNotSelectedForDeploy"}, stagedTypes, 1},
        {"no component results", "echo 'deploy details no-results' > $S/bxm/behaviour; ", "install deployresults", 3,
         "SuccessRebootRequired", {"", ""}, stagedTypes, 1},
        {"no report", "rm -f $S/bxm/behaviour; ", "install details deployresults", 1, "ReadyToDeploy", {"", ""},
         stagedTypes, 1},
    };
    // clang-format on
    std::string script = "mkdir -p $S/bxm; " + baseline("/tmp/first", {}) + probe("/tmp/first", "register");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string tree = "/tmp/t" + std::to_string(i);
        // Removing components.json makes the host forget what the previous row deployed; otherwise
        // its packages would no longer need installing. The behaviour file goes before the row's
        // set-up, which may write a new one.
        script += "rm -f $S/components.json $S/bxm/behaviour; " + baseline(tree, {kDriver, kFirmware, kTool}) + c.setup
                  + "echo @@" + std::to_string(i) + "; " + probe(tree, "version stage inventory " + c.steps);
    }
    const e2e::Outcome outcome = inHost(script, kPrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The run itself gives 3 in every row, so differences in the checks below come from
        // reading the report and not from the deploy.
        EXPECT_EQ(step(parts, std::to_string(i), "install")["result"].asInt(), 3);
        const Json::Value done = step(parts, std::to_string(i), "deployresults");
        EXPECT_EQ(done["result"].asInt(), c.result);
        const Json::Value& inventory = done["inventory"];
        EXPECT_EQ(inventory["NodeStatus"].asString(), c.status);
        EXPECT_EQ(members(inventory["ComponentInventory"], "ComponentFileName"),
                  (std::vector<std::string>{"zkc10002.zip", "zkc10003.zip"}));
        EXPECT_EQ(members(inventory["ComponentInventory"], "DeploymentResult"), c.results);
        EXPECT_EQ(members(inventory["ComponentInventory"], "ComponentType"), c.types);
        EXPECT_EQ(inventory["SoftwareAndDriverComponentCount"].asInt(), c.softwareCount);
        const bool untouched = c.status == "ReadyToDeploy";
        // Staging set this to true because of the driver. It stays true when there is no report to
        // read, and follows the run otherwise: the "no node code" row has result 1 and expects
        // false.
        EXPECT_EQ(inventory["RebootRequiredAfterDeploy"].asBool(), untouched || c.result == 3)
            << "staging's, or the run's";
        EXPECT_EQ(inventory.isMember("IsInstallerSuccess"), !untouched);
        // The storage tool's failed dependency was recorded by the inventory step and has to
        // survive in all rows, including those that build the component entries anew.
        EXPECT_TRUE(inventory["HasFailedDependencies"].asBool());
    }
}

// The probe steps share one process here on purpose: mapping writes the records that the stage
// step of the same command line left behind, and deployrecord needs the report of the install
// before it.
TEST(BxmReportsInHost, ASignatureFailureIsKrtsOwnSentenceAndFailsTheStagedInventory)
{
    const e2e::Outcome outcome =
        inHost(baseline("/tmp/zk", {kDriver, kUnsigned}, "zkbxm") + probe("/tmp/zk", "register")
                   + patch(kRootPage, R"({"StagingDirectory": "/tmp/zk"})") + "echo @@run; "
                   + probe("/tmp/zk", "version stage inventory install mapping deployrecord")
                   + "echo @@files; ls /tmp/zk | grep -i -e report -e mapping; "
                     "ls /var/zk/log/localhost; echo @@mapping; cat /tmp/zk/componentMapping.xml",
               kPrelude);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The stand-in takes the sentence from Krt's constants.
    const std::string sentence = BXM_SIGNATURE_FAILURE_REASON.toStdString();

    const Json::Value staged = step(parts, "run", "inventory");
    // An unmet dependency alone left the inventory result at 0 in the four-package test; a failed
    // signature turns it into 73.
    EXPECT_EQ(staged["result"].asInt(), 73);
    const Json::Value& inventory = staged["inventory"];
    // The package is listed twice: in this list of verification failures, and among the ordinary
    // failed dependencies with the reason text.
    ASSERT_EQ(inventory["FailedDependencyVerificationFailedComponents"].size(), 1u) << staged;
    EXPECT_EQ(inventory["FailedDependencyVerificationFailedComponents"][0]["ComponentFileName"].asString(),
              "zkc10005.zip");
    EXPECT_EQ(inventory["FailedDependencyComponents"][0]["ReasonForFailedDependency"].asString(), sentence);
    // The signed driver keeps its entry, so one bad package doesn't empty the inventory, and the
    // deploy still has something to install.
    EXPECT_EQ(members(inventory["ComponentInventory"], "ComponentFileName"), std::vector<std::string>{"zkc10002.zip"});

    const std::vector<std::string> files = e2e::lines(parts["files"]);
    // Two names come from the filtered staging folder and one from the log folder. The first two
    // are in byte order, where the capital Z sorts before the small c.
    ASSERT_EQ(files.size(), 3u) << parts["files"];
    EXPECT_EQ(files[0].rfind("ZKBXM_Combined_Report_", 0), 0u) << "the maker-branded edition's report";
    EXPECT_EQ(files[1], "componentMapping.xml");
    EXPECT_EQ(files[2], "ZKBXM_InstallDetails.xml");
    EXPECT_TRUE(step(parts, "run", "mapping")["written"].asBool());
    EXPECT_NE(parts["mapping"].find("<ComponentFile>zkc10002.zip</ComponentFile>"), std::string::npos);
    const Json::Value record = step(parts, "run", "deployrecord");
    EXPECT_EQ(record["result"].asInt(), 3);
    // The count is 1 although the list of results below is empty, so it isn't taken from the
    // length of that list.
    EXPECT_EQ(record["record"]["ComponentCount"].asInt(), 1);
    EXPECT_TRUE(record["record"]["IsInstallerSuccess"].asBool());
    EXPECT_EQ(record["record"]["ComponentResults"].size(), 0u) << "it reads lower-case component elements";
}

} // namespace
