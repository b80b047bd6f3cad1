// Base64 text decoded, and the same bytes as data encoded: a decoded block
// must account for every character of its text and encode to a text that
// decodes to it again, and data must come back from its own text unchanged.
#include "base64.h"
#include "fuzz_check.h"
#include "heaputil.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Characters of a text that count, past the line breaks and blanks the
// decoder skips.
size_t Counted(const uint8_t* text, size_t size)
{
    size_t n = 0;
    for (size_t i = 0; i < size; ++i)
        n += text[i] != '\r' && text[i] != '\n' && text[i] != ' ';
    return n;
}

// Encodes and decodes BYTES; true when they come back unchanged.
bool RoundTrips(const void* bytes, size_t size)
{
    char* text = Base64Encode(bytes, size, nullptr);
    if (text == nullptr)
        return size == 0;
    size_t back = 0;
    void* decoded = Base64Decode(text, strlen(text), &back);
    bool same = decoded != nullptr && back == size && memcmp(decoded, bytes, size) == 0;
    ufree(decoded);
    ufree(text);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t decodedSize = 0;
    void* decoded = Base64Decode(reinterpret_cast<const char*>(data), size, &decodedSize);
    if (decoded != nullptr) {
        FUZZ_CHECK(decodedSize > 0);
        FUZZ_CHECK(Counted(data, size) == (decodedSize + 2) / 3 * 4);
        FUZZ_CHECK(RoundTrips(decoded, decodedSize));
        ufree(decoded);
    }
    FUZZ_CHECK(RoundTrips(data, size));
    return 0;
}
