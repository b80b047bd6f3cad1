/*
 * Carries out REST calls over one client session and turns their outcome into result codes. A call
 * enters through executeRedfishCall(), is matched to a request by its operation word, leaves its
 * answer in the shared m_reply, and is then judged by its HTTP status. Because each request clears
 * and refills m_reply, the body is copied out before another request is made. An unauthorized
 * answer leads to a new login and at most one repeat. Component downloads take a separate path
 * that does not touch m_reply.
 */
#include "credfishlib.h"

#include "constants.h"
#include "logmacro.h"
#include "restconstants.h"
#include "restlogtext.h"
#include "reststatus.h"
#include "retcode.h"
#include "tulk.cmd.getoem.h"
#include "tulk.cmd.getstatus.h"
#include "words.h"

#include <QFile>

namespace {

// The codes of Vsk::GetSecurityState() that have a text; any other code is logged as unknown.
const int STATE_PRODUCTION = 3;
const int STATE_HIGH_SECURITY = 4;
const int STATE_FIPS = 5;

const char* const GET_FAILURE = "Error value from Transaction is : %1 and error name is %2";
const char* const UPDATE_FAILURE = "Error value from Transaction is : %1 and error name is is %2";

// An expected absence is information; every other failure an error.
void logFailure(const QString& text, bool expected)
{
    if (expected)
        KRT_LOG_INFO(text);
    else
        KRT_LOG_ERROR(text);
}

} // namespace

// A failed login does not stop construction: the object stays usable, and a later 401 makes
// runCall() try the login again.
CRedfishLib::CRedfishLib(QString user, QString password)
    : m_client(nullptr), m_userName(user), m_password(password), m_lastLoginResult(redfish::RF_GENERAL_FAILURE)
{
    const int result = login();
    if (result != redfish::RF_OK)
        KRT_LOG_ERROR(
            QStringLiteral("Unable to login to Vsk %1").arg(QString::fromUtf8(redfish::GetErrorMessage(result))));
    // Sent with updates and deletes; executeGet() passes no headers.
    m_providerHeaders.AddHeader(PROVIDER_ID_HEADER.toUtf8().constData(), PROVIDER_ID.toUtf8().constData());
}

CRedfishLib::~CRedfishLib()
{
    m_client.Logout();
}

// One non-empty credential is enough to take the login path. With both empty, selecting the server
// is the whole step, and its code counts as the login result.
int CRedfishLib::login()
{
    // Held in a named variable because the pointer from constData() is valid only as long as the
    // array lives.
    const QByteArray server = REDFISH_LOCAL_SERVER.toUtf8();
    int result;
    if (!m_userName.isEmpty() || !m_password.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Passing available Vsk credentials to login"));
        // A client that has its transport already keeps it (-4).
        m_client.SetServerName(server.constData());
        result = m_client.Login(m_userName.toUtf8().constData(), m_password.toUtf8().constData());
    } else {
        result = m_client.SetServerName(server.constData());
    }
    m_lastLoginResult = result;
    KRT_LOG_INFO(QStringLiteral("In CRedfishLib(), retCode of login is %1").arg(result));
    return result;
}

// The body is null for requests that carry none, and its log line is then left out. The HTTP
// status is logged only when the library reports an HTTP error, since other failures need not have
// a status to show.
void CRedfishLib::logTransactionFailure(int code, const char* format, const QString* body, bool expected)
{
    logFailure(QString::fromLatin1(format).arg(code).arg(QString::fromUtf8(redfish::GetErrorMessage(code))), expected);
    // Image and baseline URIs of a body may carry user:password@host.
    if (body != nullptr)
        KRT_LOG_INFO(QStringLiteral("Content provided for the Transaction is : %1").arg(maskCredentialsInText(*body)));
    if (m_client.GetLastResult() == redfish::RF_HTTP_ERROR_STATUS) {
        logFailure(QStringLiteral("HTTP status: %1").arg(m_reply.StatusCode), expected);
        KRT_LOG_INFO(
            QStringLiteral("HTTP status output is: %1")
                .arg(QString::fromUtf8(m_reply.StatusText.c_str(), static_cast<int>(m_reply.StatusText.length()))));
    }
}

