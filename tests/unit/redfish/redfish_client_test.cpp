// redfish::Client over a scripted local transport.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "debugprintimpl.h"
#include "fake_local_transport.h"
#include "redfish.local.h"
#include "redfish.network.h"

using redfish::Client;
using redfish::Response;

namespace {

// Last part of the expected header block, after the headers of the caller, the body and the
// session. The blank line that ends the block is not in it, so each expectation adds its own
// "\r\n".
const std::string kFixed = "Host: 127.0.0.1\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: Keep-Alive\r\n"
                           "User-Agent: vivadode/1.4.0.0 (VMware)\r\nOData-Version: 4.0\r\n";
// The Location is absolute on purpose: the client keeps the path alone, and a bare path would give
// no session location.
const std::string kLoginReply = "HTTP/1.1 201 Created\r\nX-Auth-Token: tok123\r\n"
                                "Location: https://vsk.test/redfish/v1/SessionService/Sessions/7/\r\n\r\n{}";

// Passes the length along, so a NUL inside the text does not cut the copy short.
std::string str(const zksrv::HttpText& t)
{
    return std::string(t.c_str(), t.length());
}

// The scripted server is one shared object behind fake::server(), so it is reset before and after
// each test; a reply or request left over would shift the indexes the next test relies on. Replies
// are used up in the order they were queued, and requests are recorded in the order they were
// sent.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override { fake::server().reset(); }
    void TearDown() override { fake::server().reset(); }
    // The 0 beside the text is the transport's own result. Tests of transport failures push their
    // entry directly, with another value there.
    static void reply(const std::string& text) { fake::server().replies.push_back({text, 0}); }
    static std::vector<std::string>& requests() { return fake::server().requests; }
    // Clears the login request, so the caller's first own request is requests()[0]. The return
    // type has to be void because ASSERT_EQ returns from the function without a value; it leaves
    // this helper, not the calling test.
    static void loggedIn(Client& c)
    {
        reply(kLoginReply);
        ASSERT_EQ(c.Login("admin", "pw"), 0);
        requests().clear();
    }
};

TEST_F(ClientTest, ServerNamesChooseTheTransportAndScheme)
{
    const std::pair<const char*, const char*> network[] = {
        {"local:x", "https://local:x"},   {"HTTP://host", "https://host"}, {"http://host/p", "https://host/p"},
        {"Https://host", "Https://host"}, {"host", "https://host"},        {"httpx", "https://httpx"}};
    for (const auto& [name, stored] : network) {
        Client c(name);
        EXPECT_EQ(c.GetLastResult(), 0) << name;
        auto* t = dynamic_cast<redfish::NetworkTransport*>(c.GetTransport());
        // Stops here on a wrong transport type, since the next line dereferences the cast pointer.
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(str(t->GetServerName()), stored);
    }
    for (const char* name : {"local:", "LOCAL:", "Local:"}) {
        Client c(name);
        EXPECT_NE(dynamic_cast<redfish::LocalTransport*>(c.GetTransport()), nullptr) << name;
        // A local client refuses a new name with -4 and must keep the transport it has, which the
        // second cast confirms.
        EXPECT_EQ(c.SetServerName("other"), -4);
        EXPECT_NE(dynamic_cast<redfish::LocalTransport*>(c.GetTransport()), nullptr) << name;
    }
    // A client built without a name starts with last result -1; an empty or null name is then
    // refused as a parameter (-2), not as unsupported (-4).
    Client empty;
    EXPECT_EQ(empty.GetLastResult(), -1);
    EXPECT_EQ(empty.SetServerName(""), -2);
    EXPECT_EQ(empty.SetServerName(nullptr), -2);
}

// With no transport the calls end in -11, Logout included. The credential text is the exception:
// without a colon it gives -2 before the connection is looked at.
TEST_F(ClientTest, WithoutTransportEverythingIsNotConnected)
{
    Client c;
    Response r;
    EXPECT_EQ(c.Login("bad credentials"), -2); // the text is checked first
    EXPECT_EQ(c.Login("a:b"), -11);
    EXPECT_EQ(c.Login("a", "b"), -11);
    EXPECT_EQ(c.LoginWithSmartCard(), -11);
    EXPECT_EQ(c.LoginWithClientCert("x", 1), -11);
    EXPECT_EQ(c.UseAuthToken("t", nullptr), -11);
    EXPECT_EQ(c.Transaction("GET", "/", nullptr, nullptr, 0, &r), -11);
    EXPECT_EQ(c.Logout(), -11);
    // The last result follows the latest call, here the Logout above.
    EXPECT_EQ(c.GetLastResult(), -11);
}

