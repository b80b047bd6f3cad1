// Facts about the management processor and the server, read from their
// Redfish resources: firmware and the gate built on it, the access message,
// the TPM, the provider links, the clock, a plain GET and reachability.
#include "crisadapter.h"

#include "chintent.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "restconstants.h"

#include <stdexcept>

namespace {

// Type 4 needs this firmware or later. Compared in whole hundredths: as a
// float, 2.30 lies below the double 2.3 and the minimum itself would fail.
const QString kMinimumFirmwareText = QStringLiteral("2.30");
const int kMinimumFirmwareHundredths = 230;
const int kFirstTypeWithoutMinimum = 5;
const int kTypeWithMinimum = 4;

const QString kFirmwareTooOld =
    QStringLiteral("Current Vsk version is less than v%1. Upgrade Vsk firmware to v%1 or higher");
// What a 401 means: the session and credentials were refused, not a lock.
const QString kUnauthorized =
    QStringLiteral("The Vsk refused KRT's requests as unauthorized (HTTP 401). Use krt -set "
                   "vskusername=<username> vskpassword=<password> to set Vsk credentials it accepts.");
const QString kNoDriver = QStringLiteral(
    "Vsk Channel Interface Driver is not installed; KRT cannot function with out Vsk Channel Interface Driver");
const QString kCommunicationFailed = QStringLiteral(
    "Communication to Vsk failed. If Vsk is configured in any of the higher security modes, then use krt -set "
    "vskusername=<username> vskpassword=<password> to set the Vsk credentials.");
const QString kHigherSecurity =
    QStringLiteral("Vsk is in a higher security mode. KRT needs credentials to communicate with Vsk. Use krt -set "
                   "vskusername=<username> vskpassword=<password> to set the Vsk credentials.");

// QChar's own digit test also accepts digits of other scripts, which the version pattern does not
// allow.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// REGEX_VSK_VERSION's two captures at its first match in TEXT: "Vsk ", 4 or 5,
// " v", digits, "." and two digits. Read by hand, so that the service's
// cycle needs no regular expression engine.
bool findVskVersion(const QString& text, QString& type, QString& version)
{
    const QLatin1String lead("Vsk ");
    // A candidate that breaks the pattern does not end the search; it resumes one character after
    // the failed start. In "Vsk 5 v2.30" the lead is at 0, the type at 4, the first version digit
    // at 7 and the point at 8, so type is "5" and version is "2.30".
    for (int start = text.indexOf(lead); start >= 0; start = text.indexOf(lead, start + 1)) {
        const int digit = start + lead.size();
        if (text.midRef(digit, 1) != QLatin1String("4") && text.midRef(digit, 1) != QLatin1String("5"))
            continue;
        if (text.midRef(digit + 1, 2) != QLatin1String(" v"))
            continue;
        const int first = digit + 3;
        int point = first;
        while (point < text.size() && isAsciiDigit(text.at(point)))
            ++point;
        // Needs at least one digit before the point and two after it, so "2.3" is no match. The
        // bounds test comes before the two reads by index, which must not run past the end.
        // Further digits are ignored: "2.305" yields "2.30".
        if (point == first || text.midRef(point, 1) != QLatin1String(".") || point + 2 >= text.size()
            || !isAsciiDigit(text.at(point + 1)) || !isAsciiDigit(text.at(point + 2)))
            continue;
        type = text.mid(digit, 1);
        version = text.mid(first, point + 3 - first);
        return true;
    }
    return false;
}

bool endsWithIgnoringCase(const QString& text, const QString& ending)
{
    return text.endsWith(ending, Qt::CaseInsensitive);
}

} // namespace

