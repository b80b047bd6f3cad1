/*
 * Runs the status command and turns its reply into firmware version, date, generation and security
 * state. The Vsk functions that send it create a GetStatus, run it through RunStatus, which
 * reports a failure, and only then read fields from the response buffer. One form of
 * GetFirmwareVersion also stores the generation in s_Generation, which GetGeneration consults
 * before it sends anything.
 */
#include "tulk.cmd.getstatus.h"

#include "statusreply.h"
#include "debuglog.internal.h"

namespace {

constexpr size_t kMinorOffset = statusreply::FirmwareMinor;
constexpr size_t kMajorOffset = statusreply::FirmwareMajor;
constexpr size_t kDateOffset = statusreply::Date;
constexpr size_t kDateWordOffset = 2; // inside the date record
constexpr size_t kSecurityStateOffset = statusreply::SecurityState;
// The year field has six bits, so years run from 1990 to 2053.
constexpr int kFirstYear = 1990;
constexpr int kLastGenerationWithoutState = 4;
constexpr int kProductionState = 3;

} // namespace

namespace TULK {
namespace CMD {

GetStatus::GetStatus(DLEX::Channel* channel) : COMMAND(channel, RequestBuffer, ResponseBuffer, RESPONSE_SIZE, 0, true)
{
    Prepare(REQUEST_SIZE, COMMAND_NUMBER);
}

GetStatus::~GetStatus() = default;

// Codes up to 5 name generations 1 to 3; later ones carry the number beside the code.
int GetStatus::GetGeneration() const
{
    return statusreply::Generation(ResponseBuffer);
}

int GetStatus::FirmwareMajor() const
{
    return ResponseBuffer[kMajorOffset];
}

int GetStatus::FirmwareMinor() const
{
    return ResponseBuffer[kMinorOffset];
}

DATE GetStatus::Date() const
{
    DATE date;
    for (size_t i = 0; i < sizeof(date.Bytes); ++i)
        date.Bytes[i] = ResponseBuffer[kDateOffset + i];
    return date;
}

int GetStatus::SecurityState() const
{
    return ResponseBuffer[kSecurityStateOffset];
}

bool GetStatus::DecodeDate(const DATE& date, int* year, int* month, int* day)
{
    if ((date.Bytes[0] | date.Bytes[1] | date.Bytes[2] | date.Bytes[3]) == 0)
        return false;
    // Bytes DE 7C give the word 0x7CDE: day 15, month 3 and 31 + 1990 = 2021.
    uint16_t word = GetU16(date.Bytes + kDateWordOffset);
    *day = (word >> 1) & 0x1F;
    *month = (word >> 6) & 0x0F;
    *year = ((word >> 10) & 0x3F) + kFirstYear;
    return true;
}

ustl::better_string<char> GetStatus::GetFirmwareVersionString() const
{
    int year = 0, month = 0, day = 0;
    ustl::better_string<char> datePart;
    // An all-zero record leaves datePart empty, and the version text then ends after the minor
    // number.
    if (DecodeDate(Date(), &year, &month, &day))
        datePart = ustl::better_string<char>::Format(" (%02d/%02d/%04d)", month, day, year);
    // Generation 5, major 2, minor 7 and the date 15 March 2021 give "Vsk 5 version 2.07
    // (03/15/2021)".
    return ustl::better_string<char>::Format("Vsk %d version %d.%02d%s", GetGeneration(), FirmwareMajor(),
                                             FirmwareMinor(), datePart.c_str());
}

} // namespace CMD
} // namespace TULK

