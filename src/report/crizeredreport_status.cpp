// The status block: every value read into the report content first, then
// the lines printed from it.
#include "crizeredreport.h"
#include "crizeredreport.internal.h"

#include "cinterrupteddeploy.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "reportconstants.h"
#include "retcode.h"

#include <QDateTime>

using namespace reportwords;

namespace {

// Takes the place of the whole task line when isArduneMode() is true; no task or request state is
// read for that line then.
const QString kQueuedTaskStatus =
    QStringLiteral("To get the VSK Queued Update Deploy status, refer the Inventory Report");
// The 15 minutes are spelled out here and in kScheduleMissed rather than taken from
// kScheduleWindowMinutes, so a different window length has to be changed in all three places.
const QString kScheduleWindow = QStringLiteral("%1(+15 minutes window to execute the schedule)");
const QString kMinutesRemaining = QStringLiteral("%1 (%2 minutes remaining until deployment)");
const QString kMinutesPassed = QStringLiteral(
    "%1 (%2 minutes have passed since the scheduled time, schedule will be executed in next polling interval)");
const QString kScheduleMissed =
    QStringLiteral("%1 (More than 15 minutes have passed since the scheduled time, schedule could not be honored)");
// Minutes after the scheduled time within which the schedule is still run.
const qint64 kScheduleWindowMinutes = 15;

// A task that was not found and a task whose state is empty look the same here: both give
// REPORT_NOT_AVAILABLE.
QString textOrNotAvailable(const QString& text)
{
    return text.isEmpty() ? REPORT_NOT_AVAILABLE : text;
}

// The object must not be null; callers check that first. A flag counts as set only when its value
// is true and the read succeeded, so one that cannot be read is treated as off.
bool flagOf(const QSharedPointer<CHIntent>& object, const QString& name)
{
    // The order inside the return matters: && runs gb() first, so ok is tested after the call has
    // had its chance to set it.
    bool ok = false;
    return object->gb(name, ok) && ok;
}

} // namespace

// Turns a waiting status into a text about the time left or passed, measured on the two given
// times and not on the local clock. For a scheduled time of 10:00:00, a current time of 09:30:00
// gives 30 minutes remaining, 10:05:00 gives 5 minutes passed, and 10:20:00 gives the missed text,
// which carries SCHEDULE_STATUS_MISSED in place of the given status.
QString CRIZeredReport::scheduleCountdown(const QString& status, const QString& scheduledTime,
                                          const QString& currentTime)
{
    const QDateTime scheduled = QDateTime::fromString(scheduledTime, Qt::ISODateWithMs);
    const QDateTime now = QDateTime::fromString(currentTime, Qt::ISODateWithMs);
    // Positive while the scheduled time lies ahead, negative once it is past. A time that does not
    // parse as an ISO date gives 0, which ends in the text for 0 minutes passed.
    const qint64 seconds = scheduled.isValid() && now.isValid() ? now.secsTo(scheduled) : 0;
    // Integer division drops the part minute toward zero: 150 seconds ahead gives 2, and 959
    // seconds past gives -15, which is still inside the window. The schedule counts as missed from
    // 960 seconds, where the result is -16.
    const qint64 minutes = seconds / 60;
    if (minutes >= 1)
        return kMinutesRemaining.arg(status, QString::number(minutes));
    const qint64 passed = -minutes;
    if (passed > kScheduleWindowMinutes)
        return kScheduleMissed.arg(SCHEDULE_STATUS_MISSED);
    return kMinutesPassed.arg(status, QString::number(passed));
}

