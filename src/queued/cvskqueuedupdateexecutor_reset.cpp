// What lies around an installation of the queued update: the server reset
// step and the later test that it happened, the settling of an entry an
// earlier run left InProgress (interrupted, or a completed self-update), the
// wait for another agent's entry, and the result tests of complete entries.
#include "cvskqueuedupdateexecutor.h"

#include "boottime.h"
#include "cinstall.h"
#include "constants.h"
#include "cresetrequest.h"
#include "crisinterface.h"
#include "cstoprequest.h"
#include "cvskupdatetask.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"
#include "queuedconstants.h"

namespace {

// One wait of 30 s in milliseconds. applianceResetAllowed uses it once and does not repeat it.
const int kApplianceWaitMs = 30000;
// The queue is read every 30 s, and 20 polls of 30 s make one progress message about every ten
// minutes. The message works out its minutes as polls / 2, so that divisor must change together
// with this interval.
const int kPollMs = 30000;
const int kPollsPerReport = 20;

// The whole name must match, in any case. The list is built at each call because its texts are
// constants defined in other source files, which might not be initialized yet if the list were
// built at program start.
bool isApplianceRequestor(const QString& requestor)
{
    return QStringList{OPERATION_REQUESTOR_ZK_KEMBRA, OPERATION_REQUESTOR_KEMBRA, OPERATION_REQUESTOR_HUBLANE}.contains(
        requestor, Qt::CaseInsensitive);
}

bool waitsForReboot(const QString& state)
{
    return state.compare(REQUEST_STATE_INSTALLED_PENDING_REBOOT, Qt::CaseInsensitive) == 0;
}

// The MessageId of the entry's result object; false without one.
bool resultMessageId(const QSharedPointer<CHIntent>& entry, QString& messageId)
{
    // Both result tests rest on this helper. An entry that is null or has no result object gives
    // false, so such an entry counts neither as failed nor as needing a reboot.
    bool ok = false;
    const QSharedPointer<CHIntent> result =
        entry.isNull() ? QSharedPointer<CHIntent>() : entry->gh(QUEUE_RECORD_RESULT, ok);
    if (!ok || result.isNull())
        return false;
    // From here the answer is true whether or not the MessageId could be read; the caller then
    // judges whatever text came back.
    messageId = result->gs(QUEUE_RESULT_MESSAGE_ID, ok);
    return true;
}

void logContents(const QSharedPointer<CHIntent>& entry)
{
    KRT_LOG_INFO(
        QStringLiteral("Task Queue Item Contents : [%1]").arg(entry.isNull() ? QString() : entry->toJsonFromHIntent()));
}

} // namespace

// ---- The server reset step

void CVSKQueuedUpdateExecutor::resetServer()
{
    // The boot stamp is recorded before any decision about the reset. requiredRebootDetected later
    // compares it with the boot time it finds then, and resetPending uses it to tell whether the
    // server is still in the same boot. Recorded after the reboot command, it could be lost with
    // the restart.
    const QString boot = currentBootStamp();
    interface->setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, boot);
    // Without a boot time no later run could tell that the restart took place, so no reset is
    // asked for. The empty stamp stays recorded, and requiredRebootDetected reads it as no reboot
    // yet.
    if (boot.isEmpty()) {
        printUserMessage(QStringLiteral("Reset server request is not processed by KRT as server uptime is empty or "
                                        "cannot be read"),
                         true, true, MSG_INFO, 0);
        return;
    }
    // Without leave to reboot, the step only reports that a reboot is required and tells the user
    // how to allow one. The reset is then left to the user or to a later run.
    if (!rebootAfterDeploy) {
        outcome = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
        writeOutcomeMessageId();
        interface->setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, currentBootStamp());
        printUserMessage(QStringLiteral("Reset server request is not processed by KRT"), true, true, MSG_INFO, 0);
        printUserMessage(QStringLiteral("Set the krt service mode to autodeployreboot using command krt -set "
                                        "mode=autodeployreboot or issue krt -deployreboot ondemand command"),
                         true, true, MSG_INFO, 0);
        return;
    }
    const QString requestor = interface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    // An appliance that asked for the operation keeps its own request state, so the reset must
    // wait until that state allows it. When applianceResetAllowed says no, it has already told the
    // user or the log why.
    if (isApplianceRequestor(requestor)) {
        if (applianceResetAllowed(requestor))
            runRebootCommand();
        return;
    }
    printUserMessage(QStringLiteral("Processing reset server request"), true, true, MSG_INFO, 0);
    outcome = RC_QUEUED_UPDATE_REBOOT_REQUIRED;
    writeOutcomeMessageId();
    runRebootCommand();
}

