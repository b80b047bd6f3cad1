// Channel layer: opening and preparing a channel's device, sending and
// receiving packets, the request/reply exchange, resets and the ping.
#include <errno.h>
#include <string.h>

#include "dlexapi.clock.h"
#include "dlexapi.h"
#include "dlexapi.internal.h"
#include "dlexapi.security.internal.h"

using namespace dlexinternal;

namespace {

// Three tries have two pauses between them, so one CreateChannel call sleeps up to 4 seconds.
const int OpenTries = 3;
const uint32_t OpenRetryPauseMs = 2000;
const uint32_t DeviceChangePauseMs = 100;
const uint32_t DrainPauseMs = 100;
const int DrainPackets = 8;
const uint32_t DrainBytes = 8;
// Eleven tries have ten pauses of 50 ms between them, so a busy device delays a send by about half
// a second at most, besides the time of the calls themselves.
const int SendTries = 11;
const uint32_t BusyPauseMs = 50;
const uint32_t ReadWaitMs = 6000;
// Reads for one request before ReceiveReply gives up on finding its sequence number.
const int ExchangeReads = 3;
const int ExchangePasses = 2;
// The header plus the four-byte code that CheckReply reads directly behind it.
const uint32_t ErrorCodeBytes = 12;
const int32_t PingTimeoutMs = 10000;
const int ResetAndVerifyDefaultSeconds = 60;
const uint32_t ResetAndVerifyPauseMs = 1000;

// Holds the channel's lock for a scope, so the many early returns release it. The channel must
// outlive the guard, since DlexClose destroys the lock.
class ChannelLock
{
public:
    explicit ChannelLock(CHANNEL* channel) : m_channel(channel) { pthread_mutex_lock(&m_channel->CritSec); }
    ~ChannelLock() { pthread_mutex_unlock(&m_channel->CritSec); }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

private:
    CHANNEL* m_channel;
};

const DLEXHDR* Header(const void* packet)
{
    return static_cast<const DLEXHDR*>(packet);
}

// Reads a little-endian value byte by byte, so the offset needs no alignment: bytes 34 12 00 00
// give 0x1234. The casts before the shifts keep a high last byte from overflowing a signed int.
uint32_t ReadU32(const void* packet, size_t offset)
{
    const uint8_t* b = static_cast<const uint8_t*>(packet) + offset;
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16)
           | (static_cast<uint32_t>(b[3]) << 24);
}

// Both codes can come from the status table: status 21 gives EAGAIN and 34 gives ETIMEDOUT.
// Neither status marks the channel for a reset.
bool IsTimeout(int rc)
{
    return rc == EAGAIN || rc == ETIMEDOUT;
}

// Packets on this channel go through the security component.
bool IsEncrypted(const CHANNEL* channel)
{
    // Negotiation packets have to travel in clear because no agreed keys exist yet, hence the
    // second condition.
    return channel->SecurityEnabled && !channel->Negotiating;
}

// Opens a device with the sizes chosen at creation. Expects CiHandle to be null, since a
// successful open overwrites it.
int CreateChannel(CHANNEL* channel)
{
    CiStatus status = CI_STATUS_SUCCESS;
    for (int attempt = 1;; ++attempt) {
        status = ZkCiCreate(nullptr, &channel->CiHandle, channel->SendQueueDepth, channel->SendPacketSize,
                            channel->RecvQueueDepth, channel->RecvPacketSize, static_cast<int32_t>(channel->Priority));
        if (status == CI_STATUS_SUCCESS) {
            channel->ChannelNumber = ZkCiGetChannelNumber(channel->CiHandle, nullptr);
            DEBUG_LOG(LEVEL_INFO, "CreateChannel: Created ZkCi channel %p (%d)\n",
                      static_cast<void*>(channel->CiHandle), channel->ChannelNumber);
            return 0;
        }
        // Just a shortage of free channels is worth waiting for; other failures end the loop at
        // once.
        if (status != CI_STATUS_NO_CHANNEL_FREE || attempt == OpenTries)
            break;
        DEBUG_LOG(LEVEL_WARNING, "CreateChannel: Retrying ZkCiCreate\n");
        dlexclock::SleepMilliseconds(OpenRetryPauseMs);
    }
    channel->ChannelNumber = -1;
    DEBUG_LOG(LEVEL_ERROR, "CreateChannel: ZkCiCreate failed (CiStatus=%d)\n", status);
    return CiStatusToSystemErrorCode(channel, status);
}

