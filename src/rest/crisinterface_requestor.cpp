// Keeping the cache in step with the management processor: the results of
// a configuration task back to the appliance, who drives the request (the
// operation requestor), and the re-reading of chosen namespaces.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "logmacro.h"
#include "osrequest.h"
#include "recordchecks.h"

using osrequest::sameWord;

namespace {

// A task that stands for itself in the appliance's list: the PATCH rule
// leaves the task there as it is.
QSharedPointer<CHIntent> placeholderTask()
{
    // The member holds the text "null", where the item with results holds a nested record.
    QSharedPointer<CHIntent> item(new CHIntent());
    item->amm(PROPERTIES_TAG, QStringLiteral("null"));
    return item;
}

// The tool's task reduced to its results; null when it has none.
QSharedPointer<CHIntent> resultsTask(const CHIntent& task)
{
    // Either step may come up empty, the properties or the results within them; both end in the
    // null return.
    bool ok = false;
    const QSharedPointer<CHIntent> properties = task.gh(PROPERTIES_TAG, ok);
    const QSharedPointer<CHIntent> results =
        ok && properties ? properties->gh(TASK_RESULTS_TAG, ok) : QSharedPointer<CHIntent>();
    if (!ok || !results)
        return QSharedPointer<CHIntent>();
    // A new record is built around the results, so that the tool's other task properties are not
    // sent along.
    QSharedPointer<CHIntent> reduced(new CHIntent());
    reduced->amm(TASK_RESULTS_TAG, results, false);
    QSharedPointer<CHIntent> item(new CHIntent());
    item->amm(PROPERTIES_TAG, reduced, false);
    return item;
}

} // namespace

// INDEX is the task's place in the tool's list, and the same place is used in the list sent to the
// appliance.
RetCode CRISInterface::syncTaskSettingsToKMB(int index)
{
    const CTaskSettingsNS tool = getTaskSettingsNS();
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> tasks = recordchecks::documentList(tool, TASK_SETTINGS_TAG, ok);
    // The bounds are tested before the element is touched. A negative index, one past the end, a
    // null entry and a task without results all end as "Nothing to sync".
    const QSharedPointer<CHIntent> results = ok && index >= 0 && index < tasks.size() && tasks[index]
                                                 ? resultsTask(*tasks[index])
                                                 : QSharedPointer<CHIntent>();
    if (!results) {
        KRT_LOG_ERROR(QStringLiteral("Nothing to sync"));
        return RC_FAILURE;
    }
    // The update is as long as the tool's list, so that the results keep their position: index 1
    // of three tasks gives placeholder, results, placeholder.
    QList<QSharedPointer<CHIntent>> update;
    for (int i = 0; i < tasks.size(); ++i)
        update.append(i == index ? results : placeholderTask());
    return setHIntentList(OS_KMBTASKSETTINGS_NS, TASK_SETTINGS_TAG, update);
}

// An appliance that is the requestor but has no OS settings loses the role to the administrator.
// In other cases the cached request decides, and a requestor may well stay as it was.
RetCode CRISInterface::setOperationRequestor()
{
    const QString current = getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    if (sameWord(current, OPERATION_REQUESTOR_KEMBRA) && !checkOSSettingsExists())
        return setString(RIZERED_NS, OPERATION_REQUESTOR_TAG, OPERATION_REQUESTOR_OS_ADMINISTRATOR);
    return requestorFromRequest(current);
}

// The request as last read decides; the page is not read again here.
RetCode CRISInterface::requestorFromRequest(const QString& current)
{
    // Without a request there is nothing to decide by: the requestor stays, and that is a success.
    const QSharedPointer<CHIntent> installState = osrequest::installState(m_osSettings);
    if (!installState) {
        KRT_LOG_INFO(QStringLiteral("Unable to read from zkserversettings"));
        return RC_SUCCESS;
    }
    bool ok = false;
    // gb() runs first and sets ok, so a flag that cannot be read counts as off.
    const bool queuedUpdates = m_osSettings.gb(ENABLE_VSK_QUEUED_UPDATES_TAG, ok) && ok;
    const QString state = osrequest::textOf(*installState, STATE_TAG);
    KRT_LOG_INFO(QStringLiteral("state is  %1").arg(state));
    // A pending request makes the appliance the requestor, whoever it was before and whatever the
    // queue flag says.
    if (sameWord(state, REQUEST_STATE_PENDING))
        return setString(RIZERED_NS, OPERATION_REQUESTOR_TAG, OPERATION_REQUESTOR_KEMBRA);
    // The request is gone, so the appliance gives the role back; any other requestor is kept.
    if (sameWord(state, REQUEST_STATE_UNINITIALIZED)) {
        if (!sameWord(current, OPERATION_REQUESTOR_KEMBRA))
            return RC_SUCCESS;
        return setString(RIZERED_NS, OPERATION_REQUESTOR_TAG, OPERATION_REQUESTOR_OS_ADMINISTRATOR);
    }
    // For the remaining states the appliance takes the role only with queued updates enabled.
    if (!queuedUpdates)
        return RC_SUCCESS;
    KRT_LOG_INFO(QStringLiteral("In l_bVskQueuedUpdatesEnabled condition"));
    return setString(RIZERED_NS, OPERATION_REQUESTOR_TAG, OPERATION_REQUESTOR_KEMBRA);
}

// The order matters: the requestor is derived from the records read before it. A failed read of
// the tool's or the OS settings returns at once, so the requestor is not decided on them.
RetCode CRISInterface::syncFromRIS(bool tools, bool os, bool queue, bool requestor)
{
    RetCode code = RC_SUCCESS;
    if (tools) {
        for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS}) {
            // Dropped first, so that initialize() reads the namespace anew.
            unInitialize(ns);
            code = initialize(ns);
            if (code != RC_SUCCESS)
                return code;
        }
        // Having no tasks is normal: RC_HTTP_NO_CONTENT does not end the sync.
        if (m_offline) {
            code = m_adapter->getTaskSettingsNS(m_taskSettings);
            if (code != RC_SUCCESS && code != RC_HTTP_NO_CONTENT)
                return code;
        }
    }
    if (os) {
        unInitialize(OS_SETTINGS_NS);
        code = initialize(OS_SETTINGS_NS);
        if (code != RC_SUCCESS)
            return code;
        if (m_offline) {
            // The code is kept in a variable of its own, so an answer without content does not
            // replace the success in code.
            const RetCode tasks = m_adapter->getKMBTaskSettingsNS(m_kmbTaskSettings);
            if (tasks != RC_SUCCESS && tasks != RC_HTTP_NO_CONTENT)
                return tasks;
        }
    }
    // Unlike the reads above, a failure here does not return early: the requestor is still set,
    // and the queue's code is returned at the end.
    if (queue)
        code = m_adapter->getVSKTaskQueueNS(m_taskQueue);
    if (!requestor)
        return code;
    // A failure here is only logged; the returned code speaks for the reads alone.
    if (setOperationRequestor() != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to set the operation requestor"));
    else
        KRT_LOG_INFO(QStringLiteral("Successfully set the Operation Requestor to %1")
                         .arg(getString(RIZERED_NS, OPERATION_REQUESTOR_TAG)));
    setLastOperationTime();
    return code;
}
