// The factory's baseline deploy-finish, recover and deploy graphs on a
// registered namespace: the return code and the initialise flag each hands
// on, and the settings export the install command is given.
#include "ns_sim_fixture.h"

#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "cinstallcommandexecutor.h"
#include "cinstallfinishcommandexecutor.h"
#include "constants.h"
#include "crecovercommandexecutor.h"
#include "crisinterface.h"

using namespace rest_sim;

namespace {

using DeployFinishGraphSim = NamespaceSim;

// Builds one create parameter as a name and value pair, the form in which the rows below hand
// their parameters to the factory.
QSharedPointer<CHIntent> record(const QString& name, const QString& value)
{
    QSharedPointer<CHIntent> r(new CHIntent());
    r->amm(PARAMETER_NAME_TAG, name);
    r->amm(PARAMETER_VALUE_TAG, value);
    return r;
}

TEST_F(DeployFinishGraphSim, DeployFinishAndRecoverHandOnTheirReturnCodeAndInitialisation)
{
    start(3);
    auto adapter = registered();
    CRISInterface ris(*adapter, false);
    CCommandExecutorFactory factory(*adapter, ris);
    // A row gives the graph's id, its parameters and what the deploy-finish command must hold. The
    // name is matched whatever its case and the value is trimmed, so " 3 " gives "3". With "x"
    // first and krtreturncode second the code stays at the default "1", and recover keeps "1"
    // although it is given 3.
    const struct
    {
        const char* what;
        int id;
        CCommandExecutorFactory::Parameters parameters;
        QString returnCode;
        bool initialises;
    } rows[] = {
        {"deployfinish, none", 16, {}, "1", true},
        {"deployfinish, trimmed", 16, {record("KRTRETURNCODE", " 3 ")}, "3", true},
        {"deployfinish, only the first record counts", 16, {record("x", "1"), record("krtreturncode", "3")}, "1", true},
        {"recover", 18, {record("krtreturncode", "3")}, "1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QSharedPointer<CCommandExecutor> made;
        ASSERT_TRUE(factory.create(row.id, row.parameters, made));
        QSharedPointer<CInstallFinishCommandExecutor> finish = made.dynamicCast<CInstallFinishCommandExecutor>();
        // The recover graph wraps its deploy-finish command, so the direct cast above gives null
        // for it. The inner command is unwrapped here, and both kinds then go through the same
        // checks.
        if (row.id == 18) {
            const QSharedPointer<CRecoverCommandExecutor> recover = made.dynamicCast<CRecoverCommandExecutor>();
            ASSERT_TRUE(recover);
            finish = recover->deployFinishCommand().dynamicCast<CInstallFinishCommandExecutor>();
        }
        ASSERT_TRUE(finish);
        EXPECT_EQ(finish->returnCode(), row.returnCode);
        EXPECT_EQ(finish->initialises(), row.initialises);
    }
}

// Outside the queued mode DEPLOY and DEPLOYREBOOT build the install command,
// and its settings backup is the factory's export.
TEST_F(DeployFinishGraphSim, TheBaselineDeployGraphsBackUpThroughTheFactorysExport)
{
    start(3);
    auto adapter = registered();
    CRISInterface ris(*adapter, false);
    CCommandExecutorFactory factory(*adapter, ris);
    // Drops a maker left by an earlier test in this process, so that the one read back below can
    // only come from the create call in the loop.
    CInstallCommandExecutor::setBackupCommandMaker(nullptr);
    for (int id : {4, 5}) {
        SCOPED_TRACE(id);
        QSharedPointer<CCommandExecutor> made;
        ASSERT_TRUE(factory.create(id, {}, made));
        EXPECT_TRUE(made.dynamicCast<CInstallCommandExecutor>());
        // The setter returns the maker it replaces. Passing null therefore both reads what this
        // create installed and clears it, so the second id cannot pass on the first id's maker.
        const CInstallCommandExecutor::BackupCommandMaker maker =
            CInstallCommandExecutor::setBackupCommandMaker(nullptr);
        // The type must equal the stored function pointer's type exactly: std::function::target
        // returns null for any other, and the assertion below would fail.
        typedef QSharedPointer<CCommandExecutor> (*Export)(bool, bool, QString, CRISInterface&, bool);
        ASSERT_TRUE(maker.target<Export>());
        EXPECT_EQ(*maker.target<Export>(), &CCommandExecutorFactory::formExportConfigCommandExecutorObject);
    }
}

} // namespace
