// The update-mode decision against vsksim on krt.json: seeded Settings,
// appliance requests and update task queues, what the decision reads and
// what it keeps.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "logrecords.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

std::vector<std::string> queueOf(const std::vector<std::string>& states)
{
    std::vector<std::string> tasks;
    for (const std::string& state : states)
        tasks.push_back(state.empty() ? R"({"Command": "Wait"})"
                                      : R"({"Command": "ApplyUpdate", "State": ")" + state + "\"}");
    return tasks;
}

bool sentTo(const std::vector<std::string>& sent, const std::string& path)
{
    for (const std::string& line : sent) {
        if (line.find(" " + path + " ") != std::string::npos)
            return true;
    }
    return false;
}

using UpdateModeSim = NamespaceSim;

} // namespace

TEST_F(UpdateModeSim, TheModeFollowsTheFlagTheQueueAndWhoseRequestCounts)
{
    start(3);
    auto a = registered();
    struct Row
    {
        const char* what;
        std::string settings;            // over the flag off, no message id, baseline "None"
        std::string request;             // the appliance's page; empty: none
        std::vector<std::string> states; // of the queue's tasks ("": none)
        int scanStatus;                  // a status fault on the expanded read; 0: none
        int mode;
        const char* baselineEmpty;
    };
    const std::string on = R"({"EnableVskQueuedUpdates": true})";
    // The appliance's page as a read that failed after this one left it.
    const std::string gone = R"({"EnableVskQueuedUpdates": false, "BaselineUri": "None",
        "InstallState": {"State": "Pending"}, "Gone": true})";
    // clang-format off
    const Row rows[] = {
        {"on, queue empty", on, "", {}, 0, 74, "true"},
        {"off, a pending task", "{}", "", {"Pending"}, 0, 75, "true"},
        {"off, the expanded read unparsable (200 with \"{\")", "{}", "", {"Pending"}, 200, 1, "true"},
        {"on, the expanded read answered 500: not known, not completed",
         R"({"EnableVskQueuedUpdates": true, "MessageID": "VskQueuedUpdateCompleted"})", "", {"Pending"},
         500, 1, "true"},
        {"Complete, InProgress, Pending", on, "", {"Complete", "InProgress", "Pending"}, 0, 78, "true"},
        {"pending in lower case first", on, "", {"pending", "InProgress"}, 0, 76, "true"},
        {"done, the tool's message id says completed",
         R"({"EnableVskQueuedUpdates": true, "MessageID": "vskqueuedupdatecompleted",
             "UriBaseline": "http://10.0.0.1/b.iso"})",
         "", {"", "Complete"}, 0, 79, "false"},
        {"done, another message id", R"({"EnableVskQueuedUpdates": true, "MessageID": "VskQueuedUpdatePending"})", "",
         {"Complete"}, 0, 77, "true"},
        {"done, no message id", on, "", {"Complete", "Expired"}, 0, 77, "true"},
        {"appliance: installed, reboot pending", R"({"MessageID": "VskQueuedUpdateCompleted"})",
         R"({"EnableVskQueuedUpdates": true, "BaselineUri": "",
             "InstallState": {"State": "InstalledPendingReboot"}})",
         {"Complete"}, 0, 77, "true"},
        {"appliance: installed",
         "{}", R"({"EnableVskQueuedUpdates": true, "BaselineUri": "http://a/b.iso",
                   "InstallState": {"State": "Installed"}})",
         {"Complete"}, 0, 79, "false"},
        {"appliance: its flag decides", on,
         R"({"EnableVskQueuedUpdates": false, "BaselineUri": "None", "InstallState": {"State": "Pending"}})",
         {"Pending"}, 0, 75, "true"},
        {"appliance: an InstallState without a State still counts", "{}",
         R"({"EnableVskQueuedUpdates": true, "BaselineUri": "None", "InstallState": {}})", {"Complete"}, 0, 79,
         "true"},
        {"appliance uninitialized: the tool's Settings decide", on,
         R"({"EnableVskQueuedUpdates": false, "InstallState": {"State": "uninitialized"}})", {"Pending"}, 0, 76,
         "true"},
        {"appliance page gone at its last read: the tool's Settings decide", on, gone, {"Pending"}, 0, 76, "true"},
    };
    // clang-format on
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": false, "MessageID": "", "UriBaseline": "None"})");
        patchDocument(kSettings, r.settings);
        if (!r.request.empty())
            seedAppliance(r.request);
        seedQueue(queueOf(r.states));
        if (r.scanStatus == 200)
            failNext("GET", kQueueExpanded, 200, R"("body": "{")");
        else if (r.scanStatus != 0)
            failNext("GET", kQueueExpanded, r.scanStatus);

        CRISInterface ris(*a, false);
        if (!r.request.empty()) {
            ASSERT_EQ(ris.initialize(OS_SETTINGS_NS), 0); // as the start of a command reads it
        }
        if (r.request == gone) {
            ris.unInitialize(OS_SETTINGS_NS);
            failNext("GET", kOsSettings, 500);
            ASSERT_EQ(ris.initialize(OS_SETTINGS_NS), 17);
            ASSERT_TRUE(ris.getOperatingSystemSettingsNS().hasMember("Gone"));
        }
        LogRecordCapture log;
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.checkUpdateMode(), r.mode);
        EXPECT_EQ(ris.getUpdateMode(), r.mode);
        EXPECT_EQ(ris.isArduneMode(), r.mode >= 76 && r.mode <= 79);
        EXPECT_EQ(ris.isVskTaskQueueNonEmpty(), !r.states.empty());
        const std::vector<std::string> sent = linesSince(since);
        EXPECT_EQ(sentTo(sent, kQueueExpanded), !r.states.empty());
        EXPECT_FALSE(sentTo(sent, kOsSettings)) << "the appliance's page is taken as last read";
        const QStringList info = log.messages("INFO");
        EXPECT_EQ(info.first(), "This system generation is Lyn10 or Higher.");
        if (r.mode != 1) {
            EXPECT_TRUE(
                info.contains(QStringLiteral("Vsk Task Queue contains %1 number of entries.").arg(r.states.size())));
            EXPECT_TRUE(info.contains(QStringLiteral("Baseline URI empty is : %1.").arg(r.baselineEmpty)));
        }
    }
}

