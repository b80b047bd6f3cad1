// The background service's entry. The service loop itself comes with the
// service files; until then a service run ends at once.
#include "crizeredapplication.h"

#include "global.h"
#include "logmacro.h"

int CRIZEREDApplication::startOnLinuxAsService()
{
    KRT_LOG_ERROR(QStringLiteral("The service mode is not part of this build"));
    CGlobal::printOnConsole(QStringLiteral("The service mode is not part of this build"), true);
    return RC_FAILURE;
}
