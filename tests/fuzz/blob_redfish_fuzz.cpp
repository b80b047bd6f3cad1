// A Redfish exchange over the BLOB store, inline or through temporary BLOBs,
// with every reply of the management processor taken from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "fuzzed_replies.h"
#include "tulk.cmd.blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    StartLibraryOnFakes();
    DLEX::Channel channel(0);
    // Small requests travel inline, larger ones in a BLOB of their own.
    std::vector<uint8_t> request(input.ConsumeIntegralInRange<size_t>(1, 3 * TULK::CMD::BLOB::MAX_CHUNK), 'r');
    fuzzed::Answer(input, 16);
    ustl::vector<unsigned char> reply;
    uint32_t result = Vsk::BLOB::Redfish(&channel, request.data(), request.size(), reply);
    FUZZ_CHECK(result == 0 || reply.empty());
    channel.Close();
    DlexTerminate();
    return 0;
}
