/*
 * Both functions go through the same CReplaceableInstance, so what setInstance() puts in place is
 * what instance() returns afterwards.
 */
#include "healthlogapi.h"

#include "davoravihealthlog.h"
#include "replaceableinstance.h"

namespace {

using Instance = CReplaceableInstance<CHealthLogApi, CDavoraviHealthLog>;

} // namespace

CHealthLogApi::~CHealthLogApi() = default;

CHealthLogApi& CHealthLogApi::instance()
{
    return Instance::get();
}

CHealthLogApi* CHealthLogApi::setInstance(CHealthLogApi* api)
{
    return Instance::replace(api);
}
