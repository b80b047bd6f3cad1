// Health-log operations of group 2: classes, feeders, descriptors, filters
// and records.
#include <cstring>

#include "davoravi.h"
#include "davoravi.internal.h"

using namespace davoravi;

namespace {

// Carries out the feeder operations of the health-log client. A class name is turned into a class
// number, a feeder is registered under that number, and the handle it gets then goes with
// descriptors, codes, filters and records. The exported functions trace their arguments, refuse
// bad ones locally with -1, fill a zeroed request at fixed offsets and return what Send makes of
// the reply. No state is kept here between calls, so the caller holds class number and handle and
// must register before describing or logging.
enum {
    OP_REGISTER = 1,
    OP_UNREGISTER = 2,
    OP_SET_CODE = 3,
    OP_DESCRIBE = 4,
    OP_SET_FILTER = 5,
    OP_LOG_DATA = 6,
    OP_LOG_DATA_ARRAY = 7,
    OP_LOG_DATA_FIELD = 8,
    OP_LOG_DATA_INSTANCE = 9,
    OP_LOG_DATA_STATIC = 11,
    OP_ALLOCATE_CLASS = 13
};

// The operations lay out the bytes from 16 on in their own ways, so equal offsets are no clash:
// byte 20 is the descriptor kind, the filter type or the data size. Two limits follow from the
// 1008-byte request: 32 + 976 bytes of data and 28 + 4 * 245 bytes of filter both end exactly at
// 1008.
enum {
    NAME_SIZE = 32,
    OFFSET_NAME = 16,
    OFFSET_CLASS = 48,
    OFFSET_FLAGS = 52,
    OFFSET_RECORD_SIZE = 56,
    OFFSET_RECORD_COUNT = 60,
    OFFSET_HANDLE = 16,
    OFFSET_KIND = 20,
    OFFSET_LIST_SIZE = 24,
    OFFSET_LIST = 28,
    OFFSET_CODE = 28,
    OFFSET_FILTER_TYPE = 20,
    OFFSET_FILTER_COUNT = 24,
    OFFSET_FILTER = 28,
    OFFSET_DATA_SIZE = 20,
    OFFSET_INSTANCE = 24,
    OFFSET_FIELD = 28,
    OFFSET_DATA = 32,
    OFFSET_CLASS_NAME = 20,
    OFFSET_REPLY_HANDLE = 12
};

enum { KIND_CLASS = 1, KIND_CODE = 2, KIND_FIELD = 3 };

const uint32_t LAST_CLASS = 255;
const uint32_t LAST_CODE = 255;

// The reply's result word, or -1 when no reply came back.
int Send(const Request& request, Reply* reply = nullptr)
{
    Reply local;
    Reply* out = reply != nullptr ? reply : &local;
    if (!ExecuteDavoraviRequest(&request, out))
        return -1;
    return out->Result();
}

// Shared tail of both registrations. It writes through handle without a check, so the callers must
// have refused null pointers and bad sizes before.
int Register(const char* function, const char* name, uint32_t cls, uint32_t flags, int32_t size, int32_t count,
             uint32_t* handle)
{
    Request request;
    // Must come before the Put calls, since it zeroes the whole request and would erase fields
    // written earlier.
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_REGISTER);
    request.PutName(OFFSET_NAME, NAME_SIZE, name);
    request.PutU32(OFFSET_CLASS, cls);
    request.PutU32(OFFSET_FLAGS, flags);
    request.PutU32(OFFSET_RECORD_SIZE, static_cast<uint32_t>(size));
    request.PutU32(OFFSET_RECORD_COUNT, static_cast<uint32_t>(count));
    Reply reply;
    int result = Send(request, &reply);
    // The reply is zeroed when none came back, so a failed exchange stores 0.
    *handle = reply.U32(OFFSET_REPLY_HANDLE);
    DEBUG_LOG(LEVEL_TRACE, "%s: Result = %d, Handle = %08X\n", function, result, *handle);
    return result;
}

// A -1 from AllocateDavoraviClass becomes 4294967295 as uint32_t and fails the upper bound here,
// so it doesn't reach a registration.
bool ValidClass(uint32_t cls)
{
    return cls >= 1 && cls <= LAST_CLASS;
}

int Describe(const char* function, uint32_t kind, uint32_t handle, int32_t size, const void* list)
{
    DEBUG_LOG(LEVEL_TRACE, "%s: Handle = %08X, Size = %d, pDescList = %p\n", function, handle, size, list);
    // Accepts one to ten whole descriptors: 96 and 960 pass, 100 fails because 100 % 96 is 4. A
    // negative size already fails the lower bound, so the cast to size_t below can't produce a
    // huge length.
    if (handle == 0 || size < DAVORAVI_DESCRIPTOR_SIZE || size > DAVORAVI_MAX_DESCRIPTOR_LIST
        || size % DAVORAVI_DESCRIPTOR_SIZE != 0 || list == nullptr)
        return InvalidParameter(function);
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_DESCRIBE);
    request.PutU32(OFFSET_HANDLE, handle);
    request.PutU32(OFFSET_KIND, kind);
    request.PutU32(OFFSET_LIST_SIZE, static_cast<uint32_t>(size));
    request.PutBytes(OFFSET_LIST, list, static_cast<size_t>(size));
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "%s: Result = %d\n", function, result);
    return result;
}

