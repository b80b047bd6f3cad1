// The page layer against vsksim on krt.json: where each page is read and
// written, what a read hands over, the registration a missing tool page
// starts, single-member writes and the first writes from the installed
// initial values, as the request log sees them.
#include "ns_sim_fixture.h"

#include "ckmbtasksettingsns.h"
#include "coperatingsystemsettingsns.h"
#include "crizeredns.h"
#include "crizeredsettingsns.h"
#include "crizeredsysteminventoryns.h"
#include "ctasksettingsns.h"
#include "logrecords.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

// The record as text, so that two records can be compared whole and a difference is printed in
// full.
std::string json(const CHIntent& record)
{
    return record.toJsonFromHIntent().toStdString();
}

// A validated read into a record of the page's class that starts as R; R
// then holds what the record holds.
template <typename Record, RetCode (CRISAdapter::*Read)(Record&)>
int readValidated(CRISAdapter& adapter, CHIntent& r)
{
    Record record;
    // Only the base part is assigned, which gives the typed record the members of R while it keeps
    // its own class. A read that fails can then be seen to have left them alone.
    static_cast<CHIntent&>(record) = r;
    // The reader is a template argument, so every instance has the same plain signature and pages
    // of different classes fit into one table.
    const int code = (adapter.*Read)(record);
    // Copied back whatever the code is, as the failing cases need to see the record too.
    r = record;
    return code;
}

// Marker is a member the pages do not carry: it survives a read that hands nothing over and is
// gone after one that replaces the record.
CHIntent marked()
{
    CHIntent record;
    record.amm(QStringLiteral("Marker"), QStringLiteral("kept"));
    return record;
}

using PagesSim = NamespaceSim;

} // namespace

// Each page goes through three stages: four failing answers, a good read, and, where it has a
// rule, a page that arrives well but breaks it. Success replaces the caller's record whole;
// anything else leaves it untouched.
TEST_F(PagesSim, AValidatedReadHandsOverOnlyAPageThatWasReadAndPassedItsRule)
{
    start(3);
    auto a = registered();
    struct Page
    {
        const char* what;
        std::string uri;
        std::function<int(CRISAdapter&, CHIntent&)> read;
        // This message is expected exactly once per failed read, whatever the cause.
        QString failure;
        std::string invalid; // a patch that breaks the rule; empty: none can
        // Names the offending member and value; it is logged before the general failure message.
        QString refusal;
    };
    const Page pages[] = {
        {"root", kRoot, readValidated<CRIZeredNS, &CRISAdapter::getRIZeredNS>, "Failed to get data from krt name space",
         R"({"PollingIntervalInMinutes": 1})", "PollingIntervalInMinutes value 1 is invalid"},
        {"settings", kSettings, readValidated<CRIZeredSettingsNS, &CRISAdapter::getRIZeredSettingsNS>,
         "Failed to get data from krt settings name space", R"({"RequestStatus": "NotFound"})",
         "Request Status value NotFound is invalid"},
        {"task settings", kTaskSettings, readValidated<CTaskSettingsNS, &CRISAdapter::getTaskSettingsNS>,
         "Failed to get data from krt tasksettings name space", "", ""},
    };
    for (const Page& p : pages) {
        SCOPED_TRACE(p.what);
        const std::string before = json(marked());
        struct Outcome
        {
            const char* what;
            std::string fault; // a redfish_status fault on the page's GET
            int code;
        };
        // Only the 204 has a code of its own, 19, which lets a caller recognise a page without
        // content. The body "[]" parses as JSON but is an array, not an object, so it gives 1 like
        // the error statuses.
        const Outcome failures[] = {
            {"204", R"("status": 204)", 19},
            {"500", R"("status": 500)", 1},
            {"400", R"("status": 400)", 1},
            {"200 without JSON", R"("status": 200, "body": "[]")", 1},
        };
        for (const Outcome& o : failures) {
            SCOPED_TRACE(o.what);
            // The fault is bound to this page's GET and used up by one request, so it cannot leak
            // into the next case.
            fault(R"({"name": "redfish_status", "count": 1, "method": "GET", "path": ")" + p.uri + "\", " + o.fault
                  + "}");
            LogRecordCapture log;
            CHIntent record = marked();
            const int64_t since = lastRequest();
            EXPECT_EQ(p.read(*a, record), o.code);
            EXPECT_EQ(json(record), before);
            // A single request: none of these answers leads to a second try or a registration.
            EXPECT_EQ(linesSince(since).size(), 1u);
            EXPECT_EQ(log.messages("INFO").filter(p.failure), QStringList{p.failure});
        }
        {
            LogRecordCapture log;
            CHIntent record = marked();
            EXPECT_EQ(p.read(*a, record), 0);
            EXPECT_FALSE(record.hasMember(QStringLiteral("Marker")));
            // A member from the server shows that the page's content arrived, not just that the
            // old record was cleared.
            EXPECT_TRUE(record.hasMember(QStringLiteral("@odata.type")));
            EXPECT_TRUE(log.messages("INFO").filter(p.failure).isEmpty());
        }
        if (!p.invalid.empty()) {
            // The simulator's document itself is changed, so the GET succeeds and only the rule
            // can refuse the page, as with a polling interval of 1.
            patchDocument(p.uri, p.invalid);
            LogRecordCapture log;
            CHIntent record = marked();
            // A broken rule gives the same code as a failed request; the log alone tells them
            // apart.
            EXPECT_EQ(p.read(*a, record), 1);
            EXPECT_EQ(json(record), before);
            const QStringList info = log.messages("INFO");
            EXPECT_TRUE(info.contains(p.refusal)) << info.join("|").toStdString();
            EXPECT_EQ(info.last(), p.failure);
        }
    }
}

