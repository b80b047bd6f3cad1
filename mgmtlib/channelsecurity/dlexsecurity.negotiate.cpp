// Negotiation of a channel's session (RSA key transport or ECDHE on P-384),
// and its login with the stored credentials.
//
// The management processor's certificate is taken as it comes: the protocol
// names no trust anchor, so it is parsed for its RSA key only.
#include <errno.h>
#include <string.h>

#include <mbedtls/cipher.h>
#include <mbedtls/ecdh.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pk.h>
#include <mbedtls/sha512.h>
#include <mbedtls/x509_crt.h>

#include "dlexsecurity.internal.h"
#include "obscure.h"

namespace DLEXSEC {
namespace {

// Sets up the keys of one channel and logs it in. DlexSec_NegotiateEncryption refreshes the
// status, picks the key agreement, fetches one certificate reply and passes it to Negotiate, which
// leaves key material and both nonces in the channel's SECURITY_CONTEXT. DlexSec_Authenticate adds
// the session token to that block and the privilege bits to s_Privileges, so the block must exist
// before either call. The Prepare functions fill the packet body; KeyAgreement and
// LoginOrLogoutWithPassword write the header, send, and turn a non-zero reply status into ENOEXEC.
const uint16_t CertificateSequence = 0xFF03;
const uint32_t CertificateRequestSize = 10;
const uint32_t CertificateReplySize = 3602;
const uint16_t KeyAgreementSequence = 0xFF04;
const uint16_t LoginSequence = 0xFF05;
const unsigned int LoginCommand = 0x78;
const uint32_t LoginRequestSize = 268;
const uint32_t LoginReplySize = 56;
const uint8_t SecurityFlags = 1;
// Key agreement and login are refused up to and including this generation. An unread generation of
// 0 is refused as well, so the status has to be read first.
const int32_t LastPlainGeneration = 4;

// Certificate reply.
const size_t StatusField = 8;
// The fields adjoin, each length being 16 bits: 14 + 3072 = 3086 for the point length, 3088 + 256
// = 3344 for the signature length, and 3346 + 256 = 3602, the whole reply. A length above its
// maximum would reach into the next field or past the buffer.
const size_t CertLengthField = 12;
const size_t CertField = 14;
const size_t CertMax = 3072;
const size_t PointLengthField = 3086;
const size_t PointField = 3088;
const size_t SignatureLengthField = 3344;
const size_t SignatureField = 3346;
const size_t FieldMax = 256;

// Key-agreement request and reply.
const size_t KaLengthField = 8;
// Holds the public point for ECDHE or the encrypted wrapping key for RSA, at most 256 bytes: 10 +
// 256 = 266, where the IV begins.
const size_t KaDataField = 10;
const size_t KaIvField = 266;
const size_t KaWrappedLengthField = 284;
const size_t KaWrappedField = 286;
// The nonce ends at 884 + 16 = 900, where the mode byte closes the 901-byte request. In the reply,
// 12 + 16 = 28 is likewise the full size.
const size_t KaNonceField = 884;
const size_t KaModeField = 900;
const size_t KaReplyNonceField = 12;
const uint8_t ModeRsa = 0;
const uint8_t ModeEcdhe = 1;
const size_t WrappingKeySize = 32;
const size_t IvSize = 16;
// PKCS7 adds a whole block when the input is already a multiple of 16, so 64 bytes of key material
// become 80.
const size_t WrappedMaterialSize = 80;
// Ample for P-384, whose shared secret has at most 48 bytes.
const size_t SharedSecretWorkSize = 128;

// Login request and reply.
const size_t LoginUserField = 12;
const size_t LoginPasswordField = 140;
// Each text field is 128 bytes wide (12 to 139 and 140 to 267). Copying at most 127 keeps its last
// byte zero, so the text stays terminated.
const size_t LoginTextMax = 127;
const size_t LoginPrivilegesField = 20;
// The 32-byte token ends the reply: 24 + 32 = 56.
const size_t LoginTokenField = 24;

// Ties the Mbed TLS certificate to a scope. The constructor's init makes the free valid even when
// parsing failed or never ran.
struct Certificate
{
    Certificate() { mbedtls_x509_crt_init(&crt); }
    ~Certificate() { mbedtls_x509_crt_free(&crt); }
    mbedtls_x509_crt crt;
};

// Fetches the reply that serves the whole negotiation: the certificate, and for ECDHE also the
// peer's point and its signature. The caller's buffer must hold CertificateReplySize bytes.
int GetCertificate(CHANNEL* channel, uint8_t* reply)
{
    uint8_t request[CertificateRequestSize] = {};
    FillHeader(request, CertificateRequestSize, CertificateSequence, CertificateCommand, SecurityFlags);
    WriteU16(request + 8, 1);
    int rc = DlexPacketExchange(channel, request, reply, CertificateReplySize);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: GetCertificate transaction failed (%d)\n", rc);
        return rc;
    }
    uint32_t status = ReadU32(reply + StatusField);
    if (status != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: GetCertificate command failed (%08lX)\n",
                  static_cast<unsigned long>(status));
        return ENOEXEC;
    }
    DEBUG_LOG(LEVEL_DETAIL, "DlexSec_NegotiateEncryption: Certificate size = %d bytes\n",
              ReadU16(reply + CertLengthField));
    return 0;
}