// Reads the manager resource and splits its firmware text into type and version. A 401 has its own
// code so that the messaging can ask for other credentials; a missing member or unreadable text
// gives RC_FAILURE. Both outputs are written only on success.
RetCode CRISAdapter::getVskFirmwareVersion(int& type, float& version)
{
    QSharedPointer<CHIntent> manager;
    const int code = funcRISGet(m_managerUri, manager);
    if (code == RC_HTTP_UNAUTHORIZED)
        return RC_VSK_SECURITY_LOCKED;
    if (code != RC_SUCCESS || !manager)
        return RC_FAILURE;
    bool ok = false;
    const QString firmware = manager->gs(FIRMWARE_VERSION_TAG, ok);
    if (!ok)
        return RC_FAILURE;
    QString typeText;
    QString versionText;
    if (!findVskVersion(firmware, typeText, versionText))
        return RC_FAILURE;
    type = typeText.toInt(nullptr, 10);
    version = versionText.toFloat();
    return RC_SUCCESS;
}

// Type 5 passes with any version, type 4 from 2.30 on. A failed read keeps its own code, so
// callers can tell old firmware from a processor that could not be asked.
RetCode CRISAdapter::VskversionAndFWLcheck()
{
    int type = 0;
    float version = 0;
    const RetCode code = getVskFirmwareVersion(type, version);
    if (code != RC_SUCCESS)
        return code;
    if (type >= kFirstTypeWithoutMinimum)
        return RC_SUCCESS;
    // Rounding absorbs the float error: 2.30 held as a float times 100 is slightly below 230 and
    // rounds to 230, while 2.29 gives 229 and is refused.
    if (type == kTypeWithMinimum && qRound(static_cast<double>(version) * 100.0) >= kMinimumFirmwareHundredths)
        return RC_SUCCESS;
    return RC_VSK_FIRMWARE_TOO_OLD;
}

// Turns the result of the check into an exception with a text for the user; it returns normally
// only when the firmware passes. Callers such as initializeZKKRTNS rely on that to add their own
// message afterwards.
void CRISAdapter::VskversionAndFWLcheckMessaging()
{
    // No request went out: the management processor is not what failed.
    if (!m_zkrestLockFailure.isEmpty())
        throw std::runtime_error(m_zkrestLockFailure.toUtf8().toStdString());
    const RetCode code = VskversionAndFWLcheck();
    if (code == RC_SUCCESS)
        return;
    QString message;
    if (code == RC_VSK_FIRMWARE_TOO_OLD) {
        // The text holds %1 twice, and one arg call fills both places with 2.30.
        message = kFirmwareTooOld.arg(kMinimumFirmwareText);
    } else if (code == RC_VSK_SECURITY_LOCKED) {
        message = kUnauthorized;
    } else if (!CGlobal::isDLEXDriverAvailable()) {
        message = kNoDriver;
    } else {
        // The general message stands unless the security state can be read and differs from
        // production. A failed state query therefore does not change it.
        message = kCommunicationFailed;
        QString state;
        if (getSecurityStatus(state) == RC_SUCCESS
            && state.compare(SECURITY_STATE_PRODUCTION, Qt::CaseInsensitive) != 0)
            message = kHigherSecurity;
    }
    throw std::runtime_error(message.toUtf8().toStdString());
}

// Separates three outcomes: RC_TPM_QUERY_FAILED when the system resource could not be read,
// RC_SUCCESS when a module is enabled, and RC_FAILURE when none is or the module list is missing.
int CRISAdapter::tpmCheck()
{
    QSharedPointer<CHIntent> system;
    const int code = funcRISGet(m_systemUri, system);
    if (code != RC_SUCCESS || !system) {
        // A 401 gives the same result as other failed queries but is not logged here.
        if (code != RC_HTTP_UNAUTHORIZED)
            KRT_LOG_INFO(QStringLiteral("Error while querying %1").arg(m_systemUri));
        return RC_TPM_QUERY_FAILED;
    }
    system->changeBasicToList(TRUSTEDMODULES_TAG);
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> modules = system->ghl(TRUSTEDMODULES_TAG, ok);
    if (!ok)
        return RC_FAILURE;
    // One enabled module is enough. A module without a status or state is passed over, so it
    // cannot hide an enabled one later in the list.
    for (const QSharedPointer<CHIntent>& module : modules) {
        const QSharedPointer<CHIntent> status = module->gh(STATUS_TAG, ok);
        if (!ok || !status)
            continue;
        const QString state = status->gs(TPM_STATE_TAG, ok);
        if (ok && state.compare(TPM_STATE_ENABLED, Qt::CaseInsensitive) == 0)
            return RC_SUCCESS;
    }
    return RC_FAILURE;
}

