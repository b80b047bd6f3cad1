// Channel security, for now without encryption: every channel runs in clear.
// The hooks answer "not available" so the channel layer takes its clear road.
#include "dlexsecurity.h"

#include <errno.h>
#include <string.h>

#include "dlexapi.channel.h"

namespace
{

const uint32_t SecurityContextSize = 128;
bool s_SecurityDisabled = false;

}  // namespace

extern "C" {

int DlexIsSecuritySupported(void)
{
    return 0;
}

int DlexIsSecurityRequired(void)
{
    return 0;
}

int DlexGetSecuritySupport(void)
{
    return 1;
}

void DlexDisableSecurity(void)
{
    s_SecurityDisabled = true;
}

void DlexSec_Initialize(void)
{
    s_SecurityDisabled = false;
}

void DlexSec_Terminate(void)
{
}

uint32_t DlexSec_GetContextSize(void)
{
    return SecurityContextSize;
}

int DlexSec_CreateChannel(CHANNEL* channel)
{
    memset(channel->SecurityContext, 0, SecurityContextSize);
    return 0;
}

void DlexSec_CloseChannel(CHANNEL* channel)
{
    if (channel != nullptr && channel->SecurityContext != nullptr)
        memset(channel->SecurityContext, 0xFF, SecurityContextSize);
}

int DlexSec_NegotiateEncryption(CHANNEL* /*channel*/)
{
    return EOPNOTSUPP;
}

int DlexSec_Authenticate(CHANNEL* /*channel*/)
{
    return EOPNOTSUPP;
}

bool DlexSec_ShouldEncryptPacket(const DLEXHDR* /*packet*/)
{
    return false;
}

int DlexSec_PrepareSendPacket(CHANNEL* /*channel*/, const DLEXHDR* /*packet*/, uint32_t /*length*/,
                              uint8_t* /*output*/, uint32_t* outputLength)
{
    *outputLength = 0;
    return EINVAL;
}

// Without a session every packet is exempt: delivered as it came.
int DlexSec_ProcessRecvPacket(CHANNEL* /*channel*/, const uint8_t* received,
                              uint32_t receivedLength, void* buffer, uint32_t* length)
{
    uint32_t n = receivedLength < *length ? receivedLength : *length;
    memcpy(buffer, received, n);
    *length = n;
    return 0;
}

}  // extern "C"
