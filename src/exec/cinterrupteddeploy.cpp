/*
 * Tells an abandoned deploy from a running one by combining the request's state with the queue
 * walk lock.
 */
#include "cinterrupteddeploy.h"

#include "ccommandexecutor.h"
#include "constants.h"
#include "cqueuewalklock.h"
#include "words.h"

bool CInterruptedDeploy::found(const QString& requestStatus)
{
    // The word is compared first, so the lock table is read only for an Installing request. An
    // unreadable table counts as held, hence as not interrupted.
    return sameWord(requestStatus, REQUEST_STATE_INSTALLING) && !CQueueWalkLock::heldByAnotherProcess();
}

void CInterruptedDeploy::tell(CCommandExecutor& reporter, const QString& requestStatus)
{
    if (found(requestStatus))
        reporter.printUserMessage(DEPLOY_PROCESS_GONE, true, true, CCommandExecutor::MSG_INFO, 0);
}