// Logins are unsupported over the network transport (-4), while a plain transaction fails with -1
// and leaves the transport not OK. Logout still succeeds, unlike the -11 of a client that has no
// transport.
TEST_F(ClientTest, NetworkTransportRefuses)
{
    Client c("host");
    Response r;
    EXPECT_EQ(c.Login("a", "b"), -4);
    EXPECT_EQ(c.LoginWithSmartCard(), -4);
    EXPECT_EQ(c.LoginWithClientCert("x", 1), -4);
    EXPECT_EQ(c.Transaction("GET", "/redfish/v1/", nullptr, nullptr, 0, &r), -1);
    EXPECT_FALSE(c.GetTransport()->IsOK());
    EXPECT_EQ(c.Logout(), 0);
}

TEST_F(ClientTest, CredentialTextsSplitAtTheFirstColon)
{
    const std::pair<const char*, std::string> cases[] = {
        {"admin:", R"({"UserName":"admin","Password":""})"},
        {"a:b:c", R"({"UserName":"a","Password":"b:c"})"},
        {"q\"\\:p\tw", R"({"UserName":"q\"\\","Password":"p\u0009w"})"},
    };
    for (const auto& [credentials, body] : cases) {
        // Each case starts with an empty record, so its login is requests()[0]. No reply is
        // queued, so Login has to succeed on the fake's default answer.
        fake::server().reset();
        Client c("local:");
        EXPECT_EQ(c.Login(credentials), 0) << credentials;
        ASSERT_EQ(requests().size(), 1u);
        // Compares the whole text, so a header moved or added fails here. The length is that of
        // the JSON after escaping: for "admin:" the body is 34 bytes.
        EXPECT_EQ(requests()[0],
                  "POST /redfish/v1/SessionService/Sessions/ HTTP/1.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: "
                      + std::to_string(body.size()) + "\r\n" + kFixed + "\r\n" + body);
    }
    fake::server().reset();
    Client c("local:");
    for (const char* bad : {"", "nocolon", ":pw"})
        EXPECT_EQ(c.Login(bad), -2) << bad;
    EXPECT_EQ(c.Login(nullptr), -2);
    EXPECT_EQ(c.Login("admin", nullptr), -2);
    // The bad texts must be refused before anything is sent.
    EXPECT_TRUE(requests().empty());
}

