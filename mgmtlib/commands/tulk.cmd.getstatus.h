// The status command (2) and the questions answered from its reply: the
// firmware version in several forms, the generation and the security state.
#pragma once

#include <stdint.h>

#include <atomic>

#include "tulk.command.h"
#include "ustl.h"

namespace zksrv {

// A caller's firmware-version record; the status queries fill Generation,
// Major, Minor, Year, Month and Day and leave the reserved fields alone.
struct FwVersion
{
    int32_t Reserved0;
    int32_t Reserved1;
    int32_t Generation;
    int32_t Major;
    int32_t Minor;
    int32_t Reserved2;
    int32_t Reserved3;
    int32_t Year;
    int32_t Month;
    int32_t Day;
};

} // namespace zksrv

namespace TULK {
namespace CMD {

class GetStatus : public COMMAND
{
public:
    enum { COMMAND_NUMBER = 2, REQUEST_SIZE = 8, RESPONSE_SIZE = 100 };

    explicit GetStatus(DLEX::Channel* channel = nullptr);
    ~GetStatus() override;

    // Both read the last reply.
    int GetGeneration() const;
    ustl::better_string<char> GetFirmwareVersionString() const;

    int FirmwareMajor() const;
    int FirmwareMinor() const;
    DATE Date() const;
    int SecurityState() const;

    // Day, month and year of a date record; false (outputs untouched) when it is all zero.
    static bool DecodeDate(const DATE& date, int* year, int* month, int* day);

    alignas(8) uint8_t RequestBuffer[REQUEST_SIZE];
    alignas(8) uint8_t ResponseBuffer[RESPONSE_SIZE];
};

} // namespace CMD
} // namespace TULK

namespace Vsk {

// The generation once the first version query succeeded; 0 until then.
extern std::atomic<int32_t> s_Generation;

bool GetFirmwareVersion(DLEX::Channel* channel, int* major, int* minor, int* generation, TULK::DATE* date);
bool GetFirmwareVersion(DLEX::Channel* channel, zksrv::FwVersion* version);
// (generation << 24) | (major << 16) | (minor << 8); 0 on failure.
uint32_t GetPackedFirmwareVersion(DLEX::Channel* channel);
// 0 on failure; asks the management processor only until the generation is known.
int GetGeneration(DLEX::Channel* channel);
// 3 production, 4 high security, 5 FIPS, 6 and above further states; 0 on failure.
int GetSecurityState(DLEX::Channel* channel);
ustl::better_string<char> GetFirmwareVersionString(DLEX::Channel* channel);

} // namespace Vsk
