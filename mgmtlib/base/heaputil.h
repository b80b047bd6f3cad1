// Heap functions of the access library: they never return null but throw
// std::bad_alloc, so callers need no null checks after allocating.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* umalloc(size_t size);
void* ucalloc(size_t count, size_t size);
void* urealloc(void* block, size_t size);
void ufree(void* block);

#ifdef __cplusplus
}

#include <cstring>
#include <cwchar>

// Copy of a NUL-terminated text in a block from umalloc; free it with ufree.
template <typename C>
C* ustrdup(const C* text);

template <>
inline char* ustrdup<char>(const char* text)
{
    size_t bytes = std::strlen(text) + 1;
    return static_cast<char*>(std::memcpy(umalloc(bytes), text, bytes));
}

template <>
inline wchar_t* ustrdup<wchar_t>(const wchar_t* text)
{
    size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    return static_cast<wchar_t*>(std::memcpy(umalloc(bytes), text, bytes));
}
#endif
