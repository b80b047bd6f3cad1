/*
 * Walks the Vsk task queue in order and carries out, waits for or judges its entries until one of
 * them stops the walk. execute() admits the run, prepares the staging directory and hands the URIs
 * to walkEntry(), whose handlers set flags in the Walk; recordOutcome() turns those flags into a
 * possible reset and a published message id. The new state of an own entry is built in the shared
 * entryUpdate and sent by patchEntry(), so it must be filled first. cumulativeReboot and
 * cumulativeFailure carry over from entry to entry.
 */
#include "cvskqueuedupdateexecutor.h"

#include "boottime.h"
#include "causereport.h"
#include "ccomponentrun.h"
#include "cinstall.h"
#include "constants.h"
#include "cqueueoutcomerecord.h"
#include "cqueuewalklock.h"
#include "cresetrequest.h"
#include "crisinterface.h"
#include "csecurityutility.h"
#include "cstagingfolder.h"
#include "cstoprequest.h"
#include "cvskupdatetask.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"
#include "queuedconstants.h"
#include "reststatus.h"
#include "words.h"

#include <QDir>

namespace {

// An entry write that fails as a transport may get past is tried again,
// after pauses that double up to a bound: about a minute in all.
const int kEntryWriteAttempts = 6;
// The pauses before attempts 2 to 6 are 2, 4, 8, 16 and 30 seconds, the last one cut down from 32
// by the bound: 60 seconds in all.
const int kFirstWritePauseMs = 2000;
const int kLongestWritePauseMs = 30000;
const qint64 kMsPerMinute = 60000;

QString flagText(bool flag)
{
    return flag ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

// The interface and the adapter are kept as plain pointers and must outlive this object, while
// updateTask and install are created here and deleted by the destructor. outcome starts as a
// failure and is replaced by execute() once the queue is known to have entries.
CVSKQueuedUpdateExecutor::CVSKQueuedUpdateExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                                   CRISAdapter& restAdapter,
                                                   QSharedPointer<CCommandExecutor> clearStaging,
                                                   QSharedPointer<CCommandExecutor> reboot,
                                                   QSharedPointer<CSecurityUtility> security, bool rebootAfter,
                                                   bool offline, QString code)
    : CCommandExecutor(serviceFlag, quietFlag, &iface)
    , interface(&iface)
    , adapter(&restAdapter)
    , clearStagingExecutor(clearStaging)
    , rebootExecutor(reboot)
    , updateTask(new CVSKUpdateTask(&restAdapter))
    , rebootAfterDeploy(rebootAfter)
    , cumulativeReboot(false)
    , cumulativeFailure(false)
    , offlineEnvironment(offline)
    , returnCode(code)
    , install(new CInstall())
    , entryUpdate(new CHIntent())
    , securityUtility(security)
    , outcome(RC_FAILURE)
{}

CVSKQueuedUpdateExecutor::~CVSKQueuedUpdateExecutor()
{
    delete updateTask;
    delete install;
}

// ---- Admission

bool CVSKQueuedUpdateExecutor::isCommandAllowed()
{
    // Mode and environment have to agree both ways: an offline environment takes only the offline
    // mode, an online one takes any mode but that.
    const QString mode = interface->getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG);
    if (offlineEnvironment && mode != OPERATION_MODE_OFFLINE) {
        printUserMessage(QStringLiteral("Deploy Command, Mode is recognised as Online but Environment is Offline. "
                                        "Command will not proceed"),
                         true, true, MSG_ERROR, 0);
        return false;
    }
    if (!offlineEnvironment && mode == OPERATION_MODE_OFFLINE) {
        printUserMessage(QStringLiteral("Deploy Command, Mode is recognised as Offline, but the Environment is "
                                        "Online. Command will not proceed"),
                         true, true, MSG_ERROR, 0);
        return false;
    }
    if (CGlobal::checkForRunningZKBXMInstance()) {
        printUserMessage(QStringLiteral("An instance of BXM is already running. Deployment not allowed"), true, true,
                         MSG_INFO, 0);
        return false;
    }
    const QString requestor = interface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    const QString state = interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    // A request of the OS administrator passes in any request state. For other requestors the
    // state must be one of the four listed below.
    if (requestor.compare(OPERATION_REQUESTOR_OS_ADMINISTRATOR, Qt::CaseInsensitive) == 0)
        return true;
    if (isOneOf(state, {REQUEST_STATE_STAGED, REQUEST_STATE_INSTALLING, REQUEST_STATE_INSTALLED_PENDING_REBOOT,
                        REQUEST_STATE_SCHEDULED}))
        return true;
    printUserMessage(QStringLiteral("Operation Requestor is %1 and Request state is %2, not starting deployment "
                                    "until staged or installing or scheduled state is reached")
                         .arg(requestor, state),
                     true, true, MSG_INFO, 0);
    return false;
}

int CVSKQueuedUpdateExecutor::refusedAdmission()
{
    // isCommandAllowed() answers only yes or no, so the running instance is looked for again to
    // choose the code. If the additional message id cannot be written, the result is RC_FAILURE
    // instead of the specific code.
    if (!CGlobal::checkForRunningZKBXMInstance())
        return 14;
    return setAdditionalMessageID({RC_BXM_RUNNING_INSTANCE_FOUND}) == RC_SUCCESS ? RC_BXM_RUNNING_INSTANCE_FOUND
                                                                                 : RC_FAILURE;
}

// ---- The walk

