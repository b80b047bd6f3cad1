// Who vsksim's Redfish service serves, and the external tool's sessions.
#include <gtest/gtest.h>

#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

// The tool logs in under this collection; the fixture's kSessions is a separate one, and a session
// shows up only in the collection where it was opened.
constexpr const char* kToolSessions = "/redfish/v1/Sessions/";
constexpr const char* kAdmin = R"({"UserName":"admin","Password":"pa:ss"})";
constexpr const char* kBlank = R"({"UserName":" ","Password":" "})";

class AuthTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // The lambda reads the field when the service asks, so a test changes the security state
        // just by assigning to it; nothing has to be registered again.
        service.setSecurityStateSource([this] { return state; });
    }

    // A failed login is reported with EXPECT because gtest's ASSERT macros need a function
    // returning void. The caller then goes on with whatever the header lookup gave, so look at
    // this first failure before later ones.
    std::string toolLogin(const char* credentials = kAdmin)
    {
        Parsed r = send("POST", kToolSessions, credentials);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.headers["X-Auth-Token"];
    }

    int state = 3;
};

struct AuthCase
{
    const char* auth;
    int state;
    const char* path;
    int none, bad, service, tool; // status without, with a forged, a service and a tool token
};

TEST_F(AuthTest, PolicyStateAndTokenDecideWhoIsServed)
{
    // Both sessions are opened before the first policy is loaded and must survive every
    // loadSection below, or the last two columns would turn into 401.
    std::string serviceToken = login();
    std::string toolToken = toolLogin();
    // Under "security_state", a missing token is fine at 3 but gives 401 at 4 and 5, except on the
    // two entry pages. A forged token is worse than none there: at 3 it gets 401 where no token
    // gets 200. Only "none" ignores it.
    const AuthCase cases[] = {
        {"required", 3, "/redfish/v1/", 401, 401, 200, 200},
        {"required", 3, "/redfish/v1/Managers/1/", 401, 401, 200, 200},
        {"none", 4, "/redfish/v1/Managers/1/", 200, 200, 200, 200},
        {"security_state", 3, "/redfish/v1/Managers/1/", 200, 401, 200, 200},
        {"security_state", 4, "/redfish/v1/Managers/1/", 401, 401, 200, 200},
        {"security_state", 5, "/redfish/v1/Systems/", 401, 401, 200, 200},
        {"security_state", 4, "/redfish/v1/", 200, 401, 200, 200},
        {"security_state", 4, "/redfish", 200, 401, 200, 200},
    };
    for (const auto& c : cases) {
        service.loadSection(json(std::string(R"({"auth": ")") + c.auth + "\"}"));
        state = c.state;
        SCOPED_TRACE(std::string(c.auth) + " at " + std::to_string(c.state) + " " + c.path);
        EXPECT_EQ(send("GET", c.path).status, c.none);
        EXPECT_EQ(send("GET", c.path, "", "forged").status, c.bad);
        EXPECT_EQ(send("GET", c.path, "", serviceToken).status, c.service);
        EXPECT_EQ(send("GET", c.path, "", toolToken).status, c.tool);
    }
    EXPECT_EQ(send("GET", "/redfish", "", serviceToken).json, json(R"({"v1": "/redfish/v1/"})"));
    EXPECT_THROW(service.loadSection(json(R"({"auth": "sometimes"})")), std::runtime_error);
}

TEST_F(AuthTest, ToolSessionsLiveUnderTheirOwnCollection)
{
    Parsed r = send("POST", kToolSessions, kAdmin);
    ASSERT_EQ(r.status, 201);
    EXPECT_NE(r.headers["X-Auth-Token"].find('-'), std::string::npos) << r.headers["X-Auth-Token"];
    EXPECT_EQ(r.headers["Location"], "https://vsk.test/redfish/v1/Sessions/1/");
    // Stops the test here if the count is wrong, because the next lines index the first session.
    ASSERT_EQ(service.sessions().size(), 1u);
    EXPECT_EQ(service.sessions()[0].kind, SessionKind::Tool);
    EXPECT_EQ(service.sessions()[0].path, "/redfish/v1/Sessions/1/");
    std::string token = r.headers["X-Auth-Token"];
    EXPECT_EQ(send("GET", kToolSessions, "", token).json["Members@odata.count"], 1);
    EXPECT_EQ(send("GET", kSessions, "", token).json["Members@odata.count"], 0);

    // Only the bare path deletes it: a host in front is another resource.
    EXPECT_EQ(send("DELETE", "vsk.test/redfish/v1/Sessions/1/", "", token).status, 404);
    EXPECT_EQ(service.sessions().size(), 1u);
    EXPECT_EQ(send("DELETE", "/redfish/v1/Sessions/1/", "", token).status, 200);
    EXPECT_TRUE(service.sessions().empty());
    // The tool token ended with its session, so a fresh service login is needed to get past the
    // token check and see 404 instead of 401.
    EXPECT_EQ(send("DELETE", "/redfish/v1/Sessions/1/", "", login()).status, 404);

    // The origin of the request's context takes the place of the default host in Location. The
    // session number is left out of the comparison; rfind from position 0 tests the prefix alone.
    Context http;
    http.origin = "http://127.0.0.1:8123";
    std::string location = send("POST", kToolSessions, kAdmin, "", http).headers["Location"];
    EXPECT_EQ(location.rfind("http://127.0.0.1:8123/redfish/v1/Sessions/", 0), 0u) << location;
}

TEST_F(AuthTest, BlankToolCredentialsOnlyAtProductionState)
{
    state = 3;
    Parsed ok = send("POST", kToolSessions, kBlank);
    EXPECT_EQ(ok.status, 201);
    EXPECT_EQ(ok.json["UserName"], " ");
    state = 4;
    EXPECT_EQ(send("POST", kToolSessions, kBlank).status, 401);
    state = 3;
    EXPECT_EQ(send("POST", kSessions, kBlank).status, 401) << "the service's own sessions need an account";
    EXPECT_EQ(send("POST", kToolSessions, R"({"UserName":"admin","Password":"no"})").status, 401);
    // Of the four logins just the first was accepted, so the refused ones left no session behind.
    EXPECT_EQ(service.sessions().size(), 1u);
}

} // namespace