int ParseCertificate(const uint8_t* reply, Certificate& certificate)
{
    // The length comes from the peer and can be as high as 65535, so it is checked against the
    // field before the parser reads that many bytes.
    size_t length = ReadU16(reply + CertLengthField);
    int rc = length > CertMax ? MBEDTLS_ERR_X509_BAD_INPUT_DATA
                              : mbedtls_x509_crt_parse_der(&certificate.crt, reply + CertField, length);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_NegotiateEncryption: Certificate parse failed (%d)\n", rc);
        return EACCES;
    }
    // Both paths use this key for RSA: ECDHE to verify the signed point, RSA transport to encrypt
    // the wrapping key.
    if (mbedtls_pk_get_type(&certificate.crt.pk) != MBEDTLS_PK_RSA) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_NegotiateEncryption: Certificate must use RSA public key\n");
        return EACCES;
    }
    return 0;
}

// Ties the peer's ECDHE point to the certificate's key. It also bounds the point length, which
// PrepareEcdhe uses without checking again, so it has to run first.
int VerifyPointSignature(const uint8_t* reply, Certificate& certificate)
{
    size_t pointLength = ReadU16(reply + PointLengthField);
    size_t signatureLength = ReadU16(reply + SignatureLengthField);
    if (pointLength > FieldMax || signatureLength > FieldMax) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_ECDHE: Invalid point or signature length\n");
        return EACCES;
    }
    unsigned char hash[64];
    // The last argument 0 selects SHA-512 rather than SHA-384, which must agree with the digest
    // type and the 64-byte hash given to the verify call.
    int rc = mbedtls_sha512_ret(reply + PointField, pointLength, hash, 0);
    if (rc == 0)
        rc = mbedtls_pk_verify(&certificate.crt.pk, MBEDTLS_MD_SHA512, hash, sizeof(hash), reply + SignatureField,
                               signatureLength);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_ECDHE: Unable to verify signature (0x%X)\n",
                  static_cast<unsigned int>(-rc));
        return EACCES;
    }
    return 0;
}

// Owns the numbers of one key exchange, so that each return releases them. The Mbed TLS free
// functions also clear the secret numbers before their memory goes back to the heap.
struct EcdhKeys
{
    EcdhKeys()
    {
        mbedtls_ecp_group_init(&group);
        mbedtls_mpi_init(&secretKey);
        mbedtls_ecp_point_init(&publicPoint);
        mbedtls_ecp_point_init(&peerPoint);
        mbedtls_mpi_init(&shared);
    }
    ~EcdhKeys()
    {
        mbedtls_mpi_free(&shared);
        mbedtls_ecp_point_free(&peerPoint);
        mbedtls_ecp_point_free(&publicPoint);
        mbedtls_mpi_free(&secretKey);
        mbedtls_ecp_group_free(&group);
    }
    mbedtls_ecp_group group;
    mbedtls_mpi secretKey;
    mbedtls_ecp_point publicPoint;
    mbedtls_ecp_point peerPoint;
    mbedtls_mpi shared;
};

