// The import command against vsksim on krt.json: the reader over whole files
// (its faults apply nothing), the refusal rule, which path a parameter list
// names, the system inventory restored from the staging folder, and through
// the factory's row the settings as the set command stores them, with no
// credential in the log.
#include "ns_sim_fixture.h"

#include "appconstants.h"
#include "ccommand.h"
#include "ccommandexecutorfactory.h"
#include "cimportconfigcommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logcapture.h"
#include "qtprint.h"
#include "settingsconstants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace rest_sim;

namespace {

typedef QList<QSharedPointer<CHIntent>> Parameters;

QSharedPointer<CHIntent> parameter(const QString& name, const QString& value)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_NAME_TAG, name);
    record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

// Stands in for the set executor: keeps the list it is given.
class RecordingSet : public CCommandExecutor
{
public:
    explicit RecordingSet(int result) : CCommandExecutor(false, true, nullptr), result(result) {}
    void setParameterList(QList<QSharedPointer<CHIntent>> parameters) override
    {
        given.clear();
        for (const QSharedPointer<CHIntent>& r : parameters) {
            bool ok = false;
            given << QStringLiteral("%1/%2/%3")
                         .arg(r->gs(PARAMETER_NAME_TAG, ok))
                         .arg(r->gi(PARAMETER_INDEX_TAG, ok))
                         .arg(r->gs(PARAMETER_VALUE_TAG, ok));
        }
    }
    int execute() override
    {
        ++runs;
        return result;
    }

    int result;
    int runs = 0;
    QStringList given;
};

struct Options
{
    bool everything = false;
    bool offlineEnvironment = false;
    int setResult = 0;
    Parameters parameters; // default: FILENAME = the settings file
};

class ImportConfigSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        ASSERT_TRUE(work_.isValid());
        start(3);
        adapter_ = registered();
        seed("{}", "{}");
    }

    void seed(const std::string& root, const std::string& settings)
    {
        patchDocument(kRoot, root);
        patchDocument(kSettings, settings);
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    }

    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = work_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }
    QString settingsFile(const QByteArray& text) { return write(QStringLiteral("krt_cfg.dat"), text); }

    int run(const QString& path, const Options& options = Options())
    {
        set_.reset(new RecordingSet(options.setResult));
        const Parameters parameters =
            options.parameters.isEmpty() ? Parameters{parameter(PARAM_FILENAME, path)} : options.parameters;
        CImportConfigCommandExecutor import(false, true, *ris_, parameters, set_, options.everything,
                                            options.offlineEnvironment);
        return import.execute();
    }

    QTemporaryDir work_;
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> ris_;
    QSharedPointer<RecordingSet> set_;
};

} // namespace

