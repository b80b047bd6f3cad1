// The configure command's builder.
#include "ccommandexecutorfactory.h"

#include "cconfigurecommandexecutor.h"
#include "commandbuilders.h"
#include "constants.h"

namespace commandbuilders {

Executor configure(Factory& factory, Parameters& parameters)
{
    // The flag counts at any position in the list and in any letter case. The executor still gets
    // the whole list, with that record in it.
    const bool serverSettings = Factory::anyNamed(parameters, PARAM_SERVERSETTINGS);
    return Executor(new CConfigureCommandExecutor(factory.service(), factory.silence(), parameters,
                                                  factory.risInterface(), factory.adapter(),
                                                  factory.offlineEnvironment(), serverSettings));
}

} // namespace commandbuilders