bool CRedfishLib::answeredNotFound()
{
    return m_client.GetLastResult() == redfish::RF_HTTP_ERROR_STATUS && m_reply.StatusCode == 404;
}

int CRedfishLib::executeGet(QString uri)
{
    // Without this, a request that fails before an answer arrives would leave the previous reply
    // in place, and runCall() would judge and return that one.
    m_reply.Clear();
    const QByteArray path = uri.toUtf8();
    const int result = m_client.Transaction("GET", path.constData(), nullptr, nullptr, 0, &m_reply);
    if (result == redfish::RF_OK)
        return RC_SUCCESS;
    // Both conditions are needed: an announced absence covers only a 404, so a 500 on the same
    // page is still logged as an error.
    logTransactionFailure(result, GET_FAILURE, nullptr, m_absenceExpected && answeredNotFound());
    return RC_FAILURE;
}

int CRedfishLib::executeUpdate(QString method, QString uri, QString body)
{
    m_reply.Clear();
    const QByteArray verb = method.toUtf8();
    const QByteArray path = uri.toUtf8();
    const QByteArray content = body.toUtf8();
    // An empty body is sent as none: the library refuses a body of length 0.
    const char* data = content.isEmpty() ? nullptr : content.constData();
    const int result = m_client.Transaction(verb.constData(), path.constData(), &m_providerHeaders, data,
                                            static_cast<unsigned long>(content.size()), &m_reply);
    if (result == redfish::RF_OK)
        return RC_SUCCESS;
    logTransactionFailure(result, UPDATE_FAILURE, &body);
    return RC_FAILURE;
}

int CRedfishLib::executeDelete(QString uri)
{
    m_reply.Clear();
    const QByteArray path = uri.toUtf8();
    const int result = m_client.Transaction("DELETE", path.constData(), &m_providerHeaders, nullptr, 0, &m_reply);
    if (result == redfish::RF_OK)
        return RC_SUCCESS;
    logTransactionFailure(result, UPDATE_FAILURE, nullptr);
    return RC_FAILURE;
}

int CRedfishLib::executeDownloadComp(QString name, QString destination)
{
    KRT_LOG_INFO(QStringLiteral("Component to be downloaded is %1 and destLocation is %2").arg(name, destination));
    const QByteArray file = name.toUtf8();
    // The destination is a local path, so it gets the encoding of the file system, while the
    // repository name is sent as UTF-8.
    const QByteArray path = QFile::encodeName(destination);
    if (Vsk::GetFileFromRepo(nullptr, file.constData(), path.constData()) == 0)
        return RC_SUCCESS;
    KRT_LOG_ERROR(QStringLiteral("Error while downloading component %1 from repository").arg(name));
    return RC_FAILURE;
}

int CRedfishLib::validateOutput(QString operation, int httpStatus, QByteArray output)
{
    KRT_LOG_INFO(QStringLiteral("In validateOutput(),operation=%1 httpreturncode = %2").arg(operation).arg(httpStatus));
    int result = restCodeOfHttpStatus(QString::number(httpStatus));
    // Only the exact word: the brace check is the adapter's GET alone.
    if (httpStatus == 200 && operation == RESTGET && !output.contains('{'))
        result = RC_NO_JSON_BODY;
    KRT_LOG_INFO(QStringLiteral("Return value from validateOutput() is %1").arg(result));
    return result;
}

int CRedfishLib::executeRedfishCall(QString operation, QString link, QString body, QByteArray& output)
{
    return runCall(operation, link, body, output, false);
}

// The request of the operation word; -1 for an unknown word.
int CRedfishLib::dispatch(const QString& operation, const QString& link, const QString& body, bool& download)
{
    // Set before the words are compared, so that the caller gets a definite value on every return.
    download = false;
    if (sameWord(operation, RESTGET))
        return executeGet(link);
    if (sameWord(operation, RESTPOST))
        return executeUpdate(QStringLiteral("POST"), link, body);
    if (sameWord(operation, RESTPATCH))
        return executeUpdate(QStringLiteral("PATCH"), link, body);
    if (sameWord(operation, RESTPUT))
        return executeUpdate(QStringLiteral("PUT"), link, body);
    if (sameWord(operation, RESTDOWNLOADCOMP)) {
        download = true;
        return executeDownloadComp(link, body);
    }
    if (sameWord(operation, RESTDELETE))
        return executeDelete(link);
    // Negative, to stay apart from the RC_SUCCESS and RC_FAILURE of the requests; runCall() tests
    // for a value below zero.
    return -1;
}

