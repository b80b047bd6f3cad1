// The audit log's way to the management processor's health log. The process
// uses one implementation (instance()); tests put their own in its place.
#pragma once

#include <QtGlobal>

class CHealthLogApi
{
public:
    virtual ~CHealthLogApi();

    // 1 when the client's channel exists, else 0; counts up either way.
    virtual int initializeLibrary() = 0;
    virtual void terminateLibrary() = 0;
    virtual int allocateClass(const char* name) = 0;
    virtual int registerFeeder(const char* name, quint32 classId, quint32 flags, qint32 recordSize,
                               quint32* handle) = 0;
    virtual int unregisterFeeder(quint32 handle) = 0;
    virtual int setFeederCode(quint32 handle, quint32 code) = 0;
    virtual int describeCode(quint32 handle, qint32 size, const void* descriptors) = 0;
    virtual int describeField(quint32 handle, qint32 size, const void* descriptors) = 0;
    virtual int logData(quint32 handle, const void* data, quint32 size) = 0;

    static CHealthLogApi& instance();
    // Returns the one it replaces; null restores the process's own.
    static CHealthLogApi* setInstance(CHealthLogApi* api);
};
