// The set command against vsksim on krt.json, with probe executors in place
// of the service commands and the backup: which settings the request state,
// mode and self-update flag refuse, the staging-directory rule, and what
// reaches the management processor when a record put fails or another
// process changed the request meanwhile.
#include "ns_sim_fixture.h"

#include "ccommand.h"
#include "constants.h"
#include "crisinterface.h"
#include "csetcommandexecutor.h"
#include "probeexecutor.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rest_sim;

namespace {

typedef QList<QSharedPointer<CHIntent>> Parameters;

QSharedPointer<CHIntent> setting(int id, const QString& value)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_INDEX_TAG, id);
    record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

class SetCommandSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
    }

    void seed(const std::string& root, const std::string& settings)
    {
        patchDocument(kRoot, root);
        patchDocument(kSettings, settings);
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    }

    int run(const Parameters& parameters, bool import = false)
    {
        registerProbe_.reset(new ProbeExecutor());
        deregisterProbe_.reset(new ProbeExecutor());
        backupProbe_.reset(new ProbeExecutor());
        CSetCommandExecutor set(false, true, *ris_, parameters, registerProbe_, deregisterProbe_, backupProbe_,
                                QStringLiteral("/opt/krt/bin/krt"), import);
        return set.execute();
    }

    std::string rootMember(const char* name) { return document(kRoot)[name].asString(); }
    std::string settingsMember(const char* name) { return document(kSettings)[name].asString(); }

    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> ris_;
    QSharedPointer<ProbeExecutor> registerProbe_;
    QSharedPointer<ProbeExecutor> deregisterProbe_;
    QSharedPointer<ProbeExecutor> backupProbe_;
};

} // namespace

TEST_F(SetCommandSim, AModeChangeFollowsTheCurrentModeAndTheRequestState)
{
    struct Row {
        const char* current;
        const char* state;
        bool selfUpdate;
        const char* next;
        bool allowed;
        int registers;
        int deregisters;
    };
    const std::vector<Row> rows = {
        {"OnDemand", "Staging", false, "AutoDeploy", true, 1, 0},
        {"AutoStage", "Idle", false, "OnDemand", true, 0, 1},
        {"autostage", "Staging", false, "OnDemand", false, 0, 0},
        {"AutoStage", "Staged", false, "OnDemand", true, 0, 1},
        {"AutoStage", "Staging", false, "AutoDeployReboot", true, 0, 0},
        {"autodeploy", "Staging", false, "OnDemand", false, 0, 0},
        {"AutoDeploy", "InstalledPendingReboot", false, "AutoDeployReboot", true, 0, 0},
        {"AutoDeployReboot", "InstalledPendingReboot", false, "AutoDeploy", false, 0, 0},
        {"AutoDeployReboot", "ScheduleFailed", false, "AutoStage", true, 0, 0},
        {"AutoDeploy", "Installing", false, "OnDemand", false, 0, 0},
        {"AutoDeploy", "Installing", true, "OnDemand", true, 0, 1},
        {"AutoDeploy", "Staged", false, "AUTODEPLOY", true, 0, 0},  // already set: nothing written
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.current) + " -> " + row.next + " in " + row.state);
        seed(std::string(R"({"Mode": ")") + row.current + R"(", "IsSelfUpdate": )" + (row.selfUpdate ? "true" : "false")
                 + "}",
             std::string(R"({"RequestStatus": ")") + row.state + R"("})");
        const int result = run({setting(CCommand::SETID_MODE, QString::fromUtf8(row.next))});
        EXPECT_EQ(result, row.allowed ? 0 : 14);
        const bool written = row.allowed && QString::fromUtf8(row.current).compare(QString::fromUtf8(row.next),
                                                                                   Qt::CaseInsensitive) != 0;
        EXPECT_EQ(rootMember("Mode"), written ? row.next : row.current);
        EXPECT_EQ(registerProbe_->runs, row.registers);
        EXPECT_EQ(deregisterProbe_->runs, row.deregisters);
        EXPECT_EQ(backupProbe_->runs, row.allowed ? 1 : 0);
    }
}

TEST_F(SetCommandSim, RefusalsAndTheSelfUpdateFlagDecidePerSettingAndOnlyAnImportSucceedsAfterOne)
{
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle", "SaveLogs": false})");
    EXPECT_EQ(run({setting(0, QStringLiteral("x")), setting(28, QStringLiteral("x"))}), 14);
    EXPECT_EQ(backupProbe_->runs, 0);

    // The set command: a refused mode fails the run, the other setting is
    // written and backed up all the same.
    seed(R"({"Mode": "AutoDeploy"})", R"({"RequestStatus": "Staging", "SaveLogs": false})");
    EXPECT_EQ(run({setting(CCommand::SETID_MODE, QStringLiteral("OnDemand")),
                   setting(CCommand::SETID_SAVELOGS, QStringLiteral("true"))}),
              14);
    EXPECT_EQ(rootMember("Mode"), "AutoDeploy");
    EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());
    EXPECT_EQ(backupProbe_->runs, 1);

    // A settings file: an internal key before ISSELFUPDATE "true" is refused
    // silently, those after it applied, and the import succeeds.
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle", "SaveLogs": false})");
    EXPECT_EQ(run({setting(CCommand::SETID_REQUESTSTATUS, QStringLiteral("Staged")),
                   setting(CCommand::SETID_ISSELFUPDATE, QStringLiteral("TRUE")),
                   setting(CCommand::SETID_KRTCOMPNAME, QStringLiteral("krt-next.zip")),
                   setting(CCommand::SETID_SAVELOGS, QStringLiteral("true"))},
                  true),
              0);
    EXPECT_EQ(settingsMember("RequestStatus"), "Idle");
    EXPECT_EQ(rootMember("KRTCompName"), "krt-next.zip");
    EXPECT_TRUE(document(kRoot)["IsSelfUpdate"].asBool());
    EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());
    EXPECT_EQ(backupProbe_->runs, 1);
}

