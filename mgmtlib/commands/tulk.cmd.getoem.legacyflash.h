// The legacy flash command (0x50) and its pass-text query (sub-function 4).
#pragma once

#include "tulk.command.h"
#include "ustl.h"

namespace TULK {
namespace CMD {

class LegacyFlash : public COMMAND
{
public:
    enum { COMMAND_NUMBER = 0x50, REQUEST_SIZE = 12, RESPONSE_SIZE = 189, PASS_TEXT_QUERY = 4 };

    explicit LegacyFlash(DLEX::Channel* channel = nullptr);
    ~LegacyFlash() override;

    // The pass text of the last reply (at most the 123 bytes the reply holds).
    ustl::better_string<char> PassText() const;

    alignas(8) uint8_t RequestBuffer[REQUEST_SIZE];
    alignas(8) uint8_t ResponseBuffer[RESPONSE_SIZE];
};

} // namespace CMD
} // namespace TULK

namespace Vsk {

// The firmware pass text; empty on failure.
ustl::better_string<char> GetPassString(DLEX::Channel* channel);

} // namespace Vsk
