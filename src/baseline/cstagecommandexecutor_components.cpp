// The component phase of the staging flow: the package download and its
// verification, the baseline version, the tool's stage (inventory) run within
// what is left of the budget, the applicable packages in the staging folder,
// the final request state and the system inventory.
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logmacro.h"
#include "plainfilename.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Stage results of the tool that mean success.
const int kStageSucceeded = 2;
// The range is inclusive at both ends: 2, 3 and 4 pass, while 1 and 5 take the failure branch of
// runComponentPhase.
const int kStageSucceededLast = 4;

bool stageSucceeded(int stageResult)
{
    return stageResult >= kStageSucceeded && stageResult <= kStageSucceededLast;
}

void logDeleteFailure(const QString& what)
{
    KRT_LOG_ERROR(QStringLiteral("Failed to delete %1.").arg(what));
}

} // namespace

// Entered only after stageFromMedium succeeded, so the tool adapter exists and the folders are
// set. The steps hand their outcome on through run.result; a false return from downloadStep means
// it is already recorded.
void CStageCommandExecutor::runComponentPhase(StageRun& run)
{
    const bool directDeploy = mp_interface->getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG);
    if (!downloadStep(run, directDeploy))
        return;
    recordBaselineVersion(run);

    bool selfUpdate = false;
    QString selfUpdateName;
    const int stageResult = stageStep(run, directDeploy, selfUpdate, selfUpdateName);
    KRT_LOG(INFO, QStringLiteral("stage() returned retCode=%1").arg(stageResult), CLogger::CATEGORY_SERVICE);
    // Set before the result is looked at, so a failed or timed-out stage counts as reached too.
    // cleanUp reads it to choose how the logs are gathered.
    run.toolStepReached = true;

    if (!stageSucceeded(stageResult)) {
        const qint64 elapsed = stagingElapsedMs();
        // Both tests are needed. stageStep refuses to start the tool while a little of the budget
        // is still left, so the elapsed time alone would miss that case; a tool that fails after
        // overrunning the budget may return some other code.
        if (elapsed > STAGE_TIME_BUDGET_MS || stageResult == RC_STAGING_TIMEOUT) {
            logTimeOut(elapsed);
            run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                             QStringLiteral("BXM Inventory could not be completed successfully "
                                                            "because of time out occured; Staging Failed"),
                                             RC_STAGING_TIMEOUT, false);
        } else {
            run.result =
                updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                    QStringLiteral("BXM Inventory could not be completed successfully; "
                                                   "Staging Failed"),
                                    run.debranded ? RC_BXM_INVENTORY_FAILED : RC_ZKBXM_INVENTORY_FAILED, false);
        }
        return;
    }
    // recordStaged returns nothing, so the inventory is read whatever it recorded. A signature
    // failure found there replaces the run.result set here.
    recordStaged(run, directDeploy, selfUpdate, selfUpdateName);
    recordSystemInventory(run);
}

// False when the phase ends here (the outcome is recorded).
bool CStageCommandExecutor::downloadStep(StageRun& run, bool directDeploy)
{
    // A direct deploy downloads in every case. Otherwise an offline run or a debranded baseline
    // uses the packages on the medium.
    bool download = (!m_offlineEnvironment && !run.debranded) || directDeploy;
    // An empty list counts only when it was really read: then no package has to be fetched. An
    // empty list with selfDiscoveryAvailable false means the list is unknown, and the download
    // goes ahead.
    if (run.selfDiscoveryAvailable && run.selfDiscoveryList.isEmpty() && !directDeploy)
        download = false;
    if (!download)
        return true;

    bool upToDate = false;
    const int downloaded = downloadComponents(run.packageDirectory, run.stagingDirectory, run.components,
                                              run.selfDiscoveryList, directDeploy, run.debranded, upToDate);
    // Starts as success so that a check that is skipped below does not end the phase.
    int verification = RC_SUCCESS;
    // The signatures have to be checked before removeSelfDiscoveryLeftovers deletes the files they
    // belong to. The result is kept and judged after the removal, so the folder is tidied on the
    // failure paths as well.
    if (downloaded == RC_COMMAND_SUCCESS && !upToDate && !run.debranded && !m_offlineEnvironment)
        verification = m_securityUtility->verifyComponents(run.stagingDirectory);
    // A direct deploy runs no inventory in place: what it downloaded is what
    // is staged.
    if (!run.selfDiscoveryList.isEmpty() && !directDeploy)
        removeSelfDiscoveryLeftovers(run);
    // Being up to date also ends the phase, with the download's own result code: nothing is left
    // to stage.
    if (downloaded != RC_COMMAND_SUCCESS || upToDate) {
        run.result = downloaded;
        return false;
    }
    if (verification != RC_SUCCESS) {
        run.result = componentSignatureFailure();
        return false;
    }
    return true;
}