// A 404 on a tool page makes the adapter register the provider and read again. This is done once
// per adapter: a later 404 gets a second GET but no second POST.
TEST_F(PagesSim, AMissingToolPageRegistersOnceAndIsReadAgain)
{
    start(3);
    // An adapter without prior registration, so the settings page does not exist yet.
    auto a = adapter();
    int64_t since = lastRequest();
    CRIZeredSettingsNS settings;
    // The caller sees only the final result, 0, although the first GET failed.
    EXPECT_EQ(a->getRIZeredSettingsNS(settings), 0);
    const std::vector<std::string> sent = linesSince(since);
    // Guards the indexing below. The requests between the POST and the last GET are left open, so
    // only the first two and the last are checked.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent.front(), "GET " + kSettings + " 404");
    EXPECT_EQ(sent[1], "POST /redfish/v1/Providers/ 201");
    EXPECT_EQ(sent.back(), "GET " + kSettings + " 200");
    bool ok = false;
    EXPECT_EQ(settings.gs(QStringLiteral("RequestStatus"), ok).toStdString(), "Idle");

    // Registered in this process: a page gone again is not registered again.
    fault(R"({"name": "redfish_status", "status": 404, "count": 2, "method": "GET", "path": ")" + kSettings + "\"}");
    since = lastRequest();
    {
        LogRecordCapture log;
        EXPECT_EQ(a->getRIZeredSettingsNS(settings), 1);
        EXPECT_EQ(log.messages("ERROR").filter(QStringLiteral("HTTP status: 404")).size(), 2)
            << "a tool page's absence is an error";
    }
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kSettings + " 404", "GET " + kSettings + " 404"}));

    // The update task queue counts as a tool page; the plain read returns 66.
    auto fresh = adapter();
    fault(
        R"({"name": "redfish_status", "status": 404, "count": 1, "method": "GET", "path": "/redfish/v1/updateService/updatetaskqueue/"})");
    since = lastRequest();
    CHIntent queue;
    // One 404 only: the GET after the registration gets the real page, and the call returns 0.
    EXPECT_EQ(fresh->get(QStringLiteral("updatetaskqueue"), queue, QString()), 0);
    const std::vector<std::string> queueReads = linesSince(since);
    EXPECT_EQ(queueReads.front(), "GET /redfish/v1/updateService/updatetaskqueue/ 404");
    EXPECT_EQ(queueReads[1], "POST /redfish/v1/Providers/ 201");
    EXPECT_EQ(queueReads.back(), "GET /redfish/v1/updateService/updatetaskqueue/ 200");
    EXPECT_TRUE(queue.hasMember(QStringLiteral("Members")));
    fault(
        R"({"name": "redfish_status", "status": 404, "count": 2, "method": "GET", "path": "/redfish/v1/updateService/updatetaskqueue/"})");
    // Two 404s again, but the plain read passes on 66, where the validated read above turned the
    // same case into 1.
    EXPECT_EQ(fresh->get(QStringLiteral("updatetaskqueue"), queue, QString()), 66);
}

