// The set command's refusal rules: which setting the request state, the
// mode, the requestor or the self-update flag forbids (compared without
// regard to case, on the namespace as cached).
#include "csetcommandexecutor.h"

#include "ccommand.h"
#include "constants.h"
#include "crisinterface.h"
#include "logmacro.h"
#include "reportconstants.h"
#include "settingsconstants.h"
#include "settingtable.h"
#include "words.h"

#include <QStringList>

namespace {

// The request states in which an automatic mode may be left.
bool autoModeMayChange(const QString& current, const QString& requestState)
{
    // A state outside this list, such as staging or installing, holds the automatic mode in place.
    // The list is built once, on the first call, and kept for later ones.
    static const QStringList settled{REQUEST_STATE_PENDING,         REQUEST_STATE_STAGE_FAILED,
                                     REQUEST_STATE_INSTALL_FAILED,  REQUEST_STATE_ACTIVATED,
                                     REQUEST_STATE_ACTIVATE_FAILED, REQUEST_STATE_SCHEDULE_FAILED};
    if (isOneOf(requestState, settled))
        return true;
    // Waiting for a reboot frees only AutoDeploy. AutoDeployReboot gets false in that state.
    return sameWord(current, MODE_AUTODEPLOY) && sameWord(requestState, REQUEST_STATE_INSTALLED_PENDING_REBOOT);
}

// Expects the caller to have dealt with an equal mode, with OnDemand as the current mode and with
// the idle state. A current mode without a branch here ends at the closing false.
bool tableAllows(const QString& current, const QString& next, const QString& requestState)
{
    if (sameWord(current, MODE_AUTOSTAGE)) {
        // Only the way to OnDemand looks at the state: from AutoStage to AutoDeploy passes even
        // while staging, to OnDemand it does not.
        if (sameWord(next, MODE_ONDEMAND))
            return !sameWord(requestState, REQUEST_STATE_STAGING);
        return isOneOf(next, {MODE_AUTODEPLOY, MODE_AUTODEPLOYREBOOT});
    }
    if (sameWord(current, MODE_AUTODEPLOY))
        return isOneOf(next, {MODE_ONDEMAND, MODE_AUTOSTAGE, MODE_AUTODEPLOYREBOOT})
               && autoModeMayChange(current, requestState);
    if (sameWord(current, MODE_AUTODEPLOYREBOOT))
        return isOneOf(next, {MODE_ONDEMAND, MODE_AUTOSTAGE, MODE_AUTODEPLOY})
               && autoModeMayChange(current, requestState);
    return false;
}

} // namespace

// Returns false so that a case can refuse and explain in one expression. In "!staging ||
// printRefusal(...)" the message is printed only when staging is true.
bool CSetCommandExecutor::printRefusal(const QString& message)
{
    printUserMessage(message, true, true, MSG_ERROR, 0);
    return false;
}

