// The REST layer against vsksim on the scenario Krt runs against
// (devhost/scenarios/krt.json): the in-house client over the real channel,
// its requests as vsksim logs them, the repeat after a 401, component
// downloads and security states, and stored credentials that carry one run's
// login into the next process.
#include "credfishlib.h"
#include "crisadapter.h"
#include "rest_sim_fixture.h"

#include "chintent.h"
#include "cryptotestsupport.h"
#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>

using namespace rest_sim;

namespace {

// Initialized before main() runs the tests, so the environment is registered in time for the first
// of them. GoogleTest takes ownership of the object, which is why nothing here deletes it; the
// variable itself is never read.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

TEST_F(RestSim, A401IsRepairedByOneNewLoginAndOneRepeat)
{
    start(4);
    auto lib = client();
    ASSERT_EQ(lib->lastLoginResult(), 0);
    ASSERT_EQ(sessions().size(), 1u);
    // Remembered to show below that the session after the repair is a new one and not the old one
    // still in use.
    const std::string before = sessions()[0]["id"].asString();

    int64_t since = lastRequest();
    // Limited to one GET of this path, so the DELETE and POST of the repair and the repeated GET
    // get their real answers.
    fault(
        R"({"name": "redfish_status", "status": 401, "count": 1, "method": "GET", "path": "/redfish/v1/Systems/1/"})");
    QByteArray output;
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 0);
    EXPECT_TRUE(parse(output.toStdString()).isMember("TrustedModules")) << output.toStdString();
    const std::vector<std::string> repaired = lines(requestsSince(since));
    ASSERT_EQ(repaired.size(), 4u);
    EXPECT_EQ(repaired[0], "GET /redfish/v1/Systems/1/ 401");
    // Compared by its beginning because the session's id follows. The old session is deleted
    // before the new login; otherwise it would stay open on the management processor.
    EXPECT_EQ(repaired[1].rfind("DELETE /redfish/v1/SessionService/Sessions/", 0), 0u) << repaired[1];
    EXPECT_EQ(repaired[2], "POST /redfish/v1/SessionService/Sessions/ 201");
    EXPECT_EQ(repaired[3], "GET /redfish/v1/Systems/1/ 200");
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_NE(sessions()[0]["id"].asString(), before);

    // Twice in a row: no third request.
    since = lastRequest();
    // Both the request and its repeat are refused now. The client has to give up with 21 instead
    // of logging in over and over.
    fault(
        R"({"name": "redfish_status", "status": 401, "count": 2, "method": "GET", "path": "/redfish/v1/Systems/1/"})");
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 21);
    int gets = 0;
    // Counts GETs alone, since the attempted repair adds a DELETE and a POST of its own.
    for (const std::string& line : lines(requestsSince(since)))
        gets += line.rfind("GET ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(gets, 2);

    // A later one is repeated again.
    fault(
        R"({"name": "redfish_status", "status": 401, "count": 1, "method": "GET", "path": "/redfish/v1/Systems/1/"})");
    // The limit of one repeat holds for a single request: after the failure above, the next 401 is
    // repaired again.
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 0);
    // Destroying the client logs it out, so no session may be left.
    lib.reset();
    EXPECT_EQ(sessions().size(), 0u);
}

TEST_F(RestSim, WithoutCredentialsA401CannotBeRepaired)
{
    start(3);
    auto lib = client("", "");
    EXPECT_EQ(lib->lastLoginResult(), 0);
    QByteArray output;
    // Works without a session, which shows that the 21 below comes from the injected 401 and not
    // from the missing login.
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 0);
    const int64_t since = lastRequest();
    fault(R"({"name": "redfish_status", "status": 401, "count": 1, "method": "GET"})");
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 21);
    // The refused GET stands alone: with no credentials there is no logout, no login and no
    // repeat.
    EXPECT_EQ(lines(requestsSince(since)), std::vector<std::string>{"GET /redfish/v1/Systems/1/ 401"});
    EXPECT_EQ(sessions().size(), 0u);
}

