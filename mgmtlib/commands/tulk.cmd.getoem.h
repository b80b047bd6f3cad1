// The file-repository command (0x129, sub-function 7) and the download of a
// file from the management processor's repository.
#pragma once

#include <stdint.h>

#include "tulk.command.h"

namespace TULK {
namespace CMD {

class GetOEM : public COMMAND
{
public:
    enum {
        COMMAND_NUMBER = 0x129,
        REQUEST_SIZE = 152,
        RESPONSE_SIZE = 2088,
        READ_REPOSITORY = 7,
        NAME_SIZE = 128,
        MAX_CHUNK = 2048
    };

    explicit GetOEM(DLEX::Channel* channel = nullptr);
    ~GetOEM() override;

    // Sub-function 7 for the chunk at OFFSET of file NAME (null: empty, which
    // with offset 0 is the reset request); the name is cut to 127 characters.
    void SetFileRequest(uint32_t offset, const char* name);
    // Of the last reply: the byte count as sent (may exceed MAX_CHUNK) and the bytes.
    uint32_t ChunkCount() const;
    const uint8_t* ChunkData() const;

    alignas(8) uint8_t RequestBuffer[REQUEST_SIZE];
    alignas(8) uint8_t ResponseBuffer[RESPONSE_SIZE];
};

} // namespace CMD
} // namespace TULK

namespace Vsk {

// Downloads repository file NAME into the local file PATH (created or
// emptied). 0 success, 1 failure; after a failure the transfer is reset.
char GetFileFromRepo(DLEX::Channel* channel, const char* name, const char* path);

} // namespace Vsk
