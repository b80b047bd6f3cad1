// Providers and the life of their pages in vsksim's Redfish tree.
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

constexpr const char* kProviders = "/redfish/v1/Providers/";

class PagesTest : public ServiceTest
{
protected:
    // The collection must exist before a test posts a provider to it, and the base set-up comes
    // first because login needs its account.
    void SetUp() override
    {
        ServiceTest::SetUp();
        service.setDocument(kProviders, json(R"({"Name": "Providers", "Members": []})"));
        token = login();
    }

    // Registers a provider claiming HREF with TYPE; gives its path.
    std::string provide(const std::string& href, const std::string& type)
    {
        Json::Value doc;
        doc["Name"] = "tool";
        doc["Resources"][0]["href"] = href;
        doc["Resources"][0]["Type"] = type;
        Parsed r = send("POST", kProviders, Json::FastWriter().write(doc), token);
        EXPECT_EQ(r.status, 201) << r.body;
        std::string location = r.headers["Location"];
        EXPECT_EQ(location.compare(0, 16, "https://vsk.test"), 0) << location;
        return location.substr(16);
    }

    Parsed call(const std::string& method, const std::string& path, const std::string& body = "")
    {
        return send(method, path, body, token);
    }

    std::string token;
};

// What was done to the page before the tested call. ClaimedEmpty has a provider but no content,
// Filled got its content by PUT, Seeded got it through setDocument without a request, and
// ProviderDeleted was filled before its provider went away.
enum class State { Unclaimed, ClaimedEmpty, Filled, Seeded, ProviderDeleted };

struct LifeCase
{
    State state;
    const char* method;
    const char* body;
    int status;
    const char* member; // a member the reply's document must hold, or ""
};

TEST_F(PagesTest, PageLifeCycleByStateAndMethod)
{
    // A claim alone gives 204 on GET and allows PUT; PATCH and DELETE also need content, else they
    // give 404. Without a claim every method here gives 404. "Old" after the PATCH of a filled
    // page shows that it merged, while a PUT is checked for the new "A".
    const LifeCase cases[] = {
        {State::Unclaimed, "GET", "", 404, ""},
        {State::Unclaimed, "PUT", R"({"A": 1})", 404, ""},
        {State::Unclaimed, "PATCH", R"({"A": 1})", 404, ""},
        {State::Unclaimed, "DELETE", "", 404, ""},
        {State::ClaimedEmpty, "GET", "", 204, ""},
        {State::ClaimedEmpty, "PUT", R"({"A": 1})", 200, "A"},
        {State::ClaimedEmpty, "PATCH", R"({"A": 1})", 404, ""},
        {State::ClaimedEmpty, "DELETE", "", 404, ""},
        {State::Filled, "GET", "", 200, "Old"},
        {State::Filled, "PUT", R"({"A": 1})", 200, "A"},
        {State::Filled, "PATCH", R"({"A": 1})", 200, "Old"},
        {State::Filled, "DELETE", "", 200, ""},
        {State::Seeded, "GET", "", 200, "Odd"},
        {State::ProviderDeleted, "GET", "", 404, ""},
        {State::ProviderDeleted, "PUT", R"({"A": 1})", 404, ""},
        {State::ProviderDeleted, "PATCH", R"({"A": 1})", 404, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has a page of its own.
        std::string page = "/redfish/v1/systems/1/page" + std::to_string(++n) + "/";
        if (c.state != State::Unclaimed) {
            std::string provider = provide(page, "Page.v1_0_0.Page");
            // The page is filled before its provider is deleted, so the later 404s show that the
            // content goes along with the claim and does not linger.
            if (c.state == State::Filled || c.state == State::ProviderDeleted) {
                ASSERT_EQ(call("PUT", page, R"({"Old": true})").status, 200);
            }
            if (c.state == State::Seeded)
                service.setDocument(page, json(R"({"Odd": [1, "two", null]})"));
            if (c.state == State::ProviderDeleted) {
                ASSERT_EQ(call("DELETE", provider).status, 200);
            }
        }
        Parsed r = call(c.method, page, c.body);
        // Set after the call so that the trace can include the reply's body; it covers the checks
        // down to the end of this round.
        SCOPED_TRACE(std::string(c.method) + " " + page + " " + r.body);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 204) {
            EXPECT_TRUE(r.body.empty());
        }
        // An empty string means the reply's document is not checked. Otherwise the id and type
        // must be there too, though no body in the table holds them: the service adds them, the
        // type as the registered one behind a "#".
        if (*c.member) {
            EXPECT_TRUE(r.json.isMember(c.member));
            EXPECT_EQ(r.json["@odata.id"], page);
            EXPECT_EQ(r.json["@odata.type"], "#Page.v1_0_0.Page");
        }
        std::string method = c.method;
        if (c.state == State::Filled && method == "PATCH") {
            EXPECT_EQ(r.json["A"], 1);
        }
        // DELETE takes the content but leaves the claim, so the page falls back to 204 and not to
        // 404.
        if (c.state == State::Filled && method == "DELETE") {
            EXPECT_EQ(call("GET", page).status, 204) << "a page without content is empty again";
        }
    }
}

