// The deploy completion: after the tool's deployment run, the settings are
// restored if the run removed the namespace, the install-details report goes
// into the system inventory, and the outcome decides between activating,
// verifying now and waiting for a reboot. The deploy-finish command calls
// these with itself as reporter.
#include "cinstallcommandexecutor.h"

#include "baselineconstants.h"
#include "constants.h"
#include "crecoveryoperations.h"
#include "crisinterface.h"
#include "crizeredreport.h"
#include "crizeredsysteminventoryns.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

void printInfo(CCommandExecutor* reporter, const QString& message)
{
    reporter->printUserMessage(message, true, true, CCommandExecutor::MSG_INFO, 0);
}

void logOfflineActivation()
{
    KRT_LOG_INFO(QStringLiteral("Deploy finished, putting the F/W deployment status to ACTIVATED since Mode is "
                                "Offline"));
}

} // namespace

// Clears the message after printing, so one variable can serve several steps in turn. In
// finishRebootNeeded the registration step may leave it untouched; without the clearing, the
// status hint would then be printed twice.
void CInstallCommandExecutor::show(CCommandExecutor* reporter, QString& message)
{
    if (!message.isEmpty())
        printInfo(reporter, message);
    message.clear();
}

// Turns the outcome of the tool's run into a request state and a return code. The outcome comes
// from updateDeployResults, which reads the run's report, and not from a code passed in, so the
// method also serves a caller that did not start the run itself.
RetCode CInstallCommandExecutor::postBXMExecute(CCommandExecutor* reporter, CRISInterface& risInterface,
                                                CRISAdapter& risAdapter, bool offline, bool serviceMode,
                                                bool rebootAfterDeploy,
                                                QSharedPointer<CCommandExecutor> registerCommand,
                                                QSharedPointer<CCommandExecutor> rebootCommand,
                                                QSharedPointer<CCommandExecutor> verifyCommand)
{
    // Comes first because the staging directory just below, and the settings read by the later
    // steps, must come from a namespace that is in place again.
    CRecoveryOperations::instance().restoreProvider(serviceMode, risInterface, risAdapter, offline);
    const QString stagingDirectory = risInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    QString message;
    // The message carries trouble with the report or the inventory, while kind alone picks the
    // branch. A failed inventory write therefore shows a message but still lets a deployed run
    // finish as deployed.
    const RetCode kind = updateDeployResults(stagingDirectory, offline, risInterface, risAdapter, message);
    show(reporter, message);
    // A run that found nothing to update is finished like one that deployed, including the
    // verification when online.
    if (kind == RUN_DEPLOYED || kind == RUN_UP_TO_DATE)
        return finishDeployed(reporter, risInterface, risAdapter, offline, stagingDirectory, verifyCommand);
    if (kind == RUN_REBOOT_REQUIRED)
        return finishRebootNeeded(reporter, risInterface, risAdapter, offline, rebootAfterDeploy, stagingDirectory,
                                  registerCommand, rebootCommand);
    // Every other kind ends here, RC_FAILURE from an unreadable report included. The tool's
    // branding in the staging directory selects which of the two failure codes is stored.
    const RetCode failed = setDeployFailed(reporter, CZKBXMAdapter::isBXMDebranded(stagingDirectory));
    // The failed path waits as well, after the state is set, so that an offline client has time to
    // read the failure.
    if (offline)
        waitForOffline(risInterface);
    return failed;
}

// Marks the inventory entries through updateActivationResults and prints its message, if there is
// one. The result is not handed back, so the caller's request state does not depend on it.
void CInstallCommandExecutor::activateOffline(CCommandExecutor* reporter, CRISInterface& risInterface,
                                              CRISAdapter& risAdapter, const QString& stagingDirectory)
{
    logOfflineActivation();
    QString message;
    updateActivationResults(stagingDirectory, risInterface, risAdapter, message);
    show(reporter, message);
}

