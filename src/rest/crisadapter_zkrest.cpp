// The external REST tool's transport: its command lines, its output read as
// a result code, the second attempt, and the payload files it reads.
#include "crisadapter.h"

#include "constants.h"
#include "logmacro.h"
#include "restconstants.h"
#include "restlogtext.h"
#include "reststatus.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

namespace {

const int ZKREST_TIMEOUT_MS = 600000;
const int ZKREST_RETRY_WAIT_MS = 9000;
const int ZKREST_ATTEMPTS = 2;
const unsigned int PAYLOAD_FILE_MODE = 0600;

// The commands that carry their argument as options, not as a URI or file.
bool isOptionsCommand(const QString& command)
{
    return command == REST_ZKGOOEY || command == REST_DOWNLOADCOMP;
}

QString firstCapture(const QString& pattern, const QString& text)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

// What the text form of an argument gives the tool: the URI or file of a
// plain command; an options command's words, where a single word adds
// nothing and every blank separates, empty pieces staying.
QStringList givenArguments(const QString& command, const QString& argument)
{
    if (!isOptionsCommand(command))
        return {argument};
    return argument.contains(QLatin1Char(' ')) ? argument.split(QLatin1Char(' ')) : QStringList();
}

} // namespace

QStringList CRISAdapter::zkrestArguments(const QString& command, const QStringList& given, int attempt,
                                         bool binaryFile) const
{
    QStringList arguments{ZKREST_ARG_VERBOSE, ZKREST_ARG_NOLOGO};
    if (attempt == 2)
        arguments << ZKREST_ARG_DEBUG;
    arguments << command << given;
    if (!isOptionsCommand(command)) {
        arguments << ZKREST_ARG_GETHEADERS << ZKREST_ARG_RESPONSE << ZKREST_ARG_SERVICE;
    } else if (binaryFile && command == REST_ZKGOOEY) {
        arguments << REST_COMMAND_ARG_BINFILE;
    }
    if (command != REST_GET && !isOptionsCommand(command))
        arguments << ZKREST_ARG_PROVIDERID + PROVIDER_ID;
    return arguments;
}

void CRISAdapter::appendCredentials(QStringList& arguments) const
{
    if (m_vskUserNameEncoded.isEmpty() || m_vskPasswordEncoded.isEmpty())
        return;
    arguments << ZKREST_ARG_USER << m_vskUserNameEncoded << ZKREST_ARG_PASSWORD << m_vskPasswordEncoded
              << ZKREST_ARG_ENCODED;
}

bool CRISAdapter::runZkrestProgram(const QStringList& arguments, QByteArray& output, QByteArray& error) const
{
    return CGlobal::runProcess(m_zkrestDirectory, m_zkrestProgram, arguments, output, error, ZKREST_TIMEOUT_MS);
}

void CRISAdapter::renewSessionIfReported(const QByteArray& output)
{
    const QString text = QString::fromUtf8(untilNul(output));
    if (!text.contains(ZKREST_AUTOLOGIN, Qt::CaseInsensitive)
        && !text.contains(ZKREST_SESSION_EXPIRED, Qt::CaseInsensitive))
        return;
    KRT_LOG_INFO(QStringLiteral("AutoLogin is detected. KRT will now explicitly login to Vsk"));
    if (!zkrestPostSessions())
        KRT_LOG_INFO(QStringLiteral("Vsk login successful"));
    else
        KRT_LOG_ERROR(QStringLiteral("Failed to create session to Vsk"));
}

RetCode CRISAdapter::runZKREST(QString command, QString argument, QByteArray& output, bool binaryFile)
{
    return runZKREST(command, givenArguments(command, argument), output, binaryFile);
}