TEST_F(PagesTest, ServerMembersOfAWrittenPageAreIgnoredAndSetOnRead)
{
    provide("/redfish/v1/systems/1/zkkrt/", "KRT.v2_3_6.KRT");
    ASSERT_EQ(call("PUT", "/redfish/v1/systems/1/zkkrt/",
                   R"({"@odata.id": "/elsewhere/", "@odata.type": "#Other", "Members@odata.count": 9, "A": 1})")
                  .status,
              200);
    // The three server members are dropped when the page is written, so the stored document holds
    // just "A" and a false count or type cannot come back later.
    EXPECT_EQ(*service.document("/redfish/v1/systems/1/zkkrt/"), json(R"({"A": 1})"));
    // Asked for in another case and without the slash, the page still names itself by the claimed
    // spelling.
    Parsed r = call("GET", "/REDFISH/v1/Systems/1/ZKKRT");
    EXPECT_EQ(r.json["@odata.id"], "/redfish/v1/systems/1/zkkrt/");
    EXPECT_EQ(r.json["@odata.type"], "#KRT.v2_3_6.KRT");
    // Below a claimed href, pages need no entry of their own: they carry no type then.
    ASSERT_EQ(call("PUT", "/redfish/v1/systems/1/zkkrt/settings/", R"({"B": 2})").status, 200);
    EXPECT_FALSE(call("GET", "/redfish/v1/systems/1/zkkrt/settings/").json.isMember("@odata.type"));
}

TEST_F(PagesTest, ANewProviderTakesOverClaimedHrefsAndKeepsThePages)
{
    std::string first = provide("/redfish/v1/systems/1/zkkrt/", "KRT.v2_3_5.KRT");
    ASSERT_EQ(call("PUT", "/redfish/v1/systems/1/zkkrt/", R"({"A": 1})").status, 200);
    // The href differs in case and lacks the trailing slash, yet it is the same claim. The first
    // provider loses its only href with it and disappears from the collection.
    std::string second = provide("/redfish/v1/Systems/1/zkkrt", "KRT.v2_3_6.KRT");
    EXPECT_NE(first, second);
    EXPECT_EQ(call("GET", first).status, 404);
    Parsed list = call("GET", kProviders);
    EXPECT_EQ(list.json["Members@odata.count"], 1);
    EXPECT_EQ(list.json["Members"][0]["@odata.id"], second);
    // The content written under the first provider now carries the type of the second, so the type
    // follows the current claim and is not fixed when the page is written.
    Parsed page = call("GET", "/redfish/v1/systems/1/zkkrt/");
    EXPECT_EQ(page.json["A"], 1);
    EXPECT_EQ(page.json["@odata.type"], "#KRT.v2_3_6.KRT");

    EXPECT_EQ(call("DELETE", first).status, 404);
    EXPECT_EQ(call("DELETE", second).status, 200);
    EXPECT_EQ(call("GET", "/redfish/v1/systems/1/zkkrt/").status, 404);
    // Checked in the tree as well, since a 404 alone could also come from a page that is hidden
    // but still stored.
    EXPECT_FALSE(service.document("/redfish/v1/systems/1/zkkrt/"));
    EXPECT_EQ(call("GET", kProviders).json["Members@odata.count"], 0);
}

// Claimed hrefs elsewhere are pages too; unclaimed paths there stay generic.
TEST_F(PagesTest, ClaimsOutsideTheSystemArePagesAndTheRestIsTheTree)
{
    provide("/redfish/v1/Oem/Tool/", "Tool.v1.Tool");
    EXPECT_EQ(call("GET", "/redfish/v1/Oem/Tool/").status, 204);
    // The same PUT on an unclaimed path below the system gets 404 in the life cycle table; here it
    // creates an ordinary document.
    EXPECT_EQ(call("PUT", "/redfish/v1/Oem/Other/", R"({"A": 1})").status, 200);
    EXPECT_EQ(call("GET", "/redfish/v1/Oem/Other/").status, 200);
}

} // namespace