// Opens a new device before the old one goes, so a reset lands on another device.
int CreateOrResetChannel(CHANNEL* channel)
{
    ZKCI_HANDLE old = channel->CiHandle;
    if (old != nullptr) {
        // Cleared before the new open, because CreateChannel's error path closes whatever CiHandle
        // holds when no device is present. With the old handle still there, it would be closed a
        // second time below.
        channel->CiHandle = nullptr;
        DEBUG_LOG(LEVEL_INFO, "CreateOrResetChannel: Will close ZkCi channel %p\n", static_cast<void*>(old));
        dlexclock::SleepMilliseconds(DeviceChangePauseMs);
    }
    int rc = CreateChannel(channel);
    if (old != nullptr) {
        DEBUG_LOG(LEVEL_INFO, "CreateOrResetChannel: Closing ZkCi channel %p\n", static_cast<void*>(old));
        ZkCiClose(old);
        // If the first open failed, closing the old device may have released the channel it
        // needed, so it is tried once more. With both calls running out of free channels, the
        // sleeps add up to about 8 seconds.
        if (rc != 0)
            rc = CreateChannel(channel);
    }
    return rc;
}

// Throws away what an earlier user left on the device; statuses mark nothing.
void DrainRecvQueue(CHANNEL* channel)
{
    dlexclock::SleepMilliseconds(DrainPauseMs);
    uint8_t scratch[DrainBytes];
    int drained = 0;
    while (drained < DrainPackets) {
        // The raw status stays local and does not go through CiStatusToSystemErrorCode, because an
        // empty queue must not mark the new device for a reset. The loop ends at the first read
        // without success or after eight packets, so a device that keeps delivering cannot hold
        // the caller here.
        CiStatus status = CI_STATUS_SUCCESS;
        ZkCiRecv(channel->CiHandle, scratch, DrainBytes, &status, nullptr);
        if (status != CI_STATUS_SUCCESS)
            break;
        ++drained;
    }
    if (drained > 0)
        DEBUG_LOG(LEVEL_WARNING, "DrainRecvQueue: Drained %d packet(s)\n", drained);
}

// Negotiation step of the preparation; 0 also when the channel ends up in clear.
int NegotiateForPreparation(CHANNEL* channel)
{
    DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: NegotiateEncryption for CHANNEL %p (%d)\n", static_cast<void*>(channel),
              channel->ChannelNumber);
    // Makes IsEncrypted false while the security component exchanges its own packets on this
    // channel.
    channel->Negotiating = 1;
    int rc = DlexSec_NegotiateEncryption(channel);
    if (rc == 0) {
        DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Encryption enabled for CHANNEL %p (%d)\n", static_cast<void*>(channel),
                  channel->ChannelNumber);
        channel->Negotiating = 0;
        return 0;
    }
    if (rc == EOPNOTSUPP) {
        DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Encryption not required for CHANNEL %p (%d)\n",
                  static_cast<void*>(channel), channel->ChannelNumber);
        // Lasts for the life of the channel: security is switched on at creation, so later resets
        // skip negotiation and login and stay in clear.
        channel->SecurityEnabled = 0;
        channel->Negotiating = 0;
        return 0;
    }
    // Negotiating stays set: the channel renegotiates before its next exchange.
    DEBUG_LOG(LEVEL_ERROR, "PrepareChannel: NegotiateEncryption failed for CHANNEL %p (%d)\n",
              static_cast<void*>(channel), channel->ChannelNumber);
    return rc;
}

