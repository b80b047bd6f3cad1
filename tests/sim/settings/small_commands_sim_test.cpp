// VERSION, ISSELFUPDATE, CLEARVSKCREDS, IMPORTKEYS, the provider registration
// and STATUS outside the queued modes, each built by its factory row on a
// registered management processor, with what it prints on standard output.
#include "ns_sim_fixture.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "cimportkeyscommandexecutor.h"
#include "constants.h"
#include "cregisterprovidercommandexecutor.h"
#include "crisinterface.h"
#include "crizeredreport.h"
#include "cryptotestsupport.h"
#include "csecurityutilitylinux.h"
#include "cstatuscommandexecutor.h"
#include "global.h"
#include "logcapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace rest_sim;

struct Ran
{
    int result = -1;
    std::string out;
    std::string thrown;
};

QSharedPointer<CHIntent> parameter(const QString& name, const QString& value = QString())
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_NAME_TAG, name);
    record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

std::string line(const QString& label, const QString& value)
{
    return CRIZeredReport::reportLine(label, value).toStdString() + "\n";
}

class SmallCommandsSim : public NamespaceSim
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(loadSystemCryptoLibrary(), 0); }

    void SetUp() override
    {
        NamespaceSim::SetUp();
        ASSERT_TRUE(work_.isValid());
        CGlobal::g_engineTmpDir = QDir(work_.path());
        ASSERT_FALSE(CGlobal::setDatabase());
        start(3);
        adapter_ = registered();
    }

    void TearDown() override
    {
        adapter_.reset();
        NamespaceSim::TearDown();
    }

    // The factory's graph of ID on a fresh cache, run with standard output
    // captured. QUIET sets the executors' service and silence flags.
    Ran run(int id, CCommandExecutorFactory::Parameters parameters = {}, bool quiet = false)
    {
        CRISInterface ris(*adapter_, false);
        CCommandExecutorFactory::Options options;
        options.service = quiet;
        options.silence = quiet;
        CCommandExecutorFactory factory(*adapter_, ris, options);
        Ran ran;
        testing::internal::CaptureStdout();
        try {
            QSharedPointer<CCommandExecutor> executor;
            factory.create(id, parameters, executor);
            ran.result = executor->execute();
        } catch (const std::runtime_error& e) {
            ran.thrown = e.what();
        }
        ran.out = testing::internal::GetCapturedStdout();
        return ran;
    }

    void setRequestStatus(const std::string& state)
    {
        patchDocument(kSettings, R"({"RequestStatus": ")" + state + R"("})");
    }

    QTemporaryDir work_;
    std::unique_ptr<CRISAdapter> adapter_;
};

TEST_F(SmallCommandsSim, VersionIsShortOnlyForAFirstParameterNamedShort)
{
    const std::string longForm = KRT_PRODUCT_BANNER.toStdString() + "\nKrt version 2.3.6.0 \"17\"\n";
    struct Case
    {
        const char* name;
        CCommandExecutorFactory::Parameters parameters;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"short", {parameter("short")}, "2.3.6.0 \"17\"\n"},
        {"SHORT", {parameter("SHORT")}, "2.3.6.0 \"17\"\n"},
        {"none", {}, longForm},
        {"another first", {parameter("long"), parameter("short")}, longForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(CCommand::CMD_VERSION, c.parameters);
        EXPECT_EQ(ran.result, 0);
        EXPECT_EQ(ran.out, c.out);
    }
}

TEST_F(SmallCommandsSim, IsSelfUpdateAnswersYesOrNoAndAlwaysGivesOne)
{
    for (const char* flag : {"true", "false"}) {
        SCOPED_TRACE(flag);
        patchDocument(kRoot, std::string(R"({"IsSelfUpdate": )") + flag + "}");
        const Ran ran = run(CCommand::CMD_ISSELFUPDATE);
        EXPECT_EQ(ran.result, 1);
        EXPECT_EQ(ran.out, std::string(flag) == "true" ? "yes\n" : "no\n");
    }
    patchDocument(kRoot, R"({"IsSelfUpdate": "yes"})");
    const Ran unreadable = run(CCommand::CMD_ISSELFUPDATE);
    EXPECT_NE(unreadable.thrown, "");
    EXPECT_EQ(unreadable.out, "");
}

