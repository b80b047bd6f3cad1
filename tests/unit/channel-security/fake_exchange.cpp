/*
 * Answers the channel layer's exchange calls from a peer function set by the test, so no device is
 * needed. Both exchange calls end in run, which notes the command and then asks the peer. Peer,
 * commands and counters are shared by the whole process, so tests clear them and remove their
 * peer.
 */
#include "fake_exchange.h"

#include <cerrno>

#include "dlexapi.channel.h"

namespace fakeexchange {
namespace {

Peer s_peer;
std::vector<uint16_t> s_commands;
int s_created = 0;
int s_closed = 0;
CHANNEL s_statusChannel = {};

int run(const void* request, void* reply, uint32_t capacity)
{
    const auto* bytes = static_cast<const uint8_t*>(request);
    // The command is little-endian, so bytes 0x40 0x01 are noted as 0x0140, even if the peer then
    // fails.
    s_commands.push_back(static_cast<uint16_t>(bytes[4] | (bytes[5] << 8)));
    return s_peer ? s_peer(bytes, static_cast<uint8_t*>(reply), capacity) : EPIPE;
}

} // namespace

void setPeer(Peer peer)
{
    s_peer = std::move(peer);
}
const std::vector<uint16_t>& commands()
{
    return s_commands;
}
void clear()
{
    s_commands.clear();
    s_created = s_closed = 0;
}
int created()
{
    return s_created;
}
int closed()
{
    return s_closed;
}

} // namespace fakeexchange

extern "C" {

int DlexPacketExchangeSpecifyTimeout(HCHANNEL, const void* request, void* reply, uint32_t capacity, int32_t)
{
    return fakeexchange::run(request, reply, capacity);
}

int DlexPacketExchange(HCHANNEL, const void* request, void* reply, uint32_t capacity)
{
    return fakeexchange::run(request, reply, capacity);
}

int DlexCreateSpecial(HCHANNEL* channel, CHANNELPURPOSE)
{
    ++fakeexchange::s_created;
    *channel = &fakeexchange::s_statusChannel;
    return 0;
}

int DlexClose(HCHANNEL)
{
    ++fakeexchange::s_closed;
    return 0;
}

} // extern "C"
