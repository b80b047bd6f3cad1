/*
 * Runs a Redfish client over one of two transports chosen by the server name: a local one for
 * "local:" and a network one with https for other names. SetServerName must succeed before a login
 * or a transaction can do anything. Transactions end in one common method, which checks the
 * request text, adds the session token and the fixed headers, hands the request to the transport,
 * follows one redirect and turns a status outside 200 to 299 into an error. The client owns its
 * transport and remembers the last result through Done.
 */
#include "redfish.h"

#include "debuglog.internal.h"
#include "redfish.local.h"
#include "redfish.network.h"

#include <string.h>

namespace redfish {

const char* const UserAgent = "vivadode/1.4.0.0 (VMware)";

namespace {

const char* const LOCAL_SERVER = "local:";
const char* const PLAIN_SCHEME = "http://";
const char* const SECURE_SCHEME = "https://";
const char* const JSON_TYPE = "application/json";

// GetErrorMessage indexes this table with the negated result code, so the order must follow the
// RF_ codes, and a new code needs its text at the matching place; -2 picks "Invalid parameter".
const char* const ERROR_MESSAGES[] = {
    "No error",
    "General failure",
    "Invalid parameter",
    "Invalid data format",
    "Request is not supported",
    "Missing DLEX driver",
    "Server name is invalid",
    "Can't connect to remote server",
    "Access denied",
    "Must use certificate credentials",
    "Must use Smart Card credentials",
    "Not connected",
    "HTTP server returned error status",
    "I/O error",
};

// The fixed headers of every request, in order.
const char* const FIXED_HEADERS[][2] = {
    {"Host", "127.0.0.1"},        {"Accept", "*/*"},         {"Accept-Encoding", "identity"},
    {"Connection", "Keep-Alive"}, {"User-Agent", UserAgent}, {"OData-Version", "4.0"},
};

const int HTTP_PERMANENT_REDIRECT = 308;

bool HasScheme(const char* name, const char* scheme)
{
    return strncasecmp(name, scheme, strlen(scheme)) == 0;
}

bool HoldsBreak(const zksrv::HttpText& text, bool blankToo)
{
    // Walks the stored length instead of stopping at a NUL, so a NUL inside the text is found.
    for (uint32_t i = 0; i < text.length(); ++i) {
        char c = text.c_str()[i];
        if (c == '\r' || c == '\n' || c == '\0' || (blankToo && (c == ' ' || c == '\t')))
            return true;
    }
    return false;
}

bool IsEmpty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// LF becomes CRLF when the body has no CR at all.
zksrv::HttpText BodyWithLineEnds(const char* body, unsigned long length)
{
    // A single CR anywhere leaves the body untouched, since adding one to line ends that are
    // already CRLF would double it.
    if (memchr(body, '\r', length) != nullptr || memchr(body, '\n', length) == nullptr)
        return zksrv::CopyText(body, static_cast<uint32_t>(length));
    zksrv::HttpText out;
    // Twice the length covers the worst case, a body of nothing but LFs.
    out.reserve(static_cast<uint32_t>(length * 2), true);
    for (unsigned long i = 0; i < length; ++i) {
        if (body[i] == '\n')
            out.append("\r", 1);
        out.append(body + i, 1);
    }
    return out;
}

void Wipe(zksrv::HttpText& text)
{
    // Overwrites before clearing, since clearing alone need not erase the characters from memory.
    if (text.length() != 0)
        memset(text.begin(), 0, text.length());
    text.clear();
}

} // namespace

const char* GetErrorMessage(int code)
{
    if (code > 0 || code < RF_IO_ERROR)
        return "UNKNOWN";
    return ERROR_MESSAGES[-code];
}

zksrv::HttpText PathOfAbsoluteUrl(const zksrv::HttpText& location)
{
    // With the scheme https and a server called host, the first slash is at 6, and the search from
    // 8 finds the path at 12. A bare path lacks the second slash and gives an empty text, as does
    // a URL without a path.
    uint32_t first = location.find('/');
    if (first == ustl::npos || first + 1 >= location.length() || location.c_str()[first + 1] != '/')
        return zksrv::HttpText();
    uint32_t path = location.find('/', first + 2);
    if (path == ustl::npos)
        return zksrv::HttpText();
    return zksrv::HttpText(location, path, ustl::npos);
}

int CheckRequestText(const Request& request)
{
    // Blanks separate the parts of the request line, so method and URI may hold none, while header
    // texts may.
    if (HoldsBreak(request.Method, true) || HoldsBreak(request.URI, true))
        return RF_INVALID_PARAMETER;
    for (const zksrv::HttpHeaders::Entry& entry : request.Headers) {
        if (HoldsBreak(entry.first, false) || HoldsBreak(entry.second, false))
            return RF_INVALID_PARAMETER;
    }
    return RF_OK;
}

Client::Client(const char* serverName) : m_LastResult(RF_GENERAL_FAILURE), m_AutoLogout(true), m_pTransport(nullptr)
{
    if (serverName != nullptr)
        SetServerName(serverName);
}

Client::~Client()
{
    // Must run before the transport is deleted, because Logout goes through it.
    if (m_AutoLogout)
        Logout();
    delete m_pTransport;
    m_pTransport = nullptr;
}

int Client::Done(int result)
{
    m_LastResult = result;
    return result;
}

int Client::SetServerName(const char* serverName)
{
    // The transport is set once and kept until the destructor, so a second server name is refused
    // even when it equals the first.
    if (m_pTransport != nullptr)
        return Done(RF_NOT_SUPPORTED);
    if (IsEmpty(serverName))
        return Done(RF_INVALID_PARAMETER);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Client::SetServerName: %s\n", serverName);
    if (strcasecmp(serverName, LOCAL_SERVER) == 0) {
        m_pTransport = new LocalTransport(this);
        return Done(RF_OK);
    }
    zksrv::HttpText name;
    // A plain scheme is replaced and a missing one added, so an http name and a bare name both end
    // up with https.
    if (HasScheme(serverName, PLAIN_SCHEME)) {
        name.assign(SECURE_SCHEME);
        name.append(serverName + strlen(PLAIN_SCHEME));
    } else if (!HasScheme(serverName, SECURE_SCHEME)) {
        name.assign(SECURE_SCHEME);
        name.append(serverName);
    } else {
        name.assign(serverName);
    }
    m_pTransport = new NetworkTransport(this, name.c_str());
    return Done(RF_OK);
}

int Client::Login(const char* user, const char* password)
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    if (!m_AuthToken.empty())
        return Done(RF_NOT_SUPPORTED);
    if (IsEmpty(user) || password == nullptr)
        return Done(RF_INVALID_PARAMETER);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Client::Login: userName = %s\n", user);
    return Done(m_pTransport->Login(user, password));
}

