// A whole round with the appliance on devhost/scenarios/krt-appliance.json:
// its pending request with queued updates on is re-read and copied, the
// appliance then resets it, and a task's results go back to its task list.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"

using namespace rest_sim;

using ApplianceSim = NamespaceSim;

TEST_F(ApplianceSim, MustShowTheRequestIsCopiedItsResetStopsTheReportAndTheTasksKeepTheirSettings)
{
    start(3, "krt-appliance.json");
    auto a = registered();
    seedQueue({R"({"Command": "ApplyUpdate", "State": "Pending"})"});
    const Json::Value tasksBefore = document(kApplianceTasks)["TaskSettings"];
    ASSERT_EQ(tasksBefore.size(), 2u);
    ASSERT_EQ(document(kOsSettings)["InstallState"]["State"], "Pending");
    CRISInterface ris(*a, false);

    // The start of a command: everything read again, the requestor derived.
    EXPECT_EQ(ris.syncFromRIS(true, true, true, true), 0);
    EXPECT_EQ(document(kRoot)["OperationRequestor"], "ZKKembra");
    ASSERT_EQ(ris.checkUpdateMode(), 76);
    ASSERT_TRUE(ris.isArduneMode());
    EXPECT_FALSE(ris.validateKMBNameSpace());

    // The request goes into the tool's Settings.
    EXPECT_EQ(ris.syncOStoRIZered(ris.isArduneMode()), 0);
    const Json::Value settings = document(kSettings);
    EXPECT_EQ(settings["RequestStatus"], "Pending");
    EXPECT_EQ(settings["UriBaseline"], "None");
    EXPECT_EQ(settings["EnableVskQueuedUpdates"], true);
    EXPECT_EQ(settings["Schedule"], parse(R"({"DateTime": "2024-05-18T02:00:00Z",
        "ScheduleOptions": "StageImmediatelyAndRetryAtDeployTime", "ScheduleType": "", "Recurrence": 1,
        "ScheduledDelayedDateTime": "", "ScheduleStatus": "Waiting"})"));
    EXPECT_TRUE(ris.isScheduleRequest());

    // The appliance resets its request while Krt works on it: no report.
    patchDocument(kOsSettings, R"({"InstallState": {"State": "Uninitialized"}})");
    int64_t since = lastRequest();
    EXPECT_EQ(ris.syncRIZeredtoOS(false), 16);
    for (const std::string& line : linesSince(since))
        EXPECT_NE(line.rfind("PATCH " + kOsSettings, 0), 0u) << line;
    EXPECT_EQ(document(kOsSettings)["InstallState"]["State"], "Uninitialized");

    // The configuration of the second task ran; its results go back alone.
    QList<QSharedPointer<CHIntent>> tasks = ris.getHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings");
    ASSERT_EQ(tasks.size(), 2);
    bool ok = false;
    QSharedPointer<CHIntent> results = tasks[1]->gh("Properties", ok)->gh("TaskResults", ok);
    ASSERT_TRUE(results);
    results->amm("TaskState", "Activated");
    results->amm("MessageID", "Success");
    ASSERT_EQ(ris.setHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings", tasks), 0);
    since = lastRequest();
    EXPECT_EQ(ris.syncTaskSettingsToKMB(1), 0);
    const Json::Value done = parse(R"({"TaskState": "Activated", "MessageID": "Success"})");
    Json::Value expected;
    expected["TaskSettings"] = parse(R"([{"Properties": null}, {"Properties": {"TaskResults": {}}}])");
    expected["TaskSettings"][1]["Properties"]["TaskResults"] = done;
    EXPECT_EQ(bodiesSince(since, "PATCH", kApplianceTasks), std::vector<Json::Value>{expected});
    const Json::Value tasksAfter = document(kApplianceTasks)["TaskSettings"];
    EXPECT_EQ(tasksAfter[0]["Properties"]["BaselineSettings"], tasksBefore[0]["Properties"]["BaselineSettings"]);
    EXPECT_EQ(tasksAfter[0], tasksBefore[0]);
    EXPECT_EQ(tasksAfter[1]["Properties"]["BaselineSettings"], tasksBefore[1]["Properties"]["BaselineSettings"]);
    EXPECT_EQ(tasksAfter[1]["Properties"]["TaskResults"], done);
}
