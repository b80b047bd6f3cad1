// The internal schedule row (21): the baseline deploy group around one stage
// command, the deploy rebooting afterwards under "AutoDeployReboot", and the
// schedule command over that stage and deploy.
#include "ccommandexecutorfactory.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "cderegistercommandexecutor.h"
#include "cinstallcommandexecutor.h"
#include "constants.h"
#include "crebootcommandexecutor.h"
#include "cregistercommandexecutor.h"
#include "crisinterface.h"
#include "crizeredlinuxservicemanager.h"
#include "cschedulecommandexecutor.h"
#include "csecurityutilitylinux.h"
#include "cstagecommandexecutor.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"
#include "cverifycommandexecutor.h"

#include <QCoreApplication>

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildSchedule()
{
    writeScheduleVerify(Parameters());
    const bool rebootAfterDeploy =
        m_risInterface.getString(RIZERED_NS, MODE_TAG).compare(MODE_AUTODEPLOYREBOOT, Qt::CaseInsensitive) == 0;

    const QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    const Executor clear(
        new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, true, m_queuedMode));
    const Executor stage(new CStageCommandExecutor(m_service, m_silence, m_adapter, m_risInterface, clear, security,
                                                   m_offlineEnvironment, false));
    const Executor reboot(new CRebootCommandExecutor(m_service, m_silence, m_risInterface, true, m_queuedMode));

    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(m_risInterface));
    const Executor start(
        new CStartCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface, m_queuedMode));
    const Executor stop(new CStopCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface));
    const Executor registration(new CRegisterCommandExecutor(m_service, m_silence, manager, start,
                                                             QCoreApplication::applicationFilePath(), m_adapter,
                                                             m_risInterface, true, true));
    const Executor deregister(
        new CDeregisterCommandExecutor(m_service, m_silence, manager, stop, m_adapter, m_risInterface, false));
    const Executor verify(
        new CVerifyCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, deregister, manager, true));

    const Executor install(new CInstallCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, stage,
                                                       reboot, registration, verify, security, rebootAfterDeploy,
                                                       m_offlineEnvironment));
    return Executor(
        new CScheduleCommandExecutor(m_service, m_silence, m_risInterface, stage, install, m_offlineEnvironment));
}
