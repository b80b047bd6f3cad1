// AES-256-GCM protection of each packet on a secured channel. Works only in
// the channel's own buffers and context.
#include <errno.h>
#include <string.h>

#include <mbedtls/gcm.h>
#include <mbedtls/platform_util.h>

#include "dlexsecurity.internal.h"

namespace DLEXSEC {
namespace {

const uint16_t PingCommand = 0xFFF;
// The top bit is dropped before commands are compared, so 0x8FFF and 0x0FFF count as the same
// command.
const uint16_t CommandMask = 0x7FFF;
const uint8_t EncryptedFlag = 0x01;
const uint32_t SendOverhead = TOKEN_SIZE + TAG_SIZE;
// A packet of just this size has an empty payload. Anything smaller would make the unsigned
// payload size in OpenPacket wrap round to a huge number.
const uint32_t MinimumEncryptedSize = sizeof(DLEXHDR) + TAG_SIZE;

// Returns 0 or the nonzero mbedTLS error. No associated data is passed, so the tag covers the
// INPUT bytes alone and callers may rewrite the packet header separately. In decrypt mode the tag
// is computed but not checked, which is why OpenPacket compares it itself. The GCM context is
// freed on failure too, since it holds the expanded key.
int Gcm(int mode, const SECURITY_CONTEXT* context, const uint8_t* nonce, const uint8_t* input, uint8_t* output,
        size_t size, uint8_t* tag)
{
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    int rc = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, context->KeyMaterial, AES_KEY_SIZE * 8);
    if (rc == 0)
        rc = mbedtls_gcm_crypt_and_tag(&gcm, mode, size, nonce, GCM_NONCE_SIZE, nullptr, 0, input, output, TAG_SIZE,
                                       tag);
    mbedtls_gcm_free(&gcm);
    return rc;
}

// Every byte is looked at, whatever the first difference.
bool TagsEqual(const uint8_t* a, const uint8_t* b)
{
    // Differences are gathered with OR, so a bit once set stays set and the time taken does not
    // depend on where the tags differ.
    uint8_t difference = 0;
    for (size_t i = 0; i < TAG_SIZE; ++i)
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

// Decrypts RECEIVED into OUTPUT, which holds at least the decrypted packet.
int OpenPacket(CHANNEL* channel, const uint8_t* received, uint32_t receivedLength, uint8_t* output, uint32_t* length)
{
    const DLEXHDR* header = reinterpret_cast<const DLEXHDR*>(received);
    uint32_t size = header->Size;
    if (receivedLength < size || size < MinimumEncryptedSize) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_ProcessRecvPacket: Incomplete packet (Recv=%04X, PktLen=%04X)\n",
                  receivedLength, size);
        return EPROTO;
    }
    SECURITY_CONTEXT* context = Context(channel);
    // The plain size still counts the header, so it is also the offset of the tag: header,
    // ciphertext, tag.
    uint32_t plainSize = size - TAG_SIZE;
    memcpy(output, received, sizeof(DLEXHDR));
    reinterpret_cast<DLEXHDR*>(output)->Size = static_cast<uint16_t>(plainSize);
    *length = plainSize;
    uint8_t computed[TAG_SIZE];
    int rc = Gcm(MBEDTLS_GCM_DECRYPT, context, context->RecvNonce, received + sizeof(DLEXHDR), output + sizeof(DLEXHDR),
                 plainSize - sizeof(DLEXHDR), computed);
    // The nonce moves on before the result is judged, so a packet with a bad tag uses one up as
    // well. A packet refused above for its size does not.
    AdvanceNonce(context->RecvNonce);
    const uint8_t* tag = received + plainSize;
    if (rc != 0 || !TagsEqual(computed, tag)) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_ProcessRecvPacket: GCM tag mismatch\n");
        // Bytes that failed authentication must not reach the caller.
        mbedtls_platform_zeroize(output + sizeof(DLEXHDR), plainSize - sizeof(DLEXHDR));
        if (_DebugPrintEnabled(LEVEL_DETAIL)) {
            _DebugPrint("DlexSec_ProcessRecvPacket: Received tag...\n");
            _DebugPrintHexDump(tag, TAG_SIZE);
            _DebugPrint("DlexSec_ProcessRecvPacket: Computed tag...\n");
            _DebugPrintHexDump(computed, TAG_SIZE);
        }
        return EACCES;
    }
    return 0;
}

} // namespace
} // namespace DLEXSEC

