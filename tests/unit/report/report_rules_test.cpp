// The status report's rules as tables: the report line, the countdown of a
// waiting schedule, the inventory format of a request status, the advice of
// a mode and state (with the readers each rule may ask), and the split of
// inventory components by kind.
#include "crizeredreport.h"

#include "constants.h"
#include "logcapture.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Spells out the fill of a report line, so a row shows how many dots are missing up to the label's
// 40 columns.
QString dots(int n)
{
    return QString(n, QLatin1Char('.'));
}

QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

// Label and value are each filled to 40 columns: "Mode of Operation" has 17 characters and gets 23
// dots, "autodeploy" has 10 and gets 30 blanks. Blanks that belong to the label count as text, so
// 30 of them leave room for 10 dots.
TEST(ReportLine, PadsTheLabelWithDotsAndTheValueWithBlanksAndNeverCuts)
{
    // At 45 and 41 characters both are over the 40 columns, so they must come out whole and
    // without fill.
    const QString longLabel(45, QLatin1Char('L'));
    const QString longValue(41, QLatin1Char('v'));
    struct Row
    {
        QString label;
        QString value;
        QString line;
    };
    // The row with "%2" and "%1" guards the way the line is put together: chained QString::arg
    // calls would take markers in an inserted label for places of their own.
    const Row rows[] = {
        {"Mode of Operation", "autodeploy", "Mode of Operation" + dots(23) + ": autodeploy" + blanks(30)},
        {"", "", dots(40) + ": " + blanks(40)},
        {blanks(30), "b", blanks(30) + dots(10) + ": b" + blanks(39)},
        {longLabel, longValue, longLabel + ": " + longValue},
        // Texts holding markers are shown as they are.
        {"a%2", "%1 b", "a%2" + dots(37) + ": %1 b" + blanks(36)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CRIZeredReport::reportLine(r.label, r.value), r.line) << r.label.toStdString();
}

// The difference is cut to whole minutes before a text is chosen. So 59 s ahead is 0, which
// already reads as passed, and 60 s ahead is the first value that reads as remaining. On the other
// side 15:59 is still 15 and within the window, while 16:00 is missed.
TEST(ScheduleCountdown, MinutesRemainingPassedWithinTheWindowOrMissed)
{
    const QString at = QStringLiteral("2024-05-01T12:00:00Z");
    // These endings start after the number; each row puts the status, " (" and the count in front.
    const QString remaining = QStringLiteral(" minutes remaining until deployment)");
    const QString passed = QStringLiteral(
        " minutes have passed since the scheduled time, schedule will be executed in next polling interval)");
    // The missed text replaces the whole line, so it carries neither the status nor a count.
    const QString missed = QStringLiteral(
        "Missed (More than 15 minutes have passed since the scheduled time, schedule could not be honored)");
    struct Row
    {
        const char* what;
        QString status;
        QString scheduled;
        QString now;
        QString text;
    };
    // In the offsets row 21:00 at +09:00 is 12:00 UTC, so 11:58 leaves 2 minutes. In the
    // milliseconds row 2 min 59.75 s are left, which is cut to 2, not rounded to 3. A time that
    // cannot be read gives a difference of 0, which shows as passed and not as missed.
    const Row rows[] = {
        {"59 s ahead", "Waiting", at, "2024-05-01T11:59:01Z", "Waiting (0" + passed},
        {"60 s ahead", "Waiting", at, "2024-05-01T11:59:00Z", "Waiting (1" + remaining},
        {"a day ahead", "Waiting", at, "2024-04-30T12:00:00Z", "Waiting (1440" + remaining},
        {"at the time", "Waiting", at, at, "Waiting (0" + passed},
        {"15:59 past", "Waiting", at, "2024-05-01T12:15:59Z", "Waiting (15" + passed},
        {"16 min past", "Waiting", at, "2024-05-01T12:16:00Z", missed},
        {"the status keeps its case", "waiting", at, "2024-05-01T11:58:00Z", "waiting (2" + remaining},
        {"offsets", "Waiting", "2024-05-01T21:00:00+09:00", "2024-05-01T11:58:00Z", "Waiting (2" + remaining},
        {"milliseconds", "Waiting", at, "2024-05-01T11:57:00.250Z", "Waiting (2" + remaining},
        {"the current time unreadable", "Waiting", at, "", "Waiting (0" + passed},
        {"the scheduled time unreadable", "Waiting", "tomorrow", "2024-05-01T11:00:00Z", "Waiting (0" + passed},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CRIZeredReport::scheduleCountdown(r.status, r.scheduled, r.now), r.text) << r.what;
}

// Staged, Installing and Scheduled give 0, states before or without a finished stage give -1, and
// the rest gives 1, the empty and the unknown status included. A new status therefore falls into 1
// unless a rule is added for it.
TEST(InventoryFormat, FollowsTheRequestStatusInAnyCase)
{
    // The empty first entry shows that the whole list is searched, and the lower-case id that its
    // case does not matter. The id turns Scheduled from 0 to -1 but leaves Activated at 1.
    const QStringList retry{QStringLiteral(""), QStringLiteral("retrystageatscheduletime")};
    struct Row
    {
        QString status;
        QStringList ids;
        int format;
    };
    // clang-format off
    const Row rows[] = {
        {"Staged", {}, 0},       {"staged", {}, 0},          {"Installing", {}, 0},
        {"Scheduled", {}, 0},    {"Scheduled", retry, -1},   {"Idle", {}, -1},
        {"Pending", {}, -1},     {"Staging", {}, -1},        {"StageFailed", {}, -1},
        {"scheduleFAILED", {}, -1}, {"InstalledPendingReboot", {}, 1}, {"Activated", retry, 1},
        {"ActivateFailed", {}, 1},  {"", {}, 1},               {"Unknown", {}, 1},
    };
    // clang-format on
    for (const Row& r : rows)
        EXPECT_EQ(CRIZeredReport::inventoryFormatFor(r.status, r.ids), r.format) << r.status.toStdString();
}

namespace {

// Set as the advice before the call; if it is still there afterwards, no rule wrote the text,
// which an empty string could not show.
const QString kUntouched = QStringLiteral("<untouched>");
const QString kToolRunning = QStringLiteral(
    "An instance of BXM is found to be running. Stage/Deploy operation cannot be performed when BXM is running.");

// One case of the advice table. The defaults describe an ordinary on-demand request in the online
// environment with the service running, so a row names just the inputs its rule depends on. The
// member untouched is the expected return value, not a statement about the text.
struct AdviceRow
{
    const char* what;
    QString state;
    QString mode = QStringLiteral("OnDemand");
    QString requestor = QStringLiteral("OS Administrator");
    QString scheduledStatus;
    QStringList ids;
    bool serviceRunning = true;
    QString verify = QStringLiteral("autoVerify");
    QString resolution = QStringLiteral("Stage the baseline again.");
    QString operationMode = QStringLiteral("Online");
    bool offline = false;
    bool deployGone = false;
    // Expected: the result, the advice, the readers asked ("s" service,
    // "v" Verify, "r" resolution, "d" whether the deploy has gone).
    bool untouched = false;
    QString advice;
    // Letters are added in the order of the calls, so a reader asked twice or out of turn fails
    // the comparison as well. Empty means that the rule must decide without any reader.
    std::string asked;
};

// Fills in what each row needs; the rest keeps the defaults of the struct.
AdviceRow row(const char* what, const QString& state, const QString& advice)
{
    AdviceRow r;
    r.what = what;
    r.state = state;
    r.advice = advice;
    return r;
}

// Changes a copy and returns it, so a row can be written as one expression inside the const array.
template <typename Change>
AdviceRow with(AdviceRow r, Change change)
{
    change(r);
    return r;
}

} // namespace

// The rules are tried in order and the first match ends the search. The number in a row's name is
// its rule's place in that order, and many rows hold inputs that would fit a later rule too, so
// moving a rule shows up here.
TEST(Advice, TheFirstMatchingRuleDecidesAndAsksOnlyWhatItNeeds)
{
    const QString offline = QStringLiteral(
        "Mode is recognised as Offline, but the Environment is Online. \"stage\", \"deploy\" and \"deployreboot\" "
        "commands are not allowed.");
    const QString wait =
        QStringLiteral("Wait for the service to start the operation or execute any command to update the Status");
    const QString import = QStringLiteral(
        "To perform the firmware updates import the server to Kembra or use Vsk Hublane. If imported into Kembra "
        "create a server profile with a firmware baseline and apply the profile to the server.");
    const QString notRunning = QStringLiteral(
        "Currently KRT Service is not running, KRT service must be running at the scheduled time for deployment to "
        "happen.");
    const QString applianceMode = QStringLiteral(
        "Current mode is not supported for schedule, please make sure that mode is changed to AutoDeployReboot "
        "before schedule time.");
    const QString autoMode =
        QStringLiteral("Current mode is not supported for schedule, please make sure that mode is changed to "
                       "AutoDeploy/AutoDeployReboot before schedule time.");
    const QString stageOrDeploy =
        QStringLiteral("Execute \"stage\" or \"deploy\" or \"deployreboot\" command to stage or deploy the components");
    const QString deploy = QStringLiteral("Execute \"deploy\" or \"deployreboot\" command to deploy the components");
    const QString activate = QStringLiteral(
        "Execute \"activate\" or \"deployreboot\" command to reboot the system to activate the components");
    const QString none = QStringLiteral("None");
    // Rules 4 to 8 need a scheduled status that is waiting. Its count plays no part in the advice.
    const QString waiting = QStringLiteral("Waiting (3 minutes remaining until deployment)");
    // Written in lower case here, as the retry id is in the inventory test, to pin down that ids
    // are found in any case.
    const QStringList toolIds{QStringLiteral("bxmrunninginstancefound")};
    const QStringList retryIds{QStringLiteral("RetryStageAtScheduleTime")};

    // Builds the rows for a waiting schedule, rules 4 to 8. Each expects "s" because the service
    // is asked about first: a stopped service outranks the mode and the running tool, as the
    // second row for rule 4 shows with the tool's id present.
    const auto schedule = [&](const char* what, const QString& state, const QString& mode, const QString& requestor,
                              bool running, const QStringList& ids, const QString& advice) {
        return with(row(what, state, advice), [&](AdviceRow& r) {
            r.mode = mode;
            r.requestor = requestor;
            r.scheduledStatus = waiting;
            r.serviceRunning = running;
            r.ids = ids;
            r.asked = "s";
        });
    };
    const AdviceRow rows[] = {
        with(row("1: offline operation mode online, before the idle rule", "Idle", offline),
             [](AdviceRow& r) { r.operationMode = "offline"; }),
        with(row("1: offline operation mode in the offline environment", "Idle", import),
             [](AdviceRow& r) {
                 // In the offline environment an offline operation mode is no conflict, so rule 1
                 // lets the row pass and the idle rules decide; the requestor is neither the
                 // appliance nor the hub, which leaves rule 3.
                 r.operationMode = "Offline";
                 r.offline = true;
             }),
        with(row("2: idle, the appliance in any case", "Idle", wait), [](AdviceRow& r) { r.requestor = "zkkembra"; }),
        with(row("2: idle, the hub", "Idle", wait), [](AdviceRow& r) { r.requestor = "VSK HUBLANE"; }),
        row("3: idle, another requestor", "Idle", import),
        schedule("4: pending, waiting, no service", "Pending", "AutoDeploy", "OS Administrator", false, {}, notRunning),
        schedule("4: scheduled without retry, no service", "Scheduled", "AutoDeploy", "OS Administrator", false,
                 toolIds, notRunning),
        schedule("5: the appliance in a mode other than autodeployreboot", "Pending", "AutoDeploy", "ZKKembra", true,
                 {}, applianceMode),
        schedule("6: another requestor in a mode without deploys", "Pending", "autostage", "OS Administrator", true, {},
                 autoMode),
        schedule("7: a fitting mode, the tool running", "Pending", "AUTODEPLOY", "OS Administrator", true, toolIds,
                 kToolRunning),
        schedule("7: the appliance in autodeployreboot, the tool running", "Scheduled", "AutoDeployReboot", "zkkembra",
                 true, toolIds, kToolRunning),
        schedule("8: a fitting mode, nothing in the way", "Pending", "autodeployreboot", "OS Administrator", true, {},
                 none),
        with(row("9: pending, not waiting, on demand", "Pending", stageOrDeploy),
             [](AdviceRow& r) { r.scheduledStatus = "Missed"; }),
        with(row("10: pending, another mode, the tool running", "Pending", kToolRunning),
             [&](AdviceRow& r) {
                 // The mode has to differ from the default: on demand, rule 9 would answer first
                 // and the running tool would not be mentioned.
                 r.mode = "AutoDeploy";
                 r.ids = toolIds;
             }),
        with(row("11: scheduled, not waiting, another mode", "Scheduled", none),
             [](AdviceRow& r) { r.mode = "AutoStage"; }),
        row("12: staging", "Staging", "Staging is in progress and will take several minutes to complete"),
        with(row("13: staged, autostage", "Staged", deploy), [](AdviceRow& r) { r.mode = "AUTOSTAGE"; }),
        with(row("14: staged, another mode, the tool running", "Staged", kToolRunning),
             [&](AdviceRow& r) {
                 // With AutoStage rule 13 would answer before the tool's id is looked at, so
                 // another mode is needed to reach rule 14.
                 r.mode = "AutoDeploy";
                 r.ids = toolIds;
             }),
        with(row("15: staged, another mode", "Staged", none), [](AdviceRow& r) { r.mode = "AutoDeployReboot"; }),
        with(row("states compare exactly: staged in lower case", "staged", kUntouched),
             [](AdviceRow& r) { r.mode = "AutoStage"; }),
        with(row("16: installing", "Installing",
                 "Deploy is in progress, user needs to wait for the operation to complete"),
             [](AdviceRow& r) { r.asked = "d"; }),
        with(row("16: installing, its deploy gone", "Installing", DEPLOY_PROCESS_GONE),
             [](AdviceRow& r) {
                 // The state stays Installing when the deploy process has gone, so the reader's
                 // answer is what separates this advice from the request to wait.
                 r.deployGone = true;
                 r.asked = "d";
             }),
        with(row("17: installed, autodeploy", "InstalledPendingReboot", activate),
             [](AdviceRow& r) { r.mode = "autodeploy"; }),
        with(row("18: installed, autodeployreboot", "InstalledPendingReboot", none),
             [](AdviceRow& r) { r.mode = "AutoDeployReboot"; }),
        with(row("19: activating, not on demand", "Activating", none), [](AdviceRow& r) { r.mode = "AutoStage"; }),
        with(row("20: activating on demand, automatic verification", "Activating",
                 "Verification is automatic, user needs to wait until the state moves to Activated"),
             [](AdviceRow& r) {
                 // Capitals show that the verify setting is compared in any case.
                 r.verify = "AUTOVERIFY";
                 r.asked = "v";
             }),
        with(row("21: activating on demand, other verification", "Activating",
                 "Execute verify command after the system gets rebooted"),
             [](AdviceRow& r) {
                 // This value contains "AutoVerify", so it also shows that the setting is compared
                 // as a whole and not searched for the word.
                 r.verify = "noAutoVerify";
                 r.asked = "v";
             }),
        row("22: activated", "Activated", "None. Activation is complete and node is updated with the current baseline"),
        with(row("23: stage failed", "StageFailed", "Stage the baseline again."), [](AdviceRow& r) { r.asked = "r"; }),
        with(row("23: install failed", "InstallFailed", "Stage the baseline again."),
             [](AdviceRow& r) { r.asked = "r"; }),
        with(row("23: activate failed", "ActivateFailed", "Stage the baseline again."),
             [](AdviceRow& r) { r.asked = "r"; }),
        with(row("23: scheduled with retry, waiting too", "Scheduled", "Stage the baseline again."),
             [&](AdviceRow& r) {
                 // The retry id turns a scheduled state into a failure and outranks the waiting
                 // rules: the resolution is asked for ("r"), the service is not.
                 r.ids = retryIds;
                 r.scheduledStatus = waiting;
                 r.asked = "r";
             }),
        with(row("23: schedule failed without a resolution", "ScheduleFailed", kUntouched),
             [](AdviceRow& r) {
                 // An empty resolution is the one row that returns true. The unknown states also
                 // leave the advice alone but return false, so a caller can tell a failure without
                 // advice from a state without a rule.
                 r.resolution = "";
                 r.untouched = true;
                 r.asked = "r";
             }),
        row("24: another state", "Uninitialized", kUntouched),
    };
    for (const AdviceRow& r : rows) {
        // Adds the row's name to the failures below, which otherwise would all point to the same
        // lines.
        SCOPED_TRACE(r.what);
        std::string asked;
        CRIZeredReport::AdviceInputs in;
        in.offlineEnvironment = r.offline;
        in.mode = r.mode;
        in.requestor = r.requestor;
        in.operationMode = r.operationMode;
        in.state = r.state;
        in.scheduledStatus = r.scheduledStatus;
        in.additionalIds = r.ids;
        // The readers are passed as functions so that the rules can leave them uncalled. Each one
        // notes its letter before it answers; they refer to this round's row and string, which
        // outlive the call.
        in.serviceRunning = [&] {
            asked += "s";
            return r.serviceRunning;
        };
        in.verify = [&] {
            asked += "v";
            return r.verify;
        };
        in.failureResolution = [&] {
            asked += "r";
            return r.resolution;
        };
        in.deployGone = [&] {
            asked += "d";
            return r.deployGone;
        };
        QString advice = kUntouched;
        EXPECT_EQ(CRIZeredReport::adviceFromModeAndState(in, advice), r.untouched);
        EXPECT_EQ(advice, r.advice);
        // A rule that gives the right text after asking too much still fails here.
        EXPECT_EQ(asked, r.asked);
    }
}

// Software and drivers go to the first list, firmware to the second, each with the kind compared
// in any case. Another kind, the empty one included, goes to neither list and leaves a log line
// with the file name.
TEST(InventoryKinds, SoftwareAndDriversApartFromFirmwareAsTextCopiesOtherKindsLogged)
{
    // Has to exist before createTypeList runs, since the checks at the end read the lines it
    // captured.
    LogCapture log;
    const QSharedPointer<CHIntent> document = CHIntent::toHIntentFromJson(QStringLiteral(R"({"List": [
        {"ComponentFileName": "a.zip", "ComponentType": "Software", "ComponentName": "A", "RebootRequired": true},
        {"ComponentFileName": "b.bin", "ComponentType": "FIRMWARE", "VersionInBaseline": "2.0"},
        {"ComponentFileName": "c.vib", "ComponentType": "driver", "InstalledVersion": "7"},
        {"ComponentFileName": "d.bin", "ComponentType": "BIOS"},
        {"ComponentFileName": "e.bin", "ComponentType": ""}]})"));
    // toHIntentFromJson gives a pointer that may be null; stop before it is dereferenced.
    ASSERT_TRUE(document);
    bool ok = false;
    QList<QSharedPointer<CHIntent>> software;
    QList<QSharedPointer<CHIntent>> firmware;
    CRIZeredReport::createTypeList(document->ghl(QStringLiteral("List"), ok), software, firmware);

    // Shows each component as "name=value" in the order of its members. The mark "<not text>"
    // appears when a value cannot be read as text, so the result also proves that the boolean
    // RebootRequired was copied as the text "true".
    const auto show = [](const QList<QSharedPointer<CHIntent>>& list) {
        QStringList out;
        for (const QSharedPointer<CHIntent>& c : list) {
            QStringList members;
            for (const QString& name : c->getMemberList()) {
                bool textOk = false;
                const QString value = c->gs(name, textOk);
                members << name + "=" + value + (textOk ? "" : "<not text>");
            }
            out << members.join(QLatin1Char(' '));
        }
        return out;
    };
    // Members the input did not have are still present in the copies, as empty texts. These three
    // are missing from both a.zip and b.bin; c.vib has an installed version, so its line is
    // written out in full.
    const QString rest = QStringLiteral("DeploymentResult= InstalledVersion= PreviousInstalledVersion= ");
    // Input order is kept inside a list, and ComponentType is not among the copied members.
    EXPECT_EQ(show(software),
              QStringList({"ComponentFileName=a.zip ComponentName=A " + rest + "RebootRequired=true VersionInBaseline=",
                           "ComponentFileName=c.vib ComponentName= DeploymentResult= InstalledVersion=7 "
                           "PreviousInstalledVersion= RebootRequired= VersionInBaseline="}));
    EXPECT_EQ(show(firmware), QStringList({"ComponentFileName=b.bin ComponentName= " + rest
                                           + "RebootRequired= VersionInBaseline=2.0"}));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Component d.bin is not Software or Driver or Firmware")));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Component e.bin is not Software or Driver or Firmware")));
    // The count of 2 shows that no such line was written for the three components that were sorted
    // into a list.
    EXPECT_EQ(log.count(QStringLiteral("is not Software or Driver or Firmware")), 2) << log.records().toStdString();
}