// Fills the report content that displayStatusFields() prints later. The order matters for the
// advice: readAdvice() uses m_requeststatus, set near the top, and the scheduled status that
// readSchedule() stores, so it has to run after both.
void CRIZeredReport::readStatusFields(bool offlineEnvironment)
{
    const QString taskStatus = taskStatusText(offlineEnvironment);
    m_requeststatus = m_risinterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString requestor = m_risinterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    m_reportcontent->amm(REPORT_LABEL_TASK_STATUS, taskStatus);
    KRT_LOG_INFO(QStringLiteral("State = %1 Update Manager = %2").arg(m_requeststatus, requestor));
    readApplianceFields(requestor);
    m_reportcontent->amm(REPORT_LABEL_STAGING_DIRECTORY, m_risinterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG));

    QString baseline = m_risinterface.getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    // Masks the text in place, so it must come before the value enters the report content;
    // otherwise a user name and password within the URI would be printed with the report.
    CGlobal::maskUsernameAndPassword(baseline);
    m_reportcontent->amm(REPORT_LABEL_BASELINE_URI, baseline);
    const QString version = m_risinterface.getString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG);
    // An empty version is shown as REPORT_WAITING_FOR_STAGING instead of a blank value.
    m_reportcontent->amm(REPORT_LABEL_BASELINE_VERSION, version.isEmpty() ? REPORT_WAITING_FOR_STAGING : version);

    m_reportcontent->amm(REPORT_LABEL_MODE, m_risinterface.getString(RIZERED_NS, MODE_TAG));
    m_reportcontent->amm(REPORT_LABEL_POLLING_INTERVAL, m_risinterface.getInteger(RIZERED_NS, POLLING_INTERVAL_TAG));
    readInstallOptions();
    readSchedule();
    m_reportcontent->amm(REPORT_LABEL_QUEUED_UPDATES,
                         m_risinterface.getBool(RIZERED_SETTINGS_NS, ENABLE_VSK_QUEUED_UPDATES_TAG));
    readAdvice(offlineEnvironment);
    readSecurityMode();
}

// Outside the queued-update mode: the appliance's BIOS and storage tasks (in
// the offline environment only) and the request status.
QString CRIZeredReport::taskStatusText(bool offlineEnvironment)
{
    // Leaves before the task list is fetched, since the queued-mode text names no task.
    if (m_risinterface.isArduneMode())
        return kQueuedTaskStatus;
    QString bios;
    QString storage;
    // With the empty list the loop does not run, so outside the offline environment both task
    // states print as not available and only the deploy state carries a value.
    const QList<QSharedPointer<CHIntent>> tasks =
        offlineEnvironment ? m_risinterface.getHIntentList(RIZERED_TASKSETTINGS_NS, TASK_SETTINGS_TAG)
                           : QList<QSharedPointer<CHIntent>>();
    // If several tasks have the same type, the last one in the list decides the state shown.
    for (const QSharedPointer<CHIntent>& task : tasks) {
        bool ok = false;
        const QSharedPointer<CHIntent> properties = task->gh(PROPERTIES_TAG, ok);
        // Each step down is guarded by the pointer from the step before, so a task without
        // properties yields null for both objects and is skipped instead of being dereferenced.
        const QSharedPointer<CHIntent> settings = properties ? properties->gh(BASELINE_SETTINGS_TAG, ok) : nullptr;
        const QSharedPointer<CHIntent> results = properties ? properties->gh(TASK_RESULTS_TAG, ok) : nullptr;
        if (!settings || !results)
            continue;
        const QString type = settings->gs(TYPE_TAG, ok);
        if (!ok)
            continue;
        if (sameWord(type, TASK_TYPE_BIOS))
            bios = results->gs(TASK_STATE_TAG, ok);
        else if (sameWord(type, TASK_TYPE_STORAGE))
            storage = results->gs(TASK_STATE_TAG, ok);
    }
    // Each value is put into its own literal before the parts are joined, so a percent sign in one
    // state cannot be taken for the place marker of another. A BIOS state of "Completed" gives
    // "Bios:Completed; " at the start of the line.
    return QStringLiteral("Bios:%1; ").arg(textOrNotAvailable(bios))
           + QStringLiteral("LocalStorage:%1; ").arg(textOrNotAvailable(storage))
           + QStringLiteral("Deploy:%1").arg(m_risinterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG));
}

void CRIZeredReport::readApplianceFields(const QString& requestor)
{
    // Any other requestor is shown under its own text, and the appliance URL and deploy type are
    // then neither read nor stored.
    if (!sameWord(requestor, OPERATION_REQUESTOR_KEMBRA)) {
        m_reportcontent->amm(REPORT_LABEL_UPDATE_MANAGER, requestor);
        return;
    }
    // displayStatusFields() compares the stored value with this same constant to decide whether
    // the appliance lines are printed, so the two places must keep using one text.
    m_reportcontent->amm(REPORT_LABEL_UPDATE_MANAGER, REPORT_KEMBRA_DISPLAY_NAME);
    const QString applianceUri = m_risinterface.getString(OS_SETTINGS_NS, APPLIANCE_URI_TAG);
    if (!applianceUri.isEmpty())
        m_reportcontent->amm(REPORT_LABEL_UPDATE_MANAGER_URL, applianceUri);
    m_reportcontent->amm(REPORT_LABEL_DEPLOY_TYPE, m_risinterface.getString(OS_SETTINGS_NS, INSTALL_TYPE_TAG));
}

