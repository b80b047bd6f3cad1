// Keeping the cache in step with the management processor, against vsksim
// on krt.json: who the operation requestor is, which pages a re-read reads
// (and where a failure stops it), and a task's results sent back to the
// appliance's task settings.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "logcapture.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

// Expected in the row where the root can't be read: the failed GET is followed by one of this
// page.
const std::string kManager = "/redfish/v1/Managers/1/";

// FLAG goes in without quotes and so becomes a JSON boolean; it has to be "true" or "false".
std::string requestIn(const char* state, const char* flag = "true")
{
    return std::string(R"({"InstallType": "FirmwareOnly", "EnableVskQueuedUpdates": )") + flag
           + R"(, "InstallState": {"State": ")" + state + R"("}})";
}

// A fragment for patchDocument(), which leaves the other members of the root as they are.
std::string requestorOf(const char* who)
{
    return std::string(R"({"OperationRequestor": ")") + who + "\"}";
}

// The tests build their own CRISInterface on the shared adapter, so each row starts with an empty
// cache while the documents in vsksim last for the whole test. Every row therefore sets the pages
// it depends on.
class RequestorSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        seedAppliance(requestIn("Pending"));
    }
    // Asks vsksim and not the interface, so a change that stayed in the cache would not pass for a
    // written one.
    std::string requestor() { return document(kRoot)["OperationRequestor"].asString(); }

    std::unique_ptr<CRISAdapter> adapter_;
};

} // namespace

// setOperationRequestor() decides from the request in the cache. A pending request gives the
// appliance, an uninitialized one the administrator, and a staged one the appliance if queued
// updates are on; otherwise the requestor stays. The exception is an appliance whose page is gone,
// which hands over to the administrator whatever the cache says.
TEST_F(RequestorSim, TheRequestorFollowsTheAppliancesRequestAsLastRead)
{
    // NotRead leaves the OS settings out of the cache, Read loads them, and ReadThenGone loads
    // them and then lets a second read find no page, so that an old request stays behind in the
    // cache.
    enum Before { NotRead, Read, ReadThenGone };
    struct Row
    {
        const char* what;
        const char* current;
        std::string page; // empty: no page
        Before read;      // what the interface read of the page before
        int result;
        const char* after;
        // Whether a PATCH of the root was sent, not whether it succeeded: the row with the failing
        // write has true here and an unchanged requestor.
        bool written;
        bool pageRead; // the call reads the page itself
        const char* logged;
        bool failWrite = false;
    };
    const Row rows[] = {
        {"the appliance, its page gone since a read: the administrator despite the old request", "ZKKembra",
         requestIn("Pending"), ReadThenGone, 0, "OS Administrator", true, false, nullptr},
        {"the appliance, the page never read: read now, not there", "ZKKembra", "", NotRead, 0, "OS Administrator",
         true, true, nullptr},
        {"a pending request: the appliance", "OS Administrator", requestIn("Pending", "false"), Read, 0, "ZKKembra",
         true, false, "state is  Pending"},
        {"both in lower case", "zkkembra", requestIn("pending", "false"), Read, 0, "ZKKembra", true, false, nullptr},
        {"uninitialized, the administrator: nothing", "OS Administrator", requestIn("Uninitialized"), Read, 0,
         "OS Administrator", false, false, nullptr},
        {"uninitialized, the appliance: the administrator", "ZKKEMBRA", requestIn("UNINITIALIZED"), Read, 0,
         "OS Administrator", true, false, nullptr},
        {"staged, queued updates off: as it was", "OS Administrator", requestIn("Staged", "false"), Read, 0,
         "OS Administrator", false, false, nullptr},
        {"staged, queued updates on: the appliance", "OS Administrator", requestIn("Staged"), Read, 0, "ZKKembra", true,
         false, "In l_bVskQueuedUpdatesEnabled condition"},
        {"staged, no queued-update flag: as it was", "OS Administrator", R"({"InstallState": {"State": "Staged"}})",
         Read, 0, "OS Administrator", false, false, nullptr},
        {"no InstallState", "Vsk Hublane", R"({"InstallType": "FirmwareOnly"})", Read, 0, "Vsk Hublane", false, false,
         "Unable to read from zkserversettings"},
        {"the page not read: no request in the cache", "OS Administrator", requestIn("Pending"), NotRead, 0,
         "OS Administrator", false, false, "Unable to read from zkserversettings"},
        {"a failed write gives its code", "OS Administrator", requestIn("Pending"), Read, 17, "OS Administrator", true,
         false, nullptr, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        patchDocument(kRoot, requestorOf(r.current));
        // A page is put there even if it is removed right after, so removeDocument() finds one
        // although the first row has already taken it away.
        setDocument(kOsSettings, r.page.empty() ? "{}" : r.page);
        if (r.page.empty())
            removeDocument(kOsSettings);
        CRISInterface ris(*adapter_, false);
        ASSERT_EQ(ris.initialize(RIZERED_NS), 0);
        // Skipped for NotRead. Those rows tell apart a cache without a request from a page without
        // one: the administrator stays without a read although the page says "Pending".
        if (r.read != NotRead) {
            ASSERT_EQ(ris.initialize(OS_SETTINGS_NS), 0);
        }
        if (r.read == ReadThenGone) {
            removeDocument(kOsSettings);
            ris.unInitialize(OS_SETTINGS_NS);
            ASSERT_EQ(ris.initialize(OS_SETTINGS_NS), 19);
            // The point of this row: the read gave 19 for the missing page, yet the old request is
            // still cached. Without that, the switch to the administrator would prove nothing
            // about a stale request.
            ASSERT_TRUE(ris.getOperatingSystemSettingsNS().hasMember("InstallState"));
        }
        if (r.failWrite)
            failNext("PATCH", kRoot, 500);
        LogCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.setOperationRequestor(), r.result);
        EXPECT_EQ(requestor(), r.after);
        EXPECT_EQ(bodiesSince(since, "PATCH", kRoot).size(), r.written ? 1u : 0u);
        // One read is expected in a single row, where the appliance is the requestor and the page
        // was never read. In the others the decision must come without a GET.
        EXPECT_EQ(readsSince(since, kOsSettings), r.pageRead ? 1 : 0);
        if (r.logged) {
            EXPECT_TRUE(log.has("INFO", QString::fromUtf8(r.logged))) << log.records().toStdString();
        }
    }
}