bool CSetCommandExecutor::isCommandAllowed(int id, QString value)
{
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString requestor = m_risInterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    const bool staging = sameWord(state, REQUEST_STATE_STAGING);
    const SettingRow* row = settingRow(id);
    // 0 and above the last id: never applied.
    if (!row)
        return false;
    // These rows never reach the switch: the executor's own flag decides alone, whatever the state
    // or requestor, and a refusal prints nothing.
    if (row->kind == SettingRow::SELF_UPDATE)
        return m_selfUpdate;
    switch (id) {
    case CCommand::SETID_MODE:
        return isModeChangeAllowed(value);
    case CCommand::SETID_STAGINGDIRECTORY:
        // Pending is exempt even where its word has the in-progress ending, so the directory can
        // still change before work starts.
        if (state.endsWith(SERVICE_REQUEST_IN_PROGRESS_ENDING, Qt::CaseInsensitive)
            && !sameWord(state, REQUEST_STATE_PENDING))
            return printRefusal(QStringLiteral("Failed to set StagingDirectory: Current deploy status is %1. Staging "
                                               "directory cannot be changed in this state.")
                                    .arg(state));
        return true;
    case CCommand::SETID_FORCE:
        return !staging
               || printRefusal(
                   QStringLiteral("Failed to set ForceOptions: ForceOptions cannot be set in the %1 state").arg(state));
    case CCommand::SETID_OPTIONALCOMPONENTS:
        return !staging
               || printRefusal(QStringLiteral("Failed to set OptionalComponents: OptionalComponents cannot be set "
                                              "in the %1 state")
                                   .arg(state));
    case CCommand::SETID_BASELINEURI:
        // The first rule that fails gives the one message printed. BASELINE_URI_NONE passes with a
        // filled task queue, but must still meet the staging and requestor rules below.
        if (m_risInterface.isVskTaskQueueNonEmpty() && !sameWord(value, BASELINE_URI_NONE))
            return printRefusal(QStringLiteral("Set baselineuri can be set only when Vsk task queue is empty"));
        if (staging)
            return printRefusal(
                QStringLiteral("Failed to set Baseline URI: Baseline URI cannot be set in the %1 state").arg(state));
        // A self-update skips the requestor rule only; the queue and staging rules above have
        // already applied to it.
        if (!m_selfUpdate && !isOneOf(requestor, {OPERATION_REQUESTOR_OS_ADMINISTRATOR, OPERATION_REQUESTOR_HUBLANE}))
            return printRefusal(QStringLiteral(
                "Failed to set Baseline URI: Server is under Kembra control, Baseline URI cannot be changed. "
                "Contact your Kembra administrator to change baseline"));
        return true;
    case CCommand::SETID_STAGERETRYCOUNT:
        return !staging;
    case CCommand::SETID_INSTALLSTAGEOCCURREDMODE:
        if (staging || sameWord(state, REQUEST_STATE_INSTALLING)) {
            KRT_LOG_INFO(QStringLiteral("Failed to set StageDeployOccuredViaMode \n"));
            return false;
        }
        return true;
    case CCommand::SETID_ENABLEVSKQUEUEDUPDATES:
        // The value plays no part, so switching the flag off follows the same rule as switching it
        // on. An administrator in the pending state fails here, is no Kembra requestor either, and
        // gets the last message, which names the state.
        if (sameWord(requestor, OPERATION_REQUESTOR_OS_ADMINISTRATOR)
            && !isOneOf(state, {REQUEST_STATE_PENDING, REQUEST_STATE_STAGING, REQUEST_STATE_INSTALLING}))
            return true;
        if (isOneOf(requestor, {OPERATION_REQUESTOR_KEMBRA, SET_REQUESTOR_ZK_KEMBRA}))
            return printRefusal(QStringLiteral("Setting enable vsk queued update flag is not allowed when system is "
                                               "under %1 control. Contact your Kembra administrator to change the "
                                               "flag")
                                    .arg(requestor));
        return printRefusal(
            QStringLiteral("Setting enable vsk queued update flag is not allowed in state %1").arg(state));
    // A setting with a table row but no case is allowed, so a new one that needs a rule must get
    // its case here.
    default:
        return true;
    }
}

bool CSetCommandExecutor::isModeChangeAllowed(QString newMode)
{
    const QString current = m_risInterface.getString(RIZERED_NS, MODE_TAG);
    // Read from the record, unlike isCommandAllowed, which uses m_selfUpdate.
    const bool selfUpdate = m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    // An unchanged mode passes in any state; setMode then reports that it is already set.
    if (sameWord(newMode, current))
        return true;
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    if (sameWord(current, MODE_ONDEMAND) || sameWord(state, REQUEST_STATE_IDLE))
        return true;
    if (tableAllows(current, newMode, state))
        return true;
    // A self-update may change the mode while installing, where the table holds AutoDeploy and
    // AutoDeployReboot fast.
    if (selfUpdate && sameWord(state, REQUEST_STATE_INSTALLING))
        return true;
    // One arg call with three strings fills the places in a single pass, so a percent sign in
    // newMode is not taken for a place.
    printUserMessage(QStringLiteral("Mode cannot be set from %1 to %2 in the %3 state").arg(current, newMode, state),
                     true, true, MSG_WARNING, 0);
    return false;
}

bool CSetCommandExecutor::isArgumentsValueValid(int id, QString value)
{
    // Other settings pass unchecked here, as does the word that stands for no baseline.
    if (id != CCommand::SETID_BASELINEURI || sameWord(value, BASELINE_URI_NONE))
        return true;
    const bool web = value.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                     || value.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    // The ending is tested on the whole value, so an address with a query after .iso is refused,
    // while .ISO passes.
    return web && value.endsWith(QStringLiteral(".iso"), Qt::CaseInsensitive);
}
