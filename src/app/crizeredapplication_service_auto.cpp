// The service's automatic cycle: an interrupted installation completed, the
// provider registration migrated, the namespaces read again, the update mode
// decided and acted on, and the queued-update deployment it may start.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "ccommand.h"
#include "constants.h"
#include "cqueuewalklock.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "words.h"

#include <QFile>

namespace {

void postLogs()
{
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
}

} // namespace

bool CRIZEREDApplication::executeAutoMode()
{
    // An on-demand run at work keeps the whole cycle back; the service tries
    // again at its next turn. Once a wait is logged, the looks that follow
    // it leave no record of their own.
    const bool waited = m_waitingForWalkLock;
    if (!waited)
        renewCycleLog();
    const CQueueWalkLock lock(waited);
    m_waitingForWalkLock = !lock.taken() && lock.heldElsewhere();
    if (!lock.taken()) {
        // A lock file that cannot be used is logged and told already.
        if (!waited && lock.failure().isEmpty())
            KRT_LOG_INFO(QUEUE_WALK_REFUSED);
        // A lock that cannot be had at all is tried at the next interval.
        return !m_waitingForWalkLock;
    }
    if (waited) {
        renewCycleLog();
        KRT_LOG_INFO(QStringLiteral("The update task queue is free again; running the cycle held back"));
    }
    runAutoCycle();
    return true;
}

// Each cycle picks its log file afresh.
void CRIZEREDApplication::renewCycleLog()
{
    CGlobal::unInitializeKRTLogger();
    CGlobal::initializeKRTLogger(SETTINGS_NAME_SERVICE);
}

void CRIZEREDApplication::runAutoCycle()
{
    m_adapter.readVskCredentials();
    const bool recovered = !QFile::exists(RECOVERY_MARKER_FILE) || recoverInitialisation() == RC_SUCCESS;
    // A stop asked for meanwhile starts no further step.
    if (recovered && !serviceTerminated()) {
        migrateProvider(true);
        setServiceState(SERVICE_STATE_RUNNING);
        m_risInterface.syncFromRIS(true, true, true, true);
        const RetCode mode = m_risInterface.checkUpdateMode();
        KRT_LOG_INFO(QStringLiteral("Mode of update is detected as %1.").arg(mode));
        if (m_offlineEnvironment)
            m_risInterface.syncTaskSettingsFromKMB();
        if (!serviceTerminated())
            actOnUpdateMode(mode);
    }
    postLogs();
}

void CRIZEREDApplication::actOnUpdateMode(int mode)
{
    switch (mode) {
    case RC_QUEUED_UPDATE_NOT_APPLICABLE:
        KRT_LOG_INFO(QStringLiteral("A legacy update is initiated on a VMWare system. Skipping the request"));
        break;
    case RC_QUEUED_UPDATE_PENDING:
    case RC_QUEUED_UPDATE_REBOOT_REQUIRED:
    case RC_QUEUED_UPDATE_IN_PROGRESS:
        m_risInterface.syncOStoRIZered(true);
        if (mode == RC_QUEUED_UPDATE_PENDING
            && sameWord(m_risInterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG),
                        OPERATION_REQUESTOR_OS_ADMINISTRATOR))
            m_risInterface.clearNonArduneMode();
        executeArduneAutoMode();
        break;
    case RC_QUEUED_UPDATE_COMPLETED:
        KRT_LOG_INFO(QStringLiteral("No action needed, Vsk queued firmware/software update is completed."));
        settleRebootOptions();
        break;
    case RC_FAILURE:
        KRT_LOG_ERROR(QStringLiteral("Not able to determine the update mode"));
        break;
    case RC_QUEUED_UPDATE_QUEUE_EMPTY:
        KRT_LOG_INFO(QStringLiteral("No action needed, firmware deployment request is empty and Vsk queue is empty."));
        break;
    default:
        break;
    }
}

// After a completed queued update only "IfNeeded" and "No" (exact) stand;
// any other action becomes a reboot if needed, in 60 s.
void CRIZEREDApplication::settleRebootOptions()
{
    QSharedPointer<CHIntent> options = m_risInterface.getHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG);
    if (!options)
        return;
    bool ok = false;
    const QString action = options->gs(REBOOT_ACTION_TAG, ok);
    if (action == REBOOT_ACTION_IF_NEEDED || action == REBOOT_ACTION_NO)
        return;
    options->addModifyMember(REBOOT_ACTION_TAG, REBOOT_ACTION_IF_NEEDED);
    options->addModifyMember(REBOOT_DELAY_TAG, COMPLETED_UPDATE_REBOOT_DELAY_SECONDS);
    options->addModifyMember(REBOOT_MESSAGE_TAG, COMPLETED_UPDATE_REBOOT_MESSAGE);
    m_risInterface.setHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG, options);
}

int CRIZEREDApplication::executeArduneAutoMode()
{
    const QString mode = m_risInterface.getString(RIZERED_NS, MODE_TAG);
    if (!mode.contains(MODE_AUTO_WORD, Qt::CaseInsensitive)) {
        KRT_LOG_ERROR(QStringLiteral("Mode is not auto mode, exiting"));
        return RC_FAILURE;
    }
    if (sameWord(mode, MODE_AUTO_STAGE)) {
        KRT_LOG_INFO(QStringLiteral("auto mode is %1 : nothing to be done").arg(mode));
        KRT_LOG_INFO(QStringLiteral("Execute deploy or deployreboot command to deploy the components in the task "
                                    "queue or change the auto mode to autodeploy or autodeployreboot."));
        return RC_SUCCESS;
    }
    const bool withReboot = sameWord(mode, MODE_AUTO_DEPLOY_REBOOT);
    if (!withReboot && !sameWord(mode, MODE_AUTO_DEPLOY)) {
        KRT_LOG_ERROR(QStringLiteral("Unknown Auto mode : %1").arg(mode));
        return RC_FAILURE;
    }
    const QString requestState = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString requestor = m_risInterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    if (!deploymentAllowed(requestor, requestState, withReboot)) {
        KRT_LOG_INFO(QStringLiteral("Operation Requestor is %1 and Request state is %2, not starting deployment")
                         .arg(requestor, requestState));
        return RC_FAILURE;
    }
    CCommandExecutorFactory::Options options;
    options.service = true;
    options.offlineEnvironment = m_offlineEnvironment;
    options.queuedMode = true;
    int result = RC_FAILURE;
    const bool built = runFactoryCommand({m_adapter, m_risInterface, options},
                                         withReboot ? CCommand::CMD_DEPLOYREBOOT : CCommand::CMD_DEPLOY, {}, result,
                                         QStringLiteral("Performing deployment\n"));
    return built ? result : RC_FAILURE;
}

bool CRIZEREDApplication::deploymentAllowed(const QString& requestor, const QString& requestState, bool withReboot)
{
    if (sameWord(requestor, OPERATION_REQUESTOR_OS_ADMINISTRATOR))
        return true;
    QStringList states = {REQUEST_STATE_STAGED, REQUEST_STATE_INSTALLING, REQUEST_STATE_SCHEDULED};
    if (withReboot)
        states << REQUEST_STATE_INSTALLED_PENDING_REBOOT;
    for (const QString& state : states) {
        if (sameWord(requestState, state))
            return true;
    }
    return false;
}
