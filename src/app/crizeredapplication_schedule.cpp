// The schedule turn of the baseline automatic mode: the appliance's
// scheduled stage and deploy, evaluated once more.
#include "crizeredapplication.h"

#include "ccommand.h"

void CRIZEREDApplication::executeSchedule()
{
    int result = RC_FAILURE;
    runFactoryCommand({m_adapter, m_risInterface, true, m_offlineEnvironment, false, false}, CCommand::CMD_SCHEDULE, {},
                      result, QString());
}
