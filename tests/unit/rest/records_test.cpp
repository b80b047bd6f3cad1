// The namespace records: found by name, copied deep, and the validity rules
// of the root, Settings and task-settings pages with what they log and print.
#include "ckmbtasksettingsns.h"
#include "coperatingsystemsettingsns.h"
#include "crizereddeployresultns.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "crizeredsysteminventoryns.h"
#include "ctasksettingsns.h"

#include "logrecords.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

QSharedPointer<CHIntent> parsed(const char* json)
{
    QSharedPointer<CHIntent> document = CHIntent::toHIntentFromJson(QString::fromUtf8(json));
    EXPECT_TRUE(document) << json;
    return document;
}

// Assigned as a page read assigns: through the intent's own assignment.
void assign(CHIntent& record, const char* json)
{
    if (QSharedPointer<CHIntent> document = parsed(json))
        record = *document;
}

template <typename Record>
Record recordOf(const char* json)
{
    Record record;
    assign(record, json);
    return record;
}

// "TYPE message" of every record logged.
std::vector<std::string> logged(const LogRecordCapture& log)
{
    std::vector<std::string> out;
    for (const LogRecord& record : log.records())
        out.push_back(s(record.type + QLatin1Char(' ') + record.message));
    return out;
}

// "TYPE message" as logged(): the logger cuts the message, from its own start.
std::string asLogged(const std::string& typeAndMessage)
{
    const QString text = QString::fromStdString(typeAndMessage);
    const int blank = text.indexOf(QLatin1Char(' '));
    return s(text.left(blank + 1) + LogRecordCapture::asLogged(text.mid(blank + 1)));
}

struct RuleCase
{
    const char* what;
    std::function<void(CHIntent&)> change;
    bool valid;
    std::vector<std::string> records; // "TYPE message", in order
    // The rules print nothing: a page is checked at every read, and the
    // refusal line names what it refused.
    std::string console;
    // The line that names the first refusal ("" checks only that a refused
    // record has one).
    std::string line = "";
};

// Runs each case on a fresh copy of BASE and compares result, log, console
// and the refusal's line for PAGE.
template <typename Record>
void runRuleCases(const Record& base, const std::vector<RuleCase>& cases, const QString& page)
{
    for (const RuleCase& c : cases) {
        Record record(base);
        c.change(record);
        const QString before = record.toJsonFromHIntent();
        LogRecordCapture log;
        testing::internal::CaptureStdout();
        recordchecks::Refusal refusal;
        const bool valid = record.isValid(&refusal);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(valid, c.valid) << c.what;
        EXPECT_EQ(refusal.failed(), !c.valid) << c.what;
        if (!c.line.empty()) {
            EXPECT_EQ(s(recordchecks::refusalLine(page, refusal)), c.line) << c.what;
        }
        std::vector<std::string> expected;
        for (const std::string& r : c.records)
            expected.push_back(asLogged(r));
        EXPECT_EQ(logged(log), expected) << c.what;
        EXPECT_EQ(console, c.console) << c.what;
        EXPECT_EQ(s(record.toJsonFromHIntent()), s(before)) << c.what << ": the rule changed the record";
    }
}

auto set(const char* member, QVariant value)
{
    return [member, value](CHIntent& r) {
        r.removeMember(QString::fromLatin1(member));
        switch (value.userType()) {
        case QMetaType::Int:
            r.amm(QString::fromLatin1(member), value.toInt());
            break;
        case QMetaType::Bool:
            r.amm(QString::fromLatin1(member), value.toBool());
            break;
        default:
            r.amm(QString::fromLatin1(member), value.toString());
        }
    };
}

auto drop(const char* member)
{
    return [member](CHIntent& r) { r.removeMember(QString::fromLatin1(member)); };
}

auto nothing()
{
    return [](CHIntent&) {};
}

const char* const kRoot = R"({"Mode": "OnDemand", "PollingIntervalInMinutes": 60,
    "StagingDirectory": "/tmp/krt/stagingdirectory", "OperationRequestor": "OS Administrator"})";

const char* const kSettings = R"({"UriBaseline": "None", "AdditionalBaseline": "None",
    "RequestStatus": "Idle", "OperationMode": "Online",
    "RebootOptions": {"Action": "IfNeeded", "DelaySeconds": 60, "RebootMessage": ""},
    "RebootAllowed": true})";

const std::string kModeRefusal =
    "Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot";