TEST_F(ImportConfigSim, TheReaderTakesTheFileWholeOrNothing)
{
    struct Row
    {
        const char* name;
        QByteArray text;
        QString fault; // the reader's record; empty: read whole
        QStringList given;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"comments, blanks, CR LF, a key in lower case with blanks",
         "# comment\r\n// other\r\n\r\n  [< mode >]  \r\n  AutoStage  \r\n", {}, {"MODE/2/AutoStage"}},
        {"comments only: an empty list", "# nothing\n\n// here\n", {}, {}},
        {"the mixed-case key of the export", "[<DirectDeploy>]\ntrue\n", {}, {"DIRECTDEPLOY/27/true"}},
        {"comments between a name and its value", "[<SAVELOGS>]\n# c\n\n// d\ntrue\n", {}, {"SAVELOGS/11/true"}},
        {"a name followed by a name, and a name at the end, are dropped",
         "[<MODE>]\n[<SAVELOGS>]\nfalse\n[<POLLINGINTERVALINMINUTES>]\n", {}, {"SAVELOGS/11/false"}},
        {"an empty value line means not in the file", "[<REBOOTMESSAGE>]\n\n[<SAVELOGS>]\ntrue\n", {},
         {"SAVELOGS/11/true"}},
        {"YES is handed on as the rules leave it", "[<REBOOTALLOWED>]\nYES\n", {}, {"REBOOTALLOWED/23/True"}},
        {"a key named twice", "[<REBOOTALLOWED>]\nYES\n[<rebootallowed>]\nno\n",
         QStringLiteral("Parameter REBOOTALLOWED is named twice; config file incorrect"), {}},
        {"internal keys and the credentials pass with any value",
         "[<REQUESTSTATUS>]\nwhatever\n[<VSKPASSWORD>]\nsecret-9\n", {},
         {"REQUESTSTATUS/19/whatever", "VSKPASSWORD/26/secret-9"}},
        {"an empty name", "[<MODE>]\nOnDemand\n[<   >]\nx\n",
         QStringLiteral("Parameter name is an empty string; config file incorrect"), {}},
        {"an unknown key, named upper-cased", "[<MODE>]\nOnDemand\n[<NoSuchKey>]\nx\n",
         QStringLiteral("Parameter name NOSUCHKEY is invalid"), {}},
        {"a value before any name", "OnDemand\n[<MODE>]\nOnDemand\n",
         QStringLiteral("Parameter followed by multiple values"), {}},
        {"a second value", "[<MODE>]\nOnDemand\nAutoStage\n", QStringLiteral("Parameter followed by multiple values"),
         {}},
        {"a value the rules refuse", "[<SAVELOGS>]\ntrue\n[<REBOOTDELAY>]\n30\n",
         QStringLiteral("Parameter value 30 for parameter REBOOTDELAY is invalid"), {}},
        {"a refused baseline URI is named masked", "[<BASELINEURI>]\nhttps://admin:secret-9@depot/b.img\n",
         QStringLiteral("Parameter value https://<********>depot/b.img for parameter BASELINEURI is invalid"), {}},
        {"a carriage return inside a value", "[<STAGINGDIRECTORY>]\n/tmp/a\rb\n",
         QStringLiteral("Parameter value for parameter STAGINGDIRECTORY holds a control character"), {}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const QString path = settingsFile(row.text);
        const int result = run(path);
        if (row.fault.isEmpty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(set_->runs, 1);
            EXPECT_EQ(set_->given, row.given);
            EXPECT_TRUE(log.hasMessage("INFO", QStringLiteral("Configuration settings imported successfully and will "
                                                              "take effect during stage/deploy operation")))
                << log.records().toStdString();
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(set_->runs, 0);
            EXPECT_TRUE(log.hasMessage("INFO", row.fault)) << log.records().toStdString();
            // The console line names the rule that refused the file.
            EXPECT_TRUE(
                log.hasMessage("ERROR", QStringLiteral("Error while reading config file %1: %2").arg(path, row.fault)))
                << log.records().toStdString();
        }
        EXPECT_FALSE(log.holds(QStringLiteral("secret-9")));
    }
}

