// Channel security: process state, the status of the management processor,
// the support queries and the life-cycle hooks of the channel layer.
#include "dlexsecurity.h"

#include <errno.h>
#include <string.h>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/platform_util.h>

#include "dlexsecurity.internal.h"
#include "statusreply.h"

namespace DLEXSEC {

// 0 means that no status has been read yet. ApplyStatusReply stores at least 1, so the queries
// below use 0 as their "unknown" test.
int32_t s_Generation = 0;
uint32_t s_PackedVersion = 0;
int32_t s_SecurityState = 0;
uint32_t s_Privileges = 0;
bool s_SecurityDisabled = false;

namespace {

// Seeding ties the generator to this entropy context, which therefore has to outlive it.
mbedtls_entropy_context s_EntropyCtx;
mbedtls_ctr_drbg_context s_RandomCtx;
bool s_RandomReady = false;

const unsigned char Personalization[8] = {'K', 'r', 't', 'D', 'l', 'S', 'e', 'c'};

const uint16_t StatusSequence = 0xFF01;
const uint32_t StatusRequestSize = 8;
const uint32_t StatusReplySize = statusreply::Size;
const int32_t StatusTimeoutMs = 30000;
const CHANNELPURPOSE StatusPurpose = 8;

using statusreply::FirmwareMajor;
using statusreply::FirmwareMinor;
const size_t StatusField = statusreply::Status;
const size_t SecurityStateField = statusreply::SecurityState;

// Generations up to this one count as having no channel security.
const int32_t LastPlainGeneration = 4;
const int32_t PlainSecurityState = 3;
const int32_t FirstEcdheState = 6;
// Vsk 5 with firmware 1.30.
const uint32_t EcdheMinimumVersion = (5u << 24) | (1u << 16) | (30u << 8);

} // namespace

// The generation goes first because the packed version and the security state are both derived
// from it.
void ApplyStatusReply(const uint8_t* reply)
{
    s_Generation = statusreply::Generation(reply);
    // Generation, major and minor sit in descending bytes, so versions compare as plain integers:
    // generation 5 with firmware 1.30 gives 0x05011E00, above 0x05011400 for 1.20.
    s_PackedVersion = (static_cast<uint32_t>(s_Generation) << 24) | (static_cast<uint32_t>(reply[FirmwareMajor]) << 16)
                      | (static_cast<uint32_t>(reply[FirmwareMinor]) << 8);
    // For generations up to 4 the reply's state byte is ignored. The fixed 3 is what
    // DlexIsSecurityRequired treats as optional.
    s_SecurityState = s_Generation <= LastPlainGeneration ? PlainSecurityState : reply[SecurityStateField];
}

// Asks over a channel the caller already has. On failure the stored values stay as they were, so
// an earlier status remains usable.
int UpdateStatus(void* channel)
{
    uint8_t request[StatusRequestSize] = {};
    uint8_t reply[StatusReplySize] = {};
    FillHeader(request, StatusRequestSize, StatusSequence, StatusCommand, 0);
    int rc = DlexPacketExchangeSpecifyTimeout(static_cast<HCHANNEL>(channel), request, reply, StatusReplySize,
                                              StatusTimeoutMs);
    // A completed exchange is not enough: a non-zero status word at offset 8 of the reply also
    // counts as failure.
    if (rc == 0 && ReadU32(reply + StatusField) != 0)
        rc = ENOEXEC;
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: UpdateStatus failed (%d)\n", rc);
        return rc;
    }
    ApplyStatusReply(reply);
    return 0;
}

// Opens a channel just for this request and closes it whether or not the exchange worked.
int UpdateStatus()
{
    HCHANNEL channel = nullptr;
    int rc = DlexCreateSpecial(&channel, StatusPurpose);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: UpdateStatus failed (%d)\n", rc);
        return rc;
    }
    rc = UpdateStatus(channel);
    DlexClose(channel);
    return rc;
}

// Works on the stored status, so that must have been read first; generation 0 ends in EOPNOTSUPP.
// State 6 on generation 5 needs firmware 1.30, while state 5 returns 0 with *ecdhe false. *ecdhe
// is written even when the result is an error.
int ChooseKeyAgreement(bool* ecdhe)
{
    *ecdhe = s_SecurityState >= FirstEcdheState;
    if (*ecdhe && s_PackedVersion < EcdheMinimumVersion) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_NegotiateEncryption: ECDHE requires Vsk 5 v1.30 or later\n");
        return EOPNOTSUPP;
    }
    if (s_Generation <= LastPlainGeneration)
        return EOPNOTSUPP;
    return 0;
}

// Returns false until seeding has succeeded, and then the output must not be used. mbedtls also
// refuses a request above its limit, 1024 bytes by default.
bool Random(void* output, size_t size)
{
    return s_RandomReady && mbedtls_ctr_drbg_random(&s_RandomCtx, static_cast<unsigned char*>(output), size) == 0;
}

// Has the form mbedtls expects of a random function; RandomContext supplies the context that goes
// with it.
int RandomCallback(void* context, unsigned char* output, size_t size)
{
    return mbedtls_ctr_drbg_random(context, output, size);
}

void* RandomContext()
{
    return &s_RandomCtx;
}

