// Management-processor replies made from the fuzz input, on the fake device
// layer of the channel tests. Each reply carries the request's sequence and
// command unless the input says otherwise, so that the checks above the
// channel get to read it.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "dlexapi.h"
#include "fake_world.h"

namespace fuzzed {

inline uint16_t CommandOf(const Bytes& packet)
{
    return static_cast<uint16_t>(packet[4] | (packet[5] << 8));
}

// The packets that answer one request: none (the wait runs out), an error
// reply, or a reply of any size and contents.
inline std::vector<Bytes> Replies(FuzzedDataProvider& input, const Bytes& request)
{
    uint8_t kind = input.ConsumeIntegral<uint8_t>();
    if (kind % 16 == 0)
        return {};
    uint16_t command = kind % 16 == 1 ? uint16_t{DLEX_ERROR_COMMAND} : CommandOf(request);
    size_t size = input.ConsumeIntegralInRange<size_t>(sizeof(DLEXHDR), DLEX_MAX_PACKET_SIZE);
    uint16_t sizeField = (kind & 0x20) != 0 ? input.ConsumeIntegral<uint16_t>() : 0;
    uint16_t sequence = (kind & 0x40) != 0 ? input.ConsumeIntegral<uint16_t>() : SequenceOf(request);
    Bytes reply = MakePacket(size, sequence, command, sizeField);
    std::vector<uint8_t> body = input.ConsumeBytes<uint8_t>(size - sizeof(DLEXHDR));
    std::copy(body.begin(), body.end(), reply.begin() + sizeof(DLEXHDR));
    return {reply};
}

using Observer = std::function<void(const Bytes& request, const Bytes& reply)>;

// The next REQUESTS requests are answered from the input; pings are echoed.
// SEEN (if any) sees each request with each reply made for it.
inline void Answer(FuzzedDataProvider& input, int requests, Observer seen = nullptr)
{
    for (int i = 0; i < requests; ++i)
        fakeci::world().responders.push_back([&input, seen](const Bytes& request) {
            if (CommandOf(request) == DLEX_PING_COMMAND)
                return fakeci::Echo(request);
            std::vector<Bytes> replies = Replies(input, request);
            for (const Bytes& reply : replies)
                if (seen)
                    seen(request, reply);
            return replies;
        });
}

} // namespace fuzzed