// The appliance moves its request to "InstalledPendingReboot" itself; it
// gets one 30 s wait for that.
bool CVSKQueuedUpdateExecutor::applianceResetAllowed(const QString& requestor)
{
    QString state = interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    if (!waitsForReboot(state)) {
        printUserMessage(QStringLiteral("Current state is %1, KRT will Wait for 30 seconds for the state to be moved "
                                        "to InstalledPendingReboot by Kembra.")
                             .arg(state),
                         true, true, MSG_ERROR, 0);
        // A stop request cuts the wait short and makes sleep return false. The status is then left
        // as it is, since the appliance did not get its full time.
        if (!CStopRequest::sleep(kApplianceWaitMs)) {
            KRT_LOG_INFO(QStringLiteral("The stop request ends the wait for %1; the server is not reset")
                             .arg(REQUEST_STATE_INSTALLED_PENDING_REBOOT));
            return false;
        }
        // Both syncs must come before the second read of the state, so that it can show a change
        // the appliance made during the wait.
        interface->syncFromRIS(true, true, true, true);
        interface->syncOStoRIZered(true);
        state = interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    }
    if (!waitsForReboot(state)) {
        printUserMessage(
            QStringLiteral("Operation requestor is %1 and state is %2 skip processing reset server request")
                .arg(requestor, state),
            true, true, MSG_INFO, 0);
        printUserMessage(QStringLiteral("Manually reboot the server or set the krt service mode to autodeployreboot "
                                        "using command krt -set mode=autodeployreboot or issue krt -deployreboot "
                                        "ondemand command once the state is changed to InstalledPendingReboot by "
                                        "Kembra"),
                         true, true, MSG_INFO, 0);
        // The state is written back as it was read; only the message id tells that the reboot
        // could not be honored.
        setStatusAndMessageID(state, RC_REBOOT_COULD_NOT_BE_HONORED, {}, false);
        return false;
    }
    printUserMessage(
        QStringLiteral("Operation requestor is %1 and state is %2 continue processing reset server request")
            .arg(requestor, state),
        true, true, MSG_INFO, 0);
    return true;
}

// The activate command reboots by its own rules and reports its own failure.
// A stopped service resets nothing: its host may be shutting down already.
// Only a reboot the host accepted makes a later walk wait for the restart.
void CVSKQueuedUpdateExecutor::runRebootCommand()
{
    if (CStopRequest::requested()) {
        KRT_LOG_INFO(QStringLiteral("The stop request keeps the server from being reset"));
        return;
    }
    // asked() runs only after the executor reports success. With no executor, or a refused reboot,
    // nothing is noted, so resetPending finds no request in this boot and lets the walk carry out
    // the reset entry again.
    if (rebootExecutor && rebootExecutor->execute() == RC_COMMAND_SUCCESS)
        CResetRequest::asked(currentBootStamp());
}

