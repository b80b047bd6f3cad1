// The factory's rows of the two settings imports: from a settings file (7)
// and from the baseline's own settings file (23), each over a set executor
// built for an import.
#include "ccommandexecutorfactory.h"

#include "cimportconfigcommandexecutor.h"
#include "constants.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildImportConfig(Parameters& parameters)
{
    const bool importEverything = anyNamed(parameters, PARAM_IMPORTEVERYTHING);
    const Executor set = buildSettingsGroup(parameters, m_silence, true);
    return Executor(new CImportConfigCommandExecutor(m_service, m_silence, m_risInterface, parameters, set,
                                                     importEverything, m_offlineEnvironment));
}