// Force deploy and the optional components; each line keeps its default when
// its object is missing.
void CRIZeredReport::readInstallOptions()
{
    const QSharedPointer<CHIntent> options = m_risinterface.getHIntent(RIZERED_SETTINGS_NS, INSTALLATION_OPTIONS_TAG);
    // Either option alone is enough. With neither set nothing is written, which keeps the default
    // and never stores an explicit "no".
    if (options && (flagOf(options, OPTION_REWRITE_TAG) || flagOf(options, OPTION_DOWNGRADE_TAG)))
        m_reportcontent->amm(REPORT_LABEL_FORCE_DEPLOY, REPORT_YES);

    const QSharedPointer<CHIntent> optional = m_risinterface.getHIntent(RIZERED_SETTINGS_NS, OPTIONAL_COMPONENTS_TAG);
    if (!optional)
        return;
    QStringList chosen;
    // The order of this list is the order in the printed line: with NMX and WBEM set, the value is
    // "NMX,WBEM" whatever their order in the object.
    for (const QString& name : {OPTIONAL_COMPONENT_NMX, OPTIONAL_COMPONENT_SNMP, OPTIONAL_COMPONENT_WBEM}) {
        if (flagOf(optional, name))
            chosen << name;
    }
    // REPORT_NONE means that the object exists but selects nothing; a missing object has already
    // returned above.
    m_reportcontent->amm(REPORT_LABEL_OPTIONAL_COMPONENTS,
                         chosen.isEmpty() ? REPORT_NONE : chosen.join(QLatin1Char(',')));
}

void CRIZeredReport::readSchedule()
{
    const QSharedPointer<CHIntent> schedule = m_risinterface.getHIntent(RIZERED_SETTINGS_NS, SCHEDULE_TAG);
    bool ok = false;
    // A missing schedule and a schedule without a time both end as an empty text, so one check
    // covers both. Past that check the schedule pointer cannot be null.
    const QString scheduledTime = schedule ? schedule->gs(DATETIME_TAG, ok) : QString();
    if (scheduledTime.isEmpty())
        return;
    m_reportcontent->amm(REPORT_LABEL_SCHEDULED_TIME, kScheduleWindow.arg(scheduledTime));
    const QString currentTime = m_risinterface.getVskCurrentTime();
    m_reportcontent->amm(REPORT_LABEL_VSK_TIME, currentTime);
    QString status = schedule->gs(SCHEDULE_STATUS_TAG, ok);
    // Only a waiting schedule gets a countdown; another status is stored as it was read.
    if (sameWord(status, SCHEDULE_STATUS_WAITING))
        status = scheduleCountdown(status, scheduledTime, currentTime);
    m_reportcontent->amm(REPORT_LABEL_SCHEDULED_STATUS, status);
}

// The queued-update modes advise with their message's resolution; the other
// modes by the request state.
void CRIZeredReport::readAdvice(bool offlineEnvironment)
{
    const RetCode mode = m_risinterface.getUpdateMode();
    KRT_LOG_INFO(QStringLiteral("Update mode = %1").arg(mode));
    // The queued-update codes are tested as one inclusive range, so this depends on their numeric
    // order: a code placed between the two bounds is treated as a queued-update mode as well.
    if (mode >= RC_QUEUED_UPDATE_PENDING && mode <= RC_QUEUED_UPDATE_DISABLED) {
        const QString messageId = convertRetCodeToMessageID(mode);
        KRT_LOG_INFO(QStringLiteral("Message code = %1").arg(messageId));
        m_reportcontent->amm(REPORT_LABEL_USER_ACTION, getResolutionForMessageID(messageId));
        return;
    }
    QString advice;
    // False is the result that comes with an advice to store; on true the user action in the
    // content is left as it was.
    if (!getUserActionNeededFromModeAndState(offlineEnvironment, advice))
        m_reportcontent->amm(REPORT_LABEL_USER_ACTION, advice);
}

