/*
 * Stands in for the channel under LocalTransport: Transaction() records the request text, takes
 * the next scripted reply and has it parsed into the response. All state sits in one process-wide
 * Server, so every transport sees the same open channel, and leftovers stay until reset() is
 * called.
 */
#include "fake_local_transport.h"

#include "redfish.local.h"

namespace fake {

Server& server()
{
    static Server s;
    return s;
}

} // namespace fake

namespace redfish {

LocalTransport::LocalTransport(Client* client) : Transport(client), m_pChannel(nullptr) {}

LocalTransport::~LocalTransport()
{
    CloseChannel();
}

bool LocalTransport::HasOpenChannel() const
{
    return fake::server().channelOpen;
}

void LocalTransport::CloseChannel()
{
    // Only a channel that was open counts as closed. Two CreateChannel() calls in a row from a
    // fresh Server give two opens and one close.
    if (fake::server().channelOpen)
        ++fake::server().channelCloses;
    fake::server().channelOpen = false;
}

int LocalTransport::DlexErrorToRedfishError() const
{
    return 0;
}

bool LocalTransport::CreateChannel()
{
    CloseChannel();
    ++fake::server().channelOpens;
    fake::server().channelOpen = true;
    return true;
}

bool LocalTransport::IsOK()
{
    return HasOpenChannel();
}

int LocalTransport::Login(const char* user, const char* password)
{
    CreateChannel();
    return Transport::Login(user, password);
}

int LocalTransport::Logout()
{
    // Without a channel nothing is sent, as a request would make Transaction() open a new one.
    if (!HasOpenChannel())
        return RF_OK;
    int result = Transport::Logout();
    CloseChannel();
    return result;
}

int LocalTransport::Transaction(Request* request, Response* response)
{
    // Clearing first means a failure or a missing reply never leaves an earlier answer in the
    // response.
    response->Clear();
    if (!HasOpenChannel())
        CreateChannel();
    zksrv::HttpText text = CreateHttpRequest(request);
    fake::server().requests.emplace_back(text.c_str(), text.length());
    fake::Reply reply;
    if (!fake::server().replies.empty()) {
        reply = fake::server().replies.front();
        fake::server().replies.pop_front();
    } else {
        reply.text = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    }
    // By now the request is recorded and the reply used up, so a scripted failure takes its place
    // in the sequence like any other reply.
    if (reply.result != 0 || reply.none)
        return reply.result;
    ustl::vector<unsigned char> bytes(reinterpret_cast<const unsigned char*>(reply.text.data()),
                                      reinterpret_cast<const unsigned char*>(reply.text.data()) + reply.text.size());
    return ParseHttpResponse(bytes, response);
}

} // namespace redfish