// Finishes a run that needs no reboot. Offline it is set to activated without verification; online
// the state goes through ACTIVATING and the verify command decides between ACTIVATED and
// ACTIVATE_FAILED.
RetCode CInstallCommandExecutor::finishDeployed(CCommandExecutor* reporter, CRISInterface& risInterface,
                                                CRISAdapter& risAdapter, bool offline, const QString& stagingDirectory,
                                                QSharedPointer<CCommandExecutor> verifyCommand)
{
    if (offline) {
        activateOffline(reporter, risInterface, risAdapter, stagingDirectory);
        // The state is set before the wait, because the wait exists to let the client read the
        // results. The code of this write is kept across it and returned.
        const RetCode written = reporter->setStatusAndMessageID(REQUEST_STATE_ACTIVATED, RC_COMMAND_SUCCESS, {}, false);
        waitForOffline(risInterface);
        return written;
    }
    // Set before the verify command runs, so that a reader of the state during verification sees
    // work in progress.
    reporter->setStatusAndMessageID(REQUEST_STATE_ACTIVATING, RC_COMMAND_SUCCESS, {}, false);
    KRT_LOG_INFO(QStringLiteral("reboot not required"));
    KRT_LOG_INFO(QStringLiteral("verifying before moving the state to activated"));
    printInfo(reporter, QStringLiteral("Deployment successful"));
    QString message;
    printStatusToFile(risInterface, risAdapter, message);
    show(reporter, message);
    // The verify command's code is compared with RC_COMMAND_SUCCESS, the status writes with
    // RC_SUCCESS. Keep the two constants apart when changing these checks.
    const RetCode verified = RetCode(verifyCommand->execute());
    if (verified == RC_COMMAND_SUCCESS) {
        const RetCode written = reporter->setStatusAndMessageID(REQUEST_STATE_ACTIVATED, RC_COMMAND_SUCCESS, {}, false);
        // A failed status write takes precedence over the verification: if verification succeeds
        // but ACTIVATED cannot be set, the caller receives the write's code.
        return written != RC_SUCCESS ? written : RC_COMMAND_SUCCESS;
    }
    // The verification's own code goes into the status as the message ID, while the caller gets
    // the general RC_ACTIVATION_FAILED.
    const RetCode written = reporter->setStatusAndMessageID(REQUEST_STATE_ACTIVATE_FAILED, verified, {}, false);
    return written != RC_SUCCESS ? written : RC_ACTIVATION_FAILED;
}

// Finishes a run whose changes need a reboot. Once the state is set, it records the boot time,
// writes the report, registers the verification service if needed and starts the reboot if asked
// to.
RetCode CInstallCommandExecutor::finishRebootNeeded(CCommandExecutor* reporter, CRISInterface& risInterface,
                                                    CRISAdapter& risAdapter, bool offline, bool rebootAfterDeploy,
                                                    const QString& stagingDirectory,
                                                    QSharedPointer<CCommandExecutor> registerCommand,
                                                    QSharedPointer<CCommandExecutor> rebootCommand)
{
    if (offline)
        activateOffline(reporter, risInterface, risAdapter, stagingDirectory);
    // Offline the request counts as activated at once, even though the tool asked for a reboot;
    // online it stays pending until after the reboot.
    const QString state = offline ? REQUEST_STATE_ACTIVATED : REQUEST_STATE_INSTALLED_PENDING_REBOOT;
    RetCode result = reporter->setStatusAndMessageID(state, RC_COMMAND_SUCCESS, {}, false);
    // The follow-up steps depend on the state being set. If that fails, no boot time is saved, no
    // service is registered and no reboot is started, and the write's code is returned.
    if (result == RC_SUCCESS) {
        // Must precede the reboot command: the value to keep is the boot time of the session in
        // which the deployment ran.
        setLastRebootTime(risInterface);
        printInfo(reporter, QStringLiteral("Deployment successful"));
        printInfo(reporter, QStringLiteral("Reboot required"));
        QString message;
        printStatusToFile(risInterface, risAdapter, message);
        show(reporter, message);
        // Decides by the request status in the settings, so it has to come after the state was set
        // above, and before the reboot.
        registerServiceForVerification(risInterface, message, registerCommand);
        show(reporter, message);
        // With a reboot requested, the reboot command's code becomes the result of the whole
        // completion; otherwise the deployment is reported as successful.
        result = rebootAfterDeploy ? RetCode(rebootCommand->execute()) : RC_COMMAND_SUCCESS;
    }
    if (offline)
        waitForOffline(risInterface);
    return result;
}

