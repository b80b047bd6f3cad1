// The deploy command: admission, the refusal's result, the run from staging
// to the tool's deployment, and the self-update hand-over.
#include "cinstallcommandexecutor.h"

#include "baselineconstants.h"
#include "cinterrupteddeploy.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "ctoolrun.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logmacro.h"
#include "words.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Asked twice in a run: at admission, and again after staging to see whether the request really
// reached a state that can be deployed.
bool isStagedOrScheduled(const QString& state)
{
    return sameWord(state, REQUEST_STATE_STAGED) || sameWord(state, REQUEST_STATE_SCHEDULED);
}

// Lets the deploy go on after the tool's results 2, 3 and 4, and after the 33 that
// doStagingIfNeeded gives when it had nothing to stage. With any other code execute() stops before
// it reads the state again.
bool stagingSucceeded(RetCode result)
{
    return result == CInstallCommandExecutor::RUN_DEPLOYED || result == CInstallCommandExecutor::RUN_REBOOT_REQUIRED
           || result == CInstallCommandExecutor::RUN_UP_TO_DATE || result == RC_COMMAND_SUCCESS;
}

} // namespace

// The cache and the adapter are held by reference, so both must outlive this executor. The
// commands are shared and may have other holders.
CInstallCommandExecutor::CInstallCommandExecutor(bool serviceMode, bool silence, CRISInterface& risInterface,
                                                 CRISAdapter& risAdapter, QSharedPointer<CCommandExecutor> stageCommand,
                                                 QSharedPointer<CCommandExecutor> rebootCommand,
                                                 QSharedPointer<CCommandExecutor> registerCommand,
                                                 QSharedPointer<CCommandExecutor> verifyCommand,
                                                 QSharedPointer<CSecurityUtility> securityUtility,
                                                 bool rebootAfterDeploy, bool offlineEnvironment)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , m_interface(risInterface)
    , m_adapter(risAdapter)
    , m_stageCommand(stageCommand)
    , m_rebootCommand(rebootCommand)
    , m_registerCommand(registerCommand)
    , m_verifyCommand(verifyCommand)
    , m_securityUtility(securityUtility)
    , m_rebootAfterDeploy(rebootAfterDeploy)
    , m_offlineEnvironment(offlineEnvironment)
{}

// The pointers are let go in the reverse of their declaration order. Each object dies here only if
// nobody else still shares it.
CInstallCommandExecutor::~CInstallCommandExecutor()
{
    m_securityUtility.reset();
    m_verifyCommand.reset();
    m_registerCommand.reset();
    m_rebootCommand.reset();
    m_stageCommand.reset();
}

void CInstallCommandExecutor::print(const QString& message, MsgType type)
{
    printUserMessage(message, true, true, type, 0);
}

RetCode CInstallCommandExecutor::failWith(const QString& state, RetCode code, const QString& message)
{
    const RetCode written = setStatusAndMessageID(state, code, {}, false);
    if (written != RC_SUCCESS)
        return written;
    print(message, MSG_ERROR);
    return code;
}

bool CInstallCommandExecutor::isCommandAllowed()
{
    // Exact case here, unlike the stage command.
    const bool offlineRequest =
        m_interface.getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG) == OPERATION_MODE_OFFLINE;
    // The environment and the requested mode must agree: offline with offline and online with
    // online go on, and both mixed pairs are refused before the request's state is looked at.
    if (m_offlineEnvironment) {
        if (!offlineRequest) {
            print(QStringLiteral("Mode is recognised as Online but Environment is Offline. Command will not proceed"),
                  MSG_ERROR);
            return false;
        }
        KRT_LOG_INFO(QStringLiteral("Deploy Command, Mode is recognised as Offline"));
        // The result of this write decides only the log line; a failed write does not refuse the
        // command.
        if (m_interface.setString(RIZERED_NS, VERIFY_TAG, VERIFY_NONE) == RC_SUCCESS)
            KRT_LOG_INFO(QStringLiteral("successfully set verify field to noverify\n"));
    } else if (offlineRequest) {
        print(QStringLiteral("Mode is recognised as Offline, but the Environment is Online. Command will not proceed"),
              MSG_ERROR);
        return false;
    }
    // Pending, staged and scheduled requests are admitted as they are. One that is installed and
    // waits for its reboot is admitted only when this command was told to reboot, since the reboot
    // is all that is left to do.
    const QString requestStatus = m_interface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool admitted = sameWord(requestStatus, REQUEST_STATE_PENDING) || isStagedOrScheduled(requestStatus)
                          || (m_rebootAfterDeploy && sameWord(requestStatus, REQUEST_STATE_INSTALLED_PENDING_REBOOT));
    if (!admitted) {
        print(QStringLiteral("Current deploy status is %1. Deployment not allowed").arg(requestStatus), MSG_INFO);
        CInterruptedDeploy::tell(*this, requestStatus);
        return false;
    }
    if (CGlobal::checkForRunningZKBXMInstance()) {
        print(QStringLiteral("An instance of BXM is already running. Deployment not allowed"), MSG_INFO);
        return false;
    }
    return true;
}