TEST_F(UpdateModeSim, AMissingFlagOrCountThrowsAndTheKeptModeStays)
{
    start(3);
    auto a = registered();
    CRISInterface ris(*a, false);
    EXPECT_EQ(ris.getUpdateMode(), 75);
    EXPECT_FALSE(ris.isArduneMode());

    patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
    seedQueue(queueOf({"Pending"}));
    ASSERT_EQ(ris.checkUpdateMode(), 76);

    Json::Value settings = document(kSettings);
    settings.removeMember("EnableVskQueuedUpdates");
    setDocument(kSettings, redfish_sim::compact(settings));
    ris.unInitialize(RIZERED_SETTINGS_NS);
    EXPECT_EQ(thrownBy([&] { ris.checkUpdateMode(); }),
              "Type mismatch when reading field EnableVskQueuedUpdates from Vsk");
    EXPECT_EQ(ris.getUpdateMode(), 76);

    patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
    ris.unInitialize(RIZERED_SETTINGS_NS);
    setDocument(kQueue, R"({"Name": "Update Task Queue"})");
    EXPECT_EQ(thrownBy([&] { ris.checkUpdateMode(); }),
              "Type mismatch when reading field Members@odata.count from Vsk");
    EXPECT_EQ(ris.getUpdateMode(), 76);
    EXPECT_TRUE(ris.isVskTaskQueueNonEmpty());

    // A queue page that cannot be read counts as empty.
    seedQueue(queueOf({"Pending"}));
    failNext("GET", kQueueRead, 500);
    EXPECT_EQ(ris.checkUpdateMode(), 74);
    EXPECT_FALSE(ris.isVskTaskQueueNonEmpty());
}

TEST_F(UpdateModeSim, MustShowReadsAndAWriteCostOneGetAndOnePatchAndTheQueueDecidesInThreeReads)
{
    start(3);
    auto a = adapter();
    ASSERT_EQ(a->initializeZKKRTNS(false), 0);
    {
        CRISInterface ris(*a, false);
        const int64_t since = lastRequest();
        EXPECT_EQ(ris.getString(RIZERED_SETTINGS_NS, "RequestStatus"), QStringLiteral("Idle"));
        EXPECT_TRUE(ris.getBool(RIZERED_SETTINGS_NS, "RebootAllowed"));
        EXPECT_EQ(ris.getInteger(RIZERED_SETTINGS_NS, "WaitTimeInSeconds"), 0);
        EXPECT_EQ(ris.setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staged"), 0);
        const Json::Value logged = requestsSince(since);
        ASSERT_EQ(lines(logged),
                  (std::vector<std::string>{"GET " + kSettings + " 200", "PATCH " + kSettings + " 200"}));
        EXPECT_EQ(parse(logged[1]["body"].asString()), parse(R"({"RequestStatus": "Staged"})"));
        EXPECT_EQ(document(kSettings)["RequestStatus"], "Staged");
    }

    patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
    seedQueue(queueOf({"Complete", "InProgress", "Pending"}));
    CRISInterface ris(*a, false);
    const int64_t since = lastRequest();
    EXPECT_EQ(ris.checkUpdateMode(), 78);
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET " + kSettings + " 200", "GET " + kQueueRead + " 200",
                                                           "GET " + kQueueExpanded + " 200"}));
    EXPECT_TRUE(ris.isArduneMode());
    EXPECT_EQ(ris.getUpdateMode(), 78);
}
