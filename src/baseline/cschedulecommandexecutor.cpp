/*
 * Carries a scheduled staging and deploy forward one step per run, keeping its progress in the
 * schedule state of the namespaces so that a later run can take up where this one ended. A run
 * reads the appliance's clock once, checks that the current mode permits schedules, and then
 * branches on the stored state. From pending it stages at once or waits, and from a waiting state
 * it deploys when the time has come. The state is set to "deploy in progress" before a deploy
 * starts, so an interrupted run is not followed by a second deploy. A schedule that is missed,
 * overtaken by an on-demand command or given an unreadable time ends as one that could not be
 * honoured.
 */
#include "cschedulecommandexecutor.h"

#include "cinstallcommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "cstoprequest.h"
#include "global.h"
#include "logmacro.h"
#include "osrequest.h"

#include <algorithm>
#include <climits>

using osrequest::sameWord;

namespace {

// Up to this many minutes after the schedule time it still counts as come.
const int kArrivalWindowMinutes = 15;

QString messageIdOf(int code)
{
    return convertRetCodeToMessageID(static_cast<RetCode>(code));
}

// WHY is appended directly to the sentence, so callers start it with their own comma or space.
void logUnableToHonor(const QString& why)
{
    KRT_LOG_ERROR(QStringLiteral("Unable to honor the schedule request%1").arg(why));
}

const QString& serviceOrModeReason()
{
    static const QString reason = QStringLiteral(
        ", it can happen if service is not running or the mode is not AutoDeploy/AutoDeployReboot at the schedule "
        "time.");
    return reason;
}

} // namespace

CScheduleCommandExecutor::CScheduleCommandExecutor(bool serviceMode, bool silence, CRISInterface& risInterface,
                                                   QSharedPointer<CCommandExecutor> stage,
                                                   QSharedPointer<CCommandExecutor> deploy, bool offlineEnvironment)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , m_stage(stage)
    , m_deploy(deploy)
    , m_offlineEnvironment(offlineEnvironment)
{}

CScheduleCommandExecutor::~CScheduleCommandExecutor()
{
    m_vskCurrentTime.clear();
    m_deploy.reset();
    m_stage.reset();
}

// ---- Rules without the namespaces

QDateTime CScheduleCommandExecutor::parseTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // A text without a zone is parsed as local time. setTimeSpec() relabels it without converting,
    // so 10:00:00 becomes 10:00:00 UTC whatever the machine's zone is. A text with its own zone or
    // offset is left alone.
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

// Positive while the schedule lies ahead, negative once it is past. When either time does not
// parse the result is false and MINUTES keeps its old value.
bool CScheduleCommandExecutor::minutesUntil(const QString& now, const QString& scheduled, int& minutes)
{
    const QDateTime current = parseTime(now);
    const QDateTime target = parseTime(scheduled);
    if (!current.isValid() || !target.isValid())
        return false;
    // Integer division cuts toward zero; times thousands of years apart
    // stay on their side of zero.
    const qint64 whole = current.secsTo(target) / 60;
    // The cut toward zero makes the last 59 seconds before the time count as 0, so a schedule can
    // count as come almost a minute early. The clamp keeps a huge distance from wrapping round to
    // the other sign.
    minutes = static_cast<int>(std::clamp<qint64>(whole, INT_MIN, INT_MAX));
    return true;
}

bool CScheduleCommandExecutor::arrivedAt(int minutes)
{
    // Whole minutes are compared: 959 seconds late is -15 and still counts as come, 960 seconds is
    // -16 and does not. A refused deploy can be tried again as long as this holds.
    return minutes <= 0 && minutes >= -kArrivalWindowMinutes;
}

bool CScheduleCommandExecutor::passedAt(int minutes)
{
    return minutes < -kArrivalWindowMinutes;
}

// A request from this one requestor needs the mode that also reboots, and plain AutoDeploy is not
// enough for it. Other requestors may use either mode.
bool CScheduleCommandExecutor::modeSupportsSchedule(const QString& requestor, const QString& mode)
{
    if (sameWord(requestor, OPERATION_REQUESTOR_KEMBRA))
        return sameWord(mode, MODE_AUTODEPLOYREBOOT);
    return sameWord(mode, MODE_AUTODEPLOY) || sameWord(mode, MODE_AUTODEPLOYREBOOT);
}

