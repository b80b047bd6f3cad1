#include "base64.h"

#include "heaputil.h"

#include <cstring>
#include <mbedtls/base64.h>

extern "C" char* Base64Encode(const void* data, size_t size, const char* prefix)
{
    if (data == nullptr || size == 0)
        return nullptr;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t encoded = 0;
    mbedtls_base64_encode(nullptr, 0, &encoded, bytes, size);
    const size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    char* text = static_cast<char*>(umalloc(prefixLength + encoded + 1));
    std::memcpy(text, prefix != nullptr ? prefix : "", prefixLength);
    size_t written = 0;
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(text + prefixLength), encoded + 1, &written, bytes, size)
        != 0) {
        ufree(text);
        return nullptr;
    }
    text[prefixLength + written] = '\0';
    return text;
}

namespace {

// Mbed TLS decodes only whole groups of four and drops what is left over, or
// with nothing else gives an empty block: a text whose characters, past the
// line breaks and blanks it skips, do not fill whole groups is no Base64.
bool FillsWholeGroups(const char* text, size_t length)
{
    size_t characters = 0;
    for (size_t i = 0; i < length; ++i)
        characters += text[i] != '\r' && text[i] != '\n' && text[i] != ' ';
    return characters % 4 == 0;
}

} // namespace

extern "C" void* Base64Decode(const char* text, size_t length, size_t* size)
{
    if (text == nullptr || length == 0 || !FillsWholeGroups(text, length))
        return nullptr;
    const unsigned char* source = reinterpret_cast<const unsigned char*>(text);
    size_t decoded = 0;
    int rc = mbedtls_base64_decode(nullptr, 0, &decoded, source, length);
    if (rc != MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL || decoded == 0)
        return nullptr;
    unsigned char* bytes = static_cast<unsigned char*>(umalloc(decoded));
    size_t written = 0;
    if (mbedtls_base64_decode(bytes, decoded, &written, source, length) != 0) {
        ufree(bytes);
        return nullptr;
    }
    if (size != nullptr)
        *size = written;
    return bytes;
}
