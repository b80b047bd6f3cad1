/*
 * Sends the audit log's lines to the C library's syslog through one process-wide object, which
 * setInstance can swap for another.
 */
#include "syslogapi.h"

#include "replaceableinstance.h"

#include <syslog.h>

namespace {

class CSystemSysLog : public CSysLogApi
{
public:
    void open(const char* ident, int options, int facility) override { openlog(ident, options, facility); }
    // Never a format of the caller's: the line may hold '%'.
    void write(int priority, const QByteArray& line) override { syslog(priority, "%s", line.constData()); }
    void close() override { closelog(); }
};

using Instance = CReplaceableInstance<CSysLogApi, CSystemSysLog>;

} // namespace

CSysLogApi::~CSysLogApi() = default;

CSysLogApi& CSysLogApi::instance()
{
    return Instance::get();
}

// Nothing here deletes api: the caller keeps it alive for as long as it is installed.
CSysLogApi* CSysLogApi::setInstance(CSysLogApi* api)
{
    return Instance::replace(api);
}
