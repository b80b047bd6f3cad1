// The appliance's request, inbound: the check of its page and its copy into
// the tool's Settings, where the stage and deploy commands pick it up.
#include "crisinterface.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "osrequest.h"
#include "restconstants.h"

using osrequest::isOneOf;
using osrequest::sameWord;
using osrequest::textOf;

namespace {

// States that stateAccepted lets through for the appliance's request. REQUEST_STATE_IDLE is not
// among them, so a page that names it does not pass validateKMBNameSpace. A state added here also
// needs a look at copyRequestStatus, which writes only what Settings accept.
const QStringList& osRequestStates()
{
    static const QStringList states{REQUEST_STATE_UNINITIALIZED,   REQUEST_STATE_NOT_FOUND,
                                    REQUEST_STATE_PENDING,         REQUEST_STATE_STAGING,
                                    REQUEST_STATE_STAGED,          REQUEST_STATE_STAGE_FAILED,
                                    REQUEST_STATE_INSTALLING,      REQUEST_STATE_INSTALLED_PENDING_REBOOT,
                                    REQUEST_STATE_INSTALL_FAILED,  REQUEST_STATE_ACTIVATING,
                                    REQUEST_STATE_ACTIVATED,       REQUEST_STATE_ACTIVATION_FAILED,
                                    REQUEST_STATE_SCHEDULE_FAILED, REQUEST_STATE_SCHEDULED};
    return states;
}

// setInstallForceType has to know each of these types as well: one that it does not recognise
// leaves all four installation options false.
const QStringList& installTypes()
{
    static const QStringList types{INSTALL_TYPE_FIRMWARE_ONLY, INSTALL_TYPE_FIRMWARE_AND_OS_DRIVERS,
                                   INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE};
    return types;
}

// The metadata a read of the page carries besides the appliance's own
// members: every Redfish resource answers with its "@odata.id".
const QStringList& rootMembers()
{
    static const QStringList members{APPLIANCE_URI_TAG,
                                     BASELINE_URI_TAG,
                                     BASELINE_URI_TIMESTAMP_TAG,
                                     FORCE_INSTALL_TAG,
                                     INSTALL_SCHEDULE_TAG,
                                     INSTALL_STATE_TAG,
                                     INSTALL_TYPE_TAG,
                                     ENABLE_VSK_QUEUED_UPDATES_TAG,
                                     MODIFIED_TAG,
                                     NAME_TAG,
                                     TYPE_TAG,
                                     ODATA_TYPE,
                                     ODATA_ID};
    return members;
}

const QStringList& installStateMembers()
{
    static const QStringList members{MESSAGE_ID_TAG, ADDITIONAL_MESSAGE_IDS_TAG, INSTALLED_STATE_TIMESTAMP_TAG,
                                     INSTALL_OR_STAGE_MODE_TAG};
    return members;
}

QString flag(bool ok)
{
    return ok ? QStringLiteral("1") : QStringLiteral("0");
}

bool stateAccepted(const CHIntent& installState)
{
    bool ok = false;
    const QString state = installState.gs(STATE_TAG, ok);
    KRT_LOG_INFO(QStringLiteral("osSettingsStateStr=%1, ok=%2\n").arg(state, flag(ok)));
    return ok && isOneOf(state, osRequestStates());
}

// Member names are told apart without regard to case, but the object is
// read under its exact name.
bool installStateAccepted(const CHIntent& os)
{
    const QSharedPointer<CHIntent> installState = osrequest::installState(os);
    if (!installState)
        return false;
    // Only members that are present are judged, and the first one refused ends the loop, so a
    // single unknown name rejects the whole page.
    for (const QString& member : installState->getMemberList()) {
        KRT_LOG_INFO(QStringLiteral("installStateMember=%1\n").arg(member));
        const bool accepted =
            sameWord(member, STATE_TAG) ? stateAccepted(*installState) : isOneOf(member, installStateMembers());
        if (!accepted) {
            KRT_LOG_ERROR(
                QStringLiteral("KRT cannot understand member %1 in InstallState on zkserversettings\n").arg(member));
            return false;
        }
    }
    return true;
}

bool installTypeAccepted(const CHIntent& os)
{
    bool ok = false;
    const QString type = os.gs(INSTALL_TYPE_TAG, ok);
    KRT_LOG_INFO(QStringLiteral("installType=%1, ok=%2\n").arg(type, flag(ok)));
    return ok && isOneOf(type, installTypes());
}

// Three members are judged by their value, the rest by name alone. The force flag must be a real
// boolean: a text such as "true" is refused, because setInstallForceType later reads the flag with
// gb.
bool memberAccepted(const CHIntent& os, const QString& member)
{
    if (sameWord(member, FORCE_INSTALL_TAG))
        return os.type(member) == QMetaType::Bool;
    if (sameWord(member, INSTALL_STATE_TAG))
        return installStateAccepted(os);
    if (sameWord(member, INSTALL_TYPE_TAG))
        return installTypeAccepted(os);
    return isOneOf(member, rootMembers());
}

// MESSAGE must still have one free placeholder for the return code; arg fills the lowest number
// left. The failure is only logged, and the caller goes on with its next write.
void logFailure(RetCode code, const QString& message)
{
    if (code != RC_SUCCESS)
        KRT_LOG_ERROR(message.arg(code));
}

} // namespace

