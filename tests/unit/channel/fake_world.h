// Test doubles behind the channel layer: a scriptable device layer, a virtual
// clock and a configurable security component. Each implements the product's
// own interface and is linked in its place.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "zkci.linux.h"

struct CHANNEL;

using Bytes = std::vector<uint8_t>;

// A packet of SIZE bytes (at least 8) with the given header fields.
Bytes MakePacket(size_t size, uint16_t sequence, uint16_t command, uint16_t sizeField = 0);
uint16_t SequenceOf(const Bytes& packet);

namespace vclock {
int64_t NowMs();
void Reset(int64_t startMs = 1000);
// Every sleep the code under test asked for, in order.
const std::vector<uint32_t>& Sleeps();
} // namespace vclock

namespace fakeci {

struct Write
{
    int device;
    Bytes bytes;
    int64_t atMs;
};

struct Read
{
    int device;
    uint32_t capacity;
    uint32_t timeoutMs;
    int64_t atMs;
};

struct Create
{
    uint64_t sendDepth, sendSize, recvDepth, recvSize;
    int32_t priority;
};

// What the device answers to one request: packets queued on that device.
using Responder = std::function<std::vector<Bytes>(const Bytes& request)>;

struct World
{
    int deviceCount = 4;
    std::vector<bool> heldByOthers = std::vector<bool>(32, false);
    std::deque<CiStatus> createStatuses; // consumed before the normal open
    std::deque<CiStatus> sendStatuses;   // consumed per write
    std::deque<CiStatus> recvStatuses;   // consumed per read that would get a packet or wait
    std::deque<Responder> responders;    // one per request; then the echo
    std::deque<Bytes> staleOnNextOpen;   // queued on the next device opened
    std::vector<Write> writes;
    std::vector<Read> reads;
    std::vector<Create> creates;
    std::vector<int> closedDevices; // in closing order
    std::vector<int> openedDevices; // in opening order
    int initCalls = 0;
    int terminateCalls = 0;
};

World& world();
void Reset();
// The echo: the request comes back as its own reply.
std::vector<Bytes> Echo(const Bytes& request);
// Queues PACKETS for the next request instead of the echo.
void ReplyNext(std::vector<Bytes> packets);
// The next request gets no reply.
void SilenceNext();
int OpenDeviceCount();

} // namespace fakeci

namespace fakesec {

struct World
{
    std::deque<int> supportedAnswers; // consumed first
    int supported = 0;
    int createResult = 0;
    int negotiateResult = 0;
    int authenticateResult = 0;
    std::function<int(CHANNEL*)> onNegotiate; // runs first; its non-zero result is returned
    int negotiations = 0;
    int authentications = 0;
    int closes = 0;
    int sealed = 0; // packets prepared for sending
    int opened = 0; // packets processed on receipt
};

World& world();
void Reset();
// Bytes the fake appends to a sealed packet.
constexpr uint32_t kTagSize = 16;

} // namespace fakesec

// Fresh fakes and the library started on them, with a 15 s default wait for
// replies.
void StartLibraryOnFakes();