// The callers fill this by position, so the order of the fields matters: instance and field have
// the same type, and swapping them would still compile. The data pointer is borrowed from the
// caller for the length of the call.
struct LogArgs
{
    const char* function;
    uint32_t operation;
    uint32_t handle;
    int32_t instance;
    int32_t field;
    const void* data;
    uint32_t size;
};

// Runs before the checks, so a refused call still leaves its arguments in the trace.
void TraceLog(const LogArgs& a)
{
    DEBUG_LOG(LEVEL_TRACE, "%s: Handle = %08X, Instance = %d, Field = %d, Size = %d, pData = %p\n", a.function,
              a.handle, a.instance, a.field, static_cast<int>(a.size), a.data);
}

bool ValidLog(const LogArgs& a)
{
    // An empty record may have a null pointer, but a null pointer with a size is refused. Negative
    // indexes must stop here, since the cast in SendLog would send -1 as 4294967295.
    return a.handle != 0 && a.size <= DAVORAVI_MAX_DATA && (a.data != nullptr || a.size == 0) && a.instance >= 0
           && a.field >= 0;
}

// After the trace and the checks.
int SendLog(const LogArgs& a)
{
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, a.operation);
    request.PutU32(OFFSET_HANDLE, a.handle);
    request.PutU32(OFFSET_DATA_SIZE, a.size);
    request.PutU32(OFFSET_INSTANCE, static_cast<uint32_t>(a.instance));
    request.PutU32(OFFSET_FIELD, static_cast<uint32_t>(a.field));
    request.PutBytes(OFFSET_DATA, a.data, a.size);
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "%s: Result = %d\n", a.function, result);
    return result;
}

int Log(const LogArgs& a)
{
    TraceLog(a);
    if (!ValidLog(a))
        return InvalidParameter(a.function);
    return SendLog(a);
}

} // namespace

extern "C" {

int AllocateDavoraviClass(const char* pClassName)
{
    DEBUG_LOG(LEVEL_TRACE, "AllocateDavoraviClass: Name = \"%s\"\n", pClassName ? pClassName : "");
    if (pClassName == nullptr)
        return InvalidParameter("AllocateDavoraviClass");
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_ALLOCATE_CLASS);
    request.PutName(OFFSET_CLASS_NAME, NAME_SIZE, pClassName);
    // The result word itself is the class number, so there is no separate reply field to read.
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "AllocateDavoraviClass: Class = %d\n", result);
    return result;
}

int RegisterDavoraviFeeder(const char* pName, uint32_t Class, uint32_t Flags, int32_t RecordSize,
                           uint32_t* pFeederHandle)
{
    const char* function = "RegisterDavoraviFeeder";
    DEBUG_LOG(LEVEL_TRACE, "%s: Name = \"%s\", Class = %d, Flags = 0x%X, Size = %d\n", function, pName ? pName : "",
              Class, Flags, RecordSize);
    // The array bit is refused because this path sends a record count of 0; array feeders go
    // through RegisterDavoraviArrayFeeder, which demands a count above 0.
    if (pName == nullptr || !ValidClass(Class) || RecordSize <= 0 || pFeederHandle == nullptr
        || (Flags & DAVORAVI_ARRAY_FEEDER) != 0)
        return InvalidParameter(function);
    return Register(function, pName, Class, Flags, RecordSize, 0, pFeederHandle);
}

int RegisterDavoraviArrayFeeder(const char* pName, uint32_t Class, uint32_t Flags, int32_t RecordSize,
                                int32_t RecordCount, uint32_t* pFeederHandle)
{
    const char* function = "RegisterDavoraviArrayFeeder";
    DEBUG_LOG(LEVEL_TRACE, "%s: Name = \"%s\", Class = %d, Flags = 0x%X, Size = %d, Count = %d\n", function,
              pName ? pName : "", Class, Flags, RecordSize, RecordCount);
    if (pName == nullptr || !ValidClass(Class) || RecordSize <= 0 || RecordCount <= 0 || pFeederHandle == nullptr)
        return InvalidParameter(function);
    // The bit is set here, so callers may pass Flags with or without it.
    return Register(function, pName, Class, Flags | DAVORAVI_ARRAY_FEEDER, RecordSize, RecordCount, pFeederHandle);
}

int UnregisterDavoraviFeeder(uint32_t FeederHandle)
{
    DEBUG_LOG(LEVEL_TRACE, "UnregisterDavoraviFeeder: Handle = %08X\n", FeederHandle);
    // Register stores 0 after a failed exchange, and that value is stopped here without a request.
    if (FeederHandle == 0)
        return InvalidParameter("UnregisterDavoraviFeeder");
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_UNREGISTER);
    request.PutU32(OFFSET_HANDLE, FeederHandle);
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "UnregisterDavoraviFeeder: Result = %d\n", result);
    return result;
}