// For these two pages a 404 is a normal state: the adapter returns 66 after one GET, without
// registering or trying again.
TEST_F(PagesSim, TheOsSettingsPagesNeverRegisterAndLiveAtTheirOwnPaths)
{
    start(3);
    // Not registered, so a registration triggered by these reads would show up as a POST in the
    // log.
    auto a = adapter();
    int64_t since = lastRequest();
    COperatingSystemSettingsNS os;
    CKMBTaskSettingsNS tasks;
    {
        // Absent until an appliance writes them: information, not errors.
        LogRecordCapture log;
        EXPECT_EQ(a->getOperatingSystemSettingsNS(os), 66);
        EXPECT_EQ(a->getKMBTaskSettingsNS(tasks), 66);
        // The same status is logged as an error for a tool page, but as information here.
        EXPECT_EQ(log.messages("ERROR"), QStringList());
        EXPECT_EQ(log.messages("INFO").filter(QStringLiteral("HTTP status: 404")).size(), 2);
    }
    EXPECT_EQ(linesSince(since),
              (std::vector<std::string>{"GET " + kOsSettings + " 404", "GET " + kApplianceTasks + " 404"}));

    seedAppliance();
    since = lastRequest();
    ASSERT_EQ(a->getOperatingSystemSettingsNS(os), 0);
    ASSERT_EQ(a->getKMBTaskSettingsNS(tasks), 0);
    EXPECT_TRUE(tasks.isValid());
    os.amm(QStringLiteral("InstallType"), QStringLiteral("FirmwareOnly"));
    // The record holds the whole page; the name and type pick the single member that is sent.
    EXPECT_EQ(a->patchOperatingSystemSettingsNS(os, QStringLiteral("InstallType"), MEMBER_TYPE_STRING), 0);
    // Takes no member name: this write sends the task list.
    EXPECT_EQ(a->patchKMBTaskSettingsNS(tasks), 0);
    const Json::Value logged = requestsSince(since);
    EXPECT_EQ(lines(logged),
              (std::vector<std::string>{"GET " + kOsSettings + " 200", "GET " + kApplianceTasks + " 200",
                                        "PATCH " + kOsSettings + " 200", "PATCH " + kApplianceTasks + " 200"}));
    EXPECT_EQ(parse(logged[2]["body"].asString()), parse(R"({"InstallType": "FirmwareOnly"})"));
    EXPECT_TRUE(parse(logged[3]["body"].asString())["TaskSettings"].isArray());
    // Checks all requests since the start, not just the marked ones: the page's internal name must
    // not appear in a path.
    for (const Json::Value& r : requestsSince(0))
        EXPECT_EQ(r["path"].asString().find("kmbtasksettings"), std::string::npos) << r["path"].asString();
}

