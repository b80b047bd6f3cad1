// Result reporting: what setStatusAndMessageID and setAdditionalMessageID
// write into the tool's Settings, and what they answer.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "logcapture.h"
#include "probeexecutor.h"

using namespace rest_sim;

namespace {

using ReportSim = NamespaceSim;

// The Settings hold ten additional ids, and unused places are empty strings. This is the expected
// list both when nothing was written and when no additional id applied.
const std::vector<std::string> kTenEmpty(10, "");

// Keeps the order of the list, since the cases also check which id comes first. An entry without a
// MessageID gives an empty string.
std::vector<std::string> idsOf(const Json::Value& list)
{
    std::vector<std::string> ids;
    for (const Json::Value& entry : list)
        ids.push_back(entry["MessageID"].asString());
    return ids;
}

// Fills a short expectation up to the ten places of the Settings: one id becomes that id and nine
// empty strings.
std::vector<std::string> padded(std::vector<std::string> ids)
{
    ids.resize(10);
    return ids;
}

// One report: the inputs of setStatusAndMessageID and the inventory it may consult, then its
// answer and the Settings afterwards. Rows are filled by position.
struct ReportCase
{
    const char* what;
    // Whether the executor runs in the service. It decides between the Auto and OnDemand mode ids:
    // "Staging" gives StagedInAutoMode with true and StagedInOnDemandMode with false.
    bool service;
    // Written to RequestStatus letter for letter. Failed states and the dependency check match in
    // any case, the mode ids only in the exact spelling: "activated" is checked for dependencies
    // but leaves the mode at "None".
    QString state;
    RetCode code;
    QList<RetCode> additional;
    // Suppresses the dependency check for "Activated" only; "InstalledPendingReboot" gets
    // FailedDependencyComponent although its row sets this to true.
    bool skipActivatedCheck;
    const char* inventory; // the system inventory page; null: left alone
    int result;
    std::string messageId;
    std::string requestStatus;
    // Order matters: the caller's additional codes, then the main code if the state is a failed
    // one, then FailedDependencyComponent. The failed install shows all three: FileCopyError,
    // ZKBXMDeploymentFailed, FailedDependencyComponent.
    std::vector<std::string> additionalIds;
    std::string mode;
};

TEST_F(ReportSim, TheOutcomeGoesIntoSettingsByItsStateCodeAndFlags)
{
    const char* failed = R"({"HasFailedDependencies": true})";
    const char* fine = R"({"HasFailedDependencies": false})";
    // Ten successes followed by two reboot errors. Expecting ten times "Success" shows that the
    // surplus is cut from the end; keeping the last ten would leave eight successes and two
    // RebootError entries.
    QList<RetCode> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << (i < 10 ? RC_COMMAND_SUCCESS : RC_REBOOT_ERROR);
    // clang-format off
    const ReportCase cases[] = {
        {"a code without message id writes nothing", false, "Staged", RC_FAILURE, {}, false, failed, 1, "", "Idle",
         kTenEmpty, "None"},
        {"a failed stage: its code heads the list", false, "StageFailed", RC_STAGING_DIRECTORY_VALIDATION_FAILED, {},
         false, nullptr, 0, "StagingDirectoryValidationFailed", "StageFailed",
         padded({"StagingDirectoryValidationFailed"}), "None"},
        {"activated with failed dependencies", false, "Activated", RC_COMMAND_SUCCESS, {}, false, failed, 0,
         "Success", "Activated", padded({"FailedDependencyComponent"}), "DeployedInOnDemandMode"},
        {"activated, the check skipped", false, "Activated", RC_COMMAND_SUCCESS, {}, true, failed, 0, "Success",
         "Activated", kTenEmpty, "DeployedInOnDemandMode"},
        {"activated without failed dependencies", false, "Activated", RC_COMMAND_SUCCESS, {}, false, fine, 0,
         "Success", "Activated", kTenEmpty, "DeployedInOnDemandMode"},
        {"activated in other letters: checked, but no mode id", false, "activated", RC_COMMAND_SUCCESS, {}, false,
         failed, 0, "Success", "activated", padded({"FailedDependencyComponent"}), "None"},
        {"staged never looks at the dependencies", false, "Staged", RC_COMMAND_SUCCESS, {}, false, failed, 0,
         "Success", "Staged", kTenEmpty, "None"},
        {"a failed install in any letters: its code, then the dependency", false, "installFAILED",
         RC_ZKBXM_DEPLOYMENT_FAILED, {RC_FILE_COPY_ERROR}, false, failed, 0, "ZKBXMDeploymentFailed",
         "installFAILED", padded({"FileCopyError", "ZKBXMDeploymentFailed", "FailedDependencyComponent"}), "None"},
        {"pending reboot with failed dependencies", false, "InstalledPendingReboot", RC_COMMAND_SUCCESS, {}, true,
         failed, 0, "Success", "InstalledPendingReboot", padded({"FailedDependencyComponent"}), "None"},
        {"twelve codes: the first ten", false, "Staged", RC_COMMAND_SUCCESS, twelve, false, nullptr, 0, "Success",
         "Staged", std::vector<std::string>(10, "Success"), "None"},
        {"staging in the service", true, "Staging", RC_COMMAND_SUCCESS, {}, false, nullptr, 0, "Success", "Staging",
         kTenEmpty, "StagedInAutoMode"},
        {"staging on demand", false, "Staging", RC_COMMAND_SUCCESS, {}, false, nullptr, 0, "Success", "Staging",
         kTenEmpty, "StagedInOnDemandMode"},
        {"staging in lower case: no mode id", true, "staging", RC_COMMAND_SUCCESS, {}, false, nullptr, 0, "Success",
         "staging", kTenEmpty, "None"},
        {"installing in the service", true, "Installing", RC_COMMAND_SUCCESS, {}, false, nullptr, 0, "Success",
         "Installing", kTenEmpty, "DeployedInAutoMode"},
    };
    // clang-format on
    for (const ReportCase& c : cases) {
        start(3);
        auto a = registered();
        // Set before the interface is created, so that it cannot hold an older copy of the page.
        if (c.inventory)
            setDocument(kInventory, c.inventory);
        CRISInterface ris(*a, false);
        ProbeExecutor executor(c.service, false, &ris);
        const int64_t since = lastRequest();
        EXPECT_EQ(executor.setStatusAndMessageID(c.state, c.code, c.additional, c.skipActivatedCheck), c.result)
            << c.what;
        const Json::Value settings = document(kSettings);
        EXPECT_EQ(settings["MessageID"].asString(), c.messageId) << c.what;
        EXPECT_EQ(settings["RequestStatus"].asString(), c.requestStatus) << c.what;
        EXPECT_EQ(idsOf(settings["AdditionalMessageIDs"]), c.additionalIds) << c.what;
        EXPECT_EQ(settings["InstallOrStageOccurredViaMode"].asString(), c.mode) << c.what;
        // RC_FAILURE has no message id, and the report then gives up before any request, even
        // though this row's inventory has failed dependencies.
        if (c.result == 1) {
            EXPECT_TRUE(linesSince(since).empty()) << c.what;
        }
        TearDown();
    }
}

// The report writes the message id first and the state second. Each round breaks one of these
// writes and expects the report to stop there, with the state still "Idle" and the additional ids
// untouched.
TEST_F(ReportSim, AFailedSettingsWriteHandsBackTheCallersCodeAndWritesNothingMore)
{
    for (const char* member : {"MessageID", "RequestStatus"}) {
        start(3);
        auto a = registered();
        CRISInterface ris(*a, false);
        ris.initialize(RIZERED_SETTINGS_NS);
        LogCapture log;
        ProbeExecutor executor(false, false, &ris);
        // Compared as a std::string because == on two char pointers would compare addresses.
        const bool first = std::string(member) == "MessageID";
        if (first) {
            failNext("PATCH", kSettings, 500);
        } else {
            // The second PATCH is the state's.
            ASSERT_EQ(ris.setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, "StagingDirectoryValidationFailed"), 0);
            failNext("PATCH", kSettings, 500);
        }
        const int64_t since = lastRequest();
        // The answer is the code the caller passed in, not one describing the failed write.
        EXPECT_EQ(executor.setStatusAndMessageID("StageFailed", RC_STAGING_DIRECTORY_VALIDATION_FAILED, {}, false),
                  RC_STAGING_DIRECTORY_VALIDATION_FAILED)
            << member;
        EXPECT_TRUE(log.hasMessage("INFO", "Failed to set state & message\n")) << member;
        // Exactly one PATCH, the one that failed: it is not tried again and no later member is
        // sent.
        EXPECT_EQ(bodiesSince(since, "PATCH", kSettings).size(), 1u) << member;
        EXPECT_EQ(document(kSettings)["RequestStatus"], "Idle") << member;
        EXPECT_EQ(idsOf(document(kSettings)["AdditionalMessageIDs"]), kTenEmpty) << member;
        TearDown();
    }
}

