// Management-processor commands: one request packet and one response buffer
// per command object, run over a channel with one reset-and-retry, keeping the
// channel's result (transaction status) apart from the management processor's
// own status word (command status).
#pragma once

#include <stdint.h>

#include "dlexapi.h"

namespace TULK {

// Firmware date record of the status reply, as received. Bytes 2-3, read as
// a u16: bits 1-5 day, 6-9 month, 10-15 year minus 1990.
struct DATE
{
    uint8_t Bytes[4];
};

class COMMAND
{
public:
    virtual ~COMMAND();

    // True when the exchange and the management processor both succeeded.
    // TIMEOUT in ms; 0 means the command's Timeout (0 there: the channel's own).
    bool ExecuteCommand(DLEX::Channel* channel, int timeout);
    bool ExecuteCommand(int timeout);
    virtual void CheckResponseForError();
    // Bytes of the last reply by its size field, at most the response buffer.
    uint32_t ReceivedSize() const;

    DLEX::Channel* pChannel;
    int32_t ResponseSize;
    DLEX::PACKET* Request;
    DLEX::PACKET* Response;
    int32_t TransactionStatus;
    uint32_t CommandStatus;
    int32_t Timeout;
    bool CheckStatus;
    bool ResetAndRetry;

protected:
    // The buffers are members of the command class, so they are filled only
    // once that class has built them: its constructor calls Prepare.
    COMMAND(DLEX::Channel* channel, void* request, void* response, int32_t responseSize, int32_t timeout,
            bool resetAndRetry);
    // Clears both buffers and writes the request header: size, command,
    // service 0, flags 0 (the sequence is written at each exchange).
    void Prepare(uint16_t requestSize, uint16_t command);

    uint8_t* RequestBytes() { return reinterpret_cast<uint8_t*>(Request); }
    const uint8_t* ResponseBytes() const { return reinterpret_cast<const uint8_t*>(Response); }

private:
    int Exchange(DLEX::Channel* channel, int timeout);
};

// Little-endian fields of request and reply buffers.
uint32_t GetU32(const uint8_t* at);
void PutU32(uint8_t* at, uint32_t value);
uint16_t GetU16(const uint8_t* at);
// TEXT (null: empty) cut to WIDTH - 1 characters, NUL-terminated, zero-filled.
void PutText(uint8_t* at, uint32_t width, const char* text);

} // namespace TULK

namespace Vsk {

// "NAME: Transaction failed (N)" or "NAME: Command failed (N)" at level 2.
void ReportFailure(const char* name, const TULK::COMMAND& command);

namespace detail {

// Runs CALL(channel) on a channel of purpose 0 of its own, with the library
// started for the length of the call; both end also when CALL throws.
template <typename Call>
auto WithOwnChannel(Call call) -> decltype(call(static_cast<DLEX::Channel*>(nullptr)))
{
    DlexInitialize(nullptr);
    struct Library
    {
        ~Library() { DlexTerminate(); }
    } library;
    struct OwnChannel
    {
        DLEX::Channel channel{0};
        ~OwnChannel() { channel.Close(); }
    } own;
    return call(&own.channel);
}

} // namespace detail
} // namespace Vsk