TEST_F(RestSim, EveryRequestCarriesTheTokenAndAllButGetTheProviderHeader)
{
    start(4);
    auto lib = client();
    // Given to every operation, GET and DELETE included; the checks below expect those two to send
    // no body.
    const std::string body = R"({"Name":"krt test","Members":[]})";
    struct Step
    {
        const char* operation;
        const char* link;
        const char* method;
        int code;
    };
    // The order matters: the PUT creates the document the next steps work on, and the DELETE
    // removes it, so the same GET that gave 0 before ends with 66.
    const Step steps[] = {
        {"rawput", "/redfish/v1/KrtTest/", "PUT", 0},       {"rawget", "/redfish/v1/KrtTest/", "GET", 0},
        {"rawpatch", "/redfish/v1/KrtTest/", "PATCH", 0},   {"rawpost", "/redfish/v1/KrtTest/", "POST", 0},
        {"rawdelete", "/redfish/v1/KrtTest/", "DELETE", 0}, {"rawget", "/redfish/v1/KrtTest/", "GET", 66},
    };
    const int64_t since = lastRequest();
    QByteArray output;
    for (const Step& s : steps)
        EXPECT_EQ(call(*lib, s.operation, s.link, output, QString::fromStdString(body)), s.code) << s.operation;
    // An operation the client doesn't know gives 1 and sends nothing, which the count of logged
    // requests below confirms.
    EXPECT_EQ(call(*lib, "rawcopy", "/redfish/v1/KrtTest/", output, QString::fromStdString(body)), 1);

    const Json::Value logged = requestsSince(since);
    // Has to stop the test on a mismatch, because the loop uses the index of the logged request
    // for steps as well.
    ASSERT_EQ(logged.size(), std::size(steps));
    for (Json::ArrayIndex i = 0; i < logged.size(); ++i) {
        const Json::Value& r = logged[i];
        const Json::Value& headers = r["headers"];
        const bool get = r["method"].asString() == "GET";
        // PUT, PATCH and POST are left: these must carry the body with its type and its length in
        // bytes.
        const bool withBody = !get && r["method"].asString() != "DELETE";
        SCOPED_TRACE(r["method"].asString());
        EXPECT_EQ(r["method"].asString(), steps[i].method);
        EXPECT_FALSE(headers.get("X-Auth-Token", "").asString().empty());
        EXPECT_EQ(headers.isMember("X-TRVP-RIS-PROVIDER-ID"), !get);
        EXPECT_EQ(headers.get("X-TRVP-RIS-PROVIDER-ID", "").asString(), get ? "" : "KRT-PROVIDER");
        EXPECT_EQ(headers.get("Content-Type", "").asString(), withBody ? "application/json" : "");
        EXPECT_EQ(headers.get("Content-Length", "").asString(), withBody ? std::to_string(body.size()) : "");
        EXPECT_EQ(r["body"].asString(), withBody ? body : "");
    }
}

TEST_F(RestSim, AFailedExchangeAfterAGoodRequestGives31)
{
    start(4);
    auto lib = client();
    QByteArray output;
    ASSERT_EQ(call(*lib, "rawget", kSystem, output), 0);
    fault(R"({"name": "blob_refuse", "sub": 7, "count": 1})");
    EXPECT_EQ(call(*lib, "rawget", kSystem, output), 31);
    // The output still held the first answer. It must be empty after the failure, or a caller
    // could take old data for the new answer.
    EXPECT_TRUE(output.isEmpty());
}

TEST_F(RestSim, SecurityStatesHaveTheirTexts)
{
    start(3);
    // The last state has no text: the call then returns 1 and leaves the string empty.
    const std::pair<int, const char*> states[] = {{3, "Production"}, {4, "High Security"}, {5, "FIPS"}, {6, ""}};
    // One client for all states, created before the first is set. The state must be asked for on
    // each call; a remembered "Production" would fail in the second round.
    auto lib = client();
    for (const auto& [state, text] : states) {
        Json::Value set;
        set["set"]["security_state"] = state;
        sim_->command("config", set);
        QString found;
        EXPECT_EQ(lib->getVmwareSecurityState(found), *text ? 0 : 1) << state;
        EXPECT_EQ(found, QString::fromLatin1(text)) << state;
    }
}

