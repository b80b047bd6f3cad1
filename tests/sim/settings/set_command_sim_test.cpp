// The set command against vsksim on krt.json, with probe executors in place
// of the service commands and the backup: which settings the request state,
// mode and self-update flag refuse, the staging-directory rule, and what
// reaches the management processor when a record put fails or another
// process changed the request meanwhile.
#include "ns_sim_fixture.h"

#include "ccommand.h"
#include "constants.h"
#include "cexportconfigcommandexecutor.h"
#include "crisinterface.h"
#include "csetcommandexecutor.h"
#include "cstagingfolder.h"
#include "execconstants.h"
#include "logcapture.h"
#include "probeexecutor.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>

using namespace rest_sim;

namespace {

typedef QList<QSharedPointer<CHIntent>> Parameters;

// One record in the form the executor takes its parameters: the setting's id under the index tag
// and its value under the value tag. The value is text even for a flag, so tests pass "true" and
// not a bool.
QSharedPointer<CHIntent> setting(int id, const QString& value)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_INDEX_TAG, id);
    record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

// Shared ground for the set command's tests. A test stores its starting point with seed(), runs
// the executor with run(), then reads the outcome from three places: the return value, the
// simulator's own documents, and the run counts of the probes that stand in for registering,
// deregistering and backing up.
class SetCommandSim : public NamespaceSim
{
protected:
    // The base fixture comes up first, then the simulator, then the adapter, because each later
    // step works on the one before it. No interface exists yet: ris_ stays null until seed() or
    // the test itself makes one.
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
    }

    // Puts the starting state into the two documents that the set command writes: the root and the
    // Settings page. Both arguments are JSON objects holding the members to change.
    void seed(const std::string& root, const std::string& settings)
    {
        patchDocument(kRoot, root);
        patchDocument(kSettings, settings);
        // An interface keeps the records it has read, so a new one is made after the patches. With
        // the old one, a later row of a table could run on values read for an earlier row.
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    }

    // Runs the set command once over the list and hands back its exit code, 0 for success. Needs a
    // ris_, so seed() or a hand-made interface has to come first.
    int run(const Parameters& parameters, bool import = false)
    {
        // New probes for each run, so the counts a test reads afterwards belong to the last run()
        // alone and need no reset between the rows of a table.
        registerProbe_.reset(new ProbeExecutor());
        deregisterProbe_.reset(new ProbeExecutor());
        backupProbe_.reset(new ProbeExecutor());
        CSetCommandExecutor::Options options;
        options.registerCommand = registerProbe_;
        options.deregisterCommand = deregisterProbe_;
        options.backupCommand = backupProbe_;
        options.programPath = QStringLiteral("/opt/krt/bin/krt");
        options.import = import;
        CSetCommandExecutor set(false, true, *ris_, parameters, options);
        return set.execute();
    }

    // Krt's own staging folder NAME in WORK, a folder of the binary's own
    // /tmp: the staging-folder rule looks at every folder above it.
    static QString ownFolder(const QTemporaryDir& work, const QString& name)
    {
        // EXPECT and not ASSERT here: a gtest ASSERT returns without a value, which a function
        // returning a QString can't do. A failure is recorded and the caller goes on with the
        // path.
        EXPECT_TRUE(work.isValid());
        // The canonical path has no link or dot segment in it, so it can be compared as text with
        // the directory the command stores.
        const QString folder = QFileInfo(work.path()).canonicalFilePath() + QLatin1Char('/') + name;
        QString reason;
        EXPECT_TRUE(CStagingFolder::prepare(folder, reason)) << reason.toStdString();
        return folder;
    }

    // Both readers go to the simulator's document and not through ris_, so they show what really
    // arrived there. In jsoncpp a null or absent member reads as "", so these can't tell it from
    // an empty string.
    std::string rootMember(const char* name) { return document(kRoot)[name].asString(); }
    std::string settingsMember(const char* name) { return document(kSettings)[name].asString(); }

    // Declared before ris_, which is built on it: members are destroyed in reverse order, so the
    // interface goes before its adapter.
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> ris_;
    // The fixture shares these with the executor's options. That keeps the counts readable after
    // run() has returned and its executor is gone.
    QSharedPointer<ProbeExecutor> registerProbe_;
    QSharedPointer<ProbeExecutor> deregisterProbe_;
    QSharedPointer<ProbeExecutor> backupProbe_;
};

} // namespace

