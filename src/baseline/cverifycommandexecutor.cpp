/*
 * Decides whether an installed baseline has taken effect after the reboot and records the outcome.
 * A run is first refused or allowed by the stored request status and verify field, then a reboot
 * is looked for unless it runs as a subcommand, and then the staging directory and the tool's own
 * verification are judged. Status, inventory, verify field and boot time all live in the RIS
 * interface, which later runs read again. The order matters: the verify field is put back when no
 * reboot is found, and the component name is cleared only at the end.
 */
#include "cverifycommandexecutor.h"

#include "baselineconstants.h"
#include "boottime.h"
#include "cinterrupteddeploy.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "crizeredsysteminventoryns.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "servicestatus.h"
#include "words.h"

#include <QDir>

#include <stdexcept>

namespace {

// What execute returns when isCommandAllowed refuses the command.
const int kNotAllowed = 14;

} // namespace

// Keeps the addresses of the interface and the adapter, so both must outlive this object; the
// manager and the deregister command are shared.
CVerifyCommandExecutor::CVerifyCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                               CRISAdapter& adapter, QSharedPointer<CCommandExecutor> deregister,
                                               QSharedPointer<CRIZeredServiceManager> manager, bool subCommand)
    : CCommandExecutor(service, silence, &risInterface)
    , m_subCommand(subCommand)
    , mp_verifyInterface(&risInterface)
    , mp_adapter(&adapter)
    , mp_manager(manager)
    , mp_deregister(deregister)
{
    // The other methods use both pointers without a null check, so an object lacking either must
    // not come into being.
    if (!mp_manager || !mp_deregister)
        throw std::runtime_error("The verify command needs a service manager and a deregister command");
}

CVerifyCommandExecutor::~CVerifyCommandExecutor()
{
    mp_deregister.reset();
    mp_manager.reset();
}

// Works on its arguments alone. The record is tested first, so if both times are unreadable the
// answer is RECORD_UNREADABLE. An empty record, for instance, is no valid time and gives that
// answer too.
CVerifyCommandExecutor::RebootCheck CVerifyCommandExecutor::checkReboot(const QString& recordedBootTime,
                                                                        const QDateTime& currentBootTime)
{
    if (!QDateTime::fromString(recordedBootTime, LAST_BOOT_UPTIME_FORMAT).isValid())
        return RECORD_UNREADABLE;
    if (!currentBootTime.isValid())
        return BOOT_TIME_UNREADABLE;
    return rebootedSince(recordedBootTime, currentBootTime) ? REBOOT_DETECTED : NO_REBOOT;
}

// The verify field is examined before the request status. An activated request whose verification
// is done is therefore refused, although its status alone would allow the command.
bool CVerifyCommandExecutor::isCommandAllowed()
{
    const QString status = mp_verifyInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString verify = mp_verifyInterface->getString(RIZERED_NS, VERIFY_TAG);
    KRT_LOG_INFO(QStringLiteral("auto verify value is : %1 \n").arg(verify));
    if (sameWord(verify, VERIFY_DONE)) {
        printUserMessage(QStringLiteral("Verify command is not allowed as verification is already performed"), true,
                         true, MSG_INFO, 0);
        return false;
    }
    if (sameWord(verify, VERIFY_RUNNING)) {
        printUserMessage(QStringLiteral("Verify command is not allowed when verification is in progress"), true, true,
                         MSG_INFO, 0);
        return false;
    }
    if (sameWord(status, REQUEST_STATE_INSTALLED_PENDING_REBOOT) || sameWord(status, REQUEST_STATE_ACTIVATING)
        || sameWord(status, REQUEST_STATE_ACTIVATED))
        return true;
    printUserMessage(QStringLiteral("Current deploy status is %1. Verify command is not allowed").arg(status), true,
                     true, MSG_INFO, 0);
    CInterruptedDeploy::tell(*this, status);
    return false;
}

