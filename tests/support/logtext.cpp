#include "logtext.h"

#include <QRegularExpression>

namespace {

// TEXT as a pattern that also matches it as the logger may have written it:
// a cut between two characters adds a line break, and a cut in a run of
// blanks or at its edge leaves only the line break.
QString cutTolerantPattern(const QString& text)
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

QRegularExpression matcher(const QString& text)
{
    return QRegularExpression(cutTolerantPattern(text));
}

} // namespace

QStringList logRecords(const QString& logText)
{
    // A record ends with an empty line; the banner has no header line.
    static const QRegularExpression header(QStringLiteral("^\\[[A-Z]+\\] :: "), QRegularExpression::MultilineOption);
    QStringList records;
    for (const QString& chunk : logText.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch found = header.match(chunk);
        if (found.hasMatch())
            records << chunk.mid(found.capturedStart()) + QLatin1Char('\n');
    }
    return records;
}

bool recordHolds(const QString& record, const QString& text)
{
    return matcher(text).match(record).hasMatch();
}

int recordsHolding(const QString& logText, const QString& text, const QString& type)
{
    const QString head = QStringLiteral("[%1] :: ").arg(type);
    const QRegularExpression holding = matcher(text);
    int count = 0;
    for (const QString& record : logRecords(logText)) {
        if ((type.isEmpty() || record.startsWith(head)) && holding.match(record).hasMatch())
            ++count;
    }
    return count;
}
