#include "restlogtext.h"

#include "global.h"
#include "restconstants.h"

#include <QRegularExpression>
#include <QStringList>

QString maskCredentialsInText(const QString& text)
{
    // A string literal, escapes included, or a word outside literals.
    static const QRegularExpression token(QStringLiteral(R"("(?:[^"\\]|\\.)*"?|[^\s"]+)"));
    // JSON may write "/" as "\/"; the URI check looks for "://".
    QString plain = text;
    plain.replace(QStringLiteral("\\/"), QStringLiteral("/"));
    QString masked;
    int last = 0;
    QRegularExpressionMatchIterator it = token.globalMatch(plain);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        masked += plain.mid(last, match.capturedStart() - last);
        QString piece = match.captured();
        CGlobal::maskUsernameAndPassword(piece);
        masked += piece;
        last = match.capturedEnd();
    }
    masked += plain.mid(last);
    return masked;
}

QByteArray untilNul(const QByteArray& output)
{
    const int nul = output.indexOf('\0');
    return nul < 0 ? output : output.left(nul);
}

QString textFromFirstBrace(const QByteArray& output)
{
    const QByteArray text = untilNul(output);
    const int brace = text.indexOf('{');
    return brace < 0 ? QString() : QString::fromUtf8(text.mid(brace));
}

QString zkrestOutputForLog(const QByteArray& output)
{
    // Tool tokens hold "-", and the session report is JSON: a pattern over
    // the header alone would leave most of a token behind.
    QStringList kept;
    for (const QString& line : QString::fromUtf8(untilNul(output)).split(QLatin1Char('\n'))) {
        if (!line.contains(ZKREST_SESSION_TOKEN, Qt::CaseInsensitive)
            && !line.contains(ZKREST_SESSION_ID_WORD, Qt::CaseInsensitive))
            kept.append(line);
    }
    return maskCredentialsInText(kept.join(QLatin1Char('\n')));
}