// ---- The tests of one run

bool CScheduleCommandExecutor::scheduleTimeValid()
{
    return parseTime(mp_risInterface->getScheduleTime()).isValid();
}

// A schedule time that does not parse is no time at all: counting it as
// "now" would deploy (and reboot) at a moment nobody chose.
bool CScheduleCommandExecutor::canWeGetMinutesLeft(int& minutes)
{
    // Tested apart from the schedule time so that the log tells which of the two is unreadable.
    // The member is filled by execute(), which must therefore come before any of these tests.
    if (!parseTime(m_vskCurrentTime).isValid()) {
        KRT_LOG_INFO(QStringLiteral("Vsk DateTime [%1] is not valid at this moment.").arg(m_vskCurrentTime));
        return false;
    }
    const QString scheduled = mp_risInterface->getScheduleTime();
    if (!minutesUntil(m_vskCurrentTime, scheduled, minutes)) {
        KRT_LOG_INFO(QStringLiteral("Schedule DateTime [%1] is not valid.").arg(scheduled));
        return false;
    }
    return true;
}

// An unreadable time gives false here and in isScheduleTimeArrived() too, so it counts neither as
// missed nor as come.
bool CScheduleCommandExecutor::isScheduleTimePassed()
{
    int minutes = 0;
    if (!canWeGetMinutesLeft(minutes) || !passedAt(minutes))
        return false;
    // Widened before the sign is turned, because minutesUntil() can give INT_MIN, whose negation
    // does not fit an int.
    KRT_LOG_INFO(QStringLiteral("Scheduled time passed by %1 minutes.").arg(-static_cast<qint64>(minutes)));
    return true;
}

bool CScheduleCommandExecutor::isScheduleTimeArrived()
{
    int minutes = 0;
    if (!canWeGetMinutesLeft(minutes))
        return false;
    if (minutes > 0) {
        KRT_LOG_INFO(QStringLiteral("Waiting .... %1 minutes left for schedule time.").arg(minutes));
        return false;
    }
    // Only a time past the window is left at this point. It gives false like a future one, and
    // callers need isScheduleTimePassed() to tell the two apart.
    if (!arrivedAt(minutes))
        return false;
    KRT_LOG_INFO(QStringLiteral("Schedule time arrived with %1 minutes difference in scheduled time.").arg(minutes));
    return true;
}

bool CScheduleCommandExecutor::ifCurrentModeSupportsSchedule()
{
    const QString mode = mp_risInterface->getString(RIZERED_NS, MODE_TAG);
    const QString requestor = mp_risInterface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    return modeSupportsSchedule(requestor, mode);
}

bool CScheduleCommandExecutor::isBaselineChangedByOnDemandCommand()
{
    QString settings = mp_risInterface->getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    QString os = osrequest::textOf(mp_risInterface->getOperatingSystemSettingsNS(), BASELINE_URI_TAG);
    if (settings.compare(os, Qt::CaseInsensitive) == 0)
        return false;
    // Masked only after the comparison, so a change of credentials alone still counts as a change,
    // while the log shows neither set.
    CGlobal::maskUsernameAndPassword(settings);
    CGlobal::maskUsernameAndPassword(os);
    KRT_LOG_INFO(
        QStringLiteral("Baseline URI has been changed from %1 to %2 in onDemand command/mode.").arg(os, settings));
    return true;
}

// "Pending" is the appliance's own word for a request not yet touched, and
// is compared as written.
bool CScheduleCommandExecutor::isOnDemandStageDeployExecuted()
{
    const QSharedPointer<CHIntent> installState =
        osrequest::installState(mp_risInterface->getOperatingSystemSettingsNS());
    // With no install state there is no request left for the schedule to act on, which is treated
    // as if an on-demand command had dealt with it.
    if (!installState)
        return true;
    const QString state = osrequest::textOf(*installState, STATE_TAG);
    // Decided before the baselines are compared, so an untouched request that names a new baseline
    // does not cancel the schedule.
    if (state == REQUEST_STATE_PENDING)
        return false;
    if (isBaselineChangedByOnDemandCommand())
        return true;
    // These are the states a request can have while its schedule still waits. Any other one, such
    // as a finished installation, means that something else has acted on it.
    static const QStringList waiting{REQUEST_STATE_SCHEDULED, REQUEST_STATE_STAGED, REQUEST_STATE_STAGING,
                                     REQUEST_STATE_STAGE_FAILED};
    return !waiting.contains(state);
}