using namespace DLEXSEC;

extern "C" {

// Both directions use this one rule: receiving decides by service and command, not by
// EncryptedFlag. A change here therefore changes which packets are expected to arrive encrypted.
bool DlexSec_ShouldEncryptPacket(const DLEXHDR* packet)
{
    if (packet->Service != 0)
        return false;
    uint16_t command = packet->Command & CommandMask;
    return command != StatusCommand && command != CertificateCommand && command != KeyAgreementCommand
           && command != PingCommand;
}

// Builds the clear header, then payload and session token encrypted together, then the tag. OUTPUT
// must hold DLEX_SECURITY_BUFFER_SIZE bytes, because the unused rest is filled as well, and must
// not overlap PACKET. After a failure the output length is 0 and the send nonce has not moved.
int DlexSec_PrepareSendPacket(CHANNEL* channel, const DLEXHDR* packet, uint32_t length, uint8_t* output,
                              uint32_t* outputLength)
{
    if (length + SendOverhead > DLEX_SECURITY_BUFFER_SIZE) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_PrepareSendPacket: Packet is too large\n");
        *outputLength = 0;
        return EINVAL;
    }
    SECURITY_CONTEXT* context = Context(channel);
    memcpy(output, packet, length);
    memset(output + length, 0xFF, DLEX_SECURITY_BUFFER_SIZE - length);
    DLEXHDR* header = reinterpret_cast<DLEXHDR*>(output);
    header->Flags |= EncryptedFlag;
    memcpy(output + length, context->SessionToken, TOKEN_SIZE);
    uint32_t size = length + TOKEN_SIZE;
    // Encryption runs in place and starts after the header, so the receiver can read the command
    // and size before decrypting.
    int rc = Gcm(MBEDTLS_GCM_ENCRYPT, context, context->SendNonce, output + sizeof(DLEXHDR), output + sizeof(DLEXHDR),
                 size - sizeof(DLEXHDR), output + size);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_PrepareSendPacket: Encryption failed (0x%X)\n", static_cast<unsigned int>(-rc));
        *outputLength = 0;
        return EINVAL;
    }
    size += TAG_SIZE;
    // Bits of Size outside DLEX_SIZE_MASK are kept; the rest becomes the full size with token and
    // tag.
    header->Size = static_cast<uint16_t>((header->Size & ~DLEX_SIZE_MASK) | size);
    *outputLength = size;
    AdvanceNonce(context->SendNonce);
    return 0;
}

int DlexSec_ProcessRecvPacket(CHANNEL* channel, const uint8_t* received, uint32_t receivedLength, void* buffer,
                              uint32_t* length)
{
    uint32_t capacity = *length;
    if (!DlexSec_ShouldEncryptPacket(reinterpret_cast<const DLEXHDR*>(received))) {
        uint32_t n = receivedLength < capacity ? receivedLength : capacity;
        memcpy(buffer, received, n);
        *length = n;
        return 0;
    }
    // The plain packet is at most the received length less the tag, so with that much room it is
    // decrypted straight into the caller's buffer. Otherwise it goes through the channel's work
    // buffer and is cut to fit.
    if (static_cast<int64_t>(capacity) >= static_cast<int64_t>(receivedLength) - TAG_SIZE)
        return OpenPacket(channel, received, receivedLength, static_cast<uint8_t*>(buffer), length);
    // Stays 0 when OpenPacket refuses the size, so nothing is then copied from the work buffer.
    uint32_t opened = 0;
    int rc = OpenPacket(channel, received, receivedLength, channel->WorkBuffer, &opened);
    uint32_t n = opened < capacity ? opened : capacity;
    memcpy(buffer, channel->WorkBuffer, n);
    *length = n;
    return rc;
}

} // extern "C"