int CVSKQueuedUpdateExecutor::execute()
{
    // Asked before the lock is taken, so a stopped run leaves the queue and the settings untouched
    // and still ends as a success.
    if (CStopRequest::requested()) {
        KRT_LOG_INFO(QStringLiteral("The stop request keeps the walk of the task queue from starting"));
        return RC_SUCCESS;
    }
    // Another run's entries are live: recovering them would settle a running
    // installation as failed.
    const CQueueWalkLock lock;
    // The lock object lives until execute() returns, so the walk, the outcome and a reset asked
    // for by recordOutcome() all fall within its lifetime.
    if (!lock.taken()) {
        // A lock file that cannot be used is logged already.
        if (lock.failure().isEmpty())
            printUserMessage(QUEUE_WALK_REFUSED, true, true, MSG_ERROR, 0);
        else
            printUserMessage(lock.failure(), true, true, MSG_TEXT, 0);
        return RC_FAILURE;
    }
    if (!isCommandAllowed())
        return refusedAdmission();
    if (resetPending())
        return RC_FAILURE;
    // Has to come before the staging directory is prepared, as that step empties the folder a
    // component still running may be using.
    if (!earlierComponentEnded())
        return RC_FAILURE;
    int result = RC_SUCCESS;
    if (!prepareStagingDirectory(result))
        return result;

    // An empty queue ends the run here as a success, without a published outcome and without a
    // reset.
    const QList<QSharedPointer<CHIntent>> members = interface->getHIntentList(VSK_TASK_QUEUE, MEMBERS_TAG);
    if (members.isEmpty())
        return RC_SUCCESS;
    KRT_LOG_INFO(QStringLiteral("Number of entries in the task queue is %1").arg(members.size()));
    outcome = RC_QUEUED_UPDATE_IN_PROGRESS;
    Walk walk;
    int next = 0;
    // next moves on before the entry is handled, so the entry that stops the walk is not among the
    // unvisited ones. With five entries and a stop at the third, the fourth and fifth are listed;
    // the third has to report itself through the Walk flags.
    while (next < members.size() && !walk.stopped)
        walkEntry(textOf(members.at(next++), ODATA_ID), walk);
    for (; next < members.size(); ++next)
        walk.unvisited << textOf(members.at(next), ODATA_ID);
    // Two results leave the walk: outcome is published as a message id, while the caller gets the
    // result of the last step that set one.
    recordOutcome(walk);
    return walk.stepResult;
}

// Its files lie in the staging folder, and it may be installing what the
// next entry would install.
bool CVSKQueuedUpdateExecutor::earlierComponentEnded()
{
    // Returns true when there is no earlier component or when it ended in time. On false,
    // execute() ends before it touches any entry.
    qint64 pid = 0;
    QString component;
    if (!CComponentRun::earlier(pid, component))
        return true;
    const qint64 minutes = kComponentWaitLimitMs / kMsPerMinute;
    printUserMessage(QStringLiteral("The component %1 started by an earlier Krt run (pid %2) still runs; waiting up to "
                                    "%3 minutes for its end")
                         .arg(component)
                         .arg(pid)
                         .arg(minutes),
                     true, true, MSG_INFO, 0);
    if (CComponentRun::waitForEarlier(kComponentWaitLimitMs)) {
        KRT_LOG_INFO(QStringLiteral("The component %1 of the earlier Krt run has ended").arg(component));
        // Read before a wait of up to an hour: the walk reads them afresh.
        readAhead.clear();
        return true;
    }
    // The wait fails either through a stop request or through the time limit. The two are told
    // apart here because only the second is an error the user should see.
    if (CStopRequest::requested()) {
        KRT_LOG_INFO(QStringLiteral("The stop request ends the wait for the component %1").arg(component));
        return false;
    }
    printUserMessage(QStringLiteral("The component %1 started by an earlier Krt run (pid %2) still runs after %3 "
                                    "minutes; the task queue is not walked")
                         .arg(component)
                         .arg(pid)
                         .arg(minutes),
                     true, true, MSG_ERROR, 0);
    return false;
}

// Called right before a step that starts work or a long wait, so that a stop leaves the entry at
// hand as it is. Setting stopRequested makes recordOutcome() publish a pending outcome rather than
// a failed one.
bool CVSKQueuedUpdateExecutor::stopBeforeWork(const QString& uri, Walk& walk)
{
    if (!CStopRequest::requested())
        return false;
    KRT_LOG_INFO(QStringLiteral("The stop request ends the walk before %1").arg(uri));
    walk.stopRequested = walk.stopped = true;
    return true;
}

// In the modes that carry out entries the folder is emptied first, or made
// by the staging-folder rule when it is missing. A folder that cannot be
// prepared stops the walk before any entry is touched: they stay as they
// are, to be carried out once the folder can be used.
bool CVSKQueuedUpdateExecutor::prepareStagingDirectory(int& result)
{
    // In modes other than these two only the directory name is stored and the folder is left
    // alone. result is written only when the folder is cleared or cannot be made, so the caller
    // has to set it beforehand.
    const int mode = interface->getUpdateMode();
    stagingDirectory = interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    if (mode != RC_QUEUED_UPDATE_PENDING && mode != RC_QUEUED_UPDATE_IN_PROGRESS)
        return true;
    if (QDir(stagingDirectory).exists()) {
        // Without an executor for the clearing the folder cannot be emptied, which counts as a
        // failure and stops the walk before it starts.
        result = clearStagingExecutor ? clearStagingExecutor->execute() : RC_FAILURE;
        if (result != RC_SUCCESS) {
            KRT_LOG_INFO(QStringLiteral("Clearing Staging directory failed"));
            return false;
        }
        return true;
    }
    QString reason;
    if (!CStagingFolder::prepare(stagingDirectory, reason)) {
        printCause(CStagingFolder::causeTopic(),
                   QStringLiteral("Unable to create the staging directory %1: %2; no entry of the update task queue "
                                  "is carried out until it can be made")
                       .arg(stagingDirectory, reason));
        result = RC_FAILURE;
        return false;
    }
    CCauseReport::clear(CStagingFolder::causeTopic());
    return true;
}

