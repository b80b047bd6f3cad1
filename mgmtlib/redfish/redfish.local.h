// The transport to the local management processor: HTTP/1.1 text carried by
// the BLOB store's Redfish exchange over a channel of its own.
#pragma once

#include "dlexapi.h"
#include "redfish.h"

namespace redfish {

class LocalTransport : public Transport
{
public:
    // Takes a library reference; the channel opens on first use.
    explicit LocalTransport(Client* client);
    ~LocalTransport() override;

    int Login(const char* user, const char* password) override;
    int Logout() override;
    bool IsOK() override;
    int Transaction(Request* request, Response* response) override;

    // Closes and reopens the channel; true when the new one answers.
    bool CreateChannel();
    // The client code of the channel's last status.
    int DlexErrorToRedfishError() const;
    bool HasOpenChannel() const;

    // The request text: nothing is escaped or encoded.
    static zksrv::HttpText CreateHttpRequest(Request* request);
    static int ParseHttpResponse(const ustl::vector<unsigned char>& reply, Response* response);
    // The same; the body takes over the reply's storage instead of a copy.
    static int ParseHttpResponse(ustl::vector<unsigned char>&& reply, Response* response);
    static zksrv::HttpText ExtractLineFromResponse(const ustl::vector<unsigned char>& reply, unsigned long& position);
    static zksrv::HttpText ExtractStringFromResponse(const ustl::vector<unsigned char>& reply, unsigned long& position,
                                                     unsigned long count);

private:
    void CloseChannel();
    // Status line and headers; POSITION ends at the body. 0 or the failure.
    static int ParseHttpHead(const ustl::vector<unsigned char>& reply, Response* response, unsigned long& position);

    // DLEX::Channel makes its channel when it is built, so the transport
    // holds none until its first use.
    DLEX::Channel* m_pChannel;
};

// Client code of a channel status: 0 → 0; 8, 11, 16, 32, 110 → I/O error;
// 13 → access denied; 19 → missing driver; any other → can't connect.
int RedfishErrorOfChannelStatus(int32_t status);

} // namespace redfish
