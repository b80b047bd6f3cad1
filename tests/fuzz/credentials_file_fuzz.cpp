// A credentials file as the channel's login loads it; an encoded user name
// or password is decoded as the login does, a plain one must survive being
// encoded and decoded.
#include "dlexsecurity.h"
#include "fuzz_check.h"
#include "memory_file.h"
#include "obscure.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void Decode(const char* encoded)
{
    FreeCredentialDataBuffer(DecodeCredentialData(encoded));
}

void RoundTrip(const char* text)
{
    char* encoded = EncodeCredentialData(text);
    if (*text == '\0') {
        FUZZ_CHECK(encoded == nullptr);
        return;
    }
    char* decoded = DecodeCredentialData(encoded);
    FUZZ_CHECK(decoded != nullptr && strcmp(decoded, text) == 0);
    FreeCredentialDataBuffer(decoded);
    FreeCredentialDataBuffer(encoded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MemoryFile file;
    file.Write(data, size);
    DLEX_CREDENTIALS credentials = {};
    if (DlexLoadCredentialsFromFile(&credentials, file.Path().c_str()) != 0)
        return 0;
    FUZZ_CHECK(credentials.pszUserName != nullptr && credentials.pszPassword != nullptr);
    if (credentials.Type == CredentialTypeUserNamePassword) {
        Decode(credentials.pszUserName);
        Decode(credentials.pszPassword);
    } else {
        RoundTrip(credentials.pszUserName);
        RoundTrip(credentials.pszPassword);
    }
    DlexFreeLoadedCredentials(&credentials);
    return 0;
}