// syncFromRIS() runs the tool's pages, the OS settings, the queue and the requestor in this order,
// each if its flag is set. The rows compare the complete list of requests, so a step too many, a
// missing one or a changed order fails.
TEST_F(RequestorSim, ReReadsRunTheChosenStepsAndStopAtTheFirstFailure)
{
    struct Row
    {
        const char* what;
        // In the order of syncFromRIS()'s parameters; the four booleans at the start of each row
        // are read this way.
        bool tools, os, queue, requestor;
        bool offline;
        // Runs once the cache is filled. In the row with the requestor alone it puts "Staged" with
        // queued updates off on the page, but "Pending" is still cached, so the appliance becomes
        // requestor; a fresh read would have left the administrator.
        std::function<void()> before; // after the interface read root, Settings and the OS settings
        int result;
        std::vector<std::string> sent;
        const char* after;            // the requestor
        const char* logged = nullptr; // an information record, or with "!" first an error record
    };
    const std::string getRoot = "GET " + kRoot + " 200";
    const std::string getSettings = "GET " + kSettings + " 200";
    const std::string getOs = "GET " + kOsSettings + " 200";
    const std::string getQueue = "GET " + kQueueRead + " 200";
    // Appears twice in a good run: one PATCH for the requestor and one for the time of the
    // operation. If the first fails, the second is still expected and the result stays 0.
    const std::string patchRoot = "PATCH " + kRoot + " 200";
    auto none = [] {};
    // clang-format off
    const Row rows[] = {
        {"everything", true, true, true, true, false, none, 0,
         {getRoot, getSettings, getOs, getQueue, patchRoot, patchRoot}, "ZKKembra",
         "Successfully set the Operation Requestor to ZKKembra"},
        {"only the requestor: from the cache as it stands", false, false, false, true, false,
         [&] { setDocument(kOsSettings, requestIn("Staged", "false")); }, 0, {patchRoot, patchRoot}, "ZKKembra"},
        {"the OS settings unreadable: no queue, no requestor, no time", true, true, true, true, false,
         [&] { failNext("GET", kOsSettings, 500); }, 17, {getRoot, getSettings, "GET " + kOsSettings + " 500"},
         "OS Administrator"},
        {"the root unreadable: explained, and the end", true, true, true, true, false,
         [&] { failNext("GET", kRoot, 500); }, 1, {"GET " + kRoot + " 500", "GET " + kManager + " 200"},
         "OS Administrator"},
        {"offline: a tool task page without content gives 19", true, false, false, false, true,
         [&] { failNext("GET", kTaskSettings, 204); }, 19, {getRoot, getSettings, "GET " + kTaskSettings + " 204"},
         "OS Administrator"},
        {"offline: the OS step starts again from 0", true, true, false, false, true,
         [&] { failNext("GET", kTaskSettings, 204); }, 0,
         {getRoot, getSettings, "GET " + kTaskSettings + " 204", getOs, "GET " + kApplianceTasks + " 200"},
         "OS Administrator"},
        {"offline: a tool task page that fails", true, false, false, false, true,
         [&] { failNext("GET", kTaskSettings, 500); }, 1, {getRoot, getSettings, "GET " + kTaskSettings + " 500"},
         "OS Administrator"},
        {"offline: the appliance's task page that fails", false, true, false, false, true,
         [&] { failNext("GET", kApplianceTasks, 500); }, 17, {getOs, "GET " + kApplianceTasks + " 500"},
         "OS Administrator"},
        {"online: no task pages", true, true, false, false, false, none, 0, {getRoot, getSettings, getOs},
         "OS Administrator"},
        {"the queue failing gives its code, the requestor still follows", false, false, true, true, false,
         [&] { failNext("GET", kQueueRead, 500); }, 17, {"GET " + kQueueRead + " 500", patchRoot, patchRoot},
         "ZKKembra"},
        {"a failed requestor write: the time still goes", false, false, false, true, false,
         [&] { failNext("PATCH", kRoot, 500); }, 0, {"PATCH " + kRoot + " 500", patchRoot}, "OS Administrator",
         "!Failed to set the operation requestor"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A time the stamp always differs from.
        patchDocument(kRoot, R"({"OperationRequestor": "OS Administrator", "LastOperationTime": ""})");
        // Restores the pending request, since an earlier row may have replaced the page through
        // its before().
        setDocument(kOsSettings, requestIn("Pending"));
        CRISInterface ris(*adapter_, r.offline);
        for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, OS_SETTINGS_NS})
            ASSERT_EQ(ris.initialize(ns), 0);
        // Has to follow the initialize() calls: a GET fault armed earlier would hit one of them
        // instead of the re-read.
        r.before();
        LogCapture log;
        const int64_t since = lastRequest();
        // Failures don't all weigh the same. An unreadable OS page ends the run with 17, while a
        // failed queue read gives 17 and lets the requestor follow. Offline, a 19 from the tool's
        // task page is replaced by the 0 of the OS step if that runs as well.
        EXPECT_EQ(ris.syncFromRIS(r.tools, r.os, r.queue, r.requestor), r.result);
        EXPECT_EQ(linesSince(since), r.sent);
        EXPECT_EQ(requestor(), r.after);
        if (r.logged) {
            // The "!" selects the level and is skipped in the text that is searched for.
            const bool error = r.logged[0] == '!';
            EXPECT_TRUE(log.has(error ? "ERROR" : "INFO", QString::fromUtf8(r.logged + (error ? 1 : 0))))
                << log.records().toStdString();
        }
    }
}

