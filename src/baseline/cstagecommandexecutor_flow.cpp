// The frame of the staging flow: the queued-mode and refusal exits, the
// request's preparation, the "Staging" state and its stopwatch, the baseline
// URI and its mount, the run's folders and the tool database, the tool's
// checks and copies, and the end of run and clean-up that every path after
// the refusal passes through. The component phase sits in between.
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "ccomponentrun.h"
#include "constants.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "settingtable.h"

#include <QDir>
#include <QFileInfo>

namespace {

void logHealth(const QString& message)
{
    KRT_LOG(INFO, message, CLogger::CATEGORY_SERVICE);
}

} // namespace

// ---- The rules

bool CStageCommandExecutor::isValidBaselineUri(const QString& uri)
{
    // Case is ignored in both tests, and the suffix must be the very end: a query string after the
    // file name makes the URI invalid, and so does an empty setting.
    const bool http =
        uri.startsWith(STAGE_URI_HTTP, Qt::CaseInsensitive) || uri.startsWith(STAGE_URI_HTTPS, Qt::CaseInsensitive);
    return http && uri.endsWith(STAGE_URI_ISO_SUFFIX, Qt::CaseInsensitive);
}

// Limits come from the settings table, so the range is kept in one place. With limits of 1 and 5,
// say, 9 becomes 5 and 0 becomes 1.
int CStageCommandExecutor::boundedRetryCount(int stageRetryCount)
{
    const SettingRow& retries = setting(CCommand::SETID_STAGERETRYCOUNT);
    return qBound(retries.lowest, stageRetryCount, retries.highest);
}

// Goes negative once the budget is overrun: with a budget of 7,200,000 ms, 7,500,000 ms elapsed
// gives -300,000, which toolMayRun refuses.
qint64 CStageCommandExecutor::remainingBudgetMs(qint64 elapsedMs)
{
    return STAGE_TIME_BUDGET_MS - elapsedMs;
}

bool CStageCommandExecutor::toolMayRun(qint64 remainingMs)
{
    // Strictly more than the minimum is required; exactly the minimum is refused.
    return remainingMs > STAGE_MIN_TOOL_TIME_MS;
}

// The comparison is exact, including case. Any other action is replaced in
// resetInventoryAndRebootOptions, so a stage does not carry over an unconditional reboot.
bool CStageCommandExecutor::keepsRebootAction(const QString& action)
{
    return action == REBOOT_ACTION_IF_NEEDED || action == REBOOT_ACTION_NO;
}

// Only the connection limit is reported as busy media; every other mount result becomes the
// general mounting failure.
RetCode CStageCommandExecutor::mountFailureCode(int mountResult)
{
    return mountResult == RC_VIRTUAL_MEDIA_MAX_CONNECTIONS ? RC_VIRTUAL_MEDIA_BUSY : RC_VIRTUAL_MEDIA_MOUNTING_FAILED;
}

// Makes one first attempt plus the bounded number of retries and returns the last result. With 2
// retries there are 3 attempts, called with (1, 2), (2, 1) and (3, 0), and at most 2 sleeps. The
// mount itself is passed in, so this loop knows nothing of URIs or media.
int CStageCommandExecutor::mountWithRetries(int retryCount, int retryDelaySeconds,
                                            const std::function<int(int, int)>& attempt)
{
    const int retries = boundedRetryCount(retryCount);
    if (retries != retryCount)
        KRT_LOG_WARN(
            QStringLiteral("StageRetryCount %1 is out of range; %2 retries are made").arg(retryCount).arg(retries));
    const int attempts = retries + 1;
    // The result if the loop were never entered; otherwise the first attempt replaces it.
    int result = RC_FAILURE;
    for (int number = 1; number <= attempts; ++number) {
        const int remaining = attempts - number;
        result = attempt(number, remaining);
        if (result == RC_VIRTUAL_MEDIA_MAX_CONNECTIONS)
            print(QStringLiteral("Vsk Virtual Media is busy"), MSG_INFO);
        // Leaves before the sleep, so neither a success nor the last failure costs another delay.
        if (result == RC_SUCCESS || remaining == 0)
            break;
        // The attempt that just failed has the same number as the retry that follows: after
        // attempt 1 of 3 the text reads retry 1 out of 2.
        print(QStringLiteral("Mount attempt failed sleeping for %1 seconds before retry %2 out of total %3 retries.")
                  .arg(retryDelaySeconds)
                  .arg(number)
                  .arg(retries),
              MSG_INFO);
        // The setting is in seconds and the sleep in milliseconds: 30 becomes 30,000.
        CGlobal::sleep(retryDelaySeconds * 1000);
    }
    return result;
}