// The tool inventories the baseline in place: what the download put into
// the staging folder for the check goes again.
void CStageCommandExecutor::removeSelfDiscoveryLeftovers(const StageRun& run)
{
    const QDir staging(run.stagingDirectory);
    const QStringList bundles = staging.entryList({ZKBXM_BUNDLE_XML_PATTERN}, QDir::Files, QDir::Name);
    // The list is sorted by name and its first match is the one deleted. The emptiness test guards
    // first(), which must not be called on an empty list.
    if (!bundles.isEmpty() && !CGlobal::deleteFile(staging.filePath(bundles.first())))
        logDeleteFailure(ZKBXM_BUNDLE_XML_PATTERN);
    // This is the database folder that readSelfDiscovery copied in. Once it is gone,
    // recordBaselineVersion finds no database file and skips its cache clean-up.
    const QString db = run.stagingDirectory + QLatin1Char('/') + STAGE_DB_DIR;
    if (!CGlobal::removeFolder(db))
        logDeleteFailure(db);

    for (const QString& name : run.selfDiscoveryList) {
        // The names were read from the baseline's database. QDir::filePath returns an absolute
        // name unchanged and keeps any "..", so a name with a path in it could delete something
        // outside the staging folder. Such a name is skipped and the loop goes on.
        if (!isPlainFileName(name)) {
            KRT_LOG_WARN(QStringLiteral("Not deleting %1 from the staging directory: not a plain file name").arg(name));
            continue;
        }
        if (!CGlobal::deleteFile(staging.filePath(name)))
            logDeleteFailure(name);
        // The part before the first dot names the package's folder: "abc.1.exe" gives "abc", to
        // which the suffix is added. A name made of dots alone gives no parts, and first() would
        // then fail.
        const QStringList parts = name.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const QString conf = staging.absoluteFilePath(parts.first() + STAGE_CONF_SUFFIX);
        // The folder is optional, so its absence is not logged as a failed deletion.
        if (QFileInfo(conf).isDir() && !CGlobal::removeFolder(conf))
            logDeleteFailure(conf);
    }
}

// Nothing here can fail the run: an unreadable version and cache files that stay behind are merely
// reported.
void CStageCommandExecutor::recordBaselineVersion(StageRun& run)
{
    print(QStringLiteral("Analyzing applicable components..."), MSG_INFO);
    QString version;
    QString problem;
    // On failure "Unknown" is stored rather than nothing, so the namespace does not keep the
    // version of an earlier baseline.
    if (run.toolAdapter->readQLBVersion(version, &problem) != RC_SUCCESS) {
        version = QStringLiteral("Unknown");
        print(QStringLiteral("%1; the baseline version is recorded as %2").arg(problem, version), MSG_WARNING);
    }
    mp_interface->setString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG, version);

    const QString databaseFile =
        run.stagingDirectory + QLatin1Char('/') + STAGE_DB_DIR + QLatin1Char('/') + STAGE_BASELINE_DB;
    if (!QFileInfo::exists(databaseFile))
        return;
    QString workDirectory;
    // The work directory is an output of the first call and the input of the second, so the order
    // matters. A failure of either ends in the same log record.
    if (!run.toolAdapter->getZkbxmDirPath(m_serviceMode, workDirectory)
        || !run.toolAdapter->removeDbCacheFiles(workDirectory))
        KRT_LOG_INFO(QStringLiteral("Unable to remove .pdb-wal and .pdb-shm files\n"));
}

