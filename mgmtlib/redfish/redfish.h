// Redfish client of the access library: a login session, a transport chosen
// by server name, HTTP/1.1 requests with the headers the management
// processor expects, one permanent redirect, and fixed result codes.
#pragma once

#include "redfish.http.h"

#include <stdint.h>

namespace redfish {

// Result codes of every client operation (messages: GetErrorMessage).
enum {
    RF_OK = 0,
    RF_GENERAL_FAILURE = -1,
    RF_INVALID_PARAMETER = -2,
    RF_INVALID_DATA_FORMAT = -3,
    RF_NOT_SUPPORTED = -4,
    RF_MISSING_DRIVER = -5,
    RF_INVALID_SERVER_NAME = -6,
    RF_CANT_CONNECT = -7,
    RF_ACCESS_DENIED = -8,
    RF_NEEDS_CERTIFICATE = -9,
    RF_NEEDS_SMART_CARD = -10,
    RF_NOT_CONNECTED = -11,
    RF_HTTP_ERROR_STATUS = -12,
    RF_IO_ERROR = -13
};

const char* GetErrorMessage(int code);

extern const char* const UserAgent;

typedef zksrv::HttpRequest Request;

class Response : public zksrv::HttpResponse
{
public:
    Response() = default;
    int32_t Result = 0;
};

class Client;

// Carries requests to a server. The base offers the session requests.
class Transport
{
public:
    explicit Transport(Client* client) : m_pClient(client) {}
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual int Login(const char* user, const char* password);
    virtual int LoginWithClientCert(const void* data, unsigned long size);
    virtual int LoginWithSmartCard();
    virtual int Logout();
    virtual bool IsOK();
    virtual int Transaction(Request* request, Response* response);

    // Takes the auth token and the session path of a successful login reply.
    void ExtractSessionInfoFromLoginResponse(Response* response);

protected:
    Client* m_pClient;
};

class Client
{
public:
    explicit Client(const char* serverName = nullptr);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int SetServerName(const char* serverName);
    int Login(const char* user, const char* password);
    // "user:password"; the password may be empty and may hold colons.
    int Login(const char* credentials);
    int LoginWithClientCert(const void* data, unsigned long size);
    int LoginWithSmartCard();
    // Takes a session started elsewhere; the client will not end it.
    int UseAuthToken(const char* token, const char* location);
    int Logout();
    int Transaction(const char* method, const char* uri, const zksrv::HttpHeaders* headers, const char* body,
                    unsigned long length, Response* response);
    int Transaction(Request* request, Response* response);

    int GetLastResult() const { return m_LastResult; }
    const zksrv::HttpText& GetAuthToken() const { return m_AuthToken; }
    const zksrv::HttpText& GetSessionLocation() const { return m_SessionLocation; }
    Transport* GetTransport() const { return m_pTransport; }

private:
    friend class Transport; // stores the session of a login reply
    int Done(int result);
    int Redirect(Request* request, Response* response);

    int32_t m_LastResult;
    zksrv::HttpText m_AuthToken;
    zksrv::HttpText m_SessionLocation;
    bool m_AutoLogout;
    zksrv::HttpHeaders m_DefaultHeaders;
    Transport* m_pTransport;
};

// The path of an absolute URL ("scheme://authority/path" gives "/path"):
// empty for a bare path or a URL with nothing after the authority.
zksrv::HttpText PathOfAbsoluteUrl(const zksrv::HttpText& location);

// 0, or RF_INVALID_PARAMETER when the method, URI or a header could split the
// request text: CR, LF or NUL anywhere, or a blank in the method or URI.
int CheckRequestText(const Request& request);

} // namespace redfish