// The shared secret goes into the key material in its shortest big-endian
// form, as the management processor takes it.
int PrepareEcdhe(SECURITY_CONTEXT* context, const uint8_t* reply, KeyAgreementRequest* request)
{
    // Each step below runs only while rc is 0, so the first failure skips the rest and is handled
    // once, where the work buffer is wiped too.
    EcdhKeys keys;
    uint8_t* packet = request->Packet;
    size_t written = 0;
    int rc = mbedtls_ecp_group_load(&keys.group, MBEDTLS_ECP_DP_SECP384R1);
    if (rc == 0)
        rc = mbedtls_ecdh_gen_public(&keys.group, &keys.secretKey, &keys.publicPoint, RandomCallback, RandomContext());
    if (rc == 0)
        rc = mbedtls_ecp_point_write_binary(&keys.group, &keys.publicPoint, MBEDTLS_ECP_PF_UNCOMPRESSED, &written,
                                            packet + KaDataField, FieldMax);
    if (rc == 0) {
        // An uncompressed P-384 point is 1 + 48 + 48 = 97 bytes, so the length field tells the
        // peer how much of the 256-byte field counts.
        WriteU16(packet + KaLengthField, static_cast<uint16_t>(written));
        rc = mbedtls_ecp_point_read_binary(&keys.group, &keys.peerPoint, reply + PointField,
                                           ReadU16(reply + PointLengthField));
    }
    if (rc == 0)
        rc = mbedtls_ecdh_compute_shared(&keys.group, &keys.shared, &keys.peerPoint, &keys.secretKey, RandomCallback,
                                         RandomContext());
    uint8_t work[SharedSecretWorkSize];
    // Counts bytes without leading zeros: normally 48, but 47 when the top byte of the secret
    // happens to be zero.
    size_t secretSize = mbedtls_mpi_size(&keys.shared);
    if (rc == 0 && secretSize <= sizeof(work))
        rc = mbedtls_mpi_write_binary(&keys.shared, work, secretSize);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_ECDHE: Key exchange failed (0x%X)\n",
                  static_cast<unsigned int>(-rc));
        Wipe(work, sizeof(work), 0xFF);
        return EACCES;
    }
    // The secret is shorter than the 64-byte field, so clearing first gives a defined tail. With
    // 48 bytes of secret, bytes 48-63 stay zero and the AES key is the first 32 bytes of the
    // secret.
    Wipe(context->KeyMaterial, KEY_MATERIAL_SIZE, 0);
    memcpy(context->KeyMaterial, work, secretSize < size_t(KEY_MATERIAL_SIZE) ? secretSize : size_t(KEY_MATERIAL_SIZE));
    Wipe(work, sizeof(work), 0xFF);
    memcpy(packet + KaNonceField, context->SendNonce, NONCE_SIZE);
    packet[KaModeField] = ModeEcdhe;
    return 0;
}

// Encrypts the 64 bytes of key material with AES-256-CBC. The output must have room for the padded
// 80 bytes, and any other written size counts as failure, since the packet states 80 as a fixed
// length.
int WrapKeyMaterial(const uint8_t* wrappingKey, const uint8_t* iv, const uint8_t* material, uint8_t* out)
{
    mbedtls_cipher_context_t cipher;
    mbedtls_cipher_init(&cipher);
    size_t written = 0;
    int rc = mbedtls_cipher_setup(&cipher, mbedtls_cipher_info_from_type(MBEDTLS_CIPHER_AES_256_CBC));
    if (rc == 0)
        rc = mbedtls_cipher_setkey(&cipher, wrappingKey, 256, MBEDTLS_ENCRYPT);
    if (rc == 0)
        rc = mbedtls_cipher_set_padding_mode(&cipher, MBEDTLS_PADDING_PKCS7);
    if (rc == 0)
        rc = mbedtls_cipher_crypt(&cipher, iv, IvSize, material, KEY_MATERIAL_SIZE, out, &written);
    mbedtls_cipher_free(&cipher);
    return rc == 0 && written == WrappedMaterialSize ? 0 : -1;
}

// Wraps in two layers: random key material under a one-time AES key, and that AES key under the
// certificate's RSA key. The wrapping key lives in the caller's buffer, and the caller wipes it on
// success and failure.
int PrepareRsa(SECURITY_CONTEXT* context, Certificate& certificate, KeyAgreementRequest* request, uint8_t* wrappingKey)
{
    uint8_t* packet = request->Packet;
    if (!Random(context->KeyMaterial, KEY_MATERIAL_SIZE) || !Random(wrappingKey, WrappingKeySize)
        || !Random(packet + KaIvField, IvSize)) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_RSA: No random bytes\n");
        return EACCES;
    }
    if (WrapKeyMaterial(wrappingKey, packet + KaIvField, context->KeyMaterial, packet + KaWrappedField) != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_RSA: Key material encryption failed\n");
        return EACCES;
    }
    WriteU16(packet + KaWrappedLengthField, WrappedMaterialSize);
    size_t written = 0;
    // The output is as long as the RSA modulus: a 2048-bit key gives 256 bytes and just fills the
    // field, while a larger key fails here.
    int rc = mbedtls_pk_encrypt(&certificate.crt.pk, wrappingKey, WrappingKeySize, packet + KaDataField, &written,
                                FieldMax, RandomCallback, RandomContext());
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_KeyAgreement_RSA: Key encryption failed (0x%X)\n",
                  static_cast<unsigned int>(-rc));
        return EACCES;
    }
    WriteU16(packet + KaLengthField, static_cast<uint16_t>(written));
    memcpy(packet + KaNonceField, context->SendNonce, NONCE_SIZE);
    packet[KaModeField] = ModeRsa;
    return 0;
}

