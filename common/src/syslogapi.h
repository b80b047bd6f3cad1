// The audit log's way to the host's system log. The process uses one
// implementation (instance()); tests put their own in its place.
#pragma once

#include <QByteArray>

class CSysLogApi
{
public:
    virtual ~CSysLogApi();

    // ident must stay valid until close().
    virtual void open(const char* ident, int options, int facility) = 0;
    virtual void write(int priority, const QByteArray& line) = 0;
    virtual void close() = 0;

    static CSysLogApi& instance();
    // Returns the one it replaces; null restores the process's own.
    static CSysLogApi* setInstance(CSysLogApi* api);
};