// Walks a table of mode changes. Leaving OnDemand registers the service, going to OnDemand
// deregisters it, and a change between two automatic modes does neither.
TEST_F(SetCommandSim, AModeChangeFollowsTheCurrentModeAndTheRequestState)
{
    // One change: the stored mode, request state and self-update flag, the mode asked for, and
    // then what is expected, namely whether it is allowed and how often each service command runs.
    struct Row
    {
        const char* current;
        const char* state;
        bool selfUpdate;
        const char* next;
        bool allowed;
        int registers;
        int deregisters;
    };
    // Some rows work as pairs. AutoDeploy to OnDemand while Installing is refused, yet allowed
    // with the self-update flag on. With InstalledPendingReboot, AutoDeploy may become
    // AutoDeployReboot but not the reverse. The lower-case current modes show that a refusal
    // doesn't depend on how the stored mode is spelled.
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
        {"AutoDeploy", "Staged", false, "AUTODEPLOY", true, 0, 0}, // already set: nothing written
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.current) + " -> " + row.next + " in " + row.state);
        // The row's texts are pasted into the JSON as they are, with no escaping, so a new row
        // must not use quotes or backslashes in them.
        seed(std::string(R"({"Mode": ")") + row.current + R"(", "IsSelfUpdate": )" + (row.selfUpdate ? "true" : "false")
                 + "}",
             std::string(R"({"RequestStatus": ")") + row.state + R"("})");
        const int result = run({setting(CCommand::SETID_MODE, QString::fromUtf8(row.next))});
        // 14 is the exit code of a run in which a setting was refused.
        EXPECT_EQ(result, row.allowed ? 0 : 14);
        // Allowed isn't the same as written. In the last row AUTODEPLOY equals the stored
        // AutoDeploy when case is ignored, so the run succeeds but the root must still read
        // "AutoDeploy" and not the spelling asked for.
        const bool written =
            row.allowed
            && QString::fromUtf8(row.current).compare(QString::fromUtf8(row.next), Qt::CaseInsensitive) != 0;
        EXPECT_EQ(rootMember("Mode"), written ? row.next : row.current);
        EXPECT_EQ(registerProbe_->runs, row.registers);
        EXPECT_EQ(deregisterProbe_->runs, row.deregisters);
        // The backup follows an accepted setting, even one that was already set and changed
        // nothing. With the sole setting refused there is no backup.
        EXPECT_EQ(backupProbe_->runs, row.allowed ? 1 : 0);
    }
}

TEST_F(SetCommandSim, RefusalsAndTheSelfUpdateFlagDecidePerSettingAndOnlyAnImportSucceedsAfterOne)
{
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle", "SaveLogs": false})");
    // Two ids the command refuses. Since nothing in the list was accepted, the run ends with 14
    // and leaves the backup out.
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
    // The order of the list is what counts: the flag works from its own record onwards, so
    // KRTCompName passes right after it while RequestStatus, one place earlier, does not. "TRUE"
    // in capitals is accepted as true.
    EXPECT_EQ(run({setting(CCommand::SETID_REQUESTSTATUS, QStringLiteral("Staged")),
                   setting(CCommand::SETID_ISSELFUPDATE, QStringLiteral("TRUE")),
                   setting(CCommand::SETID_KRTCOMPNAME, QStringLiteral("krt-next.zip")),
                   setting(CCommand::SETID_SAVELOGS, QStringLiteral("true"))},
                  true),
              0);
    // The refused key left no trace, although the exit code of 0 doesn't tell the caller about it.
    EXPECT_EQ(settingsMember("RequestStatus"), "Idle");
    EXPECT_EQ(rootMember("KRTCompName"), "krt-next.zip");
    EXPECT_TRUE(document(kRoot)["IsSelfUpdate"].asBool());
    EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());
    EXPECT_EQ(backupProbe_->runs, 1);
}