const std::string kStagingRefusal = "Invalid options: Staging directory path cannot be empty";
const std::string kUriRefusal = "Invalid options: Baselineuri value must start with http/https and end with .iso";
const std::string kLengthRefusal = "Invalid options: Maximum allowed length for rebootmessage is 256 characters";

} // namespace

TEST(NamespaceRecords, TheFactoryFindsEveryRecordClassByName)
{
    const std::vector<std::pair<QString, std::function<bool(CHIntent*)>>> classes = {
        {"CRIZeredNS", [](CHIntent* r) { return dynamic_cast<CRIZeredNS*>(r) != nullptr; }},
        {"CRIZeredSettingsNS", [](CHIntent* r) { return dynamic_cast<CRIZeredSettingsNS*>(r) != nullptr; }},
        {"CRIZeredSystemInventoryNS",
         [](CHIntent* r) { return dynamic_cast<CRIZeredSystemInventoryNS*>(r) != nullptr; }},
        {"CRIZeredDeployResultNS", [](CHIntent* r) { return dynamic_cast<CRIZeredDeployResultNS*>(r) != nullptr; }},
        {"CTaskSettingsNS", [](CHIntent* r) { return dynamic_cast<CTaskSettingsNS*>(r) != nullptr; }},
        {"COperatingSystemSettingsNS",
         [](CHIntent* r) { return dynamic_cast<COperatingSystemSettingsNS*>(r) != nullptr; }},
        {"CKMBTaskSettingsNS", [](CHIntent* r) { return dynamic_cast<CKMBTaskSettingsNS*>(r) != nullptr; }},
    };
    for (const auto& [name, isOfClass] : classes) {
        ASSERT_TRUE(CHIntent::isClassRegistered(name)) << s(name);
        std::unique_ptr<CHIntent> made(CHIntent::factory(name, false));
        ASSERT_TRUE(made) << s(name);
        EXPECT_TRUE(isOfClass(made.get())) << s(name);
        EXPECT_EQ(made->getName(), name);
        EXPECT_TRUE(made->getMemberList().isEmpty()) << s(name);
        // Registered for the factory, not for storage.
        EXPECT_FALSE(made->isActiveRecord()) << s(name);
    }
}

TEST(NamespaceRecords, CloneIsADeepCopyOfItsOwnClassAndInstanceAFreshOne)
{
    const char* const json = R"({"A": "x", "Nested": {"B": 1}, "List": [{"C": true}, {"C": false}]})";
    for (const QString name : {"CRIZeredNS", "CRIZeredSettingsNS", "CRIZeredSystemInventoryNS", "CTaskSettingsNS",
                               "COperatingSystemSettingsNS", "CKMBTaskSettingsNS", "CRIZeredDeployResultNS"}) {
        std::unique_ptr<CHIntent> source(CHIntent::factory(name, false));
        ASSERT_TRUE(source);
        assign(*source, json);
        const QString before = source->toJsonFromHIntent();

        std::unique_ptr<CHIntent> copy(source->clone());
        EXPECT_EQ(typeid(*copy), typeid(*source)) << s(name);
        EXPECT_EQ(s(copy->toJsonFromHIntent()), s(before));
        bool ok = false;
        copy->gh("Nested", ok)->amm("B", 2);
        copy->ghl("List", ok).first()->amm("C", false);
        copy->amm("A", "changed");
        EXPECT_EQ(s(source->toJsonFromHIntent()), s(before)) << s(name) << ": the clone shares with its source";

        std::unique_ptr<CHIntent> fresh(source->instance());
        EXPECT_EQ(typeid(*fresh), typeid(*source)) << s(name);
        EXPECT_EQ(fresh->getName(), name);
        EXPECT_TRUE(fresh->getMemberList().isEmpty()) << s(name);
    }
}

