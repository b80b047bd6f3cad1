// A download from the management processor's file repository whose chunk
// replies come from the input; the local file never holds more than the
// replies carried.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "fuzzed_replies.h"
#include "tulk.cmd.getoem.h"

namespace {

std::string g_local;
// Where a chunk's bytes start in its reply.
constexpr size_t kDataOffset = 40;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/krt-fuzz-downloadXXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) {
        perror("mkdtemp");
        exit(1);
    }
    g_local = folder + "/local.bin";
    atexit([] {
        unlink(g_local.c_str());
        rmdir(g_local.substr(0, g_local.rfind('/')).c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    StartLibraryOnFakes();
    unlink(g_local.c_str());
    DLEX::Channel channel(0);
    // What the replies of the repository command carried past their header
    // fields, by their size fields as the channel accepts them.
    long long offered = 0;
    fuzzed::Answer(input, 24, [&offered](const Bytes& request, const Bytes& reply) {
        if (fuzzed::CommandOf(reply) != fuzzed::CommandOf(request))
            return;
        size_t field = (reply[0] | (reply[1] << 8)) & DLEX_SIZE_MASK;
        size_t received = std::min({field, reply.size(), size_t{TULK::CMD::GetOEM::RESPONSE_SIZE}});
        offered += received > kDataOffset ? static_cast<long long>(received - kDataOffset) : 0;
    });
    char result = Vsk::GetFileFromRepo(&channel, "f", g_local.c_str());
    struct stat st;
    bool exists = stat(g_local.c_str(), &st) == 0;
    FUZZ_CHECK(result != 0 || exists);
    FUZZ_CHECK(!exists || st.st_size <= offered);
    channel.Close();
    DlexTerminate();
    return 0;
}
