// The STATUS row: the queued-mode status command while the update task queue
// drives the updates, the ordinary one otherwise.
#include "ccommandexecutorfactory.h"

#include "cardunestatuscommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildStatus(Parameters& parameters)
{
    const bool serverSettings = anyNamed(parameters, PARAM_SERVERSETTINGS);
    if (!m_risInterface.isArduneMode())
        return buildOrdinaryStatus(serverSettings);
    return Executor(new CArduneStatusCommandExecutor(m_service, m_silence, m_risInterface, m_offlineEnvironment,
                                                     serverSettings, m_adapter));
}