void CVSKQueuedUpdateExecutor::walkEntry(const QString& uri, Walk& walk)
{
    // take() removes the document, so one read ahead serves a single visit; an entry not found
    // there is fetched now.
    QSharedPointer<CHIntent> entry = readAhead.take(uri);
    if (!entry)
        entry = updateTask->getUpdateTaskQueueItem(uri);
    KRT_LOG_INFO(QStringLiteral("Querying %1").arg(uri));
    const bool own = updatableByAgent(entry);
    bool ok = false;
    const int state = static_cast<int>(entry->gll(QUEUE_RECORD_STATE, ok));
    // A state that cannot be read is handled as unknown and ends in the default branch, which
    // stops the walk instead of guessing what to do with the entry.
    switch (ok ? state : eTaskStateUnknown) {
    case eTaskStatePending:
        own ? ownPendingEntry(entry, uri, walk) : foreignPendingEntry(entry, uri, walk);
        break;
    case eTaskStateInProgress:
        own ? ownInProgressEntry(entry, uri, walk) : foreignInProgressEntry(entry, uri, walk);
        break;
    case eTaskStateComplete:
        // No Walk is passed: a complete entry moves only the cumulative flags and cannot stop the
        // walk, whoever carried it out.
        completeEntry(entry);
        return;
    default:
        otherStateEntry(ok ? state : eTaskStateUnknown, walk);
        break;
    }
    if (!walk.stopped)
        logCumulativeFlags();
}