// Expected order: the caller's headers, the body headers, the session token, the fixed headers.
// Indexes into requests() count from 0 because loggedIn cleared the login.
TEST_F(ClientTest, RequestTextCarriesHeadersInOrderAndCrlfBody)
{
    Client c("local:");
    loggedIn(c);
    zksrv::HttpHeaders provider;
    provider.AddHeader("X-Provider", "krt");
    // The client sets the content type itself for a body: the value is replaced, but the place and
    // the lower-case spelling of this entry stay.
    provider.AddHeader("content-type", "text/plain");
    Response r;
    ASSERT_EQ(c.Transaction("put", "/redfish/v1/x/", &provider, "a\nb", 3, &r), 0);
    ASSERT_EQ(requests().size(), 1u);
    // The 3-byte body "a\nb" goes out as "a\r\nb", so Content-Length has to be 4, the size after
    // the line feed was widened. The method given as "put" is sent in capitals.
    EXPECT_EQ(requests()[0], "PUT /redfish/v1/x/ HTTP/1.1\r\nX-Provider: krt\r\ncontent-type: application/json\r\n"
                             "Content-Length: 4\r\nX-Auth-Token: tok123\r\n"
                                 + kFixed + "\r\na\r\nb");
    // A body that holds any CR goes out unchanged.
    ASSERT_EQ(c.Transaction("PATCH", "/redfish/v1/x/", nullptr, "a\r\nb\nc", 6, &r), 0);
    // Six bytes in, six bytes out: widening the line feed before "c" would have made it 7.
    EXPECT_NE(requests()[1].find("Content-Length: 6\r\n"), std::string::npos);
    EXPECT_EQ(requests()[1].substr(requests()[1].size() - 6), "a\r\nb\nc");
    // A GET carries no body headers.
    ASSERT_EQ(c.Transaction("GET", "/redfish/v1/", nullptr, nullptr, 0, &r), 0);
    EXPECT_EQ(requests()[2], "GET /redfish/v1/ HTTP/1.1\r\nX-Auth-Token: tok123\r\n" + kFixed + "\r\n");
    // Body pointer and length must agree: text with length 0 and null with length 1 are both
    // refused, as are an empty method and an empty URI. The count stays at 3 because none of them
    // reaches the transport.
    EXPECT_EQ(c.Transaction("PUT", "/x", nullptr, "a", 0, &r), -2);
    EXPECT_EQ(c.Transaction("PUT", "/x", nullptr, nullptr, 1, &r), -2);
    EXPECT_EQ(c.Transaction("", "/x", nullptr, nullptr, 0, &r), -2);
    EXPECT_EQ(c.Transaction("GET", "", nullptr, nullptr, 0, &r), -2);
    EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ClientTest, TextsThatCouldSplitTheRequestAreRefused)
{
    Client c("local:");
    Response r;
    // The request line is split at blanks and ends at CRLF, so a blank, tab, CR or LF in the
    // method or URI would change its meaning; each gives -2.
    const std::pair<const char*, const char*> lines[] = {
        {"GET", "/a\r\nX-Evil: 1"}, {"GET", "/a\nb"}, {"GET", "/a b"},
        {"GET\r\nX", "/a"},         {"G T", "/a"},    {"GET", "/a\tb"}};
    for (const auto& [method, uri] : lines)
        EXPECT_EQ(c.Transaction(method, uri, nullptr, nullptr, 0, &r), -2) << uri;
    // The first pair names its type because the loop deduces the element type from it; the bare
    // braces after it cannot supply one.
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"X-Name", "v\r\nInjected: 1"},
                                      {"X-Name", "v\n"},
                                      {"X-Na\rme", "v"},
                                      {"X\nName", "v"}}) {
        zksrv::HttpHeaders h;
        h.append(name, value);
        EXPECT_EQ(c.Transaction("GET", "/a", &h, nullptr, 0, &r), -2) << value;
    }
    // A NUL can only come in through a built request.
    redfish::Request rq;
    rq.Method = zksrv::CopyText("GET");
    // The explicit length 5 keeps the NUL and the "/b" behind it; the plain overload at the next
    // assignment takes the text as a C string.
    rq.URI = zksrv::CopyText("/a\0/b", 5);
    EXPECT_EQ(c.Transaction(&rq, &r), -2);
    rq.URI = zksrv::CopyText("/a");
    rq.Headers.append("X", "");
    rq.Headers.AddHeader("Y", "1");
    EXPECT_EQ(c.Transaction(&rq, &r), 0); // values with blanks or empty ones pass
    // Only the corrected request was sent, so the refusals above happened before the transport.
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(c.Transaction(nullptr, &r), -2);
    EXPECT_EQ(c.Transaction(&rq, nullptr), -2);
}

// On a 308 with an absolute Location the client repeats the request at the path of that address,
// over the same local transport, at most once. In the other cases the redirect counts as an error
// status, -12.
TEST_F(ClientTest, AbsoluteRedirectIsFollowedOnceBarePathIsNot)
{
    Client c("local:");
    Response r;
    reply("HTTP/1.1 308 Permanent Redirect\r\nLocation: https://vsk.test/redfish/v1/y/\r\n\r\n");
    reply("HTTP/1.1 200 OK\r\nA: 1\r\n\r\ndone");
    EXPECT_EQ(c.Transaction("POST", "/redfish/v1/x/", nullptr, "{}", 2, &r), 0);
    ASSERT_EQ(requests().size(), 2u);
    // "POST /redfish/v1/y/ HTTP/1.1" and its CRLF take 30 characters, so 32 reach the first two
    // letters of the next header.
    EXPECT_EQ(requests()[1].substr(0, 32), "POST /redfish/v1/y/ HTTP/1.1\r\nCo");
    // From the first CRLF on, both requests must be equal: headers and body are repeated, only the
    // request line changes.
    EXPECT_EQ(requests()[1].substr(requests()[1].find("\r\n")), requests()[0].substr(requests()[0].find("\r\n")));
    EXPECT_EQ(str(r.Body), "done");

    // The second 308 is not followed.
    requests().clear();
    reply("HTTP/1.1 308 R\r\nLocation: https://h/redfish/v1/y/\r\n\r\n");
    reply("HTTP/1.1 308 R\r\nLocation: https://h/redfish/v1/z/\r\n\r\n");
    EXPECT_EQ(c.Transaction("GET", "/redfish/v1/x/", nullptr, nullptr, 0, &r), -12);
    EXPECT_EQ(requests().size(), 2u);

    const char* unfollowed[] = {
        "HTTP/1.1 308 R\r\nLocation: /redfish/v1/y/\r\n\r\n",          // bare path
        "HTTP/1.1 308 R\r\nLocation: https://h\r\n\r\n",               // no path after the authority
        "HTTP/1.1 308 R\r\nA: 1\r\n\r\n",                              // no Location
        "HTTP/1.1 301 R\r\nLocation: https://h/redfish/v1/y/\r\n\r\n", // other redirects
        "HTTP/1.1 307 R\r\nLocation: https://h/redfish/v1/y/\r\n\r\n",
        "HTTP/1.1 308 R\r\nLocation: https://h/a b\r\n\r\n", // a path that would split the line
    };
    for (const char* text : unfollowed) {
        requests().clear();
        reply(text);
        EXPECT_EQ(c.Transaction("GET", "/redfish/v1/x/", nullptr, nullptr, 0, &r), -12) << text;
        // A single request proves that the redirect was not followed; the -12 alone would not,
        // since a second 308 gives it as well.
        EXPECT_EQ(requests().size(), 1u) << text;
        EXPECT_EQ(c.GetLastResult(), -12);
    }
}

