/*
 * Refuses logins as not supported and transactions as a general failure; logout succeeds because
 * no session can exist, and the server name is kept as a copy.
 */
#include "redfish.network.h"

namespace redfish {

NetworkTransport::NetworkTransport(Client* client, const char* serverName)
    : Transport(client), m_ServerName(zksrv::CopyText(serverName))
{}

int NetworkTransport::Login(const char*, const char*)
{
    return RF_NOT_SUPPORTED;
}

int NetworkTransport::Logout()
{
    return RF_OK;
}

bool NetworkTransport::IsOK()
{
    return false;
}

int NetworkTransport::Transaction(Request*, Response*)
{
    return RF_GENERAL_FAILURE;
}

} // namespace redfish
