/*
 * Answers the channel layer's device, clock and security calls from global state that a test
 * scripts beforehand and inspects afterwards. A send records the packet and queues the responder's
 * answers on the same device; a receive takes them from that queue, or moves the millisecond
 * counter on by its timeout when the queue is empty, so no real time passes. Scripted statuses are
 * used up one per call and take precedence over the normal behaviour. StartLibraryOnFakes puts all
 * of this back to its defaults and then initialises the library.
 */
#include "fake_world.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "dlexapi.channel.h"
#include "dlexapi.h"
#include "dlexapi.clock.h"
#include "dlexsecurity.h"

Bytes MakePacket(size_t size, uint16_t sequence, uint16_t command, uint16_t sizeField)
{
    // The buffer starts with at least 8 bytes so that the header writes stay in range; the resize
    // at the end may then cut the header short. MakePacket(10, 0xFF03, 0x140) gives 0A 00 03 FF 40
    // 01 and four zero bytes. A sizeField of 0 means the real size; another value lets the header
    // disagree with the length.
    Bytes b(std::max<size_t>(size, 8), 0);
    uint16_t s = sizeField != 0 ? sizeField : static_cast<uint16_t>(size);
    b[0] = static_cast<uint8_t>(s);
    b[1] = static_cast<uint8_t>(s >> 8);
    b[2] = static_cast<uint8_t>(sequence);
    b[3] = static_cast<uint8_t>(sequence >> 8);
    b[4] = static_cast<uint8_t>(command);
    b[5] = static_cast<uint8_t>(command >> 8);
    b.resize(size);
    return b;
}

uint16_t SequenceOf(const Bytes& packet)
{
    // Indexing is unchecked, so the packet must hold at least four bytes.
    return static_cast<uint16_t>(packet[2] | (packet[3] << 8));
}

// ---- virtual clock --------------------------------------------------------

namespace {
int64_t g_nowMs = 1000;
std::vector<uint32_t> g_sleeps;
} // namespace

namespace vclock {
int64_t NowMs()
{
    return g_nowMs;
}
void Reset(int64_t startMs)
{
    g_nowMs = startMs;
    g_sleeps.clear();
}
const std::vector<uint32_t>& Sleeps()
{
    return g_sleeps;
}
} // namespace vclock

namespace dlexclock {
void SleepMilliseconds(uint32_t ms)
{
    // Only requested sleeps are logged. A receive that times out also moves g_nowMs but leaves no
    // entry here, so a test can tell pauses from waits for a reply.
    g_sleeps.push_back(ms);
    g_nowMs += ms;
}
int64_t NowSeconds()
{
    return g_nowMs / 1000;
}
} // namespace dlexclock

// ---- device layer ---------------------------------------------------------

struct ZKCI_DEVICE
{
    int number;
    std::deque<Bytes> queue;
};

namespace {
fakeci::World g_world;
// Owns the open devices, keyed by number, so a device has at most one handle at a time.
std::map<int, ZKCI_DEVICE*> g_open;
} // namespace

namespace fakeci {
World& world()
{
    return g_world;
}
void Reset()
{
    // Frees devices a test left open; their handles are no longer found in g_open and so count as
    // invalid.
    for (auto& [n, d] : g_open)
        delete d;
    g_open.clear();
    g_world = World();
}
std::vector<Bytes> Echo(const Bytes& request)
{
    return {request};
}
void ReplyNext(std::vector<Bytes> packets)
{
    // The packets are copied into the responder and the request is ignored, so a test must set a
    // matching sequence number itself.
    g_world.responders.push_back([packets](const Bytes&) { return packets; });
}
void SilenceNext()
{
    // An empty list still uses up one responder, which is what keeps the echo from answering.
    ReplyNext({});
}
int OpenDeviceCount()
{
    return static_cast<int>(g_open.size());
}
} // namespace fakeci

namespace {
bool Valid(ZKCI_HANDLE h)
{
    // Compares pointers without following them, so a null or already closed handle is refused
    // before its memory is read.
    for (auto& [n, d] : g_open)
        if (d == h)
            return true;
    return false;
}

template <typename T>
bool Take(std::deque<T>& q, T& out)
{
    // With nothing scripted, out keeps the value the caller gave it, which serves as the default.
    if (q.empty())
        return false;
    out = q.front();
    q.pop_front();
    return true;
}
} // namespace

