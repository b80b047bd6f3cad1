// The status report on seeded namespaces: the staging and deployment
// layouts against their goldens (tests/fixtures/report/<layout>.json seeds
// <layout>.txt), on the console and in a file; then the status block's and
// the inventory's branches, each a table of small changes to one layout.
#include "report_sim_fixture.h"

#include "constants.h"
#include "logcapture.h"
#include "qtprint.h"

#include <algorithm>

using namespace report_sim;

namespace {

// The cast is needed because std::string's fill constructor takes an unsigned count. A negative
// width would wrap to a huge count, so callers pass the fixed widths 71 and 20.
std::string rule(int width)
{
    return std::string(static_cast<size_t>(width), '-');
}

// Expected text above an inventory that rests on staging results. The dashes are as wide as the
// title between them: 20 characters for the bracketed part, a space and 50 for the remark give 71.
// The leading newline is the blank line that parts the inventory from the status block.
std::string stagingHeader()
{
    return "\n" + rule(71) + "\n[ INVENTORY REPORT ] <The report is based on the staging results alone>\n" + rule(71)
           + "\n\n";
}

// Same frame as stagingHeader() without the remark, so the rules shrink to the 20 characters of
// the bracketed title. The rows below expect it once the page carries IsInstallerSuccess after a
// deployment.
std::string deploymentHeader()
{
    return "\n" + rule(20) + "\n[ INVENTORY REPORT ]\n" + rule(20) + "\n\n";
}

// The labels of the status lines, in the order printed.
std::vector<std::string> labelsOf(const std::string& text)
{
    // Cuts the text at newlines and keeps what stands before the first "..", which is where the
    // dot padding of a report line begins. Header rules, titles and "Component 1)" lines have no
    // such dots and drop out, so the result can be compared as a plain sequence of labels.
    std::vector<std::string> labels;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Without a closing newline, end is npos and the length is larger than what is left;
        // substr then stops at the end of the text.
        const std::string one = text.substr(start, end - start);
        const size_t dots = one.find("..");
        // A line that begins with dots has no label and is skipped as well.
        if (dots != std::string::npos && dots > 0)
            labels.push_back(one.substr(0, dots));
        // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would start over
        // from the first line without end.
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return labels;
}

// Expected lines are built with reportLine, so the tables name just label and value and don't
// repeat the padding. The exact padding is therefore pinned by the golden files in the first test,
// not by the rows that use this helper.
std::string line(const char* label, const char* value)
{
    return reportLine(QString::fromUtf8(label), QString::fromUtf8(value));
}

// Printed once per failed component that has a ReasonForFailedDependency member, even an empty
// one, with the parts following on lines of their own.
const std::string kReason =
    line("ReasonForFailedDependency", "Following components or libraries are not installed on the system");

// A part of the reason stands under a label of 30 blanks, so the continuation lines carry no label
// text of their own. An empty part still gives a line.
std::string reasonLine(const char* part)
{
    return reportLine(QString(30, QLatin1Char(' ')), QString::fromUtf8(part));
}

} // namespace

// One adapter serves both layouts, and each layout is reported twice from the same seeded data, so
// the console text and the file text are held to the same golden. Whatever goes to one target must
// leave the other empty.
TEST_F(ReportSim, StagingAndDeploymentMatchTheirGoldensOnTheConsoleAndInAFile)
{
    auto a = registered();
    for (const char* layout : {"staging", "deployment"}) {
        SCOPED_TRACE(layout);
        seedLayout(std::string(layout) + ".json");
        const std::string golden = fixture(std::string(layout) + ".txt");
        // A golden that could not be read would come back empty and match an empty report, so the
        // test stops here instead of comparing.
        ASSERT_FALSE(golden.empty());

        // Opened anew per layout and before both reports, so the counts below cover the console
        // run and the file run together: one record for the BIOS component in each gives 2 for
        // staging, and the fresh capture lets deployment be checked against 0.
        LogCapture log;
        const Printed onConsole = report(*a, false);
        EXPECT_EQ(onConsole.thrown, "");
        EXPECT_EQ(onConsole.console, golden);
        EXPECT_EQ(onConsole.file, "");

        // The flag sends the report to a file this time. Nothing is seeded in between, so a
        // difference from the golden can't come from changed data.
        const Printed inFile = report(*a, true);
        EXPECT_EQ(inFile.thrown, "");
        EXPECT_EQ(inFile.console, "") << "a report into a file prints nothing";
        EXPECT_EQ(inFile.file, golden);

        // Checked apart from the golden comparison, because a golden that itself held the password
        // would let it through.
        EXPECT_EQ(onConsole.console.find("Base-Pass9"), std::string::npos) << "the baseline's password shows";
        EXPECT_EQ(log.count(QStringLiteral("Base-Pass9")), 0) << "the baseline's password is logged";
        // The staging inventory holds a component of kind BIOS: in no list.
        EXPECT_EQ(log.count(QStringLiteral("Component cpld-0.9.bin is not Software or Driver or Firmware")),
                  std::string(layout) == "staging" ? 2 : 0);
    }
}

