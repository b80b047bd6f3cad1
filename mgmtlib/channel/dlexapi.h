// Channels to the management processor and the exchange of packets over them.
//
// Every operation returns 0 or a Linux error number. A channel opens its
// device lazily on first use, drains what is left on it, lets the security
// component negotiate and log in, and then serves request/reply exchanges.
//
// Lifetime rule: the last DlexTerminate closes and frees every channel still
// open, so any HCHANNEL kept past it dangles. Owners of long-lived channels
// close them before the library ends, or drop their handle with it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CHANNEL* HCHANNEL;
typedef int32_t CHANNELPURPOSE;

// The 8-byte little-endian header every packet starts with.
typedef struct DLEXHDR
{
    uint16_t Size;     // whole packet, header included; bits 14-15 are not length on send
    uint16_t Sequence; // a reply echoes its request's
    uint16_t Command;  // 0xFFFF in a reply: error reply, code at offset 8
    uint8_t Service;
    uint8_t Flags;
} DLEXHDR;

enum {
    DLEX_MAX_PACKET_SIZE = 4096,
    DLEX_SIZE_MASK = 0x3FFF,
    DLEX_ERROR_COMMAND = 0xFFFF,
    DLEX_PING_SEQUENCE = 0xFFEE,
    DLEX_PING_COMMAND = 0x0FFF
};

// Error code of an error reply that means access denied.
#define DLEX_ERROR_ACCESS_DENIED 0xFFFF0004u

// Runs at the end of every preparation of the channel; non-zero fails it.
typedef int (*DLEX_INIT_CALLBACK)(HCHANNEL hChannel, uint64_t InitContext);

void DlexInitialize(void* reserved);
void DlexTerminate(void);

int DlexCreateSpecial(HCHANNEL* phChannel, CHANNELPURPOSE Purpose);
int DlexCreate(HCHANNEL* phChannel);
int DlexClose(HCHANNEL hChannel);

int DlexNeedsReset(HCHANNEL hChannel);
int DlexResetSpecial(HCHANNEL hChannel, int Force);
int DlexReset(HCHANNEL hChannel);
int DlexResetAndVerify(HCHANNEL hChannel, int Seconds);
int DlexPing(HCHANNEL hChannel);

// Packets are byte blocks that start with a DLEXHDR.
int DlexPacketExchangeSpecifyTimeout(HCHANNEL hChannel, const void* pRequestPacket, void* pResponsePacket,
                                     uint32_t ResponseBufferLength, int32_t RecvTimeout);
int DlexPacketExchange(HCHANNEL hChannel, const void* pRequestPacket, void* pResponsePacket,
                       uint32_t ResponseBufferLength);
int DlexSend(HCHANNEL hChannel, const void* pPacket);
int DlexRecvSpecifyTimeout(HCHANNEL hChannel, void* pPacket, uint32_t PacketBufferLength, int32_t RecvTimeout);
int DlexRecv(HCHANNEL hChannel, void* pPacket, uint32_t PacketBufferLength);

int DlexGetDefaultRecvTimeout(int32_t* pRecvTimeout);
int DlexSetDefaultRecvTimeout(int32_t RecvTimeout);
int DlexGetRecvTimeout(HCHANNEL hChannel, int32_t* pRecvTimeout);
int DlexSetRecvTimeout(HCHANNEL hChannel, int32_t RecvTimeout);
int DlexGetAutoReset(HCHANNEL hChannel, int32_t* pAutoReset);
int DlexSetAutoReset(HCHANNEL hChannel, int32_t AutoReset);
void DlexSetAbortEvent(HCHANNEL hChannel, uint64_t Event);
int DlexSetInitCallback(HCHANNEL hChannel, DLEX_INIT_CALLBACK InitCallback, uint64_t InitContext);

#ifdef __cplusplus
}

static_assert(sizeof(DLEXHDR) == 8, "the packet header is 8 bytes on the wire");

namespace DLEX {

// A whole packet buffer: header and the largest payload.
struct PACKET
{
    DLEXHDR Header;
    uint8_t Payload[DLEX_MAX_PACKET_SIZE - sizeof(DLEXHDR)];

    // Zeroes the payload up to the header's size.
    void ClearPayload();
};

// Owning wrapper of one channel handle, for the command layers. Owners call
// Close on every path: destruction does not close the channel.
class Channel
{
public:
    explicit Channel(CHANNELPURPOSE purpose = 0);

    int Close();

    // Next number of the process-wide command sequence: never 0 or 0xFFFF.
    static uint16_t GetNextSequenceNumber();
    static void UpdateSequenceNumber(PACKET* packet);

    HCHANNEL hChannel;
    int32_t Status;
    bool Owned;
};

} // namespace DLEX
#endif