// An error status still fills the response, so callers can read the server's text after -12. An
// unreadable reply gives -3, and a transport failure hands its own code through.
TEST_F(ClientTest, ErrorStatusAndTransportFailures)
{
    Client c("local:");
    Response r;
    reply("HTTP/1.1 404 Not Found\r\nA: 1\r\n\r\nmissing");
    EXPECT_EQ(c.Transaction("GET", "/x", nullptr, nullptr, 0, &r), -12);
    EXPECT_EQ(r.StatusCode, 404);
    EXPECT_EQ(str(r.StatusText), "Not Found");
    EXPECT_EQ(str(r.Body), "missing");
    EXPECT_EQ(r.Result, -12);

    reply("garbage");
    EXPECT_EQ(c.Transaction("GET", "/x", nullptr, nullptr, 0, &r), -3);
    fake::server().replies.push_back({"", -13});
    EXPECT_EQ(c.Transaction("GET", "/x", nullptr, nullptr, 0, &r), -13);
    // The same Response held a 404 and "missing" before, so 0 and an empty body show that old
    // contents are dropped even when no reply arrives.
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_TRUE(r.Body.empty());
    // A BLOB exchange that failed while the channel's status was 0 ends with
    // transport result 0 and no reply: an error status for the client.
    fake::server().replies.push_back({"", 0, true});
    EXPECT_EQ(c.Transaction("GET", "/x", nullptr, nullptr, 0, &r), -12);
    EXPECT_EQ(r.StatusCode, 0);
}

// A second login of any of these kinds is refused with -4 and sends nothing, since it would lose
// the session already open on the server. Logout deletes that session, forgets token and location,
// and closes the channel.
TEST_F(ClientTest, LoginKeepsTheSessionAndLogoutEndsIt)
{
    Client c("local:");
    reply(kLoginReply);
    ASSERT_EQ(c.Login("admin", "pw"), 0);
    EXPECT_EQ(str(c.GetAuthToken()), "tok123");
    EXPECT_EQ(str(c.GetSessionLocation()), "/redfish/v1/SessionService/Sessions/7/");
    EXPECT_EQ(c.Login("admin", "pw"), -4);
    EXPECT_EQ(c.UseAuthToken("other", nullptr), -4);
    EXPECT_EQ(c.LoginWithSmartCard(), -4);
    EXPECT_EQ(requests().size(), 1u);

    ASSERT_EQ(c.Logout(), 0);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1],
              "DELETE /redfish/v1/SessionService/Sessions/7/ HTTP/1.1\r\nX-Auth-Token: tok123\r\n" + kFixed + "\r\n");
    EXPECT_TRUE(c.GetAuthToken().empty());
    EXPECT_TRUE(c.GetSessionLocation().empty());
    EXPECT_FALSE(fake::server().channelOpen);
}

// The 401 carries a token and a location on purpose: they must not be stored from a failed login.
TEST_F(ClientTest, RefusedLoginLeavesNoSession)
{
    Client c("local:");
    reply("HTTP/1.1 401 Unauthorized\r\nX-Auth-Token: x\r\nLocation: https://h/s/1/\r\n\r\n");
    EXPECT_EQ(c.Login("admin", "bad"), -12);
    EXPECT_TRUE(c.GetAuthToken().empty());
    EXPECT_TRUE(c.GetSessionLocation().empty());
}

