// The internal schedule row (21): the baseline deploy group around one stage
// command, the deploy rebooting afterwards under "AutoDeployReboot", and the
// schedule command over that stage and deploy.
#include "ccommandexecutorfactory.h"

#include "constants.h"
#include "crisinterface.h"
#include "cschedulecommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildSchedule(Parameters&)
{
    writeScheduleVerify(Parameters());
    const bool rebootAfterDeploy =
        m_risInterface.getString(RIZERED_NS, MODE_TAG).compare(MODE_AUTODEPLOYREBOOT, Qt::CaseInsensitive) == 0;
    const BaselineDeployGroup group =
        buildBaselineDeployGroup(m_offlineEnvironment, true, true, true, rebootAfterDeploy, m_offlineEnvironment);
    return Executor(new CScheduleCommandExecutor(m_service, m_silence, m_risInterface, group.stage, group.install,
                                                 m_offlineEnvironment));
}
