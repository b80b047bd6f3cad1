// The framework's own commands as the factory builds them, on a registered
// namespace with the factory's flags all false: CLEARSTAGING by request
// status and staging folder, and HELP with the installed text.
#include "ns_sim_fixture.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "constants.h"
#include "crisinterface.h"
#include "cschedulecommandexecutor.h"
#include "cstagingfolder.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace rest_sim;

namespace {

using FactorySim = NamespaceSim;

// What one command gave: the executor's return value, or -1 when none was built, and what it
// printed on standard output.
struct CommandRun
{
    int result;
    std::string console;
};

// Builds the command with default options and no parameters, then runs it. Creation is checked
// with EXPECT because ASSERT cannot be used in a function that returns a value; the early return
// keeps a null executor from being called.
CommandRun createAndRun(CRISAdapter& adapter, CRISInterface& ris, int id)
{
    CCommandExecutorFactory factory(adapter, ris);
    QSharedPointer<CCommandExecutor> executor;
    EXPECT_TRUE(factory.create(id, {}, executor));
    if (!executor)
        return {-1, ""};
    // Capture starts after creation, so text printed while the command is built is not part of the
    // console result. It must be ended by GetCapturedStdout before the next run starts another.
    testing::internal::CaptureStdout();
    const int result = executor->execute();
    return {result, testing::internal::GetCapturedStdout()};
}

// Makes the missing parent folders first, as opening a file for writing does not create them. A
// failed ASSERT leaves this helper only; the calling test goes on.
void put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST_F(FactorySim, MustShowClearStagingByStatusAndFolderAndHelpOnTheConsole)
{
    ASSERT_EQ(::geteuid(), 0u);
    start(3);
    auto a = registered();
    // In the binary's own /tmp: the staging-folder rule looks at every
    // folder above the staging folder.
    QTemporaryDir scratch(QStringLiteral("/tmp/factory-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    // Resolved to a path without symbolic links, so that the link made further down is the only
    // one the staging rule can meet, and the path compared in the refusal text is exact.
    const QString base = QDir(scratch.path()).canonicalPath();

    // Staged: CLEARSTAGING refuses.
    const QString staging = base + "/staging";
    QString reason;
    // This folder is used again in the last clearing case, so the refusal in between must leave
    // its files for that run to remove.
    ASSERT_TRUE(CStagingFolder::prepare(staging, reason)) << reason.toStdString();
    put(staging + "/baseline/a.zip", "a");
    put(staging + "/b.txt", "b");
    patchDocument(kSettings, R"({"RequestStatus": "Staged"})");
    patchDocument(kRoot, R"({"StagingDirectory": ")" + staging.toStdString() + R"("})");
    {
        // Each case builds its interface after the documents are patched and drops it at the end
        // of the block, so nothing it holds about an earlier status or folder carries over.
        CRISInterface ris(*a, false);
        const CommandRun staged = createAndRun(*a, ris, 11);
        EXPECT_EQ(staged.result, 1);
        EXPECT_EQ(staged.console,
                  "Current deploy status is Staged. Staging directory cannot be cleared in this state\n");
        EXPECT_TRUE(QFile::exists(staging + "/b.txt"));
    }

    // Idle, the folder a link to a canary: refused, the canary whole.
    const QString canary = base + "/canary";
    put(canary + "/keep.txt", "k");
    put(canary + "/sub/deeper.txt", "d");
    // The link's target comes first and its own name second. Clearing through the link would empty
    // the canary, which is why both its top file and its nested one are checked afterwards.
    ASSERT_TRUE(QFile::link(canary, base + "/link"));
    patchDocument(kSettings, R"({"RequestStatus": "Idle"})");
    patchDocument(kRoot, R"({"StagingDirectory": ")" + base.toStdString() + R"(/link"})");
    {
        CRISInterface ris(*a, false);
        const CommandRun linked = createAndRun(*a, ris, 11);
        EXPECT_EQ(linked.result, 1);
        EXPECT_EQ(linked.console, "Failed to clear staging directory: the staging directory " + base.toStdString()
                                      + "/link is a symbolic link\n");
        EXPECT_TRUE(QFile::exists(canary + "/keep.txt"));
        EXPECT_TRUE(QFile::exists(canary + "/sub/deeper.txt"));
    }

    // Idle, Krt's own folder with files: emptied, kept.
    patchDocument(kRoot, R"({"StagingDirectory": ")" + staging.toStdString() + R"("})");
    {
        // The status is still Idle from the case before; only the folder has changed.
        CRISInterface ris(*a, false);
        const CommandRun cleared = createAndRun(*a, ris, 11);
        EXPECT_EQ(cleared.result, 0);
        EXPECT_EQ(cleared.console, "Cleared Staging directory\n");
        EXPECT_TRUE(QDir(staging).exists());
        // Empty means that the baseline subfolder is gone as well as the files, while the staging
        // folder itself stays.
        EXPECT_TRUE(QDir(staging).isEmpty());
    }

    // HELP: the banner and the installed text on the console, only the
    // banner in the log.
    static int argc = 1;
    // QCoreApplication keeps references to argc and argv, so they must outlive it; static storage
    // sees to that.
    static char name[] = "app_factory_sim_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // applicationDirPath needs a living application object, so this comes after it. The text is
    // expected in a doc folder beside the one that holds the test binary.
    QFile installed(QCoreApplication::applicationDirPath() + "/../doc/OnDemandHelp.txt");
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly)) << installed.fileName().toStdString();
    const QByteArray text = installed.readAll();
    ASSERT_FALSE(text.isEmpty());
    // Opened only now, so that the exact list of INFO messages checked below covers the HELP run
    // and not the clearing runs before it.
    LogCapture log;
    CRISInterface ris(*a, false);
    const CommandRun help = createAndRun(*a, ris, 1);
    EXPECT_EQ(help.result, 0);
    EXPECT_EQ(help.console, KRT_PRODUCT_BANNER.toStdString() + "\n" + text.toStdString() + "\n");
    EXPECT_TRUE(log.messagesAre("INFO", {KRT_PRODUCT_BANNER})) << log.records().toStdString();
    EXPECT_FALSE(log.holds("-deregister"));
}

// A parameter record with an empty value: the cases below tell their records apart by name alone.
QSharedPointer<CHIntent> record(const QString& name)
{
    QSharedPointer<CHIntent> r(new CHIntent());
    r->amm(PARAMETER_NAME_TAG, name);
    r->amm(PARAMETER_VALUE_TAG, QString());
    return r;
}

// Written while the graph is built; the record only after a write that
// went through.
TEST_F(FactorySim, VerifyIsWrittenByTheCommandAndItsParameters)
{
    start(3);
    auto a = registered();
    enum Writer { Deploy, DeployReboot, Schedule };
    // The three writers read their list differently. Deploy finds NOAUTOVERIFY at a later
    // position, deployreboot looks at the first record only, and schedule writes only when the
    // list is empty. So VSKUSERNAME followed by NOAUTOVERIFY leaves deployreboot's field alone.
    // The name matches in any of the spellings used here.
    const struct
    {
        const char* what;
        Writer writer;
        bool queued;
        CCommandExecutorFactory::Parameters list;
        const char* verify; // null: left as it was
        // The exact message, which is not uniform: deploy logs the value as written to the
        // document, the others log it in lower case, and deployreboot without queued mode has no
        // line break at its end.
        QString logged;
    } cases[] = {
        {"deploy, none", Deploy, false, {}, "autoVerify", "successfully set verify field to autoVerify\n"},
        {"deploy, a later record",
         Deploy,
         true,
         {record("SIMULATE"), record("noautoverify")},
         "noAutoVerify",
         "successfully set verify field to noAutoVerify\n"},
        {"deployreboot queued, empty",
         DeployReboot,
         true,
         {},
         "autoVerify",
         "successfully set verify field to autoverify\n"},
        {"deployreboot queued, first record",
         DeployReboot,
         true,
         {record("NOAUTOVERIFY")},
         "noAutoVerify",
         "successfully set verify field to noautoverify\n"},
        {"deployreboot baseline, empty",
         DeployReboot,
         false,
         {},
         "autoVerify",
         "successfully set verify field to autoverify"},
        {"deployreboot baseline, first record",
         DeployReboot,
         false,
         {record("noAutoVerify")},
         "noAutoVerify",
         "successfully set verify field to noautoverify"},
        {"deployreboot, only a later record",
         DeployReboot,
         false,
         {record("VSKUSERNAME"), record("NOAUTOVERIFY")},
         nullptr,
         QString()},
        {"schedule, empty", Schedule, false, {}, "autoVerify", "successfully set verify field to autoverify\n"},
        {"schedule, a record", Schedule, false, {record("NOAUTOVERIFY")}, nullptr, QString()},
    };
    for (const auto& c : cases) {
        // Reset to a value no writer produces, so that the result of the case before cannot pass
        // for this one's.
        patchDocument(kRoot, R"({"Verify": "unchanged"})");
        CRISInterface ris(*a, false);
        CCommandExecutorFactory::Options options;
        options.queuedMode = c.queued;
        CCommandExecutorFactory factory(*a, ris, options);
        // A new capture for each case, so a message logged by an earlier one is not found here.
        LogCapture log;
        if (c.writer == Deploy)
            factory.writeDeployVerify(c.list);
        else if (c.writer == DeployReboot)
            factory.writeDeployRebootVerify(c.list);
        else
            factory.writeScheduleVerify(c.list);
        EXPECT_EQ(document(kRoot)["Verify"].asString(), c.verify ? c.verify : "unchanged") << c.what;
        if (c.verify) {
            EXPECT_TRUE(log.hasMessage("INFO", c.logged)) << c.what << "\n" << log.records().toStdString();
        } else {
            // Only the common start of the message is looked for, so that a record with any value
            // would fail the case.
            EXPECT_FALSE(log.holds("successfully set verify field")) << c.what;
        }
    }

    patchDocument(kRoot, R"({"Verify": "unchanged"})");
    CRISInterface ris(*a, false);
    ris.initialize(RIZERED_NS);
    CCommandExecutorFactory factory(*a, ris);
    LogCapture log;
    // Armed after the reset above and right before the call, so that the 500 meets the factory's
    // own PATCH.
    failNext("PATCH", kRoot, 500);
    factory.writeDeployVerify({});
    // The refused write must leave the document as it was and must not be logged as a success.
    EXPECT_EQ(document(kRoot)["Verify"], "unchanged");
    EXPECT_FALSE(log.holds("successfully set verify field"));
}

// The internal schedule row: the schedule command, with "Verify" written
// while it is built.
TEST_F(FactorySim, TheScheduleRowBuildsTheScheduleCommandAndWritesVerify)
{
    start(3);
    auto a = registered();
    // Starts from a value other than the expected one, so the last check passes only if the field
    // was written in between.
    patchDocument(kRoot, R"({"Verify": "noVerify", "Mode": "AutoDeployReboot"})");
    CRISInterface ris(*a, false);
    CCommandExecutorFactory::Options options;
    options.service = true;
    CCommandExecutorFactory factory(*a, ris, options);
    QSharedPointer<CCommandExecutor> executor;
    // The executor is created but never executed, which shows that the write belongs to the
    // building of the command.
    EXPECT_TRUE(factory.create(CCommand::CMD_SCHEDULE, {}, executor));
    // The cast gives null for any other executor type, so this checks which command was built.
    EXPECT_TRUE(executor.dynamicCast<CScheduleCommandExecutor>());
    EXPECT_EQ(document(kRoot)["Verify"].asString(), "autoVerify");
}

} // namespace