// The entry passes its schedule, the stop check, the in-progress mark, its command and the final
// write, in that order. A stop during the command or a self-update returns before the final write,
// so the entry stays in progress and a later walk takes it up in ownInProgressEntry().
void CVSKQueuedUpdateExecutor::ownPendingEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk)
{
    const QString fileName = textOf(entry, QUEUE_RECORD_TASK_FILENAME);
    const RetCode window = entryWindow(entry, uri);
    // An expired entry of Krt's is settled in the queue without running its command. It counts as
    // a failure of the walk, so entries behind it are not carried out either.
    if (window == RC_QUEUE_ENTRY_EXPIRED) {
        setEntryUpdate(QUEUE_STATE_EXPIRED, QUEUE_OWNERSHIP_MARKER, QString());
        printUserMessage(QStringLiteral("Component schedule expired for component %1, skip polling").arg(fileName),
                         true, true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
        KRT_LOG_ERROR(QStringLiteral("Component state to be set to %1").arg(QUEUE_STATE_EXPIRED));
        patchEntry(uri);
        cumulativeReboot = false;
        walk.failed = walk.stopped = true;
        return;
    }
    // Entries run strictly in queue order, so one that is not due holds back all behind it.
    // ownPendingLeft tells recordOutcome() about it, since this entry is not in the unvisited
    // list.
    if (window == RC_QUEUE_ENTRY_NOT_YET_DUE) {
        cumulativeReboot = false;
        KRT_LOG_INFO(QStringLiteral("Component state is %1 : updatable by agent but component schedule is not "
                                    "reached, skip polling")
                         .arg(QUEUE_STATE_PENDING));
        walk.ownPendingLeft = walk.stopped = true;
        return;
    }
    if (stopBeforeWork(uri, walk))
        return;
    if (!walk.firstDueEntryHandled)
        firstDueEntry(walk);

    // Marked before the command starts: a run that dies in the middle then leaves a trace that the
    // next walk can recover from. If the mark cannot be written, the command is not run at all.
    setEntryUpdate(QUEUE_STATE_IN_PROGRESS, QUEUE_OWNERSHIP_MARKER, QString());
    KRT_LOG_INFO(QStringLiteral("Component state set to %1").arg(QUEUE_STATE_IN_PROGRESS));
    if (patchEntry(uri) != RC_SUCCESS) {
        walk.failed = walk.stopped = true;
        return;
    }
    // What an earlier entry at this URI left is no outcome of this one.
    CQueueOutcomeRecord::drop(uri);
    KRT_LOG_INFO(QStringLiteral("Executing command %1").arg(textOf(entry, QUEUE_RECORD_COMMAND)));
    runOwnCommand(entry, walk);
    if (walk.stopRequested)
        return;

    if (walk.selfUpdate) {
        KRT_LOG_INFO(QStringLiteral("Selfupdate is detected, further processing of the Vsk queue is skipped"));
        walk.stopped = true;
        return;
    }
    keepFinalOutcome(uri, fileName);
    if (patchEntry(uri) != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Task URI : %1").arg(uri));
        KRT_LOG_ERROR(QStringLiteral("Pay Load : %1").arg(entryUpdate->toJsonFromHIntent()));
        walk.failed = walk.stopped = true;
        return;
    }
    // Dropped only after the write went through. A record left behind would be taken for the
    // answer if this entry were met in progress again.
    CQueueOutcomeRecord::drop(uri);
    // Looked at after the final write, so that the queue holds the failed state even though the
    // walk ends here.
    if (walk.stepResult == RC_QUEUE_ENTRY_APPLY_FAILED) {
        KRT_LOG_ERROR(QStringLiteral("Component state is Exception, further processing of the Vsk queue is skipped"));
        cumulativeFailure = true;
        walk.failed = walk.stopped = true;
        return;
    }
    walk.firstDueEntryHandled = true;
}

RetCode CVSKQueuedUpdateExecutor::entryWindow(const QSharedPointer<CHIntent>& entry, const QString& uri)
{
    const QString startAfter = textOf(entry, QUEUE_RECORD_START_AFTER);
    const QString expire = textOf(entry, QUEUE_RECORD_EXPIRE);
    const QList<QPair<QString, QString>> bounds{{QUEUE_RECORD_START_AFTER, startAfter}, {QUEUE_RECORD_EXPIRE, expire}};
    for (const auto& bound : bounds) {
        // This loop only explains in the log why an entry is held back; the decision is made by
        // withinSchedule(). An empty bound is no bound and is not reported.
        if (!bound.second.isEmpty() && !QDateTime::fromString(bound.second, Qt::ISODate).isValid())
            KRT_LOG_WARN(QStringLiteral("Queue entry %1 is not due: its %2 \"%3\" does not read as a time")
                             .arg(uri, bound.first, bound.second));
    }
    return withinSchedule(interface->getVskCurrentTime(), startAfter, expire);
}

void CVSKQueuedUpdateExecutor::firstDueEntry(Walk& walk)
{
    Q_UNUSED(walk);
    // Service runs and runs on demand are recorded under different message ids. For a request of
    // the OS administrator the in-progress outcome is published here too, before the first
    // command, instead of only at the end of the walk.
    const RetCode mode = m_serviceMode ? RC_DEPLOYED_IN_AUTO_QUEUED_MODE : RC_DEPLOYED_IN_ONDEMAND_QUEUED_MODE;
    interface->setString(RIZERED_SETTINGS_NS, INSTALL_OR_STAGE_MODE_TAG, convertRetCodeToMessageID(mode));
    const QString requestor = interface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    if (requestor.compare(OPERATION_REQUESTOR_OS_ADMINISTRATOR, Qt::CaseInsensitive) == 0) {
        outcome = RC_QUEUED_UPDATE_IN_PROGRESS;
        writeOutcomeMessageId();
    }
}

// Runs the command and leaves the final state in entryUpdate for the caller to send.
// RC_QUEUE_ENTRY_APPLY_FAILED in stepResult is the sign on which ownPendingEntry() stops the walk
// after that write.
void CVSKQueuedUpdateExecutor::runOwnCommand(const QSharedPointer<CHIntent>& entry, Walk& walk)
{
    const QString commandText = textOf(entry, QUEUE_RECORD_COMMAND);
    switch (getCommandEnumFromString(commandText)) {
    case ApplyUpdate:
        walk.stepResult = applyUpdateQueueItem(entry, walk.selfUpdate);
        return;
    case ResetServer:
        // An earlier complete entry with a failed result sets cumulativeFailure without stopping
        // the walk, so a later reset entry can meet it here. It is then cancelled and reported as
        // a failed step, and the host is not reset on top of a failed update.
        if (cumulativeFailure) {
            printUserMessage(QStringLiteral("Skipping Reset server request as there are component failures"), true,
                             true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
            setEntryUpdate(QUEUE_STATE_CANCELED, QUEUE_OWNERSHIP_MARKER, UpdateCancelled);
            walk.stepResult = RC_QUEUE_ENTRY_APPLY_FAILED;
        } else {
            resetServer();
            // A stop cut its wait short: the entry stays marked for the next walk.
            if (CStopRequest::requested())
                walk.stopRequested = walk.stopped = true;
        }
        return;
    case Wait:
        if (runWait(entry, walk))
            walk.stepResult = RC_SUCCESS;
        return;
    default:
        // Words that getCommandEnumFromString() knows but that have no case above, such as the BMC
        // reset, end here like unknown ones and are settled as exceptions.
        setEntryUpdate(QUEUE_STATE_EXCEPTION, QUEUE_OWNERSHIP_MARKER, UpdateNotApplicable);
        printUserMessage(QStringLiteral("Command is %1 : command execution is not implemented").arg(commandText), true,
                         true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
        walk.stepResult = RC_QUEUE_ENTRY_APPLY_FAILED;
        return;
    }
}

bool CVSKQueuedUpdateExecutor::runWait(const QSharedPointer<CHIntent>& entry, Walk& walk)
{
    const QString text = textOf(entry, QUEUE_RECORD_WAIT_TIME_SECONDS);
    bool ok = false;
    // Negative numbers are raised to 0, and text that is no decimal number reads as 0. So "90"
    // waits 90 seconds, while "-5" and "soon" do not wait and the entry is completed at once.
    const long long seconds = qMax(0LL, text.toLongLong(&ok, 10));
    printUserMessage(QStringLiteral("Processing wait request, waiting for %1 number of seconds").arg(seconds), true,
                     true, MSG_INFO, CLogger::CATEGORY_SERVICE);
    // On a stop entryUpdate is left without a final state and false tells the caller not to write
    // one, because the waiting was not done in full.
    if (!sleepSeconds(seconds)) {
        KRT_LOG_INFO(QStringLiteral("The stop request cuts the wait short; the entry stays %1 for the next walk")
                         .arg(QUEUE_STATE_IN_PROGRESS));
        walk.stopRequested = walk.stopped = true;
        return false;
    }
    setEntryUpdate(QUEUE_STATE_COMPLETE, QUEUE_OWNERSHIP_MARKER, UpdateSuccessOnly);
    return true;
}

// A wait for another agent fails either because of a stop request or on its own. Only the second
// counts as a failure, which decides whether recordOutcome() may publish a pending or a failed
// outcome.
void CVSKQueuedUpdateExecutor::waitGivenUp(Walk& walk)
{
    walk.stopped = true;
    if (CStopRequest::requested())
        walk.stopRequested = true;
    else
        walk.failed = true;
}

// Entries of other agents are only watched: nothing here writes to them. The schedule is asked
// first, then a reset by someone else, then an update that only UEFI can do; what remains is
// waited for.
void CVSKQueuedUpdateExecutor::foreignPendingEntry(const QSharedPointer<CHIntent>& entry, const QString& uri,
                                                   Walk& walk)
{
    const RetCode window = entryWindow(entry, uri);
    if (window == RC_QUEUE_ENTRY_NOT_YET_DUE) {
        cumulativeReboot = false;
        walk.stopped = true;
        return;
    }
    // The walk passes over an expired entry of another agent and goes on, unlike an own one, which
    // stops it.
    if (window == RC_QUEUE_ENTRY_EXPIRED)
        return;
    const QString fileName = textOf(entry, QUEUE_RECORD_TASK_FILENAME);
    if (getCommandEnumFromString(textOf(entry, QUEUE_RECORD_COMMAND)) == ResetServer) {
        outcome = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
        // The stamp of the running boot is stored so that a later run can tell by comparison
        // whether the host has booted since.
        interface->setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, currentBootStamp());
        cumulativeReboot = false;
        printUserMessage(QStringLiteral("There is a Reboot action to be performed but not owned by KRT"), true, true,
                         MSG_INFO, 0);
        printUserMessage(QStringLiteral("KRT is not performing the reboot, user needs to wait till the system is "
                                        "rebooted"),
                         true, true, MSG_INFO, 0);
        walk.stopped = true;
        return;
    }
    if (updatableByUefiOnly(entry)) {
        printUserMessage(QStringLiteral("Updating the component %1 requires reboot").arg(fileName), true, true,
                         MSG_INFO, 0);
        outcome = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
        cumulativeReboot = true;
        // Waiting would be useless, as UEFI can work only during a boot. The flag makes
        // recordOutcome() ask for the reset, even if an earlier entry failed.
        walk.stopWithReset = true;
        walk.stopped = true;
        return;
    }
    if (stopBeforeWork(uri, walk))
        return;
    printUserMessage(QStringLiteral("Wait for the component %1 to be updated").arg(fileName), true, true, MSG_INFO, 0);
    // The walk stays on this entry until the other agent is done, which keeps the queue order.
    // Only RC_FAILURE ends the walk; with other results the next entry follows.
    walk.stepResult = waitForTaskQueueCompletion(uri, fileName);
    if (walk.stepResult == RC_FAILURE)
        waitGivenUp(walk);
}

// The entry was marked by a run that did not settle it. An outcome kept by that run is sent as it
// stands and the command is not repeated. Without one the command decides: an update is completed
// or recovered, a wait runs again, and a reset is judged by the boot times.
void CVSKQueuedUpdateExecutor::ownInProgressEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk)
{
    if (writeKeptOutcome(entry, uri, walk))
        return;
    const QString commandText = textOf(entry, QUEUE_RECORD_COMMAND);
    KRT_LOG_INFO(QStringLiteral("Command is %1").arg(commandText));
    switch (getCommandEnumFromString(commandText)) {
    case ApplyUpdate:
        if (isSelfUpdateSet(entry)) {
            KRT_LOG_INFO(QStringLiteral("Component state is %1 : updatable by agent, self update mode")
                             .arg(QUEUE_STATE_IN_PROGRESS));
            walk.stepResult = completeSelfUpdate(entry);
        } else {
            KRT_LOG_INFO(QStringLiteral("Component state is %1 : updatable by agent, needs recovery")
                             .arg(QUEUE_STATE_IN_PROGRESS));
            walk.stepResult = recoverComponentState(entry);
        }
        break;
    case Wait:
        // Cut short by a stop, or by the end of the run that carried it out:
        // it was not done, so it runs again in full.
        if (stopBeforeWork(uri, walk))
            return;
        KRT_LOG_INFO(QStringLiteral("Component state is %1 : a wait not done to its end runs again")
                         .arg(QUEUE_STATE_IN_PROGRESS));
        if (!runWait(entry, walk))
            return;
        walk.stepResult = RC_SUCCESS;
        break;
    case ResetServer: {
        // Cleared first because neither branch below may apply: the reset was asked for in this
        // boot and is still to come. What an earlier entry left in entryUpdate must not be sent to
        // this one.
        entryUpdate->clearHIntent();
        QDateTime currentBoot;
        CGlobal::getLastBootTime(currentBoot);
        // A boot after the stored stamp is the proof that the reset took place, so the entry is
        // completed without asking for another.
        if (rebootedSince(interface->getString(RIZERED_NS, LAST_BOOT_UPTIME_TAG), currentBoot)) {
            setEntryUpdate(QUEUE_STATE_COMPLETE, QUEUE_OWNERSHIP_MARKER, UpdateSuccessOnly);
        } else if (!CResetRequest::askedThisBoot(currentBoot)) {
            // Not asked for yet (a mode without reboot, a stop, a refused
            // reboot): asked for now as this run may.
            if (stopBeforeWork(uri, walk))
                return;
            resetServer();
            if (CStopRequest::requested())
                walk.stopRequested = walk.stopped = true;
        }
        break;
    }
    default:
        setEntryUpdate(QUEUE_STATE_EXCEPTION, QUEUE_OWNERSHIP_MARKER, UpdateNotApplicable);
        KRT_LOG(INFO, QStringLiteral("Command is %1 : command execution is not implemented").arg(commandText),
                CLogger::CATEGORY_SERVICE);
        walk.stepResult = RC_QUEUE_ENTRY_APPLY_FAILED;
        break;
    }
    patchEntry(uri);
}

// The schedule is not looked at, since the other agent has already begun; all that is left is to
// wait for its end or give up.
void CVSKQueuedUpdateExecutor::foreignInProgressEntry(const QSharedPointer<CHIntent>& entry, const QString& uri,
                                                      Walk& walk)
{
    if (stopBeforeWork(uri, walk))
        return;
    const QString fileName = textOf(entry, QUEUE_RECORD_TASK_FILENAME);
    printUserMessage(QStringLiteral("Wait for the component %1 to be updated").arg(fileName), true, true, MSG_INFO, 0);
    walk.stepResult = waitForTaskQueueCompletion(uri, fileName);
    if (walk.stepResult == RC_FAILURE)
        waitGivenUp(walk);
}

// The reboot need of a complete entry replaces the earlier one.
void CVSKQueuedUpdateExecutor::completeEntry(const QSharedPointer<CHIntent>& entry)
{
    // Once an update has failed, the failure sticks and no later entry can bring the reboot back.
    // Complete entries in the order needs reboot, failed, needs reboot therefore end with
    // cumulativeFailure true and cumulativeReboot false.
    if (cumulativeFailure) {
        cumulativeReboot = false;
        return;
    }
    cumulativeFailure = isComponentUpdateFailed(entry);
    if (cumulativeFailure) {
        cumulativeReboot = false;
        return;
    }
    cumulativeReboot = isComponentUpdateRequiresReboot(entry);
    if (cumulativeReboot && requiredRebootDetected())
        cumulativeReboot = false;
}

// Handles whatever is not pending, in progress or complete. All such states count as a failure and
// stop the walk; the two messages differ only in whether the state is one known to end an update.
void CVSKQueuedUpdateExecutor::otherStateEntry(int state, Walk& walk)
{
    cumulativeFailure = true;
    cumulativeReboot = false;
    const QString name = CVSKUpdateTask::getStringFromTaskState(static_cast<eTaskState>(state));
    if (state == eTaskStateExpired || state == eTaskStateException)
        KRT_LOG_INFO(
            QStringLiteral("Component state is %1 : further processing of the Vsk queue is skipped").arg(name));
    else
        KRT_LOG_INFO(
            QStringLiteral("Component state %1 is unknown : further processing of the Vsk queue is skipped").arg(name));
    walk.failed = walk.stopped = true;
}

// The cases are asked in order of weight: a self-update leaves everything to the next run, a stop
// leaves the rest pending, a needed UEFI boot overrides a failure, and a failure overrides a plain
// reboot need.
void CVSKQueuedUpdateExecutor::recordOutcome(Walk& walk)
{
    if (walk.selfUpdate) {
        // Krt is being replaced: the next one settles the entry and the outcome.
        interface->setBool(RIZERED_SETTINGS_NS, REBOOT_ALLOWED_TAG, rebootAfterDeploy);
        return;
    }
    if (walk.stopRequested) {
        // Krt's entries left are not done, nor is a reset they may need.
        keepResetForNextWalk();
        outcome = RC_QUEUED_UPDATE_PENDING;
        KRT_LOG_INFO(QStringLiteral("The walk ends at the stop request; the next walk goes on"));
        writeOutcomeMessageId();
        return;
    }
    if (walk.stopWithReset) {
        if (rebootAfterDeploy)
            printUserMessage(QStringLiteral("There is a Component exists in the Vsk Repository which will be "
                                            "deployed by UEFI after a reboot."),
                             true, true, MSG_INFO, 0);
        // Suppose a complete entry failed and a later one waits for UEFI: the failure is cleared
        // and the reset goes ahead, as the waiting entry cannot proceed without it.
        cumulativeFailure = false;
        cumulativeReboot = true;
        outcome = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
    } else if (cumulativeFailure) {
        outcome = RC_QUEUED_UPDATE_COMPLETED;
        cumulativeReboot = false;
    } else {
        outcome = cumulativeReboot ? RC_QUEUED_UPDATE_REBOOT_REQUIRED : RC_QUEUED_UPDATE_COMPLETED;
    }
    // A stop may arrive after the last entry, when walk.stopRequested is still unset, so it is
    // asked for once more right before the reset.
    if (cumulativeReboot && CStopRequest::requested()) {
        keepResetForNextWalk();
        KRT_LOG_INFO(QStringLiteral("The stop request keeps the server from being reset; the next walk resets it"));
    } else if (cumulativeReboot) {
        interface->syncFromRIS(true, true, true, true);
        interface->syncOStoRIZered(true);
        resetServer();
    }
    // A walk that stopped short is not complete while Krt still has work.
    if (outcome == RC_QUEUED_UPDATE_COMPLETED && walk.stopped && ownEntryLeftPending(walk)) {
        // Suppose the first of three own entries fails: two pending ones are left, so the outcome
        // becomes failed. If the first is merely not due, walk.failed is unset and the outcome
        // becomes pending. With no own entry left pending the completed outcome stands, and one
        // that requires a reboot is not changed here.
        outcome = walk.failed ? RC_QUEUED_UPDATE_FAILED : RC_QUEUED_UPDATE_PENDING;
        KRT_LOG_INFO(QStringLiteral("The walk stopped with entries of Krt's still %1").arg(QUEUE_STATE_PENDING));
    }
    writeOutcomeMessageId();
}

// As asking for the reset would: this boot's stamp, so that an earlier
// boot's does not make the next walk take the reset as done.
void CVSKQueuedUpdateExecutor::keepResetForNextWalk()
{
    if (cumulativeReboot)
        interface->setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, currentBootStamp());
}

