/*
 * Carries out one request and reply exchange for the command classes and keeps its outcome in
 * TransactionStatus and CommandStatus. A derived constructor hands over its buffers and then calls
 * Prepare; after that ExecuteCommand can be called repeatedly, because each exchange clears the
 * reply and renews the sequence number. The field helpers work byte by byte, so they depend on
 * neither alignment nor the byte order of the host.
 */
#include "tulk.command.h"

#include <errno.h>
#include <string.h>

#include "debuglog.internal.h"
#include "dlexapi.internal.h"

namespace {

// "Not run yet": the status a command has before its first exchange.
constexpr int32_t kNotRun = EILSEQ;

// Error reply, denied access and missing devices: a reset cannot help.
bool Retriable(int result)
{
    return result != 0 && result != ENOEXEC && result != EACCES && result != ENODEV;
}

constexpr int kResetSeconds = 60;

} // namespace

namespace TULK {

// Only stores the buffer addresses: the derived class's arrays do not exist yet while this runs.
COMMAND::COMMAND(DLEX::Channel* channel, void* request, void* response, int32_t responseSize, int32_t timeout,
                 bool resetAndRetry)
    : pChannel(channel)
    , ResponseSize(responseSize)
    , Request(static_cast<DLEX::PACKET*>(request))
    , Response(static_cast<DLEX::PACKET*>(response))
    , TransactionStatus(kNotRun)
    , CommandStatus(0)
    , Timeout(timeout)
    , CheckStatus(true)
    , ResetAndRetry(resetAndRetry)
{}

void COMMAND::Prepare(uint16_t requestSize, uint16_t command)
{
    memset(Request, 0, requestSize);
    memset(Response, 0, static_cast<size_t>(ResponseSize));
    Request->Header.Size = requestSize;
    Request->Header.Command = command;
}

COMMAND::~COMMAND() = default;

void COMMAND::CheckResponseForError()
{
    // With CheckStatus off, CommandStatus keeps the 0 that ExecuteCommand has just set, so the
    // exchange alone decides success.
    if (CheckStatus)
        CommandStatus = GetU32(ResponseBytes() + 8);
}

uint32_t COMMAND::ReceivedSize() const
{
    uint32_t size = GetU16(ResponseBytes()) & DLEX_SIZE_MASK;
    uint32_t capacity = static_cast<uint32_t>(ResponseSize);
    // The size field comes from the other side, so it is capped: a claim of 3000 for a 2088-byte
    // buffer gives 2088.
    return size < capacity ? size : capacity;
}

int COMMAND::Exchange(DLEX::Channel* channel, int timeout)
{
    // No byte of an earlier reply may pass for part of this one.
    memset(Response, 0, static_cast<size_t>(ResponseSize));
    DLEX::Channel::UpdateSequenceNumber(Request);
    channel->Status = DlexPacketExchangeSpecifyTimeout(channel->hChannel, Request, Response,
                                                       static_cast<uint32_t>(ResponseSize), timeout);
    return channel->Status;
}

bool COMMAND::ExecuteCommand(DLEX::Channel* channel, int timeout)
{
    // Bad arguments end here with EINVAL, before the channel is used.
    if (channel == nullptr || Request == nullptr || Response == nullptr || ResponseSize < 8 || timeout < 0) {
        TransactionStatus = EINVAL;
        return false;
    }
    // A channel without a handle gives the same status as a command that was never run.
    if (channel->hChannel == nullptr) {
        TransactionStatus = kNotRun;
        return false;
    }
    if (timeout == 0)
        timeout = Timeout;
    int result = Exchange(channel, timeout);
    if (Retriable(result) && ResetAndRetry) {
        // If the reset fails, result keeps the error of the first exchange, while channel->Status
        // shows that of the reset.
        channel->Status = DlexResetAndVerify(channel->hChannel, kResetSeconds);
        if (channel->Status == 0)
            result = Exchange(channel, Timeout);
        // Its whole budget spent without an answer; a refusal is one.
        if (Retriable(result) && !channel->hChannel->PrepareRefused)
            dlexinternal::NoteUnanswered();
    }
    TransactionStatus = result;
    if (TransactionStatus == 0) {
        // Cleared first because CheckResponseForError may leave it alone, and an earlier run's
        // status would then count for this one. After a failed exchange it is not updated, so
        // TransactionStatus has to be looked at first.
        CommandStatus = 0;
        CheckResponseForError();
    }
    return TransactionStatus == 0 && CommandStatus == 0;
}

bool COMMAND::ExecuteCommand(int timeout)
{
    return ExecuteCommand(pChannel, timeout);
}

uint32_t GetU32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16)
           | (static_cast<uint32_t>(at[3]) << 24);
}

void PutU32(uint8_t* at, uint32_t value)
{
    // Lowest byte first: 0x129 is written as 29 01 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t GetU16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void PutText(uint8_t* at, uint32_t width, const char* text)
{
    // Clearing the whole field supplies the closing NUL and removes the rest of a longer earlier
    // text.
    memset(at, 0, width);
    // With a width of 0, width - 1 below would wrap to the largest unsigned value.
    if (text == nullptr || width == 0)
        return;
    size_t n = strnlen(text, width - 1);
    memcpy(at, text, n);
}

} // namespace TULK

namespace Vsk {

void ReportFailure(const char* name, const TULK::COMMAND& command)
{
    if (!_DebugPrintEnabled(LEVEL_ERROR))
        return;
    // A transaction error takes precedence, as the command status then belongs to no current
    // reply. If both are 0, the line reads "Transaction failed (0)".
    bool transaction = command.TransactionStatus != 0 || command.CommandStatus == 0;
    unsigned long value = transaction ? static_cast<unsigned long>(static_cast<uint32_t>(command.TransactionStatus))
                                      : static_cast<unsigned long>(command.CommandStatus);
    _DebugPrint("%s: %s failed (%lu)\n", name, transaction ? "Transaction" : "Command", value);
}

} // namespace Vsk
