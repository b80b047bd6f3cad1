// The schedule state against vsksim on krt.json: its names and statuses and
// their publication in the Settings "Schedule", the state a copied request
// leads to (on vsksim's clock), the Settings schedule's option and time, and
// the management processor's clock asked again on the process's clock.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

// The tests count GETs of this exact path with readsSince and make them fail with failNext, so it
// has to match the address the clock is asked at, trailing slash included.
const std::string kDateTime = "/redfish/v1/Managers/1/DateTime/";
const char* const kScheduled = "2024-05-18T02:00:00Z";
// A marker of its own rather than an empty string, because an empty option is a case under test:
// request("", {}, "") builds an InstallSchedule whose ScheduleOptions is "", while this marker
// leaves the object out.
const char* const kNoSchedule = "<none>";

// An appliance's request whose InstallState carries MODE and IDS; OPTION and
// TIME make its InstallSchedule (kNoSchedule for either leaves it out: the
// whole object for OPTION, the "DateTime" for TIME).
std::string request(const char* mode, const std::vector<const char*>& ids, const char* option,
                    const char* time = kScheduled)
{
    Json::Value doc;
    // No row uses this word as its state. The tests hand the state to setScheduleInfo as a
    // separate argument, so a result that followed the record's own State would show up as a
    // mismatch.
    doc["InstallState"]["State"] = "any";
    doc["InstallState"]["InstallOrStageOccurredViaMode"] = mode;
    // Typed as an array from the start, so a row without ids sends [] and not null.
    Json::Value list(Json::arrayValue);
    for (const char* id : ids) {
        Json::Value item;
        item["MessageID"] = id;
        list.append(item);
    }
    doc["InstallState"]["AdditionalMessageIDs"] = list;
    // Wrapped in std::string to compare the characters; == on two const char pointers would
    // compare addresses.
    if (std::string(option) != kNoSchedule) {
        doc["InstallSchedule"]["ScheduleOptions"] = option;
        if (std::string(time) != kNoSchedule)
            doc["InstallSchedule"]["DateTime"] = time;
    }
    return redfish_sim::compact(doc);
}

COperatingSystemSettingsNS osRecord(const std::string& json)
{
    COperatingSystemSettingsNS record;
    // The parsed intent is assigned to the base part of the record, which gives a Settings record
    // its members straight from JSON text without a read from vsksim.
    static_cast<CHIntent&>(record) = *CHIntent::toHIntentFromJson(QString::fromStdString(json));
    return record;
}

// Goes through JSON text so that an intent can be compared with a Json::Value as a whole, where a
// missing or an extra member counts as a difference.
Json::Value jsonOf(const CHIntent& intent)
{
    return parse(intent.toJsonFromHIntent().toStdString());
}

// The expected status for a state, kept apart from CRISInterface so the second test does not check
// the code against itself. States 0, 1 and anything above 8 fall to "Idle", as in the first test's
// rows.
std::string status(int state)
{
    switch (state) {
    case 2:
    case 4:
    case 5:
    case 6:
        return "Waiting";
    case 3:
        return "Missed";
    case 7:
        return "In Progress";
    case 8:
        return "Completed";
    default:
        return "Idle";
    }
}

class ScheduleSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
    }
    // Lives for the whole test, while each row builds a new CRISInterface on it. That way neither
    // the schedule state nor loaded Settings pass from one row to the next; what the rows do share
    // is vsksim's documents and its clock.
    std::unique_ptr<CRISAdapter> adapter_;
};

} // namespace