namespace Vsk {

std::atomic<int32_t> s_Generation(0);

namespace {

// One status command on CHANNEL; reported under NAME when it fails.
bool RunStatus(DLEX::Channel* channel, TULK::CMD::GetStatus& status, const char* name)
{
    if (status.ExecuteCommand(channel, 0))
        return true;
    ReportFailure(name, status);
    return false;
}

} // namespace

bool GetFirmwareVersion(DLEX::Channel* channel, int* major, int* minor, int* generation, TULK::DATE* date)
{
    if (channel == nullptr)
        return detail::WithOwnChannel(
            [&](DLEX::Channel* own) { return GetFirmwareVersion(own, major, minor, generation, date); });
    TULK::CMD::GetStatus status;
    // The outputs are written only after this succeeds; on failure the caller's variables keep
    // their values.
    if (!RunStatus(channel, status, "Vsk::GetFirmwareVersion"))
        return false;
    int gen = status.GetGeneration();
    if (major != nullptr)
        *major = status.FirmwareMajor();
    if (minor != nullptr)
        *minor = status.FirmwareMinor();
    if (generation != nullptr)
        *generation = gen;
    if (date != nullptr)
        *date = status.Date();
    int32_t unknown = 0;
    // Stores the generation only while the shared value is still 0, so the first known one stays,
    // also when several threads query at once. With 5 stored, a later 6 changes nothing here,
    // though the caller still receives 6.
    s_Generation.compare_exchange_strong(unknown, gen);
    return true;
}

bool GetFirmwareVersion(DLEX::Channel* channel, zksrv::FwVersion* version)
{
    // Tested before the channel, so a call with nowhere to put the answer does not start the
    // library.
    if (version == nullptr)
        return false;
    if (channel == nullptr)
        return detail::WithOwnChannel([&](DLEX::Channel* own) { return GetFirmwareVersion(own, version); });
    TULK::CMD::GetStatus status;
    if (!RunStatus(channel, status, "Vsk::GetFirmwareVersion"))
        return false;
    version->Generation = status.GetGeneration();
    version->Major = status.FirmwareMajor();
    version->Minor = status.FirmwareMinor();
    // An all-zero record still decodes, to year 1990, month 0, day 0.
    TULK::DATE date = status.Date();
    // The bits are taken apart here because DecodeDate refuses an all-zero record and would leave
    // the date fields unset. Unlike the other overload, this one does not touch s_Generation.
    uint16_t word = TULK::GetU16(date.Bytes + kDateWordOffset);
    version->Year = ((word >> 10) & 0x3F) + kFirstYear;
    version->Month = (word >> 6) & 0x0F;
    version->Day = (word >> 1) & 0x1F;
    return true;
}

uint32_t GetPackedFirmwareVersion(DLEX::Channel* channel)
{
    int major = 0, minor = 0, generation = 0;
    if (!GetFirmwareVersion(channel, &major, &minor, &generation, nullptr))
        return 0;
    // Generation 5, major 2 and minor 70 pack to 0x05024600; the lowest byte stays 0, and each
    // part is cut to eight bits so it cannot spill into its neighbour.
    return (static_cast<uint32_t>(generation & 0xFF) << 24) | (static_cast<uint32_t>(major & 0xFF) << 16)
           | (static_cast<uint32_t>(minor & 0xFF) << 8);
}

int GetGeneration(DLEX::Channel* channel)
{
    // A known generation is returned without using the channel. 0 stands for "not known", so a
    // failed query is not remembered and the next call asks again.
    int32_t known = s_Generation.load();
    if (known != 0)
        return known;
    int generation = 0;
    // Handles a null channel itself and stores the generation for later calls.
    if (!GetFirmwareVersion(channel, nullptr, nullptr, &generation, nullptr))
        return 0;
    return generation;
}

int GetSecurityState(DLEX::Channel* channel)
{
    if (channel == nullptr)
        return detail::WithOwnChannel([](DLEX::Channel* own) { return GetSecurityState(own); });
    TULK::CMD::GetStatus status;
    if (!RunStatus(channel, status, "Vsk::GetSecurityState"))
        return 0;
    // For generations up to 4 the state byte of the reply is not consulted; production is reported
    // instead. The command still has to succeed first, since the generation comes from the same
    // reply.
    if (status.GetGeneration() <= kLastGenerationWithoutState)
        return kProductionState;
    return status.SecurityState();
}

ustl::better_string<char> GetFirmwareVersionString(DLEX::Channel* channel)
{
    if (channel == nullptr)
        return detail::WithOwnChannel([](DLEX::Channel* own) { return GetFirmwareVersionString(own); });
    TULK::CMD::GetStatus status;
    if (!RunStatus(channel, status, "Vsk::GetFirmwareVersionString"))
        return ustl::better_string<char>();
    return status.GetFirmwareVersionString();
}

} // namespace Vsk