TEST_F(SmallCommandsSim, ClearCredentialsIsRefusedWhileBusyAndKeepsTheKeyFileWhenTheRecordCannotGo)
{
    const QString keyFile = adapter_->aesKeyFilePath();
    struct Case
    {
        std::string state;
        int result;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"Installing", 1, "Current deploy status is Installing. Vsk credentials cannot be cleared in this state\n"},
        {"staging", 1, "Current deploy status is staging. Vsk credentials cannot be cleared in this state\n"},
        {"Activating", 1, "Current deploy status is Activating. Vsk credentials cannot be cleared in this state\n"},
        {"Pending", 0, "Removed Vsk credentials from database.\n"},
        {"Idle", 0, "Removed Vsk credentials from database.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        ASSERT_EQ(adapter_->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
        ASSERT_TRUE(QFile::exists(keyFile));
        setRequestStatus(c.state);
        const Ran ran = run(CCommand::CMD_CLEARVSKCREDS);
        EXPECT_EQ(ran.result, c.result);
        EXPECT_EQ(ran.out, c.out);
        EXPECT_EQ(QFile::exists(keyFile), c.result != 0);
        EXPECT_EQ(CRISAdapter(install_.path() + "/bin", false, true).readVskCredentials() == RC_SUCCESS, c.result != 0);
    }
    // A record that cannot be removed (there is none): the key file stays.
    ASSERT_EQ(adapter_->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    ASSERT_EQ(adapter_->removeVskCredentialsFromDB(), RC_SUCCESS);
    const Ran failed = run(CCommand::CMD_CLEARVSKCREDS);
    EXPECT_EQ(failed.result, 1);
    EXPECT_EQ(failed.out, "Unable to remove Vsk credentials from database.\n");
    EXPECT_TRUE(QFile::exists(keyFile));
}

TEST_F(SmallCommandsSim, ImportKeysNeedsADirectoryAndNoInstallation)
{
    const std::string malformed = "The Import of public keys has failed. The command was not structured correctly.\n";
    const std::string installing = "The Import of public keys has failed since the status is Installing.\n";
    const std::string failed = "The Import of public keys has failed. Check Logs for more details.\n";
    QTemporaryDir empty;
    struct Case
    {
        const char* name;
        std::string state;
        CCommandExecutorFactory::Parameters parameters;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"an empty value", "Idle", {parameter("dir", "")}, malformed},
        {"no parameter", "Idle", {}, malformed},
        {"installing", "installing", {parameter("dir", empty.path())}, installing + malformed},
        {"a directory without keys", "Idle", {parameter("dir", empty.path())}, failed},
        {"the last value wins",
         "Idle",
         {parameter("dir", empty.path()), parameter("dir", "/no/such/dir"), parameter("x", "")},
         failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRequestStatus(c.state);
        const Ran ran = run(CCommand::CMD_IMPORTKEYS, c.parameters);
        EXPECT_EQ(ran.result, 1);
        EXPECT_EQ(ran.out, c.out);
    }
    CRISInterface ris(*adapter_, false);
    CImportKeysCommandExecutor keys(false, false, ris, QSharedPointer<CSecurityUtilityLinux>(new CSecurityUtilityLinux),
                                    {parameter("dir", "/a"), parameter("dir", ""), parameter("dir", "/b")});
    EXPECT_TRUE(keys.isCommandAllowed());
    EXPECT_EQ(keys.keysPath(), QStringLiteral("/b"));
}

TEST_F(SmallCommandsSim, ProviderRegistrationIsForcedAndAFailureThrowsThrough)
{
    CRISInterface ris(*adapter_, false);
    CRegisterProviderCommandExecutor provider(false, false, *adapter_, ris);
    {
        LogCapture log;
        EXPECT_EQ(provider.execute(), 0);
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Performing provider registration")));
        EXPECT_TRUE(log.has("INFO", QStringLiteral("Overwriting KRT registration")));
    }
    EXPECT_EQ(providerCount(), 1);
    failNext("POST", "/redfish/v1/Providers/", 500);
    EXPECT_EQ(thrownBy([&] { provider.execute(); }), "Failed to register KRT as external provider");
}

// ---- STATUS outside the queued modes.

const std::string kTasks = R"({"TaskSettings": [
    {"Properties": {"BaselineSettings": {"Type": "bios"}, "TaskResults": {"TaskState": "Activated"}}},
    {"Properties": {"BaselineSettings": {"Type": "Storage"}, "TaskResults": {"TaskState": "Running"}}},
    {"Properties": {"BaselineSettings": {"Type": "raid"}, "TaskResults": {"TaskState": "Odd"}}},
    {"Properties": {"TaskResults": {"TaskState": "NoType"}}},
    {"Properties": {"BaselineSettings": {"Type": "BIOS"}}}]})";
const std::string kLongUri = "https://admin:Secret-1@appliance.example/baselines/a-very-long-path/bp-2026.01.0.iso";