TEST_F(ScheduleSim, StatesHaveNamesAndStatusesPublishedWhileSettingsHoldASchedule)
{
    struct Row
    {
        // Runs from 0 to 9, one past either end of the states that have a meaning here. The number
        // is kept as given even when its name falls back to "Idle": after setScheduleState(9) the
        // getter returns 9, not 1.
        int state;
        const char* name;
        const char* status;
        bool request;
    };
    const Row rows[] = {
        {0, "Idle", "Idle", false},
        {1, "Idle", "Idle", false},
        {2, "Pending", "Waiting", true},
        {3, "CouldNotHonor", "Missed", false},
        {4, "WaitingForStageAndDeploy", "Waiting", true},
        {5, "WaitingForRetryStageAndDeploy", "Waiting", true},
        {6, "WaitingForDeploy", "Waiting", true},
        {7, "ScheduleDeployInProgress", "In Progress", true},
        {8, "Completed", "Completed", false},
        {9, "Idle", "Idle", false},
    };
    // Read once, before any row changes it. A publication sends the whole Schedule object, so the
    // expected body is this copy with only ScheduleStatus replaced.
    Json::Value schedule = document(kSettings)["Schedule"];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        // Not initialized on purpose of the check: the PATCH expected below has to go out even
        // when the caller has not loaded the Settings first. A new interface starts in state 1.
        CRISInterface ris(*adapter_, false);
        EXPECT_EQ(ris.getScheduleState(), 1);
        LogCapture log;
        const int64_t since = lastRequest();
        ris.setScheduleState(r.state);
        EXPECT_EQ(ris.getScheduleState(), r.state);
        EXPECT_EQ(ris.getScheduleStateString(r.state).toStdString(), r.name);
        EXPECT_EQ(ris.getScheduleStatus().toStdString(), r.status);
        EXPECT_EQ(ris.isScheduleRequest(), r.request);
        schedule["ScheduleStatus"] = r.status;
        Json::Value published;
        published["Schedule"] = schedule;
        // Comparing whole vectors also demands exactly one PATCH; a second publication of the same
        // status would fail the row.
        EXPECT_EQ(bodiesSince(since, "PATCH", kSettings), std::vector<Json::Value>{published});
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Setting Schedule state = %1.").arg(r.name)));
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Schedule status set = %1. retCode=0").arg(r.status)));
    }

    // A failed publication is logged with its code; the state stands.
    CRISInterface ris(*adapter_, false);
    ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
    // Armed after initialize, so the next PATCH of the Settings is the status publication. The 500
    // comes back as return code 17, the same code the sync tests expect from a failed write.
    failNext("PATCH", kSettings, 500);
    {
        LogCapture log;
        ris.setScheduleState(7);
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Schedule status set = In Progress. retCode=17")));
    }
    // The state is held by the interface itself, so it is 7 here although vsksim never took "In
    // Progress".
    EXPECT_EQ(ris.getScheduleState(), 7);

    // Settings without a schedule: nothing to publish in.
    Json::Value settings = withoutServerMembers(document(kSettings));
    settings.removeMember("Schedule");
    // The page is put back as a whole, without the members the server adds, because the aim is a
    // page that has no Schedule member at all rather than an empty one.
    setDocument(kSettings, redfish_sim::compact(settings));
    CRISInterface bare(*adapter_, false);
    ASSERT_EQ(bare.initialize(RIZERED_SETTINGS_NS), 0);
    LogCapture log;
    const int64_t since = lastRequest();
    bare.setScheduleState(4);
    EXPECT_EQ(bare.getScheduleState(), 4);
    // No request of any kind, not just no PATCH: the missing schedule is recognised from the
    // Settings loaded by initialize.
    EXPECT_TRUE(linesSince(since).empty());
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Schedule is null in KRT settings unable to set status = Waiting.")));
    // Without a schedule the option falls back to this default while the time stays empty, so a
    // caller cannot take a filled option as proof that a time is set.
    EXPECT_EQ(bare.getScheduleOption().toStdString(), "StageImmediatelyAndRetryAtDeployTime");
    EXPECT_EQ(bare.getScheduleTime().toStdString(), "");
}