void AdvanceNonce(uint8_t* nonce)
{
    uint8_t* counter = nonce + NONCE_COUNTER_OFFSET;
    // The counter is little-endian: FF 00 00 00 becomes 00 01 00 00. It wraps from 0xFFFFFFFF to 0
    // without a carry into the other nonce bytes.
    uint32_t value = ReadU32(counter) + 1u;
    for (int i = 0; i < 4; ++i)
        counter[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Wipe(void* data, size_t size, uint8_t fill)
{
    // A plain memset on memory that is not read again may be optimised away; this call is not. The
    // fill pattern comes second, so the old content is gone even if that memset is dropped.
    mbedtls_platform_zeroize(data, size);
    if (fill != 0)
        memset(data, fill, size);
}

uint32_t ReadU32(const uint8_t* bytes)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int. Reading bytewise also works at unaligned offsets.
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
           | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t ReadU16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void WriteU16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void FillHeader(void* packet, uint16_t size, uint16_t sequence, uint16_t command, uint8_t flags)
{
    DLEXHDR* header = static_cast<DLEXHDR*>(packet);
    header->Size = size;
    header->Sequence = sequence;
    header->Command = command;
    header->Service = 0;
    header->Flags = flags;
}

} // namespace DLEXSEC

using namespace DLEXSEC;

extern "C" {

int DlexIsSecuritySupported(void)
{
    if (s_SecurityDisabled)
        return 0;
    // The first query may open a channel and wait for a reply; later ones use the stored
    // generation. After a failure it stays 0, so the next call asks again.
    if (s_Generation == 0 && UpdateStatus() == 0) {
        DEBUG_LOG(LEVEL_DETAIL, "DlexSecurity: Generation = %d\n", s_Generation);
        DEBUG_LOG(LEVEL_INFO, "DlexSecurity: Security %s supported\n",
                  s_Generation > LastPlainGeneration ? "is" : "is not");
    }
    if (s_Generation == 0)
        return -1;
    return s_Generation > LastPlainGeneration ? 1 : 0;
}

int DlexIsSecurityRequired(void)
{
    if (s_SecurityDisabled || (s_Generation >= 1 && s_Generation <= LastPlainGeneration))
        return 0;
    // Above generation 4 the state is read anew on each call. If that fails, an earlier status
    // still answers; only with none at all is the result -1.
    if (UpdateStatus() != 0 && s_Generation == 0)
        return -1;
    if (s_SecurityState > PlainSecurityState) {
        DEBUG_LOG(LEVEL_DETAIL, "DlexSecurity: Security is required (%d)\n", s_SecurityState);
        return 1;
    }
    DEBUG_LOG(LEVEL_DETAIL, "DlexSecurity: Security is optional (%d)\n", s_SecurityState);
    return 0;
}

// Returns 0 for undetermined, 1 for unsupported or disabled, 2 for optional and 3 for required.
int DlexGetSecuritySupport(void)
{
    if (s_SecurityDisabled)
        return 1;
    // Has to run before the generation tests, because it may be the call that fills s_Generation.
    if (DlexIsSecurityRequired() == 1)
        return 3;
    if (s_Generation > LastPlainGeneration)
        return 2;
    return s_Generation == 0 ? 0 : 1;
}

void DlexDisableSecurity(void)
{
    // DlexSec_Initialize clears this flag, so a call made before it has no lasting effect.
    s_SecurityDisabled = true;
}

void DlexSec_Initialize(void)
{
    mbedtls_entropy_init(&s_EntropyCtx);
    mbedtls_ctr_drbg_init(&s_RandomCtx);
    int rc = mbedtls_ctr_drbg_seed(&s_RandomCtx, mbedtls_entropy_func, &s_EntropyCtx, Personalization,
                                   sizeof(Personalization));
    // A failed seeding is not reported to the caller; it shows later, when Random returns false.
    s_RandomReady = rc == 0;
    if (!s_RandomReady)
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_Initialize: Random generator seeding failed (%d)\n", rc);
    s_SecurityDisabled = false;
}

void DlexSec_Terminate(void)
{
    s_RandomReady = false;
    // The generator is freed before the entropy context it draws from.
    mbedtls_ctr_drbg_free(&s_RandomCtx);
    mbedtls_entropy_free(&s_EntropyCtx);
    FreeCredentialData(&s_Credentials);
}

uint32_t DlexSec_GetContextSize(void)
{
    return CONTEXT_SIZE;
}

// SecurityContext must already point to CONTEXT_SIZE bytes, the size that DlexSec_GetContextSize
// reports.
int DlexSec_CreateChannel(CHANNEL* channel)
{
    memset(channel->SecurityContext, 0, CONTEXT_SIZE);
    return 0;
}

// Also called for channels whose security was switched off later: keys and
// decrypted replies of an earlier session are still in their memory.
void DlexSec_CloseChannel(CHANNEL* channel)
{
    if (channel == nullptr)
        return;
    // Both buffers are overwritten but not freed here, and either may be null.
    if (channel->SecurityContext != nullptr)
        Wipe(channel->SecurityContext, CONTEXT_SIZE, 0xFF);
    if (channel->WorkBuffer != nullptr)
        mbedtls_platform_zeroize(channel->WorkBuffer, DLEX_SECURITY_BUFFER_SIZE);
}

} // extern "C"
