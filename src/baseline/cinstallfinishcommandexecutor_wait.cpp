// The deploy-finish command's wait for a tool run that a deploy left behind,
// the old staging folder's lock, and the end of the program's self-update.
#include "cinstallfinishcommandexecutor.h"

#include "baselineconstants.h"
#include "cinstallcommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "cstoprequest.h"
#include "ctoolrun.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logmacro.h"
#include "plainfilename.h"

#include <QDir>
#include <QFileInfo>

// Every outcome except a stop reaches the cleanup at the end, so a run that was never started,
// timed out, or ended with or without its report is closed here once. A stop returns early with
// the record intact, and the next call waits for the same pid again.
RetCode CInstallFinishCommandExecutor::waitForBXMAndFinalize()
{
    // Read before the cleanup below clears the flag, because the log gathering at the end still
    // has to know whether this was a self-update.
    const bool selfUpdate = mp_interface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    const qint64 pid = mp_interface->getInteger(RIZERED_NS, ZKBXM_PID_TAG);
    const bool debranded = CZKBXMAdapter::isBXMDebranded(mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG));
    const int limitMs = m_offline ? OFFLINE_WAIT_LIMIT_MS : WAIT_LIMIT_MS;

    RetCode result = RC_FAILURE;
    // Zero and negative values mean that no process was recorded, so there is nothing to wait for
    // or to probe.
    if (pid < 1) {
        // The deploy was cut off before its tool started.
        print(QStringLiteral("Invalid BXM pid found"), true, MSG_ERROR);
        result = failInterruptedDeploy(QStringLiteral("The deploy ended before the update-manager tool started"));
    } else if (!waitForTool(pid, limitMs)) {
        // The tool runs on: its request and record stay for the next start.
        if (CStopRequest::requested()) {
            // waitForTool() gives false for a stop as well as for a passed limit, so the stop is
            // asked about again here. Without this branch a stop would be handled as a timeout and
            // the run's record cleared.
            KRT_LOG_INFO(TOOL_WAIT_STOPPED.arg(pid));
            return RC_FAILURE;
        }
        result = CInstallCommandExecutor::updateBXMTimeOut(this, debranded);
    } else {
        KRT_LOG_INFO(QStringLiteral("BXM process finished"));
        // Done before the report is looked for, so the lock goes whether or not the tool left one.
        // A failure is only logged and does not change the result.
        removeStagingDirectoryLock();
        // The post-processing is called only when the report exists. A tool that ended without one
        // counts as an interrupted deploy, even though its process finished within the limit.
        if (QFileInfo::exists(CZKBXMAdapter::getPathToInstallDetailsXML(debranded)))
            result = CInstallCommandExecutor::postBXMExecute(this, *mp_interface, *mp_adapter, m_offline, m_serviceMode,
                                                             m_rebootAfterDeploy, m_registerCommand, m_rebootCommand,
                                                             m_verifyCommand);
        else
            result = failInterruptedDeploy(
                QStringLiteral("The update-manager tool of the deploy ended without its install-details report %1")
                    .arg(CZKBXMAdapter::getPathToInstallDetailsXML(debranded)));
    }

    mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    CToolRun::clear(*mp_interface);
    if (selfUpdate && mp_interface->getBool(RIZERED_SETTINGS_NS, SAVE_LOGS_TAG))
        gatherSelfUpdateLogs(debranded);
    return result;
}

// Gives RC_RECOVERY_DEPLOY_FAILED when the failed state was recorded, otherwise the error of the
// write, so the caller can tell that the request may still carry its old status.
RetCode CInstallFinishCommandExecutor::failInterruptedDeploy(const QString& cause)
{
    // The cause is told whether or not the result could be written.
    const RetCode written = setStatusAndMessageID(REQUEST_STATE_INSTALL_FAILED, RC_RECOVERY_DEPLOY_FAILED, {}, false);
    print(QStringLiteral("%1; the deployment failed").arg(cause), true, MSG_ERROR);
    return written != RC_SUCCESS ? written : RC_RECOVERY_DEPLOY_FAILED;
}