// Staging and Installing are not in the list, so a request that is being worked on is not deployed
// a second time.
bool CScheduleCommandExecutor::isCommandAllowed()
{
    const QString status = mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    if (osrequest::isOneOf(status, {REQUEST_STATE_PENDING, REQUEST_STATE_SCHEDULED, REQUEST_STATE_STAGED}))
        return true;
    KRT_LOG_INFO(QStringLiteral("Command is not allowed when the request status is %1.").arg(status));
    return false;
}

// ---- Sub-commands and records

int CScheduleCommandExecutor::stage()
{
    KRT_LOG_INFO(QStringLiteral("Performing schedule stage."));
    const int code = m_stage->execute();
    KRT_LOG_INFO(QStringLiteral("Schedule stage completed with return code : %1.").arg(messageIdOf(code)));
    return code;
}

int CScheduleCommandExecutor::deploy()
{
    KRT_LOG_INFO(QStringLiteral("Performing schedule deploy."));
    const int code = m_deploy->execute();
    KRT_LOG_INFO(QStringLiteral("Schedule deploy completed with return code %1.").arg(messageIdOf(code)));
    return code;
}

// The schedule state is written first and stays even when the status write fails. Only the result
// of the status write is returned.
RetCode CScheduleCommandExecutor::setStatusAndMessageIDAndAdditionalMessageIds(QString requestStatus,
                                                                               ScheduleState state, RetCode code,
                                                                               QList<RetCode> extra)
{
    mp_risInterface->setScheduleState(state);
    return setStatusAndMessageID(requestStatus, code, extra, false);
}

// CODE goes in twice, as the message of the request status and as the additional message of the
// schedule.
RetCode CScheduleCommandExecutor::recordFailure(RetCode code)
{
    return setStatusAndMessageIDAndAdditionalMessageIds(REQUEST_STATE_SCHEDULE_FAILED, SCHEDULE_COULD_NOT_HONOR, code,
                                                        {code});
}

// Unlike recordFailure() this leaves the request status alone, because it may be the outcome of
// another command that must not be overwritten.
void CScheduleCommandExecutor::couldNotHonor()
{
    mp_risInterface->setScheduleState(SCHEDULE_COULD_NOT_HONOR);
    setAdditionalMessageID({RC_SCHEDULE_MISSED});
}

void CScheduleCommandExecutor::afterDeploy()
{
    // A self-update flag still set after the deploy means that the installation goes on without
    // this process. The schedule then stays in progress, and later runs do nothing with it while
    // the mode supports schedules.
    if (mp_risInterface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG)) {
        KRT_LOG_INFO(QStringLiteral("This is self update case, deploy is in progress."));
        mp_risInterface->setScheduleState(SCHEDULE_DEPLOY_IN_PROGRESS);
    } else {
        // Set whatever the deploy returned: a failed deploy also uses up the schedule, and its
        // failure is seen in the return code.
        mp_risInterface->setScheduleState(SCHEDULE_COMPLETED);
    }
}

// For the places where there is no second try: even a refused deploy ends the schedule, which is
// where this differs from deployOrWaitAgain().
int CScheduleCommandExecutor::deployNow()
{
    mp_risInterface->setScheduleState(SCHEDULE_DEPLOY_IN_PROGRESS);
    const int code = deploy();
    afterDeploy();
    return code;
}

// A refusal puts the schedule back to WAITING, so the next run tries again while the arrival
// window lasts. Once that is over, checkNotArrived() records the schedule as missed. Any other
// result, a failure included, is final.
RetCode CScheduleCommandExecutor::deployOrWaitAgain(ScheduleState waiting, const QString& refusal)
{
    mp_risInterface->setScheduleState(SCHEDULE_DEPLOY_IN_PROGRESS);
    const int code = deploy();
    if (refused(code)) {
        KRT_LOG_INFO(refusal);
        mp_risInterface->setScheduleState(waiting);
    } else {
        afterDeploy();
    }
    return static_cast<RetCode>(code);
}