// True means that a member was not understood and the page is not acceptable; false means that all
// members passed. The cached m_osSettings is judged without reading the page, so a record with no
// members also gives false.
bool CRISInterface::validateKMBNameSpace()
{
    for (const QString& member : m_osSettings.getMemberList()) {
        KRT_LOG_INFO(QStringLiteral("member=%1\n").arg(member));
        if (!memberAccepted(m_osSettings, member)) {
            KRT_LOG_ERROR(QStringLiteral("KRT cannot understand member %1 on zkserversettings\n").arg(member));
            return true;
        }
    }
    return false;
}

// Wraps copyOsRequest so that the logs are posted on each of its exits, early refusals included,
// and hands its code on unchanged.
RetCode CRISInterface::syncOStoRIZered(bool ardune)
{
    const RetCode code = copyOsRequest(ardune);
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    return code;
}

// A page without "InstallState" holds no request: copying it would write an
// empty "RequestStatus".
RetCode CRISInterface::copyOsRequest(bool ardune)
{
    if (!m_osSettingsPresent)
        return RC_FAILURE;
    const QSharedPointer<CHIntent> installState = osrequest::installState(m_osSettings);
    if (!installState) {
        KRT_LOG_INFO(QStringLiteral("Not syncing the values from KMB, as zkserversettings hold no InstallState"));
        return RC_FAILURE;
    }
    // Both states are taken before any write: copyRequestStatus later changes the tool's own, and
    // copyRefused has to compare with the old one.
    const QString osState = applianceRequestState();
    const QString toolRequest = getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    if (sameWord(osState, REQUEST_STATE_UNINITIALIZED))
        return idleForUninitialized(ardune, toolRequest);
    const QString installType = textOf(m_osSettings, INSTALL_TYPE_TAG);
    if (copyRefused(ardune, osState, toolRequest, installType))
        return RC_FAILURE;
    bool ok = false;
    const bool queuedUpdates = m_osSettings.gb(ENABLE_VSK_QUEUED_UPDATES_TAG, ok);
    if (!ok)
        return RC_FAILURE;
    // Written even when the state does not lead to copyRequest, so the flag follows the page on
    // each sync that gets this far. checkUpdateMode reads it from Settings when the appliance has
    // no active request.
    setBool(RIZERED_SETTINGS_NS, ENABLE_VSK_QUEUED_UPDATES_TAG, queuedUpdates);
    // In ardune mode any state but idle is copied, otherwise only a pending one. A page in
    // REQUEST_STATE_STAGED that was not refused is copied in full with ardune true; with ardune
    // false only its queued-updates flag and schedule are written.
    if (ardune ? !sameWord(osState, REQUEST_STATE_IDLE) : sameWord(osState, REQUEST_STATE_PENDING))
        copyRequest(ardune, osState, *installState, installType);
    // The code of the whole sync is that of the schedule write alone; failed writes inside
    // copyRequest do not change it.
    return writeSchedule(osState);
}

// RC_FAILURE here also covers the cases with nothing to do: outside ardune mode, or when the tool
// is already idle. RC_SUCCESS means that the tool's request status now holds idle.
RetCode CRISInterface::idleForUninitialized(bool ardune, const QString& toolRequest)
{
    if (!ardune || sameWord(toolRequest, REQUEST_STATE_IDLE))
        return RC_FAILURE;
    const RetCode code = setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, REQUEST_STATE_IDLE);
    if (code == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Successfully set the state in KRT settings to IDLE as state is Uninitialized in "
                                    "KMB for ardune mode."));
    return code;
}