// The timer starts before the first probe; a tool that ends only after the
// limit counts as timed out. A stop ends the wait at the next probe.
bool CInstallFinishCommandExecutor::waitForTool(qint64 pid, int limitMs)
{
    const qint64 start = CGlobal::clock().steadyMs();
    // The comparison is strict, so an elapsed time equal to the limit is already too long. With 10
    // s between probes, the 6 h limit allows about 2160 sleeps and the 1 h offline limit about
    // 360.
    const auto withinLimit = [&]() { return CGlobal::clock().steadyMs() - start < limitMs; };
    KRT_LOG_INFO(QStringLiteral("Check for BXM PID %1").arg(pid));
    if (CToolRun::isRunning(pid))
        print(QStringLiteral("Deployment in progress..."), false, MSG_INFO);
    // A tool that is already gone causes no sleep at all. The limit is tested only between sleeps,
    // so the wait can overrun it by about one poll: at 21595000 ms one more sleep starts, and the
    // loop ends near 21605000 ms.
    while (CToolRun::isRunning(pid) && withinLimit() && !CStopRequest::requested()) {
        KRT_LOG_INFO(QStringLiteral("Waiting for BXM to exit"));
        CGlobal::timeToWait(POLL_MS);
        print(QStringLiteral("."), false, MSG_INFO);
    }
    // Asked afresh instead of remembering why the loop ended. A tool that exits during the last,
    // overrunning sleep gives false, and so does one that exits while a stop is requested.
    return withinLimit() && !CStopRequest::requested();
}

void CInstallFinishCommandExecutor::gatherSelfUpdateLogs(bool debranded)
{
    QString archive;
    CZKBXMAdapter::gatherLogs(ZKBXM_OPERATION_DEPLOY, true, true,
                              mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG), archive, false, debranded);
}

// An immutable file cannot be changed, renamed or deleted even by root, so the attribute must go
// before anything else can work in that folder. The method returns nothing, and callers carry on
// when it fails.
void CInstallFinishCommandExecutor::removeStagingDirectoryLock()
{
    if (!QFileInfo(OLD_STAGING_DIRECTORY).isDir()) {
        KRT_LOG_INFO(QStringLiteral("Old staging directory is not present"));
        return;
    }
    // This text is only for the log. The program below gets its arguments as a list, so a path
    // with a space in it would stay one argument.
    const QString command = QStringLiteral("%1 %2").arg(QStringLiteral("chattr -R -i "), OLD_STAGING_DIRECTORY);
    KRT_LOG_INFO(QStringLiteral("Removing the lock created on zkkrt staging directory using %1").arg(command));
    // The same arguments as the line, without a shell.
    const int status = CGlobal::executeProgram(
        CHATTR_PROGRAM, {QStringLiteral("-R"), QStringLiteral("-i"), OLD_STAGING_DIRECTORY}, true);
    KRT_LOG_INFO(status == 0 ? QStringLiteral("zkkrt staging directory lock successfully removed")
                             : QStringLiteral("Could not remove zkkrt staging directory lock"));
}