// One run touches both documents: the mode belongs to the root, the baseline to Settings. It shows
// what is left undone when the Settings half is turned down.
TEST_F(SetCommandSim, AFailedSettingsPutKeepsTheRootAndTheServiceButStillNamesTheRequestor)
{
    seed(R"({"Mode": "OnDemand", "OperationRequestor": "Vsk Hublane"})", R"({"RequestStatus": "Idle"})");
    // Armed after seed() and right before the run, so the put that gets the 500 is the one made by
    // the command.
    failNext("PUT", kSettings, 500);
    const int result = run({setting(CCommand::SETID_MODE, QStringLiteral("AutoStage")),
                            setting(CCommand::SETID_BASELINEURI, QStringLiteral("https://depot/b.iso"))});
    EXPECT_NE(result, 0);
    // The failed put stops the run before the mode, the registration and the backup, so the
    // service can't end up registered for a mode that was not stored.
    EXPECT_EQ(rootMember("Mode"), "OnDemand");
    EXPECT_EQ(registerProbe_->runs, 0);
    EXPECT_EQ(backupProbe_->runs, 0);
    // The requestor doesn't wait for the settings record: it is replaced although that put failed.
    // The seed holds a different name so that the change can be seen.
    EXPECT_EQ(rootMember("OperationRequestor"), "OS Administrator");
    EXPECT_NE(settingsMember("UriBaseline"), "https://depot/b.iso");
}

// The same record is run both ways. By set, a new URI also empties the version, turns DirectDeploy
// off and makes the request Pending. By import, the other three members keep their values.
TEST_F(SetCommandSim, ABaselineBySetAsksForADeploymentAndByAnImportOnlyStoresIt)
{
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "set");
        // Each member starts at a value the set command would change, so both a missing side
        // effect and an unwanted one by the import show up.
        seed(R"({"OperationRequestor": "OS Administrator"})",
             R"({"RequestStatus": "Idle", "UriBaselineVersion": "1.0", "DirectDeploy": true})");
        EXPECT_EQ(run({setting(CCommand::SETID_BASELINEURI, QStringLiteral("https://depot/b.iso"))}, import), 0);
        EXPECT_EQ(settingsMember("UriBaseline"), "https://depot/b.iso");
        EXPECT_EQ(settingsMember("UriBaselineVersion"), import ? "1.0" : "");
        EXPECT_EQ(settingsMember("RequestStatus"), import ? "Idle" : "Pending");
        // DirectDeploy starts as true, so it stays true for the import and becomes false for the
        // set; the expected value is therefore the import flag itself.
        EXPECT_EQ(document(kSettings)["DirectDeploy"].asBool(), import);
    }
}

// The settings record is put whole from the run's copy, so a copy read too early could put an old
// request state back over a newer one.
TEST_F(SetCommandSim, ARequestChangedMeanwhileSurvivesTheWholeRecordPut)
{
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle", "SaveLogs": false})");
    // This read is needed, not just a check: it makes ris_ hold a copy that says Idle. Without it
    // the run would first read the page after the patch below, and there would be no old state to
    // guard against.
    ASSERT_EQ(ris_->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG), QStringLiteral("Idle"));
    patchDocument(kSettings, R"({"RequestStatus": "Staging", "MessageID": "Krt.1.0.Staging"})");
    EXPECT_EQ(run({setting(CCommand::SETID_SAVELOGS, QStringLiteral("true"))}), 0);
    // SaveLogs was the one change asked for. The stale Idle in the copy must not go out with it,
    // and the message that belongs to the newer state has to stay too.
    EXPECT_EQ(settingsMember("RequestStatus"), "Staging");
    EXPECT_EQ(settingsMember("MessageID"), "Krt.1.0.Staging");
    EXPECT_TRUE(document(kSettings)["SaveLogs"].asBool());

    // A request state this run sets itself is the one put.
    patchDocument(kRoot, R"({"IsSelfUpdate": true})");
    // A new interface, filled by the call below while the state is still Staging. The patch to
    // Installing then comes behind its back, as in the first half.
    ris_ = std::make_unique<CRISInterface>(*adapter_, false);
    ris_->getRIZeredSettingsNS();
    patchDocument(kSettings, R"({"RequestStatus": "Installing"})");
    EXPECT_EQ(run({setting(CCommand::SETID_ISSELFUPDATE, QStringLiteral("true")),
                   setting(CCommand::SETID_REQUESTSTATUS, QStringLiteral("Staged"))}),
              0);
    // Three states compete: Staging in the copy, Installing in the document, Staged from the list.
    // The explicit record wins over both.
    EXPECT_EQ(settingsMember("RequestStatus"), "Staged");
}

