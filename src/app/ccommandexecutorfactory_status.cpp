// The STATUS builder: the queued-mode status command while the update task
// queue drives the updates, the ordinary one otherwise.
#include "ccommandexecutorfactory.h"

#include "cardunestatuscommandexecutor.h"
#include "commandbuilders.h"
#include "constants.h"
#include "crisinterface.h"

namespace commandbuilders {

Executor status(Factory& factory, Parameters& parameters)
{
    const bool serverSettings = Factory::anyNamed(parameters, PARAM_SERVERSETTINGS);
    if (!factory.risInterface().isArduneMode())
        return factory.buildOrdinaryStatus(serverSettings);
    return Executor(new CArduneStatusCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                     factory.offlineEnvironment(), serverSettings, factory.adapter()));
}

} // namespace commandbuilders
