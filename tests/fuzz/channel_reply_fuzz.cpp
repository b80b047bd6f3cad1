// One packet exchange whose replies come from the input: foreign sequences,
// error replies, runts, size fields that lie, buffers of any length, on a
// channel with or without (the fake's) security.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dlexapi.h"
#include "fake_world.h"
#include "fuzz_check.h"

namespace {

constexpr uint16_t kSequence = 0x1234;
constexpr uint16_t kCommand = 0x124;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    StartLibraryOnFakes();
    fakesec::world().supported = input.ConsumeBool() ? 1 : 0;
    HCHANNEL channel = nullptr;
    FUZZ_CHECK(DlexCreateSpecial(&channel, 0) == 0 && DlexReset(channel) == 0);

    uint32_t capacity = input.ConsumeIntegralInRange<uint32_t>(0, DLEX_MAX_PACKET_SIZE + 64);
    int32_t timeout = input.ConsumeIntegralInRange<int32_t>(0, 40000);
    int packets = input.ConsumeIntegralInRange<int>(0, 4);
    std::vector<Bytes> replies;
    for (int i = 0; i < packets; ++i) {
        // The fake device layer hands out at least one byte per read.
        size_t length = input.ConsumeIntegralInRange<size_t>(1, DLEX_MAX_PACKET_SIZE + 64);
        Bytes reply = input.ConsumeBytes<uint8_t>(length);
        if (reply.empty())
            reply.push_back(0);
        if (reply.size() >= 4 && input.ConsumeBool()) {
            reply[2] = static_cast<uint8_t>(kSequence);
            reply[3] = static_cast<uint8_t>(kSequence >> 8);
        }
        replies.push_back(reply);
    }
    fakeci::ReplyNext(replies);

    Bytes request = MakePacket(16, kSequence, kCommand);
    std::vector<uint8_t> reply(capacity);
    int rc = DlexPacketExchangeSpecifyTimeout(channel, request.data(), reply.data(), capacity, timeout);
    if (rc == 0) {
        FUZZ_CHECK(capacity >= sizeof(DLEXHDR));
        FUZZ_CHECK((reply[0] | (reply[1] << 8)) <= static_cast<int>(capacity));
    }
    DlexClose(channel);
    DlexTerminate();
    return 0;
}
