// The text of an HTTP reply as the Redfish client's local transport takes it
// from the management processor.
#include "redfish.local.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ustl::vector<unsigned char> reply;
    reply.resize(size);
    for (size_t i = 0; i < size; ++i)
        reply[i] = data[i];
    redfish::Response response;
    redfish::LocalTransport::ParseHttpResponse(reply, &response);
    for (const auto& header : response.Headers)
        response.Headers.GetHeader(header.first.c_str());
    return 0;
}