// Tries one directory after another against the same current folder. A refusal has to leave the
// old folder, the stored path and the refused folder as they were; an accepted one replaces the
// old folder.
TEST_F(SetCommandSim, TheStagingDirectoryMustBeARealFolderOutsideTheOldOneAndEmpty)
{
    // In the binary's own /tmp: the staging-folder rule looks at every
    // folder above the staging folder.
    QTemporaryDir work(QStringLiteral("/tmp/setstaging-XXXXXX"));
    ASSERT_TRUE(work.isValid());
    const QString base = QFileInfo(work.path()).canonicalFilePath();
    const QString old = base + QStringLiteral("/old");
    // Makes the current staging folder, with an inner folder for the row that asks for a place
    // inside it. An ASSERT in a lambda leaves the lambda and not the test, so a failure here
    // doesn't end the loop.
    const auto makeOld = [&old] {
        QString reason;
        ASSERT_TRUE(CStagingFolder::prepare(old, reason)) << reason.toStdString();
        ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/inner")));
    };
    makeOld();
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/full")));
    // The unnamed QFile makes an empty file and closes it at the end of the statement. The file's
    // presence matters, not its content.
    QFile(base + QStringLiteral("/full/file")).open(QIODevice::WriteOnly);
    // With names that start with a dot only, a plain listing would call this folder empty. The row
    // using it proves that hidden entries count.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/dotted/.git")));
    QFile(base + QStringLiteral("/dotted/.secret")).open(QIODevice::WriteOnly);
    // The link's target is an empty folder that could otherwise be taken, so the link itself is
    // the reason for that row's refusal.
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/target")));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/target"), base + QStringLiteral("/link")));
    struct Row
    {
        const char* name;
        QString value;
        bool applied;
        QString stored;
    };
    // A refused row expects the old path in the root, and the accepted one the cleaned path:
    // base/./fresh/ is stored as base/fresh, without the dot segment and the last slash.
    const std::vector<Row> rows = {
        {"the root directory", QStringLiteral("/"), false, old},
        {"a UNC path", QStringLiteral("\\\\srv\\share"), false, old},
        {"inside the old one", old + QStringLiteral("/inner"), false, old},
        {"holding the old one", base, false, old},
        {"a link", base + QStringLiteral("/link"), false, old},
        {"not empty", base + QStringLiteral("/full"), false, old},
        {"holding hidden entries only", base + QStringLiteral("/dotted"), false, old},
        // Never after the caller's working folder, never in a system folder.
        {"a relative path", QStringLiteral("../../etc"), false, old},
        {"a new folder in /etc", QStringLiteral("/etc/krt-staging"), false, old},
        {"written untidy: made canonical", base + QStringLiteral("/./fresh/"), true, base + QStringLiteral("/fresh")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seed(R"({"StagingDirectory": ")" + old.toStdString() + R"("})", R"({"RequestStatus": "Idle"})");
        // A directory not taken fails the command.
        EXPECT_EQ(run({setting(CCommand::SETID_STAGINGDIRECTORY, row.value)}) == 0, row.applied);
        EXPECT_EQ(QString::fromStdString(rootMember("StagingDirectory")), row.stored);
        // The old folder goes exactly when the new one is taken. After a refusal it must still be
        // there, as the root still points to it.
        EXPECT_EQ(QDir(old).exists(), !row.applied);
        if (row.applied) {
            // The folder the command made must not be readable by the group or by others.
            EXPECT_EQ(QFileInfo(row.stored).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
            // The accepted row removed the old folder, so it is made again for any row that
            // follows.
            makeOld();
        }
    }
    // A refusal must also leave nothing behind: no folder made in /etc, no file deleted from a
    // full folder, no mark put into a folder that wasn't taken.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/krt-staging")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/full/file")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/dotted/.secret")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/dotted/") + STAGING_FOLDER_MARK));
    EXPECT_TRUE(QDir(base + QStringLiteral("/target")).exists());
}

// A folder set before Krt marked its folders: setting it again takes it
// under the rule as any new value, so an empty one becomes Krt's and one
// the rule refuses fails the command and stays as it is.
TEST_F(SetCommandSim, TheCurrentStagingDirectorySetAgainIsAdoptedUnderTheRule)
{
    QTemporaryDir work(QStringLiteral("/tmp/setcurrent-XXXXXX"));
    ASSERT_TRUE(work.isValid());
    const QString base = QFileInfo(work.path()).canonicalFilePath();
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/empty")));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/full")));
    ASSERT_TRUE(QFile(base + QStringLiteral("/full/file")).open(QIODevice::WriteOnly));
    // The link leads to the empty folder, which by its own path is adopted in the first row. The
    // outcome thus depends on the path given and not on the folder it reaches.
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/empty"), base + QStringLiteral("/link")));
    const struct
    {
        const char* name;
        QString current;
        bool adopted;
        QString marked; // the folder that holds Krt's mark afterwards, if any
    } rows[] = {
        {"an empty folder of root's", base + QStringLiteral("/empty"), true, base + QStringLiteral("/empty")},
        {"a folder that holds a file", base + QStringLiteral("/full"), false, QString()},
        {"a link", base + QStringLiteral("/link"), false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        seed(R"({"StagingDirectory": ")" + row.current.toStdString() + R"("})", R"({"RequestStatus": "Idle"})");
        EXPECT_EQ(run({setting(CCommand::SETID_STAGINGDIRECTORY, row.current)}) == 0, row.adopted);
        // The stored path is the same in all rows, adopted or not, because the value set is the
        // current one. The exit code and the mark tell the cases apart.
        EXPECT_EQ(QString::fromStdString(rootMember("StagingDirectory")), row.current);
        // Both real folders are checked in each row. For the link this also catches a mark written
        // through it into the empty folder.
        for (const QString& folder : {base + QStringLiteral("/empty"), base + QStringLiteral("/full")})
            EXPECT_EQ(QFile::exists(folder + QLatin1Char('/') + STAGING_FOLDER_MARK), folder == row.marked)
                << folder.toStdString();
        // Takes the mark of the first row away again. Left there, it would make the link row find
        // a marked folder where it expects none.
        QFile::remove(base + QStringLiteral("/empty/") + STAGING_FOLDER_MARK);
    }
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("/full/file")));
}