// Runs after negotiation has cleared Negotiating, so login packets already pass through the
// security component. EOPNOTSUPP counts as success and, unlike in the negotiation, leaves
// encryption on.
int AuthenticateForPreparation(CHANNEL* channel)
{
    DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Authenticating CHANNEL %p (%d)\n", static_cast<void*>(channel),
              channel->ChannelNumber);
    int rc = DlexSec_Authenticate(channel);
    if (rc == 0) {
        DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Authentication successful for CHANNEL %p (%d)\n",
                  static_cast<void*>(channel), channel->ChannelNumber);
        return 0;
    }
    if (rc == EOPNOTSUPP) {
        DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Authentication not required for CHANNEL %p (%d)\n",
                  static_cast<void*>(channel), channel->ChannelNumber);
        return 0;
    }
    DEBUG_LOG(LEVEL_ERROR, "PrepareChannel: Authentication failed for CHANNEL %p (%d)\n", static_cast<void*>(channel),
              channel->ChannelNumber);
    return rc;
}

// The callback may exchange packets on this same channel from this thread, but DlexReset is
// refused meanwhile. A non-zero result fails the whole preparation, and ENOEXEC also counts as a
// refusal in PrepareChannel.
int RunInitCallback(CHANNEL* channel)
{
    DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Invoking InitCallback for CHANNEL %p (%d)\n", static_cast<void*>(channel),
              channel->ChannelNumber);
    int rc = channel->InitCallback(channel, channel->InitContext);
    if (rc != 0)
        DEBUG_LOG(LEVEL_ERROR, "PrepareChannel: InitCallback failed for CHANNEL %p (%d)\n", static_cast<void*>(channel),
                  channel->ChannelNumber);
    return rc;
}

// Security, login and the init callback; runs with Preparing set, so their own
// exchanges on this channel bypass the lock and the reset logic.
int PrepareSteps(CHANNEL* channel)
{
    if (channel->SecurityEnabled) {
        int supported = DlexIsSecuritySupported();
        if (supported == 0) {
            DEBUG_LOG(LEVEL_DETAIL, "PrepareChannel: Encryption is not supported\n");
            channel->SecurityEnabled = 0;
            channel->Negotiating = 0;
        } else if (supported == -1) {
            // The answer was not available, so SecurityEnabled stays set and the next preparation
            // asks again instead of falling back to clear.
            return EPIPE;
        }
    }
    int rc = 0;
    if (channel->SecurityEnabled)
        rc = NegotiateForPreparation(channel);
    // SecurityEnabled is tested again because the negotiation may just have switched it off.
    if (rc == 0 && channel->SecurityEnabled)
        rc = AuthenticateForPreparation(channel);
    if (rc == 0 && channel->InitCallback != nullptr)
        rc = RunInitCallback(channel);
    return rc;
}

// Makes a freshly opened device usable, or closes it. Success here is where NeedsReset is cleared,
// so during the steps the flag can still be set from the failure that led to the reset.
int PrepareChannel(CHANNEL* channel)
{
    SetPreparing(channel, true);
    int rc = PrepareSteps(channel);
    SetPreparing(channel, false);
    // The management processor answered a step with a refusal (a non-zero
    // status): preparing again will not change its mind.
    channel->PrepareRefused = rc == ENOEXEC ? 1 : 0;
    if (rc == 0) {
        channel->NeedsReset = 0;
        return 0;
    }
    CloseChannel(channel);
    // All failures but a denied access become EPIPE, so an ENOEXEC survives just through
    // PrepareRefused, which DlexResetAndVerify reads. A timeout in a step likewise reaches the
    // caller as EPIPE.
    return rc == EACCES ? EACCES : EPIPE;
}

// Callers hold the channel lock.
int CreateAndPrepareChannel(CHANNEL* channel)
{
    int rc = CreateOrResetChannel(channel);
    if (rc != 0)
        return rc;
    // Draining has to come before the preparation. A leftover packet would otherwise be read as
    // the answer to the first request and use up one of the three reads in ReceiveReply.
    DrainRecvQueue(channel);
    return PrepareChannel(channel);
}

