// The executor factory's frame: the commands without a case, the queued
// deploy finish outside the queued mode, the parameter rules and the
// settings backup's file record. Graphs that read the namespaces are built
// against vsksim (tests/sim/app).
#include "ccommandexecutorfactory.h"

#include "ccommandexecutor.h"
#include "chelpcommandexecutor.h"
#include "constants.h"
#include "global.h"
#include "probeexecutor.h"
#include "qtprint.h"
#include "unusedrisinterface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

CRISAdapter& unusedAdapter()
{
    return *reinterpret_cast<CRISAdapter*>(&unusedRisInterface());
}

// Without a value the record still gets a value entry, holding a null string.
QSharedPointer<CHIntent> record(const QString& name, const QString& value = QString())
{
    QSharedPointer<CHIntent> r(new CHIntent());
    r->amm(PARAMETER_NAME_TAG, name);
    r->amm(PARAMETER_VALUE_TAG, value);
    return r;
}

// Gives the exception's text, so that a mismatch shows what was thrown instead. An exception that
// is not a runtime_error passes through to GoogleTest and fails the test there.
std::string thrownBy(CCommandExecutorFactory& factory, int id)
{
    QSharedPointer<CCommandExecutor> out;
    try {
        factory.create(id, {}, out);
    } catch (const std::runtime_error& e) {
        // A create() that throws must leave the caller's pointer unset.
        EXPECT_TRUE(out.isNull()) << id;
        return e.what();
    }
    return "no exception";
}

TEST(ExecutorFactory, CommandsWithoutACaseThrowTheUnsupportedCommandError)
{
    CCommandExecutorFactory factory(unusedAdapter(), unusedRisInterface());
    // 0 and 24 have no row in the command table either; -1 and 1000 lie far outside the ids used
    // here.
    for (int id : {0, 24, -1, 27, 1000})
        EXPECT_EQ(thrownBy(factory, id), "Failed to initialize command execution object; unsupported command") << id;
}

TEST(ExecutorFactory, TheQueuedDeployFinishOutsideTheQueuedModeBuildsNothing)
{
    CCommandExecutorFactory factory(unusedAdapter(), unusedRisInterface());
    // The pointer starts out set, so the last check can tell an output left alone from one reset
    // to null.
    const QSharedPointer<CCommandExecutor> before(new ProbeExecutor());
    QSharedPointer<CCommandExecutor> out = before;
    // Unlike the ids above, 25 is known to the factory: the answer is false, not an exception.
    EXPECT_FALSE(factory.create(25, {record("KRTRETURNCODE", "3")}, out));
    EXPECT_EQ(out, before);
}

TEST(ExecutorFactory, HelpIsBuiltWithTheFactoryFlags)
{
    CCommandExecutorFactory::Options options;
    options.service = true;
    CCommandExecutorFactory factory(unusedAdapter(), unusedRisInterface(), options);
    QSharedPointer<CCommandExecutor> out;
    ASSERT_TRUE(factory.create(1, {}, out));
    ASSERT_TRUE(out.dynamicCast<CHelpCommandExecutor>());
    // The service flag keeps it off the console.
    testing::internal::CaptureStdout();
    // Capturing begins after the executor is built, so only what this call prints would show up.
    out->printUserMessage("seen?", true, true, CCommandExecutor::MSG_TEXT, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ExecutorFactory, OptionsAreFoundAnywhereInAnyCaseAndNeverCleared)
{
    CCommandExecutorFactory factory(unusedAdapter(), unusedRisInterface());
    const struct
    {
        const char* what;
        CCommandExecutorFactory::Parameters list;
        bool noAutoVerify;
        bool offlineHighSecurity;
    } cases[] = {
        {"none", {}, false, false},
        {"later records count", {record("SIMULATE"), record("noAutoVerify")}, true, false},
        {"both", {record("OFFLINEHIGHSECURITY"), record("NOAUTOVERIFY")}, true, true},
        {"a value is no name", {record("SIMULATE", "noautoverify")}, false, false},
    };
    for (const auto& c : cases) {
        CCommandExecutorFactory::Parameters list = c.list;
        // Both flags start false for each row: getOptions only ever raises them, so a true from
        // the second row would otherwise carry over into the fourth.
        bool noAutoVerify = false;
        bool offline = false;
        factory.getOptions(list, noAutoVerify, offline);
        EXPECT_EQ(noAutoVerify, c.noAutoVerify) << c.what;
        EXPECT_EQ(offline, c.offlineHighSecurity) << c.what;
    }
    CCommandExecutorFactory::Parameters none;
    // The opposite start: with an empty list both flags stay true. A caller must therefore set
    // them to false itself before asking.
    bool noAutoVerify = true;
    bool offline = true;
    factory.getOptions(none, noAutoVerify, offline);
    EXPECT_TRUE(noAutoVerify && offline);
}

// The backup goes to the engine folder as resolved, the name as written.
TEST(ExecutorFactory, TheBackupFileIsNamedInTheCanonicalEngineFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The engine folder is a global that the other tests of this binary share, so it is put back
    // at the end.
    const QDir saved = CGlobal::g_engineTmpDir;
    // The scratch path is resolved too, as the temporary folder may itself lie behind a link; the
    // expected names would then differ from the resolved ones.
    const QString real = QDir(scratch.path()).canonicalPath() + "/engine";
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, scratch.path() + "/link"));

    const QString written = QStringLiteral("Backup_CFG_SelfUpdate.dat");
    const struct
    {
        QString engine;
        QString value;
    } cases[] = {
        {scratch.path() + "/link", real + "/" + written},
        {scratch.path() + "/link/../link", real + "/" + written},
        {scratch.path() + "/missing", scratch.path() + "/missing/" + written},
    };
    for (const auto& c : cases) {
        CGlobal::g_engineTmpDir = QDir(c.engine);
        const CCommandExecutorFactory::Parameters list = CCommandExecutorFactory::backupFileParameters(written);
        // Stops before list[0] is read from an empty list.
        ASSERT_EQ(list.size(), 1);
        bool ok = false;
        EXPECT_EQ(list[0]->gs(PARAMETER_NAME_TAG, ok), QStringLiteral("FILENAME"));
        EXPECT_EQ(list[0]->gs(PARAMETER_VALUE_TAG, ok), c.value);
    }
    // The deploy's backup beside the program keeps its absolute name.
    bool ok = false;
    // The engine folder is still the missing one of the last row here, and no part of it may
    // appear in the result.
    EXPECT_EQ(CCommandExecutorFactory::backupFileParameters("/opt/krt/config/b.dat")[0]->gs(PARAMETER_VALUE_TAG, ok),
              QStringLiteral("/opt/krt/config/b.dat"));
    CGlobal::g_engineTmpDir = saved;
}

} // namespace
