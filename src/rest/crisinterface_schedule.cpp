// The schedule state: where a scheduled request of the appliance stands,
// derived from the request each time it is copied and published as the
// Settings "Schedule"'s status; and the management processor's clock.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"
#include "osrequest.h"
#include "restconstants.h"
#include "schedulestate.h"

using osrequest::isOneOf;
using osrequest::sameWord;
using osrequest::textOf;

namespace {

// Three tries with a pause after the first two: up to 20 seconds of waiting, besides the time the
// calls take.
const int kClockTries = 3;
const int kClockRetrySeconds = 10;

// What one schedule state shows to the outside. The texts are references, so the constants behind
// them must outlive the table.
struct ScheduleStateText
{
    const QString& name;
    const QString& status;
    // True while the request is still waiting or being deployed; false for idle, missed and
    // completed.
    bool request;
};

// The overload for state numbers; the imported one takes a record and a tag.
const ScheduleStateText& textOf(int state)
{
    // The rows are found by position, so they must follow the numeric order of the states from
    // SCHEDULE_IDLE to SCHEDULE_COMPLETED without a gap. A new state needs its row at the same
    // place.
    static const ScheduleStateText table[] = {
        {SCHEDULE_STATE_NAME_IDLE, SCHEDULE_STATUS_IDLE, false},
        {SCHEDULE_STATE_NAME_PENDING, SCHEDULE_STATUS_WAITING, true},
        {SCHEDULE_STATE_NAME_COULD_NOT_HONOR, SCHEDULE_STATUS_MISSED, false},
        {SCHEDULE_STATE_NAME_WAITING_FOR_STAGE_AND_DEPLOY, SCHEDULE_STATUS_WAITING, true},
        {SCHEDULE_STATE_NAME_WAITING_FOR_RETRY, SCHEDULE_STATUS_WAITING, true},
        {SCHEDULE_STATE_NAME_WAITING_FOR_DEPLOY, SCHEDULE_STATUS_WAITING, true},
        {SCHEDULE_STATE_NAME_DEPLOY_IN_PROGRESS, SCHEDULE_STATUS_IN_PROGRESS, true},
        {SCHEDULE_STATE_NAME_COMPLETED, SCHEDULE_STATUS_COMPLETED, false},
    };
    // A number outside the range gets the idle row instead of reading past the table.
    const bool known = state >= SCHEDULE_IDLE && state <= SCHEDULE_COMPLETED;
    return table[known ? state - SCHEDULE_IDLE : 0];
}

// Times carry their offset ("Z" or "+hh:mm"); one without parses as local time.
QDateTime isoTime(const QString& text)
{
    // A text that does not parse, an empty one included, gives an invalid QDateTime, which
    // scheduledTimePassed() checks for.
    return QDateTime::fromString(text, Qt::ISODate);
}

// The list holds message IDs as texts, so the code is converted before it is looked up.
bool holdsId(const QStringList& ids, RetCode code)
{
    return isOneOf(convertRetCodeToMessageID(code), ids);
}

} // namespace

int CRISInterface::getScheduleState() const
{
    return m_scheduleState;
}

bool CRISInterface::isScheduleRequest() const
{
    return textOf(m_scheduleState).request;
}

QString CRISInterface::getScheduleStateString(int state) const
{
    return textOf(state).name;
}

QString CRISInterface::getScheduleStatus() const
{
    return textOf(m_scheduleState).status;
}

// Sets the state and publishes its status in the stored "Schedule". The state changes even when
// there is no "Schedule" to write to or the write fails; the caller is not told.
void CRISInterface::setScheduleState(int state)
{
    KRT_LOG_INFO(QStringLiteral("Setting Schedule state = %1.").arg(getScheduleStateString(state)));
    // Must come before getScheduleStatus(), which reads this member.
    m_scheduleState = state;
    const QString status = getScheduleStatus();
    const QSharedPointer<CHIntent> schedule = getHIntent(RIZERED_SETTINGS_NS, SCHEDULE_TAG);
    if (!schedule) {
        KRT_LOG_INFO(QStringLiteral("Schedule is null in KRT settings unable to set status = %1.").arg(status));
        return;
    }
    // The status is put into the record just read, so the other schedule members are written back
    // with it.
    schedule->amm(SCHEDULE_STATUS_TAG, status);
    const RetCode code = setHIntent(RIZERED_SETTINGS_NS, SCHEDULE_TAG, schedule);
    KRT_LOG(INFO, QStringLiteral("Schedule status set = %1. retCode=%2").arg(status).arg(code),
            CLogger::CATEGORY_SERVICE);
}

