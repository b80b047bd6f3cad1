/*
 * Small stateless tests on request states and texts, and one helper that posts an event through
 * the global logger.
 */
#include "cservicecommandrules.h"

#include "constants.h"
#include "global.h"
#include "logger.h"
#include "settingsconstants.h"

namespace {

const int kEventMode = 3;
const int kEventTargets = 1;

} // namespace

bool CServiceCommandRules::isPendingOrActivating(const QString& requestStatus)
{
    return requestStatus.compare(REQUEST_STATE_PENDING, Qt::CaseInsensitive) == 0
           || requestStatus.compare(REQUEST_STATE_ACTIVATING, Qt::CaseInsensitive) == 0;
}

bool CServiceCommandRules::isInProgress(const QString& requestStatus)
{
    // Goes by the ending and not by a list of states, so "Pending" matches too; callers that let
    // it pass must test for it first.
    return requestStatus.endsWith(SERVICE_REQUEST_IN_PROGRESS_ENDING, Qt::CaseInsensitive);
}

bool CServiceCommandRules::isInstalling(const QString& requestStatus)
{
    return requestStatus.compare(REQUEST_STATE_INSTALLING, Qt::CaseInsensitive) == 0;
}

bool CServiceCommandRules::holds(const QString& text, const QString& word)
{
    return text.contains(word, Qt::CaseInsensitive);
}

void CServiceCommandRules::postEvent(const QString& text)
{
    // Without a logger the event is dropped silently, so a command can run before logging is set
    // up.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(text, 0, QString(), false, kEventMode, kEventTargets);
}