// FORCE and OPTIONALCOMPONENTS: each word sets its flag and leaves the
// others as stored, "None" clears them all (also beside "ALL"), the request
// state picks the note, and a page without the record fails.
TEST_F(SetCommandSim, ListSettingsAddTheirFlagsNoneClearsAllAndAMissingRecordFails)
{
    // The stored flags and the word list go in; the result, the flags afterwards and the exact
    // message text come out. A null in flags means there is nothing to compare.
    struct Row
    {
        const char* name;
        bool force; // FORCE, else OPTIONALCOMPONENTS
        const char* state;
        const char* record; // the stored flags, JSON; null: no record
        const char* value;
        bool ok;
        const char* flags; // afterwards
        const char* text;
    };
    const char* none = R"({"Downgrade": false, "Rewrite": false, "FirmwareOnly": false, "SoftwareOnly": false})";
    // In the first row "downgrade" meets a stored Rewrite of true, and both are true afterwards.
    // The notes differ by state: Pending adds none, Idle speaks of the next stage or deploy
    // operation, and Staged asks for the stage command again.
    const std::vector<Row> rows = {
        {"a word adds its flag", true, "Pending",
         R"({"Downgrade": false, "Rewrite": true, "FirmwareOnly": false, "SoftwareOnly": false})", "downgrade", true,
         R"({"Downgrade": true, "Rewrite": true, "FirmwareOnly": false, "SoftwareOnly": false})",
         "Set ForceOptions: downgrade\n"},
        {"ALL sets four", true, "Idle", none, "ALL", true,
         R"({"Downgrade": true, "Rewrite": true, "FirmwareOnly": true, "SoftwareOnly": true})",
         "Set ForceOptions: ALL\nForce options will take effect during next stage/deploy operation\n"},
        {"None beside ALL clears", true, "Staged",
         R"({"Downgrade": true, "Rewrite": true, "FirmwareOnly": false, "SoftwareOnly": true})", "ALL,None", true, none,
         "Set ForceOptions: ALL,None\nCurrent deploy status is staged. For force options to take effect reissue the "
         "stage command\n"},
        {"no record", true, "Idle", nullptr, "REWRITE", false, nullptr, "Failed to set ForceOptions\n"},
        {"optional words", false, "Pending", R"({"NMX": true, "SNMP": false, "WBEM": false})", "snmp,wbem", true,
         R"({"NMX": true, "SNMP": true, "WBEM": true})", "Set OptionalComponents: snmp,wbem\n"},
        {"optional None", false, "Idle", R"({"NMX": true, "SNMP": true, "WBEM": false})", "None", true,
         R"({"NMX": false, "SNMP": false, "WBEM": false})",
         "Set OptionalComponents: None\nOptionalComponents settings will take effect during next stage/deploy "
         "operation\n"},
        {"optional without a record", false, "Idle", nullptr, "NMX", false, nullptr,
         "Failed to set OptionalComponents\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seed("{}", std::string(R"({"RequestStatus": ")") + row.state + R"("})");
        const QString member = row.force ? INSTALLATION_OPTIONS_TAG : OPTIONAL_COMPONENTS_TAG;
        QSharedPointer<CHIntent> settings(new CHIntent());
        // With a null record the member is left out of the page altogether, which is a different
        // case from a record whose flags are all false.
        if (row.record)
            settings->amm(member, CHIntent::toHIntentFromJson(QString::fromUtf8(row.record)), true);
        // The executor is made with an empty list and isn't executed. The two setters are called
        // directly on a page built here, so the flags are checked in that page and not in the
        // simulator.
        CSetCommandExecutor set(false, true, *ris_, {}, CSetCommandExecutor::Options());
        QString messages;
        const QString value = QString::fromUtf8(row.value);
        EXPECT_EQ(row.force ? set.setInstallationOptions(value, *settings, messages)
                            : set.setOptionalComponents(value, *settings, messages),
                  row.ok);
        EXPECT_EQ(messages, QString::fromUtf8(row.text));
        bool present = false;
        const QSharedPointer<CHIntent> flags = settings->gh(member, present);
        // A setter that fails must not add the record that was missing.
        EXPECT_EQ(present, row.record != nullptr);
        if (row.flags) {
            ASSERT_TRUE(flags);
            const Json::Value expected = parse(row.flags);
            // Goes through the expected names, so a flag the row doesn't name isn't checked.
            for (const std::string& name : expected.getMemberNames()) {
                bool read = false;
                EXPECT_EQ(flags->gb(QString::fromStdString(name), read), expected[name].asBool()) << name;
            }
        }
    }
}