// Gathers what adviceFromModeAndState() decides on and passes its result through. The scheduled
// status is taken from the report content, not from the settings, so it includes the countdown or
// missed text.
bool CRIZeredReport::getUserActionNeededFromModeAndState(bool offlineEnvironment, QString& advice)
{
    AdviceInputs inputs;
    inputs.offlineEnvironment = offlineEnvironment;
    inputs.mode = m_risinterface.getString(RIZERED_NS, MODE_TAG);
    inputs.requestor = m_risinterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    inputs.additionalIds = additionalMessageIds();
    inputs.operationMode = m_risinterface.getString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG);
    inputs.state = m_requeststatus;
    inputs.scheduledStatus = memberText(*m_reportcontent, REPORT_LABEL_SCHEDULED_STATUS);
    // This and the next three inputs are functions, so the service check, the verify setting, the
    // interrupted deploy check and the message lookup cost nothing unless the decision calls them.
    // Those that capture this read the members at the time of the call.
    inputs.serviceRunning = [] { return CGlobal::isZKKRTServiceRunning(); };
    inputs.verify = [this] { return m_risinterface.getString(RIZERED_NS, VERIFY_TAG); };
    inputs.deployGone = [this] { return CInterruptedDeploy::found(m_requeststatus); };
    inputs.failureResolution = [this] {
        return getResolutionForMessageID(m_risinterface.getString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG));
    };
    return adviceFromModeAndState(inputs, advice);
}

// "None" goes in; the adapter leaves it for a state it does not know.
void CRIZeredReport::readSecurityMode()
{
    QString state = REPORT_NONE;
    if (m_risadapter.getSecurityStatus(state) == RC_SUCCESS)
        m_reportcontent->amm(REPORT_LABEL_SECURITY_MODE, state);
}

// The label does double duty: it is the text printed and the name under which the value is looked
// up.
void CRIZeredReport::displayOneLineComponentReport(QString label)
{
    displayOneLine(label, memberText(*m_reportcontent, label), false);
}

// Prints from the stored content in an order of its own, so readStatusFields() has to run first.
// Apart from the isArduneMode() check, what is shown depends on the stored values alone.
void CRIZeredReport::displayStatusFields()
{
    displayOneLineComponentReport(REPORT_LABEL_UPDATE_MANAGER);
    if (sameWord(memberText(*m_reportcontent, REPORT_LABEL_UPDATE_MANAGER), REPORT_KEMBRA_DISPLAY_NAME)) {
        displayOneLineComponentReport(REPORT_LABEL_UPDATE_MANAGER_URL);
        displayOneLineComponentReport(REPORT_LABEL_DEPLOY_TYPE);
    }
    displayOneLineComponentReport(REPORT_LABEL_TASK_STATUS);
    displayOneLineComponentReport(REPORT_LABEL_STAGING_DIRECTORY);
    if (!m_risinterface.isArduneMode()) {
        displayOneLineComponentReport(REPORT_LABEL_BASELINE_URI);
        displayOneLineComponentReport(REPORT_LABEL_BASELINE_VERSION);
    }
    for (const QString& label : {REPORT_LABEL_MODE, REPORT_LABEL_POLLING_INTERVAL, REPORT_LABEL_FORCE_DEPLOY,
                                 REPORT_LABEL_OPTIONAL_COMPONENTS})
        displayOneLineComponentReport(label);
    // The scheduled time is the sign that a schedule exists, because readSchedule() stores nothing
    // without one. Without this check a report with no schedule would show blank schedule lines.
    if (!memberText(*m_reportcontent, REPORT_LABEL_SCHEDULED_TIME).isEmpty()) {
        displayOneLineComponentReport(REPORT_LABEL_SCHEDULED_STATUS);
        displayOneLineComponentReport(REPORT_LABEL_SCHEDULED_TIME);
        if (!memberText(*m_reportcontent, REPORT_LABEL_VSK_TIME).isEmpty())
            displayOneLineComponentReport(REPORT_LABEL_VSK_TIME);
    }
    for (const QString& label : {REPORT_LABEL_QUEUED_UPDATES, REPORT_LABEL_USER_ACTION, REPORT_LABEL_SECURITY_MODE})
        displayOneLineComponentReport(label);
}
