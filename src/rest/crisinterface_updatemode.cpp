// The update-mode decision: whose request counts (the appliance's in the
// OS-settings page or the tool's own Settings), whether queued updates are
// on, and what the management processor's update task queue holds.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "cvskupdatetask.h"
#include "logmacro.h"
#include "osrequest.h"

// The "State" of the appliance's request in the cached OS-settings record, as
// last read; null when there is none.
QString CRISInterface::applianceRequestState() const
{
    const QSharedPointer<CHIntent> installState = osrequest::installState(m_osSettings);
    return installState ? osrequest::textOf(*installState, STATE_TAG) : QString();
}

// Only what the last read brought counts; the page is not read here.
bool CRISInterface::applianceRequestActive() const
{
    if (!m_osSettingsPresent || !osrequest::installState(m_osSettings))
        return false;
    return !osrequest::sameWord(applianceRequestState(), REQUEST_STATE_UNINITIALIZED);
}

RetCode CRISInterface::processVskTaskQueue()
{
    m_taskQueueMemberCount = getInteger(VSK_TASK_QUEUE, MEMBERS_COUNT_TAG);
    if (m_taskQueueMemberCount <= 0)
        return RC_SUCCESS;
    QSharedPointer<CHIntent> queue;
    // A queue that could not be read says nothing about its tasks: taken as
    // completed, it would have the service rewrite the reboot options.
    if (m_adapter->executeRawGetCommand(EXPANDED_VSK_TASK_QUEUE_QUERY, queue) != RC_SUCCESS)
        return RC_FAILURE;
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> tasks =
        queue ? queue->ghl(MEMBERS_TAG, ok) : QList<QSharedPointer<CHIntent>>();
    for (const QSharedPointer<CHIntent>& task : tasks) {
        if (!task)
            continue;
        const eTaskState state = CVSKUpdateTask::getaTaskStateFromString(task->gs(QUEUE_TASK_STATE, ok));
        if (state == eTaskStatePending)
            return RC_QUEUED_UPDATE_PENDING;
        if (state == eTaskStateInProgress)
            return RC_QUEUED_UPDATE_IN_PROGRESS;
    }
    return RC_QUEUED_UPDATE_COMPLETED;
}

RetCode CRISInterface::checkUpdateMode()
{
    KRT_LOG_INFO(QStringLiteral("This system generation is Lyn10 or Higher."));
    const bool appliance = applianceRequestActive();
    const QString ns = appliance ? OS_SETTINGS_NS : RIZERED_SETTINGS_NS;
    const bool queuedUpdates = getBool(ns, ENABLE_VSK_QUEUED_UPDATES_TAG);
    const QString baseline = getString(ns, appliance ? BASELINE_URI_TAG : URI_BASELINE_TAG);
    const bool baselineEmpty = baseline.isEmpty() || baseline.compare(BASELINE_URI_NONE, Qt::CaseInsensitive) == 0;

    RetCode scan = processVskTaskQueue();
    if (scan == RC_FAILURE) {
        m_updateMode = RC_FAILURE;
        return m_updateMode;
    }
    if (scan == RC_QUEUED_UPDATE_COMPLETED) {
        const bool rebootRequired =
            appliance
                ? applianceRequestState().compare(REQUEST_STATE_INSTALLED_PENDING_REBOOT, Qt::CaseInsensitive) == 0
                : getString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG)
                          .compare(convertRetCodeToMessageID(RC_QUEUED_UPDATE_COMPLETED), Qt::CaseInsensitive)
                      != 0;
        if (rebootRequired)
            scan = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
    }
    KRT_LOG_INFO(QStringLiteral("Vsk Task Queue contains %1 number of entries.").arg(m_taskQueueMemberCount));
    KRT_LOG_INFO(QStringLiteral("Vsk queued update flag is : %1.").arg(queuedUpdates ? 1 : 0));
    KRT_LOG_INFO(QStringLiteral("Baseline URI empty is : %1.")
                     .arg(baselineEmpty ? QStringLiteral("true") : QStringLiteral("false")));
    if (!queuedUpdates)
        m_updateMode = RC_QUEUED_UPDATE_NOT_APPLICABLE;
    else if (m_taskQueueMemberCount <= 0)
        m_updateMode = RC_QUEUED_UPDATE_QUEUE_EMPTY;
    else
        m_updateMode = scan;
    return m_updateMode;
}

RetCode CRISInterface::getUpdateMode() const
{
    return m_updateMode;
}

bool CRISInterface::isArduneMode() const
{
    return m_updateMode >= RC_QUEUED_UPDATE_PENDING && m_updateMode <= RC_QUEUED_UPDATE_COMPLETED;
}

bool CRISInterface::isVskTaskQueueNonEmpty() const
{
    return m_taskQueueMemberCount > 0;
}