TEST(RootRule, ChecksEveryMemberAndLogsEachFailure)
{
    const std::vector<RuleCase> cases = {
        {"valid", nothing(), true, {}, ""},
        {"new record",
         [](CHIntent& r) { r.clearHIntent(); },
         false,
         {"INFO Unable to find polling interval in krt settings namespace",
          "INFO Unable to find Staging directory in krt settings namespace",
          "INFO Unable to find mode in krt namespace", "ERROR Unable to find OperationRequestor in zkkrt namespace"},
         "",
         "The Krt root page lacks PollingIntervalInMinutes; allowed 2 to 1440. Correct it with krt -set "
         "pollingintervalinminutes=..."},
        {"polling 1",
         set("PollingIntervalInMinutes", 1),
         false,
         {"INFO PollingIntervalInMinutes value 1 is invalid"},
         "",
         "The Krt root page holds PollingIntervalInMinutes 1; allowed 2 to 1440. Correct it with krt -set "
         "pollingintervalinminutes=..."},
        {"polling 2", set("PollingIntervalInMinutes", 2), true, {}, ""},
        {"polling 1440", set("PollingIntervalInMinutes", 1440), true, {}, ""},
        {"polling 1441",
         set("PollingIntervalInMinutes", 1441),
         false,
         {"INFO PollingIntervalInMinutes value 1441 is invalid"},
         ""},
        {"polling as text", set("PollingIntervalInMinutes", "30"), true, {}, ""},
        {"empty staging directory",
         set("StagingDirectory", ""),
         false,
         {"INFO " + kStagingRefusal, "INFO Staging directory value  is invalid"},
         "",
         "The Krt root page holds StagingDirectory \"\"; allowed a folder path. Correct it with krt -set "
         "stagingdirectory=..."},
        {"mode in lower case", set("Mode", "autodeployreboot"), true, {}, ""},
        {"unknown mode",
         set("Mode", "Manual"),
         false,
         {"INFO " + kModeRefusal, "INFO Mode value Manual is invalid"},
         "",
         "The Krt root page holds Mode \"Manual\"; allowed OnDemand, AutoStage, AutoDeploy, AutoDeployReboot. "
         "Correct it with krt -set mode=..."},
        {"requestor in lower case", set("OperationRequestor", "zkkembra"), true, {}, ""},
        {"requestor vsk", set("OperationRequestor", "VSK HUBLANE"), true, {}, ""},
        {"unknown requestor",
         set("OperationRequestor", "Operator"),
         false,
         {"ERROR OperationRequestor value Operator is invalid"},
         "",
         "The Krt root page holds OperationRequestor \"Operator\"; allowed ZKKembra, OS Administrator, Vsk "
         "Hublane."},
        {"two failures, both told",
         [](CHIntent& r) {
             set("PollingIntervalInMinutes", 0)(r);
             drop("OperationRequestor")(r);
         },
         false,
         {"INFO PollingIntervalInMinutes value 0 is invalid",
          "ERROR Unable to find OperationRequestor in zkkrt namespace"},
         "",
         "The Krt root page holds PollingIntervalInMinutes 0; allowed 2 to 1440. Correct it with krt -set "
         "pollingintervalinminutes=..."},
    };
    runRuleCases(recordOf<CRIZeredNS>(kRoot), cases, QStringLiteral("Krt root page"));
}

