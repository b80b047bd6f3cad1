// Masking of command-line text before it goes into a log record.
#include "ccommand.h"

#include "constants.h"
#include "global.h"

namespace {

bool isPasswordToken(const QString& token, int equals)
{
    return equals >= 0 && QStringView(token).left(equals).compare(SETKEY_VSKPASSWORD, Qt::CaseInsensitive) == 0;
}

} // namespace

// A value cannot hold a blank on the command line, so a token ends at the
// next blank; a password token is hidden whole after its "=".
QString CCommand::maskCommandLine(QString text)
{
    QStringList tokens = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (QString& token : tokens) {
        const int equals = token.indexOf(QLatin1Char('='));
        if (isPasswordToken(token, equals))
            token = token.left(equals + 1) + REPLACINGSTRING;
        else
            CGlobal::maskUsernameAndPassword(token);
    }
    return tokens.join(QLatin1Char(' '));
}
