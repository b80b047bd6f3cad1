// The channel layer's exchange, answered by the test: every request is handed
// to the current peer function, which fills the reply and gives the result.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace fakeexchange {

using Peer = std::function<int(const uint8_t* request, uint8_t* reply, uint32_t capacity)>;

void setPeer(Peer peer);
// Commands of the requests seen since the last clear, in order.
const std::vector<uint16_t>& commands();
void clear();
// Channels created and closed through the fake.
int created();
int closed();

} // namespace fakeexchange