int CVerifyCommandExecutor::execute()
{
    if (!isCommandAllowed()) {
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postLogsToWDR();
        return kNotAllowed;
    }
    const QString staging = mp_verifyInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    const QString status = mp_verifyInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const int serviceStatus = mp_manager->getServiceStatus();
    const QString mode = mp_verifyInterface->getString(RIZERED_NS, MODE_TAG);
    int result = serviceStatus;

    // An activated request has nothing left to verify. Only the on-demand service is removed;
    // without one, the service status read above is the return value. The verify field and the
    // recorded boot time stay as they are.
    if (sameWord(status, REQUEST_STATE_ACTIVATED)) {
        result = deregisterOnDemand(mode, serviceStatus, result);
        finish();
        return result;
    }

    // Has to be read before the next write replaces it, as restoreVerify needs the old value.
    const QString previous = mp_verifyInterface->getString(RIZERED_NS, VERIFY_TAG);
    if (mp_verifyInterface->setString(RIZERED_NS, VERIFY_TAG, VERIFY_RUNNING) == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("successfully set verify field to verifying"));
    else
        KRT_LOG_INFO(QStringLiteral("Failed to set verify field to verifying"));

    // Both forms read the boot time: it is recorded once verified.
    QDateTime currentBoot;
    // Resets to an invalid time on failure, because checkReboot and markVerified recognise an
    // unreadable boot time by isValid.
    if (!CGlobal::getLastBootTime(currentBoot))
        currentBoot = QDateTime();
    if (m_subCommand) {
        KRT_LOG_INFO(QStringLiteral("Verifying before moving the state to activated"));
    } else if (!rebootDetected(currentBoot)) {
        // The service registered for the verification after the reboot
        // stays: nothing is verified yet.
        KRT_LOG_INFO(QStringLiteral("Could not detect reboot\n"));
        printUserMessage(
            QStringLiteral("Requires reboot to activate some of the components. Use -activate command to reboot"), true,
            true, MSG_INFO, 0);
        // While the field says that verification is running, isCommandAllowed refuses. Without
        // this step the run after the reboot would be turned away.
        restoreVerify(previous);
        // The debranded flag is false here because verify, which determines it, has not run.
        gatherLogs(staging, false);
        finish();
        return RC_FAILURE;
    }
    // Comes after the reboot check, since the service is still needed until then. Its result is
    // replaced by that of verify.
    result = deregisterOnDemand(mode, serviceStatus, result);

    bool debranded = false;
    result = verify(staging, debranded);
    // Runs after a failed verification as well, so the field then says done in both cases and a
    // further verify command is refused while it does.
    markVerified(currentBoot);
    gatherLogs(staging, debranded);
    finish();
    return result;
}

// Acts only when the mode names the on-demand service and the service is registered, running or
// not. In other cases the given result passes through unchanged.
int CVerifyCommandExecutor::deregisterOnDemand(const QString& mode, int status, int result)
{
    if (!mode.contains(SERVICE_MODE_ON_DEMAND_WORD, Qt::CaseInsensitive)
        || (status != SERVICE_RUNNING && status != SERVICE_NOT_RUNNING))
        return result;
    printUserMessage(QStringLiteral("Stopping and deregistering the service used for autoverification"), true, true,
                     MSG_INFO, 0);
    return mp_deregister->execute();
}

bool CVerifyCommandExecutor::rebootDetected(const QDateTime& currentBoot)
{
    const QString recorded = mp_verifyInterface->getString(RIZERED_NS, LAST_BOOT_UPTIME_TAG);
    KRT_LOG_INFO(QStringLiteral("In verify; last boot uptime detected as %1\n").arg(recorded));
    KRT_LOG_INFO(QStringLiteral("In verify; current boot uptime detected as %1\n")
                     .arg(currentBoot.toString(LAST_BOOT_UPTIME_FORMAT)));
    // Both unreadable cases count as no reboot but get their own warning, so the log tells which
    // of the two times was at fault.
    switch (checkReboot(recorded, currentBoot)) {
    case REBOOT_DETECTED:
        KRT_LOG(INFO, QStringLiteral("Current boot uptime is more than last boot uptime; Reboot detected"),
                CLogger::CATEGORY_SERVICE);
        return true;
    case RECORD_UNREADABLE:
        KRT_LOG_WARN(QStringLiteral("The recorded boot time %1 is no time of the form %2; no reboot can be detected")
                         .arg(recorded, LAST_BOOT_UPTIME_FORMAT));
        return false;
    case BOOT_TIME_UNREADABLE:
        KRT_LOG_WARN(QStringLiteral("The current boot time could not be read; no reboot can be detected"));
        return false;
    case NO_REBOOT:
        break;
    }
    return false;
}