// SCHEDULE is filled in place, or created if null, and the state is brought up to date on the way.
// Storing the filled record is left to the caller.
void CRISInterface::setScheduleInfo(QString requestState, COperatingSystemSettingsNS& os,
                                    QSharedPointer<CHIntent>& schedule)
{
    // These stay empty when the request has no schedule, and then overwrite the time and option of
    // an earlier one below.
    QString time;
    QString option;
    QStringList ids;
    QString mode;
    bool ok = false;
    if (const QSharedPointer<CHIntent> installState = osrequest::installState(os)) {
        ids = getAddMsgIDStrList(installState->ghl(ADDITIONAL_MESSAGE_IDS_TAG, ok));
        mode = textOf(*installState, INSTALL_OR_STAGE_MODE_TAG);
    }
    const QSharedPointer<CHIntent> request = os.gh(INSTALL_SCHEDULE_TAG, ok);
    // Without a date and time there is no schedule. The state is set directly, not through
    // setScheduleState(), so nothing is written to the stored settings here; the idle status goes
    // out in SCHEDULE.
    if (!ok || !request || !request->hasMember(DATETIME_TAG)) {
        m_scheduleState = SCHEDULE_IDLE;
        KRT_LOG_INFO(QStringLiteral("Schedule State reset to  Idle"));
    } else {
        time = textOf(*request, DATETIME_TAG);
        option = textOf(*request, SCHEDULE_OPTIONS_TAG);
        const QDateTime scheduled = isoTime(time);
        KRT_LOG_INFO(
            QStringLiteral("Schedule info available with Datetime=%1 and ScheduleOption=%2.").arg(time, option));
        const int next = nextScheduleState(requestState, mode, ids, option, scheduled);
        // 0 is reserved for "no change", so a state with that number could not be set from here.
        if (next != 0)
            setScheduleState(next);
    }
    if (!schedule)
        schedule.reset(new CHIntent());
    schedule->amm(DATETIME_TAG, time);
    schedule->amm(SCHEDULE_OPTIONS_TAG, option);
    schedule->amm(SCHEDULE_TYPE_TAG, QString());
    schedule->amm(SCHEDULE_RECURRENCE_TAG, 1LL);
    schedule->amm(SCHEDULED_DELAYED_DATETIME_TAG, QString());
    // Read last, after the branches above have settled the state.
    schedule->amm(SCHEDULE_STATUS_TAG, getScheduleStatus());
}

// The state a request state leads to; 0 keeps the current one.
int CRISInterface::nextScheduleState(const QString& requestState, const QString& mode, const QStringList& ids,
                                     const QString& option, const QDateTime& scheduled)
{
    // The mode is stored as a message ID, so it is compared with the converted code.
    const bool stagedInAutoMode = sameWord(mode, convertRetCodeToMessageID(RC_STAGED_IN_AUTO_MODE));
    const bool alongWithDeploy = sameWord(option, SCHEDULE_OPTION_ALONG_WITH_DEPLOY);
    const bool missed = holdsId(ids, RC_SCHEDULE_MISSED);
    const bool retry = holdsId(ids, RC_RETRY_STAGE_AT_SCHEDULE_TIME);
    // The states from the end of an installation onwards, failures included.
    static const QStringList deployOutcomes{REQUEST_STATE_INSTALL_FAILED, REQUEST_STATE_INSTALLED_PENDING_REBOOT,
                                            REQUEST_STATE_ACTIVATING, REQUEST_STATE_ACTIVATED,
                                            REQUEST_STATE_ACTIVATE_FAILED};

    if (sameWord(requestState, REQUEST_STATE_PENDING))
        return alongWithDeploy ? SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY : SCHEDULE_PENDING;
    if (sameWord(requestState, REQUEST_STATE_STAGING) || sameWord(requestState, REQUEST_STATE_STAGED)) {
        // Staging outside the automatic mode leaves the deployment still to come; the option only
        // decides which kind of waiting it is.
        if (!stagedInAutoMode)
            return alongWithDeploy ? SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY : SCHEDULE_WAITING_FOR_DEPLOY;
        // This asks the management processor for its time and may wait for retries, so it is done
        // only in this branch.
        const bool passed = scheduledTimePassed(scheduled);
        if (alongWithDeploy || (sameWord(option, SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME) && passed))
            return SCHEDULE_DEPLOY_IN_PROGRESS;
        return SCHEDULE_WAITING_FOR_DEPLOY;
    }
    // A failed staging outside the automatic mode says nothing about the schedule, so the state is
    // kept. In the automatic mode the option for immediate deployment ends as missed, any other as
    // completed.
    if (sameWord(requestState, REQUEST_STATE_STAGE_FAILED)) {
        if (!stagedInAutoMode)
            return 0;
        return sameWord(option, SCHEDULE_OPTION_IMMEDIATELY) ? SCHEDULE_COULD_NOT_HONOR : SCHEDULE_COMPLETED;
    }
    // With both IDs present the retry wins: the missed time will be made up for.
    if (sameWord(requestState, REQUEST_STATE_SCHEDULED))
        return retry    ? SCHEDULE_WAITING_FOR_RETRY_STAGE_AND_DEPLOY
               : missed ? SCHEDULE_COULD_NOT_HONOR
                        : SCHEDULE_WAITING_FOR_DEPLOY;
    // An installation started by other means does not move the schedule.
    if (sameWord(requestState, REQUEST_STATE_INSTALLING))
        return deployedAutomatically(mode) ? SCHEDULE_DEPLOY_IN_PROGRESS : 0;
    // The order decides. An automatic deployment completes the schedule even if it failed; after
    // that a missed schedule comes before a retry, the reverse of the scheduled state above.
    if (isOneOf(requestState, deployOutcomes)) {
        if (deployedAutomatically(mode))
            return SCHEDULE_COMPLETED;
        if (missed)
            return SCHEDULE_COULD_NOT_HONOR;
        if (retry)
            return SCHEDULE_WAITING_FOR_RETRY_STAGE_AND_DEPLOY;
        return alongWithDeploy ? SCHEDULE_WAITING_FOR_STAGE_AND_DEPLOY : SCHEDULE_WAITING_FOR_DEPLOY;
    }
    if (sameWord(requestState, REQUEST_STATE_SCHEDULE_FAILED))
        return SCHEDULE_COULD_NOT_HONOR;
    // Any state not named above, an empty one included, means that no schedule is running.
    return SCHEDULE_IDLE;
}