// Returns the kind of outcome the adapter finds in the run's report and fills message when the
// results could not be read or stored. A failed store does not change the returned kind.
RetCode CInstallCommandExecutor::updateDeployResults(QString stagingDirectory, bool offline,
                                                     CRISInterface& risInterface, CRISAdapter& risAdapter,
                                                     QString& message)
{
    CZKBXMAdapter adapter(stagingDirectory, stagingDirectory, risInterface, risAdapter, offline,
                          CZKBXMAdapter::isBXMDebranded(stagingDirectory));
    CRIZeredSystemInventoryNS inventory;
    bool readFailed = false;
    // A direct deploy does not read the stored inventory: the adapter starts from an empty one and
    // the result is written back below. Otherwise the stored inventory is read first and updated.
    if (!risInterface.getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG))
        readFailed = risInterface.getRIZeredSystemInventoryNS(inventory) != RC_SUCCESS;
    // Called even if the inventory could not be read, because its return value is what the caller
    // branches on. After a failed read the inventory object is not written back, so incomplete
    // content does not replace the stored one.
    const RetCode kind = RetCode(adapter.updateDeployResults(inventory));
    KRT_LOG_INFO(QStringLiteral("Return code from BXM %1\n").arg(int(kind)));
    if (!readFailed) {
        if (kind == RC_FAILURE) {
            // What kept the report from being read is the cause to name.
            message = adapter.reportProblem().isEmpty() ? QStringLiteral("Failed to update deploy results")
                                                        : adapter.reportProblem();
            KRT_LOG_ERROR(QStringLiteral("Failed to update the System Inventory name space after deploy\n"));
        } else if (risInterface.setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS) {
            message = QStringLiteral("Failed to update deploy results");
            KRT_LOG_ERROR(QStringLiteral("Failed to update the deployment result in System Inventory namespace\n"));
        }
    }
    // The logger pointer can be null, so it is tested before the logs are posted.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    return kind;
}

// Unlike updateDeployResults, this stops at a failed read, since there are then no entries to
// mark. Only that failure fills message; a failure of the adapter or of the write is told by the
// return code.
RetCode CInstallCommandExecutor::updateActivationResults(QString stagingDirectory, CRISInterface& risInterface,
                                                         CRISAdapter& risAdapter, QString& message)
{
    CZKBXMAdapter adapter(stagingDirectory, stagingDirectory, risInterface, risAdapter, false, false);
    CRIZeredSystemInventoryNS inventory;
    const RetCode read = risInterface.getRIZeredSystemInventoryNS(inventory);
    if (read != RC_SUCCESS) {
        message = QStringLiteral("Failed to update activation results");
        KRT_LOG_ERROR(QStringLiteral("Failed to read the System Inventory name space\n"));
        return read;
    }
    RetCode result = RetCode(adapter.updateActivationResults(inventory, false));
    // The inventory is written back only after the adapter has updated it successfully, so a
    // failed update leaves the stored one as it was.
    if (result == RC_SUCCESS) {
        result = risInterface.setRIZeredSystemInventoryNS(inventory);
        if (result != RC_SUCCESS)
            KRT_LOG_ERROR(QStringLiteral("Failed to update the System Inventory name space after activation\n"));
    }
    return result;
}

QString CInstallCommandExecutor::deployResultsPath()
{
    return QDir(CGlobal::g_engineTmpDir.absoluteFilePath(GATHERLOGS_ARCHIVE_DIR)).absolutePath() + QLatin1Char('/')
           + DEPLOY_RESULTS_FILE;
}

// Writes the results report and puts a hint for the user into message. The message is set in both
// cases, with the path only if the file is there, so it is not a sign of failure.
void CInstallCommandExecutor::printStatusToFile(CRISInterface& risInterface, CRISAdapter& risAdapter, QString& message)
{
    const QString path = deployResultsPath();
    // The logs folder may not have been made yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block ends the report object's life before the file's existence is tested
        // below.
        CRIZeredReport report(risInterface, risAdapter, path, true);
        report.printResults(false);
    }
    message = QFileInfo::exists(path)
                  ? QStringLiteral("For more details use krt -status command or review %1").arg(path)
                  : QStringLiteral("For more details use krt -status command");
}

// Without a boot time nothing is written: an empty record would read as no
// reboot ever recorded.
void CInstallCommandExecutor::setLastRebootTime(CRISInterface& risInterface)
{
    QDateTime bootTime;
    // Both tests are needed for the rule above: the call may fail, or it may succeed with a date
    // that is not valid and would format to an empty string.
    if (!CGlobal::getLastBootTime(bootTime) || !bootTime.isValid()) {
        KRT_LOG_ERROR(QStringLiteral("Unable to read the host's last boot time; LastBootUptime is not saved\n"));
        return;
    }
    // Whoever parses the saved text has to use the same LAST_BOOT_UPTIME_FORMAT.
    const QString text = bootTime.toString(LAST_BOOT_UPTIME_FORMAT);
    KRT_LOG_INFO(QStringLiteral("Last boot uptime detected as %1. Saving it in RIS\n").arg(text));
    risInterface.setString(RIZERED_NS, LAST_BOOT_UPTIME_TAG, text);
}

