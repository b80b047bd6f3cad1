// The external tool's REST session: made by the tool from a session payload,
// kept as token and location, deleted at the end of a command-line run.
#include "crisadapter.h"

#include "chintent.h"
#include "logmacro.h"
#include "restconstants.h"
#include "restlogtext.h"

#include <QUrl>

bool CRISAdapter::zkrestPostSessions()
{
    const bool held = !m_vskUserNameEncoded.isEmpty() && !m_vskPasswordEncoded.isEmpty();
    CHIntent body;
    body.amm(SESSION_USERNAME, held ? m_vskUserNameEncoded : SESSION_BLANK_CREDENTIAL);
    body.amm(SESSION_PASSWORD, held ? m_vskPasswordEncoded : SESSION_BLANK_CREDENTIAL);
    CHIntent payload;
    payload.amm(PAYLOAD_PATH, m_sessionsUri);
    payload.amm(PAYLOAD_BODY, &body, false);
    const QString payloadFile = writePayloadFile(payload.toJsonFromHIntent());
    if (payloadFile.isEmpty())
        return true;

    QStringList arguments{ZKREST_ARG_NOLOGO, REST_POST, payloadFile, ZKREST_ARG_GETHEADERS, ZKREST_ARG_SERVICE};
    KRT_LOG_INFO(QStringLiteral("Running zkrest command with: %1").arg(arguments.join(QLatin1Char(' '))));
    appendCredentials(arguments);
    QByteArray output;
    QByteArray error;
    const bool ran = runZkrestProgram(arguments, output, error);
    CGlobal::deleteFile(payloadFile);
    if (!ran) {
        KRT_LOG_INFO(QStringLiteral("Failed to execute zkrest command"));
        return true;
    }
    const QString text = textFromFirstBrace(output);
    const QSharedPointer<CHIntent> report = CHIntent::toHIntentFromJson(text);
    if (report.isNull())
        return true;

    bool present = false;
    m_vsksessionid = report->gs(ZKREST_SESSION_TOKEN, present);
    KRT_LOG_INFO(present ? QStringLiteral("Setting the m_vsksessionid success")
                         : QStringLiteral("Setting the m_vsksessionid failed"));
    m_sessionLocation = report->gs(ZKREST_SESSION_LOCATION, present);
    if (!present) {
        KRT_LOG_INFO(QStringLiteral("Session location setting failed"));
        return true;
    }
    KRT_LOG_INFO(QStringLiteral("Session location is : %1").arg(m_sessionLocation));
    return false;
}

RetCode CRISAdapter::deleteSession()
{
    if (m_sessionLocation.isEmpty())
        return RC_FAILURE;
    // The tool reports the location as a URL; the session resource is its
    // path, and a DELETE with the host in front of it never succeeds.
    const QUrl url(m_sessionLocation);
    const QString target = url.scheme().isEmpty() && url.host().isEmpty() ? m_sessionLocation : url.path();
    QByteArray output;
    const RetCode result = performRIScalls(REST_DELETE, target, output, CHIntent());
    if (result == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Session deleted succesfully"));
    return result;
}
