// CRISAdapter's in-house transport against vsksim on krt.json: the virtual
// media device lookup per media type, inserting and the inserted test as the
// tree and the request log see them, the security state and component
// downloads through the adapter's lock.
#include "crisadapter.h"
#include "rest_sim_fixture.h"

#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QFile>
#include <QTemporaryDir>

using namespace rest_sim;

namespace {

// Registered while globals are initialized, which is before the tests run, so the environment is
// set up ahead of the first one. GoogleTest owns the object and deletes it; the pointer exists to
// make the call happen and is not read.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

const std::string kManagers = "/redfish/v1/Managers/";
const std::string kCollection = "/redfish/v1/Managers/1/VirtualMedia/";
// The floppy device is the first member of the collection and the DVD device the second, so a
// search for a DVD has to read both.
const std::string kFloppyDevice = "/redfish/v1/Managers/1/VirtualMedia/1/";
const std::string kDvdDevice = "/redfish/v1/Managers/1/VirtualMedia/2/";
const std::string kImage = "http://192.168.0.9/images/baseline.iso";

class AdapterSim : public RestSim
{
protected:
    // An adapter holding the scenario's credentials: its client logs in.
    std::unique_ptr<CRISAdapter> loggedInAdapter()
    {
        // The login result is checked with EXPECT because an ASSERT can't be used in a function
        // that returns a value.
        auto a = std::make_unique<CRISAdapter>(QStringLiteral("/opt/krt/bin"), false, true);
        a->setVskCredentials(QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        EXPECT_EQ(a->lastVskLoginResult(), 0);
        return a;
    }

    void setDocument(const std::string& path, const std::string& json)
    {
        // With "set" the document is replaced and not merged: tests rely on members they leave
        // out, such as Inserted or Members, being gone afterwards.
        Json::Value rq;
        rq["path"] = path;
        rq["set"] = parse(json);
        sim_->command("resource", rq);
    }
    Json::Value document(const std::string& path)
    {
        // The same command without "set" changes nothing and returns the document as it stands.
        Json::Value rq;
        rq["path"] = path;
        return sim_->command("resource", rq)["document"];
    }
    // The paths of the GETs logged after SINCE.
    std::vector<std::string> getsSince(int64_t since)
    {
        // The order of the log is kept, so callers can compare the path of a walk step by step. A
        // caller takes lastRequest() immediately before the call it wants to observe.
        std::vector<std::string> paths;
        for (const Json::Value& r : requestsSince(since)) {
            if (r["method"].asString() == "GET")
                paths.push_back(r["path"].asString());
        }
        return paths;
    }
};

// An empty gets list demands that the answer came from memory, without a single GET.
struct LookupCase
{
    const char* mediaType;
    int code;
    std::string path; // "keep": left as it was
    std::vector<std::string> gets;
};

// The cases build on one another and can't be reordered: a type found once is remembered in any
// case, so "DVD" after "dvd" sends nothing. The memory goes by type and not by device, since "cd"
// walks again to the device already found for "dvd".
TEST_F(AdapterSim, EachMediaTypeIsLookedUpOnceAndFoundByItsDevice)
{
    start(4);
    auto a = loggedInAdapter();
    const std::vector<std::string> toDvd = {kManagers, "/redfish/v1/Managers/1/", kCollection, kFloppyDevice,
                                            kDvdDevice};
    // Shorter than the DVD walk because the search ends at the first device that offers the type.
    const std::vector<std::string> toFloppy = {kManagers, "/redfish/v1/Managers/1/", kCollection, kFloppyDevice};
    const LookupCase cases[] = {
        // The device lists "CD" and "DVD".
        {"dvd", 0, kDvdDevice, toDvd},
        {"DVD", 0, kDvdDevice, {}},
        {"Floppy", 0, kFloppyDevice, toFloppy},
        {"cd", 0, kDvdDevice, toDvd},
        {"floppy", 0, kFloppyDevice, {}},
        // No device offers it: a failure, asked again next time.
        {"BluRay", 1, "keep", toDvd},
        {"BluRay", 1, "keep", toDvd},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.mediaType);
        const int64_t since = lastRequest();
        // A value no lookup would produce, to show that a failed lookup leaves the caller's path
        // alone.
        QString path = QStringLiteral("keep");
        EXPECT_EQ(a->getVirtualMediaPath(path, QString::fromLatin1(c.mediaType)), c.code);
        EXPECT_EQ(path.toStdString(), c.path);
        EXPECT_EQ(getsSince(since), c.gets);
    }
}

TEST_F(AdapterSim, TheWalkTakesASingleMemberAndGoesOnPastFailedManagers)
{
    start(3);
    auto a = std::make_unique<CRISAdapter>(QStringLiteral("/opt/krt/bin"), false, true);
    // A single object as Members.
    setDocument(kManagers, R"({"Name": "Managers", "Members": {"@odata.id": "/redfish/v1/Managers/1/"}})");
    QString path;
    EXPECT_EQ(a->getVirtualMediaPath(path, QStringLiteral("Floppy")), 0);
    EXPECT_EQ(path.toStdString(), kFloppyDevice);

    // A member without a link, one that is not there, one without virtual
    // media, then the manager that has the device.
    setDocument("/redfish/v1/Managers/3/", R"({"Id": "3"})");
    setDocument(kManagers, R"({"Members": [{"Name": "no link"}, {"@odata.id": "/redfish/v1/Managers/9/"},
                                          {"@odata.id": "/redfish/v1/Managers/3/"},
                                          {"@odata.id": "/redfish/v1/Managers/1/"}]})");
    const int64_t since = lastRequest();
    // DVD has not been looked up by this adapter yet; Floppy would be answered from memory and
    // never meet the new list of managers.
    EXPECT_EQ(a->getVirtualMediaPath(path, QStringLiteral("DVD")), 0);
    EXPECT_EQ(path.toStdString(), kDvdDevice);
    // The member without a link costs no request. Manager 9 fails and manager 3 has no virtual
    // media, yet the walk reaches manager 1, and its success hides the earlier failure.
    EXPECT_EQ(getsSince(since),
              (std::vector<std::string>{kManagers, "/redfish/v1/Managers/9/", "/redfish/v1/Managers/3/",
                                        "/redfish/v1/Managers/1/", kCollection, kFloppyDevice, kDvdDevice}));

    // Only the failed manager: its code.
    setDocument(kManagers, R"({"Members": [{"@odata.id": "/redfish/v1/Managers/9/"}]})");
    path = QStringLiteral("keep");
    // No device offers this type, so it is never remembered, and each of the following calls walks
    // the collection as just changed.
    EXPECT_EQ(a->getVirtualMediaPath(path, QStringLiteral("USBStick")), 66);
    EXPECT_EQ(path, QStringLiteral("keep"));
    // No Members at all.
    setDocument(kManagers, R"({"Name": "Managers"})");
    // Nothing failed to read here, so the code is the one for a type that no device offers.
    EXPECT_EQ(a->getVirtualMediaPath(path, QStringLiteral("USBStick")), 1);
    // The collection cannot be read.
    fault(R"({"name": "redfish_status", "status": 500, "count": 1, "method": "GET", "path": "/redfish/v1/Managers/"})");
    EXPECT_EQ(a->getVirtualMediaPath(path, QStringLiteral("USBStick")), 17);
}