// Each row starts from the staging layout, changes a few members of the root and the Settings, and
// prints the report once. A row can demand whole lines, the absence of labels, or the order of the
// labels from the top, and leaves the rest unchecked.
TEST_F(ReportSim, StatusLinesFollowTheNamespaces)
{
    auto a = registered();
    seedLayout("staging.json");
    // Both documents are kept as text before the first row runs, because the rows overwrite them
    // and the loop needs the seeded state back.
    const std::string baseRoot = redfish_sim::compact(document(kRoot));
    const std::string baseSettings = redfish_sim::compact(document(kSettings));
    // The resolution text is made up for this test, so finding it in the advice line proves that
    // it was looked up in this registry under the row's MessageID.
    writeInstalled(
        QStringLiteral("KRTRegistryEN_Redfish.json"),
        QByteArray(R"({"Messages": {"InsufficientDiskSpace": {"Resolution": "Make room, then stage again."}}})"));

    // Static, so that the lambda below can use it without a capture and holds no dangling
    // reference if the hook is still set after the test body ends.
    static int services = 0;
    // Stands in for counting the running processes: the service count comes from the row, the
    // on-demand count is 0 throughout, and true reports that the counting worked.
    CGlobal::g_krtInstanceCounter = [](int& service, int& onDemand) {
        service = services;
        onDemand = 0;
        return true;
    };
    // Rows are filled by position, so one that changes a late field must spell out the ones before
    // it: the row with a stopped service writes "{}, {}, false, 0" to get past absent, labels and
    // offline. A new field belongs at the end, with a default, or the existing rows shift.
    struct Row
    {
        const char* what;
        std::string root;     // patched over the staging layout's root
        std::string settings; // and its Settings
        // Label and value must both match; an empty value is a demand too, since the line has to
        // be there.
        std::vector<std::string> lines;
        std::vector<std::string> absent = {}; // labels
        // Compared with the start of the printed labels, so a list may stop at ComponentCount
        // although the inventory prints more after it.
        std::vector<std::string> labels = {}; // when given: every label printed, in order
        bool offline = false;
        // Handed to the instance counter; 0 makes a waiting schedule ask for the service to be
        // started.
        int runningServices = 1;
        int securityState = 3;
        // Taken out after the patch, to show what a missing member does as opposed to an empty
        // one.
        std::vector<std::string> removed = {}; // Settings members removed
    };
    // The time lies far ahead, so the schedule doesn't count as missed. The lower-case "waiting"
    // is deliberate input: the rows using it expect the advice for a waiting schedule, so the
    // status has to be recognised in any case.
    const char* waitingSchedule = R"({"RequestStatus": "Pending",
        "Schedule": {"DateTime": "2099-01-01T00:00:00Z", "ScheduleStatus": "waiting"}})";
    // The advice line is printed even when there is nothing to advise, so its empty form is
    // expected instead of its absence.
    const std::string noAdvice = line("User Action Needed", "");
    // clang-format off
    const Row rows[] = {
        {"the staging layout's labels", "{}", "{}", {},
         {"Update Manager URL", "Deploy Type", "Scheduled Status", "Scheduled Time in UTC", "Current Vsk Time in UTC"},
         {"System Update Manager", "Task Status", "Staging Directory", "Baseline URI", "Baseline Version",
          "Mode of Operation", "Polling Interval In Minutes", "Force Deploy", "Optional Components",
          "EnableVskQueuedUpdates", "User Action Needed", "Vsk Security Mode", "ComponentCount"}},
        {"no baseline version yet", "{}", R"({"UriBaselineVersion": ""})",
         {line("Baseline Version", "Waiting for staging")}},
        {"every optional component, a downgrade forces", "{}",
         R"({"OptionalComponents": {"NMX": true, "SNMP": true, "WBEM": true},
             "InstallationOptions": {"Downgrade": true, "Rewrite": false}})",
         {line("Optional Components", "NMX,SNMP,WBEM"), line("Force Deploy", "Yes")}},
        {"no option objects", "{}", "{}", {line("Optional Components", ""), line("Force Deploy", "No")}, {}, {},
         false, 1, 3, {"OptionalComponents", "InstallationOptions"}},
        {"a schedule that is not waiting shows as it is", "{}",
         R"({"Schedule": {"DateTime": "2030-01-01T00:00:00Z", "ScheduleStatus": "Completed"}})",
         {line("Scheduled Status", "Completed"),
          line("Scheduled Time in UTC", "2030-01-01T00:00:00Z(+15 minutes window to execute the schedule)")},
         {},
         {"System Update Manager", "Task Status", "Staging Directory", "Baseline URI", "Baseline Version",
          "Mode of Operation", "Polling Interval In Minutes", "Force Deploy", "Optional Components",
          "Scheduled Status", "Scheduled Time in UTC", "Current Vsk Time in UTC", "EnableVskQueuedUpdates",
          "User Action Needed", "Vsk Security Mode", "ComponentCount"}},
        {"a waiting schedule long past is missed", "{}",
         R"({"Schedule": {"DateTime": "2000-01-01T00:00:00Z", "ScheduleStatus": "Waiting"}})",
         {line("Scheduled Status", "Missed (More than 15 minutes have passed since the scheduled time, "
                                   "schedule could not be honored)")}},
        {"a schedule without its time prints no schedule lines", "{}",
         R"({"Schedule": {"DateTime": "", "ScheduleStatus": "Waiting"}})", {},
         {"Scheduled Status", "Scheduled Time in UTC", "Current Vsk Time in UTC"}},
        {"a waiting schedule while the service does not run", "{}", waitingSchedule,
         {line("User Action Needed", "Currently KRT Service is not running, KRT service must be running at the "
                                     "scheduled time for deployment to happen.")},
         {}, {}, false, 0},
        {"a waiting schedule in a mode that does not deploy", "{}", waitingSchedule,
         {line("User Action Needed", "Current mode is not supported for schedule, please make sure that mode is "
                                     "changed to AutoDeploy/AutoDeployReboot before schedule time.")}},
        {"a failure advises the registry's resolution of its message", "{}",
         R"({"RequestStatus": "StageFailed", "MessageID": "InsufficientDiskSpace"})",
         {line("User Action Needed", "Make room, then stage again.")}},
        {"a message the registry lacks leaves the advice empty", "{}",
         R"({"RequestStatus": "InstallFailed", "MessageID": "NoSuchMessage"})", {noAdvice}},
        {"a request status in lower case: the staging inventory, no advice", "{}", R"({"RequestStatus": "staged"})",
         {noAdvice, line("ComponentCount", "4")}},
        {"an offline operation mode online", "{}", R"({"RequestStatus": "Idle", "OperationMode": "Offline"})",
         {line("Task Status", "Bios:N/A; LocalStorage:N/A; Deploy:Idle"),
          line("User Action Needed", "Mode is recognised as Offline, but the Environment is Online. \"stage\", "
                                     "\"deploy\" and \"deployreboot\" commands are not allowed.")},
         {"ComponentCount"}},
        {"offline: the task status from the task settings", "{}",
         R"({"RequestStatus": "Idle", "OperationMode": "Offline"})",
         {line("Task Status", "Bios:Failed; LocalStorage:Pending; Deploy:Idle"),
          line("User Action Needed", "To perform the firmware updates import the server to Kembra or use Vsk "
                                     "Hublane. If imported into Kembra create a server profile with a firmware "
                                     "baseline and apply the profile to the server.")},
         {}, {}, true},
        {"a security state the adapter does not know", "{}", "{}", {line("Vsk Security Mode", "None")}, {}, {},
         false, 1, 2},
        {"the appliance as requestor, in any case", R"({"OperationRequestor": "zkkembra"})",
         R"({"RequestStatus": "Idle"})",
         {line("System Update Manager", "Zk Kembra"), line("Update Manager URL", "https://kembra.example/"),
          line("Deploy Type", "Baseline"),
          line("User Action Needed", "Wait for the service to start the operation or execute any command to update "
                                     "the Status")}},
    };
    // clang-format on
    seedLayout("tasksettings.json");
    // Rows run in order against one adapter and one simulator. Whatever a row changes has to be
    // set again at the top of the next pass, which holds for both documents, the security state
    // and the service count.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The whole documents go back before the patches, which also restores members that an
        // earlier row removed.
        setDocument(kRoot, baseRoot);
        setDocument(kSettings, baseSettings);
        patchDocument(kRoot, r.root);
        patchDocument(kSettings, r.settings);
        if (!r.removed.empty()) {
            // Read again after the patch, so that the removal works on the patched document and
            // the row's other changes survive.
            Json::Value settings = document(kSettings);
            for (const std::string& member : r.removed)
                settings.removeMember(member);
            setDocument(kSettings, redfish_sim::compact(settings));
        }
        // The appliance is seeded just for a row whose root names it as requestor, and nothing in
        // the loop takes it back. That row is the last one; a row added after it would run with
        // the appliance's settings in place.
        if (r.root.find("zkkembra") != std::string::npos)
            seedAppliance(R"({"ApplianceUri": "https://kembra.example/", "InstallType": "Baseline",
                             "InstallState": {"State": "Idle"}})");
        // Sent for each row, so the default of 3 is back in force after the row that sets 2 and
        // expects "None".
        Json::Value state;
        state["set"]["security_state"] = r.securityState;
        sim_->command("config", state);
        // Has to be set before the report runs, since the counter hook reads it at the time of the
        // call.
        services = r.runningServices;

        const std::string out = console(*a, r.offline);
        for (const std::string& expected : r.lines)
            EXPECT_TRUE(hasLine(out, expected)) << "missing: " << expected << "\n" << out;
        // Labels are compared whole here, so an absent "Scheduled Status" is not confused with a
        // longer label or with the same words inside a value.
        const std::vector<std::string> labels = labelsOf(out);
        for (const std::string& label : r.absent)
            EXPECT_EQ(std::count(labels.begin(), labels.end(), label), 0) << label << "\n" << out;
        if (!r.labels.empty()) {
            // The shorter length limits the range, because a report with fewer labels than
            // expected would otherwise be read past its end. With 13 expected and 5 printed, the
            // five are compared with the thirteen and the check fails with the full output shown.
            const std::vector<std::string> head(labels.begin(),
                                                labels.begin() + std::min(labels.size(), r.labels.size()));
            EXPECT_EQ(head, r.labels) << out;
        }
    }
}