// Sends one packet, encrypted where needed. The caller must hold the channel lock or be the
// preparing thread, because SendBuffer is shared by all sends on the channel.
int SendPacket(CHANNEL* channel, const void* packet)
{
    // The bits outside the mask are not part of the length, so they must not reach the range check
    // or the device.
    uint32_t length = Header(packet)->Size & DLEX_SIZE_MASK;
    if (channel->CiHandle == nullptr)
        return EPIPE;
    if (length < sizeof(DLEXHDR) || length > DLEX_MAX_PACKET_SIZE) {
        DEBUG_LOG(LEVEL_ERROR, "SendPacket: Invalid packet size\n");
        return EINVAL;
    }
    const void* wire = packet;
    if (IsEncrypted(channel) && DlexSec_ShouldEncryptPacket(Header(packet))) {
        // On return length holds the size of the encrypted packet, which can differ from the
        // header's. Encryption stays outside the retry loop, so a busy device is offered the same
        // bytes again and the packet is not encrypted twice.
        int rc = DlexSec_PrepareSendPacket(channel, Header(packet), length, channel->SendBuffer, &length);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "SendPacket: PrepareSendPacket failed\n");
            return rc;
        }
        wire = channel->SendBuffer;
    }
    CiStatus status = CI_STATUS_SUCCESS;
    for (int attempt = 1;; ++attempt) {
        ZkCiSend(channel->CiHandle, wire, length, &status);
        if (status != CI_STATUS_DEVICE_BUSY || attempt == SendTries)
            break;
        dlexclock::SleepMilliseconds(BusyPauseMs);
    }
    // May close the device or mark it for a reset, so the caller has to look at the channel again
    // after a failure.
    return CiStatusToSystemErrorCode(channel, status);
}

// One device read, mapped. Nothing to wait for when the budget is 0.
int ReadOnce(CHANNEL* channel, void* buffer, uint32_t capacity, int64_t budget, uint32_t* bytesRead)
{
    // Set anew for each read, because the device call gets a pointer to it and could change it.
    uint32_t wait = budget != 0 ? ReadWaitMs : 0;
    CiStatus status = CI_STATUS_SUCCESS;
    *bytesRead = ZkCiRecv(channel->CiHandle, buffer, capacity, &status, &wait);
    return CiStatusToSystemErrorCode(channel, status);
}

// Reads while the whole-second budget lasts; a read started just before its
// end still waits its full time.
int RecvPacket(CHANNEL* channel, void* buffer, uint32_t capacity, int32_t timeout, uint32_t* received)
{
    // Decided once for the whole call, so the buffer that is read into and the decoding below
    // always agree. Sending can exempt single packets through DlexSec_ShouldEncryptPacket;
    // receiving has no such exception.
    bool encrypted = IsEncrypted(channel);
    void* target = encrypted ? channel->RecvBuffer : buffer;
    uint32_t targetCapacity = encrypted ? static_cast<uint32_t>(DLEX_SECURITY_BUFFER_SIZE) : capacity;
    // Rounds milliseconds up to seconds: 1 becomes 1, 15000 becomes 15, 15001 becomes 16, and 0
    // stays 0 for a single read without waiting. The 64-bit cast keeps a timeout near the int32
    // limit from overflowing when 999 is added.
    int64_t budget = (static_cast<int64_t>(timeout) + 999) / 1000;
    int64_t start = dlexclock::NowSeconds();
    uint32_t bytesRead = 0;
    int rc = 0;
    for (;;) {
        // Checked in each round, since the status mapping of the previous read can have closed the
        // device.
        if (channel->CiHandle == nullptr)
            return EPIPE;
        rc = ReadOnce(channel, target, targetCapacity, budget, &bytesRead);
        if (!IsTimeout(rc) || budget == 0)
            break;
        DEBUG_LOG(LEVEL_DETAIL, "RecvPacket: Retry\n");
        // With a budget of 15 seconds and reads of 6, the check sees 6, 12 and then 18 seconds, so
        // a silent device returns its timeout after about 18 seconds.
        if (dlexclock::NowSeconds() - start >= budget)
            break;
    }
    if (rc != 0)
        return rc;
    // Shorter than a header means that Size, Sequence and Command cannot be read, so the packet is
    // rejected before anything looks at them.
    if (bytesRead < sizeof(DLEXHDR)) {
        DEBUG_LOG(LEVEL_ERROR, "RecvPacket: Runt packet (Size=%d)\n", static_cast<int>(bytesRead));
        return EPROTO;
    }
    if (encrypted) {
        // Goes in as the room in the caller's buffer and comes back as the length of the decoded
        // packet, which is what the caller compares with the header.
        uint32_t length = capacity;
        rc = DlexSec_ProcessRecvPacket(channel, channel->RecvBuffer, bytesRead, buffer, &length);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "RecvPacket: ProcessRecvPacket failed\n");
            return rc;
        }
        bytesRead = length;
    }
    *received = bytesRead;
    return 0;
}