// The fault is a JSON value, quotes included, because it is pasted into a larger JSON text as the
// body of the refused PATCH.
struct InsertCase
{
    const char* mediaType;
    const char* fault; // on the PATCH, or empty
    int code;
    std::string body;
    bool inserted;
};

TEST_F(AdapterSim, InsertsCarryTheirTypesDocumentAndRefusalsTheirCode)
{
    start(4);
    auto a = loggedInAdapter();
    // The bodies are compared as text, so member order and spacing count. The DVD's carries the
    // boot option, the floppy's just the image.
    const std::string dvdBody = R"({"Image":")" + kImage + R"(","Oem":{"Zk":{"BootOnNextServerReset":false}}})";
    const std::string floppyBody = R"({"Image":")" + kImage + R"("})";
    // The middle of a fault object: the path goes before it and the row's body after it. The count
    // of 1 confines the refusal to one PATCH.
    const std::string limit = R"(, "method": "PATCH", "count": 1, "status": 400, "body": )";
    // Both refusals have status 400, and the body decides the code: the text about the maximum
    // number of connections gives 28, any other body used here gives 20.
    const InsertCase cases[] = {
        {"dvd", "", 0, dvdBody, true},
        {"Floppy", "", 0, floppyBody, true},
        {"DVD", R"("maximum NUMBER of connections are already established")", 28, dvdBody, false},
        {"DVD", R"("{\"error\": \"bad image\"}")", 20, dvdBody, false},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(std::string(c.mediaType) + " " + c.fault);
        QString path;
        // Looked up before the log position is taken, so the insert finds the path in memory and
        // its PATCH is the one request counted below.
        ASSERT_EQ(a->getVirtualMediaPath(path, QString::fromLatin1(c.mediaType)), 0);
        // Empties the device again. The DVD rows share one device, and after the first success a
        // refused insert would otherwise still read as inserted.
        setDocument(path.toStdString(), R"({"MediaTypes": ["CD", "DVD", "Floppy"], "Image": null, "Inserted": false})");
        if (*c.fault)
            fault(R"({"name": "redfish_status", "path": ")" + path.toStdString() + "\"" + limit + c.fault + "}");
        const int64_t since = lastRequest();
        EXPECT_EQ(a->mountISOViaVSK(QString::fromStdString(kImage), QString::fromLatin1(c.mediaType)), c.code);
        const Json::Value sent = requestsSince(since);
        // An ASSERT, because the next lines index the first entry.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["method"].asString(), "PATCH");
        EXPECT_EQ(sent[0]["path"].asString(), path.toStdString());
        EXPECT_EQ(sent[0]["body"].asString(), c.body);
        // The device's own document and the adapter's answer are checked apart, so a wrong reading
        // by the adapter can't pass for a failed insert.
        EXPECT_EQ(document(path.toStdString())["Inserted"].asBool(), c.inserted);
        EXPECT_EQ(a->isMediaMounted(QString::fromLatin1(c.mediaType)), c.inserted);
    }
    // No device for the type: nothing is sent.
    const int64_t since = lastRequest();
    EXPECT_EQ(a->mountISOViaVSK(QString::fromStdString(kImage), QStringLiteral("BluRay")), 1);
    for (const Json::Value& r : requestsSince(since))
        EXPECT_EQ(r["method"].asString(), "GET");
}

