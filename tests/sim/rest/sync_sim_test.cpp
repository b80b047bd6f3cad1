// The appliance's request, inbound, against vsksim on krt.json: the check of
// its page, its copy into the tool's Settings in both flavours and both
// environments, and the reset of the tool's request.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "logcapture.h"
#include "logtext.h"

using namespace rest_sim;

namespace {

// The appliance's request in STATE: a forced firmware-only update with
// queued updates on and two message ids. CHANGES replace root members
// (null removes one).
std::string request(const std::string& state, const std::string& changes = "{}")
{
    // The second id is empty on purpose: the copy is expected to carry it along with the first.
    Json::Value doc = parse(R"({"InstallType": "FirmwareOnly", "ForceInstall": true, "EnableVskQueuedUpdates": true,
        "BaselineUri": "http://10.0.0.5/b.iso",
        "InstallState": {"MessageID": "VskQueuedUpdatePending",
                         "AdditionalMessageIDs": [{"MessageID": "StagedInAutoMode"}, {"MessageID": ""}]}})");
    // The state goes in before the changes are applied, so a change can still replace the whole
    // InstallState or, with null, remove it.
    doc["InstallState"]["State"] = state;
    return redfish_sim::compact(withMembers(doc, changes));
}

// The one member of each body.
std::vector<std::string> membersOf(const std::vector<Json::Value>& bodies)
{
    // Every body's names are added, so the list has the order of the writes, and a body with two
    // members would lengthen it and fail the comparison.
    std::vector<std::string> names;
    for (const Json::Value& body : bodies) {
        for (const std::string& name : body.getMemberNames())
            names.push_back(name);
    }
    return names;
}

int errorsHolding(const LogCapture& log, const char* text)
{
    // Counts error records only, which lets the check below prove that no further refusal was
    // logged besides the expected ones.
    return recordsHolding(log.text(), QString::fromUtf8(text), QStringLiteral("ERROR"));
}

class SyncSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        seedAppliance();
        // Taken after the registration and the seeding, and without the members the server adds,
        // so every row can start again from the same page.
        settings_ = redfish_sim::compact(withoutServerMembers(document(kSettings)));
    }
    // The tool's Settings as the registration left them, then CHANGES.
    void resetSettings(const std::string& changes)
    {
        setDocument(kSettings, settings_);
        if (!changes.empty())
            patchDocument(kSettings, changes);
    }

    std::unique_ptr<CRISAdapter> adapter_;
    // Kept as text, in the form setDocument takes.
    std::string settings_;
};

const char* const kEnable = "EnableVskQueuedUpdates";
// The InstallationOptions expected from request()'s defaults, a forced install of type
// FirmwareOnly. The offline variant of that type is expected to give the same four flags.
const std::string kOptionsAllButSoftware =
    R"({"Rewrite": true, "Downgrade": true, "FirmwareOnly": true, "SoftwareOnly": false})";

} // namespace

