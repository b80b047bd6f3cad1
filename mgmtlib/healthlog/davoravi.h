// Host side of the management processor's health log.
//
// A program registers as a feeder of a named class, describes its codes and
// fields with 96-byte descriptors, selects a code and sends records; a second
// group of operations works on the health log's file store. Every operation
// is one 1008-byte request on the client's own channel and returns the
// management processor's result word, or -1 for a refused argument or a
// failed exchange. Handles belong to the management processor: after its
// reset they are gone and the caller registers again.
//
// The client keeps its own reference on the channel layer, so it works
// whether or not another user started the layer, and outlives their end.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DAVORAVI_DESCRIPTOR_SIZE = 96,
    DAVORAVI_MAX_DESCRIPTOR_LIST = 960,
    DAVORAVI_MAX_FILTER_ENTRIES = 245,
    DAVORAVI_MAX_DATA = 976,
    DAVORAVI_MAX_FILE_CHUNK = 512,
    DAVORAVI_DIR_ENTRY_SIZE = 72,
    DAVORAVI_ARRAY_FEEDER = 0x08000000,
    DAVORAVI_INVALID_HANDLE = 5, // result for a handle the management processor no longer knows
    DAVORAVI_DIR_EXHAUSTED = -3
};

// Descriptors are built by the caller and passed on unchanged.
typedef struct DAVORAVI_CODE_DESCRIPTOR
{
    uint8_t Bytes[DAVORAVI_DESCRIPTOR_SIZE];
} DAVORAVI_CODE_DESCRIPTOR;

typedef struct DAVORAVI_FIELD_DESCRIPTOR
{
    uint8_t Bytes[DAVORAVI_DESCRIPTOR_SIZE];
} DAVORAVI_FIELD_DESCRIPTOR;

// Byte 7: length of the name; bytes 8 on: the name, not NUL-terminated.
typedef struct DAVORAVI_DIR_ENTRY
{
    uint8_t Bytes[DAVORAVI_DIR_ENTRY_SIZE];
} DAVORAVI_DIR_ENTRY;

// Counted; 1 when the client's channel exists, else 0.
int InitializeDavoraviLibrary(void);
void TerminateDavoraviLibrary(void);

int AllocateDavoraviClass(const char* pClassName);
int RegisterDavoraviFeeder(const char* pName, uint32_t Class, uint32_t Flags, int32_t RecordSize,
                           uint32_t* pFeederHandle);
int RegisterDavoraviArrayFeeder(const char* pName, uint32_t Class, uint32_t Flags, int32_t RecordSize,
                                int32_t RecordCount, uint32_t* pFeederHandle);
int UnregisterDavoraviFeeder(uint32_t FeederHandle);
int SetDavoraviFeederCode(uint32_t FeederHandle, uint32_t Code);
int DescribeDavoraviClass(uint32_t Handle, int32_t ListSize, const void* pDescList);
int DescribeDavoraviCode(uint32_t Handle, int32_t ListSize, const void* pDescList);
int DescribeDavoraviField(uint32_t Handle, int32_t ListSize, const void* pDescList);
int SetDavoraviFilter(uint32_t Handle, uint32_t FilterType, int32_t Count, const uint32_t* pFilter);

int LogDavoraviText(uint32_t FeederHandle, const char* pText);
int LogDavoraviData(uint32_t FeederHandle, const void* pData, uint32_t Size);
int LogDavoraviDataArray(uint32_t FeederHandle, const void* pData, uint32_t Size);
int LogDavoraviDataInstance(uint32_t FeederHandle, int32_t Instance, const void* pData, uint32_t Size);
int LogDavoraviDataField(uint32_t FeederHandle, int32_t Instance, int32_t Field, const void* pData, uint32_t Size);
int LogDavoraviDataStatic(uint32_t FeederHandle, const void* pData, uint32_t Size);

int OpenDavoraviFile(const char* pName, const char* pMode);
int CloseDavoraviFile(uint32_t FileHandle);
long ReadDavoraviFile(uint32_t FileHandle, void* pBuffer, uint32_t Length);
long WriteDavoraviFile(uint32_t FileHandle, const void* pData, uint32_t Length);
long SeekDavoraviFile(uint32_t FileHandle, long Offset, uint32_t Origin);
int DeleteDavoraviFile(const char* pName);
long GetDavoraviFileSize(const char* pName);
int OpenDavoraviDir(const char* pName);
int ReadDavoraviDir(uint32_t DirHandle, DAVORAVI_DIR_ENTRY* pEntry);
int RewindDavoraviDir(uint32_t DirHandle);
int CloseDavoraviDir(uint32_t DirHandle);
int ChangeDavoraviDir(const char* pName);

#ifdef __cplusplus
}
#endif
