// The internal schedule command's builder (21): the baseline deploy group
// around one stage command, the deploy rebooting afterwards under
// "AutoDeployReboot", and the schedule command over that stage and deploy.
#include "ccommandexecutorfactory.h"

#include "commandbuilders.h"
#include "constants.h"
#include "crisinterface.h"
#include "cschedulecommandexecutor.h"

namespace commandbuilders {

Executor schedule(Factory& factory, Parameters&)
{
    factory.writeScheduleVerify(Parameters());
    const bool rebootAfterDeploy =
        factory.risInterface().getString(RIZERED_NS, MODE_TAG).compare(MODE_AUTODEPLOYREBOOT, Qt::CaseInsensitive) == 0;
    const Factory::BaselineDeployGroup group =
        factory.buildBaselineDeployGroup(factory.baselineDeployOptions(rebootAfterDeploy));
    return Executor(new CScheduleCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                 group.stage, group.install, factory.offlineEnvironment()));
}

} // namespace commandbuilders
