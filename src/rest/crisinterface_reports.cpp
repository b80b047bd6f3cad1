// The tool's state, outbound: reported into the appliance's "InstallState"
// while the appliance is the operation requestor, unless the appliance
// changed the state under Krt's cached copy.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "logmacro.h"
#include "osrequest.h"
#include "restconstants.h"

using osrequest::sameWord;

namespace {

// The tool's state when the appliance changed the request under it: what
// was under way failed. Empty: left as it is.
QString interruptedState(const QString& toolRequest)
{
    // Built once, on the first call. Each row joins the states of one phase, under way or just
    // done, to that phase's failure: a tool that was staging, or had staged, ends as stage failed.
    // A state in no row, such as one that is already a failure, falls through to the empty result.
    static const QList<QPair<QStringList, QString>> mapping{
        {{REQUEST_STATE_STAGING, REQUEST_STATE_STAGED}, REQUEST_STATE_STAGE_FAILED},
        {{REQUEST_STATE_INSTALLING, REQUEST_STATE_INSTALLED_PENDING_REBOOT}, REQUEST_STATE_INSTALL_FAILED},
        {{REQUEST_STATE_ACTIVATING, REQUEST_STATE_ACTIVATED}, REQUEST_STATE_ACTIVATE_FAILED},
    };
    for (const auto& row : mapping) {
        if (osrequest::isOneOf(toolRequest, row.first))
            return row.second;
    }
    return QString();
}

// The state of a record's request: OK false without "InstallState".
QString requestState(const CHIntent& record, bool& ok)
{
    // OK tells only whether the record has an "InstallState"; it says nothing about whether a
    // state could be read inside it.
    const QSharedPointer<CHIntent> installState = osrequest::installState(record);
    ok = !installState.isNull();
    return ok ? osrequest::textOf(*installState, STATE_TAG) : QString();
}

const QString kSkipped = QStringLiteral("State in KMB name space is pending/uninitialized; skipping update to KMB\n");
const QString kNoInstallState = QStringLiteral("InstallState is NUll\n");

} // namespace

// RC_SUCCESS means that there was nobody to report to, or that no state change was found. It does
// not mean that a report was written.
RetCode CRISInterface::syncRIZeredtoOS(bool messageIdOnly)
{
    initialize(RIZERED_SETTINGS_NS);
    initialize(RIZERED_NS);
    bool ok = false;
    // The next read sets ok again, so only the requestor's read decides whether the sync goes on.
    const QString toolRequest = m_settings.gs(REQUEST_STATUS_TAG, ok);
    const QString requestor = m_root.gs(OPERATION_REQUESTOR_TAG, ok);
    if (!ok || !sameWord(requestor, OPERATION_REQUESTOR_KEMBRA)) {
        KRT_LOG_INFO(QStringLiteral("Operation requestor is not KMB; skipping update to KMB namespace"));
        return RC_SUCCESS;
    }
    // Read into a local record, because m_osSettings must keep the old copy as the other side of
    // the comparison.
    COperatingSystemSettingsNS fresh;
    if (m_adapter->getOperatingSystemSettingsNS(fresh) != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to read OS Settings name space"));
        return RC_FAILURE;
    }
    // Any result but 0 counts as a change, so a state that cannot be read on either side (-1)
    // takes the same path as a differing one (1).
    if (compareOSSettingsNSState(fresh, m_osSettings) != 0)
        return reportChangedState(toolRequest, fresh);
    KRT_LOG_INFO(QStringLiteral("No state mismatch in KMB"));
    // Both calls may skip or fail, and their codes are not passed on.
    if (messageIdOnly)
        syncMessageIDtoKMB(fresh);
    else
        setKMBState(fresh, false);
    return RC_SUCCESS;
}

// The tool's own status is set to the failure before the appliance is told. If that write fails,
// its code goes back at once and the appliance gets no report.
RetCode CRISInterface::reportChangedState(const QString& toolRequest, COperatingSystemSettingsNS& fresh)
{
    KRT_LOG_INFO(QStringLiteral("State mismatch in KMB detected"));
    const QString failed = interruptedState(toolRequest);
    if (!failed.isEmpty()) {
        const RetCode code = setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, failed);
        if (code != RC_SUCCESS)
            return code;
        KRT_LOG(INFO, QStringLiteral("Successfully set the requestStatus in KRT settings to %1").arg(failed),
                CLogger::CATEGORY_SERVICE);
    }
    setKMBState(fresh, false);
    // Returned whether or not the report went through: the caller learns of the change itself.
    return RC_STATE_CHANGED_IN_SERVER_SETTINGS;
}