// ---- The flow

int CStageCommandExecutor::execute()
{
    // Declared outside the try block so that the handler can still see whether an image is
    // inserted and reach its mounter.
    StageRun run;
    int result = RC_FAILURE;
    try {
        result = runFlow(run);
    } catch (...) {
        ejectOnException(run);
        // The exception goes on to the caller after the eject, so cleanUp and the log posting
        // below are skipped on this path.
        throw;
    }
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    return result;
}

int CStageCommandExecutor::runFlow(StageRun& run)
{
    // Queued mode ends with RC_FAILURE even when the clearing succeeds. No request state is
    // written, and cleanUp is not run.
    if (m_queuedUpdateMode) {
        if (m_clearStaging->execute() != RC_SUCCESS)
            print(QStringLiteral("Failed to clear staging directory"), MSG_INFO);
        print(QStringLiteral("Vsk queued updates mode is enabled, staging operation is not required"), MSG_INFO);
        return RC_FAILURE;
    }
    if (!isCommandAllowed())
        return refuse();
    // Refused before the request or the inventory is touched.
    const QString busy = CComponentRun::stagingRefusal();
    // An empty text means that staging may go on; otherwise the text is the reason shown to the
    // user.
    if (!busy.isEmpty()) {
        print(busy, MSG_ERROR);
        return RC_FAILURE;
    }

    // The order is fixed and the chain stops at the first false, with the outcome already in
    // run.result. endOfRun is inside the block because it needs the mounter that mountBaseline
    // creates.
    if (prepareRequest(run) && startStaging(run) && mountBaseline(run)) {
        // After a failed preparation the component phase is skipped, but the image is mounted by
        // then and endOfRun still has to eject it.
        if (stageFromMedium(run))
            runComponentPhase(run);
        endOfRun(run);
    }
    cleanUp(run);
    return run.result;
}

// A running tool instance gets its own code, other causes the general one. If the additional
// message cannot be written, the caller gets RC_FAILURE instead of the specific code.
int CStageCommandExecutor::refuse()
{
    if (!CGlobal::checkForRunningZKBXMInstance())
        return STAGE_NOT_ALLOWED_RESULT;
    return setAdditionalMessageID({RC_BXM_RUNNING_INSTANCE_FOUND}) == RC_SUCCESS ? RC_BXM_RUNNING_INSTANCE_FOUND
                                                                                 : RC_FAILURE;
}

// Steps before "Staging": the schedule notice, the inventory and reboot
// options, the appliance's request, the staging folder and the tool's
// leftovers.
bool CStageCommandExecutor::prepareRequest(StageRun& run)
{
    if (!m_serviceMode && mp_interface->isScheduleRequest())
        print(QStringLiteral("There is a schedule deploy pending. Schedule deploy will be ignored and OnDemand stage "
                             "will start"),
              MSG_INFO);
    // Done before the checks that can refuse the request, so results of an earlier run are gone
    // even if this one fails early.
    resetInventoryAndRebootOptions();

    const QString requestor = mp_interface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    // The second call runs only for this requestor, and a true result from it means that the
    // request was not understood.
    if (requestor.compare(OPERATION_REQUESTOR_KEMBRA, Qt::CaseInsensitive) == 0
        && mp_interface->validateKMBNameSpace()) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("KRT could not understand request received from ZK Kembra. "
                                                        "Staging failed"),
                                         RC_UNKNOWN_DATA_IN_SERVER_SETTINGS, false);
        return false;
    }
    // The folder must be emptied before readSelfDiscovery and the tool copies fill it, or files of
    // an earlier baseline would be mixed with the new ones.
    if (m_clearStaging->execute() != RC_SUCCESS) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Could not clear the staging directory. Staging failed"),
                                         RC_CLEAR_STAGING_FAILED, false);
        return false;
    }
    removeToolWorkFolders();
    return true;
}