TEST_F(RequestorSim, ATasksResultsGoBackInItsPlaceAndTheOtherTasksStandAsTheyAre)
{
    // %T and %N stand for the type and the number. For "bios" and 3 the task gets the program name
    // "p3" and the order 3, which makes each task recognizable after the round trip.
    const std::string task = R"({"Properties": {"BaselineSettings": {"Type": "%T", "ProgramName": "p%N", "Order": %N},
        "TaskResults": {"TaskState": "Pending", "MessageID": ""}}})";
    auto taskOf = [&](const char* type, int n) {
        std::string t = task;
        // Looks from the start again after each replacement and ends when no placeholder is left;
        // this works as long as the inserted text doesn't contain the placeholder itself.
        for (size_t at; (at = t.find("%T")) != std::string::npos;)
            t.replace(at, 2, type);
        for (size_t at; (at = t.find("%N")) != std::string::npos;)
            t.replace(at, 2, std::to_string(n));
        return t;
    };
    // The first and third task share the type "bios", so results matched by type could land in the
    // wrong place. The position in the list has to decide.
    setDocument(kApplianceTasks, R"({"Name": "Appliance tasks", "TaskSettings": [)" + taskOf("bios", 1) + ", "
                                     + taskOf("storage", 2) + ", " + taskOf("bios", 3) + "]}");
    // Read back from vsksim, so the later comparison is with what it really stored.
    const Json::Value seeded = document(kApplianceTasks)["TaskSettings"];
    CRISInterface ris(*adapter_, false);
    // The configuration of the third task ran: its results are the tool's.
    QList<QSharedPointer<CHIntent>> tasks = ris.getHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings");
    ASSERT_EQ(tasks.size(), 3);
    bool ok = false;
    // Shares its object with tasks[2]: the two amm() calls below change the list that
    // setHIntentList() then writes.
    QSharedPointer<CHIntent> results = tasks[2]->gh("Properties", ok)->gh("TaskResults", ok);
    results->amm("TaskState", "Activated");
    results->amm("MessageID", "TaskCompleted");
    ASSERT_EQ(ris.setHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings", tasks), 0);

    // Results alone, without the baseline settings: the PATCH must not send back what the
    // appliance wrote about the task.
    const std::string done =
        R"({"Properties": {"TaskResults": {"TaskState": "Activated", "MessageID": "TaskCompleted"}}})";
    const std::string pending = R"({"Properties": {"TaskResults": {"TaskState": "Pending", "MessageID": ""}}})";
    struct Row
    {
        const char* what;
        // A list set by one row stays for the rows after it. The rows that need the three seeded
        // tasks therefore come first and leave this empty.
        std::string toolTasks; // the tool's list set before; empty: as it is
        int index;
        int result;
        std::string sent; // the PATCH's body; empty: none
    };
    // The list sent is as long as the tool's, with {"Properties": null} in place of each other
    // task, so the results keep their index. For index 2 that is two placeholders and then the
    // results; for index 0 the results and then two placeholders. Index 3 lies just past the end
    // of three tasks.
    const Row rows[] = {
        {"the third of three", "", 2, 0,
         R"({"Name": "Appliance tasks", "TaskSettings": [{"Properties": null}, {"Properties": null}, )" + done + "]}"},
        {"the first of three", "", 0, 0,
         R"({"Name": "Appliance tasks", "TaskSettings": [)" + pending
             + R"(, {"Properties": null}, {"Properties": null}]})"},
        {"past the end", "", 3, 1, ""},
        {"a negative index", "", -1, 1, ""},
        {"a task without results", R"([{"Properties": {"BaselineSettings": {"Type": "bios"}}}])", 0, 1, ""},
        {"a task without properties", R"([{"Name": "t"}])", 0, 1, ""},
        {"results that are no object", R"([{"Properties": {"TaskResults": "done"}}])", 0, 1, ""},
        {"no tasks", "[]", 0, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!r.toolTasks.empty()) {
            // The bare array is wrapped in an object so that ghl() can take it out again as a list
            // under its name.
            const QSharedPointer<CHIntent> list =
                CHIntent::toHIntentFromJson(QString::fromStdString(R"({"TaskSettings": )" + r.toolTasks + "}"));
            ASSERT_EQ(ris.setHIntentList(RIZERED_TASKSETTINGS_NS, "TaskSettings", list->ghl("TaskSettings", ok)), 0);
        }
        LogCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.syncTaskSettingsToKMB(r.index), r.result);
        const std::vector<Json::Value> sent = bodiesSince(since, "PATCH", kApplianceTasks);
        if (r.sent.empty()) {
            // Refused before anything is sent, so not even a GET may show up.
            EXPECT_TRUE(linesSince(since).empty());
            EXPECT_TRUE(log.has("ERROR", QStringLiteral("Nothing to sync")));
        } else {
            EXPECT_EQ(sent, std::vector<Json::Value>{parse(r.sent)});
        }
        // Checks the effect on the appliance's page and not just the body: the placeholders must
        // leave the first two tasks untouched, and the third must keep the baseline settings that
        // the PATCH didn't mention.
        if (r.index == 2) {
            const Json::Value now = document(kApplianceTasks)["TaskSettings"];
            EXPECT_EQ(now[0], seeded[0]);
            EXPECT_EQ(now[1], seeded[1]);
            EXPECT_EQ(now[2]["Properties"]["BaselineSettings"], seeded[2]["Properties"]["BaselineSettings"]);
            EXPECT_EQ(now[2]["Properties"]["TaskResults"], parse(done)["Properties"]["TaskResults"]);
        }
    }
}
