/*
 * Prints one of three status reports and returns 0 for each. Without the server settings flag,
 * execute() hands the work to CRIZeredReport; with it, the security state picks either the
 * appliance's request or a fixed summary. The request report reads the OS settings, gathers the
 * task states with readTaskStates(), joins them in taskStatusText() and sends each line through
 * printLine(). Nothing is cached between calls, so each run reads the settings afresh.
 */
#include "cstatuscommandexecutor.h"

#include "cisomounter.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredreport.h"
#include "global.h"
#include "logmacro.h"
#include "restconstants.h"
#include "settingsconstants.h"

namespace {

QString textMember(const CHIntent& record, const QString& name)
{
    // A failed read becomes an empty string, so callers cannot tell a missing member from an empty
    // one; both print the same way.
    bool ok = false;
    const QString value = record.gs(name, ok);
    return ok ? value : QString();
}

// The member's object, or null.
QSharedPointer<CHIntent> objectMember(const CHIntent& record, const QString& name)
{
    bool ok = false;
    const QSharedPointer<CHIntent> value = record.gh(name, ok);
    return ok ? value : QSharedPointer<CHIntent>();
}

} // namespace

CStatusCommandExecutor::CStatusCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                               CRISAdapter& adapter, bool offlineEnvironment, bool serverSettings)
    : CCommandExecutor(serviceFlag, quietFlag, &iface)
    , mp_iface(&iface)
    , mp_adapter(&adapter)
    , m_offlineEnvironment(offlineEnvironment)
    , m_serverSettings(serverSettings)
{}

CStatusCommandExecutor::~CStatusCommandExecutor() = default;

bool CStatusCommandExecutor::isCommandAllowed()
{
    return true;
}

int CStatusCommandExecutor::execute()
{
    if (!m_serverSettings) {
        CRIZeredReport report(*mp_iface, *mp_adapter, QString(), false);
        report.printResults(m_offlineEnvironment);
        return 0;
    }
    // An unreadable state leaves the text as it is.
    QString state = SECURITY_STATE_PRODUCTION;
    mp_adapter->getSecurityStatus(state);
    // Since the text starts as Production, a state that could not be read takes the Production
    // branch as well.
    if (state.compare(SECURITY_STATE_PRODUCTION, Qt::CaseInsensitive) == 0)
        displayServerSettingsOnlyStatus();
    else
        displayHighSecurityOfflineStatus();
    return 0;
}

void CStatusCommandExecutor::printLine(const QString& label, const QString& value)
{
    CGlobal::printOnConsole(CRIZeredReport::reportLine(label, value), true);
}

void CStatusCommandExecutor::displayHighSecurityOfflineStatus()
{
    QString path;
    // Only a result of exactly 1 counts as a floppy that holds the install set; the path found is
    // not used.
    const bool floppy = CISOMounter::findFloppyMountedPath(path, {INSTALLSET_FILE_NAME}) == 1;
    const QString na = STATUS_FIXED_NOT_AVAILABLE;
    // Both %1 places take the same text, so with a floppy the line reads "Bios:NA;
    // LocalStorage:NA; Deploy:" followed by the pending state.
    printLine(REPORT_LABEL_TASK_STATUS, QStringLiteral("Bios:%1; LocalStorage:%1; Deploy:%2")
                                            .arg(na, floppy ? REQUEST_STATE_PENDING : REQUEST_STATE_UNINITIALIZED));
    printLine(REPORT_LABEL_SECURITY_MODE, SECURITY_STATE_HIGH_SECURITY);
}

