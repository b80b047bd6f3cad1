/*
 * Checks the root page with four member checks in a fixed order and joins their answers. The
 * polling limits come from the setting table, and the staging directory and mode go through the
 * set command's own validator, so those rules are not repeated here. The order matters to the
 * caller: the first check that fails is the one a refusal reports.
 */
#include "crizeredns.h"

#include "ccommand.h"
#include "constants.h"
#include "cregisterhelper.h"
#include "recordchecks.h"
#include "settingtable.h"

using namespace recordchecks;

CRIZeredNS::CRIZeredNS() : CNamespaceRecord(QStringLiteral("CRIZeredNS")) {}

CRIZeredNS::CRIZeredNS(const CRIZeredNS& other) : CNamespaceRecord(other) {}

CRIZeredNS::~CRIZeredNS() = default;

bool CRIZeredNS::isValid(Refusal* refusal) const
{
    const SettingRow& polling = setting(CCommand::SETID_POLLINGINTERVALINMINUTES);
    bool valid = checkRange(*this, polling.member, polling.lowest, polling.highest,
                            QStringLiteral("Unable to find polling interval in krt settings namespace"),
                            QStringLiteral("PollingIntervalInMinutes value %1 is invalid"), refusal);
    // With && in place of &= a failed polling interval would leave the remaining members unchecked
    // and unlogged.
    valid &= checkValueRule(*this, STAGING_DIRECTORY_TAG, CCommand::SETID_STAGINGDIRECTORY,
                            QStringLiteral("Unable to find Staging directory in krt settings namespace"),
                            QStringLiteral("Staging directory value %1 is invalid"), false, refusal);
    valid &=
        checkValueRule(*this, MODE_TAG, CCommand::SETID_MODE, QStringLiteral("Unable to find mode in krt namespace"),
                       QStringLiteral("Mode value %1 is invalid"), false, refusal);
    const QStringList requestors{OPERATION_REQUESTOR_KEMBRA, OPERATION_REQUESTOR_OS_ADMINISTRATOR,
                                 OPERATION_REQUESTOR_HUBLANE};
    // A failure here is logged as an error, while the three checks before it log theirs as
    // information.
    valid &= checkWord(*this, OPERATION_REQUESTOR_TAG, requestors,
                       QStringLiteral("Unable to find OperationRequestor in zkkrt namespace"),
                       QStringLiteral("OperationRequestor value %1 is invalid"), Level::Error, refusal);
    return valid;
}

static CRegisterHelper<CRIZeredNS> _member_CRIZeredNS(QStringLiteral("CRIZeredNS"));