TEST_F(SyncSim, TheCheckRefusesTheFirstMemberOrValueItDoesNotUnderstand)
{
    struct Row
    {
        const char* what;
        std::string request;
        // What validateKMBNameSpace returns: true means the page was refused, false that it was
        // understood.
        bool refused;
        // Bare pointers, so the texts behind them have to outlive the rows. That is why the
        // messages below are named strings; c_str() of a temporary would dangle once the row is
        // built.
        std::vector<const char*> errors; // all the error records, each held by one
    };
    // All root members except InstallState, which the first row appends together with the inner
    // members below. Modified, Name and Type stand for the metadata a read brings along.
    const std::string root = R"("ApplianceUri": "https://10.0.0.5/", "BaselineUri": "None",
        "BaselineUriTimestamp": "t", "ForceInstall": false, "EnableVskQueuedUpdates": true, "Modified": 1,
        "Name": "n", "Type": "t", "InstallType": "FirmwareAndOSDrivers", "InstallSchedule": {"DateTime": ""})";
    const std::string state = R"("MessageID": "", "AdditionalMessageIDs": [], "InstalledStateTimestamp": "",
        "InstallOrStageOccurredViaMode": "")";
    // The inner message names InstallState itself. A refusal inside that object therefore logs two
    // errors: this one for the inner member, then the page's message for InstallState.
    const char* const inState = "KRT cannot understand member %1 in InstallState on zkserversettings\n";
    auto onPage = [](const char* member) {
        return "KRT cannot understand member " + std::string(member) + " on zkserversettings\n";
    };
    const std::string forceText = onPage("ForceInstall");
    const std::string installState = onPage("InstallState");
    const std::string installType = onPage("InstallType");
    const std::string lowerState = onPage("installstate");
    const std::string lowerType = onPage("installtype");
    const std::string bogus = onPage("Bogus");
    const QString extra = QString::fromLatin1(inState).arg("Extra");
    const QString lowerInner = QString::fromLatin1(inState).arg("state");
    const QString stateInner = QString::fromLatin1(inState).arg("State");
    const std::string extraText = extra.toStdString();
    const std::string lowerInnerText = lowerInner.toStdString();
    const std::string stateInnerText = stateInner.toStdString();
    // Names are matched in any case, but values are looked up under the exact name. So
    // "installtype" is refused although its value is valid, because nothing is found under
    // "InstallType", and "installstate" and an inner "state" fail in the same way. "forceinstall"
    // passes. State and install type values are themselves accepted in any case.
    const Row rows[] = {
        {"every member, the read's own metadata too",
         "{" + root + R"(, "InstallState": {"State": "Staged", )" + state + "}}",
         false,
         {}},
        {"root names in any case",
         R"({"APPLIANCEURI": "x", "forceinstall": true, "modified": 2, "name": 1})",
         false,
         {}},
        {"a state in lower case, inner names in any case",
         R"({"InstallState": {"State": "installedpendingreboot", "messageid": "x", "ADDITIONALMESSAGEIDS": 1}})",
         false,
         {}},
        {"the force flag as text",
         R"({"ForceInstall": "true", "InstallType": "FirmwareOnly"})",
         true,
         {forceText.c_str()}},
        {"the force flag named in lower case is read as it is named", R"({"forceinstall": false})", false, {}},
        {"an extra member of InstallState",
         R"({"InstallState": {"State": "Pending", "Extra": ""}})",
         true,
         {extraText.c_str(), installState.c_str()}},
        {"the state Krt itself writes back",
         R"({"InstallState": {"State": "ActivateFailed"}})",
         true,
         {stateInnerText.c_str(), installState.c_str()}},
        {"a state that is no text",
         R"({"InstallState": {"State": {}}})",
         true,
         {stateInnerText.c_str(), installState.c_str()}},
        {"a State named in lower case is looked for by its name",
         R"({"InstallState": {"state": "Pending"}})",
         true,
         {lowerInnerText.c_str(), installState.c_str()}},
        {"InstallState no object", R"({"InstallState": "Pending"})", true, {installState.c_str()}},
        {"InstallState named in lower case", R"({"installstate": {"State": "Pending"}})", true, {lowerState.c_str()}},
        {"install types in any case", R"({"InstallType": "firmwareonlyoffline"})", false, {}},
        {"another install type", R"({"InstallType": "Baseline"})", true, {installType.c_str()}},
        {"InstallType named in lower case", R"({"installtype": "FirmwareOnly"})", true, {lowerType.c_str()}},
        {"the first refusal ends the check", R"({"Bogus": 1, "ForceInstall": "x"})", true, {bogus.c_str()}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        setDocument(kOsSettings, r.request);
        CRISInterface ris(*adapter_, false);
        // The page is loaded here, before the log capture and the request mark, so both cover the
        // check alone.
        ASSERT_EQ(ris.initialize(OS_SETTINGS_NS), 0);
        LogCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.validateKMBNameSpace(), r.refused);
        EXPECT_TRUE(linesSince(since).empty()) << "the check reads the cache alone";
        // The number of errors must match as well as their texts. For "Bogus" followed by a bad
        // ForceInstall that means one error, which shows that the check stopped at the first.
        EXPECT_EQ(errorsHolding(log, "KRT cannot understand member"), static_cast<int>(r.errors.size()))
            << log.records().toStdString();
        for (const char* error : r.errors)
            EXPECT_TRUE(log.has("ERROR", QString::fromUtf8(error))) << error << log.records().toStdString();
        // The requests do not contain this member, the server adds it. Since the line is expected
        // in refused rows too, the check has to reach it before the member it refuses.
        EXPECT_TRUE(log.has("INFO", QStringLiteral("member=@odata.id\n")));
    }
}