// Kept as the reporting was designed: an inventory without the member
// throws out of the report, after the state was written.
TEST_F(ReportSim, AnInventoryWithoutTheDependencyFlagThrows)
{
    start(3);
    auto a = registered();
    // Replaces the inventory with a page that lacks HasFailedDependencies. "ActivateFailed" is a
    // state that consults it, so the report runs into the missing member.
    setDocument(kInventory, R"({"Name": "inventory"})");
    CRISInterface ris(*a, false);
    ProbeExecutor executor(false, false, &ris);
    EXPECT_EQ(thrownBy([&] { executor.setStatusAndMessageID("ActivateFailed", RC_ACTIVATION_FAILED, {}, false); }),
              "Type mismatch when reading field HasFailedDependencies from Vsk");
    // The state is written before the dependencies are looked at, so the exception does not take
    // it back.
    EXPECT_EQ(document(kSettings)["RequestStatus"], "ActivateFailed");
}

// Answers 1 both for an empty list, which sends nothing, and for a failed write; 0 means the list
// was stored.
TEST_F(ReportSim, AdditionalIdsAloneNeedAListAndAWrite)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    ris.initialize(RIZERED_SETTINGS_NS);
    LogCapture log;
    ProbeExecutor executor(false, false, &ris);
    int64_t since = lastRequest();
    EXPECT_EQ(executor.setAdditionalMessageID({}), 1);
    EXPECT_TRUE(linesSince(since).empty());

    // Fails one PATCH only, so the identical call further down goes through and shows that the
    // first failure left nothing in its way.
    failNext("PATCH", kSettings, 500);
    EXPECT_EQ(executor.setAdditionalMessageID({RC_REBOOT_ERROR}), 1);
    EXPECT_TRUE(log.hasMessage("INFO", "Failed to set additional message\n"));

    EXPECT_EQ(executor.setAdditionalMessageID({RC_REBOOT_ERROR}), 0);
    EXPECT_EQ(idsOf(document(kSettings)["AdditionalMessageIDs"]), padded({"RebootError"}));
}

