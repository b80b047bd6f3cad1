// The audit log's health-log calls, carried by the access library's client.
#pragma once

#include "healthlogapi.h"

// Has no data members, so nothing carries over between calls: a feeder's handle must be passed in
// again each time.
class CDavoraviHealthLog : public CHealthLogApi
{
public:
    int initializeLibrary() override;
    // Returns nothing, unlike the other calls, so a caller cannot learn how the shutdown went.
    void terminateLibrary() override;
    int allocateClass(const char* name) override;
    int registerFeeder(const char* name, quint32 classId, quint32 flags, qint32 recordSize, quint32* handle) override;
    int unregisterFeeder(quint32 handle) override;
    int setFeederCode(quint32 handle, quint32 code) override;
    int describeCode(quint32 handle, qint32 size, const void* descriptors) override;
    int describeField(quint32 handle, qint32 size, const void* descriptors) override;
    int logData(quint32 handle, const void* data, quint32 size) override;
};
