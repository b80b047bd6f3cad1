/*
 * Formats GUIDs and binary data as text, changes letter case in place and duplicates narrow
 * strings. The GUID functions that return strings format into a local buffer through their
 * caller-buffer counterparts, so both forms share one layout. HexDump writes the address prefix
 * itself and leaves the hex and character columns to zkdebug::FormatHexColumns.
 */
#include "util.h"

#include "debugprintimpl.h"
#include "heaputil.h"

#include <cctype>
#include <cstdio>
#include <cwctype>

namespace {

const char NarrowGuidFormat[] = "%s%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%s";
const wchar_t WideGuidFormat[] = L"%ls%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x%ls";
// The longest text, 38 characters with braces, needs 39 elements with its terminator.
const size_t GuidBufferSize = 48;

} // namespace

extern "C" char* ASCIItoTSTR(const char* text)
{
    // Null comes back as null without reaching ustrdup.
    return text != nullptr ? ustrdup(text) : nullptr;
}

extern "C" char* UTF8toTSTR(const char* text)
{
    return text != nullptr ? ustrdup(text) : nullptr;
}

extern "C" char* strupr(char* text)
{
    // The unsigned char cast keeps bytes from 0x80 up non-negative where char is signed; toupper
    // is undefined for negative values other than EOF. A null text skips the loop and is returned
    // as is.
    for (char* p = text; p != nullptr && *p != '\0'; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

extern "C" char* strlwr(char* text)
{
    for (char* p = text; p != nullptr && *p != '\0'; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

extern "C" wchar_t* wcsupr(wchar_t* text)
{
    for (wchar_t* p = text; p != nullptr && *p != L'\0'; ++p)
        *p = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(*p)));
    return text;
}

extern "C" wchar_t* wcslwr(wchar_t* text)
{
    for (wchar_t* p = text; p != nullptr && *p != L'\0'; ++p)
        *p = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
    return text;
}

namespace zksrv {

char* GUIDtoStringA(const _GUID* guid, char* buffer, size_t size, bool braces)
{
    // Data4 prints byte by byte in memory order, its first two bytes before the last dash.
    const uint8_t* b = guid->Data4;
    std::snprintf(buffer, size, NarrowGuidFormat, braces ? "{" : "", guid->Data1, guid->Data2, guid->Data3, b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], braces ? "}" : "");
    return buffer;
}

wchar_t* GUIDtoStringW(const _GUID* guid, wchar_t* buffer, size_t size, bool braces)
{
    const uint8_t* b = guid->Data4;
    std::swprintf(buffer, size, WideGuidFormat, braces ? L"{" : L"", guid->Data1, guid->Data2, guid->Data3, b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], braces ? L"}" : L"");
    return buffer;
}

ustl::better_string<char> GUIDtoCStrA(const _GUID* guid, bool braces)
{
    char buffer[GuidBufferSize];
    return ustl::better_string<char>(GUIDtoStringA(guid, buffer, GuidBufferSize, braces));
}

ustl::better_string<wchar_t> GUIDtoCStrW(const _GUID* guid, bool braces)
{
    wchar_t buffer[GuidBufferSize];
    return ustl::better_string<wchar_t>(GUIDtoStringW(guid, buffer, GuidBufferSize, braces));
}

ustl::better_string<wchar_t> UTF8toCStrW(const char*)
{
    return ustl::better_string<wchar_t>();
}

ustl::vector<ustl::better_string<char>> HexDump(const void* data, long length, uint64_t address, const char* format)
{
    ustl::vector<ustl::better_string<char>> lines;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    char line[128];
    for (long offset = 0; offset < length; offset += 16) {
        // A length of 20 gives a line of 16 bytes, then one of 4; zero or less gives no lines.
        const int count = length - offset < 16 ? static_cast<int>(length - offset) : 16;
        int prefix =
            std::snprintf(line, 32, format != nullptr ? format : "%04llX: ", static_cast<unsigned long long>(address));
        // snprintf returns the untruncated length: a 40-character prefix reports 40 though only 31
        // were stored. The clamp makes the columns start on the terminator, within line.
        if (prefix < 0)
            prefix = 0;
        else if (prefix > 31)
            prefix = 31;
        zkdebug::FormatHexColumns(line + prefix, bytes + offset, count);
        lines.push_back(ustl::better_string<char>(line));
        address += count;
    }
    return lines;
}

} // namespace zksrv
