/*
 * Prints the status report on the console: first the general report of CRIZeredReport, then a
 * summary of the update task queue. The queue is read first and gives one summary object per file
 * name; the component repository is read next and adds version, criticality and reboot need to the
 * summaries with the same file name. Printing comes last because it relies on both steps. Counters
 * and summaries are members that execute does not reset, so an object is meant for one run.
 */
#include "cardunestatuscommandexecutor.h"
#include "crizeredreport.internal.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredreport.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"
#include "reportconstants.h"

#include <QStringList>

using namespace reportwords;

namespace {

const QString kMissingFromRepository =
    QStringLiteral("The component mentioned in the update queue is not present in the component repository: %1");

// A single updater name counts as a list of one.
QStringList updatersOf(CHIntent& entry)
{
    // The conversion changes the entry itself, which is why it is passed as non-const. Without it
    // a single name would not be read as a list.
    entry.changeBasicToList(QUEUE_TASK_UPDATABLE_BY);
    bool ok = false;
    return entry.gsl(QUEUE_TASK_UPDATABLE_BY, ok);
}

} // namespace

CArduneStatusCommandExecutor::CArduneStatusCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                                           bool offline, bool settings, CRISAdapter& adapter)
    : CCommandExecutor(serviceFlag, quietFlag, &iface)
    , risInterface(iface)
    , offlineEnvironment(offline)
    , serverSettings(settings)
    , risAdapter(adapter)
    , updateEntryCount(0)
    , runtimeAgentCount(0)
    , vskCount(0)
    , uefiCount(0)
    , rebootRequired(0)
{}

CArduneStatusCommandExecutor::~CArduneStatusCommandExecutor() = default;

bool CArduneStatusCommandExecutor::isCommandAllowed()
{
    return true;
}

// The result is RC_SUCCESS whatever the queries bring; a queue that cannot be read shows up as
// counts of zero.
int CArduneStatusCommandExecutor::execute()
{
    {
        // The block ends the life of the report object before the queue queries start.
        CRIZeredReport report(risInterface, risAdapter, QString(), false);
        report.printResults(offlineEnvironment);
    }
    getExpandedUpdateTask();
    getExpandedComponentInfo();
    printResultOnConsole();
    return RC_SUCCESS;
}

// Fetches a collection with its members already expanded, so one request serves for all entries. A
// missing reply, an unreadable count and a count of zero or less all give an empty list.
QList<QSharedPointer<CHIntent>> CArduneStatusCommandExecutor::expandedMembers(const QString& uri,
                                                                              const QString& countMessage)
{
    QSharedPointer<CHIntent> collection;
    risAdapter.executeRawGetCommand(uri, collection);
    bool ok = false;
    // With no collection, ok keeps its false, so the one test below covers both a missing reply
    // and a missing count.
    const qlonglong count = collection ? collection->gll(MEMBERS_COUNT_TAG, ok) : 0;
    if (!ok || count <= 0)
        return {};
    KRT_LOG_INFO(countMessage.arg(count));
    collection->changeBasicToList(MEMBERS_TAG);
    return collection->ghl(MEMBERS_TAG, ok);
}

void CArduneStatusCommandExecutor::getExpandedUpdateTask()
{
    KRT_LOG_INFO(QStringLiteral("In CArduneStatusCommandExecutor::getExpandedUpdateTask()"));
    const QList<QSharedPointer<CHIntent>> entries =
        expandedMembers(EXPANDED_VSK_TASK_QUEUE_QUERY, QStringLiteral("Number of entries in the task queue is %1"));
    for (const QSharedPointer<CHIntent>& entry : entries) {
        // Other commands, such as a server reset, install no component and are left out of the
        // counts and the list.
        if (sameWord(textOf(*entry, QUEUE_TASK_COMMAND), QUEUE_COMMAND_APPLY_UPDATE))
            addUpdateEntry(*entry);
    }
}

// Counts an update entry for each agent that may install it, by exact name.
void CArduneStatusCommandExecutor::addUpdateEntry(CHIntent& entry)
{
    ++updateEntryCount;
    const QString fileName = textOf(entry, QUEUE_TASK_FILENAME);
    updateFileNames.append(fileName);
    KRT_LOG_INFO(QStringLiteral("Component name is %1").arg(fileName));

    // The summary is shared: addComponentInfo later adds to this same object through
    // updateEntries.
    const auto summary = QSharedPointer<CHIntent>::create();
    summary->amm(QUEUE_TASK_STATE, textOf(entry, QUEUE_TASK_STATE));
    const QStringList updaters = updatersOf(entry);
    summary->amm(QUEUE_TASK_UPDATABLE_BY, updaters.join(QLatin1Char(',')));
    // The three tests are independent, so one entry can raise several counters. An entry open to
    // both the runtime agent and UEFI adds 1 to each of them but only 1 to updateEntryCount; the
    // agent counts need not add up to the number of entries.
    if (updaters.contains(UPDATABLE_BY_RUNTIME_AGENT))
        ++runtimeAgentCount;
    if (updaters.contains(UPDATABLE_BY_UEFI))
        ++uefiCount;
    if (updaters.contains(UPDATABLE_BY_BMC))
        ++vskCount;
    summary->amm(QUEUE_TASK_NAME, textOf(entry, QUEUE_TASK_NAME));
    updateEntries.insert(fileName, summary);
}