int CRedfishLib::runCall(const QString& operation, const QString& link, const QString& body, QByteArray& output,
                         bool repeat)
{
    KRT_LOG_INFO(QStringLiteral("In executeRedfishCall(), the operation is %1 the link is %2").arg(operation, link));
    bool download = false;
    int result = dispatch(operation, link, body, download);
    if (result < 0) {
        KRT_LOG_ERROR(QStringLiteral("The provided operation does not correspond to any of the existing calls"));
        return RC_FAILURE;
    }
    if (!download) {
        // A copy with an explicit length: it outlives the next m_reply.Clear() and keeps zero
        // bytes within the body.
        output = QByteArray(m_reply.Body.c_str(), static_cast<int>(m_reply.Body.length()));
        // Replaces the result of dispatch(), so for REST calls the HTTP status decides. A download
        // has no HTTP reply here and keeps its own result.
        result = validateOutput(operation, m_reply.StatusCode, output);
    }
    if (result == RC_HTTP_UNAUTHORIZED)
        return loginAgainAfterUnauthorized(operation, link, body, output, repeat);
    return result;
}

// A 401 ends the session and starts a new one; the first call is repeated
// once with it.
int CRedfishLib::loginAgainAfterUnauthorized(const QString& operation, const QString& link, const QString& body,
                                             QByteArray& output, bool repeat)
{
    // The logout comes first because the library refuses a login while a session is held.
    m_client.Logout();
    const int loginResult = login();
    if (loginResult != redfish::RF_OK) {
        KRT_LOG_ERROR(
            QStringLiteral("Unable to login to Vsk %1").arg(QString::fromUtf8(redfish::GetErrorMessage(loginResult))));
        return RC_HTTP_UNAUTHORIZED;
    }
    // Checked after the login, so even a second 401 leaves a new session for the next call. The
    // longest course is request, 401, login, repeat, 401, login, and then RC_HTTP_UNAUTHORIZED.
    if (repeat)
        return RC_HTTP_UNAUTHORIZED;
    output.clear();
    return runCall(operation, link, body, output, true);
}

int CRedfishLib::getVmwareSecurityState(QString& state)
{
    switch (Vsk::GetSecurityState(nullptr)) {
    case STATE_PRODUCTION:
        state = SECURITY_STATE_PRODUCTION;
        break;
    case STATE_HIGH_SECURITY:
        state = SECURITY_STATE_HIGH_SECURITY;
        break;
    case STATE_FIPS:
        state = SECURITY_STATE_FIPS;
        break;
    default:
        KRT_LOG_INFO(QStringLiteral("Security State in VMWARE is unknown"));
        break;
    }
    KRT_LOG_INFO(QStringLiteral("Security State in VMWARE is %1").arg(state));
    // The text decides the result, not the code: with an unknown code, a text the caller passed in
    // stays and counts as success, while an empty one gives RC_FAILURE.
    return state.isEmpty() ? RC_FAILURE : RC_SUCCESS;
}

void CRedfishLib::setVskCredentials(QString user, QString password)
{
    // Stricter than login(): a single empty value makes the call do nothing, and the stored
    // credentials and the session stay as they are.
    if (user.isEmpty() || password.isEmpty())
        return;
    m_userName = user;
    m_password = password;
    // While a session is held the library refuses (-4); the next re-login
    // uses the new credentials.
    const int result = m_client.Login(user.toUtf8().constData(), password.toUtf8().constData());
    // Also records a refusal, so lastLoginResult() can show a failure while the earlier session is
    // still held.
    m_lastLoginResult = result;
    KRT_LOG_INFO(QStringLiteral("libRet %1").arg(result));
}
