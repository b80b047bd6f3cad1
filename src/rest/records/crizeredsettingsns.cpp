/*
 * Validates the settings page, the flat members as well as the nested reboot object, and joins the
 * answers without stopping at a failure. rebootOptionsValid collects its failures in a refusal of
 * its own, so that member names get the object's prefix, and passes the result on only if the
 * caller's refusal is still empty. The order of the checks therefore decides which failure the
 * administrator is told about.
 */
#include "crizeredsettingsns.h"

#include "ccommand.h"
#include "constants.h"
#include "cregisterhelper.h"
#include "recordchecks.h"
#include "settingtable.h"

using namespace recordchecks;

namespace {

const QString ADDITIONAL_BASELINE_TAG = QStringLiteral("AdditionalBaseline");

} // namespace

CRIZeredSettingsNS::CRIZeredSettingsNS() : CNamespaceRecord(QStringLiteral("CRIZeredSettingsNS")) {}

CRIZeredSettingsNS::CRIZeredSettingsNS(const CRIZeredSettingsNS& other) : CNamespaceRecord(other) {}

CRIZeredSettingsNS::~CRIZeredSettingsNS() = default;

// The list is built at the first call and then shared by reference. isValid checks against it, so
// a page holding a state that is not listed here is refused.
const QStringList& CRIZeredSettingsNS::requestStates()
{
    static const QStringList states{REQUEST_STATE_IDLE,
                                    REQUEST_STATE_PENDING,
                                    REQUEST_STATE_STAGING,
                                    REQUEST_STATE_STAGED,
                                    REQUEST_STATE_STAGE_FAILED,
                                    REQUEST_STATE_INSTALLING,
                                    REQUEST_STATE_INSTALLED_PENDING_REBOOT,
                                    REQUEST_STATE_INSTALL_FAILED,
                                    REQUEST_STATE_ACTIVATING,
                                    REQUEST_STATE_ACTIVATE_FAILED,
                                    REQUEST_STATE_ACTIVATED,
                                    REQUEST_STATE_SCHEDULE_FAILED,
                                    REQUEST_STATE_SCHEDULED};
    return states;
}

bool CRIZeredSettingsNS::isValid(Refusal* refusal) const
{
    static const QStringList operationModes{OPERATION_MODE_OFFLINE, OPERATION_MODE_ONLINE};

    // The true argument asks for masking: a baseline address may carry a user name and password,
    // which must stay out of the log and the refusal.
    bool valid = checkValueRule(*this, URI_BASELINE_TAG, CCommand::SETID_BASELINEURI,
                                QStringLiteral("Unable to find Baseline uri in krt settings namespace"),
                                QStringLiteral("Baseline uri value %1 is invalid"), true, refusal);
    // This member obeys the same rule as the main baseline and is just as mandatory: a page
    // without it fails.
    valid &= checkValueRule(*this, ADDITIONAL_BASELINE_TAG, CCommand::SETID_BASELINEURI,
                            QStringLiteral("Unable to find Additional Baseline uri in krt settings namespace"),
                            QStringLiteral("Additional Baseline uri value %1 is invalid"), true, refusal);
    valid &= checkWord(*this, REQUEST_STATUS_TAG, requestStates(),
                       QStringLiteral("Unable to find request status in krt settings namespace"),
                       QStringLiteral("Request Status value %1 is invalid"), Level::Info, refusal);
    valid &= checkWord(*this, OPERATION_MODE_TAG, operationModes,
                       QStringLiteral("Unable to find Operation Mode in krt settings namespace"),
                       QStringLiteral("Operation Mode value %1 is invalid"), Level::Info, refusal);
    valid &= rebootOptionsValid(refusal);
    valid &= checkPresentBool(*this, REBOOT_ALLOWED_TAG,
                              QStringLiteral("Unable to find reboot allowed flag in krt settings namespace"), refusal);
    return valid;
}

bool CRIZeredSettingsNS::rebootOptionsValid(Refusal* refusal) const
{
    static const QStringList actions{QStringLiteral("Always"), QStringLiteral("Never"), QStringLiteral("Yes"),
                                     QStringLiteral("No"), QStringLiteral("IfNeeded")};

    // Without the object none of the nested checks can run, so the refusal names the object as a
    // whole and says what it should hold.
    const QSharedPointer<CHIntent> options = objectOrLog(
        *this, REBOOT_OPTIONS_TAG, QStringLiteral("Unable to find reboot options in krt settings namespace"),
        Level::Info, refusal, QStringLiteral("an object with Action, DelaySeconds and RebootMessage"));
    if (!options)
        return false;
    // The nested checks name their members below the object.
    Refusal nested;
    // When the caller wants no refusal, the nested checks get null and only log.
    Refusal* inner = refusal ? &nested : nullptr;
    // Must be set before the first nested check, since note joins scope and name when it is
    // called. DelaySeconds is then noted as RebootOptions.DelaySeconds, the full name by which
    // refusalLine looks for a set key.
    nested.scope = REBOOT_OPTIONS_TAG + QLatin1Char('.');
    const SettingRow& delay = setting(CCommand::SETID_REBOOTDELAY);
    bool valid = checkRange(*options, REBOOT_DELAY_TAG, delay.lowest, delay.highest,
                            QStringLiteral("Unable to find reboot delay in krt settings namespace"),
                            QStringLiteral("Reboot delay value %1 is invalid"), inner);
    valid &= checkValueRule(*options, REBOOT_MESSAGE_TAG, CCommand::SETID_REBOOTMESSAGE,
                            QStringLiteral("Unable to find reboot message in krt settings namespace"),
                            QStringLiteral("Reboot message value %1 is invalid"), false, inner);
    valid &= checkWord(*options, REBOOT_ACTION_TAG, actions,
                       QStringLiteral("Unable to find reboot action in krt settings namespace"),
                       QStringLiteral("Reboot action value %1 is invalid"), Level::Info, inner);
    // A flat member that failed earlier keeps its place. The copy brings the nested scope along,
    // but no later name can pick up that prefix: the refusal now counts as failed, so the reboot
    // flag check that follows cannot note anything.
    if (refusal && nested.failed() && !refusal->failed())
        *refusal = nested;
    return valid;
}

static CRegisterHelper<CRIZeredSettingsNS> _member_CRIZeredSettingsNS(QStringLiteral("CRIZeredSettingsNS"));
