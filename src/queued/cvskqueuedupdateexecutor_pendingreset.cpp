// A walk that finds the server reset it asked for still to come: the host
// restarts soon, and what the walk would do meanwhile (empty the staging
// folder, carry out the entries after the reset) is for after the restart.
// A reset Krt did not get to ask for in this boot is no such wait: the walk
// carries the entry out again.
#include "cvskqueuedupdateexecutor.h"

#include "boottime.h"
#include "constants.h"
#include "cresetrequest.h"
#include "crisinterface.h"
#include "cvskupdatetask.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"

bool CVSKQueuedUpdateExecutor::awaitsReset(const QSharedPointer<CHIntent>& entry, const QString& recordedBoot,
                                           const QDateTime& currentBoot)
{
    bool ok = false;
    const long long state = entry.isNull() ? 0 : entry->gll(QUEUE_RECORD_STATE, ok);
    if (!ok || state != eTaskStateInProgress || !updatableByAgent(entry)
        || getCommandEnumFromString(textOf(entry, QUEUE_RECORD_COMMAND)) != ResetServer)
        return false;
    // Without a readable record no boot can ever be seen: the walk goes on.
    return recordedInThisBoot(recordedBoot, currentBoot);
}

bool CVSKQueuedUpdateExecutor::resetPending()
{
    QDateTime currentBoot;
    if (!CGlobal::getLastBootTime(currentBoot))
        currentBoot = QDateTime();
    const QString recordedBoot = interface->getString(RIZERED_NS, LAST_BOOT_UPTIME_TAG);
    readAhead.clear();
    for (const QSharedPointer<CHIntent>& member : interface->getHIntentList(VSK_TASK_QUEUE, MEMBERS_TAG)) {
        const QString uri = textOf(member, ODATA_ID);
        const QSharedPointer<CHIntent> entry = updateTask->getUpdateTaskQueueItem(uri);
        readAhead.insert(uri, entry);
        bool ok = false;
        if (entry && entry->gll(QUEUE_RECORD_STATE, ok) == eTaskStateComplete && ok)
            continue;
        if (!awaitsReset(entry, recordedBoot, currentBoot))
            return false;
        if (!CResetRequest::askedThisBoot(currentBoot)) {
            KRT_LOG_INFO(
                QStringLiteral("The server reset of %1 was not asked for in this boot; the walk carries it out")
                    .arg(textOf(entry, QUEUE_RECORD_NAME)));
            return false;
        }
        printUserMessage(QStringLiteral("A server reset of the update task queue is pending (%1): the queue goes on "
                                        "after the server has restarted")
                             .arg(textOf(entry, QUEUE_RECORD_NAME)),
                         true, true, MSG_INFO, 0);
        return true;
    }
    return false;
}
