// The transport for a named server. Only local access is carried: this one
// refuses every request.
#pragma once

#include "redfish.h"
#include "redfish.socket.h"

namespace redfish {

class NetworkTransport : public Transport
{
public:
    // The name always begins with "https://" (in some letter case).
    NetworkTransport(Client* client, const char* serverName);

    int Login(const char* user, const char* password) override;
    int Logout() override;
    bool IsOK() override;
    int Transaction(Request* request, Response* response) override;

    const zksrv::HttpText& GetServerName() const { return m_ServerName; }

private:
    zksrv::HttpText m_ServerName;
    zksrv::SecureSocket m_Socket;
};

} // namespace redfish