// The entry that stopped the walk is known by its flag; the unvisited ones are fetched one by one,
// and the first that is own and pending settles the answer.
bool CVSKQueuedUpdateExecutor::ownEntryLeftPending(const Walk& walk)
{
    if (walk.ownPendingLeft)
        return true;
    for (const QString& uri : walk.unvisited) {
        const QSharedPointer<CHIntent> entry = updateTask->getUpdateTaskQueueItem(uri);
        bool ok = false;
        // ok is tested last because gll() fills it in the comparison before; a state that could
        // not be read does not count as pending.
        if (updatableByAgent(entry) && entry->gll(QUEUE_RECORD_STATE, ok) == eTaskStatePending && ok)
            return true;
    }
    return false;
}

void CVSKQueuedUpdateExecutor::logCumulativeFlags() const
{
    KRT_LOG_INFO(QStringLiteral("Cumulative Reboot  : %1").arg(flagText(cumulativeReboot)));
    KRT_LOG_INFO(QStringLiteral("Cumulative Failure : %1").arg(flagText(cumulativeFailure)));
}

// Starts from an empty document, so no result of an earlier entry slips into this one. An empty
// result adds no result object, which suits states such as in progress that have no result yet.
void CVSKQueuedUpdateExecutor::setEntryUpdate(const QString& state, const QString& resultLog, const QString& result)
{
    entryUpdate->clearHIntent();
    entryUpdate->amm(STATE_TAG, state);
    entryUpdate->amm(QUEUE_TASK_RESULT_LOG, resultLog);
    if (!result.isEmpty())
        setEntryResult(result);
}