// The counterpart of resetServer: it compares the stamp recorded there with the present boot time.
// False means either that no usable stamp exists or that the server has not restarted since.
bool CVSKQueuedUpdateExecutor::requiredRebootDetected()
{
    QDateTime currentBoot;
    CGlobal::getLastBootTime(currentBoot);
    const QString recorded = interface->getString(RIZERED_NS, LAST_BOOT_UPTIME_TAG);
    // Both forms mean that there is no boot time to compare with. They are sorted out before
    // rebootedSince, which needs a real stamp.
    if (recorded.isEmpty() || recorded.compare(LAST_BOOT_UPTIME_NONE, Qt::CaseInsensitive) == 0) {
        KRT_LOG_INFO(QStringLiteral("Last reboot time is not set, reboot is not yet performed"));
        return false;
    }
    if (!rebootedSince(recorded, currentBoot))
        return false;
    KRT_LOG_INFO(QStringLiteral("Requested reboot is already performed"));
    KRT_LOG_INFO(QStringLiteral("Recorded last boot time : %1").arg(recorded));
    KRT_LOG_INFO(QStringLiteral("Actual last boot time   : %1").arg(currentBoot.toString(LAST_BOOT_UPTIME_FORMAT)));
    return true;
}

// ---- Entries an earlier run left InProgress

RetCode CVSKQueuedUpdateExecutor::recoverComponentState(QSharedPointer<CHIntent> entry)
{
    entryUpdate->clearHIntent();
    // Only an entry whose result log starts with the ownership marker is settled here. For another
    // one RC_FAILURE comes back with entryUpdate empty, so there is nothing to write to that
    // entry.
    if (!textOf(entry, QUEUE_RECORD_RESULT_LOG).trimmed().startsWith(QUEUE_OWNERSHIP_MARKER, Qt::CaseInsensitive))
        return RC_FAILURE;
    // The earlier run was interrupted, so its result is unknown and the entry is closed as failed
    // instead of being left InProgress.
    entryUpdate->amm(STATE_TAG, QUEUE_STATE_EXCEPTION);
    setEntryResult(UpdateFailed);
    return RC_QUEUE_ENTRY_APPLY_FAILED;
}

// Fills entryUpdate with the final state, log and result of a self-update, then clears the marks
// that the self-update left in the settings.
RetCode CVSKQueuedUpdateExecutor::completeSelfUpdate(QSharedPointer<CHIntent> entry)
{
    entryUpdate->clearHIntent();
    bool number = false;
    // toInt runs before number is read, because && evaluates its left side first. A text that is
    // not a number therefore never counts as the failure code.
    const bool failed = returnCode.toInt(&number, 10) == RC_QUEUE_ENTRY_APPLY_FAILED && number;
    const QString log = CInstall::getCompUpdateLog();
    entryUpdate->amm(STATE_TAG, failed ? QUEUE_STATE_EXCEPTION : QUEUE_STATE_COMPLETE);
    entryUpdate->amm(QUEUE_TASK_RESULT_LOG, getCompLogFor2048Bits(log));
    // A failed self-update is no success.
    setEntryResult(failed ? UpdateFailed : UpdateSuccessOnly);
    // isSelfUpdateSet reads this flag. If it stayed set, the next run would take the same
    // self-update for one still to be completed.
    interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    interface->setInteger(RIZERED_NS, ZKBXM_PID_TAG, 0);
    const QString fileName = textOf(entry, QUEUE_RECORD_TASK_FILENAME);
    if (CInstall::generateComponentLogFile(fileName, log) == 1)
        KRT_LOG_WARN(QStringLiteral("Writing compont log failed for component %1").arg(fileName));
    // resetServer tests rebootAfterDeploy, so a reset entry that follows the self-update obeys the
    // stored setting.
    rebootAfterDeploy = interface->getBool(RIZERED_SETTINGS_NS, REBOOT_ALLOWED_TAG);
    // Success means that the entry was settled, even when the self-update failed; the failure
    // itself stands in entryUpdate.
    return RC_SUCCESS;
}

bool CVSKQueuedUpdateExecutor::isSelfUpdateSet(QSharedPointer<CHIntent> entry)
{
    Q_UNUSED(entry);
    return interface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
}