// Deployed by the automatic mode, or by the tool updating itself; the root
// is read only when the mode does not say so.
bool CRISInterface::deployedAutomatically(const QString& mode)
{
    return sameWord(mode, convertRetCodeToMessageID(RC_DEPLOYED_IN_AUTO_MODE))
           || getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
}

// Passed once the management processor's clock lies a whole minute past the
// scheduled time; a time that does not parse never passes.
bool CRISInterface::scheduledTimePassed(const QDateTime& scheduled)
{
    const QDateTime now = isoTime(getVskCurrentTime());
    // If either time is invalid the difference is 0, which counts as not passed. Otherwise it is
    // negative once the scheduled time is behind the clock.
    const qint64 seconds = now.isValid() && scheduled.isValid() ? now.secsTo(scheduled) : 0;
    // Integer division drops the fraction towards zero: 59 seconds late gives -59 / 60 = 0, not
    // passed; 60 seconds late gives -1, passed.
    return seconds / 60 < 0;
}

// Read from the tool's cached settings. A missing schedule or an empty option counts as retry at
// deploy time, so the result is not empty for want of a setting.
QString CRISInterface::getScheduleOption()
{
    bool ok = false;
    const QSharedPointer<CHIntent> schedule = m_settings.gh(SCHEDULE_TAG, ok);
    const QString option = ok && schedule ? textOf(*schedule, SCHEDULE_OPTIONS_TAG) : QString();
    return option.isEmpty() ? SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME : option;
}

// Unlike the option, the time has no default: without a schedule it is empty.
QString CRISInterface::getScheduleTime()
{
    bool ok = false;
    const QSharedPointer<CHIntent> schedule = m_settings.gh(SCHEDULE_TAG, ok);
    return ok && schedule ? textOf(*schedule, DATETIME_TAG) : QString();
}

// Blocks the calling thread while it retries. Callers must expect an empty text when all tries
// fail; scheduledTimePassed() then takes the time as not passed.
QString CRISInterface::getVskCurrentTime()
{
    for (int attempt = 1; attempt <= kClockTries; ++attempt) {
        const QString now = m_adapter->getVskTime();
        if (!now.isEmpty()) {
            KRT_LOG_INFO(
                QStringLiteral("Successfully retrieved the Vsk DateTime, Current Vsk DateTime = %1.").arg(now));
            return now;
        }
        // No pause after the last try, since no other follows.
        if (attempt == kClockTries)
            break;
        KRT_LOG_INFO(QStringLiteral("Try # %1 was unsuccessful to get the current Vsk DateTime, will retry after %2 "
                                    "seconds again.")
                         .arg(attempt)
                         .arg(kClockRetrySeconds));
        // The constant is in seconds, the call takes milliseconds: 10 * 1000 = 10000.
        CGlobal::sleep(kClockRetrySeconds * 1000);
    }
    KRT_LOG_ERROR(QStringLiteral("Try # %1 was unsuccessful to get the current Vsk DateTime, unable get the current "
                                 "Vsk DateTime after 3 attempts.")
                      .arg(kClockTries));
    return QString();
}
