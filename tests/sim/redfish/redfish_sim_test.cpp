// redfish::Client with "local:" against vsksim: sessions, documents large
// enough for request and reply BLOBs, redirects, error statuses and faults,
// on an unsecured and a secured management processor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "debugprintimpl.h"
#include "dlexsecurity.h"
#include "redfish_sim_fixture.h"

using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;
using redfish::Client;
using redfish::Response;
using redfish_sim::compact;
using redfish_sim::parse;
using redfish_sim::send;
using redfish_sim::str;

namespace {

// Runs a Redfish client against a simulated management processor and compares what the client
// reports with what the simulator holds. The fixture seeds accounts and a few documents, starts
// the simulator and a debug log, and after each test searches that log for the password. Tests log
// in, send requests, and then look at sessions, BLOBs and counters through the simulator's own
// commands. Login has two layers, the channel's and the HTTP session's, and each can be refused by
// itself. Derived fixtures fix the processor's settings for tests that need one particular kind.
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "Rf-sim-Pass:word";

// One simulated processor: the two numbers go into the seed's config, and the name becomes the
// suffix of the test's name, so it must be letters, digits or underscores.
struct Mp
{
    const char* name;
    int generation;
    int securityState;
};

// A document of about SIZE bytes in its compact form.
Json::Value documentOf(size_t size, const std::string& name)
{
    Json::Value doc;
    doc["Name"] = name;
    doc["Items"] = Json::Value(Json::arrayValue);
    // Stops with the item that reaches the size, so the document is never smaller than asked.
    // Equal arguments build equal documents, which lets a test rebuild a seeded one for
    // comparison.
    for (int i = 0; compact(doc).size() < size; ++i)
        doc["Items"].append("item-" + std::to_string(i) + "-padding-text");
    return doc;
}

class RedfishSim : public redfish_sim::Fixture<::testing::TestWithParam<Mp>>
{
protected:
    // GetParam works only in TEST_P tests; the derived fixtures used with TEST_F must override
    // SetUp and pass their own Mp.
    void SetUp() override { start(GetParam()); }

    void start(const Mp& mp, bool withState = false)
    {
        Json::Value seed;
        seed["config"]["generation"] = mp.generation;
        seed["config"]["security_state"] = mp.securityState;
        Json::Value account;
        // The same user is entered twice: here for the login of the channel, and under "redfish"
        // for the session requested over HTTP.
        account["user"] = kUser;
        account["password"] = kPassword;
        account["privileges"] = 0x11F;
        seed["security"]["accounts"].append(account);
        Json::Value rf;
        rf["user"] = kUser;
        rf["password"] = kPassword;
        seed["redfish"]["accounts"].append(rf);
        seed["redfish"]["host"] = "vsk.sim";
        Json::Value& res = seed["redfish"]["resources"];
        res["/redfish/v1/"]["Name"] = "Service root";
        res["/redfish/v1/Systems/"]["Members"] = Json::Value(Json::arrayValue);
        res["/redfish/v1/Big/1/"] = documentOf(10 * 1024, "big");
        startSim(seed, "", withState);
        // The simulator must be running by now, as the log lives in its folder.
        logPath_ = sim_->folder() + "/debug.log";
        // Removed before the log starts, so that settings from the surrounding environment are not
        // in force during the test.
        unsetenv("ZKDEBUGLOG");
        unsetenv("ZKDEBUGLEVEL");
        _DebugPrintInitialize(nullptr, logPath_.c_str(), nullptr);
    }

    // The order matters: the log is ended before it is read, and read before the base class takes
    // down the simulator whose folder holds it. Besides the password itself, the word "Password"
    // must not appear.
    void TearDown() override
    {
        _DebugPrintTerminate();
        std::string text = log();
        for (const char* secret : {kPassword, "Password"})
            EXPECT_EQ(text.find(secret), std::string::npos) << "secret in the debug log: " << secret;
        Fixture::TearDown();
    }

