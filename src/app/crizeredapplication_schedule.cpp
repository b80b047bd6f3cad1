// The schedule turn of the baseline automatic mode: the appliance's
// scheduled stage and deploy, evaluated once more.
#include "crizeredapplication.h"

#include "ccommand.h"

void CRIZEREDApplication::executeSchedule()
{
    CCommandExecutorFactory::Options options;
    options.service = true;
    options.offlineEnvironment = m_offlineEnvironment;
    int result = RC_FAILURE;
    runFactoryCommand({m_adapter, m_risInterface, options}, CCommand::CMD_SCHEDULE, {}, result, QString());
}
