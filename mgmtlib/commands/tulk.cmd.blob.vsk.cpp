// The Vsk::BLOB functions: argument check, one command object per call, the
// debug-log lines and the result code.
#include <stdlib.h>

#include "tulk.cmd.blob.h"
#include "debuglog.internal.h"

namespace {

bool Empty(const char* text)
{
    return text == nullptr || text[0] == '\0';
}

// Runs before the log lines, which print both names with %s and so need them to be non-null.
bool MissingTarget(DLEX::Channel* channel, const char* nameSpace, const char* key)
{
    return channel == nullptr || Empty(nameSpace) || Empty(key);
}

// For log lines only, since %s must not get a null pointer. The command still receives the
// original pointer.
const char* Shown(const char* text)
{
    return text != nullptr ? text : "";
}

// Called only after a command method returned false; logs the failure and turns the command's two
// status fields into one result.
uint32_t Failed(const char* name, const TULK::CMD::BLOB& command)
{
    Vsk::ReportFailure(name, command);
    return Vsk::BLOB::GetRetCode(command);
}

// With its NUL, a name exactly fills the 32-byte Key of an ID, so it is never cut there.
constexpr int kNameLength = 31;
constexpr int kLetters = 26;

} // namespace

namespace Vsk {
namespace BLOB {

// The transaction status comes first, since without a completed exchange there is no answer whose
// command status could count. A refused argument (22) thus gives 0xFFFF, while status 0 with
// command status 5 gives 5.
uint32_t GetRetCode(const TULK::CMD::BLOB& command)
{
    return command.TransactionStatus != 0 ? static_cast<uint32_t>(RESULT_TRANSACTION_FAILED) : command.CommandStatus;
}

void GetRandomName(char* name)
{
    // The remainder is 0 to 25, so 27 gives 1 and the letter B.
    for (int i = 0; i < kNameLength; ++i)
        name[i] = static_cast<char>('A' + rand() % kLetters);
    name[kNameLength] = '\0';
}

ustl::better_string<char> GetRandomName()
{
    char name[kNameLength + 1];
    GetRandomName(name);
    return ustl::better_string<char>(name);
}

// A null HEADER is allowed and makes the command send its default one.
uint32_t Create(DLEX::Channel* channel, const char* nameSpace, const char* key, const TULK::CMD::BLOB::HEADER* header,
                const char* ifNoneMatch)
{
    if (MissingTarget(channel, nameSpace, key))
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Create: %s:%s (ifNoneMatch = \"%s\")\n", nameSpace, key, Shown(ifNoneMatch));
    // The object holds both packet buffers, a little over 8000 bytes on the stack, for the length
    // of the call.
    TULK::CMD::BLOB command(channel);
    if (!command.Create(nameSpace, key, header, ifNoneMatch))
        return Failed("Vsk::BLOB::Create", command);
    return RESULT_OK;
}

// The condition is passed on as given; a null IFMATCH is merely logged as an empty text.
uint32_t Delete(DLEX::Channel* channel, const char* nameSpace, const char* key, const char* ifMatch)
{
    if (MissingTarget(channel, nameSpace, key))
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Delete: %s:%s (ifMatch = \"%s\")\n", nameSpace, key, Shown(ifMatch));
    TULK::CMD::BLOB command(channel);
    if (!command.Delete(nameSpace, key, ifMatch))
        return Failed("Vsk::BLOB::Delete", command);
    return RESULT_OK;
}

// Header and length may each be null. If both are, the check here lets the call through and the
// command refuses it, so the result is 0xFFFF and not 2.
uint32_t GetInfo(DLEX::Channel* channel, const char* nameSpace, const char* key, TULK::CMD::BLOB::HEADER* header,
                 unsigned long* dataLength)
{
    if (MissingTarget(channel, nameSpace, key))
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::GetInfo: %s:%s\n", nameSpace, key);
    TULK::CMD::BLOB command(channel);
    if (!command.GetInfo(nameSpace, key, header, dataLength))
        return Failed("Vsk::BLOB::GetInfo", command);
    // The outputs are logged only after success, when the command has filled them and ended the
    // ETag with a NUL.
    if (header != nullptr)
        DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::GetInfo: ETag = \"%s\"\n", header->ETag);
    if (dataLength != nullptr)
        DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::GetInfo: DataLength = %ul\n", static_cast<unsigned>(*dataLength));
    return RESULT_OK;
}

// After a failure DATA may hold old or partly read contents, so callers must go by the result;
// Redfish clears its reply for this reason.
uint32_t Read(DLEX::Channel* channel, const char* nameSpace, const char* key, ustl::vector<unsigned char>& data,
              TULK::CMD::BLOB::HEADER* header, const char* ifMatch)
{
    if (MissingTarget(channel, nameSpace, key))
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Read: %s:%s (ifMatch = \"%s\")\n", nameSpace, key, Shown(ifMatch));
    // This one object carries out the length query and all the chunk reads.
    TULK::CMD::BLOB command(channel);
    if (!command.Read(nameSpace, key, data, header, ifMatch))
        return Failed("Vsk::BLOB::Read", command);
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Read: Read %lu bytes\n", static_cast<unsigned long>(data.size()));
    if (header != nullptr)
        DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Read: ETag = \"%s\"\n", header->ETag);
    return RESULT_OK;
}

uint32_t Write(DLEX::Channel* channel, const char* nameSpace, const char* key, const void* data, unsigned long length,
               const char* ifMatch, const char* newETag)
{
    // Null data is refused even with length 0. Non-null data with length 0 returns success without
    // any exchange.
    if (MissingTarget(channel, nameSpace, key) || data == nullptr)
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Write: %s:%s (ifMatch = \"%s\")\n", nameSpace, key, Shown(ifMatch));
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Write: pData = %p, dataLength = %ul, newETag = \"%s\"\n", data,
              static_cast<unsigned>(length), Shown(newETag));
    TULK::CMD::BLOB command(channel);
    // Splits the data into chunks as needed, so LENGTH may exceed MAX_CHUNK here.
    if (!command.Write(nameSpace, key, data, length, ifMatch, newETag))
        return Failed("Vsk::BLOB::Write", command);
    return RESULT_OK;
}

uint32_t Finalize(DLEX::Channel* channel, const char* nameSpace, const char* key, const char* ifMatch)
{
    if (MissingTarget(channel, nameSpace, key))
        return RESULT_BAD_ARGUMENT;
    DEBUG_LOG(LEVEL_DETAIL, "Vsk::BLOB::Finalize: %s:%s (ifMatch = \"%s\")\n", nameSpace, key, Shown(ifMatch));
    TULK::CMD::BLOB command(channel);
    // A single exchange that carries no data, just the ID and the condition.
    if (!command.Finalize(nameSpace, key, ifMatch))
        return Failed("Vsk::BLOB::Finalize", command);
    return RESULT_OK;
}

} // namespace BLOB
} // namespace Vsk
