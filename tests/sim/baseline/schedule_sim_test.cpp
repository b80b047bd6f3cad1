// The schedule command against vsksim on a registered namespace with the
// appliance's request page: its transitions from each schedule state, on
// vsksim's clock, with scripted stage and deploy commands; and the clock that
// cannot be read, asked again on the process's clock.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "cschedulecommandexecutor.h"
#include "cstoprequest.h"
#include "fakeclock.h"
#include "logcapture.h"
#include "probeexecutor.h"
#include "qtprint.h"

#include <functional>

using namespace rest_sim;

namespace {

const std::string kDateTime = "/redfish/v1/Managers/1/DateTime/";
// The default baseline of both the request and Settings, so the two agree unless a case names
// another one.
const char* const kUri = "http://media.example/isos/bp-2026.iso";
// The fixed point of all cases. Their clocks are offsets in seconds from it, so no case depends on
// the real date.
const char* const kSchedule = "2026-06-01T12:00:00Z";
// This text and the next stand for a missing object. They are compared by content and are no
// values a real page would hold, which keeps them apart from an empty option or state.
const char* const kNoSchedule = "<none>";
const char* const kNoInstallState = "<no InstallState>";

// A sub-command that answers CODE after running its EFFECT.
class ScriptedCommand : public ProbeExecutor
{
public:
    // The code goes to the base probe, which answers with it; an empty effect is allowed and
    // skipped.
    ScriptedCommand(int code, std::function<void()> effect) : ProbeExecutor(true, false, nullptr, code), effect(effect)
    {}
    int execute() override
    {
        // The effect comes first, so the status, the clock and a stop request are already changed
        // when the schedule command gets the answer and decides its next step.
        if (effect)
            effect();
        return ProbeExecutor::execute();
    }
    std::function<void()> effect;
};

// The clock, as minutes and seconds from the schedule time (negative:
// before it).
std::string clockAt(int seconds)
{
    // The Z in the schedule time makes it UTC, and the result is written as UTC too. For example
    // -300 gives 2026-06-01T11:55:00Z and 90 gives 12:01:30Z.
    QDateTime at = QDateTime::fromString(kSchedule, Qt::ISODate).addSecs(seconds);
    return at.toUTC().toString(Qt::ISODate).toStdString();
}

// Collects the message ids in their order and leaves out entries with an empty id. A missing list
// gives an empty result.
std::vector<std::string> idsOf(const Json::Value& list)
{
    std::vector<std::string> ids;
    for (const Json::Value& entry : list) {
        if (!entry["MessageID"].asString().empty())
            ids.push_back(entry["MessageID"].asString());
    }
    return ids;
}

typedef std::vector<std::string> Ids;

// Fixture that keeps the registered root and Settings pages as templates. Each case writes both
// anew from them, with its own changes, so the rows of one test cannot influence each other
// through the pages.
class ScheduleCommandSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        seedAppliance();
        // The templates are taken after registration and seeding, when the pages are complete, and
        // without the members the server itself adds, since they are written back as whole
        // documents later.
        root_ = withoutServerMembers(document(kRoot));
        settings_ = withoutServerMembers(document(kSettings));
    }

    // The pages of one case: the root and Settings as registered with CHANGES
    // put in, and the appliance's request.
    void seed(const std::string& rootChanges, const std::string& settingsChanges, const std::string& request)
    {
        // The whole page is replaced and not patched, because a patch would leave behind members
        // that an earlier case or the command has added.
        setDocument(kRoot, redfish_sim::compact(withMembers(root_, rootChanges)));
        setDocument(kSettings, redfish_sim::compact(withMembers(settings_, settingsChanges)));
        setDocument(kOsSettings, request);
    }

    // The clock "set" runs on: cases keep a margin of minutes from each edge.
    void clockTo(int seconds) { setClock(clockAt(seconds)); }

    std::unique_ptr<CRISAdapter> adapter_;
    Json::Value root_;
    Json::Value settings_;
};

// The appliance's request in INSTALLSTATE (kNoInstallState: none) for BASELINE.
std::string request(const char* installState, const char* baseline = kUri)
{
    Json::Value doc;
    doc["InstallType"] = "FirmwareOnly";
    doc["BaselineUri"] = baseline;
    // For the marker text the InstallState object is not made at all, which is a different case
    // from one with an empty state.
    if (std::string(installState) != kNoInstallState)
        doc["InstallState"]["State"] = installState;
    doc["InstallSchedule"]["DateTime"] = kSchedule;
    return redfish_sim::compact(doc);
}

