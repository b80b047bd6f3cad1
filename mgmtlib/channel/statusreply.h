// The management processor's 100-byte status reply, as both the channel
// security and the status command read it.
#ifndef STATUSREPLY_H
#define STATUSREPLY_H

#include <cstddef>
#include <cstdint>

namespace statusreply {

const size_t Size = 100;
const size_t Status = 8;
const size_t FirmwareMinor = 16;
const size_t FirmwareMajor = 17;
const size_t Date = 18;
const size_t GenerationCode = 68;
const size_t GenerationNumber = 71;
const size_t SecurityState = 72;

// Codes up to 5 name generations 1 to 3; above that the number byte holds it.
inline int Generation(const uint8_t* reply)
{
    const uint8_t code = reply[GenerationCode];
    if (code <= 3)
        return 1;
    if (code == 4)
        return 2;
    if (code == 5)
        return 3;
    return reply[GenerationNumber] != 0 ? reply[GenerationNumber] : 3;
}

} // namespace statusreply

#endif