// Adds to entryUpdate without clearing it, so it has to follow the call that sets the state;
// setEntryUpdate() called later would wipe it.
void CVSKQueuedUpdateExecutor::setEntryResult(const QString& result)
{
    QSharedPointer<CHIntent> object(new CHIntent());
    object->amm(QUEUE_RESULT_MESSAGE_ID, result);
    entryUpdate->amm(QUEUE_TASK_RESULT, object, false);
}

// Sends the same entryUpdate at each attempt and returns the code of the last one. Codes that
// isRetriedRestCode() does not name end the loop at once, since repeating the write would not
// help. The caller decides whether a failure stops the walk.
RetCode CVSKQueuedUpdateExecutor::patchEntry(const QString& uri)
{
    RetCode code = updateTask->updateUpdateTaskQUeueItem(uri, entryUpdate);
    int pauseMs = kFirstWritePauseMs;
    for (int attempt = 2; code != RC_SUCCESS && isRetriedRestCode(code) && attempt <= kEntryWriteAttempts; ++attempt) {
        KRT_LOG_WARN(QStringLiteral("Updating task queue item failed with return code %1, trying again in %2 s")
                         .arg(code)
                         .arg(pauseMs / 1000));
        CGlobal::sleep(pauseMs);
        pauseMs = qMin(2 * pauseMs, kLongestWritePauseMs);
        code = updateTask->updateUpdateTaskQUeueItem(uri, entryUpdate);
    }
    if (code != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Updating task queue item failed with return code %1").arg(code));
    return code;
}

// Only a final state is kept: an entry left InProgress on purpose (a reset
// handed on) is settled by the later walk's own rules.
void CVSKQueuedUpdateExecutor::keepFinalOutcome(const QString& uri, const QString& fileName)
{
    // The answer of keep() is not used: a record that cannot be written is logged there, and the
    // write to the queue is tried all the same.
    if (!sameWord(textOf(entryUpdate, STATE_TAG), QUEUE_STATE_IN_PROGRESS))
        CQueueOutcomeRecord::keep(uri, fileName, entryUpdate);
}

// True means that the entry is dealt with, also when the write failed and the walk stops; the
// caller must then do nothing more with it. False means that nothing was kept and the command has
// to decide.
bool CVSKQueuedUpdateExecutor::writeKeptOutcome(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk)
{
    const QSharedPointer<CHIntent> kept = CQueueOutcomeRecord::find(uri, textOf(entry, QUEUE_RECORD_TASK_FILENAME));
    if (!kept)
        return false;
    KRT_LOG_INFO(QStringLiteral("Component state is %1 : writing the outcome kept by an earlier run")
                     .arg(QUEUE_STATE_IN_PROGRESS));
    *entryUpdate = *kept;
    if (patchEntry(uri) != RC_SUCCESS) {
        walk.failed = walk.stopped = true;
        return true;
    }
    // Reached only after a successful write, so a failed one leaves the record in place for
    // another try by a later walk.
    CQueueOutcomeRecord::drop(uri);
    followKeptOutcome(kept, walk);
    return true;
}

// The walk goes on as the run that kept the outcome would have.
void CVSKQueuedUpdateExecutor::followKeptOutcome(const QSharedPointer<CHIntent>& kept, Walk& walk)
{
    // A cancelled reset is treated like a failed update, just as the run that kept it returned the
    // same step result for both.
    if (isOneOf(textOf(kept, STATE_TAG), {QUEUE_STATE_EXCEPTION, QUEUE_STATE_CANCELED})) {
        KRT_LOG_ERROR(QStringLiteral("Component state is Exception, further processing of the Vsk queue is skipped"));
        cumulativeFailure = true;
        cumulativeReboot = false;
        walk.stepResult = RC_QUEUE_ENTRY_APPLY_FAILED;
        walk.failed = walk.stopped = true;
        return;
    }
    bool ok = false;
    const QSharedPointer<CHIntent> result = kept->gh(QUEUE_TASK_RESULT, ok);
    // The kept document has the form sent to the queue, with the result under QUEUE_TASK_RESULT.
    // completeEntry() takes entries as read from the queue, so the result is put under
    // QUEUE_RECORD_RESULT first; if there is none, an empty entry is judged.
    QSharedPointer<CHIntent> asRead(new CHIntent());
    if (ok && result)
        asRead->amm(QUEUE_RECORD_RESULT, result, false);
    completeEntry(asRead);
}

void CVSKQueuedUpdateExecutor::writeOutcomeMessageId()
{
    interface->setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, convertRetCodeToMessageID(outcome));
}

