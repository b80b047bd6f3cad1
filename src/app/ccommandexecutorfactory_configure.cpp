// The configure command's row of the factory.
#include "ccommandexecutorfactory.h"

#include "cconfigurecommandexecutor.h"
#include "constants.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildConfigure(Parameters& parameters)
{
    const bool serverSettings = anyNamed(parameters, PARAM_SERVERSETTINGS);
    return Executor(new CConfigureCommandExecutor(m_service, m_silence, parameters, m_risInterface, m_adapter,
                                                  m_offlineEnvironment, serverSettings));
}
