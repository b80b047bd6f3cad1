/*
 * Hands each health-log call to the matching client function, with arguments and result unchanged.
 * No state is kept and no status is interpreted, so handles, call order and failures stay with the
 * caller. The asserts stop the build when the audit log's types or sizes drift from the client's.
 */
#include "davoravihealthlog.h"

#include "auditlog.h"
#include "davoravi.h"

#include <cstdint>
#include <type_traits>

// The audit log's view of the client must be the client's own, bit for bit.
static_assert(std::is_same<quint32, uint32_t>::value, "handles, classes and codes are u32");
static_assert(std::is_same<qint32, int32_t>::value, "sizes of lists and records are i32");
static_assert(sizeof(CAuditLog::Descriptor) == DAVORAVI_DESCRIPTOR_SIZE, "one code or field descriptor");
// Equal size is all this proves: fields reordered within the same size still compile, so change
// both layouts together.
static_assert(sizeof(CAuditLog::Descriptor) == sizeof(DAVORAVI_CODE_DESCRIPTOR)
                  && sizeof(CAuditLog::Descriptor) == sizeof(DAVORAVI_FIELD_DESCRIPTOR),
              "descriptors are passed on unchanged");
static_assert(CAuditLog::RECORD_SIZE == DAVORAVI_MAX_DATA, "the feeder's record size");

int CDavoraviHealthLog::initializeLibrary()
{
    return InitializeDavoraviLibrary();
}

void CDavoraviHealthLog::terminateLibrary()
{
    TerminateDavoraviLibrary();
}

int CDavoraviHealthLog::allocateClass(const char* name)
{
    return AllocateDavoraviClass(name);
}

// handle is passed down as the caller's own pointer, without a null check or a local copy.
int CDavoraviHealthLog::registerFeeder(const char* name, quint32 classId, quint32 flags, qint32 recordSize,
                                       quint32* handle)
{
    return RegisterDavoraviFeeder(name, classId, flags, recordSize, handle);
}

int CDavoraviHealthLog::unregisterFeeder(quint32 handle)
{
    return UnregisterDavoraviFeeder(handle);
}

int CDavoraviHealthLog::setFeederCode(quint32 handle, quint32 code)
{
    return SetDavoraviFeederCode(handle, code);
}

// The void pointer hides the element type from the compiler; the descriptor size asserts above
// stand in for that check.
int CDavoraviHealthLog::describeCode(quint32 handle, qint32 size, const void* descriptors)
{
    return DescribeDavoraviCode(handle, size, descriptors);
}

int CDavoraviHealthLog::describeField(quint32 handle, qint32 size, const void* descriptors)
{
    return DescribeDavoraviField(handle, size, descriptors);
}

int CDavoraviHealthLog::logData(quint32 handle, const void* data, quint32 size)
{
    return LogDavoraviData(handle, data, size);
}
