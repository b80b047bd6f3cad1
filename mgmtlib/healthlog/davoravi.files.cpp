// Health-log operations of group 1: files and directories of the health
// log's store.
#include <algorithm>
#include <cstring>

#include "davoravi.h"
#include "davoravi.internal.h"

using namespace davoravi;

namespace {

// Carries out the file and directory operations on the health log's store. Small builders create a
// zeroed request and place a handle or a name in it; the exported functions add the remaining
// fields, run the exchange and pick the answer out of the reply. A handle from an open call goes
// with the later reads, writes, seeks, rewinds and the close, and the caller keeps it, since no
// state is held here between calls. Refused arguments and failed exchanges both give -1.
enum {
    OP_OPEN_FILE = 1,
    OP_CLOSE_FILE = 2,
    OP_READ_FILE = 3,
    OP_WRITE_FILE = 4,
    OP_SEEK_FILE = 5,
    OP_DELETE_FILE = 6,
    OP_OPEN_DIR = 7,
    OP_READ_DIR = 8,
    OP_CLOSE_DIR = 9,
    OP_CHANGE_DIR = 10,
    OP_GET_FILE_SIZE = 11,
    OP_REWIND_DIR = 12
};

// Request and reply offsets have separate names even where they agree. The reply's data area sets
// the chunk limit: 80 + 512 is 592, the full reply, so DAVORAVI_MAX_FILE_CHUNK can't grow without
// a larger reply.
enum {
    FILE_NAME_SIZE = 32,
    MODE_SIZE = 8,
    DIR_NAME_SIZE = 64,
    OFFSET_FILE_HANDLE = 20,
    OFFSET_FILE_NAME = 24,
    OFFSET_MODE = 60,
    OFFSET_LENGTH = 68,
    OFFSET_OFFSET = 72,
    OFFSET_ORIGIN = 76,
    OFFSET_DATA = 80,
    OFFSET_DIR_NAME = 16,
    OFFSET_DIR_HANDLE = 80,
    OFFSET_REPLY_FILE_HANDLE = 20,
    OFFSET_REPLY_LENGTH = 16,
    OFFSET_REPLY_SIZE = 68,
    OFFSET_REPLY_DATA = 80,
    OFFSET_REPLY_DIR_HANDLE = 80,
    OFFSET_REPLY_ENTRY_PRESENT = 84,
    OFFSET_REPLY_ENTRY = 88
};

const uint32_t LAST_ORIGIN = 2;

Request NewRequest(uint32_t operation)
{
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FILES, operation);
    return request;
}

Request FileRequest(uint32_t operation, uint32_t handle)
{
    Request request = NewRequest(operation);
    request.PutU32(OFFSET_FILE_HANDLE, handle);
    return request;
}

// PutName keeps at most 31 characters here, so a longer name is cut, not refused.
Request NamedRequest(uint32_t operation, const char* name)
{
    Request request = NewRequest(operation);
    request.PutName(OFFSET_FILE_NAME, FILE_NAME_SIZE, name);
    return request;
}

Request DirRequest(uint32_t operation, uint32_t handle)
{
    Request request = NewRequest(operation);
    request.PutU32(OFFSET_DIR_HANDLE, handle);
    return request;
}

// Here the limit is 63 characters, and the 64-byte field ends where the directory handle of the
// other operations begins.
Request DirNameRequest(uint32_t operation, const char* name)
{
    Request request = NewRequest(operation);
    request.PutName(OFFSET_DIR_NAME, DIR_NAME_SIZE, name);
    return request;
}

// For the operations whose reply is not read.
int SendOnly(const Request& request)
{
    Reply reply;
    // A 0 says only that a reply came back; the result word in it doesn't reach the caller.
    return ExecuteDavoraviRequest(&request, &reply) ? 0 : -1;
}

// The traces run before the null checks, and printing a null pointer through %s is undefined.
const char* Text(const char* s)
{
    return s != nullptr ? s : "";
}

} // namespace

