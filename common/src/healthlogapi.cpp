#include "healthlogapi.h"

namespace {

// Stands until the health-log client of the access library is linked in:
// the library never opens, so the audit log stays not ready and the logger
// keeps its buffers.
class CHealthLogUnavailable : public CHealthLogApi
{
public:
    int initializeLibrary() override { return 0; }
    void terminateLibrary() override {}
    int allocateClass(const char*) override { return -1; }
    int registerFeeder(const char*, quint32, quint32, qint32, quint32*) override { return -1; }
    int unregisterFeeder(quint32) override { return -1; }
    int setFeederCode(quint32, quint32) override { return -1; }
    int describeCode(quint32, qint32, const void*) override { return -1; }
    int describeField(quint32, qint32, const void*) override { return -1; }
    int logData(quint32, const void*, quint32) override { return -1; }
};

CHealthLogApi* g_replacement = nullptr;

}  // namespace

CHealthLogApi::~CHealthLogApi() = default;

CHealthLogApi& CHealthLogApi::instance()
{
    static CHealthLogUnavailable s_unavailable;
    return g_replacement ? *g_replacement : s_unavailable;
}

CHealthLogApi* CHealthLogApi::setInstance(CHealthLogApi* api)
{
    CHealthLogApi* previous = g_replacement;
    g_replacement = api;
    return previous;
}
