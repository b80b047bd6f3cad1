/*
 * Holds the session steps that transports share. Login posts the user name and password as JSON
 * through the client, then stores the returned token and session path in the client. Logout uses
 * those two to delete the session. The base carries no requests itself: its Transaction and IsOK
 * refuse, so a working transport must override them.
 */
#include "redfish.h"

#include "debuglog.internal.h"

#include <stdio.h>
#include <string.h>

namespace redfish {
namespace {

const char* const SESSIONS_URI = "/redfish/v1/SessionService/Sessions/";

// A JSON string: quotation mark, reverse solidus and control characters escaped.
void AppendJsonString(zksrv::HttpText& out, const char* text)
{
    out.append("\"", 1);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        char escaped[8];
        if (*c == '"' || *c == '\\') {
            escaped[0] = '\\';
            escaped[1] = static_cast<char>(*c);
            out.append(escaped, 2);
        } else if (*c < 0x20) {
            snprintf(escaped, sizeof escaped, "\\u%04x", *c);
            out.append(escaped, 6);
        } else {
            out.append(reinterpret_cast<const char*>(c), 1);
        }
    }
    out.append("\"", 1);
}

void Wipe(zksrv::HttpText& text)
{
    // The bytes are zeroed before clear, which on its own need not overwrite them.
    if (text.length() != 0)
        memset(text.begin(), 0, text.length());
    text.clear();
}

} // namespace

int Transport::Login(const char* user, const char* password)
{
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Transport::Login: Creating session\n");
    // Holds the password: never logged, wiped after use.
    zksrv::HttpText body;
    body.append("{\"UserName\":");
    AppendJsonString(body, user);
    body.append(",\"Password\":");
    AppendJsonString(body, password);
    body.append("}");
    Response response;
    m_pClient->Transaction("POST", SESSIONS_URI, nullptr, body.c_str(), body.length(), &response);
    Wipe(body);
    ExtractSessionInfoFromLoginResponse(&response);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::Transport::Login: Location = %s\n", m_pClient->m_SessionLocation.c_str());
    return response.Result;
}

int Transport::LoginWithClientCert(const void*, unsigned long)
{
    return RF_NOT_SUPPORTED;
}

int Transport::LoginWithSmartCard()
{
    return RF_NOT_SUPPORTED;
}

int Transport::Logout()
{
    // Without a token there is no session to end, which counts as success. A token without a path
    // cannot be deleted, as the request would have no target.
    if (m_pClient->m_AuthToken.empty())
        return RF_OK;
    if (m_pClient->m_SessionLocation.empty())
        return RF_NOT_SUPPORTED;
    Response response;
    // A copy keeps the path steady even if the client's own field changes during the call.
    zksrv::HttpText location = zksrv::CopyText(m_pClient->m_SessionLocation.c_str());
    return m_pClient->Transaction("DELETE", location.c_str(), nullptr, nullptr, 0, &response);
}

bool Transport::IsOK()
{
    return false;
}

int Transport::Transaction(Request*, Response*)
{
    return RF_NOT_SUPPORTED;
}

// Does nothing after a failed login. Token and path are stored separately and only when present,
// so a reply that lacks one leaves the client's earlier value.
void Transport::ExtractSessionInfoFromLoginResponse(Response* response)
{
    if (response->Result != RF_OK)
        return;
    zksrv::HttpText token = response->Headers.GetHeader("X-Auth-Token");
    if (!token.empty())
        m_pClient->m_AuthToken = token;
    zksrv::HttpText path = PathOfAbsoluteUrl(response->Headers.GetHeader("Location"));
    if (!path.empty())
        m_pClient->m_SessionLocation = path;
}

} // namespace redfish
