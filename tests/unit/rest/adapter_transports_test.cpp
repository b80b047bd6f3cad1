// CRISAdapter's transports without the external tool: the in-house requests
// over a scripted management processor, the REST lock around them, the
// tool's output read as a result code and as it may be logged, payload file
// names on a virtual clock, and the document helpers of the page layer.
#include "crisadapter.h"

#include "chintent.h"
#include "fake_local_transport.h"
#include "fakeclock.h"
#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"
#include "restlogtext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

using namespace std::string_literals;

namespace {

[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

const char* const kLockPath = "/tmp/vskrest.lock";

std::string replyOf(const std::string& statusLine, const std::string& body)
{
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void reply(const std::string& text)
{
    fake::server().replies.push_back({text, 0, false});
}

// Whether another process could take the REST lock now.
bool lockIsFree()
{
    const int fd = ::open(kLockPath, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

class AdapterTransports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake::server().reset();
        ::unlink(kLockPath);
        ASSERT_TRUE(m_install.isValid());
    }
    void TearDown() override
    {
        fake::server().reset();
        ::unlink(kLockPath);
    }

    std::unique_ptr<CRISAdapter> adapter() const
    {
        return std::make_unique<CRISAdapter>(m_install.path(), false, true);
    }

    QTemporaryDir m_install;
};

struct GetCase
{
    const char* name;
    const char* status;
    const char* body;
    int code;
    const char* member; // read from the parsed document, or null
};

TEST_F(AdapterTransports, GetsAreParsedFromTheFirstBraceUnderALockThatIsReleased)
{
    const GetCase cases[] = {
        {"an object", "200 OK", "{\"Name\":\"m1\"}", 0, "m1"},
        {"text before the object", "200 OK", "garbage first {\"Name\":\"m2\"} ", 0, "m2"},
        {"an array", "200 OK", "[]", 22, nullptr},
        {"a created array", "201 Created", "[]", 1, nullptr},
        {"an object that does not parse", "200 OK", "{\"Name\":", 1, nullptr},
        {"an empty object", "200 OK", "{}", 1, nullptr},
        {"not found", "404 Not Found", "{\"error\":{}}", 66, nullptr},
    };
    auto a = adapter();
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake::server().requests.clear();
        reply(replyOf(c.status, c.body));
        QSharedPointer<CHIntent> document;
        EXPECT_EQ(a->funcRISGet(QStringLiteral("/redfish/v1/Managers/"), document), c.code);
        ASSERT_EQ(fake::server().requests.size(), 1u);
        EXPECT_EQ(fake::server().requests[0].rfind("GET /redfish/v1/Managers/ HTTP/1.1\r\n", 0), 0u);
        if (c.member != nullptr) {
            ASSERT_FALSE(document.isNull());
            bool ok = false;
            EXPECT_EQ(document->gs(QStringLiteral("Name"), ok), QString::fromLatin1(c.member));
        }
        EXPECT_TRUE(lockIsFree());
    }
    // One client for the whole run.
    EXPECT_EQ(fake::server().channelOpens, 1);
}

TEST_F(AdapterTransports, DocumentsAreSentAsTheirJson)
{
    LogRecordCapture log;
    auto a = adapter();
    CHIntent body;
    body.amm(QStringLiteral("Image"), QStringLiteral("http://host/a.iso"));
    QByteArray output;
    EXPECT_EQ(a->performRIScalls(QStringLiteral("rawpatch"), QStringLiteral("/redfish/v1/x/"), output, body), 0);
    ASSERT_EQ(fake::server().requests.size(), 1u);
    const std::string& sent = fake::server().requests[0];
    EXPECT_EQ(sent.rfind("PATCH /redfish/v1/x/ HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), "{\"Image\":\"http://host/a.iso\"}");
    EXPECT_TRUE(log.messages("INFO").contains(QStringLiteral("Performing rawpatch onto /redfish/v1/x/")));
    EXPECT_TRUE(lockIsFree());
}

// A peer holds the lock; the request must wait for it. The peer writes "R"
// just before it unlocks, so a request sent without waiting finds no "R".
TEST_F(AdapterTransports, AnInHouseRequestWaitsForAPeerHoldingTheLock)
{
    auto a = adapter();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(stdout);
    const pid_t peer = fork();
    if (peer == 0) {
        ::close(pipeFds[0]);
        const int fd = ::open(kLockPath, O_RDWR | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            _exit(2);
        (void)!::write(pipeFds[1], "L", 1);
        ::usleep(300 * 1000);
        (void)!::write(pipeFds[1], "R", 1);
        _exit(::flock(fd, LOCK_UN) == 0 ? 0 : 3);
    }
    ::close(pipeFds[1]);
    char got = 0;
    ASSERT_EQ(::read(pipeFds[0], &got, 1), 1);
    reply(replyOf("200 OK", "{}"));
    QByteArray output;
    EXPECT_EQ(a->runRedfishLib(QStringLiteral("rawget"), QStringLiteral("/redfish/v1/"), output, QString()), 0);
    ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
    got = 0;
    EXPECT_EQ(::read(pipeFds[0], &got, 1), 1) << "the request went out while the peer held the lock";
    EXPECT_EQ(got, 'R');
    int status = 0;
    ASSERT_EQ(::waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(pipeFds[0]);
}

TEST_F(AdapterTransports, WithoutTheLockEveryHolderFailsAndSendsNothing)
{
    // A folder that holds something is never taken back as the lock file:
    // the adapter has no lock.
    ASSERT_EQ(::mkdir(kLockPath, 0700), 0);
    ASSERT_EQ(::mkdir((std::string(kLockPath) + "/inside").c_str(), 0700), 0);
    auto a = adapter();
    struct Holder
    {
        const char* name;
        std::function<int(CRISAdapter&)> call;
    };
    const Holder holders[] = {
        {"runRedfishLib",
         [](CRISAdapter& x) {
             QByteArray out;
             return static_cast<int>(x.runRedfishLib(QStringLiteral("rawget"), QStringLiteral("/r/"), out, QString()));
         }},
        {"performRIScalls",
         [](CRISAdapter& x) {
             QByteArray out;
             return static_cast<int>(
                 x.performRIScalls(QStringLiteral("rawput"), QStringLiteral("/r/"), out, CHIntent()));
         }},
        {"funcRISGet",
         [](CRISAdapter& x) {
             QSharedPointer<CHIntent> doc;
             return static_cast<int>(x.funcRISGet(QStringLiteral("/r/"), doc));
         }},
        {"executeDownloadCommand",
         [](CRISAdapter& x) {
             return static_cast<int>(x.executeDownloadCommand(QStringLiteral("c.zip"), QStringLiteral("/tmp/c.zip")));
         }},
        {"getSecurityStatus",
         [](CRISAdapter& x) {
             QString state;
             return x.getSecurityStatus(state);
         }},
        {"runZKREST",
         [](CRISAdapter& x) {
             QByteArray out;
             return static_cast<int>(x.runZKREST(QStringLiteral("rawget"), QStringLiteral("/r/"), out, false));
         }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        LogRecordCapture log;
        EXPECT_EQ(h.call(*a), 1);
        EXPECT_EQ(log.messages("ERROR"), QStringList() << QStringLiteral("Unable to lock vskrest.lock"));
        EXPECT_FALSE(log.anyContains(QStringLiteral("Running zkrest command")));
    }
    EXPECT_EQ(a->redfishLib(), nullptr);
    EXPECT_TRUE(fake::server().requests.empty());
    EXPECT_EQ(fake::server().channelOpens, 0);
    // Nothing to delete, nothing sent, and the lock is not even asked for.
    LogRecordCapture log;
    EXPECT_EQ(a->deleteSession(), 1);
    EXPECT_TRUE(log.records().isEmpty());
}

struct ToolOutputCase
{
    const char* command;
    std::string output;
    int code;
};

TEST(ZkrestReturnCode, ToolOutputGivesTheResultCode)
{
    const ToolOutputCase cases[] = {
        {"rawget", "[200]\nVSKREST return code: 0\n{\"a\":1}", 0},
        {"rawpost", "[201]\nLocation: x\nVSKREST return code: 0", 0},
        {"rawpatch", "[412]\nVSKREST return code: 0", 16},
        {"rawput", "[500]\nVSKREST return code: 0", 17},
        {"rawdelete", "[204]", 19},
        {"rawpatch", "[400]", 20},
        {"rawget", "[401]\n{}", 21},
        {"rawget", "[404]\n{}", 66},
        {"rawpost", "[415]", 89},
        {"rawget", "[503]\n{}", 31},
        {"rawget", "no status at all {", 31},
        {"rawget", "[2000]{", 31},
        // The first status decides; the return code does not.
        {"rawpatch", "[412]\n[200]\nVSKREST return code: 1", 16},
        {"rawget", "[200]\nVSKREST return code: 0", 22},
        {"rawget", "[200]\nVSKREST return code: 75\n{}", 99},
        {"rawpatch", "[200]\nVSKREST return code: 75", 99},
        {"zkgooey", "[200]\nVSKREST return code: 75", 99},
        // Only the exact word: the brace check is rawget's alone.
        {"RAWGET", "[200]\nVSKREST return code: 0", 0},
        {"rawpatch", "[200]", 0},
        {"zkgooey", "Wrote 3 bytes\nVSKREST return code: 0", 0},
        {"ZKGOOEY", "VSKREST return code: 0", 0},
        {"downloadcomp", "[500]\nVSKREST return code: 0", 0},
        {"zkgooey", "[200]\nWrote 3 bytes", 31},
        {"zkgooey", "VSKREST return code: 1", 31},
        {"downloadcomp", "vskrest return code: 0", 31},
        // Nothing after a NUL byte counts.
        {"zkgooey", "done\0VSKREST return code: 0"s, 31},
    };
    for (const ToolOutputCase& c : cases) {
        const QByteArray output = QByteArray::fromStdString(c.output);
        EXPECT_EQ(CRISAdapter::validateZKRESTReturnCode(QString::fromLatin1(c.command), output), c.code)
            << c.command << " " << c.output;
    }
}

struct LogTextCase
{
    const char* output;
    const char* logged;
};

TEST(ZkrestLogText, LinesWithSessionSecretsAreDroppedAndAddressCredentialsHidden)
{
    const LogTextCase cases[] = {
        {"[500]\nX-Auth-Token: 1a2b-3c4d\nVSKREST return code: 0", "[500]\nVSKREST return code: 0"},
        {"[201]\n{\"x-auth-token\": \"9f-e1\", \"location\": \"https://127.0.0.1/redfish/v1/Sessions/4/\"}", "[201]"},
        {"x-AUTH-token:abc\nkept\n--SessionID=tok\nusing sessionid 77", "kept"},
        {"[400]\n{\"Image\": \"http://admin:S3cret@10.0.0.5/a.iso\"}",
         "[400]\n{\"Image\": \"http://<********>10.0.0.5/a.iso\"}"},
        {"[500]\nVSKREST return code: 0", "[500]\nVSKREST return code: 0"},
    };
    for (const LogTextCase& c : cases)
        EXPECT_EQ(zkrestOutputForLog(QByteArray(c.output)), QString::fromLatin1(c.logged)) << c.output;
}

TEST_F(AdapterTransports, PayloadNamesFollowTheClockAndSkipTakenNames)
{
    FakeClock clock(QDateTime(QDate(2024, 3, 7), QTime(8, 5, 9, 7)));
    auto a = adapter();
    const QString base = QDir(m_install.path()).absoluteFilePath(QStringLiteral("JsonPayload_07-03-2024_08-05-09-7"));
    EXPECT_EQ(a->formPayloadFileName(), base + QStringLiteral(".txt"));
    // Taken by a file, then by a link to nowhere.
    QFile taken(base + QStringLiteral(".txt"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    EXPECT_EQ(a->formPayloadFileName(), base + QStringLiteral("_1.txt"));
    ASSERT_EQ(::symlink("/nowhere", (base + QStringLiteral("_1.txt")).toUtf8().constData()), 0);
    EXPECT_EQ(a->formPayloadFileName(), base + QStringLiteral("_2.txt"));
    clock.advance(993);
    EXPECT_EQ(a->formPayloadFileName(),
              QDir(m_install.path()).absoluteFilePath(QStringLiteral("JsonPayload_07-03-2024_08-05-10-0.txt")));
    clock.advance(50);
    EXPECT_EQ(a->formPayloadFileName(),
              QDir(m_install.path()).absoluteFilePath(QStringLiteral("JsonPayload_07-03-2024_08-05-10-50.txt")));
}

TEST(AdapterDocuments, AJsonFileReplacesTheDocumentOnlyWhenItHoldsAnObject)
{
    QTemporaryDir dir;
    struct FileCase
    {
        const char* name;
        const char* content; // null: no file
        bool failed;
    };
    const FileCase cases[] = {
        {"object", "{\"Name\":\"from file\",\"Count\":3}", false},
        {"missing", nullptr, true},
        {"array", "[{\"Name\":\"x\"}]", true},
        {"empty object", "{}", true},
        {"garbage", "{\"Name\":", true},
        {"empty", "", true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.content != nullptr) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        CHIntent document;
        document.amm(QStringLiteral("Name"), QStringLiteral("before"));
        EXPECT_EQ(CRISAdapter::getHIntentFromJSONFile(path, document), c.failed);
        bool ok = false;
        EXPECT_EQ(document.gs(QStringLiteral("Name"), ok),
                  c.failed ? QStringLiteral("before") : QStringLiteral("from file"));
        EXPECT_EQ(document.hasMember(QStringLiteral("Count")), !c.failed);
    }
}

struct CopyCase
{
    const char* name;
    int type;
    bool copied;
    const char* json; // the target afterwards
};

TEST(AdapterDocuments, OneMemberIsCopiedWithTheGetterOfItsType)
{
    const QSharedPointer<CHIntent> source = CHIntent::toHIntentFromJson(QStringLiteral(
        R"({"Flag":true,"Count":7,"Big":8589934592,"Ratio":0.5,"Text":"t","Nested":{"A":1},"List":[{"B":2},{"B":3}]})"));
    ASSERT_FALSE(source.isNull());
    const CopyCase cases[] = {
        {"Flag", MEMBER_TYPE_BOOL, true, R"({"Flag":true})"},
        {"Count", MEMBER_TYPE_INT, true, R"({"Count":7})"},
        {"Ratio", MEMBER_TYPE_DOUBLE, true, R"({"Ratio":0.5})"},
        {"Text", MEMBER_TYPE_STRING, true, R"({"Text":"t"})"},
        {"Big", MEMBER_TYPE_LONG, true, R"({"Big":8589934592})"},
        {"Nested", MEMBER_TYPE_HINTENT, true, R"({"Nested":{"A":1}})"},
        {"List", MEMBER_TYPE_HINTENT_LIST, true, R"({"List":[{"B":2},{"B":3}]})"},
        {"Missing", MEMBER_TYPE_STRING, false, "{}"},
        {"Nested", MEMBER_TYPE_STRING, false, "{}"},
        {"Text", MEMBER_TYPE_HINTENT_LIST, false, "{}"},
        {"Text", 7, false, "{}"},
        {"Text", -1, false, "{}"},
    };
    for (const CopyCase& c : cases) {
        CHIntent target;
        EXPECT_EQ(CRISAdapter::copySingleMemberFromHIntent(*source, target, QString::fromLatin1(c.name),
                                                           static_cast<MemberType>(c.type)),
                  c.copied)
            << c.name << " " << c.type;
        EXPECT_EQ(target.toJsonFromHIntent(), QString::fromLatin1(c.json)) << c.name << " " << c.type;
    }
}

} // namespace