extern "C" {

int OpenDavoraviFile(const char* pName, const char* pMode)
{
    DEBUG_LOG(LEVEL_TRACE, "OpenDavoraviFile: Name = \"%s\", Mode = \"%s\"\n", Text(pName), Text(pMode));
    if (pName == nullptr || pMode == nullptr)
        return InvalidParameter("OpenDavoraviFile");
    Request request = NamedRequest(OP_OPEN_FILE, pName);
    request.PutName(OFFSET_MODE, MODE_SIZE, pMode);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    int handle = static_cast<int>(reply.U32(OFFSET_REPLY_FILE_HANDLE));
    DEBUG_LOG(LEVEL_TRACE, "OpenDavoraviFile: ReturnCode = %d, Handle = %d\n", reply.Result(), handle);
    // A nonzero result word becomes -1, so its value shows up only in the trace above.
    return reply.Result() == 0 ? handle : -1;
}

int CloseDavoraviFile(uint32_t FileHandle)
{
    DEBUG_LOG(LEVEL_TRACE, "CloseDavoraviFile: Handle = %d\n", FileHandle);
    if (FileHandle == 0)
        return InvalidParameter("CloseDavoraviFile");
    Request request = FileRequest(OP_CLOSE_FILE, FileHandle);
    Reply reply;
    return ExecuteDavoraviRequest(&request, &reply) ? reply.Result() : -1;
}

long ReadDavoraviFile(uint32_t FileHandle, void* pBuffer, uint32_t Length)
{
    DEBUG_LOG(LEVEL_TRACE, "ReadDavoraviFile: Handle = %d, pBuffer = %p, Length = %d\n", FileHandle, pBuffer, Length);
    if (FileHandle == 0 || pBuffer == nullptr || Length == 0)
        return InvalidParameter("ReadDavoraviFile");
    // One call moves at most 512 bytes: a Length of 2000 asks for 512, and the caller repeats the
    // call for the rest.
    uint32_t asked = std::min<uint32_t>(Length, DAVORAVI_MAX_FILE_CHUNK);
    Request request = FileRequest(OP_READ_FILE, FileHandle);
    request.PutU32(OFFSET_LENGTH, asked);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    // Never more than was asked for, whatever the reply claims.
    uint32_t actual = std::min(reply.U32(OFFSET_REPLY_LENGTH), asked);
    // Bounded by asked, the copy stays inside both the caller's Length bytes and the 512 bytes
    // that the reply has from offset 80 on.
    std::memcpy(pBuffer, reply.Bytes + OFFSET_REPLY_DATA, actual);
    DEBUG_LOG(LEVEL_TRACE, "ReadDavoraviFile: ActualLength = %d\n", actual);
    return static_cast<long>(actual);
}

long WriteDavoraviFile(uint32_t FileHandle, const void* pData, uint32_t Length)
{
    DEBUG_LOG(LEVEL_TRACE, "WriteDavoraviFile: Handle = %d, pBuffer = %p, Length = %d\n", FileHandle, pData, Length);
    if (FileHandle == 0 || pData == nullptr || Length == 0)
        return InvalidParameter("WriteDavoraviFile");
    // Longer data is sent in part: 1200 bytes take three calls of 512, 512 and 176 when each is
    // written in full. The caller must advance by the returned count.
    uint32_t sent = std::min<uint32_t>(Length, DAVORAVI_MAX_FILE_CHUNK);
    Request request = FileRequest(OP_WRITE_FILE, FileHandle);
    request.PutU32(OFFSET_LENGTH, sent);
    request.PutBytes(OFFSET_DATA, pData, sent);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    uint32_t written = reply.U32(OFFSET_REPLY_LENGTH);
    DEBUG_LOG(LEVEL_TRACE, "WriteDavoraviFile: ActualLength = %d\n", written);
    return static_cast<long>(written);
}

long SeekDavoraviFile(uint32_t FileHandle, long Offset, uint32_t Origin)
{
    DEBUG_LOG(LEVEL_TRACE, "SeekDavoraviFile: Handle = %d, Offset = %ld, Origin = %d\n", FileHandle, Offset, Origin);
    if (FileHandle == 0 || Origin > LAST_ORIGIN)
        return InvalidParameter("SeekDavoraviFile");
    Request request = FileRequest(OP_SEEK_FILE, FileHandle);
    // A long may be 64 bits wide, and only its low 32 bits go out; an Offset of -10 is sent as
    // FFFFFFF6, its two's complement form.
    request.PutU32(OFFSET_OFFSET, static_cast<uint32_t>(static_cast<unsigned long>(Offset)));
    request.PutU32(OFFSET_ORIGIN, Origin);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    // The result word is passed on as a signed number, so a -1 in the reply looks the same as a
    // failed exchange.
    long returned = static_cast<long>(reply.Result());
    DEBUG_LOG(LEVEL_TRACE, "SeekDavoraviFile: Returned = %ld\n", returned);
    return returned;
}

int DeleteDavoraviFile(const char* pName)
{
    DEBUG_LOG(LEVEL_TRACE, "DeleteDavoraviFile: Name = \"%s\"\n", Text(pName));
    if (pName == nullptr)
        return InvalidParameter("DeleteDavoraviFile");
    Request request = NamedRequest(OP_DELETE_FILE, pName);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    DEBUG_LOG(LEVEL_TRACE, "DeleteDavoraviFile: Result = %d\n", reply.Result());
    return reply.Result();
}

long GetDavoraviFileSize(const char* pName)
{
    DEBUG_LOG(LEVEL_TRACE, "GetDavoraviFileSize: Name = \"%s\"\n", Text(pName));
    if (pName == nullptr)
        return InvalidParameter("GetDavoraviFileSize");
    Request request = NamedRequest(OP_GET_FILE_SIZE, pName);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    // The size field is read only after a zero result; with another result the caller gets -1 and
    // the code goes to the trace.
    if (reply.Result() != 0) {
        DEBUG_LOG(LEVEL_TRACE, "GetDavoraviFileSize: Result = %d\n", reply.Result());
        return -1;
    }
    long size = static_cast<long>(reply.U32(OFFSET_REPLY_SIZE));
    DEBUG_LOG(LEVEL_TRACE, "GetDavoraviFileSize: Size = %ld\n", size);
    return size;
}

int OpenDavoraviDir(const char* pName)
{
    DEBUG_LOG(LEVEL_TRACE, "OpenDavoraviDir: Name = \"%s\"\n", Text(pName));
    if (pName == nullptr)
        return InvalidParameter("OpenDavoraviDir");
    Request request = DirNameRequest(OP_OPEN_DIR, pName);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    // A 0 handle in the reply is returned as it is; the directory calls that take a handle refuse
    // it.
    int handle = static_cast<int>(reply.U32(OFFSET_REPLY_DIR_HANDLE));
    DEBUG_LOG(LEVEL_TRACE, "OpenDavoraviDir: Handle = %d\n", handle);
    return handle;
}

int ReadDavoraviDir(uint32_t DirHandle, DAVORAVI_DIR_ENTRY* pEntry)
{
    DEBUG_LOG(LEVEL_TRACE, "ReadDavoraviDir: Handle = %d, pEntry = %p\n", DirHandle, static_cast<void*>(pEntry));
    if (DirHandle == 0 || pEntry == nullptr)
        return InvalidParameter("ReadDavoraviDir");
    Request request = DirRequest(OP_READ_DIR, DirHandle);
    Reply reply;
    if (!ExecuteDavoraviRequest(&request, &reply))
        return -1;
    // The entry is copied before the presence word is tested, so the caller's entry is overwritten
    // even when the listing has ended.
    std::memcpy(pEntry->Bytes, reply.Bytes + OFFSET_REPLY_ENTRY, sizeof(pEntry->Bytes));
    // A zero presence word outranks the result word and ends the listing with -3, which differs
    // from the -1 of a failed exchange.
    int result = reply.U32(OFFSET_REPLY_ENTRY_PRESENT) == 0 ? DAVORAVI_DIR_EXHAUSTED : reply.Result();
    // The length byte may claim more than the entry holds.
    int nameLength = std::min<int>(pEntry->Bytes[7], DAVORAVI_DIR_ENTRY_SIZE - 8);
    // The name has no NUL, so the precision bounds the print; a length byte of 200 is cut to 72 -
    // 8 = 64 characters.
    DEBUG_LOG(LEVEL_TRACE, "ReadDavoraviDir: ReturnCode = %d, Name = \"%.*s\"\n", result, nameLength,
              reinterpret_cast<const char*>(pEntry->Bytes + 8));
    return result;
}

int RewindDavoraviDir(uint32_t DirHandle)
{
    DEBUG_LOG(LEVEL_TRACE, "RewindDavoraviDir: Handle = %d\n", DirHandle);
    if (DirHandle == 0)
        return InvalidParameter("RewindDavoraviDir");
    return SendOnly(DirRequest(OP_REWIND_DIR, DirHandle));
}

int CloseDavoraviDir(uint32_t DirHandle)
{
    DEBUG_LOG(LEVEL_TRACE, "CloseDavoraviDir: Handle = %d\n", DirHandle);
    if (DirHandle == 0)
        return InvalidParameter("CloseDavoraviDir");
    return SendOnly(DirRequest(OP_CLOSE_DIR, DirHandle));
}

int ChangeDavoraviDir(const char* pName)
{
    DEBUG_LOG(LEVEL_TRACE, "ChangeDavoraviDir: Name = \"%s\"\n", Text(pName));
    if (pName == nullptr)
        return InvalidParameter("ChangeDavoraviDir");
    // The 0 returned here means that the request was answered, not that the directory was changed.
    return SendOnly(DirNameRequest(OP_CHANGE_DIR, pName));
}

} // extern "C"
