// The activate command's builder.
#include "ccommandexecutorfactory.h"

#include "commandbuilders.h"
#include "constants.h"
#include "crebootcommandexecutor.h"

namespace commandbuilders {

Executor activate(Factory& factory, Parameters& parameters)
{
    // Only a first record named "force" skips the confirmation.
    const bool askBeforeReboot = !Factory::firstNamed(parameters, PARAM_FORCE);
    return Executor(new CRebootCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                               askBeforeReboot, factory.queuedMode()));
}

} // namespace commandbuilders
