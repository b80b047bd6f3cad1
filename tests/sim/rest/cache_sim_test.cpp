// The namespace cache against vsksim on krt.json, as the request log sees
// it: when a page is read, what typed reads give and throw, which writes go
// out and what the cache holds after them, the whole records, the task list
// taken from the appliance, and copies of the cache.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "fakeclock.h"
#include "logrecords.h"
#include "qtprint.h"

#include <cstdlib>
#include <ctime>

using namespace rest_sim;

namespace {

// A tool page that fails to read makes the interface request this page too; its FirmwareVersion
// decides whether an explanation is thrown.
const std::string kManager = "/redfish/v1/Managers/1/";

// The same text is expected for a missing member and for one of another type, so a caller cannot
// tell the two apart by the message.
std::string mismatch(const char* member)
{
    return std::string("Type mismatch when reading field ") + member + " from Vsk";
}

// A null QString and an empty one both become "", so a comparison with "" does not distinguish
// them.
std::string text(const QString& s)
{
    return s.toStdString();
}

QSharedPointer<CHIntent> intentOf(const char* json)
{
    return CHIntent::toHIntentFromJson(QString::fromUtf8(json));
}

using CacheSim = NamespaceSim;

} // namespace

// All reads go through one interface, and the request log is compared from a single mark, so the
// expected list grows from one GET to two only when the page is dropped and read again.
TEST_F(CacheSim, APageIsReadOnceUntilUnInitializedAndItsMembersKeepTheirTypes)
{
    start(3);
    auto a = registered();
    // Digits held as a text: the integer read below must throw rather than convert "5" to 5.
    patchDocument(kSettings, R"({"Text5": "5"})");
    CRISInterface ris(*a, false);
    const int64_t since = lastRequest();

    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    EXPECT_TRUE(ris.getBool(RIZERED_SETTINGS_NS, "RebootAllowed"));
    EXPECT_EQ(ris.getInteger(RIZERED_SETTINGS_NS, "WaitTimeInSeconds"), 0);
    // The three scalar getters throw for an absent or differently typed member; there is no
    // default value to fall back on.
    EXPECT_EQ(thrownBy([&] { ris.getBool(RIZERED_SETTINGS_NS, "Missing"); }), mismatch("Missing"));
    EXPECT_EQ(thrownBy([&] { ris.getInteger(RIZERED_SETTINGS_NS, "Text5"); }), mismatch("Text5"));
    EXPECT_EQ(thrownBy([&] { ris.getString(RIZERED_SETTINGS_NS, "RebootAllowed"); }), mismatch("RebootAllowed"));
    // Objects and lists do not throw when missing: they give a null pointer and an empty list, so
    // a caller has to test the pointer before using it.
    EXPECT_TRUE(ris.getHIntent(RIZERED_SETTINGS_NS, "Missing").isNull());
    EXPECT_TRUE(ris.getHIntentList(RIZERED_SETTINGS_NS, "Missing").isEmpty());
    EXPECT_TRUE(ris.hasMember(RIZERED_SETTINGS_NS, "Text5"));
    EXPECT_FALSE(ris.hasMember(RIZERED_SETTINGS_NS, "Missing"));
    EXPECT_EQ(ris.getHIntentList(RIZERED_SETTINGS_NS, "AdditionalMessageIDs").size(), 10);
    // What a read gives is the caller's.
    ris.getHIntent(RIZERED_SETTINGS_NS, "RebootOptions")->amm("Action", "Never");
    ris.getRIZeredSettingsNS().amm("RequestStatus", "Staged");
    bool ok = false;
    // Read anew through the cache, the values must still be the page's own, not the "Never" and
    // "Staged" put into the handed-out records.
    EXPECT_EQ(text(ris.getHIntent(RIZERED_SETTINGS_NS, "RebootOptions")->gs("Action", ok)), "IfNeeded");
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    // A name without a record: nothing to read, nothing asked for.
    EXPECT_EQ(thrownBy([&] { ris.getString("settings", "RequestStatus"); }), mismatch("RequestStatus"));
    EXPECT_FALSE(ris.hasMember("settings", "RequestStatus"));
    // One GET covers every read above, including those that threw and the one with an unknown
    // name.
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"GET " + kSettings + " 200"});

    patchDocument(kSettings, R"({"RequestStatus": "Staged"})");
    // The server now says "Staged", but the cached page is not compared with it; the old value
    // stands until unInitialize drops the page.
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    ris.unInitialize(RIZERED_SETTINGS_NS);
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Staged");
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kSettings + " 200", "GET " + kSettings + " 200"}));
}

