// The STAGE builder: the clear-staging sub-command, the
// package-verification utility and the stage executor on the factory's
// adapter and namespace cache.
#include "ccommandexecutorfactory.h"

#include "commandbuilders.h"
#include "csecurityutilitylinux.h"
#include "cstagecommandexecutor.h"

namespace commandbuilders {

Executor stage(Factory& factory, Parameters&)
{
    QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    const Executor clear = factory.buildClearStagingStep();
    return Executor(new CStageCommandExecutor(factory.service(), factory.silence(), factory.adapter(),
                                              factory.risInterface(), clear, security, factory.offlineEnvironment(),
                                              factory.queuedMode()));
}

} // namespace commandbuilders
