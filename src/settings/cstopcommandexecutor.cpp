/*
 * Stops the service and records the outcome. execute() notes access and mode, lets
 * isCommandAllowed() judge the request, and then branches on the state of the service; a running
 * one goes through stopRunningService() and, if the stop is still pending, waitForStop(). The
 * permission check only remembers its acceptance in m_accepted and m_scheduled, and
 * announceAcceptance() prints it once a service is known to be there. finish() writes the final
 * service state and posts the event, and is skipped while the service is still finishing.
 */
#include "cstopcommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "cservicecommandrules.h"
#include "global.h"
#include "logmacro.h"
#include "servicestatus.h"
#include "settingsconstants.h"

#include <QFile>

#include <stdexcept>

namespace {

const int kStopWaitMs = 20000;
const int kPollMs = 10000;
// Just under 300000, because the test in waitForStop() is "greater than": thirty sleeps of 10000
// ms reach 300000 and end the wait without a thirty-first.
const qint64 kPollLimitMs = 299999;
// The service took the stop but is still finishing the step under way.
const int kStillStopping = 2;

} // namespace

CStopCommandExecutor::CStopCommandExecutor(bool serviceMode, bool silence,
                                           QSharedPointer<CRIZeredServiceManager> serviceManager, CRISAdapter& adapter,
                                           CRISInterface& risInterface)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , m_serviceManager(serviceManager)
    , mp_risAdapter(&adapter)
    , m_vskAccessible(false)
    , m_accepted(false)
    , m_scheduled(false)
{
    if (m_serviceManager.isNull())
        throw std::runtime_error("Uninitialized pointer of type CRIZeredServiceManagerSharedPtr");
}

CStopCommandExecutor::~CStopCommandExecutor() = default;

bool CStopCommandExecutor::isCommandAllowed()
{
    // Cleared first so that an acceptance from an earlier call cannot be announced for this one.
    m_accepted = false;
    const bool namespaceExists = mp_risAdapter->doesZKKRTNameSpaceExists();
    // With no access or no namespace the stop is allowed, but m_accepted stays false, so
    // announceAcceptance() will print nothing.
    if (!m_vskAccessible || !namespaceExists)
        return true;
    const QString requestStatus = mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const RetCode updateMode = mp_risInterface->getUpdateMode();
    const QString requestor = mp_risInterface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    // Pending or activating requests pass, as do those not in progress. One further along passes
    // only when the update mode is neither "queued update in progress" nor "not applicable".
    const bool allowed =
        CServiceCommandRules::isPendingOrActivating(requestStatus) || !CServiceCommandRules::isInProgress(requestStatus)
        || (updateMode != RC_QUEUED_UPDATE_IN_PROGRESS && updateMode != RC_QUEUED_UPDATE_NOT_APPLICABLE);
    if (allowed) {
        // Said once a service is found to take the request.
        m_accepted = true;
        m_scheduled = requestStatus.compare(REQUEST_STATE_SCHEDULED, Qt::CaseInsensitive) == 0;
        return true;
    }
    // Both branches refuse; only the reason differs. The queued-update text needs the OS
    // administrator as requestor, and other refusals name the current deploy status.
    if (updateMode == RC_QUEUED_UPDATE_IN_PROGRESS
        && requestor.compare(OPERATION_REQUESTOR_OS_ADMINISTRATOR, Qt::CaseInsensitive) == 0)
        printUserMessage(QStringLiteral("Stop command is not allowed when Vsk queued update is in progress"), true,
                         true, MSG_INFO, 0);
    else
        printUserMessage(QStringLiteral("Current deploy status is %1. stop command is not allowed").arg(requestStatus),
                         true, true, MSG_INFO, 0);
    return false;
}

void CStopCommandExecutor::announceAcceptance()
{
    // Also silent when the stop was allowed only for lack of access or namespace.
    if (!m_accepted)
        return;
    if (m_scheduled)
        printUserMessage(QStringLiteral("A deploy request has been Scheduled at %1. Scheduled deploy request "
                                        "will not be processed when the service is stopped.")
                             .arg(mp_risInterface->getScheduleTime()),
                         true, true, MSG_INFO, 0);
    printUserMessage(QStringLiteral("KRT Service accepted the stop request successfully"), true, true, MSG_INFO, 0);
}

// A pid file that is left while no service runs is junk or stale.
void CStopCommandExecutor::reportLeftPidFile()
{
    if (QFile::exists(SERVICE_PID_FILE))
        printUserMessage(
            QStringLiteral("The KRT service pid file %1 names no running KRT service").arg(SERVICE_PID_FILE), true,
            true, MSG_INFO, 0);
}