// Walks the provider collection, reads each provider and picks out the tool's and the OS-settings
// links by their endings. RC_SUCCESS means only that the walk finished: a link that was not found
// leaves its output untouched, so callers pass empty strings and test them afterwards.
RetCode CRISAdapter::getRISLinksForRIZeredAndOSSettings(QString& providerUri, QString& namespaceUri, QString& type,
                                                        QString& osSettingsUri)
{
    QSharedPointer<CHIntent> providers;
    const int code = funcRISGet(m_providersUri, providers);
    if (code != RC_SUCCESS || !providers)
        return code != RC_SUCCESS ? static_cast<RetCode>(code) : RC_FAILURE;
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> members = providers->ghl(MEMBERS_TAG, ok);
    if (!ok)
        return RC_SUCCESS;
    // Both flags live across the whole walk because the two resources may belong to different
    // providers. Once both are set, the remaining providers are not requested.
    bool toolFound = false;
    bool osSettingsFound = false;
    for (const QSharedPointer<CHIntent>& member : members) {
        const QString link = member->gs(ODATA_ID, ok);
        if (!ok)
            continue;
        QSharedPointer<CHIntent> provider;
        const int providerCode = funcRISGet(link, provider);
        // One unreadable provider ends the walk with its code. Outputs filled from earlier
        // providers keep their values.
        if (providerCode != RC_SUCCESS || !provider)
            return providerCode != RC_SUCCESS ? static_cast<RetCode>(providerCode) : RC_FAILURE;
        for (const QSharedPointer<CHIntent>& resource : provider->ghl(RESOURCES_TAG, ok)) {
            bool hasHref = false;
            const QString href = resource->gs(HREF_TAG, hasHref);
            if (!hasHref)
                continue;
            bool hasType = false;
            const QString resourceType = resource->gs(TYPE_TAG, hasType);
            // The tool's entry needs a type as well as the ending, since all three values are
            // handed out together; the OS-settings entry below needs only its link. Of several
            // matches in one provider, the last one stays.
            if (endsWithIgnoringCase(href, RIZERED_URI_END_REDFISH) && hasType) {
                providerUri = link;
                namespaceUri = href;
                type = resourceType;
                toolFound = true;
            }
            if (endsWithIgnoringCase(href, OS_SETTINGS_URI_END_REDFISH)) {
                osSettingsUri = href;
                osSettingsFound = true;
            }
        }
        if (toolFound && osSettingsFound)
            return RC_SUCCESS;
    }
    return RC_SUCCESS;
}

// The time is returned as the text the processor reports, without parsing. An empty string means
// no time, either because the read failed, which is logged, or because the reply has no such
// member.
QString CRISAdapter::getVskTime()
{
    QSharedPointer<CHIntent> clock;
    if (funcRISGet(m_dateTimeUri, clock) == RC_SUCCESS && clock) {
        bool ok = false;
        const QString now = clock->gs(DATETIME_TAG, ok);
        return ok ? now : QString();
    }
    KRT_LOG_INFO(QStringLiteral("Unable to get VSK Time at this moment."));
    return QString();
}

RetCode CRISAdapter::executeRawGetCommand(QString uri, QSharedPointer<CHIntent>& result)
{
    return static_cast<RetCode>(funcRISGet(uri, result));
}

// Requires a successful reply that also parses as a document, because funcRISGet reports anything
// less as a failure. A processor that answers with 401 therefore counts as not accessible.
bool CRISAdapter::isVSKAccessible()
{
    QSharedPointer<CHIntent> managers;
    return funcRISGet(m_managersUri, managers) == RC_SUCCESS;
}