    std::string log() const
    {
        std::ifstream in(logPath_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The counters keep running through a test, so a caller takes the value before a request and
    // compares it afterwards.
    int64_t named(const char* name) { return sim_->named(name); }
    Json::Value sessions() { return sim_->command("redfish")["sessions"]; }
    Json::Value blobs() { return sim_->command("blobs")["blobs"]; }

    // The credentials the channel layer logs its channels in with.
    static void useCredentials(const char* password)
    {
        // The casts are there because the structure takes non-const pointers. The call names no
        // client, so the setting must be made before the client whose channel is to use it.
        DLEX_CREDENTIALS c = {};
        c.Type = CredentialTypeUserNamePasswordPlain;
        c.pszUserName = const_cast<char*>(kUser);
        c.pszPassword = const_cast<char*>(password);
        ASSERT_EQ(DlexUseCredentials(&c), 0);
    }

    std::string logPath_;
};

TEST_P(RedfishSim, SessionDocumentsAndBlobsEndToEnd)
{
    {
        // The inner scope destroys the client before the checks below it, which expect that no
        // BLOB and no device is still held.
        Client c("local:");
        ASSERT_EQ(c.Login(kUser, kPassword), 0) << redfish::GetErrorMessage(c.GetLastResult());
        EXPECT_EQ(str(c.GetSessionLocation()), "/redfish/v1/SessionService/Sessions/1/");
        EXPECT_EQ(sessions().size(), 1u);
        // Only the secured processor, generation 5 here, must show a logged-in channel session
        // besides the Redfish one.
        if (GetParam().generation >= 5) {
            Json::Value security = sim_->command("security");
            bool secured = false;
            for (const auto& s : security["sessions"])
                secured = secured || s["logged_in"].asBool();
            EXPECT_TRUE(secured) << compact(security["sessions"]);
        }

        Response r;
        ASSERT_EQ(send(c, "GET", "/redfish/v1/", "", r), 0);
        EXPECT_EQ(r.StatusCode, 200);
        EXPECT_EQ(parse(str(r.Body))["Name"], "Service root");

        // About 5 KB of body must travel as exactly one request BLOB; the 10 KB document read next
        // must come back as exactly one reply BLOB.
        int64_t blobRequests = named("redfish.blob_requests");
        std::string big = compact(documentOf(5 * 1024, "five"));
        ASSERT_EQ(send(c, "PUT", "/redfish/v1/Systems/1/", big, r), 0) << r.StatusCode;
        EXPECT_EQ(named("redfish.blob_requests"), blobRequests + 1);
        EXPECT_EQ(document("/redfish/v1/Systems/1/"), parse(big));

        int64_t blobReplies = named("redfish.blob_replies");
        // Lower case and without the final slash, yet it must find the document seeded as
        // /redfish/v1/Big/1/.
        ASSERT_EQ(send(c, "GET", "/redfish/v1/big/1", "", r), 0);
        EXPECT_GT(r.Body.length(), 10u * 1024);
        Json::Value big10 = documentOf(10 * 1024, "big");
        big10["@odata.id"] = "/redfish/v1/Big/1/"; // GET adds the document's own path
        EXPECT_EQ(parse(str(r.Body)), big10);
        EXPECT_EQ(named("redfish.blob_replies"), blobReplies + 1);

        // PATCH merges: the name changes while the items from the PUT stay, again under a path in
        // different case.
        ASSERT_EQ(send(c, "PATCH", "/redfish/v1/SYSTEMS/1/", "{\"Name\": \"patched\"}", r), 0);
        EXPECT_EQ(document("/redfish/v1/Systems/1/")["Name"], "patched");
        EXPECT_EQ(document("/redfish/v1/Systems/1/")["Items"].size(), parse(big)["Items"].size());

        ASSERT_EQ(send(c, "DELETE", "/redfish/v1/Systems/1/", "", r), 0);
        EXPECT_TRUE(document("/redfish/v1/Systems/1/").isNull());

        EXPECT_EQ(c.Logout(), 0);
        EXPECT_TRUE(c.GetAuthToken().empty());
        EXPECT_EQ(sessions().size(), 0u);
    }
    EXPECT_EQ(blobs().size(), 0u) << compact(blobs());
    EXPECT_EQ(sim_->heldDevicesSettled(), 0u);
}

// After the refused login the client has no token, so the following GET is sent without a session
// and gets 401. Here -12 stands beside an HTTP status, unlike the -8 of a channel that could not
// log in.
TEST_P(RedfishSim, RefusedSessionRequestLeavesNoSession)
{
    useCredentials(kPassword); // the channel logs in; the session request is refused
    Client c("local:");
    EXPECT_EQ(c.Login(kUser, "wrong"), -12);
    EXPECT_TRUE(c.GetAuthToken().empty());
    Response r;
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -12);
    EXPECT_EQ(r.StatusCode, 401);
    EXPECT_EQ(sessions().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Generations, RedfishSim, ::testing::Values(Mp{"Unsecured", 4, 3}, Mp{"Secured", 5, 4}),
                         [](const ::testing::TestParamInfo<Mp>& p) { return std::string(p.param.name); });

class RedfishSimSecured : public RedfishSim
{
protected:
    void SetUp() override { start(Mp{"Secured", 5, 4}); }
};

// The channel's own login fails before any HTTP is sent.
TEST_F(RedfishSimSecured, RefusedChannelLoginIsAccessDenied)
{
    useCredentials("wrong");
    {
        Client c("local:");
        EXPECT_EQ(c.Login(kUser, kPassword), -8);
        Response r;
        EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -8);
        EXPECT_EQ(r.StatusCode, 0);
    }
    EXPECT_EQ(sessions().size(), 0u);
    // Both kinds of request are counted, so a sum of 0 shows that no HTTP request reached the
    // simulator in either form.
    EXPECT_EQ(named("redfish.inline_requests") + named("redfish.blob_requests"), 0);
    // Puts the right password back, since the wrong one was set outside any client and could
    // otherwise meet a later test in this process.
    useCredentials(kPassword);
}

class RedfishSimFaults : public RedfishSim
{
protected:
    void SetUp() override { start(Mp{"Unsecured", 4, 3}); }
    void fault(const std::string& json) { sim_->fault(parse(json)); }
};

TEST_F(RedfishSimFaults, RedirectsStatusesAndBrokenReplies)
{
    Client c("local:");
    ASSERT_EQ(c.Login(kUser, kPassword), 0);
    Response r;

    Json::Value rule;
    rule["path"] = "/redfish/v1/Old/";
    // An absolute location is followed, and the caller sees the target's document. The bare path
    // in the next rule is not: the 308 itself is returned, with -12.
    rule["location"] = "https://vsk.sim/redfish/v1/";
    sim_->command("redirect", rule);
    EXPECT_EQ(send(c, "GET", "/redfish/v1/Old/", "", r), 0);
    EXPECT_EQ(parse(str(r.Body))["Name"], "Service root");

    rule["path"] = "/redfish/v1/Bare/";
    rule["location"] = "/redfish/v1/";
    sim_->command("redirect", rule);
    EXPECT_EQ(send(c, "GET", "/redfish/v1/Bare/", "", r), -12);
    EXPECT_EQ(r.StatusCode, 308);

    // The fault is tied to one path, so the request for Systems passes and does not use up its
    // count of 1.
    fault(R"({"name": "redfish_status", "status": 503, "count": 1, "path": "/redfish/v1/"})");
    EXPECT_EQ(send(c, "GET", "/redfish/v1/Systems/", "", r), 0); // aimed elsewhere
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -12);
    EXPECT_EQ(r.StatusCode, 503);