// Both reasons are tested even when the first applies, so that each gets its log line. Equal
// states refuse only in ardune mode: staged on both sides stops the copy there, while a pending
// request outside it is copied again on the next sync.
bool CRISInterface::copyRefused(bool ardune, const QString& osState, const QString& toolRequest,
                                const QString& installType)
{
    bool refused = false;
    if (sameWord(installType, INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE) && !m_offline) {
        KRT_LOG_ERROR(QStringLiteral("Not syncing the values from KMB, as Environment is Online but the request is "
                                     "Offline"));
        refused = true;
    }
    if (ardune && sameWord(toolRequest, osState)) {
        KRT_LOG_INFO(QStringLiteral("Not syncing the values from KMB, as the State in KRT Settings and KMB namespace "
                                    "are same."));
        refused = true;
    }
    return refused;
}

void CRISInterface::copyRequest(bool ardune, const QString& osState, const CHIntent& installState,
                                const QString& installType)
{
    copyRequestStatus(osState);
    logFailure(setBool(RIZERED_SETTINGS_NS, IGNORE_WARNINGS_TAG, true),
               QStringLiteral("Setting ignoreWarnings in KRT settings failed and retCode = %1"));
    if (ardune)
        copyArduneBaseline(installState);
    else
        copyLegacyBaseline(installState);
    QSharedPointer<CHIntent> options(new CHIntent());
    COperatingSystemSettingsNS os(m_osSettings);
    setInstallForceType(os, options);
    logFailure(setHIntent(RIZERED_SETTINGS_NS, INSTALLATION_OPTIONS_TAG, options),
               QStringLiteral("Setting InstallationOptions in KRT settings failed and retCode = %1"));
    if (m_offline)
        copyWaitTime();
    copyOperationMode(installType);
}

// Settings accept only their own list of states: a state outside it would
// make every later read of the page fail its rule.
void CRISInterface::copyRequestStatus(const QString& osState)
{
    QString status = osState;
    // The page's REQUEST_STATE_ACTIVATION_FAILED becomes the tool's REQUEST_STATE_ACTIVATE_FAILED.
    // This has to come before the list test, which looks up the page's own wording.
    if (sameWord(osState, REQUEST_STATE_ACTIVATION_FAILED)) {
        status = REQUEST_STATE_ACTIVATE_FAILED;
    } else if (!isOneOf(osState, CRIZeredSettingsNS::requestStates())) {
        KRT_LOG_WARN(QStringLiteral("Not syncing the requestStatus %1 to KRT settings, as KRT settings do not accept "
                                    "it")
                         .arg(osState));
        return;
    }
    const RetCode code = setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, status);
    if (code == RC_SUCCESS)
        KRT_LOG(INFO, QStringLiteral("Successfully set the requestStatus in KRT settings to %1").arg(status),
                CLogger::CATEGORY_SERVICE);
    else
        KRT_LOG_ERROR(QStringLiteral("Setting requestStatus in KRT settings failed and retCode = %1").arg(code));
}

// The URI becomes BASELINE_URI_NONE, which checkUpdateMode counts as empty just like a blank one.
// The message id is taken from the page, where copyLegacyBaseline empties it.
void CRISInterface::copyArduneBaseline(const CHIntent& installState)
{
    logFailure(setString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG, BASELINE_URI_NONE),
               QStringLiteral("Clearing UriBaseline in KRT settings failed and retCode = %1"));
    logFailure(setString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG, QString()),
               QStringLiteral("Clearing UriBaselineVersion in KRT settings failed and retCode = %1"));
    logFailure(setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, textOf(installState, MESSAGE_ID_TAG)),
               QStringLiteral("Syncing MessageID to KRT settings failed and retCode = %1"));
    bool ok = false;
    logFailure(setHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG,
                              installState.ghl(ADDITIONAL_MESSAGE_IDS_TAG, ok)),
               QStringLiteral("Syncing Additional MessageIDs to KRT settings failed and retCode = %1"));
}

// The counterpart outside ardune mode. The baseline URI comes from the page, while its version,
// the message id and the install-or-stage mode are emptied, so that values of an earlier request
// do not stand beside the new URI.
void CRISInterface::copyLegacyBaseline(const CHIntent& installState)
{
    logFailure(setString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG, textOf(m_osSettings, BASELINE_URI_TAG)),
               QStringLiteral("Setting UriBaseline in zkkrt settings failed and retCode = %1"));
    logFailure(setString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG, QString()),
               QStringLiteral("Resetting UriBaselineVersion in KRT settings failed and retCode = %1"));
    logFailure(setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, QString()),
               QStringLiteral("Resetting MessageID in KRT settings failed and retCode = %1"));
    bool ok = false;
    setHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG, installState.ghl(ADDITIONAL_MESSAGE_IDS_TAG, ok));
    setString(RIZERED_SETTINGS_NS, INSTALL_OR_STAGE_MODE_TAG, QString());
}

