// The encoded form of stored user names and passwords: Base64 of the text
// scrambled with four random bytes and guarded by a checksum. It keeps texts
// out of plain sight in memory and in credentials files shared with other
// tools; it is reversible by anyone and is not encryption.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Newly allocated encoded text; null for a null or empty text.
char* EncodeCredentialData(const char* text);
// Newly allocated decoded text; null when the text is not a valid encoding.
char* DecodeCredentialData(const char* encoded);
// Overwrites the text and frees it; null is ignored.
void FreeCredentialDataBuffer(char* text);

#ifdef __cplusplus
}
#endif