void CStageCommandExecutor::resetInventoryAndRebootOptions()
{
    KRT_LOG_INFO(QStringLiteral("Clearing existing system inventory and deploy results in KRT namespace\n"));
    mp_interface->clearRIZeredSystemInventoryNS();
    const QSharedPointer<CHIntent> options = mp_interface->getHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG);
    // A null pointer means that no options could be read. None are created, and the old inventory
    // has been cleared by then.
    if (!options) {
        KRT_LOG_WARN(QStringLiteral("No reboot options in the settings namespace; leaving them as they are"));
        return;
    }
    bool ok = false;
    const QString action = options->gs(REBOOT_ACTION_TAG, ok);
    // A missing action leaves ok false and is treated like one that is not kept.
    if (ok && keepsRebootAction(action))
        return;
    // Action, delay and message are replaced together. A kept action returns above, so its own
    // delay and message stay as they were set.
    options->amm(REBOOT_ACTION_TAG, REBOOT_ACTION_IF_NEEDED);
    options->amm(REBOOT_DELAY_TAG, STAGE_DEFAULT_REBOOT_DELAY);
    options->amm(REBOOT_MESSAGE_TAG, STAGE_DEFAULT_REBOOT_MESSAGE);
    mp_interface->setHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG, options);
}

void CStageCommandExecutor::removeToolWorkFolders()
{
    // canonicalFilePath resolves links and returns an empty string for a path that does not exist,
    // so what is removed below is the real folder.
    const QString debugLogDir =
        QFileInfo(CGlobal::g_tmpDir.absolutePath() + QLatin1Char('/') + GATHERLOGS_DEBUGLOG_SUBDIR).canonicalFilePath();
    logHealth(QStringLiteral("BXM debugLogDir is %1").arg(debugLogDir));
    // The emptiness test keeps an empty path away from removeFolder when there is no such folder.
    if (!debugLogDir.isEmpty() && QFileInfo::exists(debugLogDir)) {
        KRT_LOG_INFO(QStringLiteral("Removing BXM debugLogDir before the update"));
        if (CGlobal::removeFolder(debugLogDir))
            KRT_LOG_INFO(QStringLiteral("Successfully removed BXM debug log dir folder"));
        else
            KRT_LOG_WARN(QStringLiteral("Failed to remove BXM debug log dir folder"));
    }
    // Leftovers that cannot be removed do not stop the stage; this is logged and preparation still
    // succeeds.
    if (!CGlobal::removeZkbxmDir(m_serviceMode))
        KRT_LOG_INFO(QStringLiteral("Failed to remove ZKBXM directory."));
}

// The stopwatch, "Staging" and the baseline URI.
bool CStageCommandExecutor::startStaging(StageRun& run)
{
    // Started before the mount, so failed attempts and the sleeps between them use up part of the
    // staging budget.
    CGlobal::g_timer.start();
    const RetCode written =
        setStatusAndMessageID(REQUEST_STATE_STAGING, RC_COMMAND_SUCCESS, {RC_COMMAND_SUCCESS}, false);
    // The state write itself failed, so its code is passed on as the result and no further state
    // is written. A request changed by someone else in the meantime gets its own message.
    if (written != RC_SUCCESS) {
        run.result = written;
        if (written == RC_STATE_CHANGED_IN_SERVER_SETTINGS)
            print(QStringLiteral("Operation request was changed unexpectedly while processing previous request. "
                                 "stage failed"),
                  MSG_INFO);
        else
            KRT_LOG_ERROR(QStringLiteral("Failed to update OS Settings name space"));
        return false;
    }

    print(QStringLiteral("Staging in progress..."), MSG_INFO);
    run.baselineUri = mp_interface->getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    // Two copies are kept: the mount needs the full URI, while messages and logs use the copy
    // whose user name and password are masked in place.
    run.maskedUri = run.baselineUri;
    CGlobal::maskUsernameAndPassword(run.maskedUri);
    // Checked once "Staging" is written, so a bad URI is seen as a stage that began and failed.
    if (!isValidBaselineUri(run.baselineUri)) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Invalid baselineuri provided. Staging failed"),
                                         RC_INVALID_BASELINE_URI, false);
        return false;
    }
    return true;
}