// The stage result: the tool's, 2 for a direct deploy, 49 without time left.
int CStageCommandExecutor::stageStep(StageRun& run, bool directDeploy, bool& selfUpdate, QString& selfUpdateName)
{
    // Cleared first so that the time-out return below leaves no self-update pending. The name is
    // not touched on that path.
    selfUpdate = false;
    const qint64 remaining = remainingBudgetMs(stagingElapsedMs());
    KRT_LOG_INFO(QStringLiteral("Remaining time = %1").arg(remaining));
    // The time check comes before the direct deploy branch, so a direct deploy whose download used
    // up the budget also ends as a time-out.
    if (!toolMayRun(remaining))
        return RC_STAGING_TIMEOUT;
    if (directDeploy) {
        decideDirectDeploySelfUpdate(run, selfUpdate, selfUpdateName);
        return kStageSucceeded;
    }
    // The tool gets only the time that is left. The cast fits: the 120 minutes named in the
    // time-out record are 7,200,000 ms, well within an int.
    const int result = run.toolAdapter->stage(run.components, selfUpdate, selfUpdateName, static_cast<int>(remaining));
    // Taken over after a failed tool run as well, before the caller judges the result.
    setFailedDependency(run.toolAdapter->getFailedDependencyCompFlag());
    return result;
}

// The flag and the name come from the namespace instead of from the tool. The self-update stays on
// only if a package for it is confirmed in the staging folder; otherwise the flag is withdrawn and
// the named package deleted.
void CStageCommandExecutor::decideDirectDeploySelfUpdate(StageRun& run, bool& selfUpdate, QString& selfUpdateName)
{
    selfUpdate = mp_interface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    selfUpdateName = mp_interface->getString(RIZERED_NS, KRT_COMP_NAME_TAG);
    KRT_LOG_INFO(QStringLiteral("ISSELFUPDATE=%1 KRTCOMPNAME=%2").arg(selfUpdate ? 1 : 0).arg(selfUpdateName));
    if (!selfUpdate)
        return;
    bool retained = false;
    // Without a name the staging folder is searched, and the call can fill the name in. With a
    // name, that one package is checked.
    if (selfUpdateName.isEmpty()) {
        retained = getSelfUpdateDetails(run.components, run.stagingDirectory, selfUpdateName);
        if (!retained)
            KRT_LOG_INFO(QStringLiteral("Unable to find the higher version of krt component in the staging "
                                        "directory\n"));
    } else {
        bool programPackage = false;
        retained = isSelfUpdateAllowed(run.stagingDirectory, selfUpdateName, programPackage);
    }
    if (retained)
        return;
    selfUpdate = false;
    // The namespace has to be corrected here, because recordStaged does not write this flag for a
    // direct deploy.
    mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    // The name may come straight from the namespace, so it passes the same test as the names in
    // removeSelfDiscoveryLeftovers before it is joined to the folder and deleted.
    if (!isPlainFileName(selfUpdateName)) {
        KRT_LOG_WARN(QStringLiteral("Not deleting KRT component %1: not a plain file name").arg(selfUpdateName));
        return;
    }
    if (!CGlobal::deleteFile(QDir(run.stagingDirectory).filePath(selfUpdateName)))
        KRT_LOG_INFO(QStringLiteral("Unable to delete KRT component %1").arg(selfUpdateName));
}

