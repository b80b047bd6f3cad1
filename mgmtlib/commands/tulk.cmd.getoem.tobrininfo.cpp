/*
 * Prepares a request that is nothing but its header, with reset-and-retry switched on; COMMAND
 * does the exchange.
 */
#include "tulk.cmd.getoem.tobrininfo.h"

namespace TULK {
namespace CMD {

GetTobrinInfo::GetTobrinInfo(DLEX::Channel* channel)
    : COMMAND(channel, RequestBuffer, ResponseBuffer, RESPONSE_SIZE, 0, true)
{
    Prepare(REQUEST_SIZE, COMMAND_NUMBER);
}

GetTobrinInfo::~GetTobrinInfo() = default;

} // namespace CMD
} // namespace TULK