void CVerifyCommandExecutor::restoreVerify(const QString& previous)
{
    if (mp_verifyInterface->setString(RIZERED_NS, VERIFY_TAG, previous) == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("successfully reset the verify field to %1").arg(previous));
    else
        KRT_LOG_INFO(QStringLiteral("Failed to reset the verify field to %1").arg(previous));
}

// Returns the outcome code and sets debranded, which the caller needs for the logs. The flag must
// be known first because the adapter is built with it.
int CVerifyCommandExecutor::verify(const QString& staging, bool& debranded)
{
    debranded = CZKBXMAdapter::isBXMDebranded(staging);
    CZKBXMAdapter adapter(staging, staging, *mp_verifyInterface, *mp_adapter, false, debranded);
    if (!stagingComplete(adapter, staging)) {
        KRT_LOG_WARN(QStringLiteral("Activation failed due to missing BXM files\n"));
        const RetCode written =
            setStatusAndMessageID(REQUEST_STATE_ACTIVATE_FAILED, RC_ACTIVATION_FAILED_MISSING_FILES, {}, false);
        // A failed status write takes precedence over the finding itself, here and in the two
        // recording methods.
        return written != RC_SUCCESS ? int(written) : int(RC_ACTIVATION_FAILED_MISSING_FILES);
    }
    KRT_LOG_INFO(QStringLiteral("Required BXM files and components are present\n"));
    // The tool's own verification is run for the debranded form only. The other form passes once
    // the staging directory is complete, and recordActivated is told that nothing was verified.
    if (debranded && adapter.verify() != RC_SUCCESS)
        return recordNotVerified(adapter);
    return recordActivated(adapter, debranded);
}

// The request, its additional ids and the inventory say what the
// verification found, and the console why it failed.
int CVerifyCommandExecutor::recordNotVerified(CZKBXMAdapter& adapter)
{
    KRT_LOG_WARN(QStringLiteral("Activation failed because some installed component versions have not been "
                                "effected \n"));
    // The inventory is marked before the status is written, so the marks are made even if that
    // write fails and the method returns early.
    recordNotInEffect(adapter);
    const RetCode written =
        setStatusAndMessageID(REQUEST_STATE_ACTIVATE_FAILED, RC_ACTIVATION_FAILED, {RC_ACTIVATION_FAILED}, false);
    if (written != RC_SUCCESS)
        return written;
    // A problem with running the tool is shown in preference to one from its report.
    printUserMessage(adapter.runProblem().isEmpty() ? adapter.reportProblem() : adapter.runProblem(), true, true,
                     MSG_ERROR, 0);
    printUserMessage(QStringLiteral("Verification failed"), true, true, MSG_INFO, 0);
    return RC_ACTIVATION_FAILED;
}