// A successful stage step: "Activated" when nothing applies, else the
// applicable packages in place and "Staged".
void CStageCommandExecutor::recordStaged(StageRun& run, bool directDeploy, bool selfUpdate,
                                         const QString& selfUpdateName)
{
    // Reached only after a successful stage result, so an empty list means that nothing applies
    // and not that the inventory failed.
    if (run.components.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Components are not applicable/up to date; moving the deploy status to "
                                    "activated\n"));
        print(QStringLiteral("No applicable components found"), MSG_INFO);
        run.result = updateRequestStatus(REQUEST_STATE_ACTIVATED,
                                         QStringLiteral("Moving the firmware Install state to activated as the "
                                                        "server is up-to-date"),
                                         RC_COMMAND_SUCCESS, true);
        return;
    }
    // Stays true for a direct deploy and for packages copied from the medium; the condition
    // further down still decides whether the check is made.
    bool verify = true;
    if (!directDeploy) {
        KRT_LOG_INFO(
            QStringLiteral("stagingDirectory=%1 isoMapDrive=%2").arg(run.stagingDirectory, run.componentSource));
        // Only a download into the staging folder left every package there;
        // offline the tool inventoried the boot medium in place.
        if (run.componentSource == run.stagingDirectory) {
            // downloadStep has already checked the signatures of everything it put into this
            // folder, and from here files are only removed.
            verify = false;
            // A true result is the failure here. It is logged and the run still ends as staged,
            // whereas a failed copy in the other branch fails the stage.
            if (removeInApplicableComponents(run.stagingDirectory, run.components))
                KRT_LOG_INFO(QStringLiteral("Failed to delete inapplicable components"));
        } else if (copyApplicableComponents(run.components, run.stagingDirectory, run.componentSource, selfUpdateName)
                   != RC_SUCCESS) {
            run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                             QStringLiteral("Components could not be copied to staging "
                                                            "directory/swpackages; Staging Failed"),
                                             RC_FILE_COPY_ERROR, false);
            return;
        }
    }
    // With self-discovery the applicable packages were copied from the medium after the check in
    // downloadStep, so the copies in the staging folder are checked now.
    if (verify && run.selfDiscoveryAvailable && !run.debranded
        && m_securityUtility->verifyComponents(run.stagingDirectory) != RC_SUCCESS) {
        run.result = componentSignatureFailure();
        return;
    }

    const QString message =
        QStringLiteral("Staged %1 components to [%2]").arg(run.components.size()).arg(run.stagingDirectory);
    KRT_LOG(INFO, message, CLogger::CATEGORY_SERVICE);
    // False is written too, so that a flag left by an earlier run does not survive. For a direct
    // deploy decideDirectDeploySelfUpdate has already settled the value.
    if (!mp_interface->getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG))
        mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, selfUpdate);
    if (selfUpdate) {
        mp_interface->setString(RIZERED_NS, KRT_COMP_NAME_TAG, selfUpdateName);
        mp_interface->setString(RIZERED_NS, SELF_UPDATE_STATUS_TAG, SELF_UPDATE_STATUS_PENDING);
    }
    // Written last, so whoever sees "Staged" finds the self-update fields already in place.
    run.result = updateRequestStatus(REQUEST_STATE_STAGED, message, RC_COMMAND_SUCCESS, false);
}

// Runs after the request state is written. A failed read or store of the inventory is only logged
// and leaves that state alone; a reported signature failure is the exception and turns the run
// into a failed stage.
void CStageCommandExecutor::recordSystemInventory(StageRun& run)
{
    CRIZeredSystemInventoryNS inventory;
    const RetCode read = run.toolAdapter->getInventoryResults(inventory);
    if (read == RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Updating inventory results to systeminventory"));
        if (mp_interface->setRIZeredSystemInventoryNS(inventory) != RC_SUCCESS)
            KRT_LOG_ERROR(QStringLiteral("Updating inventory results to systeminventory failed"));
        return;
    }
    if (read != RC_COMP_SECURITY_VERIFICATION_FAILED) {
        KRT_LOG_INFO(QStringLiteral("Reading inventory results from BXM failed"));
        return;
    }
    KRT_LOG_ERROR(QStringLiteral("Inventory Results reported signature verification failures, Staging will fail"));
    // Overwrites the state that recordStaged has just written. The staging folder is then cleared,
    // so that no package from the failed set stays behind.
    setStatusAndMessageID(REQUEST_STATE_STAGE_FAILED, RC_COMP_SECURITY_VERIFICATION_FAILED, QList<RetCode>(), false);
    print(QStringLiteral("Signature verification of components failed; Staging Failed"), MSG_INFO);
    clearStagingAfterFailure(QStringLiteral("Successfully cleared staging directory after component signature "
                                            "verify failure\n"));
    run.result = RC_COMP_SECURITY_VERIFICATION_FAILED;
}

// Written as StageFailed even while a schedule waits.
RetCode CStageCommandExecutor::componentSignatureFailure()
{
    // The state is written before anything is deleted. If that write fails, its code is returned
    // and the staging folder is left as it is; otherwise the folder is cleared and the signature
    // code becomes the run's result.
    const RetCode written = setStatusAndMessageID(REQUEST_STATE_STAGE_FAILED, RC_COMP_SECURITY_VERIFICATION_FAILED,
                                                  QList<RetCode>(), false);
    if (written != RC_SUCCESS)
        return written;
    print(QStringLiteral("Signature verification of components failed; Staging Failed"), MSG_INFO);
    clearStagingAfterFailure(QStringLiteral("Successfully cleared staging directory after component signature "
                                            "verify failure\n"));
    return RC_COMP_SECURITY_VERIFICATION_FAILED;
}