// A 204 means the page exists without content. The interface then PUTs the installed initial
// values and answers from them, with no second GET.
TEST_F(CacheSim, APageWithoutContentIsWrittenFromItsInitialValuesAndThenServed)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    // Only the next GET is answered with 204, so the PUT that follows reaches the simulator
    // normally and gets its 200.
    failNext("GET", kSettings, 204);
    const int64_t since = lastRequest();
    // This one read causes both requests; the next one, of another member, adds none.
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "OperationMode")), "Online");
    EXPECT_FALSE(ris.getBool(RIZERED_SETTINGS_NS, "EnableVskQueuedUpdates"));
    const Json::Value logged = requestsSince(since);
    EXPECT_EQ(lines(logged), (std::vector<std::string>{"GET " + kSettings + " 204", "PUT " + kSettings + " 200"}));
    // Both sides are parsed before comparing, so member order and spacing in the installed file do
    // not matter.
    EXPECT_EQ(sentBody(logged[1]), parse(readInstalled("KRTSettings_Lyn10.json").toStdString()));
}

// For a tool page a failed read is not remembered: the caller gets an empty or failing result, and
// the next access sends a GET again. The OS settings behave differently, as the next test shows.
TEST_F(CacheSim, AToolPageThatCannotBeReadIsExplainedAndReadAgain)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    failNext("GET", kSettings, 500);
    int64_t since = lastRequest();
    // The read that meets the failure gives an empty text instead of throwing a type mismatch.
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "");
    // The explanation found nothing: the firmware is recent enough.
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kSettings + " 500", "GET " + kManager + " 200"}));
    failNext("GET", kSettings, 500);
    since = lastRequest();
    // A write needs the page first. As that read fails, the call returns 1 and no PATCH follows.
    EXPECT_EQ(ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staged"), 1);
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kSettings + " 500", "GET " + kManager + " 200"}));
    since = lastRequest();
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"GET " + kSettings + " 200"});

    // Firmware too old: the explanation is thrown, and a later read tries again.
    patchDocument(kManager, R"({"FirmwareVersion": "Vsk 4 v2.10"})");
    // The firmware text is looked at once the root read has failed: v2.10 is below v2.30, so the
    // read throws the upgrade message instead of giving an empty text.
    failNext("GET", kRoot, 500);
    EXPECT_EQ(thrownBy([&] { ris.getString(RIZERED_NS, "Mode"); }),
              "Current Vsk version is less than v2.30. Upgrade Vsk firmware to v2.30 or higher");
    // The firmware is still v2.10 here, yet the read succeeds, because the failure applied to one
    // GET. Old firmware alone does not stop a page from being read.
    EXPECT_EQ(text(ris.getString(RIZERED_NS, "Mode")), "OnDemand");
}

// A 404 on this page leaves it counted as read, with no members in the cache. The first read gives
// an empty text, later ones throw, and a page that appears on the server meanwhile goes unnoticed
// until unInitialize.
TEST_F(CacheSim, AFailedOsSettingsReadStandsUntilUnInitialized)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    int64_t since = lastRequest();
    EXPECT_EQ(text(ris.getString(OS_SETTINGS_NS, "InstallType")), "");
    // Unlike a tool page, this failure does not lead to a request for the manager page.
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"GET " + kOsSettings + " 404"});
    seedAppliance();
    since = lastRequest();
    // The page now exists, but the cache still holds the empty record, so the member counts as
    // missing.
    EXPECT_EQ(thrownBy([&] { ris.getString(OS_SETTINGS_NS, "InstallType"); }), mismatch("InstallType"));
    EXPECT_TRUE(linesSince(since).empty());
    ris.unInitialize(OS_SETTINGS_NS);
    EXPECT_EQ(text(ris.getString(OS_SETTINGS_NS, "InstallType")), "Baseline");
    // The mark was set before the throwing read, so this single GET also shows that only the read
    // after unInitialize reached the server.
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"GET " + kOsSettings + " 200"});
}