// Tells a deploy or staging that was not permitted to start from one that ran and failed. Only the
// first kind is worth repeating unchanged.
bool CScheduleCommandExecutor::refused(int code)
{
    return code == CInstallCommandExecutor::REFUSED || code == RC_BXM_RUNNING_INSTANCE_FOUND;
}

// ---- One run

int CScheduleCommandExecutor::execute()
{
    // Read once, so all tests of this run judge by the same moment. Only a staging, which may take
    // long, has it read again.
    m_vskCurrentTime = mp_risInterface->getVskCurrentTime();
    const int state = mp_risInterface->getScheduleState();
    KRT_LOG_INFO(QStringLiteral("Schedule current State = %1.").arg(mp_risInterface->getScheduleStateString(state)));
    KRT_LOG_INFO(QStringLiteral("Schedule Option = %1.").arg(mp_risInterface->getScheduleOption()));

    if (!ifCurrentModeSupportsSchedule()) {
        // Before the window has passed, an unsupported mode only leaves a message, since the mode
        // may still be changed in time. Afterwards the schedule is closed as missed. Both return
        // success, as the run itself did not fail.
        if (isScheduleTimePassed()) {
            recordFailure(RC_SCHEDULE_MISSED);
            logUnableToHonor(serviceOrModeReason());
            return RC_SUCCESS;
        }
        setAdditionalMessageID({RC_UNSUPPORTED_MODE_FOR_SCHEDULE});
        KRT_LOG_INFO(QStringLiteral("Cannot process schedule request at this moment as the current mode is not "
                                    "supported for schedule."));
        return RC_SUCCESS;
    }

    // Branches on the state read at the start. A waiting state set during this run is acted on by
    // the next one.
    switch (state) {
    case SCHEDULE_PENDING:
        return checkAndExecSchedulePending();
    case SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY:
    // The retry state shares this path, and after a refused deploy it continues as the ordinary
    // waiting state.
    case SCHEDULE_WAITING_FOR_RETRY_STAGE_AND_DEPLOY:
        return checkAndExecStageDeployPending();
    case SCHEDULE_WAITING_FOR_DEPLOY:
        return checkAndExecDeployPending();
    case SCHEDULE_DEPLOY_IN_PROGRESS:
        KRT_LOG_INFO(QStringLiteral("Scheduled deploy in progress."));
        return RC_SUCCESS;
    default:
        KRT_LOG_INFO(QStringLiteral("Nothing to do... Schedule request completed or discarded."));
        return RC_SUCCESS;
    }
}

RetCode CScheduleCommandExecutor::checkAndExecSchedulePending()
{
    if (!scheduleTimeValid()) {
        KRT_LOG_INFO(QStringLiteral("Schedule time is not valid, can not accept the request."));
        recordFailure(RC_INVALID_SCHEDULE_TIME);
        return RC_FAILURE;
    }
    const QString option = mp_risInterface->getScheduleOption();
    if (isScheduleTimePassed()) {
        recordFailure(RC_SCHEDULE_MISSED);
        logUnableToHonor(QStringLiteral(", it can happen if schedule time selected is already passed."));
        return RC_FAILURE;
    }
    const bool stageNow = sameWord(option, SCHEDULE_OPTION_IMMEDIATELY);
    if (!stageNow && !sameWord(option, SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME)) {
        // Neither staging option was chosen, so nothing is staged yet. The state is stored before
        // the time is tested, so that the next run goes on from there. RC_FAILURE here only means
        // that the time has not come.
        mp_risInterface->setScheduleState(SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY);
        // Refused or not, the deploy ends the schedule here.
        return static_cast<RetCode>(isScheduleTimeArrived() ? deployNow() : RC_FAILURE);
    }

    // Both options stage right away and differ only in what a failed staging does: it ends the
    // schedule with "immediately" and leaves a retry for the deploy time with the other.
    const int staged = stage();
    if (staged == RC_COMMAND_SUCCESS) {
        // An activated request has nothing left to deploy, so the schedule ends without waiting
        // for its time.
        if (sameWord(mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG), REQUEST_STATE_ACTIVATED)) {
            mp_risInterface->setScheduleState(SCHEDULE_COMPLETED);
            return static_cast<RetCode>(staged);
        }
        // Staging may take long: the clock is asked again. A stop asked for
        // meanwhile leaves the deploy to the next start.
        m_vskCurrentTime = mp_risInterface->getVskCurrentTime();
        int minutes = 0;
        // The 15-minute window is deliberately absent from this test: a staging that ends 40
        // minutes late gives -40 and still deploys. An unreadable clock or a requested stop leaves
        // the schedule waiting for its deploy.
        if (!CStopRequest::requested() && canWeGetMinutesLeft(minutes) && minutes <= 0)
            return static_cast<RetCode>(deployNow());
        mp_risInterface->setScheduleState(SCHEDULE_WAITING_FOR_DEPLOY);
    } else if (refused(staged)) {
        // No new state is stored, so the schedule stays pending and the next run tries the staging
        // again.
        KRT_LOG_INFO(QStringLiteral("Deploy not permitted at this moment."));
    } else if (stageNow) {
        recordFailure(static_cast<RetCode>(staged));
        KRT_LOG_INFO(QStringLiteral("Could not honor the schedule as schedule stage failed."));
    } else {
        mp_risInterface->setScheduleState(SCHEDULE_WAITING_FOR_RETRY_STAGE_AND_DEPLOY);
    }
    return static_cast<RetCode>(staged);
}

