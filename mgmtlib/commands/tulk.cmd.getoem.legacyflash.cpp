/*
 * Asks the management processor for its pass text and returns it as a string. The constructor
 * completes the request, so GetPassString only has to run it and read PassText from the reply; a
 * failed command is reported and gives an empty string.
 */
#include "tulk.cmd.getoem.legacyflash.h"

#include <string.h>

namespace {

constexpr size_t kFunctionOffset = 8;
constexpr size_t kPassTextOffset = 66;

} // namespace

namespace TULK {
namespace CMD {

LegacyFlash::LegacyFlash(DLEX::Channel* channel)
    : COMMAND(channel, RequestBuffer, ResponseBuffer, RESPONSE_SIZE, 0, true)
{
    Prepare(REQUEST_SIZE, COMMAND_NUMBER);
    PutU32(RequestBuffer + kFunctionOffset, PASS_TEXT_QUERY);
}

LegacyFlash::~LegacyFlash() = default;

ustl::better_string<char> LegacyFlash::PassText() const
{
    const char* text = reinterpret_cast<const char*>(ResponseBuffer + kPassTextOffset);
    // The search stops after 189 - 66 = 123 bytes, so text without a closing NUL cannot lead the
    // read past the buffer.
    size_t length = strnlen(text, RESPONSE_SIZE - kPassTextOffset);
    return ustl::better_string<char>(text, text + length);
}

} // namespace CMD
} // namespace TULK

namespace Vsk {

ustl::better_string<char> GetPassString(DLEX::Channel* channel)
{
    if (channel == nullptr)
        return detail::WithOwnChannel([](DLEX::Channel* own) { return GetPassString(own); });
    TULK::CMD::LegacyFlash command;
    if (!command.ExecuteCommand(channel, 0)) {
        ReportFailure("Vsk::GetPassString", command);
        return ustl::better_string<char>();
    }
    return command.PassText();
}

} // namespace Vsk