bool CStageCommandExecutor::mountBaseline(StageRun& run)
{
    // Created before the offline exit, so the pointer is set on both paths; run.inserted, not the
    // pointer, tells whether there is an image to eject.
    run.mounter.reset(new CISOMounter(*mp_risAdapter));
    const int retryCount = mp_interface->getInteger(RIZERED_SETTINGS_NS, STAGE_RETRY_COUNT_TAG);
    const int retryDelay = mp_interface->getInteger(RIZERED_SETTINGS_NS, STAGE_RETRY_DELAY_TAG);
    if (m_offlineEnvironment) {
        KRT_LOG_INFO(QStringLiteral("Staging operation being performed in Offline Mode. Mounting of ISO will be "
                                    "skipped"));
        // Offline the medium is already in place at a fixed path, and inserted stays false because
        // this run mounted nothing.
        run.mountPoint = STAGE_OFFLINE_MOUNT_POINT;
        return true;
    }
    // The lambda holds run by reference. That is sound because mountWithRetries calls it before
    // returning and does not keep it.
    const int result = mountWithRetries(retryCount, retryDelay, [this, &run](int number, int remaining) {
        print(QStringLiteral("Mounting Baseline URI %1...").arg(run.maskedUri), MSG_INFO);
        logHealth(QStringLiteral("Baseline URI [%1] mount attempt %2 retry count %3\n")
                      .arg(CGlobal::extractQLBPathFromURI(run.maskedUri))
                      .arg(number)
                      .arg(remaining));
        // Takes the unmasked URI and fills in the mount point that setDirectories builds its paths
        // on.
        return run.mounter->mountISO(run.baselineUri, run.mountPoint, false, MEDIA_TYPE_DVD);
    });
    if (result != RC_SUCCESS) {
        // The mounter leaves nothing to eject here.
        run.result =
            updateRequestStatus(REQUEST_STATE_STAGE_FAILED, QStringLiteral("ISO Mounting failed; Staging Failed"),
                                mountFailureCode(result), false);
        return false;
    }
    // Set only after a successful mount. From here until endOfRun clears it, an exception makes
    // ejectOnException release the image.
    run.inserted = true;
    return true;
}

// The folders, the tool database, the baseline and tool checks and the
// tool's copies: false once a failure is recorded.
bool CStageCommandExecutor::stageFromMedium(StageRun& run)
{
    if (m_offlineEnvironment)
        logHealth(QStringLiteral("ISO already mounted in Offline Mode."));
    else
        logHealth(QStringLiteral("Mounting ISO successful; mounted at %1\n").arg(run.mountPoint));
    setDirectories(run);
    // Must come before readSelfDiscovery, which makes the first copy from the medium.
    if (!checkMedium(run))
        return false;
    readSelfDiscovery(run);
    // Depends on the self-discovery result, so it follows that call. Only an online, branded run
    // without a component list takes the staging folder, because there everything is downloaded;
    // in every other case the packages are read from the medium. recordStaged compares this path
    // to choose between deleting and copying.
    run.componentSource = !run.selfDiscoveryAvailable && !run.debranded && !m_offlineEnvironment ? run.stagingDirectory
                                                                                                 : run.packageDirectory;
    // checkBaseline creates the adapter that stageTool uses, so the two cannot change places.
    return checkBaseline(run) && stageTool(run);
}