// The arrival is tested before the request status, so a status that forbids the deploy does not
// end a schedule whose time is still ahead.
RetCode CScheduleCommandExecutor::checkAndExecStageDeployPending()
{
    if (!scheduleTimeValid())
        return invalidWhileWaiting();
    if (!isScheduleTimeArrived())
        return checkNotArrived();
    if (!isCommandAllowed()) {
        logUnableToHonor(QStringLiteral(" as deploy not allowed in the state %1")
                             .arg(mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG)));
        couldNotHonor();
        return RC_FAILURE;
    }
    return deployOrWaitAgain(SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY,
                             QStringLiteral("Stage/Deploy not permitted at this moment."));
}

// Follows the same steps as the wait for stage and deploy, plus a baseline test, because here
// something is already staged and must match what is to be deployed.
RetCode CScheduleCommandExecutor::checkAndExecDeployPending()
{
    if (!scheduleTimeValid())
        return invalidWhileWaiting();
    if (!isScheduleTimeArrived())
        return checkNotArrived();
    if (!isCommandAllowed()) {
        couldNotHonor();
        return RC_FAILURE;
    }
    // The appliance's own request may carry a new baseline; anyone else's
    // must still be the one that was staged.
    const QString requestor = mp_risInterface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    if (!sameWord(requestor, OPERATION_REQUESTOR_KEMBRA) && isBaselineChangedByOnDemandCommand()) {
        logUnableToHonor(QStringLiteral(", baseline URI has been changed."));
        mp_risInterface->setScheduleState(SCHEDULE_COULD_NOT_HONOR);
        recordFailure(RC_SCHEDULE_MISSED);
        return RC_FAILURE;
    }
    return deployOrWaitAgain(SCHEDULE_WAITING_FOR_DEPLOY, QStringLiteral("Deploy not permitted at this moment."));
}

// On-demand activity is looked for first. With the order reversed, a late schedule would overwrite
// the status left by that command with ScheduleFailed. RC_FAILURE is also the answer when the
// schedule simply goes on waiting.
RetCode CScheduleCommandExecutor::checkNotArrived()
{
    if (isOnDemandStageDeployExecuted()) {
        logUnableToHonor(QStringLiteral(" as onDemand stage/deploy was executed."));
        couldNotHonor();
    } else if (isScheduleTimePassed()) {
        logUnableToHonor(serviceOrModeReason());
        recordFailure(RC_SCHEDULE_MISSED);
    }
    return RC_FAILURE;
}

// The time was readable when the schedule was accepted, so it has changed since. The schedule is
// ended, because waiting on would never find it due.
RetCode CScheduleCommandExecutor::invalidWhileWaiting()
{
    KRT_LOG_INFO(QStringLiteral("Schedule time [%1] is not valid any more, can not honor the request.")
                     .arg(mp_risInterface->getScheduleTime()));
    recordFailure(RC_INVALID_SCHEDULE_TIME);
    return RC_FAILURE;
}