// The appliance changed its request while the command ran: the mirror
// answers 16 and the user is told; the Settings stay written.
TEST_F(ReportSim, AnApplianceChangeMeanwhileIsShownAndAnswered)
{
    start(3, "krt-appliance.json");
    auto a = registered();
    CRISInterface ris(*a, false);
    // Brings the appliance's request into the namespace first; the requestor checked next proves
    // it arrived. Without this there would be no earlier request for the later change to differ
    // from.
    ASSERT_EQ(ris.syncFromRIS(true, true, false, true), 0);
    ASSERT_EQ(document(kRoot)["OperationRequestor"], "ZKKembra");
    // Changes the appliance's page in the simulator directly, so the interface only learns of it
    // when the report mirrors its result.
    patchDocument(kOsSettings, R"({"InstallState": {"State": "Uninitialized"}})");
    LogCapture log;
    ProbeExecutor executor(false, false, &ris);
    testing::internal::CaptureStdout();
    // 16 comes from the mirror step, which follows the writes to the Settings; that is why the
    // message id and the mode checked below are in place despite the failure.
    EXPECT_EQ(executor.setStatusAndMessageID("Staging", RC_COMMAND_SUCCESS, {}, false), 16);
    const std::string shown = testing::internal::GetCapturedStdout();
    const QString message = "Operation request was changed unexpectedly while processing previous request";
    EXPECT_EQ(shown, message.toStdString() + "\n");
    EXPECT_TRUE(log.hasMessage("ERROR", message));
    EXPECT_EQ(document(kSettings)["MessageID"], "Success");
    EXPECT_EQ(document(kSettings)["InstallOrStageOccurredViaMode"], "StagedInOnDemandMode");

    // Any other failure of the mirror is only logged.
    failNext("GET", kOsSettings, 500);
    testing::internal::CaptureStdout();
    // Only a nonzero answer is required here, since the code depends on how the read failed. What
    // matters is the empty console: the user is told about a changed request, not about other
    // mirror failures.
    EXPECT_NE(executor.setStatusAndMessageID("Staged", RC_COMMAND_SUCCESS, {}, false), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(log.hasMessage("ERROR", "Failed to sync data from KRT namespace to KMB namespace\n"));
}

} // namespace
