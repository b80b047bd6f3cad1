// The STATUS row: the queued-mode status command while the update task queue
// drives the updates. The ordinary status command is not built yet, so
// outside that mode the command stays unsupported.
#include "ccommandexecutorfactory.h"

#include "cardunestatuscommandexecutor.h"
#include "crisinterface.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildStatus(bool serverSettings)
{
    if (!m_risInterface.isArduneMode())
        unsupported();
    return Executor(new CArduneStatusCommandExecutor(m_service, m_silence, m_risInterface, m_offlineEnvironment,
                                                     serverSettings, m_adapter));
}
