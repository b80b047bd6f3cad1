#include "recordchecks.h"

#include "ccommand.h"
#include "global.h"
#include "logmacro.h"

namespace recordchecks {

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

bool checkWord(const CHIntent& record, const QString& member, const QStringList& words,
               const QString& missingMessage, const QString& invalidMessage, Level level)
{
    bool ok = false;
    const QString value = record.gs(member, ok);
    if (!ok) {
        log(level, missingMessage);
        return false;
    }
    if (!words.contains(value, Qt::CaseInsensitive)) {
        log(level, invalidMessage.arg(value));
        return false;
    }
    return true;
}

bool checkRange(const CHIntent& record, const QString& member, int lowest, int highest,
                const QString& missingMessage, const QString& invalidMessage)
{
    bool ok = false;
    const qlonglong value = record.gll(member, ok);
    if (!ok) {
        log(Level::Info, missingMessage);
        return false;
    }
    if (value < lowest || value > highest) {
        log(Level::Info, invalidMessage.arg(value));
        return false;
    }
    return true;
}

bool checkValueRule(const CHIntent& record, const QString& member, int id,
                    const QString& missingMessage, const QString& invalidMessage, bool masked)
{
    bool ok = false;
    const QString value = record.gs(member, ok);
    if (!ok) {
        log(Level::Info, missingMessage);
        return false;
    }
    // The rules may rewrite what they are given; the record keeps its value.
    QString checked = value;
    if (CCommand::validateValuesSetCommandParam(id, checked, false))
        return true;
    QString shown = value;
    if (masked)
        CGlobal::maskUsernameAndPassword(shown);
    log(Level::Info, invalidMessage.arg(shown));
    return false;
}

bool checkPresentBool(const CHIntent& record, const QString& member, const QString& missingMessage)
{
    bool ok = false;
    record.gb(member, ok);
    if (!ok)
        log(Level::Info, missingMessage);
    return ok;
}

QSharedPointer<CHIntent> objectOrLog(const CHIntent& record, const QString& member,
                                     const QString& missingMessage, Level level)
{
    bool ok = false;
    QSharedPointer<CHIntent> object = record.gh(member, ok);
    if (ok && object)
        return object;
    if (!missingMessage.isEmpty())
        log(level, missingMessage);
    return QSharedPointer<CHIntent>();
}

QList<QSharedPointer<CHIntent>> documentList(const CHIntent& record, const QString& member, bool& ok)
{
    const QList<QSharedPointer<CHIntent>> documents = record.ghl(member, ok);
    if (ok)
        return documents;
    bool texts = false;
    const bool emptyTexts = record.gsl(member, texts).isEmpty();
    ok = texts && emptyTexts;
    return documents;
}

} // namespace recordchecks
