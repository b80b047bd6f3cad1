// The queued-update builders: deploy, deploy and reboot, deploy
// finish and the internal queued deploy finish. Outside the queued mode they
// build the baseline graphs (ccommandexecutorfactory_deployfinish.cpp).
#include "ccommandexecutorfactory.h"

#include "commandbuilders.h"
#include "constants.h"
#include "crebootcommandexecutor.h"
#include "csecurityutilitylinux.h"
#include "cvskqueuedupdateexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildQueuedUpdate(bool deployAndReboot, bool offline,
                                                                             const QString& returnCode)
{
    const Executor clear = buildClearStagingStep();
    // The false means that the reboot does not ask for confirmation, whichever command the graph
    // serves.
    const Executor reboot(new CRebootCommandExecutor(m_service, m_silence, m_risInterface, false, m_queuedMode));
    const QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    // The last three arguments tell the commands apart. DEPLOY passes false and the environment's
    // offline flag, DEPLOYREBOOT passes true and false, and the two finish commands pass false,
    // false and the return code they read.
    return Executor(new CVSKQueuedUpdateExecutor(m_service, m_silence, m_risInterface, m_adapter, clear, reboot,
                                                 security, deployAndReboot, offline, returnCode));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::createDeployCommandExecutorArdune()
{
    return buildQueuedUpdate(false, m_offlineEnvironment, QString());
}

namespace commandbuilders {

Executor deploy(Factory& factory, Parameters& parameters)
{
    bool noAutoVerify = false;
    bool offlineHighSecurity = false;
    factory.getOptions(parameters, noAutoVerify, offlineHighSecurity);
    // Tested before writeDeployVerify(), so the high-security deploy leaves "Verify" unwritten. It
    // also wins over the queued mode, which is looked at last.
    if (offlineHighSecurity)
        return factory.buildHighSecurityOfflineDeploy();
    factory.writeDeployVerify(parameters);
    if (!factory.queuedMode())
        return factory.createDeployCommandExecutorLegacy();
    return factory.createDeployCommandExecutorArdune();
}

Executor deployReboot(Factory& factory, Parameters& parameters)
{
    // Written before the mode is tested, so both graphs find "Verify" set by the same rule.
    factory.writeDeployRebootVerify(parameters);
    if (!factory.queuedMode())
        return factory.buildDeployRebootLegacy();
    return factory.buildQueuedUpdate(true, false, QString());
}

Executor deployFinish(Factory& factory, Parameters& parameters)
{
    // Only a first record of that name supplies the code, trimmed: " 0 " gives "0". With no
    // records, or another name first, the code is "1".
    const QString returnCode = Factory::firstValue(parameters, PARAM_KRTRETURNCODE, QStringLiteral("1"));
    if (!factory.queuedMode())
        return factory.buildInstallFinish(returnCode, true, true);
    return factory.buildQueuedUpdate(false, false, returnCode);
}

Executor queuedDeployFinish(Factory& factory, Parameters& parameters)
{
    // The null executor is what makes create() return false instead of throwing.
    if (!factory.queuedMode())
        return Executor();
    // Unlike deployFinish(), a missing code is passed on as a null string, not as "1".
    return factory.buildQueuedUpdate(false, false, Factory::firstValue(parameters, PARAM_KRTRETURNCODE, QString()));
}

} // namespace commandbuilders
