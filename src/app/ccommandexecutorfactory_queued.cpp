// The queued-update rows of the factory: deploy, deploy and reboot, deploy
// finish and the internal queued deploy finish. Outside the queued mode they
// build the baseline graphs (ccommandexecutorfactory_deployfinish.cpp).
#include "ccommandexecutorfactory.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "constants.h"
#include "crebootcommandexecutor.h"
#include "csecurityutilitylinux.h"
#include "cvskqueuedupdateexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildQueuedUpdate(bool deployAndReboot, bool offline,
                                                                             const QString& returnCode)
{
    const Executor clear(
        new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, true, m_queuedMode));
    const Executor reboot(new CRebootCommandExecutor(m_service, m_silence, m_risInterface, false, m_queuedMode));
    const QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    return Executor(new CVSKQueuedUpdateExecutor(m_service, m_silence, m_risInterface, m_adapter, clear, reboot,
                                                 security, deployAndReboot, offline, returnCode));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeploy(Parameters& parameters)
{
    bool noAutoVerify = false;
    bool offlineHighSecurity = false;
    getOptions(parameters, noAutoVerify, offlineHighSecurity);
    if (offlineHighSecurity)
        return buildHighSecurityOfflineDeploy();
    writeDeployVerify(parameters);
    if (!m_queuedMode)
        return createDeployCommandExecutorLegacy();
    return createDeployCommandExecutorArdune();
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::createDeployCommandExecutorArdune()
{
    return buildQueuedUpdate(false, m_offlineEnvironment, QString());
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeployReboot(Parameters& parameters)
{
    writeDeployRebootVerify(parameters);
    if (!m_queuedMode)
        return buildDeployRebootLegacy();
    return buildQueuedUpdate(true, false, QString());
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeployFinish(Parameters& parameters)
{
    const QString returnCode = firstValue(parameters, PARAM_KRTRETURNCODE, QStringLiteral("1"));
    if (!m_queuedMode)
        return buildInstallFinish(returnCode, true, true);
    return buildQueuedUpdate(false, false, returnCode);
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildQueuedDeployFinish(Parameters& parameters)
{
    if (!m_queuedMode)
        return Executor();
    return buildQueuedUpdate(false, false, firstValue(parameters, PARAM_KRTRETURNCODE, QString()));
}