// The mode only has to contain the on-demand word, so a text combining several modes passes, while
// the verify setting and the status must match as a whole. Case is ignored throughout. With
// on-demand mode, automatic verification and a pending reboot the answer is true; with status
// ACTIVATED it is false.
bool CInstallCommandExecutor::needsRegistration(const QString& mode, const QString& verify,
                                                const QString& requestStatus)
{
    return mode.contains(MODE_ONDEMAND, Qt::CaseInsensitive) && verify.compare(VERIFY_AUTO, Qt::CaseInsensitive) == 0
           && (requestStatus.compare(REQUEST_STATE_INSTALLED_PENDING_REBOOT, Qt::CaseInsensitive) == 0
               || requestStatus.compare(REQUEST_STATE_ACTIVATING, Qt::CaseInsensitive) == 0);
}

void CInstallCommandExecutor::registerServiceForVerification(CRISInterface& risInterface, QString& message,
                                                             QSharedPointer<CCommandExecutor> registerCommand)
{
    const QString verify = risInterface.getString(RIZERED_NS, VERIFY_TAG);
    const QString mode = risInterface.getString(RIZERED_NS, MODE_TAG);
    const QString requestStatus = risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    KRT_LOG_INFO(QStringLiteral("auto verify is :%1 \n").arg(verify));
    KRT_LOG_INFO(QStringLiteral("status is :%1 \n").arg(requestStatus));
    if (!needsRegistration(mode, verify, requestStatus))
        return;
    // Announces the attempt and is printed by the caller after the command has run. When no
    // registration is needed, message stays as it was passed in.
    message = QStringLiteral("Registering KRT service for autoVerification");
    if (registerCommand->execute() == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Successfully installed the service"));
}

// Blocks the calling thread for the configured time. The setting is in seconds and the sleep takes
// milliseconds, so 30 becomes 30000; zero or a negative value means no wait.
void CInstallCommandExecutor::waitForOffline(CRISInterface& risInterface)
{
    const int seconds = risInterface.getInteger(RIZERED_SETTINGS_NS, WAIT_TIME_IN_SECONDS_TAG);
    KRT_LOG_INFO(QStringLiteral("Waiting for %1 seconds for the client to read system inventory results").arg(seconds));
    if (seconds > 0)
        CGlobal::sleep(seconds * 1000);
}

// Sets the failed state with the code that fits the tool's branding and returns that code. If the
// state cannot be set, the write's code is returned instead and the failure line is not printed.
RetCode CInstallCommandExecutor::setDeployFailed(CCommandExecutor* reporter, bool debranded)
{
    const RetCode code = debranded ? RC_BXM_DEPLOYMENT_FAILED : RC_ZKBXM_DEPLOYMENT_FAILED;
    const RetCode written = reporter->setStatusAndMessageID(REQUEST_STATE_INSTALL_FAILED, code, {}, false);
    if (written != RC_SUCCESS)
        return written;
    reporter->printUserMessage(QStringLiteral("Deployment Failed"), true, true, CCommandExecutor::MSG_ERROR, 0);
    return code;
}

// The counterpart of postBXMExecute for a run with a known problem: settings are restored and the
// failure is set, but no report is read and the inventory is not touched. The user sees the cause
// first and the general failure line after it.
RetCode CInstallCommandExecutor::failRun(CCommandExecutor* reporter, CRISInterface& risInterface,
                                         CRISAdapter& risAdapter, bool offline, bool serviceMode, const QString& cause)
{
    CRecoveryOperations::instance().restoreProvider(serviceMode, risInterface, risAdapter, offline);
    reporter->printUserMessage(cause, true, true, CCommandExecutor::MSG_ERROR, 0);
    // The staging directory is read only now, after the restore, because the run may have removed
    // the namespace holding it.
    const RetCode failed = setDeployFailed(
        reporter, CZKBXMAdapter::isBXMDebranded(risInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG)));
    if (offline)
        waitForOffline(risInterface);
    return failed;
}

// Reports the timeout and sets the failed state, without restoring settings or waiting for an
// offline client. The six hours are fixed text here and do not follow a change of the actual
// limit.
RetCode CInstallCommandExecutor::updateBXMTimeOut(CCommandExecutor* reporter, bool debranded)
{
    reporter->printUserMessage(QStringLiteral("BXM process is still running after 6 hour; timeout happened"), true,
                               true, CCommandExecutor::MSG_ERROR, 0);
    return setDeployFailed(reporter, debranded);
}
