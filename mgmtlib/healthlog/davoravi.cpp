// The health-log client's start and end, its requests and their exchange.
#include "davoravi.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "davoravi.internal.h"
#include "dlexapi.h"

namespace davoravi {
namespace {

std::atomic<int32_t> s_InitCount{0};
HCHANNEL s_DavoraviChannelHandle = nullptr;
// A plain static: valid before the first start and after the last end, so a
// stray call on a stopped client finds a lock and no channel.
std::recursive_mutex s_DavoraviCritSec;

// Under the client lock.
void CreateChannel()
{
    HCHANNEL channel = nullptr;
    int rc = DlexCreate(&channel);
    if (rc == 0) {
        s_DavoraviChannelHandle = channel;
        DEBUG_LOG(LEVEL_TRACE, "InitDavoraviLibrary: Created channel\n");
    } else {
        DEBUG_LOG(LEVEL_ERROR, "InitDavoraviLibrary: DlexCreate failed (%d)\n", rc);
    }
}

// Under the client lock.
void CloseChannel()
{
    if (s_DavoraviChannelHandle == nullptr)
        return;
    DlexClose(s_DavoraviChannelHandle);
    s_DavoraviChannelHandle = nullptr;
    DEBUG_LOG(LEVEL_TRACE, "TerminateDavoraviLibrary: Channel closed\n");
}

int ExchangeAfterReset(HCHANNEL channel, const Request* request, Reply* reply)
{
    DEBUG_LOG(LEVEL_DETAIL, "ExecuteDavoraviRequest: Attempting to reset channel\n");
    int rc = DlexReset(channel);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "ExecuteDavoraviRequest: DlexReset failed (%d)\n", rc);
        return 0;
    }
    std::memset(reply, 0, sizeof(*reply));
    rc = DlexPacketExchange(channel, request, reply, REPLY_SIZE);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "ExecuteDavoraviRequest: DlexPacketExchange failed again (%d)\n", rc);
        return 0;
    }
    DEBUG_LOG(LEVEL_DETAIL, "ExecuteDavoraviRequest: DlexPacketExchange worked after reset\n");
    return 1;
}

} // namespace

void Request::PutU32(size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        Bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void Request::PutName(size_t offset, size_t fieldSize, const char* name)
{
    size_t length = strnlen(name, fieldSize - 1);
    std::memcpy(Bytes + offset, name, length);
}

void Request::PutBytes(size_t offset, const void* data, size_t size)
{
    if (size > 0)
        std::memcpy(Bytes + offset, data, size);
}

uint32_t Reply::U32(size_t offset) const
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(Bytes[offset + i]) << (8 * i);
    return value;
}

void InitializeDavoraviRequest(Request* request, uint32_t group, uint32_t operation)
{
    // Advanced atomically so requests built on different threads differ;
    // wraps from 65535 to 0.
    static std::atomic<uint16_t> Sequence{0};
    std::memset(request->Bytes, 0, sizeof(request->Bytes));
    uint16_t sequence = static_cast<uint16_t>(++Sequence);
    request->Bytes[offsetof(DLEXHDR, Size)] = static_cast<uint8_t>(REQUEST_SIZE & 0xFF);
    request->Bytes[offsetof(DLEXHDR, Size) + 1] = static_cast<uint8_t>(REQUEST_SIZE >> 8);
    request->Bytes[offsetof(DLEXHDR, Sequence)] = static_cast<uint8_t>(sequence);
    request->Bytes[offsetof(DLEXHDR, Sequence) + 1] = static_cast<uint8_t>(sequence >> 8);
    request->Bytes[offsetof(DLEXHDR, Service)] = SERVICE;
    request->PutU32(OFFSET_GROUP, group);
    request->PutU32(OFFSET_OPERATION, operation);
}

int ExecuteDavoraviRequest(const Request* request, Reply* reply)
{
    std::lock_guard<std::recursive_mutex> lock(s_DavoraviCritSec);
    std::memset(reply, 0, sizeof(*reply));
    HCHANNEL channel = s_DavoraviChannelHandle;
    if (channel == nullptr) {
        DEBUG_LOG(LEVEL_ERROR, "ExecuteDavoraviRequest: No channel\n");
        return 0;
    }
    int rc = DlexPacketExchange(channel, request, reply, REPLY_SIZE);
    if (rc == 0)
        return 1;
    if (DlexNeedsReset(channel) == 1)
        return ExchangeAfterReset(channel, request, reply);
    DEBUG_LOG(LEVEL_ERROR, "ExecuteDavoraviRequest: DlexPacketExchange failed (%d)\n", rc);
    return 0;
}

int InvalidParameter(const char* name)
{
    DEBUG_LOG(LEVEL_ERROR, "%s: Invalid parameter\n", name);
    return -1;
}

} // namespace davoravi

using namespace davoravi;

extern "C" {

// The client holds its own reference on the channel layer: a start before any
// other user's still gets a channel, and another user's last end cannot free
// the client's channel under it. A start that finds no channel (an earlier
// creation failed) tries again.
int InitializeDavoraviLibrary(void)
{
    std::lock_guard<std::recursive_mutex> lock(s_DavoraviCritSec);
    int32_t count = ++s_InitCount;
    if (count == 1) {
        DlexInitialize(nullptr);
        s_DavoraviChannelHandle = nullptr;
    } else {
        DEBUG_LOG(LEVEL_DETAIL, "InitDavoraviLibrary: Init count = %d\n", count);
    }
    if (s_DavoraviChannelHandle == nullptr)
        CreateChannel();
    return s_DavoraviChannelHandle != nullptr ? 1 : 0;
}

void TerminateDavoraviLibrary(void)
{
    std::lock_guard<std::recursive_mutex> lock(s_DavoraviCritSec);
    int32_t count = --s_InitCount;
    if (count < 0) {
        ++s_InitCount;
        DEBUG_LOG(LEVEL_ERROR, "TerminateDavoraviLibrary: Negative init count!\n");
        return;
    }
    if (count > 0) {
        DEBUG_LOG(LEVEL_DETAIL, "TerminateDavoraviLibrary: Init count = %d\n", count);
        return;
    }
    CloseChannel();
    DlexTerminate();
}

} // extern "C"