// The update mode is tested before anything is written, so a queued update finds the self-update
// flag as it was. After that test the flag is cleared and the package deletion attempted in every
// case, even when the inventory could not be read or written.
void CInstallFinishCommandExecutor::finalizeSelfUpdate()
{
    // A queued update began meanwhile: the self-update stays marked for it.
    if (mp_interface->checkUpdateMode() == RC_QUEUED_UPDATE_IN_PROGRESS) {
        KRT_LOG_INFO(QStringLiteral("KRT is in the queued-update mode; the self-update flag stays set"));
        return;
    }
    CRIZeredSystemInventoryNS inventory;
    if (mp_interface->getRIZeredSystemInventoryNS(inventory) != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Failed to read the System Inventory name space"));
    } else {
        bool number = false;
        // Here 1 means success and 0 does not. Text that is no number gives 0 with the flag false,
        // so it counts as a failure. The flag may be read only after toInt() has filled it, which
        // the order around the && ensures.
        const bool succeeded = m_returnCode.toInt(&number, 10) == 1 && number;
        if (succeeded) {
            mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
            mp_interface->setString(RIZERED_NS, SELF_UPDATE_STATUS_TAG, SELF_UPDATE_STATUS_COMPLETED);
        } else {
            KRT_LOG_INFO(QStringLiteral("KRT installation failed"));
        }
        updateKRTStatus(inventory, succeeded);
        if (mp_interface->setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS) {
            print(QStringLiteral("Failed to update deploy results"), true, MSG_INFO);
            KRT_LOG_ERROR(QStringLiteral("Failed to update the KRT deployment result in System Inventory namespace"));
        }
    }
    // Also reached after a failed installation, so this status says that the self-update is over,
    // not that it worked. The outcome itself is in the component's deployment result.
    mp_interface->setString(RIZERED_NS, SELF_UPDATE_STATUS_TAG, SELF_UPDATE_STATUS_COMPLETED);
    mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    deleteOwnPackage();
}

// The name comes from a page others write: only a file of the staging
// folder itself is deleted.
void CInstallFinishCommandExecutor::deleteOwnPackage()
{
    const QString name = mp_interface->getString(RIZERED_NS, KRT_COMP_NAME_TAG);
    if (!isPlainFileName(name)) {
        KRT_LOG_ERROR(QStringLiteral("Not deleting the KRT package \"%1\": only a plain file name of the staging "
                                     "directory is deleted")
                          .arg(name));
        return;
    }
    const QString staging = mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    // absoluteFilePath() returns an absolute name unchanged and does not resolve "..", so the name
    // test above is what keeps the deletion inside the staging folder.
    CGlobal::deleteFile(QDir(staging).absoluteFilePath(name));
}

// Both early returns leave the inventory as it was read. The caller cannot tell, and writes it
// back all the same.
void CInstallFinishCommandExecutor::updateKRTStatus(CRIZeredSystemInventoryNS& inventory, bool success)
{
    KRT_LOG_INFO(QStringLiteral("In CInstallFinishCommandExecutor::updateKRTStatus()"));
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> components = inventory.ghl(INVENTORY_COMPONENTS, ok);
    if (components.isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("Component inventory is empty"));
        return;
    }
    // An empty name would match every component.
    const QString name = mp_interface->getString(RIZERED_NS, KRT_COMP_NAME_TAG);
    if (name.isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("KRT component name is empty"));
        return;
    }
    for (const QSharedPointer<CHIntent>& component : components) {
        // A case-sensitive substring test: the name "a.bin" also matches "dir/a.bin". The loop
        // goes on after a match, so several components can be updated.
        if (!component->gs(INVENTORY_FILE_NAME, ok).contains(name))
            continue;
        // Both versions are read before either is changed. With "1.0" installed and "2.0" in the
        // baseline, success leaves "1.0" as the previous version and "2.0" as the installed one.
        const QString installed = component->gs(INVENTORY_INSTALLED_VERSION, ok);
        const QString baseline = component->gs(INVENTORY_VERSION_IN_BASELINE, ok);
        if (success) {
            component->amm(INVENTORY_PREVIOUS_VERSION, installed.isEmpty() ? BXM_NOT_INSTALLED : installed);
            component->amm(INVENTORY_INSTALLED_VERSION, baseline);
        } else {
            component->amm(INVENTORY_INSTALLED_VERSION, QString());
        }
        // The reports store a word here; a member of another type would
        // refuse the number.
        component->removeMember(INVENTORY_DEPLOYMENT_RESULT);
        // The inventory counts the other way round from the command line: 0 is success and 1
        // failure here, while a return code of 1 meant success.
        if (!component->amm(INVENTORY_DEPLOYMENT_RESULT, success ? 0 : 1))
            KRT_LOG_ERROR(QStringLiteral("Failed to set the deployment result of %1")
                              .arg(component->gs(INVENTORY_FILE_NAME, ok)));
    }
    inventory.amm(INVENTORY_COMPONENTS, components, false);
}
