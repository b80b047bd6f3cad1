// The service's baseline automatic mode: the recovery of a request that an
// earlier run left in a transitional state, then the scheduled stage and
// deploy.
#include "crizeredapplication.h"

#include "ccommand.h"
#include "constants.h"
#include "logmacro.h"

int CRIZEREDApplication::recover(bool service)
{
    CCommandExecutorFactory::Options options;
    options.service = service;
    options.offlineEnvironment = m_offlineEnvironment;
    int result = RC_FAILURE;
    const bool built =
        runFactoryCommand({m_adapter, m_risInterface, options}, CCommand::CMD_RECOVER, {}, result, QString());
    return built ? result : RC_FAILURE;
}

void CRIZEREDApplication::executeLegacyAutoMode()
{
    recover(true);
    const bool automatic = m_risInterface.getString(RIZERED_NS, MODE_TAG).contains(MODE_AUTO_WORD, Qt::CaseInsensitive);
    if (!automatic || !m_risInterface.isScheduleRequest())
        return;
    executeSchedule();
}
