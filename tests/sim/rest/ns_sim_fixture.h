// The namespace tests' frame over the REST sim fixture: a /tmp of the test
// binary's own, an adapter whose installed files are a copy of schemas/ in a
// folder of the test's own (beside a bin/ folder, as the program finds
// them), the tool's page URIs, and readers and writers of vsksim's tree and
// request log. Include it from one file per binary.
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

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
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