// A restore after the pages were replaced: each entry the backup cannot give
// is left out with one warning and comes from the export of the replaced
// pages, never from the initial values; one record counts what came from
// where.
TEST_F(ImportConfigSim, EntryByEntryWhatTheBackupCannotGiveComesFromTheLiveExport)
{
    const QString live = write(QStringLiteral("live.dat"), "[<SAVELOGS>]\ntrue\n[<REBOOTDELAY>]\n777\n[<MODE>]\n"
                                                           "AutoDeploy\n[<POLLINGINTERVALINMINUTES>]\n30\n");
    const QString clean = "[<SAVELOGS>]\nfalse\n[<REBOOTDELAY>]\n120\n[<MODE>]\nAutoStage\n";
    const QStringList mixed{"SAVELOGS=false", "REBOOTDELAY=120", "MODE=AutoStage", "POLLINGINTERVALINMINUTES=30"};
    const QStringList allLive{"SAVELOGS=true", "REBOOTDELAY=777", "MODE=AutoDeploy", "POLLINGINTERVALINMINUTES=30"};
    const QStringList delayLive{"SAVELOGS=false", "MODE=AutoStage", "REBOOTDELAY=777", "POLLINGINTERVALINMINUTES=30"};
    struct Row
    {
        const char* name;
        QByteArray backup; // null: no backup file
        QStringList given;
        QString skipped; // the entry left out
        int fromBackup;  // of the 4 settings
    };
    const std::vector<Row> rows = {
        {"a clean backup wins; what it lacks comes from the export", clean.toUtf8(), mixed, {}, 3},
        {"a value its rule refuses", QByteArray("[<SAVELOGS>]\nfalse\n[<REBOOTDELAY>]\n5\n[<MODE>]\nAutoStage\n"),
         delayLive, "REBOOTDELAY", 2},
        {"a key named twice: neither of its values", (clean + "[<REBOOTDELAY>]\n90\n").toUtf8(), delayLive,
         "REBOOTDELAY", 2},
        {"an unknown key", (clean + "[<NOSUCHKEY>]\nx\n").toUtf8(), mixed, "NOSUCHKEY", 3},
        {"a second value line", QByteArray("[<SAVELOGS>]\nfalse\n[<REBOOTDELAY>]\n120\n90\n[<MODE>]\nAutoStage\n"),
         delayLive, "REBOOTDELAY", 2},
        {"no backup at all", QByteArray(), allLive, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const QString backup = work_.filePath(QStringLiteral("backup_cfg.dat"));
        QFile::remove(backup);
        if (!row.backup.isNull())
            write(QStringLiteral("backup_cfg.dat"), row.backup);
        Options options;
        options.parameters = {parameter(PARAM_FILENAME, backup), parameter(PARAM_FALLBACKFILE, live)};
        EXPECT_EQ(run(QString(), options), 0);
        QStringList given;
        for (const QString& entry : set_->given)
            given << entry.section(QLatin1Char('/'), 0, 0) + QLatin1Char('=') + entry.section(QLatin1Char('/'), 2);
        EXPECT_EQ(given, row.given);
        EXPECT_EQ(log.count(QStringLiteral("Skipping the entry")), row.skipped.isEmpty() ? 0 : 1);
        if (!row.skipped.isEmpty()) {
            EXPECT_TRUE(log.has("WARN", QStringLiteral("Skipping the entry %1 of %2 (").arg(row.skipped, backup)))
                << log.records().toStdString();
        }
        // The one the backup left out that the export holds.
        EXPECT_EQ(log.holds("): its value is taken from " + live), row.skipped == QLatin1String("REBOOTDELAY"));
        EXPECT_EQ(log.holds(QStringLiteral("The settings backup %1 cannot be used (Config file %1 does not exist); "
                                           "the settings are taken from %2")
                                .arg(backup, live)),
                  row.backup.isNull());
        EXPECT_TRUE(log.hasMessage("INFO", QStringLiteral("Carrying over 4 settings: %1 from %2 and %3 from %4")
                                               .arg(row.fromBackup)
                                               .arg(backup)
                                               .arg(4 - row.fromBackup)
                                               .arg(live)))
            << log.records().toStdString();
    }

    // Without an export (a self-update's backup is that export) the backup
    // alone, entry by entry; with neither file nothing is imported.
    const QString backup = write(QStringLiteral("backup_cfg.dat"), "[<SAVELOGS>]\nfalse\n[<REBOOTDELAY>]\n5\n");
    Options alone;
    alone.parameters = {parameter(PARAM_FILENAME, backup), parameter(PARAM_FALLBACKFILE, QString())};
    EXPECT_EQ(run(QString(), alone), 0);
    EXPECT_EQ(set_->given, QStringList{"SAVELOGS/11/false"});
    QFile::remove(backup);
    LogCapture log;
    EXPECT_EQ(run(QString(), alone), 1);
    EXPECT_EQ(set_->runs, 0);
    EXPECT_TRUE(log.hasMessage("ERROR", QStringLiteral("Error while reading config file %1").arg(backup)));
    EXPECT_TRUE(log.has("WARN", QStringLiteral("The settings file %1 cannot be used (").arg(backup)))
        << log.records().toStdString();
}

TEST_F(ImportConfigSim, TheSetExecutorsResultIsTheCommandsResult)
{
    LogCapture log;
    const QString path = settingsFile("[<SAVELOGS>]\ntrue\n");
    Options failing;
    failing.setResult = 15;
    EXPECT_EQ(run(path, failing), 15);
    EXPECT_TRUE(log.hasMessage("ERROR", QStringLiteral("Failed to import configuration settings")));
}

TEST_F(ImportConfigSim, TheRequestStateTheSelfUpdateAndTheOperationModeDecideTheRefusal)
{
    struct Row
    {
        const char* state;
        bool selfUpdate;
        bool offlineEnvironment;
        const char* operationMode;
        bool allowed;
    };
    const std::vector<Row> rows = {
        {"Idle", false, false, "Online", true},
        {"installedpendingreboot", false, true, "Online", true},
        {"ActivateFailed", false, false, "Online", true},
        {"Staged", true, false, "Online", true},
        {"INSTALLING", true, true, "Online", true},
        {"Staged", false, false, "Online", false},
        {"Installing", false, false, "Online", false},
        {"Staging", true, false, "Online", false},
        {"ScheduleFailed", false, false, "Online", false},
        {"Activating", false, false, "offline", true},
        {"Installing", false, true, "Offline", false},
    };
    const QString path = settingsFile("[<SAVELOGS>]\ntrue\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.state) + (row.selfUpdate ? " self-update" : "")
                     + (row.offlineEnvironment ? " offline environment " : " ") + row.operationMode);
        seed(std::string(R"({"IsSelfUpdate": )") + (row.selfUpdate ? "true" : "false") + "}",
             std::string(R"({"RequestStatus": ")") + row.state + R"(", "OperationMode": ")" + row.operationMode
                 + R"("})");
        LogCapture log;
        Options options;
        options.offlineEnvironment = row.offlineEnvironment;
        EXPECT_EQ(run(path, options), row.allowed ? 0 : 1);
        EXPECT_EQ(set_->runs, row.allowed ? 1 : 0);
        const QString refusal =
            QStringLiteral("Current deploy status is %1. ImportConfig command is not allowed").arg(row.state);
        EXPECT_EQ(log.hasMessage("INFO", refusal), !row.allowed) << log.records().toStdString();
        EXPECT_EQ(log.holds(QStringLiteral("Importing configuration settings")), row.allowed);
    }
}