// Each MODE record is compared with the stored mode, not with an earlier
// record of the same list: back to the stored mode is "already set".
TEST_F(SetCommandSim, ASecondModeRecordIsWeighedAgainstTheStoredModeNotTheFirstRecord)
{
    seed(R"({"Mode": "OnDemand"})", R"({"RequestStatus": "Idle"})");
    // AutoDeploy differs from the stored OnDemand and is taken. The second record equals the
    // stored mode, so it changes nothing and doesn't cancel the first. Weighed against the first
    // record, it would have ended in OnDemand.
    EXPECT_EQ(run({setting(CCommand::SETID_MODE, QStringLiteral("AutoDeploy")),
                   setting(CCommand::SETID_MODE, QStringLiteral("OnDemand"))}),
              0);
    EXPECT_EQ(rootMember("Mode"), "AutoDeploy");
    EXPECT_EQ(registerProbe_->runs, 1);
    EXPECT_EQ(deregisterProbe_->runs, 0);
}

// Turning queued updates on by the set command drops the baseline URI to
// "None" without asking for a deployment; an import stores only the flag.
TEST_F(SetCommandSim, QueuedUpdatesOnBySetDropTheBaselineToNoneWithoutAPendingRequest)
{
    // The set and the import start from the same page, with a baseline URI in place, so the
    // difference in UriBaseline comes from the import flag alone.
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "import" : "set");
        seed(R"({"OperationRequestor": "OS Administrator"})",
             R"({"RequestStatus": "Idle", "EnableVskQueuedUpdates": false, "UriBaseline": "https://depot/b.iso"})");
        EXPECT_EQ(run({setting(CCommand::SETID_ENABLEVSKQUEUEDUPDATES, QStringLiteral("true"))}, import), 0);
        EXPECT_TRUE(document(kSettings)["EnableVskQueuedUpdates"].asBool());
        EXPECT_EQ(settingsMember("UriBaseline"), import ? "https://depot/b.iso" : "None");
        EXPECT_EQ(settingsMember("RequestStatus"), "Idle");
    }
}