extern "C" {

int ZkCiInitialize(void*)
{
    ++g_world.initCalls;
    return g_world.deviceCount > 0 ? 0 : 1;
}

void ZkCiTerminate(void)
{
    ++g_world.terminateCalls;
}

CiStatus ZkCiCreate(void*, ZKCI_HANDLE* handle, uint64_t sendQueueDepth, uint64_t sendPacketSize,
                    uint64_t recvQueueDepth, uint64_t recvPacketSize, int32_t priority)
{
    *handle = nullptr;
    // Recorded before any outcome is known, so refused attempts count in creates too.
    g_world.creates.push_back({sendQueueDepth, sendPacketSize, recvQueueDepth, recvPacketSize, priority});
    CiStatus scripted = 0;
    // A scripted 0 is used up and falls through to the normal open, so {0, X} lets the first open
    // proceed and fails the second with X.
    if (Take(g_world.createStatuses, scripted) && scripted != 0)
        return scripted;
    if (g_world.deviceCount == 0)
        return CI_STATUS_NO_DEVICES;
    // The lowest free number wins: while device 0 is open the next open gets 1, so opening before
    // closing always lands on another device.
    for (int n = 0; n < g_world.deviceCount; ++n) {
        if (g_world.heldByOthers[n] || g_open.count(n))
            continue;
        auto* d = new ZKCI_DEVICE{n, {}};
        // The new queue is empty, so the swap also clears the stale list and only this one open
        // receives it.
        d->queue.swap(g_world.staleOnNextOpen);
        g_open[n] = d;
        g_world.openedDevices.push_back(n);
        *handle = d;
        return 0;
    }
    return CI_STATUS_NO_CHANNEL_FREE;
}

CiStatus ZkCiOpen(void*, ZKCI_HANDLE* handle)
{
    *handle = nullptr;
    return CI_STATUS_NOT_IMPLEMENTED;
}

CiStatus ZkCiClose(ZKCI_HANDLE handle)
{
    if (!Valid(handle))
        return CI_STATUS_INVALID;
    g_world.closedDevices.push_back(handle->number);
    g_open.erase(handle->number);
    delete handle;
    return 0;
}

uint32_t ZkCiSend(ZKCI_HANDLE handle, const void* packet, uint32_t length, CiStatus* status)
{
    if (!Valid(handle)) {
        *status = CI_STATUS_INVALID;
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(packet);
    Bytes request(p, p + length);
    // Logged even if a scripted status then fails the send; such a failure leaves the responders
    // untouched for the next request.
    g_world.writes.push_back({handle->number, request, g_nowMs});
    CiStatus scripted = 0;
    if (Take(g_world.sendStatuses, scripted) && scripted != 0) {
        *status = scripted;
        return 0;
    }
    fakeci::Responder responder = fakeci::Echo;
    if (!g_world.responders.empty()) {
        responder = g_world.responders.front();
        g_world.responders.pop_front();
    }
    for (auto& reply : responder(request))
        handle->queue.push_back(reply);
    *status = 0;
    return length;
}

uint32_t ZkCiRecv(ZKCI_HANDLE handle, void* buffer, uint32_t length, CiStatus* status, const uint32_t* timeoutMs)
{
    if (!Valid(handle)) {
        *status = CI_STATUS_INVALID;
        return 0;
    }
    // A null timeout counts as 0: an empty queue then times out without moving the clock.
    uint32_t timeout = timeoutMs != nullptr ? *timeoutMs : 0;
    g_world.reads.push_back({handle->number, length, timeout, g_nowMs});
    CiStatus scripted = 0;
    if (Take(g_world.recvStatuses, scripted) && scripted != 0) {
        *status = scripted;
        return 0;
    }
    if (handle->queue.empty()) {
        g_nowMs += timeout;
        *status = CI_STATUS_TIMEOUT;
        return 0;
    }
    Bytes packet = handle->queue.front();
    handle->queue.pop_front();
    // A packet longer than the buffer is cut and the rest is lost, since it has already left the
    // queue.
    uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(packet.size()));
    if (n > 0) // an empty packet has no data to copy from
        std::memcpy(buffer, packet.data(), n);
    *status = 0;
    return n;
}

int ZkCiGetChannelNumber(ZKCI_HANDLE handle, CiStatus* status)
{
    if (status != nullptr)
        *status = Valid(handle) ? 0 : CI_STATUS_INVALID;
    return Valid(handle) ? handle->number : -1;
}

} // extern "C"