// Settings holding REQUESTSTATUS and a schedule at TIME with OPTION
// (kNoSchedule: no "Schedule" object at all).
std::string settings(const char* requestStatus, const char* option, const char* time = kSchedule,
                     const char* baseline = kUri)
{
    Json::Value doc;
    doc["RequestStatus"] = requestStatus;
    doc["UriBaseline"] = baseline;
    if (std::string(option) == kNoSchedule) {
        // The null removes the member that the template may hold, so the seeded page has no
        // Schedule.
        doc["Schedule"] = Json::Value();
    } else {
        Json::Value schedule;
        schedule["DateTime"] = time;
        // An empty option is passed on as it is; one of the rows needs it to show which option
        // then applies.
        schedule["ScheduleOptions"] = option;
        schedule["ScheduleType"] = "";
        schedule["Recurrence"] = 1;
        schedule["ScheduledDelayedDateTime"] = "";
        // Each case starts from Waiting, so any other status found afterwards was written by the
        // command.
        schedule["ScheduleStatus"] = "Waiting";
        doc["Schedule"] = schedule;
    }
    return redfish_sim::compact(doc);
}

// The defaults describe a request of the appliance in the mode that allows a scheduled deploy; the
// cases override only what they test.
std::string root(const char* requestor = "ZKKembra", const char* mode = "AutoDeployReboot", bool selfUpdate = false)
{
    Json::Value doc;
    doc["OperationRequestor"] = requestor;
    doc["Mode"] = mode;
    doc["IsSelfUpdate"] = selfUpdate;
    return redfish_sim::compact(doc);
}

} // namespace

