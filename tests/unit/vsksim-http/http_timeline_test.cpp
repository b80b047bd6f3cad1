// Timeline rules: a queue entry that another agent finishes while a client
// reads it again and again, by read count or on the simulated clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

// Kept with a trailing slash and mixed case, while stateRead asks for the same entry in lower case
// without the slash, so both spellings have to reach one document and one read count.
constexpr const char* kEntry = "/redfish/v1/UpdateService/UpdateTaskQueue/1/";

class TimelineTest : public ServiceTest
{
protected:
    // The base SetUp comes first because it loads the account that login uses. The entry must
    // exist before a test calls rule, since adding a rule for a path without a document throws.
    void SetUp() override
    {
        ServiceTest::SetUp();
        service.setDocument(kEntry, json(R"({"State": "Pending", "Filename": "bios.zip"})"));
        token = login();
    }

    // The state is spliced into the JSON text unescaped, so pass plain words without quotes or
    // backslashes.
    uint64_t rule(Timeline::Trigger when, const std::string& state)
    {
        return service.addTimelineRule(kEntry, when, json(R"({"State": ")" + state + R"("})"));
    }

    // Each call is itself a counted read, so an extra call in a test shifts every later state by
    // one.
    std::string stateRead()
    {
        Parsed r = send("GET", "/redfish/v1/updateservice/updatetaskqueue/1", "", token);
        EXPECT_EQ(r.status, 200);
        return r.json["State"].asString();
    }

    // Requests that are no read of the entry answered 200.
    void noise()
    {
        EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", token).status, 200);
        // Right path but no token: the 401 must not advance the count.
        EXPECT_EQ(send("GET", kEntry).status, 401);
        EXPECT_EQ(send("PATCH", kEntry, "{}", token).status, 200);
    }

    std::string token;
};

Timeline::Trigger afterGets(uint64_t n)
{
    Timeline::Trigger t;
    t.afterGets = n;
    return t;
}

// Counts run from when the rules are added, not from the previous rule. With counts 1 and 2, read
// one gives Pending, read two InProgress and read three Complete; counted from the previous rule,
// Complete would come only at read four.
TEST_F(TimelineTest, ReadCountsFireTheRulesInOrderForTheNextRead)
{
    struct Row
    {
        const char* name;
        std::vector<std::pair<uint64_t, std::string>> rules;
        std::vector<std::string> seen; // State of four reads, other requests between them
    };
    const std::vector<Row> rows = {
        {"complete after two reads", {{2, "Complete"}}, {"Pending", "Pending", "Complete", "Complete"}},
        {"no read to wait for", {{0, "Complete"}}, {"Complete", "Complete", "Complete", "Complete"}},
        {"one change after another",
         {{1, "InProgress"}, {2, "Complete"}},
         {"Pending", "InProgress", "Complete", "Complete"}},
        {"the same count: in the order added",
         {{1, "InProgress"}, {1, "Exception"}},
         {"Pending", "Exception", "Exception", "Exception"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        service.clearTimeline();
        // Reset before the rules are added: a rule with count 0 waits for no read, so a later
        // patch would put Pending back over its Complete.
        service.patchDocument(kEntry, json(R"({"State": "Pending"})"));
        for (const auto& [count, state] : row.rules)
            rule(afterGets(count), state);
        std::vector<std::string> seen;
        for (size_t i = 0; i < row.seen.size(); ++i) {
            noise();
            seen.push_back(stateRead());
        }
        EXPECT_EQ(seen, row.seen);
        for (const auto& r : service.timeline())
            EXPECT_TRUE(r["fired"].asBool()) << r;
    }
    EXPECT_EQ((*service.document(kEntry))["Filename"], "bios.zip") << "a rule merges, it does not replace";
}

TEST_F(TimelineTest, MomentsComeOnTheSimulatedClockAndRulesNeedTheirDocument)
{
    Timeline::Trigger later;
    later.at = service.clockNow() + 30;
    rule(later, "Complete");
    EXPECT_EQ(stateRead(), "Pending");
    // One past the moment set 30 ahead, so the rule is due without any real waiting.
    service.setClockOffset(service.clockOffset() + 31);
    EXPECT_EQ(stateRead(), "Complete");

    EXPECT_THROW(service.addTimelineRule("/redfish/v1/UpdateService/UpdateTaskQueue/9/", afterGets(1),
                                         json(R"({"State": "Complete"})")),
                 std::invalid_argument);
    // Stays unfired to the end, because the only GET after it answers 404.
    rule(afterGets(1), "Exception");
    Timeline::Trigger soon;
    soon.at = service.clockNow() + 30;
    rule(soon, "Exception");
    EXPECT_EQ(send("DELETE", kEntry, "", token).status, 200);
    EXPECT_EQ(send("GET", kEntry, "", token).status, 404);
    service.setClockOffset(service.clockOffset() + 31);
    // No request follows the clock change, so the due rule must show as fired without one.
    Json::Value rules = service.timeline();
    // Three, not four: the rule that threw left nothing in the list.
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_TRUE(rules[0]["fired"].asBool());
    EXPECT_FALSE(rules[0]["missed"].asBool());
    EXPECT_FALSE(rules[1]["fired"].asBool()) << "a read that finds nothing counts for nothing";
    // Fired means that the moment has passed, even when there was no document to change; missed
    // tells the two cases apart.
    EXPECT_TRUE(rules[2]["fired"].asBool());
    EXPECT_TRUE(rules[2]["missed"].asBool()) << "its document was gone";
    EXPECT_FALSE(service.document(kEntry)) << "a rule makes no document";
}

} // namespace
