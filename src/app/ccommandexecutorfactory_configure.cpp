// The configure command's row of the factory.
#include "ccommandexecutorfactory.h"

#include "cconfigurecommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildConfigure(Parameters& parameters,
                                                                          bool serverSettings)
{
    return Executor(new CConfigureCommandExecutor(m_service, m_silence, parameters, m_risInterface, m_adapter,
                                                  m_offlineEnvironment, serverSettings));
}