void CArduneStatusCommandExecutor::getExpandedComponentInfo()
{
    KRT_LOG_INFO(QStringLiteral("In CArduneStatusCommandExecutor::getExpandedComponentInfo()"));
    const QList<QSharedPointer<CHIntent>> components = expandedMembers(
        EXPANDED_VSK_COMPONENT_QUEUE_QUERY, QStringLiteral("Number of entries in the component repository is %1"));
    // An empty repository and a failed query look alike here. Leaving early keeps the check below
    // from logging every queue entry as missing.
    if (components.isEmpty())
        return;
    for (const QSharedPointer<CHIntent>& component : components) {
        const QString fileName = textOf(*component, REPO_COMPONENT_FILENAME);
        KRT_LOG_INFO(QStringLiteral("Component name is %1").arg(fileName));
        // The value is null for a component that no queue entry names, and such a component is
        // skipped.
        const QSharedPointer<CHIntent> summary = updateEntries.value(fileName);
        if (summary)
            addComponentInfo(summary, *component);
    }
    // Only addComponentInfo sets this member, so a summary without it found no component of its
    // name. It is still printed, but without the repository details.
    for (auto it = updateEntries.cbegin(); it != updateEntries.cend(); ++it) {
        if (!it.value()->hasMember(REPO_COMPONENT_ACTIVATES))
            KRT_LOG_ERROR(kMissingFromRepository.arg(it.key()));
    }
}

void CArduneStatusCommandExecutor::addComponentInfo(const QSharedPointer<CHIntent>& summary, const CHIntent& component)
{
    summary->amm(REPO_COMPONENT_VERSION, textOf(component, REPO_COMPONENT_VERSION));
    summary->amm(REPO_COMPONENT_CRITICALITY, textOf(component, REPO_COMPONENT_CRITICALITY));
    // Only immediate activation needs no reboot. Any other value, even one this code does not
    // know, counts as needing one.
    const bool immediately = sameWord(textOf(component, REPO_COMPONENT_ACTIVATES), ACTIVATES_IMMEDIATELY);
    // The member holds the yes or no of the report instead of the repository's own value, and it
    // is printed later as the reboot line.
    summary->amm(REPO_COMPONENT_ACTIVATES, immediately ? QUEUED_REPORT_NO : QUEUED_REPORT_YES);
    // Once set, the flag stays. If the first component activates immediately and the second does
    // not, they get no and yes, and the total becomes yes.
    if (rebootRequired == 0 && !immediately)
        rebootRequired = 1;
}

void CArduneStatusCommandExecutor::printLine(const QString& label, const QString& value)
{
    CGlobal::printOnConsole(CRIZeredReport::reportLine(label, value), true);
}

// Printed whatever the service and quiet flags: the user asked for it.
void CArduneStatusCommandExecutor::printResultOnConsole()
{
    CGlobal::printOnConsole(QStringLiteral("\n%1").arg(REPORT_RULE), true);
    CGlobal::printOnConsole(INVENTORY_TITLE, true);
    CGlobal::printOnConsole(QStringLiteral("%1\n").arg(REPORT_RULE), true);
    printLine(QUEUED_REPORT_ENTRY_COUNT, QString::number(updateEntryCount));
    printLine(QUEUED_REPORT_KRT_COUNT, QString::number(runtimeAgentCount));
    printLine(QUEUED_REPORT_UEFI_COUNT, QString::number(uefiCount));
    printLine(QUEUED_REPORT_VSK_COUNT, QString::number(vskCount));
    // This is the total over all matched components; the reboot line of each component follows in
    // the loop.
    printLine(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, rebootRequired != 0 ? QUEUED_REPORT_YES : QUEUED_REPORT_NO);

    int number = 0;
    // The list of names keeps the order of the queue. Each name was stored together with a summary
    // in addUpdateEntry, so the lookup finds one and the pointer can be followed without a test.
    for (const QString& fileName : updateFileNames) {
        const QSharedPointer<CHIntent> summary = updateEntries.value(fileName);
        CGlobal::printOnConsole(QStringLiteral("\nComponent %1)\n").arg(++number), true);
        printLine(INVENTORY_FILE_NAME, fileName);
        printLine(INVENTORY_NAME, textOf(*summary, QUEUE_TASK_NAME));
        printLine(INVENTORY_REBOOT_REQUIRED, textOf(*summary, REPO_COMPONENT_ACTIVATES));
        printLine(QUEUED_REPORT_VERSION, textOf(*summary, REPO_COMPONENT_VERSION));
        printLine(QUEUE_TASK_STATE, textOf(*summary, QUEUE_TASK_STATE));
        printLine(REPO_COMPONENT_CRITICALITY, textOf(*summary, REPO_COMPONENT_CRITICALITY));
        printLine(QUEUE_TASK_UPDATABLE_BY, textOf(*summary, QUEUE_TASK_UPDATABLE_BY));
    }
}
