/*
 * Carries Redfish requests over one channel to the local management processor, opened when first
 * needed. Transaction writes the request as text, passes it through the BLOB exchange and parses
 * the reply into the response. Login always makes a new channel before the base class creates the
 * session, and Logout ends the session before closing the channel. Failures of the channel are
 * read from its Status, so the channel object is kept even when opening fails.
 */
#include "redfish.local.h"

#include "dlexsecurity.h"
#include "tulk.cmd.blob.h"
#include "tulk.cmd.getoem.tobrininfo.h"

#include <string.h>

#include <utility>

namespace redfish {
LocalTransport::LocalTransport(Client* client) : Transport(client), m_pChannel(nullptr)
{
    DlexInitialize(nullptr);
}

// The channel is closed and deleted before DlexTerminate gives back the library reference taken by
// the constructor.
LocalTransport::~LocalTransport()
{
    CloseChannel();
    delete m_pChannel;
    m_pChannel = nullptr;
    DlexTerminate();
}

bool LocalTransport::HasOpenChannel() const
{
    return m_pChannel != nullptr && m_pChannel->hChannel != nullptr;
}

void LocalTransport::CloseChannel()
{
    if (m_pChannel != nullptr)
        m_pChannel->Close();
}

int LocalTransport::DlexErrorToRedfishError() const
{
    return RedfishErrorOfChannelStatus(m_pChannel != nullptr ? m_pChannel->Status : 0);
}

bool LocalTransport::CreateChannel()
{
    if (m_pChannel != nullptr) {
        // If the old channel does not close, its object stays in place and no new one is made.
        if (m_pChannel->Close() != 0)
            return false;
        delete m_pChannel;
        m_pChannel = nullptr;
    }
    // Builds with DlexCreateSpecial(purpose 0), owned, its result as Status.
    m_pChannel = new DLEX::Channel(0);
    if (m_pChannel->hChannel == nullptr || m_pChannel->Status != 0)
        return false;
    return IsOK();
}

// Asks the processor with a real command instead of trusting the open handle. The outcome is
// written to the channel's Status, where DlexErrorToRedfishError finds it.
bool LocalTransport::IsOK()
{
    if (!HasOpenChannel())
        return false;
    TULK::CMD::GetTobrinInfo info(m_pChannel);
    info.ExecuteCommand(0);
    m_pChannel->Status = info.TransactionStatus;
    return m_pChannel->Status == 0;
}

int LocalTransport::Login(const char* user, const char* password)
{
    // Credentials already set in the library are kept; otherwise these are set before the channel
    // is created. The casts only satisfy the structure's non-const fields.
    if (!DlexHasCredentials()) {
        DLEX_CREDENTIALS credentials = {};
        credentials.Type = CredentialTypeUserNamePasswordPlain;
        credentials.pszUserName = const_cast<char*>(user);
        credentials.pszPassword = const_cast<char*>(password);
        DlexUseCredentials(&credentials);
    }
    if (!CreateChannel())
        return DlexErrorToRedfishError();
    return Transport::Login(user, password);
}

int LocalTransport::Logout()
{
    // Without an open channel there is nothing to close, and none is opened just to log out.
    if (!HasOpenChannel())
        return RF_OK;
    // The session request needs the channel, so it goes first; its result is returned after the
    // close.
    int result = Transport::Logout();
    CloseChannel();
    return result;
}

int LocalTransport::Transaction(Request* request, Response* response)
{
    // Cleared first, so a failure to connect leaves no data of an earlier reply.
    response->Clear();
    if (!HasOpenChannel() && !CreateChannel())
        return DlexErrorToRedfishError();
    zksrv::HttpText text = CreateHttpRequest(request);
    ustl::vector<unsigned char> reply;
    uint32_t result = Vsk::BLOB::Redfish(m_pChannel, text.c_str(), text.length(), reply);
    // The text may carry credentials (the login body).
    memset(text.begin(), 0, text.length());
    // Moving the reply lets the parser hand its storage to the body without a copy. Only a failed
    // transaction is explained by the channel status; other failures get the general code.
    if (result == Vsk::BLOB::RESULT_OK)
        return ParseHttpResponse(std::move(reply), response);
    if (result == Vsk::BLOB::RESULT_TRANSACTION_FAILED)
        return DlexErrorToRedfishError();
    return RF_GENERAL_FAILURE;
}

} // namespace redfish
