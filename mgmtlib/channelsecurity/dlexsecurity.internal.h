// State and steps of the security component shared by its source files and
// its tests. Not for users of the library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "debuglog.internal.h"
#include "dlexapi.channel.h"
#include "dlexsecurity.h"

namespace DLEXSEC {

enum {
    KEY_MATERIAL_SIZE = 64,
    AES_KEY_SIZE = 32,
    NONCE_SIZE = 16,
    GCM_NONCE_SIZE = 12,
    NONCE_COUNTER_OFFSET = 8,
    TOKEN_SIZE = 32,
    TAG_SIZE = 16,
    CONTEXT_SIZE = 128
};

// Commands of the library's own security exchanges.
const uint16_t StatusCommand = 2;
const uint16_t CertificateCommand = 0x140;
const uint16_t KeyAgreementCommand = 0x141;

// The per-channel block behind CHANNEL::SecurityContext.
struct SECURITY_CONTEXT
{
    uint8_t KeyMaterial[KEY_MATERIAL_SIZE]; // bytes 0-31: the AES-256 key
    uint8_t SendNonce[NONCE_SIZE];
    uint8_t RecvNonce[NONCE_SIZE];
    uint8_t SessionToken[TOKEN_SIZE];
};
static_assert(sizeof(SECURITY_CONTEXT) == CONTEXT_SIZE, "the security context is 128 bytes");

inline SECURITY_CONTEXT* Context(CHANNEL* channel)
{
    return static_cast<SECURITY_CONTEXT*>(channel->SecurityContext);
}

extern int32_t s_Generation;
extern uint32_t s_PackedVersion;
extern int32_t s_SecurityState;
extern uint32_t s_Privileges;
extern bool s_SecurityDisabled;
extern DLEX_CREDENTIALS s_Credentials;

enum { KEY_AGREEMENT_REQUEST_SIZE = 901, KEY_AGREEMENT_REPLY_SIZE = 28 };
struct KeyAgreementRequest
{
    uint8_t Packet[KEY_AGREEMENT_REQUEST_SIZE];
};
struct KeyAgreementResponse
{
    uint8_t Packet[KEY_AGREEMENT_REPLY_SIZE];
};

// Takes generation, version and security state from a status reply.
void ApplyStatusReply(const uint8_t* reply);
int UpdateStatus(void* channel);
int UpdateStatus();
// 0 with *ecdhe set for the current status, or 95 when no key agreement fits.
int ChooseKeyAgreement(bool* ecdhe);
int KeyAgreement(void* channel, KeyAgreementRequest* request, KeyAgreementResponse* response);
int LoginOrLogoutWithPassword(void* channel, unsigned int command, const char* userName, const char* password,
                              unsigned char* token, unsigned int* privileges);

// Random bytes from the component's DRBG; false when it is not seeded.
bool Random(void* output, size_t size);
// The DRBG callback and its context, for Mbed TLS calls that draw randomness.
int RandomCallback(void* context, unsigned char* output, size_t size);
void* RandomContext();

// Adds one to the little-endian counter in nonce bytes 8-11.
void AdvanceNonce(uint8_t* nonce);
// Overwrites a secret so the compiler cannot drop it, leaving FILL behind.
void Wipe(void* data, size_t size, uint8_t fill);

uint32_t ReadU32(const uint8_t* bytes);
uint16_t ReadU16(const uint8_t* bytes);
void WriteU16(uint8_t* bytes, uint16_t value);
void FillHeader(void* packet, uint16_t size, uint16_t sequence, uint16_t command, uint8_t flags);

} // namespace DLEXSEC
