// Queue tasks and repository components against vsksim on krt.json: the flat
// records built from them, a task's PATCH as the processor receives it, and
// component downloads.
#include "ns_sim_fixture.h"

#include "cvskupdatetask.h"
#include "logrecords.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

const std::string kTask = kQueue + "1/";
const std::string kComponent = kRepository + "1/";

Json::Value recordOf(CVSKUpdateTask& tasks, const std::string& uri)
{
    const QSharedPointer<CHIntent> record = tasks.getUpdateTaskQueueItem(QString::fromStdString(uri));
    EXPECT_TRUE(record);
    return record ? parse(record->toJsonFromHIntent().toStdString()) : Json::Value();
}

using TaskQueueSim = NamespaceSim;

} // namespace

TEST_F(TaskQueueSim, ATaskAndItsComponentBecomeFlatRecords)
{
    start(3);
    auto a = adapter();
    setDocument(kComponent, R"({"Name": "NIC firmware", "Filename": "cp054321.zip", "Version": "2.1",
        "Locked": true, "ComponentType": "Firmware", "ComponentUri": "/fwrepo/cp054321.zip",
        "Activates": "afterreboot", "UpdatableBy": ["RuntimeAgent", "bmc", "Uefi"], "Criticality": "Critical",
        "SizeBytes": 3000000000, "DeviceClass": "a6b1a447", "Targets": "b7c2", "Configuration": "cfg"})");
    setDocument(kTask, R"({"Name": "Apply NIC", "Filename": "cp054321.zip", "State": "pending",
        "UpdatableBy": "RuntimeAgent", "Command": "ApplyUpdate", "Created": "2024-05-01T10:00:00Z",
        "StartAfter": "2024-05-01T11:00:00Z", "ResultLog": "", "Result": {"MessageId": "Success"},
        "CurrentTime": "2024-05-01T10:30:00Z", "Expire": "2024-05-02T10:00:00Z", "WaitTimeSeconds": 30,
        "Component": ")" + kComponent
                           + R"("})");
    CVSKUpdateTask tasks(a.get());
    LogRecordCapture log(true);
    const QSharedPointer<CHIntent> record = tasks.getUpdateTaskQueueItem(QString::fromStdString(kTask));
    ASSERT_TRUE(record);
    EXPECT_EQ(parse(record->toJsonFromHIntent().toStdString()), parse(R"({
        "id": "T)" + kTask + R"(", "name": "Apply NIC", "Filename": "cp054321.zip", "state": 1,
        "updatableby": ["RuntimeAgent"], "command": "ApplyUpdate", "uri": ")"
                                                                      + kTask + R"(",
        "date": "2024-05-01T10:00:00Z", "scheduledatetime": "2024-05-01T11:00:00Z",
        "result": {"MessageId": "Success"}, "CurrentTime": "2024-05-01T10:30:00Z",
        "StartAfter": "2024-05-01T11:00:00Z", "Expire": "2024-05-02T10:00:00Z", "waittimeseconds": 30,
        "component": {"id": "C)" + kComponent + R"(", "name": "NIC firmware", "filename": "cp054321.zip",
            "version": "2.1", "locked": true, "componenttype": "Firmware", "componenturi": "/fwrepo/cp054321.zip",
            "activates": 2, "updatableby": ["BXM/KRT", "VSK", "Uefi"], "citicality": 3, "sizebytes": 3000000000,
            "deviceguid": "a6b1a447", "targetguids": ["b7c2"], "executionparameters": "", "configuration": "cfg"}})"));
    // Numbers as the queued update reads them.
    bool ok = false;
    EXPECT_EQ(record->type("state"), QMetaType::LongLong);
    EXPECT_EQ(record->type("waittimeseconds"), QMetaType::LongLong);
    EXPECT_EQ(record->gh("component", ok)->gll("sizebytes", ok), 3000000000LL);
    EXPECT_TRUE(log.messages("DEBUG").contains("Content of : " + QString::fromStdString(kTask)));
}

TEST_F(TaskQueueSim, KeysComeOnlyFromMembersThatAreThereAndReadable)
{
    start(3);
    auto a = adapter();
    CVSKUpdateTask tasks(a.get());
    struct Case
    {
        const char* what;
        std::string task; // empty: no task there
        std::string record;
    };
    const std::string id = R"("id": "T)" + kTask + R"(", "uri": ")" + kTask + "\"";
    const Case cases[] = {
        {"no component, an unknown state", R"({"State": "Done", "Command": "Wait"})",
         "{" + id + R"(, "state": 0, "command": "Wait"})"},
        {"a component that cannot be read", R"({"Component": ")" + kRepository + R"(9/"})",
         "{" + id + R"(, "component": {}})"},
        {"empty texts and lists are left out, numbers and truth values read as text",
         R"({"Name": "", "State": "", "UpdatableBy": [], "Command": 7, "Filename": true, "Result": "none"})",
         "{" + id + R"(, "command": "7", "Filename": "true"})"},
        {"a task that cannot be read", "", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.task.empty())
            removeDocument(kTask);
        else
            setDocument(kTask, c.task);
        EXPECT_EQ(recordOf(tasks, kTask), parse(c.record));
    }
}

TEST_F(TaskQueueSim, PatchesAndDownloadsGoThroughTheAdapter)
{
    start(3);
    auto a = adapter();
    CVSKUpdateTask tasks(a.get());
    seedQueue({R"({"State": "InProgress", "Command": "ApplyUpdate"})"});
    int64_t since = lastRequest();
    const QSharedPointer<CHIntent> body = CHIntent::toHIntentFromJson(
        R"({"State": "Complete", "ResultLog": "!KRT!", "Result": {"MessageId": "Success"}})");
    EXPECT_EQ(tasks.updateUpdateTaskQUeueItem(QString::fromStdString(kTask), body), 0);
    const Json::Value logged = requestsSince(since);
    ASSERT_EQ(lines(logged), std::vector<std::string>{"PATCH " + kTask + " 200"});
    EXPECT_EQ(parse(logged[0]["body"].asString()), parse(body->toJsonFromHIntent().toStdString()));
    EXPECT_EQ(document(kTask)["State"], "Complete");
    EXPECT_EQ(document(kTask)["Command"], "ApplyUpdate");

    Json::Value put;
    put["name"] = "cp054321.zip";
    put["data"] = QByteArray("component bytes").toBase64().toStdString();
    sim_->command("repository_put", put);
    QTemporaryDir target;
    const QString destination = target.filePath(QStringLiteral("cp054321.zip"));
    {
        LogRecordCapture log;
        EXPECT_EQ(tasks.downloadComponent(QString(), destination), 1);
        EXPECT_EQ(tasks.downloadComponent(QStringLiteral("cp054321.zip"), QString()), 1);
        EXPECT_TRUE(log.messages("INFO").filter("component download").isEmpty());
        EXPECT_FALSE(QFile::exists(destination));
    }
    EXPECT_EQ(tasks.downloadComponent(QStringLiteral("cp054321.zip"), destination), 0);
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("component bytes"));
}