// The checks of one reply that carries the request's sequence.
int CheckReply(const void* reply, uint32_t capacity, uint32_t received)
{
    const DLEXHDR* header = Header(reply);
    // Tested before the sizes, so that a refusal is reported as such even when the packet is
    // short. ENOEXEC and EACCES from here steer PrepareChannel and DlexResetAndVerify.
    if (header->Command == DLEX_ERROR_COMMAND) {
        if (received < ErrorCodeBytes) {
            DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: DLEX error\n");
            return ENOEXEC;
        }
        uint32_t code = ReadU32(reply, sizeof(DLEXHDR));
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: DLEX error (%08X)\n", code);
        return code == DLEX_ERROR_ACCESS_DENIED ? EACCES : ENOEXEC;
    }
    // The header's claim is checked against the buffer first and against the bytes received
    // second. With a Size of 0x40, a buffer of 0x20 gives ERANGE; a buffer of 0x80 with 0x30 bytes
    // received gives EPROTO.
    if (header->Size > capacity) {
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Buffer overflow (PktLen=%04X, BuffLen=%04X)\n", header->Size,
                  capacity);
        return ERANGE;
    }
    if (received < header->Size) {
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Incomplete packet (Recv=%04X, PktLen=%04X)\n", received,
                  header->Size);
        return EPROTO;
    }
    return 0;
}

// Looks for the reply that belongs to the request. An answer to an earlier request that timed out
// may still arrive first; its sequence differs, so it is dropped and the next read overwrites it
// in the buffer. The timeout applies to each read, so the total wait can be up to three times as
// long. Three foreign packets end in EPROTO.
int ReceiveReply(CHANNEL* channel, uint16_t sequence, void* reply, uint32_t capacity, int32_t timeout)
{
    for (int read = 1; read <= ExchangeReads; ++read) {
        if (channel->CiHandle == nullptr)
            return EPIPE;
        if (capacity < sizeof(DLEXHDR))
            return ERANGE;
        uint32_t received = 0;
        int rc = RecvPacket(channel, reply, capacity, timeout, &received);
        if (rc != 0)
            return rc;
        uint16_t got = Header(reply)->Sequence;
        if (got == sequence)
            return CheckReply(reply, capacity, received);
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Sequence number mismatch (Sent=%04X, Recv=%04X)\n", sequence, got);
    }
    return EPROTO;
}

// The bare exchange, without lock, opening or reset. Both the public call and the nested calls of
// a preparation end up here, so the hold stops them alike; direct DlexSend and DlexRecv traffic
// does not ask for it.
int PacketExchange(CHANNEL* channel, const void* request, void* reply, uint32_t capacity, int32_t timeout)
{
    if (InUnansweredHold()) {
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Not sent, Vsk did not answer before\n");
        return ETIMEDOUT;
    }
    int rc = SendPacket(channel, request);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: SendPacket failed (%d)\n", rc);
        return rc;
    }
    rc = ReceiveReply(channel, Header(request)->Sequence, reply, capacity, timeout);
    // A running hold stops the call above, so this clears a start time that has expired or one
    // that another thread set in the meantime. A refusal or a malformed reply does not clear it.
    if (rc == 0)
        NoteAnswered();
    if (IsTimeout(rc))
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Receive timeout\n");
    else if (rc != 0)
        DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: Exchange failed (%d)\n", rc);
    return rc;
}

// A negotiation that failed earlier is finished before the channel carries
// anything else; the device stays open either way.
int CompleteNegotiation(CHANNEL* channel)
{
    // Without this mark the negotiation's own exchanges would come back through the public path
    // and start another negotiation.
    SetPreparing(channel, true);
    int rc = DlexSec_NegotiateEncryption(channel);
    SetPreparing(channel, false);
    if (rc == 0) {
        channel->Negotiating = 0;
        return 0;
    }
    DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: NegotiateEncryption failed (%d)\n", rc);
    return rc;
}