TEST(SettingsRule, ChecksEveryMemberAndLogsEachFailure)
{
    const QString longMessage(257, QLatin1Char('m'));
    auto reboot = [](const char* member, QVariant value) {
        return [member, value](CHIntent& r) {
            bool ok = false;
            QSharedPointer<CHIntent> options = r.gh("RebootOptions", ok);
            set(member, value)(*options);
            r.amm("RebootOptions", options, false);
        };
    };
    auto rebootDrop = [](const char* member) {
        return [member](CHIntent& r) {
            bool ok = false;
            QSharedPointer<CHIntent> options = r.gh("RebootOptions", ok);
            options->removeMember(QString::fromLatin1(member));
            r.amm("RebootOptions", options, false);
        };
    };
    const std::vector<RuleCase> cases = {
        {"valid", nothing(), true, {}, ""},
        {"new record",
         [](CHIntent& r) { r.clearHIntent(); },
         false,
         {"INFO Unable to find Baseline uri in krt settings namespace",
          "INFO Unable to find Additional Baseline uri in krt settings namespace",
          "INFO Unable to find request status in krt settings namespace",
          "INFO Unable to find Operation Mode in krt settings namespace",
          "INFO Unable to find reboot options in krt settings namespace",
          "INFO Unable to find reboot allowed flag in krt settings namespace"},
         ""},
        {"status in lower case", set("RequestStatus", "pending"), true, {}, ""},
        {"status InstalledPendingReboot", set("RequestStatus", "InstalledPendingReboot"), true, {}, ""},
        {"status NotFound",
         set("RequestStatus", "NotFound"),
         false,
         {"INFO Request Status value NotFound is invalid"},
         "",
         "The Krt settings page holds RequestStatus \"NotFound\"; allowed Idle, Pending, Staging, Staged, "
         "StageFailed, Installing, InstalledPendingReboot, InstallFailed, Activating, ActivateFailed, Activated, "
         "ScheduleFailed, Scheduled."},
        {"operation mode offline", set("OperationMode", "offline"), true, {}, ""},
        {"operation mode unknown",
         set("OperationMode", "Local"),
         false,
         {"INFO Operation Mode value Local is invalid"},
         ""},
        {"baseline none in lower case", set("UriBaseline", "none"), true, {}, ""},
        {"baseline iso", set("UriBaseline", "https://u:p@depot/base.iso"), true, {}, ""},
        {"empty baseline",
         set("UriBaseline", ""),
         false,
         {"INFO " + kUriRefusal, "INFO Baseline uri value  is invalid"},
         ""},
        {"refused baseline with credentials",
         set("UriBaseline", "https://admin:S3cret@depot/base.img"),
         false,
         {"INFO " + kUriRefusal, "INFO the masked uri is : https://<********>depot/base.img",
          "INFO Baseline uri value https://<********>depot/base.img is invalid"},
         "",
         "The Krt settings page holds UriBaseline \"https://<********>depot/base.img\"; allowed None, or an http:// "
         "or https:// address ending in .iso. Correct it with krt -set baselineuri=..."},
        {"refused additional baseline",
         set("AdditionalBaseline", "http://u:pw@h/x.zip"),
         false,
         {"INFO " + kUriRefusal, "INFO the masked uri is : http://<********>h/x.zip",
          "INFO Additional Baseline uri value http://<********>h/x.zip is invalid"},
         ""},
        {"reboot options as text",
         set("RebootOptions", "Always"),
         false,
         {"INFO Unable to find reboot options in krt settings namespace"},
         "",
         "The Krt settings page lacks RebootOptions; allowed an object with Action, DelaySeconds and RebootMessage."},
        {"reboot options empty",
         [](CHIntent& r) { r.amm("RebootOptions", QSharedPointer<CHIntent>(new CHIntent()), false); },
         false,
         {"INFO Unable to find reboot delay in krt settings namespace",
          "INFO Unable to find reboot message in krt settings namespace",
          "INFO Unable to find reboot action in krt settings namespace"},
         ""},
        {"delay 59",
         reboot("DelaySeconds", 59),
         false,
         {"INFO Reboot delay value 59 is invalid"},
         "",
         "The Krt settings page holds RebootOptions.DelaySeconds 59; allowed 60 to 3600. Correct it with krt -set "
         "rebootdelay=..."},
        {"delay 60", reboot("DelaySeconds", 60), true, {}, ""},
        {"delay 3600", reboot("DelaySeconds", 3600), true, {}, ""},
        {"delay 3601", reboot("DelaySeconds", 3601), false, {"INFO Reboot delay value 3601 is invalid"}, ""},
        {"message too long",
         reboot("RebootMessage", longMessage),
         false,
         {"INFO " + kLengthRefusal, "INFO Reboot message value " + s(longMessage) + " is invalid"},
         ""},
        {"action yes", reboot("Action", "yes"), true, {}, ""},
        {"action unknown", reboot("Action", "Later"), false, {"INFO Reboot action value Later is invalid"}, ""},
        {"no action",
         rebootDrop("Action"),
         false,
         {"INFO Unable to find reboot action in krt settings namespace"},
         "",
         "The Krt settings page lacks RebootOptions.Action; allowed Always, Never, Yes, No, IfNeeded. Correct it "
         "with krt -set action=..."},
        {"reboot allowed false", set("RebootAllowed", false), true, {}, ""},
        {"no reboot allowed",
         drop("RebootAllowed"),
         false,
         {"INFO Unable to find reboot allowed flag in krt settings namespace"},
         "",
         "The Krt settings page lacks RebootAllowed; allowed true or false. Correct it with krt -set "
         "rebootallowed=..."},
    };
    runRuleCases(recordOf<CRIZeredSettingsNS>(kSettings), cases, QStringLiteral("Krt settings page"));
}

TEST(SettingsRule, TheMaskedBaselineStaysWholeInTheRecord)
{
    CRIZeredSettingsNS record = recordOf<CRIZeredSettingsNS>(kSettings);
    record.amm("UriBaseline", "https://admin:S3cret@depot/base.img");
    LogRecordCapture log;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(record.isValid());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(log.anyContains("S3cret"));
    bool ok = false;
    EXPECT_EQ(s(record.gs("UriBaseline", ok)), "https://admin:S3cret@depot/base.img");
}