// Each row seeds the pages, sets the clock and the schedule state, and runs the command once with
// scripted sub-commands. It then checks the answer, the new state, which sub-commands ran and what
// Settings holds. The state numbers in the rows are those of the cache, and the numbers in
// brackets name the message recorded.
TEST_F(ScheduleCommandSim, TheStateMovesByItsRoutineTheClockTheRequestAndWhatTheSubCommandsAnswer)
{
    const char* now_ = "StageImmediately";
    const char* retry = "StageImmediatelyAndRetryAtDeployTime";
    const char* along = "StageAlongWithDeploy";
    const char* kept = ""; // the member as the sub-commands and the case left it
    // The offsets stay clear of the edges, because the simulator's clock runs on during a case.
    // Arrival lasts from the last minute before the schedule time until 16 minutes after it, so 5
    // minutes ahead, 90 s after and 20 minutes after leave room on either side.
    const int ahead = -5 * 60;
    const int arrived = 90;
    const int passed = 20 * 60;
    struct Script
    {
        // A negative code means that the sub-command must not run in this case; otherwise it has
        // to run exactly once.
        int code;
        const char* requestStatus; // written by the sub-command; null: nothing
        // Since 0 means that the clock is left alone, a case cannot ask for the exact schedule
        // time and takes 30 s after it instead.
        int clockAfter;            // the clock afterwards (seconds from the schedule time); 0: as it runs
        bool stops = false;        // a stop is asked for while it runs
    };
    const Script none{-1, nullptr, 0};
    struct Row
    {
        const char* what;
        int state;
        // The mode is judged together with the requestor: AutoDeploy is refused for the appliance
        // but works for the administrator, and AutoStage is refused for the administrator. The
        // comparison ignores case, as the "autodeploy" row shows.
        std::string root;
        // The status here is what the command checks once the time arrives. StageFailed or
        // Installing at that moment means the request went another way, so the schedule ends
        // without a deploy.
        std::string settings;
        // Ahead of the time the command watches this page. Pending, Staged and Scheduled, in
        // exactly this spelling, keep the schedule waiting in state 6; another state, none, or a
        // changed baseline ends it. At the time, a changed baseline stops only another requestor's
        // deploy, and a difference in case alone is no change.
        std::string request;
        int clock;
        // From state 2 the answer of staging decides. Refusals 46 and 14 leave the schedule
        // pending. A failure such as 41 ends it under StageImmediately, but with the retry option,
        // or with none, it moves to state 5 to stage again at the time.
        Script stage;
        // A refused deploy depends on the state it started from: 5 goes back to 4 and 6 stays 6,
        // so both try again, while a deploy started directly from 2 still ends in 8. When staging
        // ends 40 minutes late, the deploy follows at once although the limit has passed, unless a
        // stop was asked for.
        Script deploy;
        // Where a sub-command ran, this is the code of the last one. Without one it is 1 in the
        // waiting and failing cases, and 0 where the mode is refused or the state has no work.
        int result;
        int after;
        const char* requestStatus;
        // Empty means that the message id must be unchanged. Some endings add only to the list of
        // ids and leave the request's own status and message alone.
        const char* messageId;
        Ids ids;
        const char* scheduleStatus; // null: no "Schedule" object
    };
    // clang-format off
    const Row rows[] = {
        // The mode test comes first, in every state.
        {"the appliance under AutoDeploy: [59] while the time has not passed", 6, root("ZKKembra", "autodeploy"),
         settings("Scheduled", now_), request("Scheduled"), ahead, none, none, 0, 6, "Scheduled", kept,
         {"UnsupportedModeForSchedule"}, "Waiting"},
        {"the appliance under AutoDeploy after the time: failure 58", 2, root("ZKKembra", "AutoDeploy"),
         settings("Pending", now_), request("Pending"), passed, none, none, 0, 3, "ScheduleFailed", "ScheduleMissed",
         {"ScheduleMissed"}, "Missed"},
        {"another requestor under AutoStage, arrived: [59], nothing run", 4, root("OS Administrator", "AutoStage"),
         settings("Pending", along), request("Pending"), arrived, none, none, 0, 4, "Pending", kept,
         {"UnsupportedModeForSchedule"}, "Waiting"},

        // 2: Pending.
        {"a schedule time that does not parse: failure 60", 2, root(), settings("Pending", now_, "garbage"),
         request("Pending"), ahead, none, none, 1, 3, "ScheduleFailed", "InvalidScheduleTime",
         {"InvalidScheduleTime"}, "Missed"},
        {"no Schedule object: failure 60, no status written", 2, root(), settings("Pending", kNoSchedule),
         request("Pending"), ahead, none, none, 1, 3, "ScheduleFailed", "InvalidScheduleTime",
         {"InvalidScheduleTime"}, nullptr},
        {"the time passed: failure 58", 2, root(), settings("Pending", now_), request("Pending"), passed, none, none,
         1, 3, "ScheduleFailed", "ScheduleMissed", {"ScheduleMissed"}, "Missed"},
        {"staged, nothing to install: completed without a deploy", 2, root(), settings("Pending", now_),
         request("Pending"), ahead, {33, "Activated", 0}, none, 33, 8, "Activated", kept, {}, "Completed"},
        {"staged ahead of the time: waits for the deploy", 2, root(), settings("Pending", "stageimmediately"),
         request("Pending"), ahead, {33, "Scheduled", 0}, none, 33, 6, "Scheduled", kept, {}, "Waiting"},
        {"staging ends 40 minutes late: the deploy runs at once", 2, root(), settings("Pending", now_),
         request("Pending"), ahead, {33, "Scheduled", 40 * 60}, {33, "InstalledPendingReboot", 0}, 33, 8,
         "InstalledPendingReboot", kept, {}, "Completed"},
        {"staging ends 40 minutes late after a stop: the deploy waits for the next start", 2, root(),
         settings("Pending", now_), request("Pending"), ahead, {33, "Scheduled", 40 * 60, true}, none, 33, 6,
         "Scheduled", kept, {}, "Waiting"},
        {"staging ends at the time, a self-update: in progress", 2, root("ZKKembra", "AutoDeployReboot", true),
         settings("Pending", retry), request("Pending"), ahead, {33, "Scheduled", 30}, {0, "Installing", 0}, 0, 7,
         "Installing", kept, {}, "In Progress"},
        {"staging refused (46): stays pending", 2, root(), settings("Pending", now_), request("Pending"), ahead,
         {46, nullptr, 0}, none, 46, 2, "Pending", kept, {}, "Waiting"},
        {"staging refused (14): stays pending", 2, root(), settings("Pending", retry), request("Pending"), ahead,
         {14, nullptr, 0}, none, 14, 2, "Pending", kept, {}, "Waiting"},
        {"StageImmediately, staging failed (41): failure with its code", 2, root(), settings("Pending", now_),
         request("Pending"), ahead, {41, "StageFailed", 0}, none, 41, 3, "ScheduleFailed", "FileCopyError",
         {"FileCopyError"}, "Missed"},
        {"StageImmediately, a failure without message id: state 3, nothing written", 2, root(),
         settings("Pending", now_), request("Pending"), ahead, {1, "StageFailed", 0}, none, 1, 3, "StageFailed", kept,
         {}, "Missed"},
        {"retry option, staging failed (41): retried at the time", 2, root(), settings("Pending", retry),
         request("Pending"), ahead, {41, "Scheduled", 0}, none, 41, 5, "Scheduled", kept, {}, "Waiting"},
        {"no option at all is the retry option", 2, root(), settings("Pending", ""), request("Pending"), ahead,
         {41, "Scheduled", 0}, none, 41, 5, "Scheduled", kept, {}, "Waiting"},
        {"along with the deploy, ahead: waits in 4", 2, root(), settings("Pending", along), request("Pending"), ahead,
         none, none, 1, 4, "Pending", kept, {}, "Waiting"},
        {"along with the deploy at the time: a refused deploy still completes", 2, root(),
         settings("Pending", along), request("Pending"), arrived, none, {14, nullptr, 0}, 14, 8, "Pending", kept, {},
         "Completed"},

        // 4 and 5: stage and deploy at the time.
        {"4 at the time: the deploy (staging inside) runs", 4, root(), settings("Pending", along), request("Pending"),
         arrived, none, {33, "InstalledPendingReboot", 0}, 33, 8, "InstalledPendingReboot", kept, {}, "Completed"},
        {"5 at the time, deploy refused (14): back to 4", 5, root(), settings("Scheduled", retry),
         request("Scheduled"), arrived, none, {14, nullptr, 0}, 14, 4, "Scheduled", kept, {}, "Waiting"},
        {"5 at the time, deploy refused (46): back to 4", 5, root(), settings("Scheduled", retry),
         request("Scheduled"), arrived, none, {46, nullptr, 0}, 46, 4, "Scheduled", kept, {}, "Waiting"},
        {"4 at the time, the request failed meanwhile: [58]", 4, root(), settings("StageFailed", along),
         request("StageFailed"), arrived, none, none, 1, 3, "StageFailed", kept, {"ScheduleMissed"}, "Missed"},
        {"4 ahead: waiting", 4, root(), settings("Pending", along), request("Pending"), ahead, none, none, 1, 4,
         "Pending", kept, {}, "Waiting"},
        {"4 passed: failure 58", 4, root(), settings("Pending", along), request("Pending"), passed, none, none, 1, 3,
         "ScheduleFailed", "ScheduleMissed", {"ScheduleMissed"}, "Missed"},
        {"5 ahead, an on-demand deploy ran: [58]", 5, root(), settings("Scheduled", retry), request("Installing"),
         ahead, none, none, 1, 3, "Scheduled", kept, {"ScheduleMissed"}, "Missed"},

        // 6: the deploy at the time.
        {"6 ahead, an on-demand deploy ran: [58], the request left", 6, root(), settings("Scheduled", now_),
         request("Installing"), ahead, none, none, 1, 3, "Scheduled", kept, {"ScheduleMissed"}, "Missed"},
        {"6 ahead, no InstallState: [58]", 6, root(), settings("Scheduled", now_), request(kNoInstallState), ahead, none,
         none, 1, 3, "Scheduled", kept, {"ScheduleMissed"}, "Missed"},
        {"6 ahead, \"pending\" in lower case is not Pending: [58]", 6, root(), settings("Scheduled", now_),
         request("pending"), ahead, none, none, 1, 3, "Scheduled", kept, {"ScheduleMissed"}, "Missed"},
        {"6 ahead, the baseline changed on demand: [58]", 6, root(), settings("Scheduled", now_),
         request("Scheduled", "http://media.example/isos/other.iso"), ahead, none, none, 1, 3, "Scheduled", kept,
         {"ScheduleMissed"}, "Missed"},
        {"6 ahead, staged: waiting", 6, root(), settings("Scheduled", now_), request("Staged"), ahead, none, none, 1,
         6, "Scheduled", kept, {}, "Waiting"},
        {"6 ahead, Pending: waiting", 6, root(), settings("Scheduled", now_), request("Pending"), ahead, none, none,
         1, 6, "Scheduled", kept, {}, "Waiting"},
        {"6 passed: failure 58", 6, root(), settings("Scheduled", now_), request("Scheduled"), passed, none, none, 1,
         3, "ScheduleFailed", "ScheduleMissed", {"ScheduleMissed"}, "Missed"},
        {"6 at the time: deployed", 6, root(), settings("Scheduled", now_), request("Scheduled"), arrived, none,
         {33, "InstalledPendingReboot", 0}, 33, 8, "InstalledPendingReboot", kept, {}, "Completed"},
        {"6 at the time, a self-update: in progress", 6, root("ZKKembra", "AutoDeployReboot", true),
         settings("Staged", now_), request("Scheduled"), arrived, none, {0, "Installing", 0}, 0, 7, "Installing",
         kept, {}, "In Progress"},
        {"6 at the time, deploy refused (46): back to 6", 6, root(), settings("Scheduled", now_),
         request("Scheduled"), arrived, none, {46, nullptr, 0}, 46, 6, "Scheduled", kept, {}, "Waiting"},
        {"6 at the time, the administrator's baseline differs only in case: deployed", 6,
         root("OS Administrator", "AutoDeploy"), settings("Scheduled", now_),
         request("Scheduled", "HTTP://MEDIA.example/isos/BP-2026.iso"), arrived, none, {33, "Activated", 0}, 33, 8,
         "Activated", kept, {}, "Completed"},
        {"6 at the time, another requestor's baseline changed: failure 58", 6,
         root("OS Administrator", "AutoDeployReboot"), settings("Scheduled", now_),
         request("Scheduled", "http://media.example/isos/other.iso"), arrived, none, none, 1, 3, "ScheduleFailed",
         "ScheduleMissed", {"ScheduleMissed"}, "Missed"},
        {"6 at the time, the appliance's baseline changed: deployed all the same", 6, root(),
         settings("Scheduled", now_), request("Scheduled", "http://media.example/isos/other.iso"), arrived, none,
         {33, "InstalledPendingReboot", 0}, 33, 8, "InstalledPendingReboot", kept, {}, "Completed"},
        {"6 at the time, the request is installing: [58]", 6, root(), settings("Installing", now_),
         request("Installing"), arrived, none, none, 1, 3, "Installing", kept, {"ScheduleMissed"}, "Missed"},
        // Mended: a schedule time that stops parsing is no time at all.
        {"6, the schedule time emptied: failure 60, no deploy", 6, root(), settings("Scheduled", now_, ""),
         request("Scheduled"), arrived, none, none, 1, 3, "ScheduleFailed", "InvalidScheduleTime",
         {"InvalidScheduleTime"}, "Missed"},
        {"4, the schedule time garbled: failure 60, no deploy", 4, root(), settings("Pending", along, "garbage"),
         request("Pending"), arrived, none, none, 1, 3, "ScheduleFailed", "InvalidScheduleTime",
         {"InvalidScheduleTime"}, "Missed"},

        // States without work.
        {"7: in progress", 7, root(), settings("Installing", now_), request("Installing"), arrived, none, none, 0, 7,
         "Installing", kept, {}, "In Progress"},
        {"8: nothing to do", 8, root(), settings("Activated", now_), request("Activated"), arrived, none, none, 0, 8,
         "Activated", kept, {}, "Completed"},
        {"3: nothing to do", 3, root(), settings("ScheduleFailed", now_), request("ScheduleFailed"), passed, none,
         none, 0, 3, "ScheduleFailed", kept, {}, "Missed"},
        {"1: nothing to do", 1, root(), settings("Idle", now_), request("Idle"), arrived, none, none, 0, 1, "Idle",
         kept, {}, "Idle"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The pages and the clock have to be ready before the cache is filled from them. The
        // schedule state goes in after the sync, so the row's number is the one the command starts
        // from.
        seed(r.root, r.settings, r.request);
        clockTo(r.clock);
        CRISInterface ris(*adapter_, false);
        ASSERT_EQ(ris.syncFromRIS(true, true, false, false), 0);
        ris.setScheduleState(r.state);
        // Read after seeding and before the run, to serve as the expected value in rows that say
        // the message id is kept.
        const std::string messageBefore = document(kSettings)["MessageID"].asString();

        auto scripted = [&](const Script& s) {
            // The script is captured by copy because the effect runs long after this lambda has
            // returned. The cache is captured by reference, and it lives until the end of the row.
            return QSharedPointer<ScriptedCommand>(new ScriptedCommand(s.code, [&, s] {
                if (s.requestStatus) {
                    // The status is written through the same cache the schedule command uses, so
                    // the command sees it as the sub-command's own result. A failed assertion here
                    // leaves only the effect, not the whole test.
                    ASSERT_EQ(ris.setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, s.requestStatus), 0);
                }
                // Moving the clock inside the effect stands for a sub-command that takes long: 40
                // * 60 lets staging that began 5 minutes ahead end 40 minutes after the schedule
                // time.
                if (s.clockAfter)
                    clockTo(s.clockAfter);
                if (s.stops)
                    CStopRequest::request();
            }));
        };
        const QSharedPointer<ScriptedCommand> stage = scripted(r.stage);
        const QSharedPointer<ScriptedCommand> deploy = scripted(r.deploy);
        CScheduleCommandExecutor command(true, false, ris, stage, deploy, false);
        LogCapture log;
        EXPECT_EQ(command.execute(), r.result) << log.records().toStdString();
        // A row may have asked for a stop. The flag is shared by the whole process and would hold
        // back the deploy in the rows after it.
        CStopRequest::flag = false;

        EXPECT_EQ(ris.getScheduleState(), r.after);
        // Counts are checked as well as codes, so a sub-command that runs twice, or runs without
        // need, is noticed even when the final state is right.
        EXPECT_EQ(stage->runs, r.stage.code < 0 ? 0 : 1);
        EXPECT_EQ(deploy->runs, r.deploy.code < 0 ? 0 : 1);
        const Json::Value page = document(kSettings);
        EXPECT_EQ(page["RequestStatus"].asString(), r.requestStatus);
        EXPECT_EQ(page["MessageID"].asString(), *r.messageId ? r.messageId : messageBefore);
        EXPECT_EQ(idsOf(page["AdditionalMessageIDs"]), r.ids);
        // Without a Schedule object there is no place for a status, and the command must not
        // create the object only to write one.
        if (r.scheduleStatus) {
            EXPECT_EQ(page["Schedule"]["ScheduleStatus"].asString(), r.scheduleStatus);
        } else {
            EXPECT_FALSE(page.isMember("Schedule")) << page["Schedule"];
        }
        // Only a deploy that ran in this row and ended in state 7 logs the line; a row that starts
        // in 7 has nothing to report.
        if (r.deploy.code >= 0 && r.after == 7) {
            EXPECT_TRUE(log.has("INFO", QStringLiteral("This is self update case, deploy is in progress.")));
        }
        // The records that say the schedule cannot be honoured are errors.
        EXPECT_EQ(recordsHolding(log.text(), QStringLiteral("Unable to honor the schedule request")),
                  recordsHolding(log.text(), QStringLiteral("Unable to honor the schedule request"), "ERROR"));
    }
}