TEST_F(SetCommandSim, AFailedSettingsPutKeepsTheRootAndTheServiceButStillNamesTheRequestor)
{
    seed(R"({"Mode": "OnDemand", "OperationRequestor": "Vsk Hublane"})", R"({"RequestStatus": "Idle"})");
    failNext("PUT", kSettings, 500);
    const int result = run({setting(CCommand::SETID_MODE, QStringLiteral("AutoStage")),
                            setting(CCommand::SETID_BASELINEURI, QStringLiteral("https://depot/b.iso"))});
    EXPECT_NE(result, 0);
    EXPECT_EQ(rootMember("Mode"), "OnDemand");
    EXPECT_EQ(registerProbe_->runs, 0);
    EXPECT_EQ(backupProbe_->runs, 0);
    EXPECT_EQ(rootMember("OperationRequestor"), "OS Administrator");
    EXPECT_NE(settingsMember("UriBaseline"), "https://depot/b.iso");
}

TEST_F(SetCommandSim, ABaselineBySetAsksForADeploymentAndByAnImportOnlyStoresIt)
{
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "set");
        seed(R"({"OperationRequestor": "OS Administrator"})",
             R"({"RequestStatus": "Idle", "UriBaselineVersion": "1.0", "DirectDeploy": true})");
        EXPECT_EQ(run({setting(CCommand::SETID_BASELINEURI, QStringLiteral("https://depot/b.iso"))}, import), 0);
        EXPECT_EQ(settingsMember("UriBaseline"), "https://depot/b.iso");
        EXPECT_EQ(settingsMember("UriBaselineVersion"), import ? "1.0" : "");
        EXPECT_EQ(settingsMember("RequestStatus"), import ? "Idle" : "Pending");
        EXPECT_EQ(document(kSettings)["DirectDeploy"].asBool(), import);
    }
}

TEST_F(SetCommandSim, ARequestChangedMeanwhileSurvivesTheWholeRecordPut)
{
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle", "SaveLogs": false})");
    ASSERT_EQ(ris_->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG), QStringLiteral("Idle"));
    patchDocument(kSettings, R"({"RequestStatus": "Staging", "MessageID": "Krt.1.0.Staging"})");
    EXPECT_EQ(run({setting(CCommand::SETID_SAVELOGS, QStringLiteral("true"))}), 0);
    EXPECT_EQ(settingsMember("RequestStatus"), "Staging");
    EXPECT_EQ(settingsMember("MessageID"), "Krt.1.0.Staging");
    EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());

    // A request state this run sets itself is the one put.
    patchDocument(kRoot, R"({"IsSelfUpdate": true})");
    ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    ris_->getRIZeredSettingsNS();
    patchDocument(kSettings, R"({"RequestStatus": "Installing"})");
    EXPECT_EQ(run({setting(CCommand::SETID_ISSELFUPDATE, QStringLiteral("true")),
                   setting(CCommand::SETID_REQUESTSTATUS, QStringLiteral("Staged"))}),
              0);
    EXPECT_EQ(settingsMember("RequestStatus"), "Staged");
}

TEST_F(SetCommandSim, TheStagingDirectoryMustBeARealFolderOutsideTheOldOneAndEmpty)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString base = QFileInfo(work.path()).canonicalFilePath();
    const QString old = base + QStringLiteral("/old");
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/inner")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/full")));
    QFile(base + QStringLiteral("/full/file")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/target")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/target"), base + QStringLiteral("/link")));
    struct Row {
        const char* name;
        QString value;
        bool applied;
        QString stored;
    };
    const std::vector<Row> rows = {
        {"the root directory", QStringLiteral("/"), false, old},
        {"a UNC path", QStringLiteral("\\\\srv\\share"), false, old},
        {"inside the old one", old + QStringLiteral("/inner"), false, old},
        {"holding the old one", base, false, old},
        {"a link", base + QStringLiteral("/link"), false, old},
        {"not empty", base + QStringLiteral("/full"), false, old},
        {"written untidy: made canonical", base + QStringLiteral("/./fresh/"), true, base + QStringLiteral("/fresh")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seed(R"({"StagingDirectory": ")" + old.toStdString() + R"("})", R"({"RequestStatus": "Idle"})");
        // A directory not taken fails the command.
        EXPECT_EQ(run({setting(CCommand::SETID_STAGINGDIRECTORY, row.value)}) == 0, row.applied);
        EXPECT_EQ(QString::fromStdString(rootMember("StagingDirectory")), row.stored);
        EXPECT_EQ(QDir(old).exists(), !row.applied);
        if (row.applied) {
            EXPECT_EQ(QFileInfo(row.stored).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
            ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/inner")));
        }
    }
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/full/file")));
    EXPECT_TRUE(QDir(base + QStringLiteral("/target")).exists());
}
