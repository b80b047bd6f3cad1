// The baseline deploy group and the graphs built on it: DEPLOY and
// DEPLOYREBOOT outside the queued mode, DEPLOYFINISH (baseline) and the
// internal recover command.
#include "ccommandexecutorfactory.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "cderegistercommandexecutor.h"
#include "cinstallcommandexecutor.h"
#include "cinstallfinishcommandexecutor.h"
#include "commandbuilders.h"
#include "crebootcommandexecutor.h"
#include "crecovercommandexecutor.h"
#include "cregistercommandexecutor.h"
#include "cregisterprovidercommandexecutor.h"
#include "crizeredlinuxservicemanager.h"
#include "csecurityutilitylinux.h"
#include "cstagecommandexecutor.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"
#include "cverifycommandexecutor.h"

#include <QCoreApplication>

CCommandExecutorFactory::BaselineDeployGroup
CCommandExecutorFactory::buildBaselineDeployGroup(bool stageOffline, bool askBeforeReboot, bool registerAlways,
                                                  bool verifySubCommand, bool rebootAfterDeploy, bool offline)
{
    // The install command's settings backup is the factory's export.
    CInstallCommandExecutor::setBackupCommandMaker(&CCommandExecutorFactory::formExportConfigCommandExecutorObject);

    BaselineDeployGroup group;
    const QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    const Executor clear(
        new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, true, m_queuedMode));
    group.stage = Executor(new CStageCommandExecutor(m_service, m_silence, m_adapter, m_risInterface, clear, security,
                                                     stageOffline, false));
    group.reboot =
        Executor(new CRebootCommandExecutor(m_service, m_silence, m_risInterface, askBeforeReboot, m_queuedMode));

    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(m_risInterface));
    const Executor start(
        new CStartCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface, m_queuedMode));
    const Executor stop(new CStopCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface));
    group.registerCommand = Executor(new CRegisterCommandExecutor(m_service, m_silence, manager, start,
                                                                  QCoreApplication::applicationFilePath(), m_adapter,
                                                                  m_risInterface, registerAlways, registerAlways));
    const Executor deregister(
        new CDeregisterCommandExecutor(m_service, m_silence, manager, stop, m_adapter, m_risInterface, false));
    group.verify = Executor(new CVerifyCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, deregister,
                                                       manager, verifySubCommand));
    group.install = Executor(new CInstallCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, group.stage,
                                                         group.reboot, group.registerCommand, group.verify, security,
                                                         rebootAfterDeploy, offline));
    return group;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::createDeployCommandExecutorLegacy()
{
    return buildBaselineDeployGroup(m_offlineEnvironment, true, true, true, false, m_offlineEnvironment).install;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeployRebootLegacy()
{
    return buildBaselineDeployGroup(false, false, true, true, true, false).install;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildInstallFinish(const QString& returnCode,
                                                                              bool initialise, bool registerAndVerify)
{
    const BaselineDeployGroup group =
        buildBaselineDeployGroup(false, false, registerAndVerify, registerAndVerify, true, false);
    const Executor provider(new CRegisterProviderCommandExecutor(m_service, m_silence, m_adapter, m_risInterface));
    return Executor(new CInstallFinishCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, group.reboot,
                                                      group.registerCommand, group.verify, provider, group.install,
                                                      returnCode, initialise, false, false));
}

namespace commandbuilders {

Executor recover(Factory& factory, Parameters&)
{
    return Executor(new CRecoverCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                factory.buildInstallFinish(QStringLiteral("1"), false, false)));
}

} // namespace commandbuilders