TEST_F(RestSim, ComponentsAreDownloadedFromTheRepository)
{
    start(4);
    QTemporaryDir target;
    // More than two 2048-byte pieces.
    QByteArray content;
    // 5000 bytes make two full pieces and one of 904. The pattern repeats every 251 bytes, which
    // doesn't divide 2048, so the pieces start differently (byte 0 is 0, byte 2048 is 29) and a
    // swapped or doubled piece shows.
    for (int i = 0; i < 5000; ++i)
        content.append(static_cast<char>((i * 7) % 251));
    Json::Value put;
    put["name"] = "cp012345.zip";
    // Encoded as base64 because a JSON string can't carry arbitrary bytes.
    put["data"] = content.toBase64().toStdString();
    sim_->command("repository_put", put);
    auto lib = client();
    const QString destination = target.filePath(QStringLiteral("cp012345.zip"));
    // Filled beforehand to show that a download writes to its file and leaves the output alone.
    QByteArray output("untouched");
    EXPECT_EQ(call(*lib, "downloadcomp", "cp012345.zip", output, destination), 0);
    EXPECT_EQ(output, QByteArray("untouched"));
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    LogRecordCapture log;
    // The other spelling is on purpose part of the check: a result of 1 would also come from an
    // unknown operation, but the error record below shows that the download was really tried.
    EXPECT_EQ(call(*lib, "DownloadComp", "missing.zip", output, target.filePath(QStringLiteral("m"))), 1);
    EXPECT_TRUE(log.messages("ERROR").contains(
        QStringLiteral("Error while downloading component missing.zip from repository")));
}

// ---------------------------------------------------------------------------
// Credentials carried from one process into the next.
// ---------------------------------------------------------------------------

struct PeerRun
{
    // The peer's "KEY=value" lines; "login=0" becomes results["login"] == 0.
    std::map<std::string, int> results;
    std::vector<std::string> records;
    std::string debugLog;
};

// Runs rest_sim_peer as a separate process, one after the other, all on the same work folder,
// which is what carries the credentials over. startPeer() returns while the peer waits with its
// session open; finish() lets it log out and end, and hands over its results and logs. The two
// have to be called in turn.
class RestCredentialsSim : public RestSim
{
protected:
    void SetUp() override
    {
        // The test itself needs the library too, because it decrypts the session key at the end.
        ASSERT_EQ(loadSystemCryptoLibrary(), 0);
        ASSERT_TRUE(work_.isValid());
    }

    // Starts the peer; it waits at "ready" until finish() lets it end.
    void startPeer(const QStringList& arguments)
    {
        peer_ = std::make_unique<QProcess>();
        peer_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Numbered per start, so that the second peer doesn't write into the log of the first.
        peerLog_ = QString::fromStdString(sim_->folder()) + QStringLiteral("/peer-%1.log").arg(++peers_);
        peer_->start(QString::fromLatin1(REST_SIM_PEER), QStringList() << QString::fromStdString(sim_->deviceDir())
                                                                       << work_.path() << peerLog_ << arguments);
        ASSERT_TRUE(peer_->waitForStarted(30000));
        // Takes in whatever lines have arrived and waits for more until "ready" was among them. A
        // peer that ends early, or is silent for 60 seconds, fails the test here instead of
        // hanging it.
        while (!peer_->canReadLine() || !readyLine()) {
            ASSERT_TRUE(peer_->waitForReadyRead(60000)) << "the peer ended before it was ready";
        }
    }

