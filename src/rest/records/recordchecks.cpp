/*
 * Implements the member checks that the record rules are built from. A check reads its member
 * through a getter that reports success in a flag, logs an absent or refused value, notes it in
 * the refusal if one was given, and returns the verdict. The refusal keeps the first note only;
 * refusalLine later turns it into a sentence and searches the setting table for a set key to
 * suggest. objectOrLog and documentList hand back data, with null or a false flag as their
 * failure.
 */
#include "recordchecks.h"

#include "ccommand.h"
#include "global.h"
#include "logmacro.h"
#include "settingtable.h"

namespace recordchecks {

namespace {

// The quotes keep an empty value visible in the refusal line: it shows as "" instead of as
// nothing.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// What the value rule of a SET id admits, in the administrator's words.
QString allowedByValueRule(int id)
{
    // These texts only describe the rules; the validator decides. A changed rule needs its text
    // changed here too. For an id not listed the text is empty, and refusalLine then leaves out
    // the "allowed" part.
    switch (id) {
    case CCommand::SETID_MODE:
        return QStringLiteral("OnDemand, AutoStage, AutoDeploy, AutoDeployReboot");
    case CCommand::SETID_STAGINGDIRECTORY:
        return QStringLiteral("a folder path");
    case CCommand::SETID_BASELINEURI:
        return QStringLiteral("None, or an http:// or https:// address ending in .iso");
    case CCommand::SETID_REBOOTMESSAGE:
        return QStringLiteral("a text of at most %1 characters").arg(setting(CCommand::SETID_REBOOTMESSAGE).highest);
    default:
        return QString();
    }
}

// The set command's key of a user setting kept in MEMBER, lower case; empty
// for a member no such key writes.
QString setKeyOf(const QString& member)
{
    // Rows of another kind are skipped even when their member matches. The match is exact, so a
    // nested member is found only under its full dotted name.
    for (const SettingRow& row : settingTable()) {
        if (row.kind == SettingRow::USER && row.member == member)
            return row.key.toLower();
    }
    return QString();
}

} // namespace

void Refusal::note(const QString& name, const QString& shown, bool absent, const QString& allowedValues)
{
    // The first failure wins; without this return each later one would overwrite it.
    if (failed())
        return;
    member = scope + name;
    value = shown;
    missing = absent;
    allowed = allowedValues;
}

QString refusalLine(const QString& page, const Refusal& refusal)
{
    // Passing the texts to one arg call fills the places in a single pass. With chained calls, a
    // "%1" inside a value read from the page would itself be replaced.
    QString line = refusal.missing ? QStringLiteral("The %1 lacks %2").arg(page, refusal.member)
                                   : QStringLiteral("The %1 holds %2 %3").arg(page, refusal.member, refusal.value);
    if (!refusal.allowed.isEmpty())
        line += QStringLiteral("; allowed %1").arg(refusal.allowed);
    line += QLatin1Char('.');
    const QString key = setKeyOf(refusal.member);
    if (!key.isEmpty())
        line += QStringLiteral(" Correct it with krt -set %1=...").arg(key);
    return line;
}

void log(Level level, const QString& message)
{
    switch (level) {
    case Level::Info:
        KRT_LOG_INFO(message);
        break;
    case Level::Warn:
        KRT_LOG_WARN(message);
        break;
    case Level::Error:
        KRT_LOG_ERROR(message);
        break;
    }
}

bool checkWord(const CHIntent& record, const QString& member, const QStringList& words, const QString& missingMessage,
               const QString& invalidMessage, Level level, Refusal* refusal)
{
    bool ok = false;
    const QString value = record.gs(member, ok);
    if (!ok) {
        log(level, missingMessage);
        if (refusal)
            refusal->note(member, QString(), true, words.join(QStringLiteral(", ")));
        return false;
    }
    // A word in other case passes, "ifneeded" for "IfNeeded", and stays in the record as written,
    // so code that compares it later must ignore case as well.
    if (!words.contains(value, Qt::CaseInsensitive)) {
        log(level, invalidMessage.arg(value));
        if (refusal)
            refusal->note(member, quoted(value), false, words.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

bool checkRange(const CHIntent& record, const QString& member, int lowest, int highest, const QString& missingMessage,
                const QString& invalidMessage, Refusal* refusal)
{
    const QString allowed = QStringLiteral("%1 to %2").arg(lowest).arg(highest);
    bool ok = false;
    // Read as 64 bits so that a large number is compared as it is: cut to 32 bits, 4294967356
    // would become 60 and pass a range of 60 to 3600.
    const qlonglong value = record.gll(member, ok);
    if (!ok) {
        log(Level::Info, missingMessage);
        if (refusal)
            refusal->note(member, QString(), true, allowed);
        return false;
    }
    // Both limits belong to the range: with 60 to 3600, 60 and 3600 pass, 59 and 3601 fail.
    if (value < lowest || value > highest) {
        log(Level::Info, invalidMessage.arg(value));
        if (refusal)
            refusal->note(member, QString::number(value), false, allowed);
        return false;
    }
    return true;
}

bool checkValueRule(const CHIntent& record, const QString& member, int id, const QString& missingMessage,
                    const QString& invalidMessage, bool masked, Refusal* refusal)
{
    bool ok = false;
    const QString value = record.gs(member, ok);
    if (!ok) {
        log(Level::Info, missingMessage);
        if (refusal)
            refusal->note(member, QString(), true, allowedByValueRule(id));
        return false;
    }
    // The rules may rewrite what they are given; the record keeps its value.
    // A page is checked at every read: the refusal line names the value once,
    // so the rule's own message for a value given on the command line stays
    // unsaid.
    QString checked = value;
    if (CCommand::validateValuesSetCommandParam(id, checked, true))
        return true;
    // Masking works in place, hence another copy. The log and the refusal both take their text
    // from it, so the raw value of a masked member reaches neither.
    QString shown = value;
    if (masked)
        CGlobal::maskUsernameAndPassword(shown);
    log(Level::Info, invalidMessage.arg(shown));
    if (refusal)
        refusal->note(member, quoted(shown), false, allowedByValueRule(id));
    return false;
}

bool checkPresentBool(const CHIntent& record, const QString& member, const QString& missingMessage, Refusal* refusal)
{
    bool ok = false;
    // The value is dropped because only the success flag counts: false passes just as true does.
    record.gb(member, ok);
    if (!ok) {
        log(Level::Info, missingMessage);
        if (refusal)
            refusal->note(member, QString(), true, QStringLiteral("true or false"));
    }
    return ok;
}

QSharedPointer<CHIntent> objectOrLog(const CHIntent& record, const QString& member, const QString& missingMessage,
                                     Level level, Refusal* refusal, const QString& allowed)
{
    bool ok = false;
    QSharedPointer<CHIntent> object = record.gh(member, ok);
    // Both conditions are needed, so that a caller may use the object after a single null test.
    if (ok && object)
        return object;
    if (!missingMessage.isEmpty())
        log(level, missingMessage);
    if (refusal)
        refusal->note(member, QString(), true, allowed);
    return QSharedPointer<CHIntent>();
}

QList<QSharedPointer<CHIntent>> documentList(const CHIntent& record, const QString& member, bool& ok)
{
    const QList<QSharedPointer<CHIntent>> documents = record.ghl(member, ok);
    if (ok)
        return documents;
    // Second try, for the empty array: [] reads as a list of texts with no entries and sets ok to
    // true. A list such as ["a"] is readable but not empty, and a missing member is not readable,
    // so both leave ok false.
    bool texts = false;
    const bool emptyTexts = record.gsl(member, texts).isEmpty();
    ok = texts && emptyTexts;
    return documents;
}

} // namespace recordchecks