RetCode CRISAdapter::runZKREST(QString command, const QStringList& options, QByteArray& output, bool binaryFile)
{
    if (!takeZKRESTLock())
        return RC_FAILURE;
    RetCode result = RC_FAILURE;
    for (int attempt = 1; attempt <= ZKREST_ATTEMPTS; ++attempt) {
        output.clear();
        QByteArray error;
        if (m_vsksessionid.isEmpty())
            zkrestPostSessions();
        QStringList arguments = zkrestArguments(command, options, attempt, binaryFile);
        KRT_LOG_INFO(QStringLiteral("Running zkrest command with: %1").arg(arguments.join(QLatin1Char(' '))));
        // The credentials and the session id are never logged.
        appendCredentials(arguments);
        if (!isOptionsCommand(command) && !m_vsksessionid.isEmpty())
            arguments << ZKREST_ARG_SESSIONID + m_vsksessionid;
        if (!runZkrestProgram(arguments, output, error)) {
            // The result stays what the attempt before gave.
            KRT_LOG_WARN(QStringLiteral("Failed to execute zkrest command"));
        } else {
            result = validateZKRESTReturnCode(command, output);
            renewSessionIfReported(output);
            if (result != RC_SUCCESS && !output.isEmpty()) {
                KRT_LOG_INFO(QStringLiteral("Debug output from zkrest: %1").arg(zkrestOutputForLog(output)));
                KRT_LOG_INFO(QStringLiteral("Error from zkrest: %1").arg(QString::fromUtf8(error)));
            }
        }
        if (!isRetriedRestCode(result) || attempt == ZKREST_ATTEMPTS)
            break;
        CGlobal::timeToWait(ZKREST_RETRY_WAIT_MS);
        KRT_LOG(INFO, QStringLiteral("Retrying zkrest operation"), CLogger::CATEGORY_SERVICE);
    }
    unlockZKREST();
    return result;
}

RetCode CRISAdapter::validateZKRESTReturnCode(QString command, const QByteArray& output)
{
    const QString text = QString::fromUtf8(untilNul(output));
    const QString toolCode = firstCapture(ZKREST_RETURN_CODE_REGEX, text);
    if (toolCode == ZKREST_RETURN_CODE_75)
        return RC_REST_TOOL_RETURNED_75;
    if (command.compare(REST_ZKGOOEY, Qt::CaseInsensitive) == 0
        || command.compare(REST_DOWNLOADCOMP, Qt::CaseInsensitive) == 0)
        return toolCode == QLatin1String("0") ? RC_SUCCESS : RC_REST_OTHER_ERROR;
    const QString status = firstCapture(ZKREST_HTTP_STATUS_REGEX, text);
    if (status == QLatin1String("200") && command == REST_GET && !text.contains(QLatin1Char('{')))
        return RC_NO_JSON_BODY;
    return restCodeOfHttpStatus(status);
}

QString CRISAdapter::formPayloadFileName() const
{
    const QDateTime now = CGlobal::clock().now();
    const QString base = QDir(m_installDir)
                             .absoluteFilePath(QStringLiteral("%1_%2_%3-%4")
                                                   .arg(PAYLOAD_FILENAME, now.toString(PAYLOAD_DATE_FORMAT),
                                                        now.toString(PAYLOAD_TIME_FORMAT))
                                                   .arg(now.time().msec()));
    QString name = base + PAYLOAD_EXTENSION;
    // Two runs may form a name in the same millisecond.
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QStringLiteral("_%1").arg(n) + PAYLOAD_EXTENSION;
    return name;
}

QString CRISAdapter::writePayloadFile(const QString& text) const
{
    // It holds the session request with the encoded credentials: owner only,
    // and never another process's file, also when a name is taken between
    // forming it and creating it.
    for (;;) {
        const QString name = formPayloadFileName();
        if (CGlobal::writeNewFile(name, text.toUtf8(), PAYLOAD_FILE_MODE))
            return name;
        if (errno != EEXIST) {
            KRT_LOG_ERROR(QStringLiteral("Unable to write the payload file %1").arg(name));
            return QString();
        }
    }
}