// With queued updates on, the status block drops Baseline URI and Baseline Version from the
// staging layout's labels, and the inventory is left out with its ComponentCount. The advice then
// comes from the state of the queue and not from the request status.
TEST_F(ReportSim, TheQueuedModeShowsTheQueuesAdviceAndNoInventory)
{
    auto a = registered();
    seedLayout("staging.json");
    patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
    // One pending task is enough to select the message VskQueuedUpdatePending, whose resolution is
    // installed next; the advice line below must show that text.
    seedQueue({R"({"Command": "ApplyUpdate", "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})"});
    writeInstalled(QStringLiteral("KRTRegistryEN_Redfish.json"),
                   QByteArray(R"({"Messages": {"VskQueuedUpdatePending": {"Resolution": "Let the queue run."}}})"));

    // Opened after the seeding, so the records checked at the end come from the report itself.
    LogCapture log;
    const std::string out = console(*a);
    const std::vector<std::string> expected = {
        "System Update Manager",       "Task Status",      "Staging Directory",   "Mode of Operation",
        "Polling Interval In Minutes", "Force Deploy",     "Optional Components", "EnableVskQueuedUpdates",
        "User Action Needed",          "Vsk Security Mode"};
    // Unlike the status table, the full list is compared, so a label printed after Vsk Security
    // Mode would fail the test.
    EXPECT_EQ(labelsOf(out), expected) << out;
    EXPECT_TRUE(
        hasLine(out, line("Task Status", "To get the VSK Queued Update Deploy status, refer the Inventory Report")));
    EXPECT_TRUE(hasLine(out, line("User Action Needed", "Let the queue run.")));
    EXPECT_TRUE(hasLine(out, line("EnableVskQueuedUpdates", "true")));
    EXPECT_EQ(inventoryPart(out), "");
    // The log tells which message was chosen and that the queue was read directly, which the
    // printed advice alone would not show.
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Message code = VskQueuedUpdatePending")));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Ardune Mode : Fetch Vsk task queue directly")));
}