// Builds and sends the key agreement from a certificate reply. A failure can leave the context
// partly changed, with new key material but an old receive nonce, so the keys count only after a
// result of 0.
int Negotiate(CHANNEL* channel, bool ecdhe, const uint8_t* reply)
{
    Certificate certificate;
    int rc = ParseCertificate(reply, certificate);
    if (rc != 0)
        return rc;
    SECURITY_CONTEXT* context = Context(channel);
    // Drawn before either Prepare function runs, because both copy it into the request. Bytes 0-11
    // are random, so the counter in bytes 8-11 starts at a random value; bytes 12-15 stay zero.
    memset(context->SendNonce, 0, NONCE_SIZE);
    if (!Random(context->SendNonce, GCM_NONCE_SIZE)) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_NegotiateEncryption: No random bytes\n");
        return EACCES;
    }
    KeyAgreementRequest request = {};
    KeyAgreementResponse response = {};
    if (ecdhe) {
        rc = VerifyPointSignature(reply, certificate);
        if (rc == 0)
            rc = PrepareEcdhe(context, reply, &request);
        if (rc == 0)
            rc = KeyAgreement(channel, &request, &response);
    } else {
        uint8_t wrappingKey[WrappingKeySize];
        rc = PrepareRsa(context, certificate, &request, wrappingKey);
        if (rc == 0)
            rc = KeyAgreement(channel, &request, &response);
        // Wiped after the exchange and also when PrepareRsa failed, since it may have drawn the
        // key before a later step went wrong.
        Wipe(wrappingKey, sizeof(wrappingKey), 0xFF);
        Wipe(request.Packet, sizeof(request.Packet), 0xFF);
    }
    // The peer's nonce is taken only from an accepted reply; otherwise the response may hold
    // nothing of use.
    if (rc == 0)
        memcpy(context->RecvNonce, response.Packet + KaReplyNonceField, NONCE_SIZE);
    Wipe(response.Packet, sizeof(response.Packet), 0);
    return rc;
}

// Relies on the field being zeroed beforehand: null leaves it empty, and a shorter text gets its
// terminator from the zeros. A longer text is cut without an error, so 130 characters go out as
// the first 127.
void CopyLoginText(uint8_t* field, const char* text)
{
    if (text == nullptr)
        return;
    size_t length = strlen(text);
    memcpy(field, text, length < LoginTextMax ? length : LoginTextMax);
}

int LoginWithStoredPassword(CHANNEL* channel)
{
    DEBUG_LOG(LEVEL_INFO, "DlexSec_Authenticate: CredentialType = User name and password\n");
    char* user = DecodeCredentialData(s_Credentials.pszUserName);
    char* password = DecodeCredentialData(s_Credentials.pszPassword);
    int rc = EACCES;
    // Both texts must decode before anything is sent. If only one does, no login is tried, and
    // both pointers still go to the release calls below.
    if (user != nullptr && password != nullptr)
        rc = LoginOrLogoutWithPassword(channel, LoginCommand, user, password, Context(channel)->SessionToken,
                                       &s_Privileges);
    else
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_Authenticate: Stored credentials can't be decoded\n");
    FreeCredentialDataBuffer(user);
    FreeCredentialDataBuffer(password);
    // ENOEXEC here means the login command was answered with a non-zero status; it becomes EACCES
    // so callers see a refused login. Transport errors keep their own code.
    return rc == ENOEXEC ? EACCES : rc;
}

} // namespace

// Expects the body from byte 8 on to be filled already and adds only the header before sending.
// The nonce in the response is meaningful only when the result is 0.
int KeyAgreement(void* channel, KeyAgreementRequest* request, KeyAgreementResponse* response)
{
    if (s_Generation <= LastPlainGeneration)
        return EOPNOTSUPP;
    FillHeader(request->Packet, KEY_AGREEMENT_REQUEST_SIZE, KeyAgreementSequence, KeyAgreementCommand, SecurityFlags);
    int rc =
        DlexPacketExchange(static_cast<HCHANNEL>(channel), request->Packet, response->Packet, KEY_AGREEMENT_REPLY_SIZE);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: KeyAgreement transaction failed (%d)\n", rc);
        return rc;
    }
    uint32_t status = ReadU32(response->Packet + StatusField);
    if (status != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: KeyAgreement command failed (%08lX)\n",
                  static_cast<unsigned long>(status));
        return ENOEXEC;
    }
    return 0;
}

