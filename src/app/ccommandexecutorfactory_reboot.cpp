// The activate command's row of the factory.
#include "ccommandexecutorfactory.h"

#include "constants.h"
#include "crebootcommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildActivate(Parameters& parameters)
{
    // Only a first record named "force" skips the confirmation.
    const bool askBeforeReboot = !firstNamed(parameters, PARAM_FORCE);
    return Executor(new CRebootCommandExecutor(m_service, m_silence, m_risInterface, askBeforeReboot, m_queuedMode));
}