TEST_F(ScheduleSim, TheStateFollowsTheRequestItsModeIdsOptionAndTheClock)
{
    const char* const auto_ = "StagedInAutoMode";
    const char* const deployedAuto = "DeployedInAutoMode";
    const char* const along = "StageAlongWithDeploy";
    const char* const retryOption = "StageImmediatelyAndRetryAtDeployTime";
    const char* const missed = "ScheduleMissed";
    const char* const retry = "RetryStageAtScheduleTime";
    struct Row
    {
        const char* requestState;
        std::string request;
        int prior;         // set before; 0: the state a process starts with
        bool selfUpdate;   // the tool root's "IsSelfUpdate"
        const char* clock; // vsksim's time; empty: as it runs
        int state;
        // False in two kinds of row. Without an InstallSchedule or its DateTime the state drops to
        // 1 unannounced (6 becomes 1), and where the request decides nothing the prior state
        // stands (5 stays 5, 2 stays 2).
        bool published; // the chosen state went out on its own first
        // True just for Staged or Staging in auto mode, with any option. Rows in other modes and
        // states must settle without asking for the time.
        bool clockRead;
    };
    // The retry option is what compares times. For a schedule at 02:00:00Z, a clock at 02:00:30
    // still gives 6 (waiting) and one at 02:01:01 gives 7 (in progress), so the switch lies
    // between 30 and 61 seconds after the scheduled time. "04:00:00+02:00" is the same instant and
    // must give the same two results. "tomorrow" is no time, so the state stays 6 even with the
    // clock a day later.
    const Row rows[] = {
        {"Pending", request("", {}, along), 0, false, "", 4, true, false},
        {"pending", request("", {}, ""), 0, false, "", 2, true, false},
        {"Pending", request("", {}, kNoSchedule), 6, false, "", 1, false, false},
        {"Pending", request("", {}, along, kNoSchedule), 6, false, "", 1, false, false},
        {"Staged", request(auto_, {}, along), 0, false, "", 7, true, true},
        {"Staged", request(auto_, {}, retryOption), 0, false, "2024-05-18T02:00:30Z", 6, true, true},
        {"staged", request("stagedinautomode", {}, "stageimmediatelyandretryatdeploytime"), 0, false,
         "2024-05-18T02:01:01Z", 7, true, true},
        {"Staging", request(auto_, {}, retryOption, "2024-05-18T04:00:00+02:00"), 0, false, "2024-05-18T02:01:01Z", 7,
         true, true},
        {"Staging", request(auto_, {}, retryOption, "2024-05-18T04:00:00+02:00"), 0, false, "2024-05-18T02:00:30Z", 6,
         true, true},
        {"Staged", request(auto_, {}, retryOption, "tomorrow"), 0, false, "2024-05-19T02:01:01Z", 6, true, true},
        {"Staged", request(auto_, {}, "StageImmediately"), 0, false, "", 6, true, true},
        {"Staged", request("", {}, along), 0, false, "", 4, true, false},
        {"Staging", request("StagedInOnDemandMode", {}, retryOption), 0, false, "", 6, true, false},
        {"StageFailed", request(auto_, {}, "StageImmediately"), 0, false, "", 3, true, false},
        {"StageFailed", request(auto_, {}, along), 0, false, "", 8, true, false},
        {"StageFailed", request("StagedInOnDemandMode", {}, "StageImmediately"), 5, false, "", 5, false, false},
        {"Scheduled", request("", {missed, "", retry}, along), 0, false, "", 5, true, false},
        {"Scheduled", request("", {"scheduleMISSED"}, along), 0, false, "", 3, true, false},
        {"Scheduled", request("", {}, along), 0, false, "", 6, true, false},
        {"Installing", request(deployedAuto, {}, along), 0, false, "", 7, true, false},
        {"Installing", request("", {}, along), 0, true, "", 7, true, false},
        {"Installing", request("", {}, along), 2, false, "", 2, false, false},
        {"ActivateFailed", request(deployedAuto, {missed}, along), 0, false, "", 8, true, false},
        {"activatefailed", request("", {retry, missed}, along), 0, false, "", 3, true, false},
        {"ActivateFailed", request("", {retry}, along), 0, false, "", 5, true, false},
        {"ActivateFailed", request("", {}, along), 0, false, "", 4, true, false},
        {"ActivateFailed", request("", {}, retryOption), 0, false, "", 6, true, false},
        {"InstalledPendingReboot", request("", {}, along), 0, true, "", 8, true, false},
        {"InstallFailed", request("", {missed}, ""), 0, false, "", 3, true, false},
        {"Activating", request("", {}, ""), 0, false, "", 6, true, false},
        {"Activated", request(deployedAuto, {}, ""), 0, false, "", 8, true, false},
        {"ActivationFailed", request(deployedAuto, {}, along), 0, false, "", 1, true, false},
        {"ScheduleFailed", request("", {}, along), 0, false, "", 3, true, false},
        {"Idle", request("", {}, along), 6, false, "", 1, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.requestState) + " " + r.request + " " + r.clock);
        // Written in every row, false included, since the root page is shared and a true from an
        // earlier row would turn a later "Installing" into state 7. A row with an empty clock
        // likewise runs on from the time an earlier row set.
        patchDocument(kRoot, std::string(R"({"IsSelfUpdate": )") + (r.selfUpdate ? "true" : "false") + "}");
        if (*r.clock)
            setClock(r.clock);
        CRISInterface ris(*adapter_, false);
        ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
        ASSERT_EQ(ris.initialize(RIZERED_NS), 0);
        // A prior of 0 is skipped and not set, because setting it would replace the initial state
        // 1. This comes before the mark taken below, so the prior state's own publication is not
        // counted.
        if (r.prior != 0)
            ris.setScheduleState(r.prior);
        COperatingSystemSettingsNS os = osRecord(r.request);
        // Handed over empty; setScheduleInfo fills it, and the result is compared member by member
        // at the end of the row.
        QSharedPointer<CHIntent> schedule(new CHIntent());
        const int64_t since = lastRequest();
        ris.setScheduleInfo(QString::fromLatin1(r.requestState), os, schedule);
        EXPECT_EQ(ris.getScheduleState(), r.state);
        const std::vector<Json::Value> published = bodiesSince(since, "PATCH", kSettings);
        // An assertion rather than an expectation, as the next step indexes the first body.
        ASSERT_EQ(published.size(), r.published ? 1u : 0u);
        if (r.published) {
            EXPECT_EQ(published[0]["Schedule"]["ScheduleStatus"].asString(), status(r.state));
        }
        EXPECT_EQ(readsSince(since, kDateTime), r.clockRead ? 1 : 0);
        const Json::Value source = parse(r.request)["InstallSchedule"];
        // The time decides for the option too: a request with "StageAlongWithDeploy" but no
        // DateTime yields both as empty strings. With a DateTime, the two are copied as text, so
        // "tomorrow" arrives unchanged and no offset is converted.
        const bool timed = source.isMember("DateTime");
        Json::Value expected;
        expected["DateTime"] = timed ? source["DateTime"].asString() : "";
        expected["ScheduleOptions"] = timed ? source["ScheduleOptions"].asString() : "";
        expected["ScheduleType"] = "";
        expected["Recurrence"] = 1;
        expected["ScheduledDelayedDateTime"] = "";
        expected["ScheduleStatus"] = status(r.state);
        EXPECT_EQ(jsonOf(*schedule), expected);
    }

    // Without a mode that says so, a deploy outcome asks the root, which must
    // hold the flag.
    Json::Value root = withoutServerMembers(document(kRoot));
    root.removeMember("IsSelfUpdate");
    setDocument(kRoot, redfish_sim::compact(root));
    CRISInterface ris(*adapter_, false);
    COperatingSystemSettingsNS os = osRecord(request("", {}, along));
    QSharedPointer<CHIntent> schedule(new CHIntent());
    // In the rows above a false flag leaves "Installing" at its prior state. A missing flag is not
    // treated as false: the exception leaves setScheduleInfo and reaches the caller.
    EXPECT_EQ(thrownBy([&] { ris.setScheduleInfo(QStringLiteral("Installing"), os, schedule); }),
              "Type mismatch when reading field IsSelfUpdate from Vsk");
}

