// The namespace tests' frame over the REST sim fixture: a /tmp of the test
// binary's own, an adapter whose installed files are a copy of schemas/ in a
// folder of the test's own (beside a bin/ folder, as the program finds
// them), the page URIs, readers and writers of vsksim's tree and request
// log, and seeds: a registration, the appliance's pages, the update task
// queue. Include it from one file per binary.
#pragma once

#include "chintent.h"
#include "crisadapter.h"
#include "privatetmp.h"
#include "rest_sim_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace rest_sim {

[[maybe_unused]] inline const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

inline const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
inline const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
inline const std::string kTaskSettings = "/redfish/v1/systems/1/zkkrt/tasksettings/";
inline const std::string kInventory = "/redfish/v1/systems/1/zkkrt/systeminventory/";
inline const std::string kOsBase = "/redfish/v1/systems/1/zkserversettings/";
inline const std::string kOsSettings = kOsBase + "firmwaredriverbaselinesettings/";
inline const std::string kApplianceTasks = kOsBase + "tasksettings/";
// The queue as the cache reads it, as krt.json stores it, and expanded.
inline const std::string kQueueRead = "/redfish/v1/updateService/updatetaskqueue/";
inline const std::string kQueue = "/redfish/v1/UpdateService/UpdateTaskQueue/";
inline const std::string kQueueExpanded = kQueue + "?$expand=.";
inline const std::string kRepository = "/redfish/v1/UpdateService/ComponentRepository/";

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// DOC with the members of CHANGES (JSON text) put in; a null one removes
// the member.
inline Json::Value withMembers(Json::Value doc, const std::string& changes)
{
    const Json::Value c = parse(changes);
    for (const std::string& name : c.getMemberNames()) {
        if (c[name].isNull())
            doc.removeMember(name);
        else
            doc[name] = c[name];
    }
    return doc;
}