// Two kinds of failure with opposite results: a Settings member that can't be read ends the report
// before its first line, while a lock that can't be taken costs one value and the report
// continues.
TEST_F(ReportSim, AFailedReadPrintsNothingAndALockThatCannotBeTakenEmptiesTheSecurityLine)
{
    auto a = registered();
    seedLayout("staging.json");

    Json::Value settings = document(kSettings);
    // Removed, not emptied: an empty UriBaselineVersion is a normal state and prints "Waiting for
    // staging", whereas a missing one is reported as a type mismatch.
    settings.removeMember("UriBaselineVersion");
    setDocument(kSettings, redfish_sim::compact(settings));
    const Printed failed = report(*a, false);
    EXPECT_EQ(failed.thrown, "Type mismatch when reading field UriBaselineVersion from Vsk");
    EXPECT_EQ(failed.console, "");

    // Seeded again because the first half left the Settings without UriBaselineVersion, which
    // would end this report too.
    seedLayout("staging.json");
    // The callback gets the report's interface, so the namespaces can be initialized while the
    // lock still works and the lock spoiled afterwards. A failed ASSERT in here leaves the lambda
    // and not the test, so the checks after the call still run.
    const std::string out = console(*a, false, [&](CRISInterface& ris) {
        for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, RIZERED_SYSTEM_INVENTORY_NS})
            ASSERT_EQ(ris.initialize(ns), 0);
        // The adapter lets go of its lock first, so that it has to take it anew when the report
        // asks for the security state.
        a->uninitZKRESTLock();
        // A name the lock cannot take back: a folder that holds something.
        ASSERT_TRUE(QFile::remove(QStringLiteral("/tmp/vskrest.lock")));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("/tmp/vskrest.lock/inside")));
    });
    // The blocking folder has content, so it must go recursively, and it must be gone before the
    // adapter takes its lock back for whatever still uses it.
    ASSERT_TRUE(QDir(QStringLiteral("/tmp/vskrest.lock")).removeRecursively());
    a->initZKRESTLock();
    EXPECT_TRUE(hasLine(out, line("Vsk Security Mode", ""))) << out;
    EXPECT_TRUE(hasLine(out, line("ComponentCount", "4"))) << "the report goes on";
}