TEST_F(ImportConfigSim, OnlyAFirstRecordNamedExactlyFilenameNamesTheFile)
{
    const QString path = settingsFile("[<SAVELOGS>]\ntrue\n");
    struct Row
    {
        const char* name;
        Parameters parameters;
        QString error;
    };
    const QString missing = QStringLiteral("Config file  does not exist");
    const std::vector<Row> rows = {
        {"lower case", {parameter(QStringLiteral("filename"), path)}, missing},
        {"second record", {parameter(PARAM_IMPORTEVERYTHING, QString()), parameter(PARAM_FILENAME, path)}, missing},
        {"a folder",
         {parameter(PARAM_FILENAME, work_.path())},
         QStringLiteral("Config file %1 is a folder, not a file").arg(work_.path())},
        {"a device",
         {parameter(PARAM_FILENAME, QStringLiteral("/dev/zero"))},
         QStringLiteral("Config file /dev/zero is not a regular file")},
        {"no file there",
         {parameter(PARAM_FILENAME, path + QStringLiteral(".gone"))},
         QStringLiteral("Config file %1.gone does not exist").arg(path)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        Options options;
        options.parameters = row.parameters;
        EXPECT_EQ(run(QString(), options), 1);
        EXPECT_EQ(set_->runs, 0);
        EXPECT_TRUE(log.hasMessage("ERROR", row.error.simplified())) << log.records().toStdString();
    }
}

TEST_F(ImportConfigSim, TheInventoryComesBackFromTheStagingFolderAndNeverChangesTheResult)
{
    const QString staging = work_.filePath(QStringLiteral("staging"));
    ASSERT_TRUE(QDir().mkpath(staging));
    const QString inventoryFile = staging + QLatin1Char('/') + EXPORT_SYSTEM_INVENTORY_FILE_NAME;
    const QString settings = settingsFile("[<SAVELOGS>]\ntrue\n");
    const QByteArray exported =
        R"({"Type": "Old.v1", "@odata.type": "#Old.v1", "Devices": [{"Name": "nic", "Version": "2.1"}]})";
    struct Row
    {
        const char* name;
        bool everything;
        bool selfUpdate;
        bool settingsThere;
        const char* inventory; // nullptr: no file; "/": a folder in its place
        bool failPut;
        QString record; // the last record of the step, at its level
        const char* level;
    };
    const std::vector<Row> rows = {
        {"everything", true, false, true, exported.constData(), false,
         QStringLiteral("Successfully imported system inventory name space content"), "INFO"},
        {"a self-update without a settings file", false, true, false, exported.constData(), false,
         QStringLiteral("Successfully imported system inventory name space content"), "INFO"},
        {"no file", true, false, true, nullptr, false, QStringLiteral("File %1 does not exists").arg(inventoryFile),
         "ERROR"},
        {"unreadable", true, false, true, "/", false, QStringLiteral("Failed to read from %1").arg(inventoryFile),
         "ERROR"},
        {"not JSON", true, false, true, "{nic", false,
         QStringLiteral("Failed to create JSON out of %1").arg(inventoryFile), "ERROR"},
        {"an empty object", true, false, true, "{}", false,
         QStringLiteral("Failed to create JSON out of %1").arg(inventoryFile), "ERROR"},
        {"the write fails", true, false, true, exported.constData(), true,
         QStringLiteral("Failed to import system inventory name space content"), "ERROR"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seed(std::string(R"({"StagingDirectory": ")") + staging.toStdString() + R"(", "IsSelfUpdate": )"
                 + (row.selfUpdate ? "true" : "false") + "}",
             R"({"RequestStatus": "Idle"})");
        setDocument(kInventory, R"({"Devices": []})");
        QFile::remove(inventoryFile);
        QDir(inventoryFile).removeRecursively();
        if (row.inventory && std::string(row.inventory) == "/")
            ASSERT_TRUE(QDir().mkpath(inventoryFile));
        else if (row.inventory)
            write(QStringLiteral("staging/") + EXPORT_SYSTEM_INVENTORY_FILE_NAME, row.inventory);
        if (row.failPut)
            failNext("PUT", kInventory, 500);
        LogCapture log;
        Options options;
        options.everything = row.everything;
        options.setResult = 0;
        EXPECT_EQ(run(row.settingsThere ? settings : work_.filePath(QStringLiteral("none.dat")), options),
                  row.settingsThere ? 0 : 1);
        EXPECT_TRUE(log.hasMessage("INFO", QStringLiteral("Importing system inventory content")));
        EXPECT_TRUE(log.hasMessage(row.level, row.record)) << log.records().toStdString();
        const Json::Value stored = document(kInventory);
        const bool restored = QString::fromLatin1(row.level) == QStringLiteral("INFO");
        EXPECT_EQ(stored["Devices"].size(), restored ? 1u : 0u);
        if (restored) {
            EXPECT_EQ(stored["Devices"][0]["Version"].asString(), "2.1");
            EXPECT_FALSE(stored.isMember("Type"));
        }
    }
    // Neither everything nor a self-update: no inventory step.
    seed(std::string(R"({"StagingDirectory": ")") + staging.toStdString() + R"(", "IsSelfUpdate": false})", "{}");
    LogCapture log;
    EXPECT_EQ(run(settings), 0);
    EXPECT_FALSE(log.holds(QStringLiteral("system inventory")));
}

TEST_F(ImportConfigSim, ThroughTheFactoryTheSettingsAreStoredAsTheSetCommandStoresThemAndNoCredentialIsLogged)
{
    const QDir savedEngine = CGlobal::g_engineTmpDir;
    ASSERT_TRUE(QDir().mkpath(work_.filePath(QStringLiteral("engine"))));
    CGlobal::g_engineTmpDir = QDir(work_.filePath(QStringLiteral("engine")));
    seed(
        R"({"Mode": "OnDemand", "IsSelfUpdate": false})",
        R"({"RequestStatus": "Idle", "UriBaseline": "https://depot/old.iso", "RebootAllowed": false, "SaveLogs": false})");
    const QString path = settingsFile("[<BASELINEURI>]\nhttps://<********>depot/new.iso\n"
                                      "[<rebootallowed>]\nYES\n[<SAVELOGS>]\nTRUE\n"
                                      "[<VSKUSERNAME>]\nadmin-7\n[<VSKPASSWORD>]\npw-7\n[<VSKPASSWORD>]\n");
    {
        LogCapture log;
        CCommandExecutorFactory::Options options;
        options.silence = true;
        CCommandExecutorFactory factory(*adapter_, *ris_, options);
        QSharedPointer<CCommandExecutor> import;
        ASSERT_TRUE(factory.create(CCommand::CMD_IMPORTCONFIG, {parameter(PARAM_FILENAME, path)}, import));
        testing::internal::CaptureStdout();
        EXPECT_EQ(import->execute(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        const Json::Value settings = document(kSettings);
        EXPECT_EQ(settings["UriBaseline"].asString(), "https://depot/old.iso");
        EXPECT_TRUE(settings["RebootAllowed"].asBool());
        EXPECT_TRUE(settings["SaveLogs"].asBool());
        EXPECT_TRUE(log.hasMessage("INFO", QStringLiteral("Skipping BASELINEURI: the file holds it masked, the stored "
                                                          "baseline URI is kept")))
            << log.records().toStdString();
        EXPECT_FALSE(log.holds(QStringLiteral("admin-7")));
        EXPECT_FALSE(log.holds(QStringLiteral("pw-7")));
    }
    {
        // Not quiet: a refused value shows its rule's text, and nothing is applied.
        settingsFile("[<SAVELOGS>]\nfalse\n[<REBOOTDELAY>]\n30\n");
        CCommandExecutorFactory factory(*adapter_, *ris_);
        QSharedPointer<CHIntent> record = parameter(PARAM_FILENAME, path);
        QSharedPointer<CCommandExecutor> import;
        ASSERT_TRUE(factory.create(CCommand::CMD_IMPORTCONFIG, {record}, import));
        testing::internal::CaptureStdout();
        EXPECT_EQ(import->execute(), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Value given is out of range (60-3600)"), std::string::npos) << out;
        EXPECT_NE(out.find("Error while reading config file " + path.toStdString()), std::string::npos) << out;
        EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());
    }
    CGlobal::g_engineTmpDir = savedEngine;
}