void CStageCommandExecutor::setDirectories(StageRun& run)
{
    // The first layout wins if its folder exists. Otherwise the second path is taken without a
    // test, and a medium with neither is left for the later checks to refuse.
    const QString packages = run.mountPoint + QLatin1Char('/') + STAGE_PACKAGES_DIR;
    run.packageDirectory = QFileInfo(packages).isDir() ? packages
                                                       : run.mountPoint + QLatin1Char('/') + STAGE_ZK_DIR
                                                             + QLatin1Char('/') + STAGE_SWPACKAGES_DIR;
    run.stagingDirectory = mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    run.toolDirectory = run.packageDirectory + QLatin1Char('/') + ZKBXM_X64_DIR;
    // Needs the package directory set above, and in turn decides the name of the tool's
    // executable.
    run.debranded = CZKBXMAdapter::isBXMDebranded(run.packageDirectory);
    run.toolExecutable = run.debranded ? ZKBXMBINARY_DEBRANDED : ZKBXMBINARY;
}

// Only what lies on the medium is staged: a link out of it would copy the
// host's own files into the staging folder.
bool CStageCommandExecutor::checkMedium(StageRun& run)
{
    // An empty string means that no entry leads out; otherwise it names the offending entry, which
    // goes into the log and the request message.
    const QString left = entryLeavingMedium(run.packageDirectory, run.mountPoint);
    if (left.isEmpty())
        return true;
    KRT_LOG_ERROR(
        QStringLiteral("%1 leads out of the baseline medium %2; nothing is copied from it").arg(left, run.mountPoint));
    run.result =
        updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                            QStringLiteral("%1 on the baseline medium leads out of it; Staging Failed").arg(left),
                            RC_FILE_COPY_ERROR, false);
    return false;
}

// No failure here ends the run: selfDiscoveryAvailable simply stays unset and downloadStep fetches
// without a list.
void CStageCommandExecutor::readSelfDiscovery(StageRun& run)
{
    const QString baselineDb = run.packageDirectory + QLatin1Char('/') + STAGE_DB_DIR;
    if (!QFileInfo::exists(baselineDb) || run.debranded || m_offlineEnvironment)
        return;
    const QString stagedDb = run.stagingDirectory + QLatin1Char('/') + STAGE_DB_DIR;
    if (!CGlobal::copyFolder(baselineDb, stagedDb, {STAGE_BASELINE_DB}, false, true, false, QStringList(),
                             STAGE_TIME_BUDGET_MS)) {
        KRT_LOG_ERROR(QStringLiteral("Copying BaselineDB.pdb file to staging directory failed."));
        return;
    }
    const QString databaseFile = stagedDb + QLatin1Char('/') + STAGE_BASELINE_DB;
    // The copy can report success without this file having been there, so its presence is tested
    // separately.
    if (!QFileInfo::exists(databaseFile))
        return;
    // The flag is set even if the list comes out empty. downloadStep needs that difference: a
    // known empty list means no download, an unknown one a full download.
    if (getSelfDiscoveryComponentList(run.selfDiscoveryList, databaseFile, run.packageDirectory) == RC_SUCCESS)
        run.selfDiscoveryAvailable = true;
    else
        KRT_LOG_INFO(QStringLiteral("Unable to read self discovery components from BaselineDB.pdb, all components "
                                    "will be downloaded."));
}

