#include "restlogtext.h"

#include "global.h"

#include <QRegularExpression>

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
