// The Redfish exchange over the BLOB store: small requests and replies travel
// inside the command, larger ones through temporary "volatile" BLOBs that the
// exchange always tries to remove again.
#include <string.h>

#include "tulk.cmd.blob.h"
#include "debuglog.internal.h"

namespace {

const char* const kVolatile = "volatile";
constexpr size_t kNameSize = 32;

// The temporary BLOBs of one exchange, by name; an empty name is none.
struct TemporaryBlobs
{
    char request[kNameSize] = {};
    char reply[kNameSize] = {};
};

// Puts the request into a fresh request BLOB; 0 or the failing step's result.
uint32_t StoreRequest(DLEX::Channel* channel, const void* request, unsigned long length, TemporaryBlobs& blobs)
{
    Vsk::BLOB::GetRandomName(blobs.request);
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Redfish: Creating request data BLOB: %s\n", blobs.request);
    uint32_t result = Vsk::BLOB::Create(channel, kVolatile, blobs.request, nullptr, nullptr);
    if (result != 0) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Can't create request data BLOB\n");
        blobs.request[0] = '\0';
        return result;
    }
    result = Vsk::BLOB::Write(channel, kVolatile, blobs.request, request, length, nullptr, nullptr);
    if (result != 0)
        DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Can't write request data BLOB\n");
    return result;
}

// Takes the reply in, from the command or from the reply BLOB.
uint32_t TakeReply(DLEX::Channel* channel, TULK::CMD::BLOB& command, TemporaryBlobs& blobs,
                   ustl::vector<unsigned char>& reply)
{
    if (command.ReplyInBlob()) {
        uint32_t result = Vsk::BLOB::Read(channel, kVolatile, blobs.reply, reply, nullptr, nullptr);
        if (result != 0) {
            DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Can't read response data BLOB\n");
            reply.clear();
            return result;
        }
    } else {
        blobs.reply[0] = '\0'; // nothing was stored
        const uint8_t* data = nullptr;
        unsigned long length = 0;
        if (!command.InlineReply(&data, &length)) {
            DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Inline response runs past its packet\n");
            return Vsk::BLOB::RESULT_TRANSACTION_FAILED;
        }
        reply.resize(length);
        if (length > 0) // an empty vector has no storage to copy into
            memcpy(reply.data(), data, length);
    }
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Redfish: Received %lu byte response\n",
              static_cast<unsigned long>(reply.size()));
    return 0;
}

void RemoveTemporaryBlobs(DLEX::Channel* channel, const TemporaryBlobs& blobs)
{
    if (blobs.request[0] != '\0' && Vsk::BLOB::Delete(channel, kVolatile, blobs.request, nullptr) != 0)
        DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Can't delete request data BLOB\n");
    if (blobs.reply[0] != '\0' && Vsk::BLOB::Delete(channel, kVolatile, blobs.reply, nullptr) != 0)
        DEBUG_LOG(LEVEL_ERROR, "Vsk::BLOB::Redfish: Can't delete response data BLOB\n");
}

uint32_t Exchange(DLEX::Channel* channel, const void* request, unsigned long length, TemporaryBlobs& blobs,
                  ustl::vector<unsigned char>& reply)
{
    TULK::CMD::BLOB command(channel);
    Vsk::BLOB::GetRandomName(blobs.reply);
    TULK::CMD::BLOB::ID replyId;
    replyId.Init(kVolatile, blobs.reply);
    TULK::CMD::BLOB::ID requestId;
    const TULK::CMD::BLOB::ID* requestBlob = nullptr;
    if (length > TULK::CMD::BLOB::MAX_CHUNK) {
        uint32_t result = StoreRequest(channel, request, length, blobs);
        if (result != 0)
            return result;
        requestId.Init(kVolatile, blobs.request);
        requestBlob = &requestId;
    }
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Redfish: Sending request to Vsk\n");
    if (!command.Redfish(replyId, request, length, requestBlob)) {
        Vsk::ReportFailure("Vsk::BLOB::Redfish", command);
        return Vsk::BLOB::GetRetCode(command);
    }
    return TakeReply(channel, command, blobs, reply);
}

} // namespace

namespace Vsk {
namespace BLOB {

uint32_t Redfish(DLEX::Channel* channel, const void* request, unsigned long length, ustl::vector<unsigned char>& reply)
{
    if (channel == nullptr || request == nullptr || length == 0)
        return RESULT_BAD_ARGUMENT;
    reply.clear();
    TemporaryBlobs blobs;
    uint32_t result = Exchange(channel, request, length, blobs, reply);
    if (result != 0)
        reply.clear();
    RemoveTemporaryBlobs(channel, blobs);
    return result;
}

} // namespace BLOB
} // namespace Vsk