// ---- security component ---------------------------------------------------

namespace {
fakesec::World g_sec;
}

namespace fakesec {
World& world()
{
    return g_sec;
}
void Reset()
{
    g_sec = World();
}
} // namespace fakesec

extern "C" {

int DlexIsSecuritySupported(void)
{
    int answer = g_sec.supported;
    Take(g_sec.supportedAnswers, answer);
    return answer;
}

void DlexSec_Initialize(void) {}
void DlexSec_Terminate(void) {}

uint32_t DlexSec_GetContextSize(void)
{
    return 128;
}

int DlexSec_CreateChannel(CHANNEL*)
{
    return g_sec.createResult;
}

void DlexSec_CloseChannel(CHANNEL*)
{
    ++g_sec.closes;
}

int DlexSec_NegotiateEncryption(CHANNEL* channel)
{
    ++g_sec.negotiations;
    if (g_sec.onNegotiate) {
        // A hook that returns 0 does not decide the result; negotiateResult still does.
        int rc = g_sec.onNegotiate(channel);
        if (rc != 0)
            return rc;
    }
    return g_sec.negotiateResult;
}

int DlexSec_Authenticate(CHANNEL*)
{
    ++g_sec.authentications;
    return g_sec.authenticateResult;
}

bool DlexSec_ShouldEncryptPacket(const DLEXHDR* packet)
{
    // The top bit is dropped first, so 0x8140 is exempt just like 0x140.
    uint16_t command = packet->Command & 0x7FFF;
    return packet->Service == 0 && command != 2 && command != 0x140 && command != 0x141 && command != 0xFFF;
}

// "Seals" by appending a tag; enough to see that the sealed form is written.
int DlexSec_PrepareSendPacket(CHANNEL*, const DLEXHDR* packet, uint32_t length, uint8_t* output, uint32_t* outputLength)
{
    // The output needs room for length plus kTagSize. The header's Size is rewritten to cover the
    // tag, so a 16-byte packet goes out as 32.
    ++g_sec.sealed;
    std::memcpy(output, packet, length);
    std::memset(output + length, 0xEE, fakesec::kTagSize);
    DLEXHDR* header = reinterpret_cast<DLEXHDR*>(output);
    header->Flags |= 1;
    header->Size = static_cast<uint16_t>(length + fakesec::kTagSize);
    *outputLength = length + fakesec::kTagSize;
    return 0;
}

int DlexSec_ProcessRecvPacket(CHANNEL*, const uint8_t* received, uint32_t receivedLength, void* buffer,
                              uint32_t* length)
{
    ++g_sec.opened;
    uint32_t plain = receivedLength;
    const DLEXHDR* header = reinterpret_cast<const DLEXHDR*>(received);
    // Sealing leaves Service and Command as they were, so the same test tells whether a tag must
    // be removed. An echoed sealed packet of 32 bytes comes out as 16.
    if (DlexSec_ShouldEncryptPacket(header)) {
        if (receivedLength < 8 + fakesec::kTagSize)
            return EPROTO;
        plain = receivedLength - fakesec::kTagSize;
    }
    uint32_t n = std::min(plain, *length);
    std::memcpy(buffer, received, n);
    // Size is put back only where a tag was removed and the caller's buffer is large enough to
    // hold the field.
    if (plain != receivedLength && n >= 2)
        static_cast<DLEXHDR*>(buffer)->Size = static_cast<uint16_t>(plain);
    *length = n;
    return 0;
}

} // extern "C"

void StartLibraryOnFakes()
{
    // The fakes are reset before the library starts, so whatever initialisation does to them is
    // counted in the fresh state.
    fakeci::Reset();
    fakesec::Reset();
    vclock::Reset();
    DlexInitialize(nullptr);
    DlexSetDefaultRecvTimeout(15000);
}
