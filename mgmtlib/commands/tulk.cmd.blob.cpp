/*
 * Builds BLOB store requests at fixed byte offsets, sends them and picks the results out of the
 * reply. An operation checks its arguments, lets Begin clear the request and write the
 * sub-function, fills in its own fields and calls ExecuteCommand. The whole-BLOB Read and Write
 * repeat the single-chunk forms until all bytes are moved. All operations of an object share its
 * two packet buffers and TransactionStatus, so a reply must be used before the next command.
 * ReplyInBlob and InlineReply in particular belong directly after a successful Redfish.
 */
#include "tulk.cmd.blob.h"

#include <errno.h>
#include <string.h>

namespace {

using TULK::CMD::BLOB;

// Offsets count from the start of the packet, header included. The 48-byte ID at 12 ends at 60,
// where the fields of most ID-based sub-functions begin.
constexpr size_t kFunctionOffset = 8;
constexpr size_t kIdOffset = 12;

// Create
constexpr size_t kCreateHeader = 60;
// Follows the 368-byte HEADER: 60 + 368 = 428.
constexpr size_t kCreateIfNoneMatch = 428;
// Write
constexpr size_t kWriteIfMatch = 60;
constexpr size_t kWriteOffset = 124;
constexpr size_t kWriteLength = 128;
constexpr size_t kWriteNewETag = 132;
// A full chunk ends exactly at the end of the request: 196 + 3820 = 4016. Moving this offset up
// means lowering MAX_CHUNK.
constexpr size_t kWriteData = 196;
// Marks a write without a new ETag: 63 of these bytes, then the zero that Begin left in the last
// place.
constexpr uint8_t kNoETagFill = 0xFF;
// Read
constexpr size_t kReadOffset = 60;
constexpr size_t kReadLength = 64;
constexpr size_t kReadIfMatch = 68;
// Finalize, Delete
constexpr size_t kIfMatch = 60;
// Redfish
constexpr size_t kRedfishMode = 12;
constexpr size_t kRedfishReplyId = 16;
constexpr size_t kRedfishLength = 64;
// Holds either the inline request or the 48-byte ID of the request BLOB, as the mode says.
constexpr size_t kRedfishData = 68;
constexpr uint32_t kModeInline = 0;
constexpr uint32_t kModeBlob = 1;

// Replies
constexpr size_t kInfoLength = 12;
constexpr size_t kInfoHeader = 16;
constexpr size_t kReadCount = 12;
constexpr size_t kReadData = 16;
constexpr size_t kRedfishInBlob = 12;
constexpr size_t kRedfishInlineLength = 16;
constexpr size_t kRedfishInlineData = 20;

constexpr uint32_t kHeaderVersion = 2;

bool Empty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// Text fields of a header handed out always end within themselves.
void TerminateTexts(BLOB::HEADER* header)
{
    // The last byte is overwritten whatever it held, so a field that arrives completely full loses
    // its final character.
    header->ContentType[sizeof(header->ContentType) - 1] = '\0';
    header->ContentEncoding[sizeof(header->ContentEncoding) - 1] = '\0';
    header->ETag[sizeof(header->ETag) - 1] = '\0';
    header->Creator[sizeof(header->Creator) - 1] = '\0';
    header->Trailer[sizeof(header->Trailer) - 1] = '\0';
}

unsigned long Smaller(unsigned long a, unsigned long b)
{
    return a < b ? a : b;
}

} // namespace

