// The hooks of the channel security that the channel layer calls at fixed
// points of a channel's life and for every packet on a secured channel, and
// the one query it asks. The security component above defines them; the
// channel layer needs only this header of it. Not for users of the library.
#pragma once

#include <stdint.h>

#include "dlexapi.h"

struct CHANNEL;

#ifdef __cplusplus
extern "C" {
#endif

// 1 supported, 0 not supported, -1 undetermined.
int DlexIsSecuritySupported(void);

void DlexSec_Initialize(void);
void DlexSec_Terminate(void);
uint32_t DlexSec_GetContextSize(void);
int DlexSec_CreateChannel(struct CHANNEL* channel);
void DlexSec_CloseChannel(struct CHANNEL* channel);
// 0 session ready, 95 no encryption available, anything else fails.
int DlexSec_NegotiateEncryption(struct CHANNEL* channel);
// 0 logged in or no login needed, 95 no login available, anything else fails.
int DlexSec_Authenticate(struct CHANNEL* channel);
bool DlexSec_ShouldEncryptPacket(const DLEXHDR* packet);
int DlexSec_PrepareSendPacket(struct CHANNEL* channel, const DLEXHDR* packet, uint32_t length, uint8_t* output,
                              uint32_t* outputLength);
// *length: the caller's capacity on entry, the bytes delivered on return.
int DlexSec_ProcessRecvPacket(struct CHANNEL* channel, const uint8_t* received, uint32_t receivedLength, void* buffer,
                              uint32_t* length);

#ifdef __cplusplus
}
#endif