// One pass of the public exchange, with the channel lock held. *exchanged
// tells whether the request went out: failures before that end the call.
int ExchangePass(CHANNEL* channel, const void* request, void* reply, uint32_t capacity, int32_t timeout,
                 bool* exchanged)
{
    *exchanged = false;
    // Covers the first use of a new channel, a device closed after an error and a pending reset. A
    // successful preparation leaves the handle open and the mark cleared.
    if (channel->CiHandle == nullptr || channel->NeedsReset) {
        int rc = CreateAndPrepareChannel(channel);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "DlexPacketExchange: CreateAndPrepareChannel failed (%d)\n", rc);
            return rc;
        }
    }
    if (channel->Negotiating && channel->SecurityEnabled) {
        int rc = CompleteNegotiation(channel);
        if (rc != 0)
            return rc;
    }
    *exchanged = true;
    return PacketExchange(channel, request, reply, capacity, timeout);
}

} // namespace

extern "C" {

int DlexPacketExchangeSpecifyTimeout(HCHANNEL hChannel, const void* pRequestPacket, void* pResponsePacket,
                                     uint32_t ResponseBufferLength, int32_t RecvTimeout)
{
    const char* prefix = "DlexPacketExchange";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (pRequestPacket == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pRequestPacket == NULL");
    if (pResponsePacket == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pResponsePacket == NULL");
    if (ResponseBufferLength < sizeof(DLEXHDR))
        return InvalidParameter(prefix, "Invalid parameter: ResponseBufferLength < sizeof(DLEXHDR)");
    if (RecvTimeout < 0)
        return InvalidParameter(prefix, "Invalid parameter: RecvTimeout < 0");
    if (RecvTimeout == 0)
        RecvTimeout = hChannel->RecvTimeout;
    // Must come before the reset check and the lock. During a reset NeedsReset is still set until
    // the preparation succeeds, so with AutoReset off the preparation's own requests would be
    // refused below and the channel could never recover.
    if (IsPreparingCall(hChannel))
        return PacketExchange(hChannel, pRequestPacket, pResponsePacket, ResponseBufferLength, RecvTimeout);
    if (hChannel->NeedsReset && !hChannel->AutoReset) {
        DEBUG_LOG(LEVEL_WARNING, "DlexPacketExchange: Channel needs to be reset\n");
        return EPIPE;
    }
    ChannelLock lock(hChannel);
    // A second pass needs a request that went out, a failure that marked the device, and
    // AutoReset. Status 25 on the send, for example, gives EPIPE and the mark, so pass two opens
    // another device and sends the same request again. It can thus reach the other side twice. A
    // plain timeout sets no mark and is returned after the first pass.
    for (int pass = 1; pass <= ExchangePasses; ++pass) {
        bool exchanged = false;
        rc = ExchangePass(hChannel, pRequestPacket, pResponsePacket, ResponseBufferLength, RecvTimeout, &exchanged);
        if (rc == 0 || !exchanged || !hChannel->NeedsReset || !hChannel->AutoReset)
            break;
    }
    return rc;
}

int DlexPacketExchange(HCHANNEL hChannel, const void* pRequestPacket, void* pResponsePacket,
                       uint32_t ResponseBufferLength)
{
    return DlexPacketExchangeSpecifyTimeout(hChannel, pRequestPacket, pResponsePacket, ResponseBufferLength, 0);
}

// Sends without waiting for a reply. Unlike the exchange it ignores AutoReset: a marked channel
// gives EPIPE until it is reset, and just a missing device is opened here.
int DlexSend(HCHANNEL hChannel, const void* pPacket)
{
    const char* prefix = "DlexSend";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (pPacket == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pPacket == NULL");
    if (IsPreparingCall(hChannel))
        return SendPacket(hChannel, pPacket);
    if (hChannel->NeedsReset) {
        DEBUG_LOG(LEVEL_WARNING, "DlexSend: Channel needs to be reset\n");
        return EPIPE;
    }
    ChannelLock lock(hChannel);
    if (hChannel->CiHandle == nullptr) {
        rc = CreateAndPrepareChannel(hChannel);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "DlexSend: CreateAndPrepareChannel failed (%d)\n", rc);
            return rc;
        }
    }
    rc = SendPacket(hChannel, pPacket);
    if (rc != 0)
        DEBUG_LOG(LEVEL_ERROR, "DlexSend: SendPacket failed (%d)\n", rc);
    return rc;
}

// Receives one packet of any sequence, so matching it to a request is the caller's task. A
// RecvTimeout of 0 takes the channel's own timeout.
int DlexRecvSpecifyTimeout(HCHANNEL hChannel, void* pPacket, uint32_t PacketBufferLength, int32_t RecvTimeout)
{
    const char* prefix = "DlexRecv";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (pPacket == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pPacket == NULL");
    if (PacketBufferLength < sizeof(DLEXHDR))
        return InvalidParameter(prefix, "Invalid parameter: PacketBufferLength < sizeof(DLEXHDR)");
    if (RecvTimeout < 0)
        return InvalidParameter(prefix, "Invalid parameter: RecvTimeout < 0");
    if (RecvTimeout == 0)
        RecvTimeout = hChannel->RecvTimeout;
    uint32_t received = 0;
    if (IsPreparingCall(hChannel)) {
        if (hChannel->CiHandle == nullptr)
            return EPIPE;
        // A preparing caller gets the packet without the size checks below, so it has to compare
        // the header with its buffer itself.
        return RecvPacket(hChannel, pPacket, PacketBufferLength, RecvTimeout, &received);
    }
    if (hChannel->NeedsReset) {
        DEBUG_LOG(LEVEL_WARNING, "DlexRecv: Channel needs to be reset\n");
        return EPIPE;
    }
    ChannelLock lock(hChannel);
    if (hChannel->CiHandle == nullptr) {
        rc = CreateAndPrepareChannel(hChannel);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "DlexRecv: CreateAndPrepareChannel failed\n");
            return rc;
        }
    }
    rc = hChannel->CiHandle != nullptr ? RecvPacket(hChannel, pPacket, PacketBufferLength, RecvTimeout, &received)
                                       : EPIPE;
    // Taking the pointer is harmless, but the fields may be read just when rc is 0, because a
    // failed receive may leave the buffer unfilled. The conditions below test rc first for that
    // reason.
    const DLEXHDR* header = Header(pPacket);
    if (IsTimeout(rc)) {
        DEBUG_LOG(LEVEL_ERROR, "DlexRecv: RecvPacket timeout\n");
    } else if (rc == 0 && header->Size > PacketBufferLength) {
        DEBUG_LOG(LEVEL_ERROR, "DlexRecv: Buffer overflow (PktLen=%04X, BuffLen=%04X)\n", header->Size,
                  PacketBufferLength);
        rc = ERANGE;
    } else if (rc == 0 && received < header->Size && header->Command != DLEX_ERROR_COMMAND) {
        DEBUG_LOG(LEVEL_ERROR, "DlexRecv: Incomplete packet (Recv=%04X, PktLen=%04X)\n", received, header->Size);
        rc = EPROTO;
    } else if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexRecv: RecvPacket failed (%d)\n", rc);
    }
    return rc;
}

