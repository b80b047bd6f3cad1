#include "syslogapi.h"

#include <syslog.h>

namespace {

class CSystemSysLog : public CSysLogApi
{
public:
    void open(const char* ident, int options, int facility) override
    {
        openlog(ident, options, facility);
    }
    // Never a format of the caller's: the line may hold '%'.
    void write(int priority, const QByteArray& line) override
    {
        syslog(priority, "%s", line.constData());
    }
    void close() override { closelog(); }
};

CSysLogApi* g_replacement = nullptr;

}  // namespace

CSysLogApi::~CSysLogApi() = default;

CSysLogApi& CSysLogApi::instance()
{
    static CSystemSysLog s_system;
    return g_replacement ? *g_replacement : s_system;
}

CSysLogApi* CSysLogApi::setInstance(CSysLogApi* api)
{
    CSysLogApi* previous = g_replacement;
    g_replacement = api;
    return previous;
}
