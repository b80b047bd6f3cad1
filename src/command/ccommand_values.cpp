// The SET key tables and the value rules of the settings.
#include "ccommand.h"

#include "global.h"
#include "logmacro.h"
#include "settingtable.h"
#include "words.h"

namespace {

// The two markers take the bounds in the order lowest, highest; rangeMessage fills them.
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

// The words are built once, on the first call, and shared by reference, so callers must not change
// them.
const QStringList& modeWords()
{
    static const QStringList words{QStringLiteral("ONDEMAND"), QStringLiteral("AUTOSTAGE"),
                                   QStringLiteral("AUTODEPLOY"), QStringLiteral("AUTODEPLOYREBOOT")};
    return words;
}

// The order counts: validateValuesSetCommandParam puts words[0] to words[5] into the six markers
// of kForceMessage. A word added or removed here needs the same change in that message and that
// call.
const QStringList& forceWords()
{
    // Built on the first call from kForceAll and kNone, which are globals of this file. A call
    // made while another file's globals are still being initialised could come before these two
    // exist.
    static const QStringList words{QStringLiteral("DOWNGRADE"),
                                   QStringLiteral("REWRITE"),
                                   QStringLiteral("FIRMWARE"),
                                   QStringLiteral("SOFTWARE"),
                                   kForceAll,
                                   kNone};
    return words;
}

// Exactly four words, since they are read by index into the markers of kOptionalComponentsMessage.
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

// Takes yes and no besides the three words that kActionMessage names.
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
    // An empty value splits into one empty piece, not into none, so the loop still runs and the
    // value is refused. "SNMP,,NMX" fails in the same way on its middle piece.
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
    // The success flag is not asked for, so a number too large for an int also becomes 0. Such a
    // value passes only where the range itself holds 0.
    const int number = value.toInt(nullptr, 10);
    return number >= lowest && number <= highest;
}

bool isBaselineUri(const QString& value)
{
    // Tested first because the word has neither the scheme nor the ending asked for below.
    if (value.compare(kNone, Qt::CaseInsensitive) == 0)
        return true;
    const bool web = value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    // Only the two ends of the text are looked at. The ending must close the value, so anything
    // after ".iso", such as a query, makes it fail.
    return web && value.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
}

QString rangeMessage(int lowest, int highest)
{
    // Each arg() fills the lowest-numbered marker still left, so the order of the calls matters: 5
    // and 60 give "(5-60)".
    return kRangeMessage.arg(lowest).arg(highest);
}

// Yes and no are stored as the words the settings namespace holds.
bool checkRebootAllowed(QString& value)
{
    // The caller's text is replaced in place: "yes" becomes "True". A value that already is one of
    // the true/false words passes with its letters unchanged.
    if (value.compare(kYes, Qt::CaseInsensitive) == 0)
        value = QStringLiteral("True");
    else if (value.compare(kNo, Qt::CaseInsensitive) == 0)
        value = QStringLiteral("False");
    else
        return isOneOf(value, trueFalseWords());
    return true;
}

} // namespace

// Splits the setting rows between the two tables by onCommandLine(): USER and CREDENTIAL keys go
// to userKeys, INTERNAL and SELF_UPDATE keys to internalKeys. A new row is picked up here without
// further code.
void CCommand::initSetCommandParamHash(QHash<QString, int>& userKeys, QHash<QString, int>& internalKeys)
{
    userKeys.clear();
    for (const SettingRow& row : settingTable())
        (row.onCommandLine() ? userKeys : internalKeys).insert(row.key, row.id);
}

// Ids without a row take any text.
bool CCommand::validateValuesSetCommandParam(int id, QString& value, bool silent)
{
    const SettingRow* row = settingRow(id);
    if (!row)
        return true;
    // Rules that break out of the switch leave their verdict and message here for the shared
    // report at the end; those that return inside it print and log nothing. The value is passed by
    // reference and may be rewritten, so the caller has to store it as it stands after the call.
    bool accepted = true;
    QString message;
    switch (row->rule) {
    case SettingRow::ANY:
        return true;
    case SettingRow::RANGE:
        accepted = isInRange(value, row->lowest, row->highest);
        message = rangeMessage(row->lowest, row->highest);
        break;
    case SettingRow::MAX_LENGTH:
        // The length counts UTF-16 units, so a character outside the basic plane, such as most
        // emoji, counts as two. A text of exactly the highest length passes.
        accepted = value.size() <= row->highest;
        message = kRebootMessageMessage.arg(row->highest);
        break;
    case SettingRow::NOT_EMPTY:
        accepted = !value.isEmpty();
        message = kStagingDirectoryMessage;
        break;
    case SettingRow::TRUE_FALSE:
        accepted = isOneOf(value, trueFalseWords());
        message = kTrueFalseMessage;
        break;
    case SettingRow::MODE_WORD:
        accepted = isOneOf(value, modeWords());
        message = kModeMessage;
        break;
    case SettingRow::FORCE_LIST: {
        const QStringList& words = forceWords();
        // On success this may shorten the caller's list to ALL.
        accepted = validateForceValues(value);
        // One arg() call with all six words fills the markers in a single pass, by position.
        message = kForceMessage.arg(words[0], words[1], words[2], words[3], words[4], words[5]);
        break;
    }
    case SettingRow::OPTIONAL_COMPONENT_LIST: {
        const QStringList& words = optionalComponentWords();
        accepted = validateOptionalComponents(value);
        message = kOptionalComponentsMessage.arg(words[0], words[1], words[2], words[3]);
        break;
    }
    case SettingRow::REBOOT_ACTION_WORD:
        accepted = isOneOf(value, actionWords());
        message = kActionMessage;
        break;
    case SettingRow::BASELINE_URI:
        accepted = isBaselineUri(value);
        message = kBaselineUriMessage;
        break;
    case SettingRow::OCCURRED_MODE_WORD:
        // Refused without a word, on the console and in the log.
        return isOneOf(value, occurredModeWords());
    case SettingRow::REBOOT_ALLOWED_WORD:
        // May turn yes or no into "True" or "False" in the caller's value.
        accepted = checkRebootAllowed(value);
        message = kTrueFalseMessage;
        break;
    }
    // The message was put together before the verdict was known and is used only on refusal.
    if (!accepted)
        printAndLogMessage(message, silent);
    return accepted;
}

// The whole list is checked before ALL is looked for, so a wrong word is refused even next to ALL.
// "FIRMWARE,all" is accepted and becomes "ALL", which drops the other words; a list without ALL is
// left as given.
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

// Silence covers the console alone; the message is logged either way.
void CCommand::printAndLogMessage(QString message, bool silent)
{
    if (!silent)
        CGlobal::printOnConsole(message, true);
    KRT_LOG_INFO(message);
}

// Looks for Unicode category Cc, which takes in tab, line feed, carriage return and NUL. Going by
// single UTF-16 units misses none, as the whole category lies in the basic plane.
bool CCommand::holdsControlCharacter(const QString& value)
{
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

// Accepts only a SELF_UPDATE setting, and only when the caller allows it. An id without a row is
// refused here, whereas validateValuesSetCommandParam accepts it. The value is not looked at, so
// its rule has to be checked by that other method.
bool CCommand::validateValuesSpecialSetCommandParam(int id, QString& value, bool allowed, bool silent)
{
    Q_UNUSED(value);
    Q_UNUSED(silent);
    const SettingRow* row = settingRow(id);
    return row && row->kind == SettingRow::SELF_UPDATE && allowed;
}
