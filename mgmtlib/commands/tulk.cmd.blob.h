// The BLOB store command (0x11C): one sub-function per operation, and the
// Vsk::BLOB functions over it, including the Redfish exchange that carries
// one HTTP request and its reply inline or through "volatile" BLOBs.
#pragma once

#include <stdint.h>

#include "tulk.command.h"
#include "ustl.h"

namespace TULK {
namespace CMD {

class BLOB : public COMMAND
{
public:
    enum {
        COMMAND_NUMBER = 0x11C,
        REQUEST_SIZE = 4016,
        RESPONSE_SIZE = 4096,
        TIMEOUT_MS = 30000,
        MAX_CHUNK = 3820,
        CONDITION_SIZE = 64
    };

    enum SubFunction : uint8_t {
        SUB_CREATE = 1,
        SUB_WRITE = 2,
        SUB_GETINFO = 3,
        SUB_READ = 4,
        SUB_DELETE = 5,
        SUB_FINALIZE = 6,
        SUB_REDFISH = 7
    };

    // The largest BLOB a whole read takes in (32 MiB).
    static const unsigned long MAX_WHOLE_READ = 33554432UL;

    struct ID
    {
        char Namespace[16];
        char Key[32];
        // Cut to 15 and 31 characters; null is empty.
        void Init(const char* nameSpace, const char* key);
    };

    struct HEADER
    {
        uint32_t Version;
        char ContentType[64];
        char ContentEncoding[32];
        char ETag[64];
        char Creator[64];
        char Trailer[140];
    };

    explicit BLOB(DLEX::Channel* channel);
    ~BLOB() override;

    // Each is one exchange (the whole read and write: several) and returns
    // true when it and the management processor succeeded; a missing
    // argument gives transaction status 22 and nothing is sent.
    bool Create(const char* nameSpace, const char* key, const HEADER* header, const char* ifNoneMatch);
    bool Delete(const char* nameSpace, const char* key, const char* ifMatch);
    bool GetInfo(const char* nameSpace, const char* key, HEADER* header, unsigned long* dataLength);
    bool Read(const char* nameSpace, const char* key, unsigned long offset, void* destination, unsigned long length,
              unsigned long* count, const char* ifMatch);
    bool Read(const char* nameSpace, const char* key, ustl::vector<unsigned char>& destination, HEADER* header,
              const char* ifMatch);
    bool Write(const char* nameSpace, const char* key, unsigned long offset, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag);
    bool Write(const char* nameSpace, const char* key, const void* data, unsigned long length, const char* ifMatch,
               const char* newETag);
    bool Finalize(const char* nameSpace, const char* key, const char* ifMatch);

    // The Redfish sub-function: the request inline (REQUEST_BLOB null; at
    // most MAX_CHUNK bytes) or in the BLOB REQUEST_BLOB; the reply inline or
    // in the BLOB REPLY_BLOB.
    bool Redfish(const ID& replyBlob, const void* request, unsigned long length, const ID* requestBlob);
    bool ReplyInBlob() const;
    // The inline reply of the last Redfish command; false when its length
    // runs past the reply packet.
    bool InlineReply(const uint8_t** data, unsigned long* length) const;

    static void DefaultHeader(HEADER* header);

    alignas(8) uint8_t RequestBuffer[REQUEST_SIZE];
    alignas(8) uint8_t ResponseBuffer[RESPONSE_SIZE];

private:
    // Clears the request after the header and writes the sub-function (and the ID).
    uint8_t* Begin(SubFunction subFunction);
    uint8_t* Begin(SubFunction subFunction, const char* nameSpace, const char* key);
    bool Refuse();
    bool Malformed();
};

static_assert(sizeof(BLOB::ID) == 48, "an ID is 48 bytes on the wire");
static_assert(sizeof(BLOB::HEADER) == 368, "a HEADER is 368 bytes on the wire");

} // namespace CMD
} // namespace TULK

namespace Vsk {
namespace BLOB {

// Results: 0 success; 2 a missing channel, an empty namespace or key or
// missing data; 0xFFFF the transaction did not complete (the channel's Status
// says why); otherwise the management processor's refusal.
enum : uint32_t { RESULT_OK = 0, RESULT_BAD_ARGUMENT = 2, RESULT_TRANSACTION_FAILED = 0xFFFF };

uint32_t Create(DLEX::Channel* channel, const char* nameSpace, const char* key, const TULK::CMD::BLOB::HEADER* header,
                const char* ifNoneMatch);
uint32_t Delete(DLEX::Channel* channel, const char* nameSpace, const char* key, const char* ifMatch);
uint32_t GetInfo(DLEX::Channel* channel, const char* nameSpace, const char* key, TULK::CMD::BLOB::HEADER* header,
                 unsigned long* dataLength);
uint32_t Read(DLEX::Channel* channel, const char* nameSpace, const char* key, ustl::vector<unsigned char>& data,
              TULK::CMD::BLOB::HEADER* header, const char* ifMatch);
uint32_t Write(DLEX::Channel* channel, const char* nameSpace, const char* key, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag);
uint32_t Finalize(DLEX::Channel* channel, const char* nameSpace, const char* key, const char* ifMatch);

// One HTTP request (the text) and its complete reply; the reply is empty
// after any failure.
uint32_t Redfish(DLEX::Channel* channel, const void* request, unsigned long length, ustl::vector<unsigned char>& reply);

uint32_t GetRetCode(const TULK::CMD::BLOB& command);
// 31 letters A to Z and a NUL into a 32-byte buffer.
void GetRandomName(char* name);
ustl::better_string<char> GetRandomName();

} // namespace BLOB
} // namespace Vsk
