// The configure command's row of the factory.
#include "ccommandexecutorfactory.h"

#include "cconfigurecommandexecutor.h"
#include "czkbxmadapter.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildConfigure(Parameters& parameters,
                                                                          bool serverSettings)
{
    // A failed task uploads the logs, which are gathered through the tool adapter.
    CZKBXMAdapter::installLogGathering();
    return Executor(new CConfigureCommandExecutor(m_service, m_silence, parameters, m_risInterface, m_adapter,
                                                  m_offlineEnvironment, serverSettings));
}