bool CStageCommandExecutor::checkBaseline(StageRun& run)
{
    // The adapter is given the component source on construction, so it must not be created before
    // stageFromMedium has chosen that path.
    run.toolAdapter.reset(new CZKBXMAdapter(run.stagingDirectory, run.componentSource, *mp_interface, *mp_risAdapter,
                                            m_offlineEnvironment, run.debranded));
    KRT_LOG_INFO(QStringLiteral("zkbxmPath=%1").arg(run.packageDirectory));
    if (run.toolAdapter->isQLBValid(run.packageDirectory) != RC_SUCCESS) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Mounted ISO is not an QLB image\nStaging Failed"),
                                         RC_BASELINE_URI_NOT_QLB, false);
        return false;
    }
    if (!QDir(run.toolDirectory).exists(run.toolExecutable)) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Mounted QLB does not contain BXM; Staging Failed"),
                                         RC_ZKBXM_EXECUTION_ERROR, false);
        return false;
    }
    // The path comes from the namespace: a link or a folder of another
    // owner is no place to copy the tool into.
    QString reason;
    if (!CStagingFolder::prepare(run.stagingDirectory, reason)) {
        // The reason is printed on its own, since the request state written next carries just the
        // general message.
        printCause(CStagingFolder::causeTopic(), QStringLiteral("Staging directory refused: %1").arg(reason));
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Staging directory creation failed; stage failed"),
                                         RC_STAGING_DIRECTORY_CREATION_FAILED, false);
        return false;
    }
    return true;
}

// Space is checked before the first copy, and the copied files are verified before
// checkZKBXMVersion has the tool run. The remaining files follow once the version is accepted, so
// a baseline with too old a tool costs no further copying.
bool CStageCommandExecutor::stageTool(StageRun& run)
{
    if (!checkFreeSpaceZkbxm(run.packageDirectory, toolSpaceFiles(run.debranded), run.stagingDirectory)) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Insufficient available disk space to copy BXM files; "
                                                        "Staging Failed"),
                                         RC_INSUFFICIENT_DISK_SPACE, false);
        return false;
    }
    if (copyRequiredFiles(run.packageDirectory, run.stagingDirectory, run.debranded, requiredToolFiles(run.debranded),
                          restToolFiles(run.debranded))
        != RC_SUCCESS) {
        run.result = recordToolCopyFailure();
        return false;
    }
    if (m_securityUtility->verifyZKBXMFiles(run.stagingDirectory) != RC_SUCCESS) {
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                         QStringLiteral("Signature verification of BXM files failed; Staging Failed"),
                                         RC_BXM_SECURITY_VERIFICATION_FAILED, false);
        // The folder is cleared only if the status update gave back the signature code. Any other
        // value means that the update ended differently, and the folder is left alone.
        if (run.result == RC_BXM_SECURITY_VERIFICATION_FAILED)
            clearStagingAfterFailure(QStringLiteral("Successfully cleared staging directory after BXM signature "
                                                    "verify failure\n"));
        return false;
    }
    const RetCode version = run.toolAdapter->checkZKBXMVersion();
    if (version != RC_SUCCESS) {
        // The version check's own code is recorded, so a tool that is too old and one that cannot
        // be run stay distinguishable.
        run.result = updateRequestStatus(REQUEST_STATE_STAGE_FAILED, versionFailureMessage(version), version, false);
        return false;
    }
    if (copyRemainingFiles(run.packageDirectory, run.stagingDirectory, run.debranded, commonToolFiles())
        != RC_SUCCESS) {
        run.result = recordToolCopyFailure();
        return false;
    }
    return true;
}

QString CStageCommandExecutor::versionFailureMessage(RetCode version)
{
    if (version == RC_ZKBXM_VERSION_MISMATCH)
        return QStringLiteral("Version of BXM in the baseline ISO is lower than 7.4; Staging Failed");
    if (version == RC_BXM_VERSION_MISMATCH_HIGH_SECURITY)
        return QStringLiteral("Version of BXM in the baseline ISO is lower than 8.1.0; in higher security modes, the "
                              "minimum required version of BXM is 8.1.0; Staging Failed");
    // Reached for every code other than the two mismatches; the caller does not ask for a message
    // on success.
    return QStringLiteral("Unable to execute BXM to verify BXM version; Staging Failed");
}