// Gives an empty text when the boot time is not known, and callers store it as it is.
QString CVSKQueuedUpdateExecutor::currentBootStamp()
{
    QDateTime boot;
    return CGlobal::getLastBootTime(boot) ? boot.toString(LAST_BOOT_UPTIME_FORMAT) : QString();
}

// Long waits go through the process clock in pieces a sleep of
// milliseconds can hold.
bool CVSKQueuedUpdateExecutor::sleepSeconds(long long seconds)
{
    // One day in seconds. Its 86400000 milliseconds fit a 32-bit integer, which a wait of many
    // weeks would not. A wait of 200000 seconds runs as 86400, 86400 and 27200; 0 returns true at
    // once.
    const long long piece = 86400;
    while (seconds > 0) {
        const long long now = qMin(seconds, piece);
        if (!CStopRequest::sleep(now * 1000))
            return false;
        seconds -= now;
    }
    return true;
}

// ---- Pure rules of the walk

RetCode CVSKQueuedUpdateExecutor::withinSchedule(const QString& currentTime, const QString& startAfter,
                                                 const QString& expire)
{
    // Without a readable current time no bound can be judged, so the entry is held back, not taken
    // as expired.
    const QDateTime now = QDateTime::fromString(currentTime, Qt::ISODate);
    if (!now.isValid())
        return RC_QUEUE_ENTRY_NOT_YET_DUE;
    // A bound that does not read as a time cannot be kept: taken as no
    // bound, it would install the entry at once. (Qt orders an invalid time
    // before every valid one.)
    const QDateTime end = QDateTime::fromString(expire, Qt::ISODate);
    if (!expire.isEmpty() && !end.isValid())
        return RC_QUEUE_ENTRY_NOT_YET_DUE;
    // The comparison is strict and both ends belong to the window. With a start of 10:00 and an
    // end of 12:00, 09:59 is not yet due, 10:00 and 12:00 are in the window, and one second past
    // 12:00 is expired.
    const bool expired = !expire.isEmpty() && end < now;
    const QDateTime start = QDateTime::fromString(startAfter, Qt::ISODate);
    // An end already passed wins over a start not reached or not readable, as such an entry can
    // never become due.
    if (!startAfter.isEmpty() && (!start.isValid() || now < start))
        return expired ? RC_QUEUE_ENTRY_EXPIRED : RC_QUEUE_ENTRY_NOT_YET_DUE;
    return expired ? RC_QUEUE_ENTRY_EXPIRED : RC_QUEUE_ENTRY_IN_WINDOW;
}