TEST_F(SyncSim, TheCopyFollowsTheFlavourTheStatesAndTheEnvironment)
{
    struct Row
    {
        const char* what;
        // Chooses between the two flavours, which part ways on the same input. With the tool
        // Staged and the request Uninitialized, true writes RequestStatus back to Idle and returns
        // 0, while false writes nothing and returns 1.
        bool ardune;
        // Passed to the interface's constructor, not to the copy. An offline interface takes the
        // offline install types, whereas an online one refuses them.
        bool offline;
        // Empty leaves the page as the registration made it, with RequestStatus at Idle.
        std::string settings; // over the registration's Settings
        std::string request;  // empty: no page at the read
        // 1 means that nothing was copied, and no row with 1 writes anything. 0 means the copy
        // went through, and 17 is the code of a failed write.
        int result;
        // The order is part of the check: the queued-update flag goes first where it is copied,
        // and the schedule last. Some values are written only if they differ: the legacy pending
        // row resets a filled MessageID, while the legacy offline row, which sets none beforehand,
        // has no MessageID write.
        std::vector<std::string> patched; // the Settings members written, in order
        // Only the members named here are compared, so "{}" checks nothing beyond the list of
        // writes.
        std::string after;                // members of the Settings page afterwards
        std::vector<const char*> logged;
        // Has a default so that rows can leave it out; only the row that expects 17 sets it.
        bool failFirstWrite = false;
    };
    // "Waiting" follows from the request: it is Staged with no InstallOrStageOccurredViaMode and
    // the option StageAlongWithDeploy, which leads to schedule state 4. The Schedule is written
    // twice in that row, first when the state publishes its status and then when the copied
    // schedule goes in.
    const std::string schedule = R"("Schedule": {"DateTime": "2024-05-18T02:00:00Z",
        "ScheduleOptions": "StageAlongWithDeploy", "ScheduleType": "", "Recurrence": 1,
        "ScheduledDelayedDateTime": "", "ScheduleStatus": "Waiting"})";
    const std::string ids = R"("AdditionalMessageIDs": [{"MessageID": "StagedInAutoMode"}, {"MessageID": ""}])";
    // clang-format off
    const Row rows[] = {
        {"queued update, uninitialized, the tool idle", true, false, "", request("Uninitialized"), 1, {}, "{}", {}},
        {"queued update, uninitialized, the tool staged", true, false, R"({"RequestStatus": "Staged"})",
         request("uninitialized"), 0, {"RequestStatus"}, R"({"RequestStatus": "Idle"})",
         {"Successfully set the state in KRT settings to IDLE as state is Uninitialized in KMB for ardune mode."}},
        {"legacy, uninitialized", false, false, R"({"RequestStatus": "Staged"})", request("Uninitialized"), 1, {},
         R"({"RequestStatus": "Staged"})", {}},
        {"legacy, staged: only the schedule, whose write gives the result", false, false, "",
         request("Staged", R"({"EnableVskQueuedUpdates": false})"), 17, {"Schedule"}, R"({"RequestStatus": "Idle"})",
         {}, true},
        {"legacy, staged, scheduled: the flag, and the schedule published twice", false, false, "",
         request("Staged", R"({"InstallSchedule": {"DateTime": "2024-05-18T02:00:00Z",
                                "ScheduleOptions": "StageAlongWithDeploy"}})"),
         0, {kEnable, "Schedule", "Schedule"}, R"({"RequestStatus": "Idle", "EnableVskQueuedUpdates": true, )" + schedule + "}",
         {}},
        {"queued update, scheduled over staged: copied, the baseline cleared", true, false,
         R"({"RequestStatus": "Staged", "UriBaseline": "http://10.0.0.9/old.iso", "UriBaselineVersion": "2023.09"})",
         request("Scheduled"), 0,
         {kEnable, "RequestStatus", "IgnoreWarnings", "UriBaseline", "UriBaselineVersion", "MessageID",
          "AdditionalMessageIDs", "InstallationOptions", "Schedule"},
         R"({"RequestStatus": "Scheduled", "IgnoreWarnings": true, "UriBaseline": "None", "UriBaselineVersion": "",
             "MessageID": "VskQueuedUpdatePending", "OperationMode": "Online", "InstallationOptions": )"
             + kOptionsAllButSoftware + ", " + ids + "}",
         {"Successfully set the requestStatus in KRT settings to Scheduled",
          "Vsk Interface : Set the Operation mode to Online"}},
        {"queued update, equal but for case", true, false, R"({"RequestStatus": "Staged"})", request("STAGED"), 1, {},
         "{}", {"Not syncing the values from KMB, as the State in KRT Settings and KMB namespace are same."}},
        {"an offline request online, also equal: both refusals", true, false, R"({"RequestStatus": "Pending"})",
         request("pending", R"({"InstallType": "firmwareonlyoffline"})"), 1, {}, "{}",
         {"Not syncing the values from KMB, as Environment is Online but the request is Offline",
          "Not syncing the values from KMB, as the State in KRT Settings and KMB namespace are same."}},
        {"legacy, pending: the baseline copied, the tool's ids reset", false, false,
         R"({"MessageID": "StagingDirectoryValidationFailed", "InstallOrStageOccurredViaMode": "StagedInAutoMode"})",
         request("Pending"), 0,
         {kEnable, "RequestStatus", "IgnoreWarnings", "UriBaseline", "MessageID", "AdditionalMessageIDs",
          "InstallOrStageOccurredViaMode", "InstallationOptions", "Schedule"},
         R"({"RequestStatus": "Pending", "UriBaseline": "http://10.0.0.5/b.iso", "MessageID": "",
             "InstallOrStageOccurredViaMode": "", )" + ids + "}",
         {}},
        {"offline: the mode and the wait time", false, true, "",
         request("Pending", R"({"InstallType": "FirmwareOnlyOffline", "WaitTimeInSeconds": 300})"), 0,
         {kEnable, "RequestStatus", "IgnoreWarnings", "UriBaseline", "AdditionalMessageIDs",
          "InstallOrStageOccurredViaMode", "InstallationOptions", "WaitTimeInSeconds", "OperationMode", "Schedule"},
         R"({"OperationMode": "Offline", "WaitTimeInSeconds": 300, "InstallationOptions": )" + kOptionsAllButSoftware
             + "}",
         {"Vsk Interface : Set the Operation mode to Offline"}},
        {"offline, lower case, no wait time: 0", true, true, R"({"RequestStatus": "Staged", "WaitTimeInSeconds": 300})",
         request("Installing", R"({"InstallType": "firmwareonlyoffline"})"), 0,
         {kEnable, "RequestStatus", "IgnoreWarnings", "MessageID", "AdditionalMessageIDs", "InstallationOptions",
          "WaitTimeInSeconds", "OperationMode", "Schedule"},
         R"({"RequestStatus": "Installing", "OperationMode": "Offline", "WaitTimeInSeconds": 0})", {}},
        {"ActivationFailed goes in as ActivateFailed", true, false, R"({"RequestStatus": "Activating"})",
         request("ActivationFailed"), 0,
         {kEnable, "RequestStatus", "IgnoreWarnings", "MessageID", "AdditionalMessageIDs", "InstallationOptions",
          "Schedule"},
         R"({"RequestStatus": "ActivateFailed"})", {}},
        {"NotFound is left out, the rest copied", true, false, R"({"RequestStatus": "Staged"})", request("NotFound"), 0,
         {kEnable, "IgnoreWarnings", "MessageID", "AdditionalMessageIDs", "InstallationOptions", "Schedule"},
         R"({"RequestStatus": "Staged", "IgnoreWarnings": true})",
         {"Not syncing the requestStatus NotFound to KRT settings, as KRT settings do not accept it"}},
        {"queued update, an idle request: the flag and the schedule", true, false, R"({"RequestStatus": "Staged"})",
         request("Idle"), 0, {kEnable, "Schedule"}, R"({"RequestStatus": "Staged"})", {}},
        {"no InstallState", true, false, "", request("Pending", R"({"InstallState": null})"), 1, {}, "{}",
         {"Not syncing the values from KMB, as zkserversettings hold no InstallState"}},
        {"no queued-update flag", true, false, "", request("Pending", R"({"EnableVskQueuedUpdates": null})"), 1, {},
         R"({"RequestStatus": "Idle"})", {}},
        {"no page at the read", true, false, "", "", 1, {}, "{}", {}},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Done before the interface is built and loaded, since the copy works from the pages as
        // initialize read them.
        resetSettings(r.settings);
        if (r.request.empty())
            removeDocument(kOsSettings);
        else
            setDocument(kOsSettings, r.request);
        CRISInterface ris(*adapter_, r.offline);
        // The result is not asserted because the last row has no such page to read. The copy then
        // has to return 1 by itself. The Settings, in contrast, must load in every row.
        ris.initialize(OS_SETTINGS_NS);
        ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
        // Armed only now, so it hits the copy's first PATCH. In the row that uses it the Schedule
        // is the sole write, and its failure becomes the result.
        if (r.failFirstWrite)
            failNext("PATCH", kSettings, 500);
        LogCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.syncOStoRIZered(r.ardune), r.result);
        EXPECT_EQ(membersOf(bodiesSince(since, "PATCH", kSettings)), r.patched);
        // Counts requests of every kind, so a read in the middle of the copy would fail the row
        // just as an extra write would.
        EXPECT_EQ(linesSince(since).size(), r.patched.size()) << "nothing but those writes";
        const Json::Value settings = document(kSettings);
        const Json::Value after = parse(r.after);
        for (const std::string& member : after.getMemberNames())
            EXPECT_EQ(settings[member], after[member]) << member;
        for (const char* line : r.logged)
            EXPECT_TRUE(log.holds(QString::fromUtf8(line))) << line << log.records().toStdString();
        // Reads the page back through the adapter into a fresh record, to catch a copy that writes
        // each member successfully but leaves a combination the Settings' own reading rejects.
        CRIZeredSettingsNS read;
        EXPECT_EQ(adapter_->getRIZeredSettingsNS(read), 0) << "Settings still pass their rule";
    }
}