int Client::Login(const char* credentials)
{
    const char* colon = IsEmpty(credentials) ? nullptr : strchr(credentials, ':');
    if (colon == nullptr)
        return Done(RF_INVALID_PARAMETER);
    // Splits at the first colon: admin:a:b gives the user admin and the password a:b. Only the
    // user is copied, as the password already ends where the caller's string does.
    zksrv::HttpText user = zksrv::CopyText(credentials, static_cast<uint32_t>(colon - credentials));
    int result = Login(user.c_str(), colon + 1);
    Wipe(user);
    return result;
}

int Client::LoginWithClientCert(const void* data, unsigned long size)
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    if (!m_AuthToken.empty())
        return Done(RF_NOT_SUPPORTED);
    if (data == nullptr || size == 0)
        return Done(RF_INVALID_PARAMETER);
    return Done(m_pTransport->LoginWithClientCert(data, size));
}

int Client::LoginWithSmartCard()
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    if (!m_AuthToken.empty())
        return Done(RF_NOT_SUPPORTED);
    return Done(m_pTransport->LoginWithSmartCard());
}

int Client::UseAuthToken(const char* token, const char* location)
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    if (!m_AuthToken.empty())
        return Done(RF_NOT_SUPPORTED);
    if (IsEmpty(token) || (location != nullptr && location[0] == '\0'))
        return Done(RF_INVALID_PARAMETER);
    m_AuthToken = zksrv::CopyText(token);
    m_SessionLocation = zksrv::CopyText(location);
    // The destructor then leaves a session taken over this way open; an explicit Logout still goes
    // to the transport.
    m_AutoLogout = false;
    return Done(RF_OK);
}