// One matching agent is enough: an entry that lists Krt beside others is treated as Krt's own. A
// null entry belongs to nobody.
bool CVSKQueuedUpdateExecutor::updatableByAgent(const QSharedPointer<CHIntent>& entry)
{
    if (entry.isNull())
        return false;
    bool ok = false;
    const QStringList agents = entry->gsl(QUEUE_RECORD_UPDATABLE_BY, ok);
    for (const QString& agent : agents) {
        if (isOneOf(agent, {UPDATABLE_BY_RUNTIME_AGENT, UPDATABLE_BY_KRT}))
            return true;
    }
    return false;
}

// The list must hold UEFI and nothing else. An entry that names a second agent may be done without
// a boot, so it is not taken as needing one.
bool CVSKQueuedUpdateExecutor::updatableByUefiOnly(const QSharedPointer<CHIntent>& entry)
{
    if (entry.isNull())
        return false;
    bool ok = false;
    const QStringList agents = entry->gsl(QUEUE_RECORD_UPDATABLE_BY, ok);
    return agents.size() == 1 && agents.first().compare(UPDATABLE_BY_UEFI, Qt::CaseInsensitive) == 0;
}

namespace {

// The position in this list is the value of the command enumeration, used in both directions by
// the two functions below. A word added or moved here needs the same change in the enumeration.
const QStringList& commandWords()
{
    static const QStringList words{QUEUE_COMMAND_APPLY_UPDATE, QUEUE_COMMAND_RESET_SERVER, QUEUE_COMMAND_RESET_BMC,
                                   QUEUE_COMMAND_HARD_POWER_CYCLE, QUEUE_COMMAND_WAIT};
    return words;
}

} // namespace

CVSKQueuedUpdateExecutor::command CVSKQueuedUpdateExecutor::getCommandEnumFromString(const QString& text)
{
    const QStringList& words = commandWords();
    for (int i = 0; i < words.size(); ++i) {
        if (text.compare(words.at(i), Qt::CaseInsensitive) == 0)
            return static_cast<command>(i);
    }
    return Unknown;
}

QString CVSKQueuedUpdateExecutor::getCommandStringFromEnum(command value)
{
    const QStringList& words = commandWords();
    // The range check catches Unknown and other values without a word, which would otherwise index
    // past the list.
    return value >= 0 && value < words.size() ? words.at(value) : QUEUE_COMMAND_UNKNOWN;
}

// Uses return codes as verdicts: RC_SUCCESS for an entry that is over, complete or expired, and
// RC_QUEUE_ENTRY_NOT_YET_DUE for one still to be awaited. pendingAllowed moves a pending entry
// from the second group to RC_FAILURE. A null entry or a state that cannot be read is taken as
// state 0.
RetCode CVSKQueuedUpdateExecutor::skipThisEntry(const QSharedPointer<CHIntent>& entry, bool pendingAllowed)
{
    bool ok = false;
    const long long state = entry.isNull() ? 0 : entry->gll(QUEUE_RECORD_STATE, ok);
    switch (ok ? state : 0) {
    case eTaskStateComplete:
    case eTaskStateExpired:
        return RC_SUCCESS;
    case eTaskStateInProgress:
        return RC_QUEUE_ENTRY_NOT_YET_DUE;
    case eTaskStatePending:
        return pendingAllowed ? RC_FAILURE : RC_QUEUE_ENTRY_NOT_YET_DUE;
    default:
        return RC_FAILURE;
    }
}