void CVerifyCommandExecutor::recordNotInEffect(CZKBXMAdapter& adapter)
{
    CRIZeredSystemInventoryNS inventory;
    // An inventory that could not be read must not be written back, and one in which
    // markNotInEffect reports nothing is left alone.
    if (mp_verifyInterface->getRIZeredSystemInventoryNS(inventory) != RC_SUCCESS || !adapter.markNotInEffect(inventory))
        return;
    if (mp_verifyInterface->setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to update the System Inventory name space after the verification\n"));
}

// Every check runs, so that the log names each that failed.
bool CVerifyCommandExecutor::stagingComplete(CZKBXMAdapter& adapter, const QString& staging)
{
    // The empty path is tested apart because QDir takes it for the current directory, which would
    // pass as existing.
    const bool folderThere = !staging.isEmpty() && QDir(staging).exists();
    CRIZeredSystemInventoryNS inventory;
    // Starts pessimistic: if the inventory cannot be read, the components count as missing.
    bool componentsMissing = true;
    if (mp_verifyInterface->getRIZeredSystemInventoryNS(inventory) == RC_SUCCESS) {
        QStringList exclusions;
        // After a completed self-update the program's own component is left out of the comparison.
        // Its name comes from the tag that finish clears, so finish must not run earlier.
        if (sameWord(mp_verifyInterface->getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG), SELF_UPDATE_STATUS_COMPLETED))
            exclusions << mp_verifyInterface->getString(RIZERED_NS, KRT_COMP_NAME_TAG);
        componentsMissing = adapter.compareComponents(inventory, exclusions);
    }
    // The results are stored first and combined afterwards; calling the checks inside the final
    // expression would stop at the first failure.
    const bool toolFilesMissing = adapter.compareZKBXMFiles();
    const bool versionFails = adapter.checkZKBXMVersion() != RC_SUCCESS;
    return folderThere && !componentsMissing && !toolFilesMissing && !versionFails;
}

int CVerifyCommandExecutor::recordActivated(CZKBXMAdapter& adapter, bool verified)
{
    if (mp_verifyInterface->setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, REQUEST_STATE_ACTIVATED) == RC_SUCCESS)
        KRT_LOG(INFO, QStringLiteral("State successfully set to %1").arg(REQUEST_STATE_ACTIVATED),
                CLogger::CATEGORY_SERVICE);
    // Inventory problems are reported but do not change the result; only the status write below
    // decides it.
    updateInventory(adapter, verified);
    const RetCode written = setStatusAndMessageID(REQUEST_STATE_ACTIVATED, RC_COMMAND_SUCCESS, {}, false);
    if (written != RC_SUCCESS)
        return written;
    printUserMessage(QStringLiteral("Verification successful"), true, true, MSG_INFO, 0);
    return RC_COMMAND_SUCCESS;
}

void CVerifyCommandExecutor::updateInventory(CZKBXMAdapter& adapter, bool verified)
{
    CRIZeredSystemInventoryNS inventory;
    if (mp_verifyInterface->getRIZeredSystemInventoryNS(inventory) != RC_SUCCESS) {
        printUserMessage(QStringLiteral("Failed to update activation results"), true, true, MSG_ERROR, 0);
        KRT_LOG_ERROR(QStringLiteral("Failed to read the System Inventory name space\n"));
        return;
    }
    // The adapter is told the opposite of verified. If it fails, the stored inventory stays
    // untouched.
    if (adapter.updateActivationResults(inventory, !verified) != RC_SUCCESS)
        return;
    if (mp_verifyInterface->setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to update the System Inventory name space after activation\n"));
}

void CVerifyCommandExecutor::markVerified(const QDateTime& currentBoot)
{
    if (mp_verifyInterface->setString(RIZERED_NS, VERIFY_TAG, VERIFY_DONE) == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("successfully set verify field to noverify\n"));
    // An empty record would lose the boot that the next activation compares with.
    if (!currentBoot.isValid()) {
        KRT_LOG_WARN(
            QStringLiteral("The current boot time could not be read; %1 is left as it is").arg(LAST_BOOT_UPTIME_TAG));
        return;
    }
    // Must use the same format that checkReboot parses, or the next run would find the record
    // unreadable.
    mp_verifyInterface->setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, currentBoot.toString(LAST_BOOT_UPTIME_FORMAT));
}

// Does nothing unless saving logs is switched on in the settings. The archive path that comes back
// is not used.
void CVerifyCommandExecutor::gatherLogs(const QString& staging, bool debranded)
{
    if (!mp_verifyInterface->getBool(RIZERED_SETTINGS_NS, SAVE_LOGS_TAG))
        return;
    QString archive;
    CZKBXMAdapter::gatherLogs(VERIFY_LOGS_PREFIX, true, true, staging, archive, false, debranded);
}

// Ends each run of execute that was allowed. The component name is cleared so that it does not
// carry over into a later run.
void CVerifyCommandExecutor::finish()
{
    mp_verifyInterface->setString(RIZERED_NS, KRT_COMP_NAME_TAG, QString());
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
}