// A Settings page that fails its rule (no RebootOptions, a flag stored as
// text) is never read into the run's copy, so the command fails without
// putting anything over it.
TEST_F(SetCommandSim, ASettingsPageThatFailsItsRuleIsLeftAsItIsAndTheCommandFails)
{
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"no RebootOptions", R"({"RebootOptions": null})"},
        {"a flag stored as text", R"({"SaveLogs": "yes"})"},
    };
    for (const auto& [name, change] : rows) {
        SCOPED_TRACE(name);
        seed("{}", R"({"RequestStatus": "Idle", "TpmByPassFlag": false})");
        // seed() first gives a usable page, then the whole document is replaced by a copy with the
        // row's one change, so that change is what makes the page fail.
        setDocument(kSettings, redfish_sim::compact(withMembers(document(kSettings), change)));
        // Taken after the damage: the page has to stay exactly as broken as it was, not be
        // repaired by the command.
        const Json::Value before = document(kSettings);
        ris_ = std::make_unique<CRISInterface>(*adapter_, false);
        // Remembers where the request log stands, so the check below counts the puts of this run
        // and not earlier traffic.
        const int64_t mark = lastRequest();
        EXPECT_NE(run({setting(CCommand::SETID_ACTION, QStringLiteral("Always")),
                       setting(CCommand::SETID_TPMBYPASSFLAG, QStringLiteral("true"))}),
                  0);
        // Equal documents alone would not rule out a put that wrote the same content, so the
        // request log is checked as well.
        EXPECT_TRUE(bodiesSince(mark, "PUT", kSettings).empty());
        EXPECT_EQ(document(kSettings), before);
        EXPECT_EQ(backupProbe_->runs, 0);
    }
}

