// CRedfishLib over a scripted management processor: the operation words, the
// requests they send, the result codes of replies, the repeat after a 401 and
// what reaches the log.
#include "credfishlib.h"

#include "fake_local_transport.h"
#include "logrecords.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kUser = "operator";
const char* const kPassword = "Unit-Pa55:word";

std::string loginReply(const std::string& token, int session)
{
    return "HTTP/1.1 201 Created\r\nX-Auth-Token: " + token
           + "\r\nLocation: https://vsk.test/redfish/v1/SessionService/Sessions/" + std::to_string(session)
           + "/\r\n\r\n{}";
}

std::string replyOf(const std::string& statusLine, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class RedfishLibTest : public ::testing::Test
{
protected:
    void SetUp() override { fake::server().reset(); }
    void TearDown() override { fake::server().reset(); }

    static void reply(const std::string& text) { fake::server().replies.push_back({text, 0, false}); }
    static void transportFailure(int code) { fake::server().replies.push_back({"", code, false}); }
    static std::vector<std::string>& requests() { return fake::server().requests; }
    static std::string requestLine(size_t i)
    {
        const std::string& r = requests().at(i);
        return r.substr(0, r.find("\r\n"));
    }
    static bool hasHeader(size_t i, const std::string& header)
    {
        return requests().at(i).find("\r\n" + header + "\r\n") != std::string::npos;
    }
    static bool hasHeaderName(size_t i, const std::string& name)
    {
        return requests().at(i).find("\r\n" + name + ":") != std::string::npos;
    }

    // A client logged in with session token TOKEN; the script is then empty.
    static std::unique_ptr<CRedfishLib> loggedIn(const std::string& token = "tok-1")
    {
        reply(loginReply(token, 1));
        auto lib = std::make_unique<CRedfishLib>(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        EXPECT_EQ(lib->lastLoginResult(), 0);
        requests().clear();
        return lib;
    }
};

struct OutputCase
{
    const char* operation;
    int status;
    const char* body;
    int code;
};

TEST_F(RedfishLibTest, ValidateOutputMapsStatusesAndChecksTheBraceOfRawgetOnly)
{
    const OutputCase cases[] = {
        {"rawget", 200, "{}", 0}, {"rawpost", 201, "", 0},    {"rawpatch", 204, "", 19},     {"rawget", 400, "", 20},
        {"rawget", 401, "", 21},  {"rawget", 404, "", 66},    {"rawput", 412, "", 16},       {"rawpost", 415, "", 89},
        {"rawget", 500, "", 17},  {"rawpost", 202, "{}", 31}, {"rawget", 0, "", 31},         {"rawget", 200, "[]", 22},
        {"RAWGET", 200, "[]", 0}, {"rawput", 200, "", 0},     {"downloadcomp", 503, "", 31},
    };
    CRedfishLib lib{QString(), QString()};
    for (const OutputCase& c : cases) {
        EXPECT_EQ(lib.validateOutput(QString::fromLatin1(c.operation), c.status, QByteArray(c.body)), c.code)
            << c.operation << " " << c.status << " " << c.body;
    }
}

struct WordCase
{
    const char* word;
    const char* requestLine;
    bool sendsBody;
};

TEST_F(RedfishLibTest, EachWordSendsItsRequestWithTheProviderHeaderOnAllButGet)
{
    const WordCase cases[] = {
        {"rawget", "GET /redfish/v1/a/ HTTP/1.1", false},       {"RawPost", "POST /redfish/v1/a/ HTTP/1.1", true},
        {"rawpatch", "PATCH /redfish/v1/a/ HTTP/1.1", true},    {"RAWPUT", "PUT /redfish/v1/a/ HTTP/1.1", true},
        {"rawdelete", "DELETE /redfish/v1/a/ HTTP/1.1", false},
    };
    auto lib = loggedIn("tok-words");
    const QString body = QStringLiteral("{\"Name\":\"caf\u00e9\"}");
    for (const WordCase& c : cases) {
        requests().clear();
        reply(replyOf("200 OK", "{\"ok\":1}"));
        QByteArray output("stale");
        EXPECT_EQ(lib->executeRedfishCall(QString::fromLatin1(c.word), QStringLiteral("/redfish/v1/a/"), body, output),
                  0)
            << c.word;
        EXPECT_EQ(output, QByteArray("{\"ok\":1}")) << c.word;
        ASSERT_EQ(requests().size(), 1u) << c.word;
        EXPECT_EQ(requestLine(0), c.requestLine);
        EXPECT_TRUE(hasHeader(0, "X-Auth-Token: tok-words")) << c.word;
        const bool get = std::string(c.requestLine).rfind("GET", 0) == 0;
        EXPECT_EQ(hasHeader(0, "X-TRVP-RIS-PROVIDER-ID: KRT-PROVIDER"), !get) << c.word;
        EXPECT_EQ(hasHeader(0, "Content-Type: application/json"), c.sendsBody) << c.word;
        // Bytes, not characters: the e with accent is two.
        EXPECT_EQ(hasHeader(0, "Content-Length: 16"), c.sendsBody) << c.word;
        const std::string& text = requests()[0];
        EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), c.sendsBody ? body.toStdString() : std::string()) << c.word;
    }
}