    fault(R"({"name": "redfish_garbage", "count": 1})");
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -3);

    // A reply that claims more than its packet holds: the exchange fails while
    // the channel is fine, so no status arrives.
    fault(R"({"name": "redfish_inline_overlong", "count": 1})");
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -12);
    EXPECT_EQ(r.StatusCode, 0);

    // Even the GET of the small service root meets this refusal, and it fails with -1 rather than
    // -12.
    fault(R"({"name": "blob_refuse", "sub": 7, "count": 1})");
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -1);

    // The session expires: 401; a new login works and the old session is gone.
    fault(R"({"name": "redfish_session_expiry", "count": 1})");
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), -12);
    EXPECT_EQ(r.StatusCode, 401);
    // The result is ignored because the simulator has already dropped the session; the call clears
    // the client's side before the new login.
    c.Logout();
    ASSERT_EQ(c.Login(kUser, kPassword), 0);
    EXPECT_EQ(send(c, "GET", "/redfish/v1/", "", r), 0);
    EXPECT_EQ(c.Logout(), 0);
    EXPECT_EQ(sessions().size(), 0u);
    EXPECT_EQ(blobs().size(), 0u) << compact(blobs());
}

class RedfishSimState : public RedfishSim
{
protected:
    void SetUp() override { start(Mp{"Unsecured", 4, 3}, true); }
};

// What the client wrote is in the state file and comes back with it;
// sessions are not kept.
TEST_F(RedfishSimState, DocumentsOutliveTheSimulatorSessionsDoNot)
{
    std::string token;
    {
        Client c("local:");
        ASSERT_EQ(c.Login(kUser, kPassword), 0);
        // Copied now because logging out empties the client's token, and the search of the saved
        // state needs it.
        token = str(c.GetAuthToken());
        Response r;
        ASSERT_EQ(send(c, "PUT", "/redfish/v1/Systems/9/", "{\"Name\":\"kept\"}", r), 0);
        // Saved while the session is still open; after a logout, a missing token would prove
        // nothing about sessions being left out.
        sim_->command("save_state");
        EXPECT_EQ(c.Logout(), 0);
    }
    std::ifstream in(sim_->statePath());
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str().find(token), std::string::npos);
    Json::Value state = parse(saved.str());
    EXPECT_EQ(state["redfish"]["resources"]["/redfish/v1/Systems/9/"]["Name"], "kept");
    EXPECT_EQ(sim_->stop(), 0);

    VsksimOptions o;
    o.devices = 2;
    // The saved state has the form of a seed, so its text can start the second simulator directly.
    o.seed = saved.str();
    VsksimInstance next(o);
    Json::Value rq;
    rq["path"] = "/redfish/v1/systems/9";
    EXPECT_EQ(next.command("resource", rq)["document"]["Name"], "kept");
    // Asked before any login to the new simulator, so a session found here could only have come
    // from the saved state.
    EXPECT_EQ(next.command("redfish")["sessions"].size(), 0u);
}

} // namespace