// With a request Staged the staged files move into the new folder, and the
// old one goes.
TEST_F(SetCommandSim, AStagedRequestsFilesMoveIntoTheNewStagingFolder)
{
    // Krt's own old folder, in the binary's own /tmp: only such a folder
    // is removed.
    QTemporaryDir work(QStringLiteral("/tmp/setmove-XXXXXX"));
    const QString old = ownFolder(work, QStringLiteral("old"));
    const QString base = QFileInfo(old).path();
    // A folder and a file with content, so the move is checked for both kinds of entry.
    ASSERT_TRUE(QDir().mkpath(old + QStringLiteral("/agent_conf")));
    QFile package(old + QStringLiteral("/agent.rpm"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("staged");
    package.close();
    // The Staged state is what makes the old folder's content worth keeping: the staged request
    // still needs those files.
    seed(R"({"StagingDirectory": ")" + old.toStdString() + R"("})", R"({"RequestStatus": "Staged"})");
    // This folder doesn't exist yet; the command makes it before the files can go in.
    const QString fresh = base + QStringLiteral("/new");
    EXPECT_EQ(run({setting(CCommand::SETID_STAGINGDIRECTORY, fresh)}), 0);
    EXPECT_EQ(QString::fromStdString(rootMember("StagingDirectory")), fresh);
    QFile moved(fresh + QStringLiteral("/agent.rpm"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("staged"));
    EXPECT_TRUE(QDir(fresh + QStringLiteral("/agent_conf")).exists());
    EXPECT_FALSE(QDir(old).exists());
}

// The new folder is set, but an old one that could not be removed, and what
// it holds, stay on the host: the run says so and fails.
TEST_F(SetCommandSim, APreviousFolderThatStaysFailsTheRunAfterTheNewOneIsSet)
{
    QTemporaryDir work(QStringLiteral("/tmp/setkept-XXXXXX"));
    const QString old = ownFolder(work, QStringLiteral("old"));
    const QString base = QFileInfo(old).path();
    const QString held = old + QStringLiteral("/held");
    ASSERT_TRUE(QDir().mkpath(held));
    // A mount inside the old folder is what keeps it from being removed, as the removal doesn't
    // enter mount points. Mounting needs privileges, and without the mount the rest would prove
    // nothing, hence the ASSERT.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(held).constData(), "tmpfs", 0, "mode=0700"), 0);
    QFile(held + QStringLiteral("/keep")).open(QIODevice::WriteOnly);
    seed(R"({"StagingDirectory": ")" + old.toStdString() + R"("})", R"({"RequestStatus": "Idle"})");
    const QString fresh = base + QStringLiteral("/new");
    LogCapture log;
    // From the mount onwards the checks are EXPECTs, so a failed one doesn't skip the umount at
    // the end. That has to happen before the temporary directory is cleaned up.
    EXPECT_NE(run({setting(CCommand::SETID_STAGINGDIRECTORY, fresh)}), 0);
    // The failure comes after the new path is stored and doesn't take it back, so a non-zero exit
    // code here doesn't mean that the setting was not applied.
    EXPECT_EQ(QString::fromStdString(rootMember("StagingDirectory")), fresh);
    EXPECT_TRUE(log.hasMessage("ERROR", QStringLiteral("Failed to remove previous staging directory %1: %2 could not "
                                                       "be removed (a mount point, not entered)")
                                            .arg(old, held)))
        << log.records().toStdString();
    // The file inside the mount shows that the removal stopped at the mount point and deleted
    // nothing behind it.
    EXPECT_TRUE(QFileInfo::exists(held + QStringLiteral("/keep")));
    ::umount(QFile::encodeName(held).constData());
}

// The settings backup of a set command: a root ServiceVersion holding
// "2.3.5" leaves the staging directory out, any other keeps it.
TEST_F(SetCommandSim, TheBackupLeavesTheStagingDirectoryOutOnlyForAServiceVersionOf235)
{
    // A default temporary directory is enough here: it holds the backup file and isn't used as a
    // staging folder.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const char* version : {"2.3.5.12", "2.3.6.0", ""}) {
        SCOPED_TRACE(version);
        seed(std::string(R"({"ServiceVersion": ")") + version + R"(", "StagingDirectory": "/tmp/krt/staging"})",
             R"({"RequestStatus": "Idle"})");
        const QString path = work.filePath(QStringLiteral("backup_cfg.dat"));
        // The export command gets its target by parameter name, unlike the records of setting(),
        // which carry an id.
        QSharedPointer<CHIntent> file(new CHIntent());
        file->amm(PARAMETER_NAME_TAG, PARAM_FILENAME);
        file->amm(PARAMETER_VALUE_TAG, path);
        CExportConfigCommandExecutor::Options options;
        options.backup = true;
        CExportConfigCommandExecutor backup(false, true, *ris_, {file}, options);
        // Run directly and not through a set command, where the fixture would put a probe in its
        // place. ASSERT, as the file is read next.
        ASSERT_EQ(backup.execute(), 0);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        EXPECT_EQ(text.contains(SETKEY_STAGINGDIRECTORY), std::string(version) != "2.3.5.12") << text.toStdString();
    }
}