RetCode CInstallCommandExecutor::checkIfBXMisRunningAndUpdate()
{
    // This asks about the tool anew, whatever the refusal was for. A request refused for its mode
    // or state therefore still returns RC_BXM_RUNNING_INSTANCE_FOUND if the tool happens to run,
    // and REFUSED if it does not.
    if (!CGlobal::checkForRunningZKBXMInstance())
        return RetCode(REFUSED);
    if (setAdditionalMessageID({RC_BXM_RUNNING_INSTANCE_FOUND}) != RC_SUCCESS)
        return RC_FAILURE;
    return RC_BXM_RUNNING_INSTANCE_FOUND;
}

int CInstallCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return checkIfBXMisRunningAndUpdate();
    // This is the state before staging, and it picks the branch below. Staging may change it, so
    // the deploy decision reads the state afresh.
    const QString requestStatus = m_interface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    QStringList additionalIds =
        m_interface.getAddMsgIDStrList(m_interface.getHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG));
    const QString stagingDirectory = m_interface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    bool offlineLogsAllowed = true;
    bool debranded = false;

    // This value survives only if the request waits for its reboot and no reboot was asked for, a
    // pair that admission already turns away.
    RetCode result = RC_FAILURE;
    if (sameWord(requestStatus, REQUEST_STATE_INSTALLED_PENDING_REBOOT)) {
        if (m_rebootAfterDeploy)
            result = RetCode(m_rebootCommand->execute());
    } else {
        // When staging succeeds but the request is then neither staged nor scheduled, nothing is
        // deployed and the stage command's own code, for example RUN_UP_TO_DATE, becomes the
        // result.
        result = doStagingIfNeeded(requestStatus, additionalIds, offlineLogsAllowed);
        if (!stagingSucceeded(result))
            print(QStringLiteral("Staging failed; could not proceed to deploy"), MSG_ERROR);
        else if (isStagedOrScheduled(m_interface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG)))
            result = deployStaged(stagingDirectory, debranded);
    }
    // Reached on every path past admission, failed staging included. The debranded flag is still
    // false here unless deployStaged got as far as asking the staging directory.
    collectLogsAndWriteToBlobIfNeeded(m_interface, m_offlineEnvironment, debranded, offlineLogsAllowed);
    return result;
}

RetCode CInstallCommandExecutor::doStagingIfNeeded(QString requestStatus, QStringList& additionalIds,
                                                   bool& offlineLogsAllowed)
{
    const bool retryMarked =
        additionalIds.contains(convertRetCodeToMessageID(RC_RETRY_STAGE_AT_SCHEDULE_TIME), Qt::CaseInsensitive);
    // A pending request is always staged. A scheduled one counts as staged already, unless its
    // additional messages carry the retry mark: without the mark the method returns 33 at once,
    // with it the stage command runs.
    const bool needed = sameWord(requestStatus, REQUEST_STATE_PENDING)
                        || (sameWord(requestStatus, REQUEST_STATE_SCHEDULED) && retryMarked);
    if (!needed)
        return RC_COMMAND_SUCCESS;
    const RetCode result = RetCode(m_stageCommand->execute());
    KRT_LOG_INFO(QStringLiteral("In CInstallCommandExecutor::execute(); After stage retCode=%1").arg(int(result)));
    // The flag is only ever cleared here. The caller starts it as true and hands it to the log
    // step.
    if (result != RC_SUCCESS && result != RC_COMMAND_SUCCESS)
        offlineLogsAllowed = false;
    return result;
}