int Client::Logout()
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Client::Logout: Ending session\n");
    int result = m_pTransport->Logout();
    // Cleared whatever the transport answered, so the client can log in again even after a failed
    // logout.
    Wipe(m_AuthToken);
    m_SessionLocation.clear();
    return Done(result);
}

int Client::Transaction(const char* method, const char* uri, const zksrv::HttpHeaders* headers, const char* body,
                        unsigned long length, Response* response)
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    // Body and length come together: a body of length 0 and a length without a body are both
    // refused.
    if (IsEmpty(method) || IsEmpty(uri) || (body == nullptr) != (length == 0) || response == nullptr)
        return Done(RF_INVALID_PARAMETER);
    Request request;
    request.Method = zksrv::CopyText(method);
    request.URI = zksrv::CopyText(uri);
    request.Headers.MergeHeaders(&m_DefaultHeaders);
    request.Headers.MergeHeaders(headers);
    if (body != nullptr) {
        request.Body = BodyWithLineEnds(body, length);
        char size[24];
        // Counts the converted body, which can be longer than the length passed in.
        snprintf(size, sizeof size, "%lu", static_cast<unsigned long>(request.Body.length()));
        request.Headers.AddHeader("Content-Type", JSON_TYPE);
        request.Headers.AddHeader("Content-Length", size);
    }
    int result = Transaction(&request, response);
    // The body may carry credentials (the login).
    Wipe(request.Body);
    return result;
}

int Client::Transaction(Request* request, Response* response)
{
    if (m_pTransport == nullptr)
        return Done(RF_NOT_CONNECTED);
    if (request == nullptr || response == nullptr)
        return Done(RF_INVALID_PARAMETER);
    // A CR, LF or NUL (or a blank in the request line) would let the text
    // carry a second request under this session.
    if (CheckRequestText(*request) != RF_OK || HoldsBreak(m_AuthToken, false))
        return Done(RF_INVALID_PARAMETER);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Client::Transaction: %s %s\n", request->Method.c_str(), request->URI.c_str());
    // The headers go into the caller's own request, after its text was checked. The token needed
    // its own check above because it isn't among the headers until now.
    if (!m_AuthToken.empty())
        request->Headers.AddHeader("X-Auth-Token", m_AuthToken.c_str());
    for (const auto& header : FIXED_HEADERS)
        request->Headers.AddHeader(header[0], header[1]);
    response->Result = m_pTransport->Transaction(request, response);
    if (response->Result == RF_OK && response->StatusCode == HTTP_PERMANENT_REDIRECT)
        Redirect(request, response);
    // Judged after the redirect, so the status of the second response counts. A 308 that was not
    // followed, or a second 308, ends here as RF_HTTP_ERROR_STATUS.
    if (response->Result == RF_OK && (response->StatusCode < 200 || response->StatusCode > 299))
        response->Result = RF_HTTP_ERROR_STATUS;
    return Done(response->Result);
}

// Follows an absolute Location once; a bare path is not followed.
int Client::Redirect(Request* request, Response* response)
{
    zksrv::HttpText path = PathOfAbsoluteUrl(response->Headers.GetHeader("Location"));
    // The path comes from the server and gets the same test as a URI. If it fails, the 308
    // response stays in place and Transaction reports it as an error status.
    if (path.empty() || HoldsBreak(path, true))
        return response->Result;
    // Only the path is taken over, so the request goes out through the same transport with the
    // headers and body it already has.
    request->URI = path;
    DEBUG_LOG(LEVEL_INFO, "redfish::Client::Transaction: Redirect to %s\n", request->URI.c_str());
    response->Result = m_pTransport->Transaction(request, response);
    return response->Result;
}

} // namespace redfish