TEST_F(ScheduleSim, TheSettingsScheduleGivesItsOptionAndTimeAsLastRead)
{
    struct Row
    {
        const char* schedule; // the Settings "Schedule"
        const char* option;
        const char* time;
    };
    // An empty option and an absent one are treated alike, and so are an empty and an absent time.
    const Row rows[] = {
        {R"({"DateTime": "2024-05-18T02:00:00Z", "ScheduleOptions": "StageAlongWithDeploy"})", "StageAlongWithDeploy",
         "2024-05-18T02:00:00Z"},
        {R"({"DateTime": "", "ScheduleOptions": ""})", "StageImmediatelyAndRetryAtDeployTime", ""},
        {R"({"Recurrence": 1})", "StageImmediatelyAndRetryAtDeployTime", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.schedule);
        Json::Value settings = withoutServerMembers(document(kSettings));
        settings["Schedule"] = parse(r.schedule);
        setDocument(kSettings, redfish_sim::compact(settings));
        CRISInterface ris(*adapter_, false);
        const int64_t since = lastRequest();
        // Before initialize the getters answer with the defaults and send nothing, although the
        // page already holds a schedule. A caller that forgets to load the Settings gets a
        // plausible option, not an error.
        EXPECT_EQ(ris.getScheduleOption().toStdString(), "StageImmediatelyAndRetryAtDeployTime") << "not loaded";
        EXPECT_TRUE(linesSince(since).empty());
        ASSERT_EQ(ris.initialize(RIZERED_SETTINGS_NS), 0);
        EXPECT_EQ(ris.getScheduleOption().toStdString(), r.option);
        EXPECT_EQ(ris.getScheduleTime().toStdString(), r.time);
    }
}

