// The SET key tables and the value rules of the settings.
#include "ccommand.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "words.h"

namespace {

const QString kRangeMessage = QStringLiteral("Invalid options: Value given is out of range (%1-%2)");
const QString kModeMessage =
    QStringLiteral("Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot");
const QString kStagingDirectoryMessage = QStringLiteral("Invalid options: Staging directory path cannot be empty");
const QString kForceMessage = QStringLiteral("Invalid options: Supported values are %1, %2, %3, %4, %5 or %6");
const QString kTrueFalseMessage = QStringLiteral("Invalid options: Supported values are true or false");
const QString kOptionalComponentsMessage = QStringLiteral("Invalid options: Supported values are %1, %2, %3, or %4");
const QString kActionMessage =
    QStringLiteral("Invalid options: Supported values for rebootaction are Always, Never or IfNeeded");
const QString kRebootMessageMessage =
    QStringLiteral("Invalid options: Maximum allowed length for rebootmessage is %1 characters");
const QString kBaselineUriMessage =
    QStringLiteral("Invalid options: Baselineuri value must start with http/https and end with .iso");

const QString kForceAll = QStringLiteral("ALL");
const QString kNone = QStringLiteral("None");
const QString kYes = QStringLiteral("YES");
const QString kNo = QStringLiteral("NO");

const int kRebootMessageLength = 256;

const QStringList& modeWords()
{
    static const QStringList words{QStringLiteral("ONDEMAND"), QStringLiteral("AUTOSTAGE"),
                                   QStringLiteral("AUTODEPLOY"), QStringLiteral("AUTODEPLOYREBOOT")};
    return words;
}

const QStringList& forceWords()
{
    static const QStringList words{QStringLiteral("DOWNGRADE"),
                                   QStringLiteral("REWRITE"),
                                   QStringLiteral("FIRMWARE"),
                                   QStringLiteral("SOFTWARE"),
                                   kForceAll,
                                   kNone};
    return words;
}

const QStringList& optionalComponentWords()
{
    static const QStringList words{QStringLiteral("SNMP"), QStringLiteral("NMX"), QStringLiteral("WBEM"), kNone};
    return words;
}

const QStringList& trueFalseWords()
{
    static const QStringList words{QStringLiteral("TRUE"), QStringLiteral("FALSE")};
    return words;
}

const QStringList& actionWords()
{
    static const QStringList words{QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("IFNEEDED"),
                                   QStringLiteral("ALWAYS"), QStringLiteral("NEVER")};
    return words;
}

const QStringList& occurredModeWords()
{
    static const QStringList words{QStringLiteral("DeployedInAutoMode"),
                                   QStringLiteral("DeployedInOnDemandMode"),
                                   QStringLiteral("StagedInAutoMode"),
                                   QStringLiteral("StagedInOnDemandMode"),
                                   QStringLiteral("StagedInOnDemandVskQueuedMode"),
                                   QStringLiteral("StagedInAutoVskQueuedMode"),
                                   QStringLiteral("DeployedInOnDemandVskQueuedMode"),
                                   QStringLiteral("DeployedInAutoVskQueuedMode"),
                                   kNone,
                                   QString()};
    return words;
}

// Pieces are neither trimmed nor skipped when empty.
bool isListOf(const QString& value, const QStringList& words)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& piece : pieces) {
        if (!isOneOf(piece, words))
            return false;
    }
    return true;
}

// A text that does not read as a number counts as 0.
bool isInRange(const QString& value, int lowest, int highest)
{
    const int number = value.toInt(nullptr, 10);
    return number >= lowest && number <= highest;
}

bool isBaselineUri(const QString& value)
{
    if (value.compare(kNone, Qt::CaseInsensitive) == 0)
        return true;
    const bool web = value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return web && value.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

QString rangeMessage(int lowest, int highest)
{
    return kRangeMessage.arg(lowest).arg(highest);
}

// Yes and no are stored as the words the settings namespace holds.
bool checkRebootAllowed(QString& value)
{
    if (value.compare(kYes, Qt::CaseInsensitive) == 0)
        value = QStringLiteral("True");
    else if (value.compare(kNo, Qt::CaseInsensitive) == 0)
        value = QStringLiteral("False");
    else
        return isOneOf(value, trueFalseWords());
    return true;
}

} // namespace