// Each row replaces the inventory page as a whole, adjusts the Settings and compares the inventory
// text exactly, from the blank line above the header to the last component. The rows cover which
// header is chosen, which lists are shown and how missing members print.
TEST_F(ReportSim, TheInventoryPrintsWhatThePageHolds)
{
    auto a = registered();
    seedLayout("staging.json");
    const std::string baseSettings = redfish_sim::compact(document(kSettings));
    // The type is in lower case although the block is expected among the software and driver
    // components, so the kind has to be matched in any case.
    const char* software = R"({"ComponentFileName": "s.zip", "ComponentName": "S", "ComponentType": "software",
        "InstalledVersion": "1", "VersionInBaseline": "2", "RebootRequired": "No"})";
    // Has no name and no versions, which shows the difference between the lists: sorted by kind,
    // it prints empty name and installed version lines but no baseline version; in a direct deploy
    // its missing members print nothing.
    const char* firmware = R"({"ComponentFileName": "f.bin", "ComponentType": "Firmware", "RebootRequired": "Yes"})";
    // Belongs to neither kind, so it is dropped from the sorted lists and turns up just in the
    // direct deploy's plain list.
    const char* bios = R"({"ComponentFileName": "b.bin", "ComponentType": "BIOS"})";
    // Puts a page together from raw member text and components. The members must not be empty,
    // since the component list is attached with a leading comma; with no components the
    // ComponentInventory member is left out and not written as an empty list.
    const auto inventory = [](const std::string& members, std::vector<const char*> components) {
        std::string list;
        for (const char* c : components)
            list += (list.empty() ? "" : ",") + std::string(c);
        return "{" + members + (components.empty() ? "" : ", \"ComponentInventory\": [" + list + "]") + "}";
    };
    // The number counts within the printed list: this component is the third on one of the pages
    // and still appears as "Component 1)".
    const std::string softwareBlock = "\nComponent 1)\n\n" + line("ComponentFileName", "s.zip")
                                      + line("ComponentName", "S") + line("InstalledVersion", "1")
                                      + line("VersionInBaseline", "2") + line("RebootRequired", "No");
    const std::string firmwareBlock = "\nComponent 1)\n\n" + line("ComponentFileName", "f.bin")
                                      + line("ComponentName", "") + line("InstalledVersion", "")
                                      + line("RebootRequired", "Yes");
    // The page is the full inventory document, while settings is a patch, or the marker
    // "-DirectDeploy" for a removal. The default for thrown lets rows that expect no failure leave
    // it out.
    struct Row
    {
        const char* what;
        std::string settings;
        std::string page;
        std::string printed;
        std::string thrown = "";
    };
    // The summary lines follow a fixed order and not that of the page: HasFailedDependencies comes
    // first in one page and prints after ComponentCount. A reason is split at commas, so "a,,b"
    // gives the lines a, empty and b; an empty reason gives one empty line, and a missing one
    // gives no reason lines at all.
    const Row rows[] = {
        {"no summary member: no inventory at all", "{}",
         inventory(R"("SoftwareAndDriverComponentCount": 1)", {software}), ""},
        {"no components: header and summary only, failed dependencies too", "{}",
         R"({"HasFailedDependencies": true, "ComponentCount": 0,
             "FailedDependencyComponents": [{"ComponentFileName": "x.zip", "ReasonForFailedDependency": "a"}]})",
         stagingHeader() + line("ComponentCount", "0") + line("HasFailedDependencies", "Yes")},
        {"a kind counted 0 hides its list", "{}",
         inventory(R"("ComponentCount": 2, "SoftwareAndDriverComponentCount": 0, "FirmwareComponentCount": 1)",
                   {software, firmware}),
         stagingHeader() + line("ComponentCount", "2") + line("SoftwareAndDriverComponentCount", "0")
             + line("FirmwareComponentCount", "1") + "\nFIRMWARE COMPONENTS\n" + firmwareBlock},
        {"a kind not counted hides its list; other kinds are dropped", "{}",
         inventory(R"("ComponentCount": 3, "SoftwareAndDriverComponentCount": 1)", {bios, firmware, software}),
         stagingHeader() + line("ComponentCount", "3") + line("SoftwareAndDriverComponentCount", "1")
             + "\nSOFTWARE AND DRIVER COMPONENTS\n" + softwareBlock},
        {"a direct deploy lists every component as it is, without counts", R"({"DirectDeploy": true})",
         inventory(R"("ComponentCount": 3, "SoftwareAndDriverComponentCount": 1, "FirmwareComponentCount": 1)",
                   {firmware, bios, software}),
         stagingHeader() + line("ComponentCount", "3") + "\nComponents\n" + "\nComponent 1)\n\n"
             + line("ComponentFileName", "f.bin") + line("RebootRequired", "Yes") + "\nComponent 2)\n\n"
             + line("ComponentFileName", "b.bin") + "\nComponent 3)\n\n" + line("ComponentFileName", "s.zip")
             + line("ComponentName", "S") + line("InstalledVersion", "1") + line("VersionInBaseline", "2")
             + line("RebootRequired", "No")},
        {"after a deployment without the installer's result: the staging header", R"({"RequestStatus": "Activated"})",
         R"({"NodeStatus": "Done", "RebootRequiredAfterDeploy": false, "ComponentCount": 0})",
         stagingHeader() + line("ComponentCount", "0") + line("NodeStatus", "Done")
             + line("RebootRequiredAfterDeploy", "No")},
        {"failed dependencies: one reason line per part, empty parts kept", R"({"RequestStatus": "ActivateFailed"})",
         R"({"IsInstallerSuccess": true, "HasFailedDependencies": true, "ComponentCount": 1,
             "SoftwareAndDriverComponentCount": 0, "FirmwareComponentCount": 0,
             "FailedDependencyComponents": [
               {"ComponentFileName": "a.zip", "ReasonForFailedDependency": "a,,b"},
               {"ComponentName": "B", "VersionInBaseline": "", "ReasonForFailedDependency": ""},
               {"ComponentFileName": "c.zip"}]})",
         deploymentHeader() + line("ComponentCount", "1") + line("HasFailedDependencies", "Yes")
             + line("IsInstallerSuccess", "Yes") + line("SoftwareAndDriverComponentCount", "0")
             + line("FirmwareComponentCount", "0") + "\nFAILED DEPENDENCY COMPONENTS\n\n" + "Component 1)\n\n"
             + line("ComponentFileName", "a.zip") + kReason + reasonLine("a") + reasonLine("") + reasonLine("b")
             + "Component 2)\n\n" + line("ComponentName", "B") + line("VersionInBaseline", "") + kReason
             + reasonLine("") + "Component 3)\n\n" + line("ComponentFileName", "c.zip")},
        {"failed dependencies are read only when the page says there are", "{}",
         R"({"HasFailedDependencies": false, "ComponentCount": 0,
             "FailedDependencyComponents": [{"ComponentFileName": "x.zip"}]})",
         stagingHeader() + line("ComponentCount", "0") + line("HasFailedDependencies", "No")},
        {"no direct-deploy flag: the lines so far stay and the failure reaches the caller", "-DirectDeploy",
         inventory(R"("ComponentCount": 1, "HasOmittedComponents": true)", {software}),
         stagingHeader() + line("ComponentCount", "1") + line("HasOmittedComponents", "Yes"),
         "Type mismatch when reading field DirectDeploy from Vsk"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Restores the DirectDeploy flag and the request status after rows that changed or removed
        // them.
        setDocument(kSettings, baseSettings);
        // The marker isn't JSON, so it has to be caught before the patch, which would try to read
        // it as a document.
        if (r.settings == "-DirectDeploy") {
            Json::Value settings = document(kSettings);
            settings.removeMember("DirectDeploy");
            setDocument(kSettings, redfish_sim::compact(settings));
        } else {
            patchDocument(kSettings, r.settings);
        }
        // Set whole and not patched, so no member of the seeded page or of an earlier row can slip
        // into the summary.
        setDocument(kInventory, r.page);
        const Printed out = report(*a, false);
        // Both results are checked in each row, because a failure partway keeps the lines already
        // printed: the last row expects header and two summary lines together with the exception
        // text.
        EXPECT_EQ(out.thrown, r.thrown);
        EXPECT_EQ(inventoryPart(out.console), r.printed) << out.console;
    }
}

// The report is given a path in a folder that doesn't exist. Its lines must not fall back to the
// console, and the failed opening is logged once however many lines are dropped.
TEST_F(ReportSim, AReportFileThatCannotBeOpenedDropsTheLinesWithOneErrorRecord)
{
    auto a = registered();
    seedLayout("staging.json");
    LogCapture log;
    const QString path = files_.filePath(QStringLiteral("no-such-folder/report.txt"));
    // The inner block ends both objects before the capture is read, so output written while they
    // are destroyed would be caught as well.
    testing::internal::CaptureStdout();
    {
        CRISInterface ris(*a, false);
        // Declared after the interface it is given, so it is destroyed first and doesn't outlive
        // it.
        CRIZeredReport report(ris, *a, path, true);
        report.printResults(false);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(QFile::exists(path));
    // A staging report has many lines, so a count of exactly 1 shows that the opening isn't tried
    // and logged again for each of them.
    EXPECT_EQ(log.count(QStringLiteral("Failed to open ") + path + QStringLiteral(" for writing")), 1);
    // The count above doesn't look at the level, so the level is checked here.
    EXPECT_TRUE(log.has("ERROR", QStringLiteral("Failed to open ") + path + QStringLiteral(" for writing")));
}
