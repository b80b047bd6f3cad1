/*
 * Decides whether a stage request may start and turns the result of a run into the stored request
 * state. isCommandAllowed reads the Settings through the interface and only answers and prints.
 * updateRequestStatus reads the schedule, lets outcomeState choose the state and the extra codes,
 * and prints its message only after the write succeeded. outcomeState works on its arguments
 * alone, so its rule can be followed without the namespaces. A failed copy gets its code from the
 * time on a stopwatch shared through CGlobal.
 */
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "cinterrupteddeploy.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"

// The two RIS objects are kept as plain pointers and must outlive this command. The dependency
// flag starts false, so outcomeState adds no dependency code until setFailedDependency raises it.
CStageCommandExecutor::CStageCommandExecutor(bool serviceMode, bool silence, CRISAdapter& risAdapter,
                                             CRISInterface& risInterface, QSharedPointer<CCommandExecutor> clearStaging,
                                             QSharedPointer<CSecurityUtility> securityUtility, bool offlineEnvironment,
                                             bool queuedUpdateMode)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , mp_risAdapter(&risAdapter)
    , mp_interface(&risInterface)
    , m_offlineEnvironment(offlineEnvironment)
    , m_queuedUpdateMode(queuedUpdateMode)
    , m_failedDependency(false)
    , m_clearStaging(clearStaging)
    , m_securityUtility(securityUtility)
{}

CStageCommandExecutor::~CStageCommandExecutor()
{
    // Only this command's shares are dropped; an object that another holder still shares lives on.
    m_securityUtility.reset();
    m_clearStaging.reset();
}

void CStageCommandExecutor::print(const QString& message, MsgType type)
{
    printUserMessage(message, true, true, type, 0);
}

bool CStageCommandExecutor::isCommandAllowed()
{
    // Both values are read before the first test, so a read that throws leaves before anything is
    // printed.
    const QString requestStatus = mp_interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString operationMode = mp_interface->getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG);
    const bool offlineMode = operationMode.compare(OPERATION_MODE_OFFLINE, Qt::CaseInsensitive) == 0;
    // Mode and environment must agree. An offline environment demands the offline mode, so an
    // empty or unknown mode is refused there, while an online environment takes such a mode as
    // online.
    if (m_offlineEnvironment) {
        if (!offlineMode) {
            print(QStringLiteral("Mode is recognised as Online but Environment is Offline. Command will not proceed"),
                  MSG_ERROR);
            return false;
        }
        KRT_LOG_INFO(QStringLiteral("Stage Command, Mode is recognised as Offline"));
    } else if (offlineMode) {
        print(QStringLiteral("Mode is recognised as Offline, but the Environment is Online. Command will not proceed"),
              MSG_ERROR);
        return false;
    }

    // A request already staged may be staged again. A status outside these three, an empty one
    // included, is refused.
    const QStringList stageable = {REQUEST_STATE_PENDING, REQUEST_STATE_STAGED, REQUEST_STATE_SCHEDULED};
    if (!stageable.contains(requestStatus, Qt::CaseInsensitive)) {
        print(QStringLiteral("Current deploy status is %1. Staging not allowed").arg(requestStatus), MSG_INFO);
        CInterruptedDeploy::tell(*this, requestStatus);
        return false;
    }
    if (CGlobal::checkForRunningZKBXMInstance()) {
        print(QStringLiteral("An instance of BXM is already running. Staging not allowed"), MSG_INFO);
        return false;
    }
    return true;
}

// Codes are appended to the caller's list, which is not cleared here. Example: a failed stage
// under a waiting schedule with the retry option is written as scheduled and adds the retry code.
QString CStageCommandExecutor::outcomeState(const QString& state, bool scheduleRequest, const QString& scheduleStatus,
                                            const QString& scheduleOption, bool failedDependency,
                                            QList<RetCode>& additional)
{
    QString written = state;
    // Exact case: "activated" is not spared.
    if (scheduleRequest && state != REQUEST_STATE_ACTIVATED
        && scheduleStatus.compare(SCHEDULE_STATUS_WAITING, Qt::CaseInsensitive) == 0) {
        if (scheduleOption.compare(SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME, Qt::CaseInsensitive) == 0
            && state.compare(REQUEST_STATE_STAGE_FAILED, Qt::CaseInsensitive) == 0)
            additional.append(RC_RETRY_STAGE_AT_SCHEDULE_TIME);
        written = REQUEST_STATE_SCHEDULED;
    }
    // The test looks at the state to be written, not at the one passed in, so a failure that
    // became scheduled above gets no dependency code.
    if (failedDependency && written.compare(REQUEST_STATE_STAGE_FAILED, Qt::CaseInsensitive) == 0)
        additional.append(RC_FAILED_DEPENDENCY_COMPONENT);
    return written;
}

RetCode CStageCommandExecutor::updateRequestStatus(QString state, QString message, RetCode code, bool flag)
{
    QList<RetCode> additional;
    // The conditions for reading the status and option mirror those in outcomeState. If that rule
    // begins to look at them in more cases, these reads must follow, or it would judge by empty
    // text.
    const bool scheduleRequest = mp_interface->isScheduleRequest();
    // The status and option are read only where the rule looks at them.
    const bool readSchedule = scheduleRequest && state != REQUEST_STATE_ACTIVATED;
    const QString status = readSchedule ? mp_interface->getScheduleStatus() : QString();
    const QString option = readSchedule && status.compare(SCHEDULE_STATUS_WAITING, Qt::CaseInsensitive) == 0
                               ? mp_interface->getScheduleOption()
                               : QString();
    const QString written = outcomeState(state, scheduleRequest, status, option, m_failedDependency, additional);
    // The code goes along unchanged even when the state was turned into scheduled, so the reason
    // for a failed stage is still recorded.
    const RetCode result = setStatusAndMessageID(written, code, additional, flag);
    if (result != RC_SUCCESS)
        return result;
    print(message, MSG_INFO);
    return code;
}

RetCode CStageCommandExecutor::copyFailureCode(qint64 elapsedMs)
{
    // A copy that fails exactly at the budget still counts as a copy error; only a longer time
    // makes it a timeout.
    return elapsedMs > STAGE_TIME_BUDGET_MS ? RC_STAGING_TIMEOUT : RC_FILE_COPY_ERROR;
}

qint64 CStageCommandExecutor::stagingElapsedMs()
{
    return CGlobal::g_timer.isValid() ? CGlobal::g_timer.elapsed() : 0;
}