// The steps run in order on one interface, and later ones rely on what earlier ones left.
// RequestStatus, for instance, goes from Idle to Staged, fails to become Staging, is still Staged,
// and then becomes Staging.
TEST_F(CacheSim, WritesSendOnlyChangedMembersAndAFailedOneLeavesTheCacheAsItWas)
{
    start(3);
    auto a = registered();
    // An appliance without tasks: the tool's first task settings hold an
    // empty JSON array, which reads as a list of texts.
    seedAppliance(R"({"InstallType": "Baseline"})", R"({"TaskSettings": []})");
    // NodeStatus is there for the step that changes ComponentCount from 1 to 3: the PUT has to
    // carry both members, not just the changed one.
    setDocument(kInventory, R"({"ComponentCount": 1, "NodeStatus": "ok"})");
    CRISInterface ris(*a, false);
    // Loading these pages beforehand keeps their GETs out of the steps' logs. The OS settings and
    // the task queue are left out, so their steps list a GET first.
    for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, RIZERED_SYSTEM_INVENTORY_NS, RIZERED_TASKSETTINGS_NS})
        ASSERT_EQ(ris.initialize(ns), 0) << text(ns);
    const auto item = intentOf(R"({"Properties": {"TaskResults": {"TaskState": "Idle"}}})");
    const QList<QSharedPointer<CHIntent>> items{item};
    // The JSON text of the item above, for building the expected bodies; the two have to be
    // changed together.
    const std::string task = R"({"Properties": {"TaskResults": {"TaskState": "Idle"}}})";

    // The write is stored as a function so that it runs inside the loop, after the log mark is
    // taken, and not while the table is built.
    struct Step
    {
        const char* what;
        std::function<int()> write;
        int code;
        std::vector<std::string> sent;
        std::vector<std::string> bodies; // of the writes among them
        std::function<bool()> after;     // empty: nothing more to check
    };
    // clang-format off
    const Step steps[] = {
        {"the cached value", [&] { return ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Idle"); }, 0, {}, {},
         {}},
        {"a new value", [&] { return ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staged"); }, 0,
         {"PATCH " + kSettings + " 200"}, {R"({"RequestStatus": "Staged"})"},
         [&] { return ris.getString(RIZERED_SETTINGS_NS, "RequestStatus") == "Staged"; }},
        {"a failed write puts the old value back",
         [&] {
             // The fault is set inside the step. Set while the table is built, it would hit the
             // earlier PATCH of "Staged" instead.
             failNext("PATCH", kSettings, 500);
             return ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staging");
         },
         17, {"PATCH " + kSettings + " 500"}, {R"({"RequestStatus": "Staging"})"},
         [&] { return ris.getString(RIZERED_SETTINGS_NS, "RequestStatus") == "Staged"; }},
        {"so the same value goes out again",
         [&] { return ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staging"); }, 0,
         {"PATCH " + kSettings + " 200"}, {R"({"RequestStatus": "Staging"})"}, {}},
        {"false for a missing member", [&] { return ris.setBool(RIZERED_SETTINGS_NS, "NewFlag", false); }, 0,
         {"PATCH " + kSettings + " 200"}, {R"({"NewFlag": false})"},
         [&] { return !ris.getBool(RIZERED_SETTINGS_NS, "NewFlag"); }},
        {"an empty text for a missing member", [&] { return ris.setString(RIZERED_SETTINGS_NS, "NewText", ""); }, 0,
         {"PATCH " + kSettings + " 200"}, {R"({"NewText": ""})"},
         [&] { return ris.getString(RIZERED_SETTINGS_NS, "NewText").isEmpty(); }},
        {"a failed write of a missing member leaves it missing",
         [&] {
             // After the failure the member must be gone again, not left as true or false;
             // hasMember is asked because getBool would throw for a missing member.
             failNext("PATCH", kSettings, 500);
             return ris.setBool(RIZERED_SETTINGS_NS, "OtherFlag", true);
         },
         17, {"PATCH " + kSettings + " 500"}, {R"({"OtherFlag": true})"},
         [&] { return !ris.hasMember(RIZERED_SETTINGS_NS, "OtherFlag"); }},
        {"an equal object still goes out",
         [&] {
             // Equal texts and integers are not sent, but objects are sent without regard to
             // whether they changed.
             return ris.setHIntent(RIZERED_SETTINGS_NS, "RebootOptions",
                                   ris.getHIntent(RIZERED_SETTINGS_NS, "RebootOptions"));
         },
         0, {"PATCH " + kSettings + " 200"},
         {R"({"RebootOptions": {"Action": "IfNeeded", "DelaySeconds": 60, "RebootMessage": ""}})"}, {}},
        {"a root integer", [&] { return ris.setInteger(RIZERED_NS, "ZKBXMPID", 4242); }, 0,
         {"PATCH " + kRoot + " 200"}, {R"({"ZKBXMPID": 4242})"}, {}},
        {"the same integer", [&] { return ris.setInteger(RIZERED_NS, "ZKBXMPID", 4242); }, 0, {}, {}, {}},
        {"the inventory goes whole", [&] { return ris.setInteger(RIZERED_SYSTEM_INVENTORY_NS, "ComponentCount", 3); },
         0, {"PUT " + kInventory + " 200"}, {R"({"ComponentCount": 3, "NodeStatus": "ok"})"}, {}},
        {"a text of the tool's task settings", [&] { return ris.setString(RIZERED_TASKSETTINGS_NS, "Note", "x"); },
         0, {"PATCH " + kTaskSettings + " 200"}, {R"({"Note": "x"})"}, {}},
        {"a task list onto the first page's empty list",
         [&] { return ris.setHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings", items); }, 0,
         {"PATCH " + kTaskSettings + " 200"}, {R"({"TaskSettings": [)" + task + "]}"},
         [&] { return ris.getHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings").size() == 1; }},
        {"the OS settings, read first", [&] { return ris.setString(OS_SETTINGS_NS, "InstallType", "FirmwareOnly"); },
         0, {"GET " + kOsSettings + " 200", "PATCH " + kOsSettings + " 200"}, {R"({"InstallType": "FirmwareOnly"})"},
         {}},
        {"the appliance's task list goes whole (read with the tool's)",
         [&] { return ris.setHIntentList(OS_KMBTASKSETTINGS_NS, "TaskSettings", items); }, 0,
         {"PATCH " + kApplianceTasks + " 200"},
         {R"({"TaskSettings": [)" + task + "]}"}, {}},
        {"the task queue is read, never written", [&] { return ris.setString(VSK_TASK_QUEUE, "Name", "x"); }, 0,
         {"GET " + kQueueRead + " 200"}, {}, {}},
        {"a name without a record", [&] { return ris.setBool("Settings ", "RebootAllowed", false); }, 0, {}, {}, {}},
        {"a list to a name without a record",
         [&] { return ris.setHIntentList("kmbTaskSettings", "TaskSettings", items); }, 0, {}, {}, {}},
    };
    // clang-format on
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The mark is renewed for each step, so reads made by the previous step's check do not
        // count here.
        const int64_t since = lastRequest();
        EXPECT_EQ(s.write(), s.code);
        const Json::Value logged = requestsSince(since);
        EXPECT_EQ(lines(logged), s.sent);
        std::vector<Json::Value> bodies;
        for (const Json::Value& r : logged) {
            // GETs carry no body to compare. A PATCH answered with 500 still counts, since its
            // body did go out.
            if (r["method"].asString() != "GET")
                bodies.push_back(sentBody(r));
        }
        std::vector<Json::Value> expected;
        for (const std::string& b : s.bodies)
            expected.push_back(parse(b));
        EXPECT_EQ(bodies, expected);
        // Runs after the log has been taken, so a read made here cannot disturb the step's
        // expected requests.
        if (s.after) {
            EXPECT_TRUE(s.after());
        }
    }
    // The cache may differ from the server, so the end result is also checked in the simulator's
    // own document. OtherFlag is absent there because its only PATCH was refused.
    const Json::Value settings = document(kSettings);
    EXPECT_EQ(settings["RequestStatus"], "Staging");
    EXPECT_EQ(settings["NewFlag"], false);
    EXPECT_EQ(settings["NewText"], "");
    EXPECT_FALSE(settings.isMember("OtherFlag"));
    // The write to the queue returned 0 although nothing was sent; a 0 from a setter is therefore
    // no proof of a change on the server.
    EXPECT_EQ(document(kQueue)["Name"], "Update Task Queue");
}

// The zone is set to one that is not UTC, so a local time written by mistake would differ from the
// expected text. The zone belongs to the whole process and has to be put back for the tests that
// follow.
TEST_F(CacheSim, TheLastOperationTimeIsWrittenInUtc)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    ASSERT_EQ(ris.initialize(RIZERED_NS), 0);
    const char* const zone = std::getenv("TZ");
    // Copied before setenv runs, as that may invalidate the text getenv points to; afterwards the
    // pointer serves only to tell whether TZ was set.
    const std::string previous = zone ? zone : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    {
        // Built after tzset, so 09:30:15.042 is Tokyo time. Nine hours back gives 00:30:15 UTC,
        // and the 42 milliseconds are dropped from the text.
        FakeClock clock(QDateTime(QDate(2024, 5, 17), QTime(9, 30, 15, 42)));
        LogRecordCapture log;
        int64_t since = lastRequest();
        ris.setLastOperationTime();
        Json::Value logged = requestsSince(since);
        EXPECT_EQ(lines(logged), std::vector<std::string>{"PATCH " + kRoot + " 200"});
        EXPECT_EQ(sentBody(logged[0]), parse(R"({"LastOperationTime": "2024-05-17T00:30:15Z"})"));
        // Only the first and last messages are fixed; others may come between them.
        const QStringList info = log.messages("INFO");
        EXPECT_EQ(info.first(), "Setting Last Operation Time");
        EXPECT_EQ(info.last(), "Last Operation Time is set to 2024-05-17T00:30:15Z");
        // Moves the clock on so that the second call does not repeat the time already written.
        clock.advance(1000);
        failNext("PATCH", kRoot, 500);
        ris.setLastOperationTime();
        EXPECT_EQ(log.messages("WARN").filter("Last Operation"), QStringList{"Setting Last Operation Time is failed"});
    }
    // Unsetting differs from setting an empty text: an empty TZ selects UTC, while an unset one
    // selects the system's zone.
    if (zone)
        ::setenv("TZ", previous.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// Setting a whole record differs from setting a member: the cached record is replaced even when
// the write is refused, so a return of 1 does not mean the cache is unchanged.
TEST_F(CacheSim, WholeRecordsReplaceTheCachedOnesWhateverTheirWriteGives)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    EXPECT_EQ(text(ris.getZKKRTProviderType()), "#KRT.v2_3_6.KRT");

    CRIZeredSettingsNS refused = ris.getRIZeredSettingsNS();
    refused.removeMember("RequestStatus");
    refused.amm("RequestStatus", "Bogus");
    CRIZeredNS root = ris.getRIZeredNS();
    root.amm("ServiceState", "Running");
    int64_t since = lastRequest();
    EXPECT_EQ(ris.setRIZeredSettingsNS(refused), 1);
    EXPECT_EQ(text(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Bogus");
    EXPECT_EQ(ris.setRIZeredNS(root), 0);
    // One line for two writes: the record with "Bogus" was refused before any request was made.
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"PUT " + kRoot + " 200"});
    EXPECT_EQ(document(kRoot)["ServiceState"], "Running");

    // The inventory page exists without content until it is first written.
    CRIZeredSystemInventoryNS inventory;
    inventory.amm("Marker", "kept");
    // Without content the read returns 1 and leaves the caller's record alone, which the surviving
    // Marker shows.
    EXPECT_EQ(ris.getRIZeredSystemInventoryNS(inventory), 1);
    EXPECT_EQ(inventory.getMemberList(), QStringList{"Marker"});
    setDocument(kInventory, R"({"NodeStatus": "ok"})");
    {
        LogRecordCapture log;
        // A successful read replaces the caller's record rather than merging into it, so Marker
        // disappears. It also picks up content set after the failed read, without unInitialize.
        EXPECT_EQ(ris.getRIZeredSystemInventoryNS(inventory), 0);
        EXPECT_TRUE(log.messages("INFO").contains("Reading from the System Inventory RIS"));
    }
    bool ok = false;
    EXPECT_EQ(text(inventory.gs("NodeStatus", ok)), "ok");
    EXPECT_FALSE(inventory.hasMember("Marker"));
    since = lastRequest();
    EXPECT_EQ(ris.clearRIZeredSystemInventoryNS(), 0);
    const Json::Value logged = requestsSince(since);
    ASSERT_EQ(lines(logged), std::vector<std::string>{"PUT " + kInventory + " 200"});
    EXPECT_EQ(sentBody(logged[0]), Json::Value(Json::objectValue));
    // An empty object still counts as content: the read returns 0 with no members, where the
    // unwritten page returned 1.
    EXPECT_TRUE(ris.getRIZeredSystemInventoryNS(inventory) == 0 && inventory.getMemberList().isEmpty());

    // A root page that carries no type.
    CRISInterface fresh(*a, false);
    // The simulator's own root page carries a type, so this one GET is given a body without it.
    failNext("GET", kRoot, 200, R"("body": "{\"Mode\": \"OnDemand\", \"PollingIntervalInMinutes\": 60,
        \"StagingDirectory\": \"/tmp/krt/stagingdirectory\", \"OperationRequestor\": \"OS Administrator\"}")");
    EXPECT_EQ(text(fresh.getZKKRTProviderType()), "");
    EXPECT_EQ(text(fresh.getString(RIZERED_NS, "Mode")), "OnDemand");
}

// The appliance's list is the source and the tool's page the target. Each block takes an interface
// of its own, so no page loaded earlier hides a request.
TEST_F(CacheSim, TheAppliancesTaskListBecomesTheToolsTaskSettings)
{
    start(3);
    auto a = registered();
    {
        CRISInterface ris(*a, false);
        LogRecordCapture log;
        const int64_t since = lastRequest();
        // With no appliance page there is nothing to copy: the call returns 1 and sends no PUT,
        // leaving the tool's page as it is.
        EXPECT_EQ(ris.syncTaskSettingsFromKMB(), 1);
        EXPECT_EQ(linesSince(since), std::vector<std::string>{"GET " + kApplianceTasks + " 404"});
        EXPECT_TRUE(log.messages("WARN").contains("Invalid data found in zkserversetting/tasksettings"));
    }
    seedAppliance();
    {
        // The first read of the tool's task settings takes the appliance's list first.
        CRISInterface ris(*a, false);
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.getHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings").size(), 1);
        const Json::Value logged = requestsSince(since);
        // The order matters: the PUT comes before the GET of the tool's page, so that the cache
        // loads the list just copied.
        EXPECT_EQ(lines(logged),
                  (std::vector<std::string>{"GET " + kApplianceTasks + " 200", "PUT " + kTaskSettings + " 200",
                                            "GET " + kTaskSettings + " 200"}));
        EXPECT_EQ(sentBody(logged[1])["TaskSettings"], document(kApplianceTasks)["TaskSettings"]);
    }
    {
        // An appliance without tasks empties the tool's list.
        setDocument(kApplianceTasks, R"({"TaskSettings": []})");
        CRISInterface ris(*a, false);
        const int64_t since = lastRequest();
        // An empty list is valid data and returns 0, unlike the missing page above.
        EXPECT_EQ(ris.syncTaskSettingsFromKMB(), 0);
        const Json::Value logged = requestsSince(since);
        ASSERT_EQ(lines(logged),
                  (std::vector<std::string>{"GET " + kApplianceTasks + " 200", "PUT " + kTaskSettings + " 200"}));
        // The member is sent as an empty array, not left out.
        EXPECT_EQ(sentBody(logged[1]), parse(R"({"TaskSettings": []})"));
    }
}

// The original has its settings page loaded before it is copied, so the copy starts with that
// page. From then on values and loaded pages are separate.
TEST_F(CacheSim, ACopyHoldsWhatTheOriginalHeldAndThenGoesItsOwnWay)
{
    start(3);
    auto a = registered();
    CRISInterface original(*a, false);
    ASSERT_EQ(text(original.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    CRISInterface copy(original);
    int64_t since = lastRequest();
    EXPECT_EQ(text(copy.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    EXPECT_EQ(copy.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staged"), 0);
    // The server and the copy now hold "Staged"; the original is not told and goes on giving its
    // cached value.
    EXPECT_EQ(text(original.getString(RIZERED_SETTINGS_NS, "RequestStatus")), "Idle");
    EXPECT_EQ(linesSince(since), std::vector<std::string>{"PATCH " + kSettings + " 200"});
    // Loaded in the copy only: the original reads it for itself.
    since = lastRequest();
    EXPECT_EQ(text(copy.getString(RIZERED_NS, "Mode")), "OnDemand");
    EXPECT_EQ(text(original.getString(RIZERED_NS, "Mode")), "OnDemand");
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kRoot + " 200", "GET " + kRoot + " 200"}));
    EXPECT_EQ(copy.getUpdateMode(), 75);
}