namespace TULK {
namespace CMD {

void BLOB::ID::Init(const char* nameSpace, const char* key)
{
    PutText(reinterpret_cast<uint8_t*>(Namespace), sizeof(Namespace), nameSpace);
    PutText(reinterpret_cast<uint8_t*>(Key), sizeof(Key), key);
}

BLOB::BLOB(DLEX::Channel* channel) : COMMAND(channel, RequestBuffer, ResponseBuffer, RESPONSE_SIZE, TIMEOUT_MS, true)
{
    // Done once per object: Begin leaves the packet header alone, so later commands reuse it.
    Prepare(REQUEST_SIZE, COMMAND_NUMBER);
}

BLOB::~BLOB() = default;

void BLOB::DefaultHeader(HEADER* header)
{
    // The structure is copied whole into the packet, so no byte of it may be left unset.
    memset(header, 0, sizeof(*header));
    header->Version = kHeaderVersion;
    PutText(reinterpret_cast<uint8_t*>(header->ContentType), sizeof(header->ContentType), "application/json");
    PutText(reinterpret_cast<uint8_t*>(header->ContentEncoding), sizeof(header->ContentEncoding), "identity");
    PutText(reinterpret_cast<uint8_t*>(header->ETag), sizeof(header->ETag), "00000000");
    PutText(reinterpret_cast<uint8_t*>(header->Creator), sizeof(header->Creator), "vivadode");
    PutText(reinterpret_cast<uint8_t*>(header->Trailer), sizeof(header->Trailer), "none");
}

uint8_t* BLOB::Begin(SubFunction subFunction)
{
    // An object can run several commands, and fields of the previous one must not leak into this
    // one. Operations also rely on the zeros for fields they do not write.
    memset(RequestBuffer + sizeof(DLEXHDR), 0, REQUEST_SIZE - sizeof(DLEXHDR));
    RequestBuffer[kFunctionOffset] = subFunction;
    return RequestBuffer;
}

uint8_t* BLOB::Begin(SubFunction subFunction, const char* nameSpace, const char* key)
{
    uint8_t* request = Begin(subFunction);
    ID id;
    id.Init(nameSpace, key);
    memcpy(request + kIdOffset, &id, sizeof(id));
    return request;
}

bool BLOB::Refuse()
{
    // Nothing is sent. Because the status is not 0, Vsk::BLOB::GetRetCode reports this as a failed
    // transaction.
    TransactionStatus = EINVAL;
    return false;
}

// A reply that contradicts its request ends the operation as an incomplete transaction.
bool BLOB::Malformed()
{
    TransactionStatus = EPROTO;
    return false;
}

bool BLOB::Create(const char* nameSpace, const char* key, const HEADER* header, const char* ifNoneMatch)
{
    if (Empty(nameSpace) || Empty(key))
        return Refuse();
    uint8_t* request = Begin(SUB_CREATE, nameSpace, key);
    // Declared outside the branch because HEADER may point to it until the copy below.
    HEADER fallback;
    if (header == nullptr) {
        DefaultHeader(&fallback);
        header = &fallback;
    }
    memcpy(request + kCreateHeader, header, sizeof(HEADER));
    PutText(request + kCreateIfNoneMatch, CONDITION_SIZE, ifNoneMatch);
    return ExecuteCommand(0);
}

bool BLOB::Delete(const char* nameSpace, const char* key, const char* ifMatch)
{
    if (Empty(nameSpace) || Empty(key))
        return Refuse();
    uint8_t* request = Begin(SUB_DELETE, nameSpace, key);
    PutText(request + kIfMatch, CONDITION_SIZE, ifMatch);
    return ExecuteCommand(0);
}

bool BLOB::GetInfo(const char* nameSpace, const char* key, HEADER* header, unsigned long* dataLength)
{
    // Either result pointer may be null, but a call that wants neither is refused.
    if (Empty(nameSpace) || Empty(key) || (header == nullptr && dataLength == nullptr))
        return Refuse();
    Begin(SUB_GETINFO, nameSpace, key);
    if (!ExecuteCommand(0))
        return false;
    if (header != nullptr) {
        memcpy(header, ResponseBuffer + kInfoHeader, sizeof(HEADER));
        TerminateTexts(header);
    }
    if (dataLength != nullptr)
        *dataLength = GetU32(ResponseBuffer + kInfoLength);
    return true;
}

// Reads one chunk. A longer request is cut to MAX_CHUNK, so 5000 becomes 3820 and the caller must
// go on from COUNT. COUNT means something only when the result is true, as it is set before it is
// checked.
bool BLOB::Read(const char* nameSpace, const char* key, unsigned long offset, void* destination, unsigned long length,
                unsigned long* count, const char* ifMatch)
{
    if (Empty(nameSpace) || Empty(key) || destination == nullptr || count == nullptr)
        return Refuse();
    unsigned long asked = Smaller(length, MAX_CHUNK);
    uint8_t* request = Begin(SUB_READ, nameSpace, key);
    PutU32(request + kReadOffset, static_cast<uint32_t>(offset));
    PutU32(request + kReadLength, static_cast<uint32_t>(asked));
    PutText(request + kReadIfMatch, CONDITION_SIZE, ifMatch);
    if (!ExecuteCommand(0))
        return false;
    *count = GetU32(ResponseBuffer + kReadCount);
    // The count must fit both what was asked, which bounds the copy into DESTINATION, and what
    // really arrived.
    if (*count > asked || kReadData + *count > ReceivedSize())
        return Malformed();
    memcpy(destination, ResponseBuffer + kReadData, *count);
    return true;
}

// Asks for the length first, then fetches chunks: 10000 bytes take 3820, 3820 and 2360 if each
// comes back full. A shorter chunk is fine, as the position moves by the count received. After a
// failure midway DESTINATION has its full size but only part of the data.
bool BLOB::Read(const char* nameSpace, const char* key, ustl::vector<unsigned char>& destination, HEADER* header,
                const char* ifMatch)
{
    unsigned long length = 0;
    if (!GetInfo(nameSpace, key, header, &length))
        return false;
    if (length == 0) {
        destination.clear();
        return true;
    }
    // Checked before the resize, so a length from the reply cannot ask for more than 32 MiB of
    // memory.
    if (length > MAX_WHOLE_READ)
        return Refuse();
    destination.clear();
    destination.resize(length);
    for (unsigned long position = 0; position < length;) {
        unsigned long count = 0;
        if (!Read(nameSpace, key, position, destination.data() + position, Smaller(length - position, MAX_CHUNK),
                  &count, ifMatch))
            return false;
        // A chunk of nothing before the end would never finish the read.
        if (count == 0)
            return Malformed();
        position += count;
    }
    return true;
}

bool BLOB::Write(const char* nameSpace, const char* key, unsigned long offset, const void* data, unsigned long length,
                 const char* ifMatch, const char* newETag)
{
    // Too long a chunk is refused, not cut as in Read, because there is no count to tell the
    // caller how much was taken.
    if (Empty(nameSpace) || Empty(key) || data == nullptr || length > MAX_CHUNK)
        return Refuse();
    uint8_t* request = Begin(SUB_WRITE, nameSpace, key);
    PutText(request + kWriteIfMatch, CONDITION_SIZE, ifMatch);
    PutU32(request + kWriteOffset, static_cast<uint32_t>(offset));
    PutU32(request + kWriteLength, static_cast<uint32_t>(length));
    if (Empty(newETag))
        memset(request + kWriteNewETag, kNoETagFill, CONDITION_SIZE - 1);
    else
        PutText(request + kWriteNewETag, CONDITION_SIZE, newETag);
    memcpy(request + kWriteData, data, length);
    return ExecuteCommand(0);
}

bool BLOB::Write(const char* nameSpace, const char* key, const void* data, unsigned long length, const char* ifMatch,
                 const char* newETag)
{
    if (Empty(nameSpace) || Empty(key) || data == nullptr)
        return Refuse();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A length of 0 sends nothing and succeeds. When a chunk fails, those before it have already
    // been written and are not undone.
    for (unsigned long offset = 0; offset < length;) {
        unsigned long chunk = Smaller(length - offset, MAX_CHUNK);
        if (!Write(nameSpace, key, offset, bytes + offset, chunk, ifMatch, newETag))
            return false;
        offset += chunk;
    }
    return true;
}

bool BLOB::Finalize(const char* nameSpace, const char* key, const char* ifMatch)
{
    if (Empty(nameSpace) || Empty(key))
        return Refuse();
    uint8_t* request = Begin(SUB_FINALIZE, nameSpace, key);
    PutText(request + kIfMatch, CONDITION_SIZE, ifMatch);
    return ExecuteCommand(0);
}

bool BLOB::Redfish(const ID& replyBlob, const void* request, unsigned long length, const ID* requestBlob)
{
    if (Empty(replyBlob.Namespace) || Empty(replyBlob.Key))
        return Refuse();
    // With a request BLOB, REQUEST and LENGTH are ignored, so a length above MAX_CHUNK is no error
    // then.
    if (requestBlob == nullptr && (request == nullptr || length == 0 || length > MAX_CHUNK))
        return Refuse();
    uint8_t* packet = Begin(SUB_REDFISH);
    // The reply BLOB is named in each request, even if the reply then comes inline; ReplyInBlob
    // tells which it was.
    memcpy(packet + kRedfishReplyId, &replyBlob, sizeof(ID));
    if (requestBlob != nullptr) {
        PutU32(packet + kRedfishMode, kModeBlob);
        memcpy(packet + kRedfishData, requestBlob, sizeof(ID));
    } else {
        PutU32(packet + kRedfishMode, kModeInline);
        PutU32(packet + kRedfishLength, static_cast<uint32_t>(length));
        memcpy(packet + kRedfishData, request, length);
    }
    return ExecuteCommand(0);
}

bool BLOB::ReplyInBlob() const
{
    return GetU32(ResponseBuffer + kRedfishInBlob) != 0;
}

// DATA points into ResponseBuffer and lasts only until the next command or the end of the object.
// A received size of 120 allows at most 100 bytes after the 20 before them. On false neither
// output is touched.
bool BLOB::InlineReply(const uint8_t** data, unsigned long* length) const
{
    unsigned long claimed = GetU32(ResponseBuffer + kRedfishInlineLength);
    if (kRedfishInlineData + claimed > ReceivedSize())
        return false;
    *data = ResponseBuffer + kRedfishInlineData;
    *length = claimed;
    return true;
}

} // namespace CMD
} // namespace TULK