TEST_F(ScheduleSim, TheClockIsAskedThreeTimesTenSecondsApart)
{
    CRISInterface ris(*adapter_, false);
    // Takes the place of the process's sleeping and records each wait in milliseconds, so the
    // 10-second pauses are checked without being spent.
    FakeClock clock;
    {
        // Three failures use up every attempt. Only two waits follow, because the third failure
        // gives up at once and returns an empty string.
        failNext("GET", kDateTime, 500, "", 3);
        LogCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.getVskCurrentTime().toStdString(), "");
        EXPECT_EQ(readsSince(since, kDateTime), 3);
        EXPECT_EQ(clock.sleeps, (QList<int>{10000, 10000}));
        for (int attempt : {1, 2})
            EXPECT_TRUE(
                log.has("INFO", QStringLiteral("Try # %1 was unsuccessful to get the current Vsk DateTime, will "
                                               "retry after 10 seconds again.")
                                    .arg(attempt)));
        EXPECT_TRUE(log.has("ERROR", QStringLiteral("Try # 3 was unsuccessful to get the current Vsk DateTime, unable "
                                                    "get the current Vsk DateTime after 3 attempts.")));
    }
    // The recorded waits add up over the test, so they are emptied before the second case. There
    // just the first GET fails, hence a single wait.
    clock.sleeps.clear();
    failNext("GET", kDateTime, 500);
    setClock("2024-05-18T02:00:00Z");
    LogCapture log;
    const QString now = ris.getVskCurrentTime();
    EXPECT_EQ(clock.sleeps, QList<int>{10000});
    const QDateTime parsed = QDateTime::fromString(now, Qt::ISODate);
    ASSERT_TRUE(parsed.isValid()) << now.toStdString();
    // vsksim's clock keeps running after it is set, so the answer is compared within a minute and
    // not for equality.
    EXPECT_LT(qAbs(parsed.secsTo(QDateTime(QDate(2024, 5, 18), QTime(2, 0), Qt::UTC))), 60);
    EXPECT_TRUE(log.has(
        "INFO", QStringLiteral("Successfully retrieved the Vsk DateTime, Current Vsk DateTime = %1.").arg(now)));
}
