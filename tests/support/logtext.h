// The records of a log file that CLogger writes in its header-line form.
// The logger cuts a message into pieces of 100 characters, one a line, and
// trims each piece, so a blank where a cut falls is lost. Text is therefore
// compared within one record and allowing a cut between any two characters,
// never with a plain search of the file.
#ifndef LOGTEXT_H
#define LOGTEXT_H

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace logtext_detail {

// A record's header: "[TYPE] :: date time AM/PM", the source location when
// the logger writes one, then " :: " before the message.
inline const QRegularExpression& header()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\[([A-Z]+)\] :: \S+ \S+ \S+(?: :: \[[^\]]*\])? :: )"));
    return pattern;
}

// TEXT as a pattern that also matches it as the logger may have written it:
// a cut between two characters adds a line break, and a cut in a run of
// blanks or at its edge leaves only the line break.
inline QString cutTolerantPattern(const QString& text)
{
    QString pattern;
    bool afterCharacter = false;
    for (int at = 0; at < text.size();) {
        if (!text.at(at).isSpace()) {
            if (afterCharacter)
                pattern += QStringLiteral("\\n?");
            pattern += QRegularExpression::escape(text.at(at));
            afterCharacter = true;
            ++at;
            continue;
        }
        int end = at;
        while (end < text.size() && text.at(end).isSpace())
            ++end;
        const QString blanks = text.mid(at, end - at);
        // A line break of the message ends a line too; the pieces around it are trimmed.
        pattern += blanks.contains(QLatin1Char('\n'))
                       ? QStringLiteral("\\n")
                       : QStringLiteral("(?:%1|\\n)").arg(QRegularExpression::escape(blanks));
        afterCharacter = false;
        at = end;
    }
    return pattern;
}

inline QRegularExpression matcher(const QString& text, Qt::CaseSensitivity cs)
{
    return QRegularExpression(cutTolerantPattern(text), cs == Qt::CaseInsensitive
                                                            ? QRegularExpression::CaseInsensitiveOption
                                                            : QRegularExpression::NoPatternOption);
}

// What follows the header: the message's pieces, each ending in a line break.
inline QString messageLines(const QString& record)
{
    const QRegularExpressionMatch found = header().match(record);
    return found.hasMatch() ? record.mid(found.capturedEnd()) : QString();
}

} // namespace logtext_detail

// The records of a log file's text as written (the banner left out): the
// header line "[TYPE] :: time :: ..." with the message's first piece, then one
// line a piece, each line ending with a line break (so a TEXT ending in one
// matches only where the message ends). A record runs up to the next header
// line; the empty line that closes it is left out.
inline QStringList logRecords(const QString& logText)
{
    QStringList records;
    for (const QString& line : logText.split(QLatin1Char('\n'))) {
        if (logtext_detail::header().match(line).hasMatch())
            records << QString();
        if (!records.isEmpty())
            records.last() += line + QLatin1Char('\n');
    }
    for (QString& record : records) {
        while (record.endsWith(QLatin1String("\n\n")))
            record.chop(1);
    }
    return records;
}

// Whether the record holds TEXT, wherever the logger's cuts fell.
inline bool recordHolds(const QString& record, const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return logtext_detail::matcher(text, cs).match(record).hasMatch();
}

// How many records of the log file's text hold TEXT; with a TYPE ("INFO",
// "ERROR"), only records of that type count.
inline int recordsHolding(const QString& logText, const QString& text, const QString& type = QString(),
                          Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    const QString head = QStringLiteral("[%1] :: ").arg(type);
    const QRegularExpression holding = logtext_detail::matcher(text, cs);
    int count = 0;
    for (const QString& record : logRecords(logText)) {
        if ((type.isEmpty() || record.startsWith(head)) && holding.match(record).hasMatch())
            ++count;
    }
    return count;
}

// The record's type: "INFO", "WARN", "ERROR", "DEBUG".
inline QString recordType(const QString& record)
{
    return logtext_detail::header().match(record).captured(1);
}

// The record's message with its pieces joined again: what the logger kept
// of it, the blanks lost at the cuts included.
inline QString recordMessage(const QString& record)
{
    return logtext_detail::messageLines(record).remove(QLatin1Char('\n'));
}

// Whether the record's whole message is MESSAGE, wherever the cuts fell (the
// logger trims the message's ends too).
inline bool recordIsMessage(const QString& record, const QString& message)
{
    const QRegularExpression whole(
        QStringLiteral("\\A(?:%1)\\n?\\z").arg(logtext_detail::cutTolerantPattern(message.trimmed())));
    return whole.match(logtext_detail::messageLines(record)).hasMatch();
}

#endif