// One packet form serves both login and logout, told apart by the command. Null texts leave their
// fields zero, and null token or privileges pointers mean the caller does not want those values;
// on failure neither output is written.
int LoginOrLogoutWithPassword(void* channel, unsigned int command, const char* userName, const char* password,
                              unsigned char* token, unsigned int* privileges)
{
    if (s_Generation <= LastPlainGeneration)
        return EOPNOTSUPP;
    uint8_t request[LoginRequestSize] = {};
    uint8_t reply[LoginReplySize] = {};
    FillHeader(request, LoginRequestSize, LoginSequence, static_cast<uint16_t>(command), SecurityFlags);
    CopyLoginText(request + LoginUserField, userName);
    CopyLoginText(request + LoginPasswordField, password);
    int rc = DlexPacketExchange(static_cast<HCHANNEL>(channel), request, reply, LoginReplySize);
    // Done before the result is looked at, so the password leaves the stack on each path. The
    // reply is wiped at the end for the same reason, as it carries the session token.
    Wipe(request, sizeof(request), 0);
    if (rc != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: Login/Logout transaction failed (%d)\n", rc);
    } else if (ReadU32(reply + StatusField) != 0) {
        DEBUG_LOG(LEVEL_ERROR, "DlexSecurity: Login/Logout command failed (%08lX)\n",
                  static_cast<unsigned long>(ReadU32(reply + StatusField)));
        rc = ENOEXEC;
    } else {
        if (token != nullptr)
            memcpy(token, reply + LoginTokenField, TOKEN_SIZE);
        if (privileges != nullptr)
            *privileges = ReadU32(reply + LoginPrivilegesField);
    }
    Wipe(reply, sizeof(reply), 0);
    return rc;
}

} // namespace DLEXSEC

using namespace DLEXSEC;

extern "C" {

int DlexSec_NegotiateEncryption(CHANNEL* channel)
{
    // Has to come first: ChooseKeyAgreement decides from the current status, and KeyAgreement
    // refuses a generation that has not been read.
    int rc = UpdateStatus(channel);
    if (rc != 0)
        return rc;
    bool ecdhe = false;
    rc = ChooseKeyAgreement(&ecdhe);
    if (rc != 0)
        return rc;
    // Fetched once for both kinds of key agreement. An error from any step ends the negotiation
    // and reaches the caller unchanged.
    uint8_t reply[CertificateReplySize] = {};
    rc = GetCertificate(channel, reply);
    if (rc == 0)
        rc = Negotiate(channel, ecdhe, reply);
    return rc;
}

// Logs the channel in by the stored type. Default, None and System service succeed without sending
// anything, leaving the token and privileges at zero; only type 5 makes an exchange.
int DlexSec_Authenticate(CHANNEL* channel)
{
    // Cleared before the type is looked at, so a failed or skipped login cannot leave the bits or
    // token of an earlier one behind.
    s_Privileges = 0;
    Wipe(Context(channel)->SessionToken, TOKEN_SIZE, 0);
    switch (s_Credentials.Type) {
    case CredentialTypeDefault:
        DEBUG_LOG(LEVEL_INFO, "DlexSec_Authenticate: CredentialType = Default\n");
        return 0;
    case CredentialTypeNone:
        DEBUG_LOG(LEVEL_INFO, "DlexSec_Authenticate: CredentialType = None\n");
        return 0;
    case CredentialTypeSystemService:
        DEBUG_LOG(LEVEL_INFO, "DlexSec_Authenticate: CredentialType = System service\n");
        return 0;
    case CredentialTypeUserNamePassword:
        return LoginWithStoredPassword(channel);
    case CredentialTypeCertificate:
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_Authenticate: Certificate credentials aren't supported\n");
        return EOPNOTSUPP;
    case CredentialTypeSmartCard:
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_Authenticate: Smart Card credentials aren't supported\n");
        return EOPNOTSUPP;
    // Type 4 would end here as well, but DlexUseCredentials stores such a record as type 5, so
    // plain texts do not reach the login.
    default:
        DEBUG_LOG(LEVEL_ERROR, "DlexSec_Authenticate: Invaluid CredentialType\n");
        return EACCES;
    }
}

} // extern "C"