// Steps from the pending-schedule notice to the tool's run.
RetCode CInstallCommandExecutor::deployStaged(const QString& stagingDirectory, bool& debranded)
{
    if (!m_serviceMode && m_interface.isScheduleRequest())
        print(QStringLiteral("There is a schedule deploy pending. Schedule deploy will be ignored and OnDemand deploy "
                             "will start."),
              MSG_INFO);
    if (m_interface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG)) {
        const RetCode handOver = triggerSelfUpdate(stagingDirectory);
        // Every path of this block returns, so the tool never runs for a self-update. Only a
        // failed start turns into InstallFailed; other codes go back with the request's state
        // unchanged by this method.
        if (handOver != RC_SELF_UPDATE_START_FAILED)
            return handOver;
        return failWith(REQUEST_STATE_INSTALL_FAILED, RC_COMP_SECURITY_VERIFICATION_FAILED,
                        QStringLiteral("Signature verification of components failed; Staging Failed"));
    }
    // From here on the request reads as installing, so each later failure has to write a final
    // state, as failWith does, or the request would stay in this one.
    const RetCode installing = setStatusAndMessageID(REQUEST_STATE_INSTALLING, RC_COMMAND_SUCCESS, {}, false);
    if (installing != RC_SUCCESS)
        return installing;
    // Until the tool starts, no run of it belongs to this request.
    CToolRun::clear(m_interface);
    print(QStringLiteral("Deploying using baseline %1")
              .arg(m_interface.getString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG)),
          MSG_INFO);
    // Asked before the directory is checked, so the caller's log step gets the answer even when
    // the check below ends the deploy.
    debranded = CZKBXMAdapter::isBXMDebranded(stagingDirectory);
    // An empty name would be the working folder.
    if (stagingDirectory.isEmpty() || !QFileInfo(stagingDirectory).isDir())
        return failWith(REQUEST_STATE_INSTALL_FAILED, RC_STAGING_DIRECTORY_VALIDATION_FAILED,
                        QStringLiteral("Staging directory does not exists; deploy failed"));
    CZKBXMAdapter adapter(stagingDirectory, stagingDirectory, m_interface, m_adapter, m_offlineEnvironment, debranded);
    const RetCode checks = runChecks(adapter, debranded);
    if (checks != RC_SUCCESS)
        return checks;
    // These two steps wait until all checks have passed, so a deploy refused by a check neither
    // deletes the database nor writes a backup.
    deleteBXMPDB(stagingDirectory, adapter);
    saveSettingsBackup();
    return runBXMForDeployment(adapter, debranded);
}

RetCode CInstallCommandExecutor::runChecks(CZKBXMAdapter& adapter, bool debranded)
{
    // The checks run in a fixed order and the first failure ends them, each with its own way of
    // recording it: failWith, handleBXMCheckErrors or setDeployFailed.
    if (!checkBXMAndComponentsIntegrity(adapter))
        return failWith(REQUEST_STATE_INSTALL_FAILED, RC_INSTALL_FAILED_MISSING_FILES,
                        QStringLiteral("Deployment failed due to missing BXM files/components in the staging "
                                       "directory"));
    const RetCode version = adapter.checkZKBXMVersion();
    if (version != RC_SUCCESS)
        return handleBXMCheckErrors(version);
    // The details file must be gone before the tool starts, so that one found afterwards cannot
    // stem from an earlier run. If it cannot be removed, the deploy fails instead of going on.
    if (CZKBXMAdapter::removeInstallDetailsXML(debranded) != 0) {
        KRT_LOG_ERROR(
            QStringLiteral("Failed to remove %1\n").arg(CZKBXMAdapter::getPathToInstallDetailsXML(debranded)));
        return setDeployFailed(this, debranded);
    }
    return RC_SUCCESS;
}

RetCode CInstallCommandExecutor::triggerSelfUpdate(QString stagingDirectory)
{
    // Any word but pending, an empty one included, counts as a hand-over under way and gives
    // success without action. As runSelfUpdate changes the word to in progress, a second deploy
    // stops here.
    if (!sameWord(m_interface.getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG), SELF_UPDATE_STATUS_PENDING)) {
        KRT_LOG_INFO(QStringLiteral("Self-update is in progress; doing nothing"));
        return RC_SUCCESS;
    }
    return runSelfUpdate(stagingDirectory);
}

RetCode CInstallCommandExecutor::runSelfUpdate(QString stagingDirectory)
{
    const QString package =
        QDir(stagingDirectory).absoluteFilePath(m_interface.getString(RIZERED_NS, KRT_COMP_NAME_TAG));
    // The signature is checked before anything is changed: on failure the status stays pending,
    // and deployStaged turns the code into InstallFailed.
    if (m_securityUtility->verifyComponent(package) != 0)
        return RC_SELF_UPDATE_START_FAILED;
    CGlobal::resetKRTRewriteFlag();
    m_interface.setString(RIZERED_NS, SELF_UPDATE_STATUS_TAG, SELF_UPDATE_STATUS_IN_PROGRESS);
    print(QStringLiteral("Another version of KRT is about to get deployed. KRT will now exit for self-update. Use "
                         "status command after sometime to know the deployment status"),
          MSG_INFO);
    return RC_SUCCESS;
}
