/*
 * Downloads a repository file from the management processor chunk by chunk into a local file.
 * GetFileFromRepo reuses one command object in a loop: it sets the request for the next offset,
 * runs the exchange and lets TakeChunk check the reply, append the bytes and choose between asking
 * again, finishing and failing. The running total is both the number of bytes written and the next
 * offset to ask for. Once the loop has started, each failure leaves through AbortDownload, which
 * closes the file and sends the reset request.
 */
#include "tulk.cmd.getoem.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "dlexapi.clock.h"
#include "debuglog.internal.h"

namespace {

constexpr size_t kFunctionOffset = 8;
constexpr size_t kFileOffset = 16;
constexpr size_t kNameOffset = 24;
// The reply carries its byte count at the offset where the request carries the name.
constexpr size_t kCountOffset = 24;
// 40 plus a full chunk of 2048 bytes is 2088, exactly RESPONSE_SIZE.
constexpr size_t kDataOffset = 40;

// An empty answer before the first byte is asked again this often, this far apart.
constexpr int kEmptyAnswerLimit = 3;
constexpr uint32_t kEmptyAnswerPauseMs = 1000;

const char* const kName = "Vsk::GetFileFromRepo";

const char* Shown(const char* text)
{
    return text != nullptr ? text : "";
}

// The local file of a download, opened on the first chunk.
class LocalFile
{
public:
    // The result of this close is lost, so the success path calls Close itself first.
    ~LocalFile() { Close(); }
    bool Open(const char* path)
    {
        // Does not release a descriptor already held; the caller checks IsOpen first.
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    bool IsOpen() const { return fd_ >= 0; }
    bool Append(const uint8_t* data, size_t size)
    {
        // write may take fewer bytes than offered, so the rest is offered again; a size of 0
        // succeeds without a write.
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            // Counting a return of 0 as failure keeps the loop from spinning without progress.
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    bool Close()
    {
        if (fd_ < 0)
            return true;
        int rc = ::close(fd_);
        // Cleared even when close failed, so a later Close or the destructor does nothing and
        // cannot hit a reused descriptor number.
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_ = -1;
};

// Ends a failed download: the management processor forgets the transfer
// (offset 0, no name); what was written stays.
char AbortDownload(DLEX::Channel* channel, TULK::CMD::GetOEM& command, LocalFile& file)
{
    file.Close();
    command.ResetAndRetry = false;
    command.SetFileRequest(0, nullptr);
    // A failure here is only logged: the download has failed already and the result is 1 either
    // way.
    if (!command.ExecuteCommand(channel, 0))
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Reseting the file transfer request failed\n");
    return 1;
}

// What the download does after one chunk reply.
enum class Next { Ask, Done, Fail };

Next TakeChunk(TULK::CMD::GetOEM& command, const char* name, const char* path, LocalFile& file, uint64_t& total,
               int& emptyAnswers)
{
    // Opening waits for the first successful exchange, so a refused first request leaves an
    // existing local file as it was.
    if (!file.IsOpen() && !file.Open(path)) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Can't create %s (%d)\n", Shown(path), errno);
        return Next::Fail;
    }
    uint32_t count = command.ChunkCount();
    if (count > TULK::CMD::GetOEM::MAX_CHUNK) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Reply claims %u bytes, more than %d\n", count,
                  TULK::CMD::GetOEM::MAX_CHUNK);
        return Next::Fail;
    }
    // The buffer was cleared before the exchange: bytes claimed past the
    // reply would be zeros the management processor never sent.
    uint32_t received = command.ReceivedSize();
    // A claim of 100 bytes needs a packet of at least 140.
    if (kDataOffset + count > received) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Reply claims %u bytes in a %u-byte packet\n", count, received);
        return Next::Fail;
    }
    // Only an empty answer before the first byte is repeated. The first two each cost a pause of
    // one second, the third fails the download. Since total stays 0, the same offset is asked
    // again.
    if (count == 0 && total == 0) {
        if (++emptyAnswers >= kEmptyAnswerLimit) {
            DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: %s stayed empty after %d requests\n", Shown(name),
                      emptyAnswers);
            return Next::Fail;
        }
        dlexclock::SleepMilliseconds(kEmptyAnswerPauseMs);
        return Next::Ask;
    }
    if (!file.Append(command.ChunkData(), count)) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Can't write %s (%d)\n", Shown(path), errno);
        return Next::Fail;
    }
    total += count;
    // A full chunk means more may follow, a shorter one ends the file. 5000 bytes arrive as 2048,
    // 2048 and 904; 4096 bytes need a third request, whose count of 0 writes nothing and ends the
    // loop.
    return count == TULK::CMD::GetOEM::MAX_CHUNK ? Next::Ask : Next::Done;
}

} // namespace

namespace TULK {
namespace CMD {

GetOEM::GetOEM(DLEX::Channel* channel) : COMMAND(channel, RequestBuffer, ResponseBuffer, RESPONSE_SIZE, 0, false)
{
    Prepare(REQUEST_SIZE, COMMAND_NUMBER);
}

GetOEM::~GetOEM() = default;

void GetOEM::SetFileRequest(uint32_t offset, const char* name)
{
    // Only these three fields change between chunks; the header written by Prepare stays valid, so
    // one object serves the whole download.
    PutU32(RequestBuffer + kFunctionOffset, READ_REPOSITORY);
    PutU32(RequestBuffer + kFileOffset, offset);
    PutText(RequestBuffer + kNameOffset, NAME_SIZE, name);
}

uint32_t GetOEM::ChunkCount() const
{
    return GetU32(ResponseBuffer + kCountOffset);
}

const uint8_t* GetOEM::ChunkData() const
{
    return ResponseBuffer + kDataOffset;
}

} // namespace CMD
} // namespace TULK

namespace Vsk {

char GetFileFromRepo(DLEX::Channel* channel, const char* name, const char* path)
{
    // The lambda calls this function again with a channel that is not null, so the recursion goes
    // one level deep.
    if (channel == nullptr)
        return detail::WithOwnChannel([&](DLEX::Channel* own) { return GetFileFromRepo(own, name, path); });
    TULK::CMD::GetOEM command;
    LocalFile file;
    uint64_t total = 0;
    int emptyAnswers = 0;
    for (;;) {
        command.ResetAndRetry = false;
        command.SetFileRequest(static_cast<uint32_t>(total), name);
        if (!command.ExecuteCommand(channel, 0)) {
            // Must come before AbortDownload, which runs the same command object again and
            // overwrites its status fields.
            ReportFailure(kName, command);
            return AbortDownload(channel, command, file);
        }
        Next next = TakeChunk(command, name, path, file, total, emptyAnswers);
        if (next == Next::Fail)
            return AbortDownload(channel, command, file);
        if (next == Next::Done)
            break;
    }
    // Some file systems report a failed write only at close, so success is not returned before
    // this has been checked.
    if (!file.Close()) {
        DEBUG_LOG(LEVEL_ERROR, "Vsk::GetFileFromRepo: Can't write %s (%d)\n", Shown(path), errno);
        return AbortDownload(channel, command, file);
    }
    return 0;
}

} // namespace Vsk
