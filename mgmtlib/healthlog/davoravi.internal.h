// Requests and replies of the health-log client, shared by its source files.
// Not for users of the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "debuglog.internal.h"

namespace davoravi {

enum {
    REQUEST_SIZE = 1008,
    REPLY_SIZE = 592,
    SERVICE = 0x11,
    GROUP_FILES = 1,
    GROUP_FEEDERS = 2,
    OFFSET_GROUP = 8,
    OFFSET_OPERATION = 12,
    OFFSET_RESULT = 8
};

// Little-endian on the wire, whatever the host.
struct Request
{
    uint8_t Bytes[REQUEST_SIZE];

    void PutU32(size_t offset, uint32_t value);
    // At most fieldSize - 1 characters; the field's last byte stays 0.
    void PutName(size_t offset, size_t fieldSize, const char* name);
    void PutBytes(size_t offset, const void* data, size_t size);
};

struct Reply
{
    uint8_t Bytes[REPLY_SIZE];

    uint32_t U32(size_t offset) const;
    int32_t Result() const { return static_cast<int32_t>(U32(OFFSET_RESULT)); }
};

// Zeroes the request and fills its header with the next sequence number,
// then the group and operation.
void InitializeDavoraviRequest(Request* request, uint32_t group, uint32_t operation);
// 1 when a reply came back (into a zeroed REPLY), 0 otherwise.
int ExecuteDavoraviRequest(const Request* request, Reply* reply);
// "NAME: Invalid parameter" and -1.
int InvalidParameter(const char* name);

} // namespace davoravi