// The location alone does not make a session: Login returns 0, but with no token Logout has
// nothing to delete and just closes the channel.
TEST_F(ClientTest, LoginReplyWithoutTokenGivesNoSession)
{
    Client c("local:");
    reply("HTTP/1.1 201 Created\r\nLocation: https://h/redfish/v1/SessionService/Sessions/1/\r\n\r\n");
    EXPECT_EQ(c.Login("admin", "pw"), 0);
    EXPECT_TRUE(c.GetAuthToken().empty());
    EXPECT_EQ(c.Logout(), 0);
    EXPECT_EQ(requests().size(), 1u); // no DELETE
    EXPECT_FALSE(fake::server().channelOpen);
}

// Without a stored path no DELETE can be addressed, so Logout returns -4. It still clears the
// token and closes the channel; the one request is the login.
TEST_F(ClientTest, BareSessionLocationMakesLogoutUnsupported)
{
    Client c("local:");
    reply("HTTP/1.1 201 Created\r\nX-Auth-Token: t\r\nLocation: /redfish/v1/SessionService/Sessions/1/\r\n\r\n");
    EXPECT_EQ(c.Login("admin", "pw"), 0);
    EXPECT_TRUE(c.GetSessionLocation().empty());
    EXPECT_EQ(c.Logout(), -4);
    EXPECT_TRUE(c.GetAuthToken().empty());
    EXPECT_FALSE(fake::server().channelOpen);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ClientTest, DestructionEndsOwnSessionsOnly)
{
    {
        // The inner scope runs the destructor before the checks. The record lives in the fake
        // server, so the DELETE sent on destruction can still be read.
        Client c("local:");
        loggedIn(c);
    }
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].substr(0, 7), "DELETE ");

    fake::server().reset();
    {
        Client c("local:");
        // An empty location or token is refused and leaves the client usable: the next call takes
        // over the given session.
        EXPECT_EQ(c.UseAuthToken("t", ""), -2);
        EXPECT_EQ(c.UseAuthToken("", nullptr), -2);
        EXPECT_EQ(c.UseAuthToken("given", "/redfish/v1/SessionService/Sessions/3/"), 0);
        Response r;
        ASSERT_EQ(c.Transaction("GET", "/redfish/v1/", nullptr, nullptr, 0, &r), 0);
        EXPECT_NE(requests()[0].find("X-Auth-Token: given\r\n"), std::string::npos);
    }
    EXPECT_EQ(requests().size(), 1u); // no DELETE of a session supplied by the caller
}

// Adds a debug log in a temporary file to the reset server. The log is closed before the file is
// removed, and the base class is set up first and torn down last.
class ClientLogTest : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // mkstemp writes the chosen name over the six X's, so this must be a writable array. The
        // descriptor is closed because the log is opened by name.
        char name[] = "/tmp/krt-redfish-logXXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        file_ = name;
        _DebugPrintInitialize("ZK", file_.c_str(), "redfish test");
        _DebugPrintSetMaxLevel(0, 15);
    }
    void TearDown() override
    {
        _DebugPrintTerminate();
        unlink(file_.c_str());
        ClientTest::TearDown();
    }
    std::string log() const
    {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string file_;
};

TEST_F(ClientLogTest, SecretsStayOutOfTheDebugLog)
{
    {
        // The client is destroyed before the log is read, so the lines of its final logout are
        // searched too.
        Client c("local:");
        reply("HTTP/1.1 201 Created\r\nX-Auth-Token: tok-secret\r\nSet-Cookie: sid=cookie-secret\r\n"
              "Location: https://h/redfish/v1/SessionService/Sessions/1/\r\n\r\n");
        ASSERT_EQ(c.Login("admin", "pass-secret"), 0);
        zksrv::HttpHeaders h;
        h.AddHeader("Cookie", "sid=cookie-secret2");
        Response r;
        c.Transaction("GET", "/redfish/v1/", &h, nullptr, 0, &r);
    }
    std::string text = log();
    // These two lines prove that logging was on for the login and the reply headers; with an empty
    // log the searches below would pass without meaning.
    ASSERT_NE(text.find("redfish::Client::Login: userName = admin"), std::string::npos) << text;
    ASSERT_NE(text.find("HttpHeaders::AddHeader: NEW X-Auth-Token = "), std::string::npos) << text;
    // "cookie-secret" is also the start of "cookie-secret2", so one search covers the reply's
    // Set-Cookie and the request's Cookie. "Password" would show that the login body had been
    // logged.
    for (const char* secret : {"pass-secret", "tok-secret", "cookie-secret", "Password"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
}

} // namespace