// 0 for the same state, 1 for a different one, -1 when there is nothing to compare. A fresh
// pending state against a cached staged one gives 1.
int CRISInterface::compareOSSettingsNSState(COperatingSystemSettingsNS& fresh, COperatingSystemSettingsNS& cached)
{
    const QSharedPointer<CHIntent> freshState = osrequest::installState(fresh);
    bool ok = false;
    // Without a fresh "InstallState" gs() is not called and ok keeps its false, which leads to -1
    // below.
    const QString freshText = freshState ? freshState->gs(STATE_TAG, ok) : QString();
    bool cachedHasState = false;
    const QString cachedText = requestState(cached, cachedHasState);
    if (!ok || !cachedHasState)
        return -1;
    return sameWord(freshText, cachedText) ? 0 : 1;
}

// Guards the appliance's state before a report: an uninitialized or unreadable state is left
// alone, a pending one is open only under the condition below, and any other may be overwritten.
bool CRISInterface::isOverWriteOSSettingsNSState(COperatingSystemSettingsNS& fresh, COperatingSystemSettingsNS& cached)
{
    const QSharedPointer<CHIntent> freshState = osrequest::installState(fresh);
    if (!freshState)
        return false;
    bool ok = false;
    const QString state = freshState->gs(STATE_TAG, ok);
    KRT_LOG_INFO(QStringLiteral("stateStr=%1\n").arg(state));
    if (!ok)
        return false;
    // Pending may be overwritten only if the cached copy was pending too. With a cached staged
    // state, the pending one is a newer request, and the old request's status would wipe it out.
    if (sameWord(state, REQUEST_STATE_PENDING)) {
        bool known = false;
        const QString old = requestState(cached, known);
        KRT_LOG_INFO(QStringLiteral("oldStateStr=%1\n").arg(old));
        return known && sameWord(old, REQUEST_STATE_PENDING);
    }
    return !sameWord(state, REQUEST_STATE_UNINITIALIZED);
}

// FRESH serves only the overwrite check, which FORCE leaves out; the report itself is built from
// the cached settings. RC_FAILURE stands for a skipped report as well as for a missing message ID.
RetCode CRISInterface::setKMBState(COperatingSystemSettingsNS& fresh, bool force)
{
    if (!force && !isOverWriteOSSettingsNSState(fresh, m_osSettings)) {
        KRT_LOG_INFO(kSkipped);
        return RC_FAILURE;
    }
    // A missing cached state does not stop the report; it only goes out without the two optional
    // members below.
    const QSharedPointer<CHIntent> cachedState = osrequest::installState(m_osSettings);
    if (!cachedState)
        KRT_LOG_INFO(kNoInstallState);
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> additional = m_settings.ghl(ADDITIONAL_MESSAGE_IDS_TAG, ok);
    const QString mode = osrequest::textOf(m_settings, INSTALL_OR_STAGE_MODE_TAG);
    const QString status = osrequest::textOf(m_settings, REQUEST_STATUS_TAG);
    // This read settles ok for the check below, so a report needs a message ID, while missing
    // additional IDs do not hold it back.
    const QString messageId = m_settings.gs(MESSAGE_ID_TAG, ok);
    if (!ok)
        return RC_FAILURE;
    QSharedPointer<CHIntent> report(new CHIntent());
    report->amm(STATE_TAG, status);
    report->amm(MESSAGE_ID_TAG, messageId);
    // The additional IDs and the mode are sent only if the appliance's cached "InstallState" has
    // such a member itself.
    if (cachedState && cachedState->hasMember(ADDITIONAL_MESSAGE_IDS_TAG))
        report->amm(ADDITIONAL_MESSAGE_IDS_TAG, additional, false);
    if (cachedState && cachedState->hasMember(INSTALL_OR_STAGE_MODE_TAG))
        report->amm(INSTALL_OR_STAGE_MODE_TAG, mode);
    // This can hold the caller up while the clock is retried, and the time is empty if every try
    // fails.
    report->amm(INSTALLED_STATE_TIMESTAMP_TAG, getVskCurrentTime());
    return setHIntent(OS_SETTINGS_NS, INSTALL_STATE_TAG, report);
}

// The narrow form of setKMBState(): the same overwrite check, with no way to force it, then only
// the message ID and the time. The tool's state is not part of the report.
RetCode CRISInterface::syncMessageIDtoKMB(COperatingSystemSettingsNS& fresh)
{
    if (!isOverWriteOSSettingsNSState(fresh, m_osSettings)) {
        KRT_LOG_WARN(kSkipped);
        return RC_FAILURE;
    }
    if (!osrequest::installState(m_osSettings))
        KRT_LOG_INFO(kNoInstallState);
    bool ok = false;
    const QString messageId = m_settings.gs(MESSAGE_ID_TAG, ok);
    if (!ok)
        return RC_FAILURE;
    QSharedPointer<CHIntent> report(new CHIntent());
    report->amm(MESSAGE_ID_TAG, messageId);
    report->amm(INSTALLED_STATE_TIMESTAMP_TAG, getVskCurrentTime());
    return setHIntent(OS_SETTINGS_NS, INSTALL_STATE_TAG, report);
}