bool CStatusCommandExecutor::displayServerSettingsOnlyStatus()
{
    const COperatingSystemSettingsNS os = mp_iface->getOperatingSystemSettingsNS();
    const QSharedPointer<CHIntent> installState = objectMember(os, INSTALL_STATE_TAG);
    // Tested before the first line is printed, so a missing install state gives no partial
    // summary.
    if (!installState) {
        KRT_LOG_INFO(QStringLiteral("Unable to read InstallState from zkserversettings namespace"));
        return true;
    }
    const QString requestState = textMember(*installState, STATE_TAG);
    QString baselineUri = textMember(os, BASELINE_URI_TAG);
    bool ok = false;
    // The order matters: gb() sets ok first and ok is tested after it, so a flag that cannot be
    // read counts as not forced.
    const bool force = os.gb(FORCE_INSTALL_TAG, ok) && ok;

    printLine(REPORT_LABEL_UPDATE_MANAGER_URL, textMember(os, APPLIANCE_URI_TAG));
    printLine(REPORT_LABEL_DEPLOY_TYPE, textMember(os, INSTALL_TYPE_TAG));
    QString biosState;
    QString storageState;
    readTaskStates(biosState, storageState);
    printLine(REPORT_LABEL_TASK_STATUS,
              taskStatusText(biosState, storageState, requestState, mp_adapter->isLyn10OrHigher()));
    // The address may carry a user name and password, so it is masked in this local copy before it
    // reaches the console.
    CGlobal::maskUsernameAndPassword(baselineUri);
    printLine(REPORT_LABEL_BASELINE_URI, baselineUri);
    printLine(REPORT_LABEL_FORCE_DEPLOY, force ? REPORT_YES : REPORT_NO);
    printLine(REPORT_LABEL_SECURITY_MODE, SECURITY_STATE_PRODUCTION);
    return true;
}

void CStatusCommandExecutor::readTaskStates(QString& biosState, QString& storageState)
{
    const QList<QSharedPointer<CHIntent>> tasks = mp_iface->getHIntentList(OS_KMBTASKSETTINGS_NS, TASK_SETTINGS_TAG);
    for (const QSharedPointer<CHIntent>& task : tasks) {
        const QSharedPointer<CHIntent> properties = task ? objectMember(*task, PROPERTIES_TAG) : nullptr;
        const QSharedPointer<CHIntent> settings =
            properties ? objectMember(*properties, BASELINE_SETTINGS_TAG) : nullptr;
        bool ok = false;
        const QString type = settings ? settings->gs(TYPE_TAG, ok) : QString();
        // ok is true only when settings was found and its type could be read. That also proves
        // properties is not null, which the lines below rely on.
        if (!ok)
            continue;
        const QSharedPointer<CHIntent> results = objectMember(*properties, TASK_RESULTS_TAG);
        const QString state = results ? textMember(*results, TASK_STATE_TAG) : QString();
        // Each match overwrites the one before, so the last task of a type wins even when it has
        // no result: a BIOS task "Activated" followed by one without results leaves biosState
        // empty.
        if (type.compare(TASK_TYPE_BIOS, Qt::CaseInsensitive) == 0)
            biosState = state;
        else if (type.compare(TASK_TYPE_STORAGE, Qt::CaseInsensitive) == 0)
            storageState = state;
    }
}

QString CStatusCommandExecutor::taskStatusText(const QString& biosState, const QString& storageState,
                                               const QString& requestState, bool lyn10OrHigher)
{
    const auto piece = [](const QString& state) { return state.isEmpty() ? REPORT_NOT_AVAILABLE : state; };
    QString deploy = requestState;
    if (lyn10OrHigher
        && (requestState.compare(REQUEST_STATE_STAGED, Qt::CaseInsensitive) == 0
            || requestState.compare(REQUEST_STATE_INSTALLING, Qt::CaseInsensitive) == 0))
        deploy = REQUEST_STATE_PENDING;
    // On Lyn10 or later, an empty BIOS state, storage "Activated" and request "Staged" give N/A,
    // Activated and Pending in turn. The request state has no N/A fallback, so an empty one leaves
    // nothing after "Deploy:".
    return QStringLiteral("Bios:%1; LocalStorage:%2; Deploy:%3").arg(piece(biosState), piece(storageState), deploy);
}