TEST_F(ScheduleCommandSim, WithoutTheProcessorsClockNothingArrivesOrPassesAndAPendingScheduleStillStages)
{
    // The pauses between the tries run on this clock, so a row does not really wait. It is shared
    // by the rows, which is why its list of sleeps is cleared in each.
    FakeClock clock;
    struct Row
    {
        const char* what;
        int state;
        std::string settings;
        // One reading of the clock takes up to three tries, so 3 makes one reading fail and 6
        // makes two fail.
        int failedReads;
        int stageRuns;
        int after;
        int result;
    } rows[] = {
        {"6 with the time long passed: still waiting", 6, settings("Scheduled", "StageImmediately"), 3, 0, 6, 1},
        {"4 with the time long passed: still waiting", 4, settings("Pending", "StageAlongWithDeploy"), 3, 0, 4, 1},
        {"2: stages, then waits in 6 without a second reading", 2, settings("Pending", "StageImmediately"), 6, 1, 6,
         33},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seed(root(), r.settings, request("Staged"));
        CRISInterface ris(*adapter_, false);
        ASSERT_EQ(ris.syncFromRIS(true, true, false, false), 0);
        ris.setScheduleState(r.state);
        // Scripted after the sync, so that the failing answers are left for the readings the
        // command itself makes.
        failNext("GET", kDateTime, 503, "", r.failedReads);
        clock.sleeps.clear();
        const QSharedPointer<ProbeExecutor> stage(new ProbeExecutor(true, false, nullptr, 33));
        const QSharedPointer<ProbeExecutor> deploy(new ProbeExecutor(true, false, nullptr, 33));
        CScheduleCommandExecutor command(true, false, ris, stage, deploy, false);
        LogCapture log;
        EXPECT_EQ(command.execute(), r.result) << log.records().toStdString();
        CStopRequest::flag = false;
        EXPECT_EQ(ris.getScheduleState(), r.after);
        EXPECT_EQ(stage->runs, r.stageRuns);
        // The deploy must never run here: without a time, nothing shows that the schedule time has
        // arrived.
        EXPECT_EQ(deploy->runs, 0);
        QList<int> waits;
        // Three tries have two pauses between them and none after the last, so 3 failed reads give
        // 2 waits and 6 give 4.
        for (int i = 0; i < r.failedReads / 3 * 2; ++i)
            waits << 10000;
        EXPECT_EQ(clock.sleeps, waits) << "three tries ten seconds apart, for each reading";
        // The empty brackets show that the clock's value stayed empty. The command logs that and
        // carries on with the state it has.
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Vsk DateTime [] is not valid at this moment.")))
            << log.records().toStdString();
        // An unreadable clock must not be taken for a late one, since that would end a schedule
        // that may still be good.
        EXPECT_FALSE(log.holds(QStringLiteral("Scheduled time passed"))) << log.records().toStdString();
    }
}

