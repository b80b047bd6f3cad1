#include "healthlogapi.h"

#include "davoravihealthlog.h"

namespace {

CHealthLogApi* g_replacement = nullptr;

}  // namespace

CHealthLogApi::~CHealthLogApi() = default;

CHealthLogApi& CHealthLogApi::instance()
{
    static CDavoraviHealthLog s_client;
    return g_replacement ? *g_replacement : s_client;
}

CHealthLogApi* CHealthLogApi::setInstance(CHealthLogApi* api)
{
    CHealthLogApi* previous = g_replacement;
    g_replacement = api;
    return previous;
}