    // Reads result lines up to "ready"; false until it came.
    bool readyLine()
    {
        while (peer_->canReadLine()) {
            const std::string line = peer_->readLine().trimmed().toStdString();
            // Stops right at this line; whatever the peer prints later stays in the buffer for
            // finish().
            if (line == "ready")
                return true;
            const size_t eq = line.find('=');
            if (eq != std::string::npos)
                run_.results[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        }
        return false;
    }

    PeerRun finish()
    {
        // The line the peer waits for. It then destroys its adapter, and the session with it,
        // before it prints its records.
        peer_->write("\n");
        peer_->closeWriteChannel();
        EXPECT_TRUE(peer_->waitForFinished(60000));
        EXPECT_EQ(peer_->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(peer_->exitCode(), 0);
        for (const QByteArray& line : peer_->readAll().split('\n')) {
            // Cuts off the 8 characters of "record: " and skips anything else.
            if (line.startsWith("record: "))
                run_.records.push_back(line.mid(8).toStdString());
        }
        // Read after the process has ended, when the log is complete.
        run_.debugLog = readFile(peerLog_.toStdString());
        PeerRun done = run_;
        // Cleared so that the next peer can't pass with a result left over from this one.
        run_ = PeerRun();
        peer_.reset();
        return done;
    }

    // The doubled slash counts as one for the file system, so stat() and QFile find the file all
    // the same.
    QString keyFile() const { return QDir(work_.path()).canonicalPath() + QStringLiteral("/2_3_6_0//krt_aes"); }

    QTemporaryDir work_;
    std::unique_ptr<QProcess> peer_;
    QString peerLog_;
    int peers_ = 0;
    PeerRun run_;
};

bool anyHolds(const PeerRun& run, const std::string& secret)
{
    // An empty SECRET would be found in any text, so callers must pass a real one; the test
    // asserts this for the token.
    if (run.debugLog.find(secret) != std::string::npos)
        return true;
    for (const std::string& record : run.records) {
        if (record.find(secret) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(RestCredentialsSim, CredentialsSavedByOneRunLogTheNextRunIn)
{
    start(4);
    startPeer(QStringList() << QStringLiteral("save") << QString::fromLatin1(kUser) << QString::fromLatin1(kPassword));
    const PeerRun saving = finish();
    // at() throws if the peer printed no such line. With [] a missing result would be created as 0
    // and look like success.
    EXPECT_EQ(saving.results.at("save"), 0);
    EXPECT_EQ(saving.results.at("login"), 0);
    EXPECT_EQ(sessions().size(), 0u);

    struct stat info = {};
    ASSERT_EQ(::stat(keyFile().toUtf8().constData(), &info), 0);
    // The permission bits alone, without the file type: the owner may read and write, nobody else
    // has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const int64_t since = lastRequest();
    startPeer(QStringList() << QStringLiteral("read") << QString::fromLatin1(kSystem));
    // Taken from run_ and not from finish(), because the peer must still be waiting: its session
    // is open now and can be inspected.
    EXPECT_EQ(run_.results.at("read"), 0);
    EXPECT_EQ(run_.results.at("login"), 0);
    EXPECT_EQ(run_.results.at("get"), 0);
    const Json::Value live = sessions();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0]["user"].asString(), kUser);
    std::string token;
    for (const auto& r : requestsSince(since)) {
        if (r["method"].asString() == "GET" && r["path"].asString() == kSystem) {
            EXPECT_EQ(r["status"].asInt(), 200);
            // The token is known to the peer alone, so it is taken from the request as vsksim
            // logged it.
            token = r["headers"]["X-Auth-Token"].asString();
        }
    }
    ASSERT_FALSE(token.empty()) << "no GET through the new session";
    const PeerRun reading = finish();
    EXPECT_EQ(sessions().size(), 0u);

    // The secrets, read back from where they are kept.
    CGlobal::g_engineTmpDir = QDir(work_.path());
    // Opens the peers' database, so the folder has to be set first, just as the peer does it.
    ASSERT_FALSE(CGlobal::setDatabase());
    bool ok = false;
    QSharedPointer<CHIntent> record =
        CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok, QStringLiteral("vskname"), QStringLiteral("localvsk"));
    ASSERT_FALSE(record.isNull());
    const QString passphrase = record->gs(QStringLiteral("passphrase"), ok);
    QFile keyText(keyFile());
    ASSERT_TRUE(keyText.open(QIODevice::ReadOnly));
    const QString wrapped = QString::fromLatin1(keyText.readAll());
    QString sessionKey;
    // Unwraps the session key with the stored passphrase. Success also shows that key file and
    // database record belong together.
    ASSERT_TRUE(CGlobal::decryptAES256(wrapped, passphrase, sessionKey, true));
    const std::string secrets[] = {kPassword, passphrase.toStdString(), wrapped.toStdString(), sessionKey.toStdString(),
                                   token};
    for (const PeerRun* run : {&saving, &reading}) {
        // The searches below would pass on empty logs. Records and the login's own trace must be
        // there before the absence of the secrets means anything.
        EXPECT_FALSE(run->records.empty());
        EXPECT_NE(run->debugLog.find("redfish::Client::Login"), std::string::npos);
        for (const std::string& secret : secrets)
            EXPECT_FALSE(anyHolds(*run, secret)) << secret.substr(0, 10);
    }
}

} // namespace
