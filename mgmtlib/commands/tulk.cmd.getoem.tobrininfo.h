// The information command (0x124): header-only request, 24-byte reply of
// which only the status is read. The Redfish transport's liveness check.
#pragma once

#include "tulk.command.h"

namespace TULK {
namespace CMD {

class GetTobrinInfo : public COMMAND
{
public:
    enum { COMMAND_NUMBER = 0x124, REQUEST_SIZE = 8, RESPONSE_SIZE = 24 };

    explicit GetTobrinInfo(DLEX::Channel* channel = nullptr);
    ~GetTobrinInfo() override;

    alignas(8) uint8_t RequestBuffer[REQUEST_SIZE];
    alignas(8) uint8_t ResponseBuffer[RESPONSE_SIZE];
};

} // namespace CMD
} // namespace TULK