int DlexRecv(HCHANNEL hChannel, void* pPacket, uint32_t PacketBufferLength)
{
    return DlexRecvSpecifyTimeout(hChannel, pPacket, PacketBufferLength, 0);
}

int DlexResetSpecial(HCHANNEL hChannel, int Force)
{
    int rc = CheckChannel("DlexReset", hChannel);
    if (rc != 0)
        return rc;
    // Tests the flag without the thread, so a reset from another thread is also refused while a
    // preparation runs, instead of waiting for the lock.
    if (hChannel->Preparing) {
        DEBUG_LOG(LEVEL_ERROR, "DlexReset: Reset invalid during init callback\n");
        return EINVAL;
    }
    ChannelLock lock(hChannel);
    // Decided under the lock, so a thread that waited while another one repaired the channel finds
    // it ready and does not reset it again. Force skips this shortcut.
    if (hChannel->CiHandle != nullptr && !Force && !hChannel->NeedsReset)
        return 0;
    rc = CreateAndPrepareChannel(hChannel);
    if (rc == 0)
        DEBUG_LOG(LEVEL_INFO, "DlexReset: CHANNEL %p is ready\n", static_cast<void*>(hChannel));
    else
        DEBUG_LOG(LEVEL_ERROR, "DlexReset: CHANNEL %p is NOT ready\n", static_cast<void*>(hChannel));
    return rc;
}