// ---- The wait for another agent's entry

RetCode CVSKQueuedUpdateExecutor::waitForTaskQueueCompletion(QString uri, const QString& fileName)
{
    // The limit is measured by the clock and not by the number of polls, so time spent on reading
    // the queue counts too.
    const qint64 start = CGlobal::clock().steadyMs();
    int polls = 1;
    int lastState = eTaskStateUnknown;
    QSharedPointer<CHIntent> lastRead;
    for (;;) {
        const QSharedPointer<CHIntent> entry = updateTask->getUpdateTaskQueueItem(uri);
        bool ok = false;
        const int state = static_cast<int>(entry->gll(QUEUE_RECORD_STATE, ok));
        // A read without a usable state changes nothing: the last known state stays, and the loop
        // asks again after the next pause.
        if (ok) {
            lastState = state;
            lastRead = entry;
        }
        // The comparison takes in the complete state and every state numbered above it, so an
        // entry that ended badly also ends the wait. RC_SUCCESS says only that the entry has
        // ended; its result goes into the cumulative flags.
        if (lastState >= eTaskStateComplete) {
            printUserMessage(QStringLiteral("Component [%1] deployment completed").arg(fileName), true, true, MSG_ERROR,
                             0);
            // A failure is final and outweighs a reboot. Say entry 1 needs a reboot:
            // cumulativeReboot becomes true. Entry 2 fails: cumulativeFailure becomes true and
            // cumulativeReboot false. Entry 3 needs a reboot: this block is skipped and both flags
            // stay as they are.
            if (!cumulativeFailure) {
                cumulativeFailure = isComponentUpdateFailed(lastRead);
                if (cumulativeFailure)
                    cumulativeReboot = false;
                else if (!cumulativeReboot)
                    cumulativeReboot = isComponentUpdateRequiresReboot(lastRead);
            }
            return RC_SUCCESS;
        }
        if (!CStopRequest::sleep(kPollMs)) {
            KRT_LOG_INFO(QStringLiteral("The stop request ends the wait for the component %1").arg(fileName));
            return RC_FAILURE;
        }
        ++polls;
        if (polls % kPollsPerReport == 0)
            printUserMessage(QStringLiteral("Waited for the Vsk task queue for %1 minutes").arg(polls / 2), true, true,
                             MSG_INFO, 0);
        if (CGlobal::clock().steadyMs() - start >= kComponentWaitLimitMs) {
            printUserMessage(QStringLiteral("Component %1 not completed within one hour timeout period").arg(fileName),
                             true, true, MSG_ERROR, 0);
            return RC_FAILURE;
        }
    }
}

// ---- Result tests

bool CVSKQueuedUpdateExecutor::isComponentUpdateFailed(const QSharedPointer<CHIntent>& entry)
{
    logContents(entry);
    QString messageId;
    return resultMessageId(entry, messageId) && isFailedMessageId(messageId);
}

// Works by exclusion: an id that contains none of the listed names is a failure, so a result
// unknown to this code is never taken for a success. The names are searched for inside the id,
// which may therefore carry other text around them. A new kind of successful result must be added
// to this list.
bool CVSKQueuedUpdateExecutor::isFailedMessageId(const QString& messageId)
{
    for (const QString& success : {UpdateSuccessOnly, UpdateSuccess, UpdateRebootRequired, UpdateDeviceResetRequired,
                                   UpToDate, UpdateResetRequired, FWFlashTPMOverrideEnabled}) {
        if (messageId.contains(success, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool CVSKQueuedUpdateExecutor::isComponentUpdateRequiresReboot(const QSharedPointer<CHIntent>& entry)
{
    logContents(entry);
    QString messageId;
    return resultMessageId(entry, messageId) && messageId.contains(UpdateRebootRequired, Qt::CaseInsensitive);
}