TEST_F(SmallCommandsSim, ServerSettingsInProductionShowTheAppliancesRequestWithTheUriMasked)
{
    seedAppliance(R"({"InstallState": {"State": "Installing"}, "ApplianceUri": "https://appliance.example",
        "InstallType": "Baseline", "BaselineUri": ")"
                      + kLongUri + R"(", "ForceInstall": true})",
                  kTasks);
    const std::string golden =
        line("Update Manager URL", "https://appliance.example") + line("Deploy Type", "Baseline")
        + line("Task Status", "Bios:N/A; LocalStorage:Running; Deploy:Pending")
        + line("Baseline URI", "https://<********>appliance.example/baselines/a-very-long-path/bp-2026.01.0.iso")
        + line("Force Deploy", "Yes") + line("Vsk Security Mode", "Production");
    for (bool quiet : {false, true}) {
        const Ran ran = run(CCommand::CMD_STATUS, {parameter("ServerSettings")}, quiet);
        EXPECT_EQ(ran.result, 0);
        EXPECT_EQ(ran.out, golden);
        EXPECT_EQ(ran.out.find("Secret-1"), std::string::npos);
    }
}

TEST_F(SmallCommandsSim, ServerSettingsWithoutTasksOrStateAndWithoutInstallState)
{
    seedAppliance(R"({"InstallState": {}, "InstallType": "Baseline"})", R"({"TaskSettings": []})");
    const Ran empty = run(CCommand::CMD_STATUS, {parameter("serversettings")});
    EXPECT_EQ(empty.out, line("Update Manager URL", "") + line("Deploy Type", "Baseline")
                             + line("Task Status", "Bios:N/A; LocalStorage:N/A; Deploy:") + line("Baseline URI", "")
                             + line("Force Deploy", "No") + line("Vsk Security Mode", "Production"));
    seedAppliance(R"({"InstallType": "Baseline"})");
    LogCapture log;
    const Ran none = run(CCommand::CMD_STATUS, {parameter("serversettings")});
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Unable to read InstallState from zkserversettings namespace")));
}

// The fixed summary, from the mount listing a stand-in mount prints.
class SecurityStateSim : public SmallCommandsSim
{
protected:
    void SetUp() override
    {
        SmallCommandsSim::SetUp();
        ASSERT_TRUE(bin_.isValid());
        path_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toUtf8() + ":" + path_);
    }
    void TearDown() override
    {
        qputenv("PATH", path_);
        SmallCommandsSim::TearDown();
    }
    void mountListing(const std::string& listing)
    {
        const QString script = bin_.filePath("mount");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("#!/bin/sh\ncat <<'EOF'\n" + listing + "\nEOF\n").c_str());
        file.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void securityState(int state)
    {
        Json::Value rq;
        rq["set"]["security_state"] = state;
        sim_->command("config", rq);
    }

    QTemporaryDir bin_;
    QByteArray path_;
};

TEST_F(SecurityStateSim, OtherSecurityStatesShowTheFixedSummaryByTheFloppy)
{
    seedAppliance();
    const std::string pending =
        line("Task Status", "Bios:NA; LocalStorage:NA; Deploy:Pending") + line("Vsk Security Mode", "High Security");
    const std::string absent = line("Task Status", "Bios:NA; LocalStorage:NA; Deploy:Uninitialized")
                               + line("Vsk Security Mode", "High Security");
    const std::string usb = "usb-floppy0 on /vmfs/volumes/usb-floppy0 type tmpfs (ro)";
    const std::string other = "tmpfs on /tmp type tmpfs (rw)";
    struct Case
    {
        int state;
        std::string listing;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{{5, usb, pending}, {5, other, absent}, {4, usb, pending}}) {
        SCOPED_TRACE(c.state);
        securityState(c.state);
        mountListing(c.listing);
        const Ran ran = run(CCommand::CMD_STATUS, {parameter("serversettings")}, true);
        EXPECT_EQ(ran.result, 0);
        EXPECT_EQ(ran.out, c.out);
    }
}

TEST_F(SecurityStateSim, AnUnreadableSecurityStateShowsTheProductionSummary)
{
    seedAppliance(R"({"InstallState": {"State": "Idle"}})", R"({"TaskSettings": []})");
    securityState(2);
    const Ran ran = run(CCommand::CMD_STATUS, {parameter("serversettings")});
    EXPECT_EQ(ran.result, 0);
    EXPECT_NE(ran.out.find(line("Vsk Security Mode", "Production")), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(line("Task Status", "Bios:N/A; LocalStorage:N/A; Deploy:Idle")), std::string::npos);
}

TEST_F(SmallCommandsSim, WithoutServerSettingsTheFullReportIsPrinted)
{
    const Ran ran = run(CCommand::CMD_STATUS, {}, true);
    EXPECT_EQ(ran.result, 0);
    EXPECT_NE(ran.out.find(line("Vsk Security Mode", "Production")), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Mode of Operation"), std::string::npos) << ran.out;
}

} // namespace
