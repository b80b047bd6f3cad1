// Base64 (RFC 4648 alphabet with "=" padding, no line breaks). Results come
// from umalloc and are freed by the caller with ufree.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The prefix (none when null), then the data in Base64; null when size is 0.
char* Base64Encode(const void* data, size_t size, const char* prefix);
// The decoded bytes, their number stored through size; null when the text
// decodes to nothing or is not valid Base64.
void* Base64Decode(const char* text, size_t length, size_t* size);

#ifdef __cplusplus
}
#endif
