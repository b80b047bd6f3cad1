// The PATCH rule of vsksim's Redfish tree.
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

// The last three are JSON texts, parsed anew for each case; the first only labels a failure.
struct PatchCase
{
    const char* what;
    const char* target;
    const char* patch;
    const char* expected;
};

TEST(PatchRule, MergesObjectsReplacesScalarsAndArraysAndMergesEqualObjectArrays)
{
    // A null means two things. As a member of a plain object it replaces the target and stays as
    // null; inside object arrays that are being merged it leaves the target alone. Arrays merge
    // only if both have the same length, the target's elements are objects and the patch's are
    // objects or null. So [null,{"x":3}] onto [{"x":1},{"x":2}] gives [{"x":1},{"x":3}], while
    // onto [1,2] a patch replaces everything.
    const PatchCase cases[] = {
        {"nested objects merge", R"({"a":{"b":1,"c":2},"d":3})", R"({"a":{"c":5}})", R"({"a":{"b":1,"c":5},"d":3})"},
        {"a null scalar replaces and stays", R"({"Image":"http://x/a.iso","Inserted":true})", R"({"Image":null})",
         R"({"Image":null,"Inserted":true})"},
        {"a null replaces an object", R"({"a":{"b":1}})", R"({"a":null})", R"({"a":null})"},
        {"an object replaces a scalar", R"({"a":1})", R"({"a":{"b":null}})", R"({"a":{"b":null}})"},
        {"new members are added", R"({})", R"({"a":[1]})", R"({"a":[1]})"},
        {"scalar arrays are replaced whole", R"({"a":[1,2,3]})", R"({"a":[4]})", R"({"a":[4]})"},
        {"equal-length object arrays merge element by element", R"({"a":[{"x":1,"y":2},{"x":3}]})",
         R"({"a":[{"y":5},{"x":4}]})", R"({"a":[{"x":1,"y":5},{"x":4}]})"},
        {"a null element leaves its target", R"({"a":[{"x":1},{"x":2}]})", R"({"a":[null,{"x":3}]})",
         R"({"a":[{"x":1},{"x":3}]})"},
        {"null members inside an element leave their targets, at any depth",
         R"({"a":[{"P":{"x":1,"y":2}},{"P":{"x":3}}]})", R"({"a":[{"P":{"x":null,"y":9}},{"P":null}]})",
         R"({"a":[{"P":{"x":1,"y":9}},{"P":{"x":3}}]})"},
        {"object arrays of another length are replaced", R"({"a":[{"x":1},{"x":2}]})", R"({"a":[{"y":1}]})",
         R"({"a":[{"y":1}]})"},
        {"a scalar element makes the patch replace", R"({"a":[{"x":1}]})", R"({"a":[5]})", R"({"a":[5]})"},
        {"scalar targets are replaced even at equal length", R"({"a":[1,2]})", R"({"a":[{"x":1},null]})",
         R"({"a":[{"x":1},null]})"},
        {"arrays inside elements follow the same rule", R"({"a":[{"l":[{"x":1},{"x":2}]}]})",
         R"({"a":[{"l":[null,{"x":7}]}]})", R"({"a":[{"l":[{"x":1},{"x":7}]}]})"},
    };
    for (const auto& c : cases) {
        Json::Value target = json(c.target);
        // The patch is applied in place, so the target parsed above ends up as the result.
        applyPatch(target, json(c.patch));
        EXPECT_EQ(target, json(c.expected)) << c.what;
    }
}

// The appliance sends placeholders for the tasks it does not touch.
TEST_F(ServiceTest, TaskPlaceholdersKeepTheTasksTheyStandFor)
{
    // The Order values 1 to 3 tell the tasks apart, as two of them share the type "bios".
    const char* tasks = R"({"TaskSettings": [
      {"Properties": {"BaselineSettings": {"Type": "bios", "Order": 1}, "TaskResults": {"TaskState": "Pending"}}},
      {"Properties": {"BaselineSettings": {"Type": "storage", "Order": 2}, "TaskResults": {"TaskState": "Pending"}}},
      {"Properties": {"BaselineSettings": {"Type": "bios", "Order": 3}, "TaskResults": {"TaskState": "Pending"}}}]})";
    service.setDocument("/redfish/v1/Managers/1/Tasks/", json(tasks));
    std::string t = login();
    // Three elements meet three tasks, so the array merges by position. A shorter list would
    // replace all tasks. The third element names just TaskResults: its state goes from Pending to
    // Complete, MessageID is added, and BaselineSettings stays.
    Parsed r = send("PATCH", "/redfish/v1/Managers/1/Tasks/", R"({"TaskSettings": [{"Properties": null},
      {"Properties": null}, {"Properties": {"TaskResults": {"TaskState": "Complete", "MessageID": "Done"}}}]})",
                    t);
    ASSERT_EQ(r.status, 200);
    // Parsed from the original text and not read from the service, so the PATCH cannot have
    // touched it.
    Json::Value before = json(tasks)["TaskSettings"];
    Json::Value after = (*service.document("/redfish/v1/Managers/1/Tasks/"))["TaskSettings"];
    // Must hold before the indexing below, because operator[] on a non-const Json::Value adds
    // missing elements as null.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2]["Properties"]["BaselineSettings"], before[2]["Properties"]["BaselineSettings"]);
    EXPECT_EQ(after[2]["Properties"]["TaskResults"], json(R"({"TaskState": "Complete", "MessageID": "Done"})"));
}

} // namespace