int DlexReset(HCHANNEL hChannel)
{
    return DlexResetSpecial(hChannel, 0);
}

// Checks that the other side really answers, not just that a device opens. It uses the normal
// exchange, so with AutoReset on a ping can itself reset the channel.
int DlexPing(HCHANNEL hChannel)
{
    DEBUG_LOG(LEVEL_DETAIL, "DlexPing: CHANNEL %p\n", static_cast<void*>(hChannel));
    DLEX::PACKET request;
    // Clears the header and the eight bytes behind it, the 16 bytes that Size announces and
    // SendPacket transmits. The rest of the packet stays uninitialised and is not sent.
    memset(&request, 0, sizeof(DLEXHDR) + 8);
    request.Header.Size = 16;
    request.Header.Sequence = DLEX_PING_SEQUENCE;
    request.Header.Command = DLEX_PING_COMMAND;
    uint8_t reply[16] = {};
    // The 10-second limit allows two reads of 6 seconds, so a silent device costs about 12
    // seconds.
    return DlexPacketExchangeSpecifyTimeout(hChannel, &request, reply, sizeof(reply), PingTimeoutMs);
}

// Repeats a forced reset and a ping until both succeed, a final error comes up or the time is
// over. Zero seconds selects the default; a negative value allows a single round.
int DlexResetAndVerify(HCHANNEL hChannel, int Seconds)
{
    int64_t limit = Seconds != 0 ? Seconds : ResetAndVerifyDefaultSeconds;
    int64_t start = dlexclock::NowSeconds();
    DEBUG_LOG(LEVEL_DETAIL, "DlexResetAndVerify: Begin CHANNEL %p\n", static_cast<void*>(hChannel));
    // While the hold runs PacketExchange would refuse each ping, so the loop could do nothing but
    // reopen devices until its limit.
    if (InUnansweredHold()) {
        DEBUG_LOG(LEVEL_ERROR, "DlexResetAndVerify: Not tried on CHANNEL %p, Vsk did not answer before\n",
                  static_cast<void*>(hChannel));
        return ETIMEDOUT;
    }
    int rc = 0;
    for (;;) {
        DEBUG_LOG(LEVEL_DETAIL, "DlexResetAndVerify: Checking CHANNEL %p\n", static_cast<void*>(hChannel));
        rc = DlexResetSpecial(hChannel, 1);
        // Errors that another round would not change. The refusal has to be read from the channel
        // because PrepareChannel has already turned ENOEXEC into EPIPE. Leaving here starts no
        // hold, since the other side did respond or no device exists.
        if (rc == EACCES || rc == ENODEV || (rc != 0 && hChannel->PrepareRefused)) {
            DEBUG_LOG(LEVEL_ERROR, "DlexResetAndVerify: Fatal error on CHANNEL %p\n", static_cast<void*>(hChannel));
            break;
        }
        if (rc == 0) {
            rc = DlexPing(hChannel);
            if (rc == 0)
                break;
        }
        // Checked just after a failed round, so the call overruns the limit by the length of its
        // last round. With 60 seconds, a round ending at exactly 60 is followed by another.
        if (dlexclock::NowSeconds() - start > limit) {
            // Replaces the error of the last round, which the caller therefore does not see. The
            // hold that starts here then blocks exchanges on the other channels as well.
            rc = ETIMEDOUT;
            NoteUnanswered();
            break;
        }
        dlexclock::SleepMilliseconds(ResetAndVerifyPauseMs);
    }
    DEBUG_LOG(LEVEL_DETAIL, "DlexResetAndVerify: End CHANNEL %p, Status %d\n", static_cast<void*>(hChannel), rc);
    return rc;
}

} // extern "C"
