// The builders of the two settings imports: from a settings file (7)
// and from the baseline's own settings file (23), each over a set executor
// built for an import.
#include "ccommandexecutorfactory.h"

#include "appconstants.h"
#include "cimportconfigcommandexecutor.h"
#include "cimportconfigfromqlbcommandexecutor.h"
#include "commandbuilders.h"

namespace commandbuilders {

Executor importConfig(Factory& factory, Parameters& parameters)
{
    const bool importEverything = Factory::anyNamed(parameters, PARAM_IMPORTEVERYTHING);
    const Executor set = factory.buildSettingsGroup(parameters, factory.silence(), true);
    return Executor(new CImportConfigCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                     parameters, set, importEverything, factory.offlineEnvironment()));
}

// Every executor of this graph is quiet, whatever the factory's silence.
Executor importConfigFromQlb(Factory& factory, Parameters& parameters)
{
    const Executor set = factory.buildSettingsGroup(parameters, true, true);
    return Executor(new CImportConfigFromQLBCommandExecutor(factory.service(), true, factory.adapter(),
                                                            factory.risInterface(), parameters, set));
}

} // namespace commandbuilders