// The records are changed locally first, and nothing is sent until a patch call names a member.
// The type given has to fit the value the member holds; otherwise the call returns 1 without a
// request.
TEST_F(PagesSim, AMemberWriteCarriesThatOneMemberOrNothingAtAll)
{
    start(3);
    auto a = registered();
    CRIZeredNS root;
    CRIZeredSettingsNS settings;
    CTaskSettingsNS tasks;
    ASSERT_EQ(a->getRIZeredNS(root), 0);
    ASSERT_EQ(a->getRIZeredSettingsNS(settings), 0);
    ASSERT_EQ(a->getTaskSettingsNS(tasks), 0);
    root.amm(QStringLiteral("ServiceState"), QStringLiteral("Running"));
    root.amm(QStringLiteral("ZKBXMPID"), 4242);
    settings.amm(QStringLiteral("RequestStatus"), QStringLiteral("Staged"));
    settings.amm(QStringLiteral("RebootAllowed"), false);
    QSharedPointer<CHIntent> item(new CHIntent());
    item->amm(QStringLiteral("Properties"), QSharedPointer<CHIntent>(new CHIntent()), false);
    // The list read from the page is dropped first, so the expected body holds just the one item
    // built above.
    tasks.removeMember(QStringLiteral("TaskSettings"));
    tasks.amm(QStringLiteral("TaskSettings"), QList<QSharedPointer<CHIntent>>{item}, false);

    // The cases do not depend on each other, as the patch calls send from records prepared
    // beforehand.
    struct Case
    {
        const char* what;
        std::function<int()> write;
        int code;
        std::string path; // empty: no request
        std::string body;
    };
    const Case cases[] = {
        {"root text", [&] { return a->patchRIZeredNS(root, "ServiceState", MEMBER_TYPE_STRING); }, 0, kRoot,
         R"({"ServiceState": "Running"})"},
        {"root integer", [&] { return a->patchRIZeredNS(root, "ZKBXMPID", MEMBER_TYPE_INT); }, 0, kRoot,
         R"({"ZKBXMPID": 4242})"},
        {"settings text", [&] { return a->patchRIZeredSettingsNS(settings, "RequestStatus", MEMBER_TYPE_STRING); }, 0,
         kSettings, R"({"RequestStatus": "Staged"})"},
        {"settings bool", [&] { return a->patchRIZeredSettingsNS(settings, "RebootAllowed", MEMBER_TYPE_BOOL); }, 0,
         kSettings, R"({"RebootAllowed": false})"},
        {"settings object", [&] { return a->patchRIZeredSettingsNS(settings, "RebootOptions", MEMBER_TYPE_HINTENT); },
         0, kSettings, R"({"RebootOptions": {"Action": "IfNeeded", "DelaySeconds": 60, "RebootMessage": ""}})"},
        {"task list", [&] { return a->patchTaskSettingsNS(tasks, "TaskSettings", MEMBER_TYPE_HINTENT_LIST); }, 0,
         kTaskSettings, R"({"TaskSettings": [{"Properties": {}}]})"},
        {"missing member", [&] { return a->patchRIZeredSettingsNS(settings, "NoSuchMember", MEMBER_TYPE_STRING); }, 1,
         "", ""},
        {"an object as a text",
         [&] { return a->patchRIZeredSettingsNS(settings, "RebootOptions", MEMBER_TYPE_STRING); }, 1, "", ""},
        {"a text as a list", [&] { return a->patchRIZeredNS(root, "Mode", MEMBER_TYPE_HINTENT_LIST); }, 1, "", ""},
        {"no such type", [&] { return a->patchRIZeredNS(root, "Mode", static_cast<MemberType>(7)); }, 1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t since = lastRequest();
        EXPECT_EQ(c.write(), c.code);
        const Json::Value logged = requestsSince(since);
        // Refused cases must leave no trace in the log; going on from here also avoids reading a
        // body that is not there.
        if (c.path.empty()) {
            EXPECT_EQ(logged.size(), 0u);
            continue;
        }
        ASSERT_EQ(lines(logged), (std::vector<std::string>{"PATCH " + c.path + " 200"}));
        // The whole body is compared, so an extra member would fail the case as well as a wrong
        // value.
        EXPECT_EQ(parse(logged[0]["body"].asString()), parse(c.body));
    }

    // Any document to any URI, as given; a page without content yet refuses
    // a PATCH.
    QSharedPointer<CHIntent> body(new CHIntent());
    body->amm(QStringLiteral("Note"), QStringLiteral("x"));
    const int64_t since = lastRequest();
    EXPECT_EQ(a->executeRawPatchCommand(body, QString::fromStdString(kRoot), false), 0);
    // The request is sent and the server answers 404, which comes back as 66. No registration
    // follows, although a GET answered this way on a tool page would start one.
    EXPECT_EQ(a->executeRawPatchCommand(body, QString::fromStdString(kInventory), false), 66);
    const Json::Value logged = requestsSince(since);
    EXPECT_EQ(lines(logged), (std::vector<std::string>{"PATCH " + kRoot + " 200", "PATCH " + kInventory + " 404"}));
    EXPECT_EQ(parse(logged[0]["body"].asString()), parse(R"({"Note": "x"})"));
}

// The records are default-built and hold no page content. The root and settings rules refuse them
// before a request is made; task settings and inventory have no rule, so theirs go out as they
// are.
TEST_F(PagesSim, WholeWritesSendOnlyRecordsThatPassTheirRule)
{
    start(3);
    auto a = registered();
    struct Case
    {
        const char* what;
        std::function<int()> write;
        int code;
        std::string sent; // empty: no request
        QString failure;
    };
    CRIZeredNS root;
    CRIZeredSettingsNS settings;
    CTaskSettingsNS tasks;
    CRIZeredSystemInventoryNS inventory;
    const Case cases[] = {
        {"root", [&] { return a->putRIZeredNS(root); }, 1, "", "Failed to put into zkkrt name space"},
        {"settings", [&] { return a->putRIZeredSettingsNS(settings); }, 1, "",
         "Failed to put into krt settings name space"},
        {"task settings, no rule", [&] { return a->putTaskSettingsNS(tasks); }, 0, "PUT " + kTaskSettings + " 200", ""},
        {"inventory, no rule", [&] { return a->putRIZeredSystemInventoryNS(inventory); }, 0,
         "PUT " + kInventory + " 200", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogRecordCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(c.write(), c.code);
        // A refused case expects an empty list, not a list holding one empty text.
        EXPECT_EQ(linesSince(since), c.sent.empty() ? std::vector<std::string>() : std::vector<std::string>{c.sent});
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(log.messages("INFO").last(), c.failure);
        }
    }
}

// The first write takes its members from the installed file, except that staging directory and
// service version are set by the program. If the file gives no usable values, nothing is sent and
// the call returns 1.
TEST_F(PagesSim, FirstWritesComeFromTheInstalledFilesWithTheVersionAndStagingOfTheProgram)
{
    start(3);
    auto a = registered();
    // Whatever the root file says of them, of whatever type.
    writeInstalled(QStringLiteral("KRT.json"),
                   R"({"Mode": "AutoStage", "PollingIntervalInMinutes": 30, "OperationRequestor": "ZKKembra",
                       "StagingDirectory": "/elsewhere", "ServiceVersion": 1})");
    CRIZeredNS root;
    int64_t since = lastRequest();
    EXPECT_EQ(a->initRIZeredNS(root), 0);
    Json::Value logged = requestsSince(since);
    ASSERT_EQ(lines(logged), (std::vector<std::string>{"PUT " + kRoot + " 200"}));
    EXPECT_EQ(parse(logged[0]["body"].asString()),
              parse(R"({"Mode": "AutoStage", "PollingIntervalInMinutes": 30, "OperationRequestor": "ZKKembra",
                        "StagingDirectory": "/tmp/krt/stagingdirectory", "ServiceVersion": "2.3.6.0"})"));
    bool ok = false;
    // The record handed back holds the replaced version, so it agrees with what was sent.
    EXPECT_EQ(root.gs(QStringLiteral("ServiceVersion"), ok).toStdString(), "2.3.6.0");

    // A file that holds no document, or none at all: nothing is sent.
    struct Case
    {
        const char* what;
        QString file;
        QByteArray content; // empty: the file is removed
        std::function<int()> write;
    };
    CRIZeredSettingsNS settings;
    CTaskSettingsNS tasks;
    // The files are the test's own copies, so overwriting or removing them does not touch the
    // source folder.
    const Case cases[] = {
        {"empty settings document", "KRTSettings_Lyn10.json", "{}", [&] { return a->initRIZeredSettingsNS(settings); }},
        {"no task settings file", "KRTTasksettings.json", "", [&] { return a->initRIZeredTasksettingsNS(tasks); }},
        {"unparsable root file", "KRT.json", "{\"Mode\":", [&] { return a->initRIZeredNS(root); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empty content stands for removal, so this table cannot express a file that exists with
        // zero bytes.
        if (c.content.isEmpty())
            QFile::remove(installed(c.file));
        else
            writeInstalled(c.file, c.content);
        LogRecordCapture log;
        since = lastRequest();
        EXPECT_EQ(c.write(), 1);
        EXPECT_EQ(linesSince(since), std::vector<std::string>());
        // The message has to name the full path, which tells which of the installed files failed.
        EXPECT_TRUE(log.anyContains(QStringLiteral("Failed to read initial values from %1").arg(installed(c.file))));
    }
}