TEST_F(SyncSim, TheToolsRequestIsResetAndTheLastWriteGivesTheResult)
{
    // These four members all differ from their reset values, so each of them needs a write in the
    // first pass.
    resetSettings(
        R"({"RequestStatus": "Staged", "MessageID": "StagedInAutoMode", "UriBaseline": "http://10.0.0.9/old.iso",
                      "UriBaselineVersion": "2023.09"})");
    CRISInterface ris(*adapter_, false);
    ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
    int64_t since = lastRequest();
    EXPECT_EQ(ris.clearNonArduneMode(), 0);
    EXPECT_EQ(membersOf(bodiesSince(since, "PATCH", kSettings)),
              (std::vector<std::string>{"RequestStatus", "MessageID", "AdditionalMessageIDs", "UriBaseline",
                                        "UriBaselineVersion"}));
    const Json::Value settings = document(kSettings);
    EXPECT_EQ(settings["RequestStatus"], "Idle");
    EXPECT_EQ(settings["MessageID"], "");
    // Reset to an empty array, not to null and not by removing the member.
    EXPECT_EQ(settings["AdditionalMessageIDs"], Json::Value(Json::arrayValue));
    EXPECT_EQ(settings["UriBaseline"], "None");
    EXPECT_EQ(settings["UriBaselineVersion"], "");

    // Only the last write counts; the others are already as they should be.
    patchDocument(kSettings, R"({"UriBaselineVersion": "2023.09"})");
    // Drops the Settings loaded earlier so that the next initialize brings in the version just
    // patched. The reset decides by the loaded values which members need a write.
    ris.unInitialize(RIZERED_SETTINGS_NS);
    ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
    // Two failures cover both writes that remain. The message ids are sent even though they are
    // already empty, and their failure does not end the reset: the baseline version is still sent,
    // and its code 17 is returned.
    failNext("PATCH", kSettings, 500, "", 2);
    since = lastRequest();
    EXPECT_EQ(ris.clearNonArduneMode(), 17);
    EXPECT_EQ(membersOf(bodiesSince(since, "PATCH", kSettings)),
              (std::vector<std::string>{"AdditionalMessageIDs", "UriBaselineVersion"}));
}