TEST_F(ScheduleCommandSim, TheWaitTheArrivalAndThePassingAreLoggedInWholeMinutesOnAClockStandingStill)
{
    // The difference is cut to whole minutes towards zero. At -59 s it is 0, which already counts
    // as arrived. At 959 s it is 15 and still counts, and at 960 s it is 16 and the time has
    // passed. The log gives the minutes left, so they are negative after the schedule time.
    struct Row
    {
        int clock; // seconds from the schedule time
        bool deploys;
        const char* logged;
    } rows[] = {
        {-5 * 60, false, "Waiting .... 5 minutes left for schedule time."},
        {-59, true, "Schedule time arrived with 0 minutes difference in scheduled time."},
        {15 * 60 + 59, true, "Schedule time arrived with -15 minutes difference in scheduled time."},
        {16 * 60, false, "Scheduled time passed by 16 minutes."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.logged);
        seed(root(), settings("Pending", "StageAlongWithDeploy"), request("Pending"));
        Json::Value clock;
        clock["set"] = clockAt(r.clock);
        // The clock is frozen because these cases sit right on the edges: one second of running
        // time would turn 15:59 into 16:00 and change the outcome.
        clock["freeze"] = true;
        sim_->command("clock", clock);
        CRISInterface ris(*adapter_, false);
        ASSERT_EQ(ris.syncFromRIS(true, true, false, false), 0);
        // In state 4 the deploy is the sub-command run at the time, so its count alone shows
        // whether the time was taken as arrived.
        ris.setScheduleState(4);
        const QSharedPointer<ProbeExecutor> stage(new ProbeExecutor(true, false, nullptr, 33));
        // The deploy answers with a refusal, which makes no difference here: only the run and the
        // logged line are checked.
        const QSharedPointer<ProbeExecutor> deploy(new ProbeExecutor(true, false, nullptr, 14));
        CScheduleCommandExecutor command(true, false, ris, stage, deploy, false);
        LogCapture log;
        command.execute();
        EXPECT_TRUE(log.has("INFO", QString::fromLatin1(r.logged))) << log.records().toStdString();
        EXPECT_EQ(deploy->runs, r.deploys ? 1 : 0);
    }
}