TEST_F(RedfishLibTest, AnUnknownWordSendsNothingWhateverTheLastReply)
{
    auto lib = loggedIn();
    reply(replyOf("404 Not Found", ""));
    QByteArray output;
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/x/"), QString(), output), 66);
    requests().clear();
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("zkgooey"), QStringLiteral("/x/"), QString(), output), 1);
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("get"), QStringLiteral("/x/"), QString(), output), 1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(RedfishLibTest, A401IsRepeatedOnceAfterANewLogin)
{
    auto lib = loggedIn("tok-old");
    reply(replyOf("401 Unauthorized", ""));
    reply(replyOf("200 OK", "")); // DELETE of the old session
    reply(loginReply("tok-new", 2));
    reply(replyOf("200 OK", "{\"second\":true}"));
    QByteArray output;
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/r/"), QString(), output), 0);
    EXPECT_EQ(output, QByteArray("{\"second\":true}"));
    ASSERT_EQ(requests().size(), 4u);
    EXPECT_EQ(requestLine(1), "DELETE /redfish/v1/SessionService/Sessions/1/ HTTP/1.1");
    EXPECT_EQ(requestLine(2), "POST /redfish/v1/SessionService/Sessions/ HTTP/1.1");
    EXPECT_EQ(requestLine(3), "GET /r/ HTTP/1.1");
    EXPECT_TRUE(hasHeader(3, "X-Auth-Token: tok-new"));

    // Twice in a row: a new session, but no third request.
    requests().clear();
    reply(replyOf("401 Unauthorized", ""));
    reply(replyOf("200 OK", ""));
    reply(loginReply("tok-3", 3));
    reply(replyOf("401 Unauthorized", ""));
    reply(replyOf("200 OK", ""));
    reply(loginReply("tok-4", 4));
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawpatch"), QStringLiteral("/r/"), QStringLiteral("{}"), output),
              21);
    ASSERT_EQ(requests().size(), 6u);
    EXPECT_EQ(requestLine(0), "PATCH /r/ HTTP/1.1");
    EXPECT_EQ(requestLine(3), "PATCH /r/ HTTP/1.1");
    EXPECT_EQ(requestLine(5), "POST /redfish/v1/SessionService/Sessions/ HTTP/1.1");

    // A later 401 of the same client is repeated again.
    requests().clear();
    reply(replyOf("401 Unauthorized", ""));
    reply(replyOf("200 OK", ""));
    reply(loginReply("tok-5", 5));
    reply(replyOf("201 Created", ""));
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawpost"), QStringLiteral("/r/"), QStringLiteral("{}"), output),
              0);
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(RedfishLibTest, WithoutCredentialsA401CannotBeRepaired)
{
    LogRecordCapture log;
    CRedfishLib lib{QString(), QString()};
    EXPECT_EQ(lib.lastLoginResult(), 0);
    reply(replyOf("401 Unauthorized", ""));
    QByteArray output;
    EXPECT_EQ(lib.executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/r/"), QString(), output), 21);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_FALSE(hasHeaderName(0, "X-Auth-Token"));
    // The second server selection of the client is refused.
    EXPECT_EQ(lib.lastLoginResult(), -4);
    EXPECT_TRUE(log.messages("ERROR").contains(QStringLiteral("Unable to login to Vsk Request is not supported")));
}

TEST_F(RedfishLibTest, AFailedExchangeAfterAGoodOneGives31WithNoOutput)
{
    auto lib = loggedIn();
    reply(replyOf("200 OK", "{\"a\":1}"));
    QByteArray output;
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/a/"), QString(), output), 0);
    transportFailure(-13);
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/a/"), QString(), output), 31);
    EXPECT_TRUE(output.isEmpty());
}

TEST_F(RedfishLibTest, AFailedLoginIsLoggedWithTheLibrarysMessage)
{
    LogRecordCapture log;
    reply(replyOf("401 Unauthorized", ""));
    CRedfishLib lib(QString::fromLatin1(kUser), QStringLiteral("wrong"));
    EXPECT_EQ(lib.lastLoginResult(), -12);
    EXPECT_TRUE(
        log.messages("ERROR").contains(QStringLiteral("Unable to login to Vsk HTTP server returned error status")));
    EXPECT_TRUE(log.messages("INFO").contains(QStringLiteral("In CRedfishLib(), retCode of login is -12")));
}

TEST_F(RedfishLibTest, NewCredentialsLogInAtOnceOrAtTheNextRelogin)
{
    CRedfishLib lib{QString(), QString()};
    reply(loginReply("tok-a", 1));
    lib.setVskCredentials(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    EXPECT_EQ(lib.lastLoginResult(), 0);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_NE(requests()[0].find(std::string("\"UserName\":\"") + kUser), std::string::npos);

    // Refused while the session lasts; the next re-login takes them.
    requests().clear();
    lib.setVskCredentials(QStringLiteral("second"), QStringLiteral("pw-2"));
    EXPECT_EQ(lib.lastLoginResult(), -4);
    EXPECT_TRUE(requests().empty());
    lib.setVskCredentials(QString(), QStringLiteral("ignored"));
    EXPECT_EQ(lib.lastLoginResult(), -4);

    reply(replyOf("401 Unauthorized", ""));
    reply(replyOf("200 OK", ""));
    reply(loginReply("tok-b", 2));
    reply(replyOf("200 OK", "{}"));
    QByteArray output;
    EXPECT_EQ(lib.executeRedfishCall(QStringLiteral("rawget"), QStringLiteral("/r/"), QString(), output), 0);
    ASSERT_EQ(requests().size(), 4u);
    EXPECT_NE(requests()[2].find("\"UserName\":\"second\""), std::string::npos);
}

TEST_F(RedfishLibTest, AFailedUpdateLogsItsBodyWithUriCredentialsHidden)
{
    LogRecordCapture log(true);
    auto lib = loggedIn();
    reply(replyOf("400 Bad Request", "{}"));
    const QString body =
        QStringLiteral("{\"Image\":\"http://media:Img-Secret@host/x.iso\",\"Baseline\":\"https://u:Base@Secret@h:8/b\","
                       "\"Note\":\"plain text\"}");
    QByteArray output;
    EXPECT_EQ(lib->executeRedfishCall(QStringLiteral("rawpatch"), QStringLiteral("/vm/"), body, output), 20);
    const QStringList info = log.messages("INFO");
    EXPECT_TRUE(info.contains(LogRecordCapture::asLogged(
        QStringLiteral("Content provided for the Transaction is : {\"Image\":\"http://<********>host/x.iso\","
                       "\"Baseline\":\"https://<********>h:8/b\",\"Note\":\"plain text\"}"))))
        << info.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.messages("ERROR").contains(QStringLiteral("HTTP status: 400")));
    for (const char* secret : {"Img-Secret", "Secret@h", kPassword, "tok-1"})
        EXPECT_FALSE(log.anyContains(QString::fromLatin1(secret))) << secret;
}

} // namespace