TEST_F(AdapterSim, TheInsertedTestIsFalseWhenItCannotTell)
{
    start(4);
    auto a = loggedInAdapter();
    QString path;
    // The path must be remembered before the loop: the fault in the last case names no path and
    // strikes the next GET, which would be the managers collection and not the device if a walk
    // came first.
    ASSERT_EQ(a->getVirtualMediaPath(path, QStringLiteral("DVD")), 0);
    struct Case
    {
        const char* name;
        const char* document;
        const char* fault;
        bool inserted;
        const char* logged;
    };
    // The unreadable case holds a document that says true, so the expected false comes from the
    // failed read alone.
    const Case cases[] = {
        {"inserted", R"({"Inserted": true})", "", true, "Vsk Virtual media is mounted :YES"},
        {"no Inserted", R"({"Image": "x"})", "", false, "Vsk Virtual media is mounted :NO"},
        {"unreadable", R"({"Inserted": true})",
         R"({"name": "redfish_status", "status": 500, "count": 1, "method": "GET"})", false,
         "GET REST call error code = 17 for /redfish/v1/Managers/1/VirtualMedia/2/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setDocument(kDvdDevice, c.document);
        if (*c.fault)
            fault(c.fault);
        // One capture per case, so that a message from the case before can't satisfy the check.
        LogRecordCapture log;
        EXPECT_EQ(a->isMediaMounted(QStringLiteral("dvd")), c.inserted);
        EXPECT_TRUE(log.messages("INFO").contains(QString::fromLatin1(c.logged)))
            << log.messages("INFO").join(QStringLiteral("\n")).toStdString();
    }
    // With no device for the type there is nothing to read, and the log gives the failed lookup as
    // the reason for the false.
    LogRecordCapture log;
    EXPECT_FALSE(a->isMediaMounted(QStringLiteral("BluRay")));
    EXPECT_TRUE(log.messages("INFO").contains(QStringLiteral("Unable to get Virtual Media path")));
}

TEST_F(AdapterSim, SecurityStateAndDownloadsGoThroughTheAdapter)
{
    start(4);
    auto a = loggedInAdapter();
    QString state;
    EXPECT_EQ(a->getSecurityStatus(state), 0);
    EXPECT_EQ(state, QStringLiteral("High Security"));

    QTemporaryDir target;
    Json::Value put;
    put["name"] = "cp054321.zip";
    // The bytes travel inside a JSON command, hence base64; the file compared below holds the
    // decoded bytes.
    put["data"] = QByteArray("component bytes").toBase64().toStdString();
    sim_->command("repository_put", put);
    const QString destination = target.filePath(QStringLiteral("cp054321.zip"));
    LogRecordCapture log;
    EXPECT_EQ(a->executeDownloadCommand(QStringLiteral("cp054321.zip"), destination), 0);
    QFile file(destination);
    // Stops the test if the download left no file, since the content check would otherwise read
    // from a file that isn't open.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("component bytes"));
    EXPECT_TRUE(log.messages("INFO").contains(
        QStringLiteral("Performing component download from cp054321.zip to path %1").arg(destination)));
    // A name the repository doesn't hold gives a failure code and no exception.
    EXPECT_EQ(a->executeDownloadCommand(QStringLiteral("missing.zip"), target.filePath(QStringLiteral("m"))), 1);
}

} // namespace