int CStopCommandExecutor::execute()
{
    // Must come before isCommandAllowed(), which reads this flag; left at its initial false it
    // would allow every stop.
    m_vskAccessible = mp_risAdapter->VskversionAndFWLcheck() == RC_SUCCESS;
    // Read before the stop and passed on to finish(), so the state written at the end follows the
    // mode that held when the command began.
    const QString mode = mp_risInterface->getString(RIZERED_NS, MODE_TAG);
    if (!isCommandAllowed())
        return CServiceCommandRules::kNotAllowed;
    const int status = m_serviceManager->getServiceStatus();
    switch (status) {
    case SERVICE_RUNNING: {
        announceAcceptance();
        const int stopped = stopRunningService();
        // A service still at work publishes its own state when it ends.
        if (stopped == kStillStopping)
            return 0;
        // A stop that failed leaves the recorded service state untouched, as finish() is not
        // reached.
        if (stopped != 0)
            return 1;
        return finish(mode);
    }
    // Nothing needs a signal here, yet the command still succeeds and records the stopped or
    // disabled state through finish().
    case SERVICE_NOT_RUNNING:
        announceAcceptance();
        printUserMessage(QStringLiteral("KRT is not running as a service"), true, true, MSG_INFO, 0);
        reportLeftPidFile();
        return finish(mode);
    case SERVICE_NOT_INSTALLED:
        KRT_LOG_WARN(QStringLiteral("Failed to get details of KRT Service; KRT may not be registered as a service\n"));
        break;
    default:
        break;
    }
    // Reached when the service is neither running nor plainly stopped. The on-demand message takes
    // precedence over the one for a missing service, and any other state in another mode returns 1
    // without a message.
    if (CServiceCommandRules::holds(mode, SERVICE_MODE_ON_DEMAND_WORD)) {
        printUserMessage(QStringLiteral("This operation is not allowed as the mode is onDemand"), true, true, MSG_INFO,
                         0);
    } else if (status == SERVICE_NOT_INSTALLED) {
        printUserMessage(QStringLiteral("KRT is not registered as a service; there is no service to stop"), true, true,
                         MSG_INFO, 0);
        reportLeftPidFile();
    }
    return 1;
}

int CStopCommandExecutor::stopRunningService()
{
    // The lock covers the signal only and is released before the wait, so other processes are not
    // held up for the 20 seconds and the polls that may follow.
    mp_risAdapter->lockZKREST();
    printUserMessage(QStringLiteral("KRT Service is running; stopping it"), true, true, MSG_INFO, 0);
    m_serviceManager->stopService();
    mp_risAdapter->unlockZKREST();
    CGlobal::timeToWait(kStopWaitMs);
    // Success is judged by the state found after the wait, not by what stopService() returned.
    switch (m_serviceManager->getServiceStatus()) {
    case SERVICE_NOT_RUNNING:
        printUserMessage(QStringLiteral("KRT Service stopped successfully"), true, true, MSG_INFO, 0);
        return 0;
    case SERVICE_STOP_PENDING:
        return waitForStop();
    default:
        printUserMessage(QStringLiteral("KRT Service could not be stopped"), true, true, MSG_INFO, 0);
        return 1;
    }
}

int CStopCommandExecutor::waitForStop()
{
    printUserMessage(QStringLiteral("Waiting for KRT Service to stop"), true, true, MSG_INFO, 0);
    // A steady clock is used because a change of the system time during the wait must not shorten
    // or lengthen it.
    const qint64 started = CGlobal::clock().steadyMs();
    for (;;) {
        CGlobal::sleep(kPollMs);
        const int status = m_serviceManager->getServiceStatus();
        if (status == SERVICE_STOP_PENDING) {
            // The limit is tested only after a fresh status read, so a service that stops during
            // the last sleep is still reported as stopped.
            if (CGlobal::clock().steadyMs() - started > kPollLimitMs) {
                printUserMessage(QStringLiteral("KRT Service is performing an operation, Check the service status "
                                                "after the operation is completed"),
                                 true, true, MSG_INFO, 0);
                printUserMessage(QStringLiteral("The KRT Service has not stopped yet; it ends by itself once the "
                                                "installation under way has ended"),
                                 true, true, MSG_INFO, 0);
                return kStillStopping;
            }
            continue;
        }
        if (status == SERVICE_NOT_RUNNING) {
            printUserMessage(QStringLiteral("KRT Service stopped successfully"), true, true, MSG_INFO, 0);
            return 0;
        }
        // A state other than pending or stopped, such as running again, ends the polling at once
        // as a failure.
        printUserMessage(QStringLiteral("KRT Service could not be stopped"), true, true, MSG_INFO, 0);
        return 1;
    }
}

int CStopCommandExecutor::finish(const QString& mode)
{
    // The mode decides what is recorded: on demand gives the disabled state, anything else the
    // stopped one.
    const bool onDemand = CServiceCommandRules::holds(mode, SERVICE_MODE_ON_DEMAND_WORD);
    mp_risInterface->setString(RIZERED_NS, SERVICE_STATE_TAG,
                               onDemand ? SERVICE_STATE_DISABLED : SERVICE_STATE_STOPPED);
    const QString text = QStringLiteral("KRT Service stopped successfully");
    KRT_LOG(INFO, text, CLogger::CATEGORY_SERVICE);
    CServiceCommandRules::postEvent(text);
    return 0;
}