int SetDavoraviFeederCode(uint32_t FeederHandle, uint32_t Code)
{
    DEBUG_LOG(LEVEL_TRACE, "SetDavoraviFeederCode: Handle = %08X, Code = %d\n", FeederHandle, Code);
    // Code 0 is valid, unlike class 0, so only the upper bound is tested.
    if (FeederHandle == 0 || Code > LAST_CODE)
        return InvalidParameter("SetDavoraviFeederCode");
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_SET_CODE);
    request.PutU32(OFFSET_HANDLE, FeederHandle);
    request.PutU32(OFFSET_KIND, KIND_CODE);
    request.PutU32(OFFSET_CODE, Code);
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "SetDavoraviFeederCode: Result = %d\n", result);
    return result;
}

int DescribeDavoraviClass(uint32_t Handle, int32_t ListSize, const void* pDescList)
{
    return Describe("DescribeDavoraviClass", KIND_CLASS, Handle, ListSize, pDescList);
}

int DescribeDavoraviCode(uint32_t Handle, int32_t ListSize, const void* pDescList)
{
    return Describe("DescribeDavoraviCode", KIND_CODE, Handle, ListSize, pDescList);
}

int DescribeDavoraviField(uint32_t Handle, int32_t ListSize, const void* pDescList)
{
    return Describe("DescribeDavoraviField", KIND_FIELD, Handle, ListSize, pDescList);
}

int SetDavoraviFilter(uint32_t Handle, uint32_t FilterType, int32_t Count, const uint32_t* pFilter)
{
    DEBUG_LOG(LEVEL_TRACE, "SetDavoraviFilter: Handle = %08X, Type = %d, Count = %d, pFilter = %p\n", Handle,
              FilterType, Count, static_cast<const void*>(pFilter));
    // A count of 0 is valid and needs no pointer; the request then carries the filter type with no
    // entries.
    if (Handle == 0 || Count < 0 || Count > DAVORAVI_MAX_FILTER_ENTRIES || (pFilter == nullptr && Count > 0))
        return InvalidParameter("SetDavoraviFilter");
    Request request;
    InitializeDavoraviRequest(&request, GROUP_FEEDERS, OP_SET_FILTER);
    request.PutU32(OFFSET_HANDLE, Handle);
    request.PutU32(OFFSET_FILTER_TYPE, FilterType);
    request.PutU32(OFFSET_FILTER_COUNT, static_cast<uint32_t>(Count));
    // Entries go one by one through PutU32 so that they are little-endian on any host. The last
    // possible entry, index 244, lands at 28 + 976 = 1004 and fills the final word of the request.
    for (int32_t i = 0; i < Count; ++i)
        request.PutU32(OFFSET_FILTER + 4 * static_cast<size_t>(i), pFilter[i]);
    int result = Send(request);
    DEBUG_LOG(LEVEL_TRACE, "SetDavoraviFilter: Result = %d\n", result);
    return result;
}

int LogDavoraviText(uint32_t FeederHandle, const char* pText)
{
    // Bounded: a text too long is refused without reading all of it.
    size_t length = pText != nullptr ? strnlen(pText, DAVORAVI_MAX_DATA) : 0;
    // The size counts the closing NUL, so "abc" goes out as 4 bytes.
    LogArgs a{"LogDavoraviText",
              OP_LOG_DATA,
              FeederHandle,
              0,
              0,
              pText,
              pText != nullptr ? static_cast<uint32_t>(length + 1) : 0};
    TraceLog(a);
    // Log isn't used because ValidLog would let a null text through as an empty record. A length
    // of 976 means that no NUL was found in the first 976 bytes; the longest text accepted has 975
    // characters plus the NUL.
    if (pText == nullptr || length > DAVORAVI_MAX_DATA - 1 || FeederHandle == 0)
        return InvalidParameter(a.function);
    return SendLog(a);
}

int LogDavoraviData(uint32_t FeederHandle, const void* pData, uint32_t Size)
{
    return Log({"LogDavoraviData", OP_LOG_DATA, FeederHandle, 0, 0, pData, Size});
}

int LogDavoraviDataArray(uint32_t FeederHandle, const void* pData, uint32_t Size)
{
    return Log({"LogDavoraviDataArray", OP_LOG_DATA_ARRAY, FeederHandle, 0, 0, pData, Size});
}

int LogDavoraviDataInstance(uint32_t FeederHandle, int32_t Instance, const void* pData, uint32_t Size)
{
    return Log({"LogDavoraviDataInstance", OP_LOG_DATA_INSTANCE, FeederHandle, Instance, 0, pData, Size});
}

// The only log call that sends both an instance and a field from the caller; the others put 0 in
// the places they don't use.
int LogDavoraviDataField(uint32_t FeederHandle, int32_t Instance, int32_t Field, const void* pData, uint32_t Size)
{
    return Log({"LogDavoraviDataField", OP_LOG_DATA_FIELD, FeederHandle, Instance, Field, pData, Size});
}

int LogDavoraviDataStatic(uint32_t FeederHandle, const void* pData, uint32_t Size)
{
    return Log({"LogDavoraviDataStatic", OP_LOG_DATA_STATIC, FeederHandle, 0, 0, pData, Size});
}

} // extern "C"