namespace {

std::string task(const char* baselineSettings, const char* taskResults = R"({"TaskState": "Pending"})")
{
    return std::string(R"({"Properties": {"BaselineSettings": )") + baselineSettings + R"(, "TaskResults": )"
           + taskResults + "}}";
}

const std::string kBiosTask = task(R"({"Type": "bios", "ProgramName": "biosconfig", "Order": 1})");

std::string list(const std::vector<std::string>& items)
{
    std::string out = R"({"TaskSettings": [)";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]}";
}

const std::string kWhere = " from zkserversettings/tasksettings namespace";

} // namespace

// The same documents on the appliance's page and on the tool's: only the
// appliance's list is checked.
TEST(TaskSettingsRule, ApplianceListChecksEveryItemAndTheToolListNothing)
{
    struct Case
    {
        const char* what;
        std::string json; // empty: the record without members
        bool valid;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {"bios task", list({kBiosTask}), true, {}},
        {"storage task in upper case, order as text",
         list({task(R"({"Type": "STORAGE", "ProgramName": "raid", "Order": "2"})")}),
         true,
         {}},
        {"no TaskSettings", "", false, {"WARN Unable to read TaskSettings" + kWhere}},
        {"TaskSettings a text", R"({"TaskSettings": "none"})", false, {"WARN Unable to read TaskSettings" + kWhere}},
        // An empty JSON array reads as an empty list of texts.
        {"no tasks", R"({"TaskSettings": []})", true, {}},
        {"a list of texts", R"({"TaskSettings": ["a"]})", false, {"WARN Unable to read TaskSettings" + kWhere}},
        {"state in lower case",
         list({task(R"({"Type": "bios", "ProgramName": "p", "Order": 1})", R"({"TaskState": "pending"})")}),
         false,
         {"ERROR TaskSate value pending read" + kWhere + " is invalid"}},
        {"other type needs neither name nor order",
         list({task(R"({"Type": "firmware"})", R"({"TaskState": "Activated"})")}),
         true,
         {}},
        {"no type fails silently", list({task(R"({"ProgramName": "p", "Order": 1})")}), false, {}},
        {"bios without name and order",
         list({task(R"({"Type": "bios", "ProgramName": ""})", R"({})")}),
         false,
         {"ERROR Error in ProgramName value  read" + kWhere + " is invalid",
          "ERROR Error in Order value -3276890 read" + kWhere + " is invalid"}},
        {"no properties", list({R"({"Other": 1})"}), false, {"WARN Unable to read Properties" + kWhere}},
        {"no baseline settings",
         list({R"({"Properties": {"TaskResults": {"TaskState": "Idle"}}})"}),
         false,
         {"WARN Unable to read BaselineSettings" + kWhere}},
        {"no task results",
         list({R"({"Properties": {"BaselineSettings": {"Type": "x"}}})"}),
         false,
         {"WARN Unable to read TaskResults" + kWhere}},
        {"no task state",
         list({task(R"({"Type": "x"})", R"({"MessageID": ""})")}),
         false,
         {"WARN Unable to read TaskSate" + kWhere}},
        {"first bad, last good",
         list({R"({"Other": 1})", kBiosTask}),
         false,
         {"WARN Unable to read Properties" + kWhere}},
        {"first good, second bad, third bad: every item is looked at",
         list({kBiosTask, task(R"({"Type": "x"})", R"({"TaskState": "Done"})"), R"({"Other": 1})"}),
         false,
         {"ERROR TaskSate value Done read" + kWhere + " is invalid", "WARN Unable to read Properties" + kWhere}},
    };
    for (const Case& c : cases) {
        CKMBTaskSettingsNS appliance;
        CTaskSettingsNS tool;
        if (!c.json.empty()) {
            assign(appliance, c.json.c_str());
            assign(tool, c.json.c_str());
        }
        LogRecordCapture log;
        EXPECT_EQ(appliance.isValid(), c.valid) << c.what;
        std::vector<std::string> expected;
        for (const std::string& r : c.records)
            expected.push_back(asLogged(r));
        EXPECT_EQ(logged(log), expected) << c.what;

        LogRecordCapture toolLog;
        EXPECT_TRUE(tool.isValid()) << c.what;
        EXPECT_TRUE(toolLog.records().isEmpty()) << c.what;
    }

    // An empty list of tasks built in code is valid as well.
    CKMBTaskSettingsNS empty;
    empty.amm("TaskSettings", QList<QSharedPointer<CHIntent>>(), false);
    LogRecordCapture log;
    EXPECT_TRUE(empty.isValid());
    EXPECT_TRUE(log.records().isEmpty());
}