class NamespaceSim : public RestSim
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install_.isValid());
        const QDir source(QStringLiteral(KRT_SOURCE_DIR "/schemas"));
        ASSERT_TRUE(QDir(install_.path()).mkpath(QStringLiteral("schemas")));
        for (const QString& name : source.entryList({QStringLiteral("*.json")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), installed(name)));
    }

    std::unique_ptr<CRISAdapter> adapter()
    {
        return std::make_unique<CRISAdapter>(install_.path() + QStringLiteral("/bin"), false, true);
    }
    QString installed(const QString& name) const { return install_.path() + QStringLiteral("/schemas/") + name; }
    void writeInstalled(const QString& name, const QByteArray& content)
    {
        QFile file(installed(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QByteArray readInstalled(const QString& name) const
    {
        QFile file(installed(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // The management processor after a registration in another process.
    std::unique_ptr<CRISAdapter> registered()
    {
        auto first = adapter();
        EXPECT_EQ(first->initializeZKKRTNS(false), 0);
        return adapter();
    }

    // The appliance's provider and its two pages.
    void
    seedAppliance(const std::string& request = R"({"InstallType": "Baseline", "InstallState": {"State": "Pending"}})",
                  const std::string& tasks = R"({"TaskSettings": [{"Properties": {"BaselineSettings": {"Type": "bios",
            "ProgramName": "p", "Order": 1}, "TaskResults": {"TaskState": "Pending"}}}]})")
    {
        setDocument(
            "/redfish/v1/Providers/7/",
            R"({"Resources": [{"href": "/redfish/v1/systems/1/zkserversettings/", "Type": "ZkServerSettings.v1_0_0.ZkServerSettings"}]})");
        setDocument(kOsSettings, request);
        setDocument(kApplianceTasks, tasks);
    }

    // The update task queue holding TASKS (documents) as members 1, 2, ...
    // and nothing else.
    void seedQueue(const std::vector<std::string>& tasks) { seedCollection(kQueue, "Update Task Queue", tasks); }
    // The collection at PATH holding DOCUMENTS as members PATH1/, PATH2/, ...
    void seedCollection(const std::string& path, const std::string& name, const std::vector<std::string>& documents)
    {
        Json::Value collection;
        collection["Name"] = name;
        collection["Members"] = Json::Value(Json::arrayValue);
        for (size_t i = 0; i < documents.size(); ++i) {
            const std::string member = path + std::to_string(i + 1) + "/";
            setDocument(member, documents[i]);
            Json::Value link;
            link["@odata.id"] = member;
            collection["Members"].append(link);
        }
        setDocument(path, redfish_sim::compact(collection));
    }

    static Json::Value pathOf(const std::string& path)
    {
        Json::Value rq;
        rq["path"] = path;
        return rq;
    }
    Json::Value document(const std::string& path) { return sim_->command("resource", pathOf(path))["document"]; }
    void setDocument(const std::string& path, const std::string& json)
    {
        Json::Value rq = pathOf(path);
        rq["set"] = parse(json);
        sim_->command("resource", rq);
    }
    void patchDocument(const std::string& path, const std::string& json)
    {
        Json::Value rq = pathOf(path);
        rq["patch"] = parse(json);
        sim_->command("resource", rq);
    }
    // A status fault on the next request of METHOD to PATH; EXTRA: more of
    // the fault's members, as JSON text.
    void failNext(const char* method, const std::string& path, int status, const std::string& extra = "", int count = 1)
    {
        fault(std::string(R"({"name": "redfish_status", "count": )") + std::to_string(count) + R"(, "method": ")"
              + method + R"(", "path": ")" + path + R"(", "status": )" + std::to_string(status)
              + (extra.empty() ? "" : ", " + extra) + "}");
    }
    // The management processor's clock set to an ISO 8601 time; it runs on from there.
    void setClock(const std::string& iso)
    {
        Json::Value rq;
        rq["set"] = iso;
        sim_->command("clock", rq);
    }
    // The appliance's hand: PATCH goes to PATH once AFTER_GETS reads of it have been answered.
    void patchAfterReads(const std::string& path, int afterGets, const std::string& patch)
    {
        Json::Value rq = pathOf(path);
        rq["after_gets"] = afterGets;
        rq["patch"] = parse(patch);
        sim_->command("timeline", rq);
    }
    // DOC without the members the processor adds on a read.
    static Json::Value withoutServerMembers(Json::Value doc)
    {
        for (const std::string& name : doc.getMemberNames()) {
            if (name.rfind("@odata.", 0) == 0)
                doc.removeMember(name);
        }
        return doc;
    }
    static Json::Value sentBody(const Json::Value& request)
    {
        return withoutServerMembers(parse(request["body"].asString()));
    }
    // How many GETs of PATH were logged after SINCE.
    int readsSince(int64_t since, const std::string& path)
    {
        int count = 0;
        for (const std::string& line : linesSince(since))
            count += line.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
        return count;
    }
    // The bodies of the METHOD requests to PATH logged after SINCE.
    std::vector<Json::Value> bodiesSince(int64_t since, const std::string& method, const std::string& path)
    {
        std::vector<Json::Value> bodies;
        for (const Json::Value& r : requestsSince(since)) {
            if (r["method"].asString() == method && r["path"].asString() == path)
                bodies.push_back(sentBody(r));
        }
        return bodies;
    }
    void removeDocument(const std::string& path)
    {
        Json::Value rq = pathOf(path);
        rq["delete"] = true;
        sim_->command("resource", rq);
    }
    std::vector<std::string> linesSince(int64_t since) { return lines(requestsSince(since)); }
    int providerCount() { return static_cast<int>(document("/redfish/v1/Providers/")["Members"].size()); }

    // The text of the runtime error RUN threw; empty when none.
    static std::string thrownBy(const std::function<void()>& run)
    {
        try {
            run();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return std::string();
    }

    QTemporaryDir install_;
};

} // namespace rest_sim