RetCode CStageCommandExecutor::recordToolCopyFailure()
{
    const qint64 elapsed = stagingElapsedMs();
    // The copies report no reason of their own, so the elapsed time decides whether a failed copy
    // is recorded as a time-out or as a copy error.
    if (copyFailureCode(elapsed) == RC_STAGING_TIMEOUT) {
        logTimeOut(elapsed);
        return updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                   QStringLiteral("BXM could not be copied to staging directory in the alloted time "
                                                  "for Staging; Staging Failed"),
                                   RC_STAGING_TIMEOUT, false);
    }
    return updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                               QStringLiteral("BXM could not be copied to staging directory; Staging Failed"),
                               RC_FILE_COPY_ERROR, false);
}

void CStageCommandExecutor::logTimeOut(qint64 elapsedMs)
{
    // Whole minutes, rounded down: 7,259,999 ms is shown as 120 and 7,260,000 ms as 121.
    KRT_LOG_ERROR(QStringLiteral("TimeOut occured; total time elapsed = %1 minutes, staging allowed time = 120 minutes")
                      .arg(elapsedMs / 60000));
}

// The text is logged only on success. A failed clearing is logged as well but does not change the
// result that the caller has recorded.
void CStageCommandExecutor::clearStagingAfterFailure(const QString& successRecord)
{
    if (m_clearStaging->execute() == RC_SUCCESS)
        KRT_LOG_INFO(successRecord);
    else
        KRT_LOG_INFO(QStringLiteral("Could not clear the staging directory after stage failure\n"));
}

// ---- End of run and clean-up

void CStageCommandExecutor::endOfRun(StageRun& run)
{
    if (m_offlineEnvironment) {
        // Either success code ends an offline run without gathering logs. Offline there is nothing
        // to dismount, so both branches return before the eject.
        if (run.result == RC_SUCCESS || run.result == RC_COMMAND_SUCCESS)
            return;
        if (mp_interface->gatherOfflineLogs(run.stagingDirectory, ZKBXM_OPERATION_STAGE) == RC_SUCCESS)
            print(QStringLiteral("Successful collection of gatherlogs during offline mode"), MSG_INFO);
        else
            print(QStringLiteral("Collection of gatherlogs during offline mode failed"), MSG_ERROR);
        return;
    }
    KRT_LOG_INFO(QStringLiteral("Dismounting ISO\n"));
    // Cleared before the call, so that an exception thrown by the dismount does not make
    // ejectOnException try a second time.
    run.inserted = false;
    // A failed dismount is only logged; the outcome of the stage stands.
    if (run.mounter->disMount(false, MEDIA_TYPE_DVD) != RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Dismounting ISO failed\n"));
}

void CStageCommandExecutor::cleanUp(StageRun& run)
{
    // Read again because a run that ended before setDirectories has no staging directory yet, and
    // the log gathering below needs one.
    run.stagingDirectory = mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    if (!mp_interface->getBool(RIZERED_SETTINGS_NS, SAVE_LOGS_TAG))
        return;
    QString archive;
    // If the tool step was not reached, the last argument is true whatever kind of baseline was
    // mounted; after it, the value found on the medium is used.
    CZKBXMAdapter::gatherLogs(ZKBXM_OPERATION_STAGE, run.toolStepReached, true, run.stagingDirectory, archive, false,
                              run.toolStepReached ? run.debranded : true);
}

// An inserted image would keep the virtual media busy for every later stage.
// The request state stays as the failed read left it.
void CStageCommandExecutor::ejectOnException(StageRun& run)
{
    // An exception before or during the mount, or in an offline run, leaves inserted false, and
    // there is nothing to eject.
    if (!run.inserted || !run.mounter)
        return;
    run.inserted = false;
    KRT_LOG_ERROR(QStringLiteral("Staging ended by an error; ejecting the baseline ISO"));
    // This runs while another exception is being handled. A second one escaping from here would
    // replace it, so it is swallowed and execute can rethrow the original.
    try {
        run.mounter->disMount(false, MEDIA_TYPE_DVD);
    } catch (...) {
        KRT_LOG_ERROR(QStringLiteral("Ejecting the baseline ISO failed"));
    }
}
