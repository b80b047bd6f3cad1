// The baseline deploy group and the graphs built on it: DEPLOY and
// DEPLOYREBOOT outside the queued mode, DEPLOYFINISH (baseline) and the
// internal recover command.
#include "ccommandexecutorfactory.h"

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

// Builds from the inside out, since each constructor takes the finished executors it works with:
// clear before stage, start before register, stop before deregister, deregister before verify, and
// install last. The backup maker is set through a static call, so it is not tied to the one
// install command made here.
CCommandExecutorFactory::BaselineDeployGroup
CCommandExecutorFactory::buildBaselineDeployGroup(const BaselineDeployOptions& options)
{
    // The install command's settings backup is the factory's export.
    CInstallCommandExecutor::setBackupCommandMaker(&CCommandExecutorFactory::formExportConfigCommandExecutorObject);

    BaselineDeployGroup group;
    // Stage and install get this same utility object, not one each.
    const QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    const Executor clear = buildClearStagingStep();
    group.stage = Executor(new CStageCommandExecutor(m_service, m_silence, m_adapter, m_risInterface, clear, security,
                                                     options.stageOffline, false));
    group.reboot = Executor(
        new CRebootCommandExecutor(m_service, m_silence, m_risInterface, options.askBeforeReboot, m_queuedMode));

    // One manager serves start, stop, register, deregister and verify, so that all five work on
    // the same object. A new service executor in this group should take it as well.
    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(m_risInterface));
    const Executor start(
        new CStartCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface, m_queuedMode));
    const Executor stop(new CStopCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface));
    CRegisterCommandExecutor::Options registering;
    // One option drives both flags. With registerAlways true, the register command installs in any
    // mode and skips the start; with false, both stay off. The start executor is passed in either
    // way.
    registering.installInAnyMode = options.registerAlways;
    registering.skipStart = options.registerAlways;
    group.registerCommand = Executor(new CRegisterCommandExecutor(m_service, m_silence, manager, start,
                                                                  QCoreApplication::applicationFilePath(), m_adapter,
                                                                  m_risInterface, registering));
    // The last argument is false here and in the settings group, but true for the stand-alone
    // deregister command.
    const Executor deregister(
        new CDeregisterCommandExecutor(m_service, m_silence, manager, stop, m_adapter, m_risInterface, false));
    group.verify = Executor(new CVerifyCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, deregister,
                                                       manager, options.verifySubCommand));
    group.install = Executor(new CInstallCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, group.stage,
                                                         group.reboot, group.registerCommand, group.verify, security,
                                                         options.rebootAfterDeploy, options.offline));
    return group;
}

CCommandExecutorFactory::BaselineDeployOptions
CCommandExecutorFactory::baselineDeployOptions(bool rebootAfterDeploy) const
{
    BaselineDeployOptions options;
    // The environment flag goes to both the stage and the install command, so the two agree. In an
    // offline environment stageOffline and offline are both true; otherwise both are false.
    options.stageOffline = m_offlineEnvironment;
    options.askBeforeReboot = true;
    options.registerAlways = true;
    options.verifySubCommand = true;
    options.rebootAfterDeploy = rebootAfterDeploy;
    options.offline = m_offlineEnvironment;
    return options;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::createDeployCommandExecutorLegacy()
{
    // Only the top executor is returned; the others were handed to it while the group was built.
    // The reboot command is wired in even though rebootAfterDeploy is false.
    return buildBaselineDeployGroup(baselineDeployOptions(false)).install;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeployRebootLegacy()
{
    // Does not start from baselineDeployOptions(): stageOffline, offline and askBeforeReboot keep
    // their default false. This graph therefore stages and deploys as online whatever the
    // factory's environment flag says, and its reboot command does not ask first.
    BaselineDeployOptions options;
    options.registerAlways = true;
    options.verifySubCommand = true;
    options.rebootAfterDeploy = true;
    return buildBaselineDeployGroup(options).install;
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildInstallFinish(const QString& returnCode,
                                                                              bool initialise, bool registerAndVerify)
{
    // Only the register and verify flags vary between callers. DEPLOYFINISH passes true, so the
    // register command installs in any mode without starting and verify skips its reboot check;
    // recover passes false and gets the opposite of each.
    BaselineDeployOptions deploy;
    deploy.registerAlways = registerAndVerify;
    deploy.verifySubCommand = registerAndVerify;
    deploy.rebootAfterDeploy = true;
    const BaselineDeployGroup group = buildBaselineDeployGroup(deploy);
    const Executor provider(new CRegisterProviderCommandExecutor(m_service, m_silence, m_adapter, m_risInterface));
    CInstallFinishCommandExecutor::Options finish;
    finish.returnCode = returnCode;
    finish.initialise = initialise;
    // The reboot, register and verify commands given here are the same objects the install command
    // already has. Stage is not passed, so it is reached through install.
    return Executor(new CInstallFinishCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, group.reboot,
                                                      group.registerCommand, group.verify, provider, group.install,
                                                      finish));
}

namespace commandbuilders {

Executor recover(Factory& factory, Parameters&)
{
    // "1" is also the code deployFinish() falls back to when it is given none. The two false
    // arguments turn off initialise and leave the register and verify commands at their default
    // behaviour.
    return Executor(new CRecoverCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                factory.buildInstallFinish(QStringLiteral("1"), false, false)));
}

} // namespace commandbuilders