void CRISInterface::copyWaitTime()
{
    bool ok = false;
    const int wait = m_osSettings.gi(WAIT_TIME_IN_SECONDS_TAG, ok);
    // Without a readable value the wait is set to 0, so that one left from an earlier request does
    // not apply to this one.
    if (!ok) {
        setInteger(RIZERED_SETTINGS_NS, WAIT_TIME_IN_SECONDS_TAG, 0);
        return;
    }
    if (setInteger(RIZERED_SETTINGS_NS, WAIT_TIME_IN_SECONDS_TAG, wait) != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to set WAITTIMEINSECONDS in KRT settings"));
}

void CRISInterface::copyOperationMode(const QString& installType)
{
    // Any type but the offline one, a missing type included, gives online. The lower-case mode
    // fills %1 of the message and leaves %2 for logFailure.
    const bool offline = sameWord(installType, INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE);
    const QString mode = offline ? OPERATION_MODE_OFFLINE : OPERATION_MODE_ONLINE;
    logFailure(
        setString(RIZERED_SETTINGS_NS, OPERATION_MODE_TAG, mode),
        QStringLiteral("Setting OperationMode to %1 in KRT settings failed and retCode = %2").arg(mode.toLower()));
    KRT_LOG(INFO, QStringLiteral("Vsk Interface : Set the Operation mode to %1").arg(mode), CLogger::CATEGORY_SERVICE);
}

RetCode CRISInterface::writeSchedule(const QString& osState)
{
    QSharedPointer<CHIntent> schedule(new CHIntent());
    COperatingSystemSettingsNS os(m_osSettings);
    setScheduleInfo(osState, os, schedule);
    return setHIntent(RIZERED_SETTINGS_NS, SCHEDULE_TAG, schedule);
}

// Turns the force flag and the install type into four switches. Either firmware type without force
// sets only OPTION_FIRMWARE_ONLY_TAG; with force it sets rewrite and downgrade too. Firmware with
// drivers sets none of the four without force and all four with it. An unknown type leaves all
// four false, whatever the flag.
RetCode CRISInterface::setInstallForceType(COperatingSystemSettingsNS& os, QSharedPointer<CHIntent>& options)
{
    if (!options)
        options.reset(new CHIntent());
    bool ok = false;
    // gb has to run first because it sets ok; a missing flag counts as not forced.
    const bool force = os.gb(FORCE_INSTALL_TAG, ok) && ok;
    const QString type = textOf(os, INSTALL_TYPE_TAG);
    const bool firmware =
        sameWord(type, INSTALL_TYPE_FIRMWARE_ONLY) || sameWord(type, INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE);
    const bool drivers = sameWord(type, INSTALL_TYPE_FIRMWARE_AND_OS_DRIVERS);
    options->amm(OPTION_REWRITE_TAG, force && (firmware || drivers));
    options->amm(OPTION_DOWNGRADE_TAG, force && (firmware || drivers));
    options->amm(OPTION_FIRMWARE_ONLY_TAG, firmware || (force && drivers));
    options->amm(OPTION_SOFTWARE_ONLY_TAG, force && drivers);
    return RC_SUCCESS;
}

// Returns Settings to holding no request: idle, no message ids, no baseline. Installation options,
// schedule and operation mode stay as they are. The returned code is that of the last write only.
RetCode CRISInterface::clearNonArduneMode()
{
    setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, REQUEST_STATE_IDLE);
    setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, QString());
    setHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG, QList<QSharedPointer<CHIntent>>());
    setString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG, BASELINE_URI_NONE);
    return setString(RIZERED_SETTINGS_NS, URI_BASELINE_VERSION_TAG, QString());
}

// Starts a read of the page only when none has been tried yet; an earlier try, failed or not, is
// not repeated here.
bool CRISInterface::checkOSSettingsExists()
{
    if (!m_osSettingsReadAttempted)
        initialize(OS_SETTINGS_NS);
    return m_osSettingsPresent;
}

// Keeps list order and duplicates. Null entries and those without an id are skipped, so positions
// in the result need not match those in LIST.
QStringList CRISInterface::getAddMsgIDStrList(QList<QSharedPointer<CHIntent>> list)
{
    QStringList ids;
    for (const QSharedPointer<CHIntent>& item : list) {
        if (!item)
            continue;
        const QString id = textOf(*item, MESSAGE_ID_TAG);
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}