void CCommand::initSetCommandParamHash(QHash<QString, int>& userKeys, QHash<QString, int>& internalKeys)
{
    userKeys.clear();
    userKeys.insert(SETKEY_POLLINGINTERVALINMINUTES, SETID_POLLINGINTERVALINMINUTES);
    userKeys.insert(SETKEY_MODE, SETID_MODE);
    userKeys.insert(SETKEY_STAGINGDIRECTORY, SETID_STAGINGDIRECTORY);
    userKeys.insert(SETKEY_FORCE, SETID_FORCE);
    userKeys.insert(SETKEY_IGNOREWARNINGS, SETID_IGNOREWARNINGS);
    userKeys.insert(SETKEY_OPTIONALCOMPONENTS, SETID_OPTIONALCOMPONENTS);
    userKeys.insert(SETKEY_ACTION, SETID_ACTION);
    userKeys.insert(SETKEY_REBOOTMESSAGE, SETID_REBOOTMESSAGE);
    userKeys.insert(SETKEY_REBOOTDELAY, SETID_REBOOTDELAY);
    userKeys.insert(SETKEY_BASELINEURI, SETID_BASELINEURI);
    userKeys.insert(SETKEY_SAVELOGS, SETID_SAVELOGS);
    userKeys.insert(SETKEY_STAGERETRYCOUNT, SETID_STAGERETRYCOUNT);
    userKeys.insert(SETKEY_TPMBYPASSFLAG, SETID_TPMBYPASSFLAG);
    userKeys.insert(SETKEY_INSTALLSTAGEOCCURREDMODE, SETID_INSTALLSTAGEOCCURREDMODE);
    userKeys.insert(SETKEY_REBOOTALLOWED, SETID_REBOOTALLOWED);
    userKeys.insert(SETKEY_ENABLEVSKQUEUEDUPDATES, SETID_ENABLEVSKQUEUEDUPDATES);
    userKeys.insert(SETKEY_VSKUSERNAME, SETID_VSKUSERNAME);
    userKeys.insert(SETKEY_VSKPASSWORD, SETID_VSKPASSWORD);

    internalKeys.insert(SETKEY_OPERATIONREQUESTOR, SETID_OPERATIONREQUESTOR);
    internalKeys.insert(SETKEY_ISSELFUPDATE, SETID_ISSELFUPDATE);
    internalKeys.insert(SETKEY_SELFUPDATESTATUS, SETID_SELFUPDATESTATUS);
    internalKeys.insert(SETKEY_KRTCOMPNAME, SETID_KRTCOMPNAME);
    internalKeys.insert(SETKEY_ZKBXMPID, SETID_ZKBXMPID);
    internalKeys.insert(SETKEY_REQUESTSTATUS, SETID_REQUESTSTATUS);
    internalKeys.insert(SETKEY_BASELINEVERSION, SETID_BASELINEVERSION);
    internalKeys.insert(SETKEY_VERIFY, SETID_VERIFY);
    internalKeys.insert(SETKEY_DIRECTDEPLOY, SETID_DIRECTDEPLOY);
}

bool CCommand::validateValuesSetCommandParam(int id, QString& value, bool silent)
{
    bool accepted = true;
    QString message;
    switch (id) {
    case SETID_POLLINGINTERVALINMINUTES:
        accepted = isInRange(value, 2, 1440);
        message = rangeMessage(2, 1440);
        break;
    case SETID_MODE:
        accepted = isOneOf(value, modeWords());
        message = kModeMessage;
        break;
    case SETID_STAGINGDIRECTORY:
        accepted = !value.isEmpty();
        message = kStagingDirectoryMessage;
        break;
    case SETID_FORCE: {
        const QStringList& words = forceWords();
        accepted = validateForceValues(value);
        message = kForceMessage.arg(words[0], words[1], words[2], words[3], words[4], words[5]);
        break;
    }
    case SETID_IGNOREWARNINGS:
    case SETID_SAVELOGS:
    case SETID_TPMBYPASSFLAG:
    case SETID_ENABLEVSKQUEUEDUPDATES:
        accepted = isOneOf(value, trueFalseWords());
        message = kTrueFalseMessage;
        break;
    case SETID_OPTIONALCOMPONENTS: {
        const QStringList& words = optionalComponentWords();
        accepted = validateOptionalComponents(value);
        message = kOptionalComponentsMessage.arg(words[0], words[1], words[2], words[3]);
        break;
    }
    case SETID_ACTION:
        accepted = isOneOf(value, actionWords());
        message = kActionMessage;
        break;
    case SETID_REBOOTMESSAGE:
        accepted = value.size() <= kRebootMessageLength;
        message = kRebootMessageMessage.arg(kRebootMessageLength);
        break;
    case SETID_REBOOTDELAY:
        accepted = isInRange(value, 60, 3600);
        message = rangeMessage(60, 3600);
        break;
    case SETID_BASELINEURI:
        accepted = isBaselineUri(value);
        message = kBaselineUriMessage;
        break;
    case SETID_STAGERETRYCOUNT:
        accepted = isInRange(value, 0, 10);
        message = rangeMessage(0, 10);
        break;
    case SETID_INSTALLSTAGEOCCURREDMODE:
        // Refused without a word, on the console and in the log.
        return isOneOf(value, occurredModeWords());
    case SETID_REBOOTALLOWED:
        accepted = checkRebootAllowed(value);
        message = kTrueFalseMessage;
        break;
    default:
        return true;
    }
    if (!accepted)
        printAndLogMessage(message, silent);
    return accepted;
}

bool CCommand::validateForceValues(QString& value)
{
    if (!isListOf(value, forceWords()))
        return false;
    if (value.split(QLatin1Char(',')).contains(kForceAll, Qt::CaseInsensitive))
        value = kForceAll;
    return true;
}

bool CCommand::validateOptionalComponents(QString& value)
{
    return isListOf(value, optionalComponentWords());
}

void CCommand::printAndLogMessage(QString message, bool silent)
{
    if (!silent)
        CGlobal::printOnConsole(message, true);
    KRT_LOG_INFO(message);
}

bool CCommand::holdsControlCharacter(const QString& value)
{
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

bool CCommand::validateValuesSpecialSetCommandParam(int id, QString& value, bool allowed, bool silent)
{
    Q_UNUSED(value);
    Q_UNUSED(silent);
    const bool internal = (id >= SETID_OPERATIONREQUESTOR && id <= SETID_BASELINEVERSION) || id == SETID_VERIFY;
    return internal && allowed;
}
