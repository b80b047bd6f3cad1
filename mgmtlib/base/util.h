// GUID texts, case conversions, text-type conversions and hex dumps.
#pragma once

#include "ustl.h"

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

struct _GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

#ifdef __cplusplus
extern "C" {
#endif

// Copies from ustrdup (the library's text type is char); free with ufree.
char* ASCIItoTSTR(const char* text);
char* UTF8toTSTR(const char* text);

// In-place case conversion in the current locale; return the text.
char* strupr(char* text);
char* strlwr(char* text);
wchar_t* wcsupr(wchar_t* text);
wchar_t* wcslwr(wchar_t* text);

#ifdef __cplusplus
}
#endif

namespace zksrv {

// 36 characters, 38 with braces; a shorter buffer cuts the text.
char* GUIDtoStringA(const _GUID* guid, char* buffer, size_t size, bool braces);
wchar_t* GUIDtoStringW(const _GUID* guid, wchar_t* buffer, size_t size, bool braces);
ustl::better_string<char> GUIDtoCStrA(const _GUID* guid, bool braces);
ustl::better_string<wchar_t> GUIDtoCStrW(const _GUID* guid, bool braces);

// Wide texts are not available on the host platform: always empty.
ustl::better_string<wchar_t> UTF8toCStrW(const char* text);

// One line per 16 bytes, no line feed: the address (format default
// "%04llX: ", given an unsigned long long), then hex and character columns.
ustl::vector<ustl::better_string<char>> HexDump(const void* data, long length, uint64_t address = 0,
                                                const char* format = nullptr);

} // namespace zksrv
