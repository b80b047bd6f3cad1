// Status, negotiation and login against a scripted peer whose side is built
// on OpenSSL with the test PKI.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dlexsecurity.internal.h"
#include "fake_exchange.h"
#include "obscure.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kPki = std::string(KRT_SOURCE_DIR) + "/tests/fixtures/pki/";

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller owns the key and frees it. Null comes back for a missing file as well as for one that
// holds no readable key.
EVP_PKEY* readKey(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    EVP_PKEY* k = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f)
        std::fclose(f);
    return k;
}

void put16(uint8_t* p, size_t v)
{
    DLEXSEC::WriteU16(p, static_cast<uint16_t>(v));
}
// Low byte first, as the replies carry it: 0x80000002 is written as 02 00 00 80.
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Signs with SHA-512. On entry n is the room in the buffer and afterwards the true signature
// length, so the vector is cut to it; 512 bytes are enough for RSA keys up to 4096 bits.
Bytes sign(EVP_PKEY* key, const Bytes& data)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t n = 512;
    Bytes sig(n);
    EVP_DigestSignInit(ctx, nullptr, EVP_sha512(), nullptr, key);
    EVP_DigestSign(ctx, sig.data(), &n, data.data(), data.size());
    EVP_MD_CTX_free(ctx);
    sig.resize(n);
    return sig;
}

// The management processor's side of status, certificate, key agreement and login.
struct Peer
{
    // Code 7 with number 5 reads as generation 5, and state 4 makes security required. The version
    // is 2.10.
    int code = 7, number = 5, major = 2, minor = 10, state = 4;
    // A nonzero value here is a refusal inside a reply that did arrive, as opposed to a failed
    // exchange.
    uint32_t statusStatus = 0, certStatus = 0, kaStatus = 0, loginStatus = 0;
    bool ecCertificate = false, foreignSignature = false;
    size_t certLength = 0; // 0: the certificate's own
    uint32_t privileges = 0x00A5;
    uint8_t nonce[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0};
    uint8_t token[32];

    // Members are initialised in the order they are declared, so the keys exist before the
    // constructor body exports the point and signs it.
    EVP_PKEY* rsaKey = readKey(kPki + "server-rsa.key");
    EVP_PKEY* foreignKey = readKey(kPki + "foreign-rsa.key");
    Bytes rsaCert = readFile(kPki + "server-rsa.der");
    Bytes ecCert = readFile(kPki + "server-ec.der");
    EVP_PKEY* ecKey = EVP_EC_gen("P-384");
    Bytes point, signature;

    Bytes kaRequest, loginRequest;
    Bytes material;  // as the peer derives it
    Bytes rawSecret; // ECDHE: the fixed-width x-coordinate

    // The token counts up from 0x80 to 0x9F, so a shifted or cut copy would show. The exported
    // point is allocated by OpenSSL and has to be freed with its own function. Signing comes last
    // because the point is what gets signed.
    Peer()
    {
        for (int i = 0; i < 32; ++i)
            token[i] = static_cast<uint8_t>(0x80 + i);
        unsigned char* raw = nullptr;
        size_t n = EVP_PKEY_get1_encoded_public_key(ecKey, &raw);
        point.assign(raw, raw + n);
        OPENSSL_free(raw);
        resign();
    }
    ~Peer()
    {
        EVP_PKEY_free(rsaKey);
        EVP_PKEY_free(foreignKey);
        EVP_PKEY_free(ecKey);
    }
    // The destructor frees the keys, so a copy would free them twice. For the same reason the
    // fixture gives the fake a lambda that refers to its peer and not the peer itself.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // Clears what the refusal cases change, and signs again because the signature may still be the
    // foreign one. Generation, state and version stay as they are; the fixture's generation() sets
    // those.
    void reset()
    {
        statusStatus = certStatus = kaStatus = loginStatus = 0;
        ecCertificate = foreignSignature = false;
        certLength = 0;
        resign();
    }
    // Setting foreignSignature alone changes nothing in the replies; the new signature exists only
    // after this call.
    void resign() { signature = sign(foreignSignature ? foreignKey : rsaKey, point); }

    int operator()(const uint8_t* rq, uint8_t* reply, uint32_t capacity)
    {
        // The whole reply is zeroed first, so the handlers write only the fields they need, and
        // then the first eight bytes of the request are echoed as the header. A handler's return
        // value is the result of the exchange, while a refusal by the peer stands at offset 8.
        std::memset(reply, 0, capacity);
        std::memcpy(reply, rq, 8);
        uint16_t command = DLEXSEC::ReadU16(rq + 4);
        if (command == 2)
            return status(reply);
        if (command == 0x140)
            return certificate(reply);
        if (command == 0x141)
            return keyAgreement(rq, reply);
        if (command == 0x78)
            return login(rq, reply);
        return ENOEXEC;
    }

    int status(uint8_t* r)
    {
        put32(r + 8, statusStatus);
        r[16] = static_cast<uint8_t>(minor);
        r[17] = static_cast<uint8_t>(major);
        r[68] = static_cast<uint8_t>(code);
        r[71] = static_cast<uint8_t>(number);
        r[72] = static_cast<uint8_t>(state);
        return 0;
    }
    // The certificate field runs from 14 to 3086, which is 3072 bytes. certLength changes only the
    // stated length and not the bytes copied, so a case can claim 3073 without writing past the
    // field.
    int certificate(uint8_t* r)
    {
        put32(r + 8, certStatus);
        const Bytes& cert = ecCertificate ? ecCert : rsaCert;
        put16(r + 12, certLength ? certLength : cert.size());
        std::copy(cert.begin(), cert.end(), r + 14);
        put16(r + 3086, point.size());
        std::copy(point.begin(), point.end(), r + 3088);
        put16(r + 3344, signature.size());
        std::copy(signature.begin(), signature.end(), r + 3346);
        return 0;
    }
    // The request is kept for the tests to inspect; 901 bytes reach just past the mode byte at
    // 900. Mode 1 is ECDHE, and otherwise the material comes wrapped with RSA. The peer works out
    // its own copy of the key material, for comparison with the driver's.
    int keyAgreement(const uint8_t* rq, uint8_t* r)
    {
        kaRequest.assign(rq, rq + 901);
        material = rq[900] == 1 ? ecdhe(rq) : rsa(rq);
        put32(r + 8, kaStatus);
        std::memcpy(r + 12, nonce, 16);
        return 0;
    }
    // Token and privileges are filled in even when loginStatus is a refusal, so a driver that took
    // them without looking at the status would be noticed.
    int login(const uint8_t* rq, uint8_t* r)
    {
        loginRequest.assign(rq, rq + 268);
        put32(r + 8, loginStatus);
        put32(r + 20, privileges);
        std::memcpy(r + 24, token, 32);
        return 0;
    }

    // Undoes the two layers of the RSA form: the private key opens a 32-byte AES key, and that key
    // decrypts the material with the IV at 266. Failure in either layer gives an empty vector,
    // which the size check in the test then reports.
    Bytes rsa(const uint8_t* rq)
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(rsaKey, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        uint8_t wrap[256];
        size_t n = sizeof wrap;
        int ok = EVP_PKEY_decrypt(ctx, wrap, &n, rq + 10, DLEXSEC::ReadU16(rq + 8));
        EVP_PKEY_CTX_free(ctx);
        if (ok != 1 || n != 32)
            return {};
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        // The 80 encrypted bytes carry 64 bytes of material and one block of padding. The buffer
        // has room for one block more than the input, as the decrypt call may need.
        Bytes out(96);
        int a = 0, b = 0;
        EVP_DecryptInit_ex(c, EVP_aes_256_cbc(), nullptr, wrap, rq + 266);
        EVP_DecryptUpdate(c, out.data(), &a, rq + 286, DLEXSEC::ReadU16(rq + 284));
        ok = EVP_DecryptFinal_ex(c, out.data() + a, &b);
        EVP_CIPHER_CTX_free(c);
        out.resize(static_cast<size_t>(a + b));
        return ok == 1 ? out : Bytes();
    }
    // Derives the shared secret from the peer's private key and the host's point, keeping it in
    // full width in rawSecret as well as in the form used for the key material.
    Bytes ecdhe(const uint8_t* rq)
    {
        EVP_PKEY* host = EVP_PKEY_new();
        // The curve has to be known before the encoded point can be set, so it is copied from the
        // peer's own key.
        EVP_PKEY_copy_parameters(host, ecKey);
        EVP_PKEY_set1_encoded_public_key(host, rq + 10, DLEXSEC::ReadU16(rq + 8));
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(ecKey, nullptr);
        size_t n = 0;
        EVP_PKEY_derive_init(ctx);
        EVP_PKEY_derive_set_peer(ctx, host);
        // The first call only asks for the length, 48 bytes for P-384; the second one fills the
        // buffer.
        EVP_PKEY_derive(ctx, nullptr, &n);
        rawSecret.assign(n, 0);
        EVP_PKEY_derive(ctx, rawSecret.data(), &n);
        EVP_PKEY_CTX_free(ctx);
        EVP_PKEY_free(host);
        // Leading zero bytes are dropped and the rest is moved to the front of 64 zero bytes. A
        // secret of 00 followed by 47 bytes thus gives those 47 bytes and then 17 zeros.
        auto first = std::find_if(rawSecret.begin(), rawSecret.end(), [](uint8_t v) { return v != 0; });
        Bytes out(64, 0);
        std::copy(first, rawSecret.end(), out.begin());
        return out;
    }
};

// Joins a channel, its security context and the scripted peer. The channel points at the context
// and the fake's lambda at the peer, so all of them have to live as long as the test.
class Negotiation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DlexSec_Initialize();
        DLEXSEC::s_Generation = 0;
        DLEXSEC::s_PackedVersion = 0;
        DLEXSEC::s_SecurityState = 0;
        // The context has to be attached before the channel is set up for security.
        channel_.SecurityContext = &context_;
        DlexSec_CreateChannel(&channel_);
        fakeexchange::clear();
        fakeexchange::setPeer([this](const uint8_t* rq, uint8_t* r, uint32_t cap) { return peer_(rq, r, cap); });
    }
    void TearDown() override
    {
        // The fake outlives the fixture, so it must let go of the lambda before the peer is
        // destroyed. Exchanges after this give EPIPE.
        fakeexchange::setPeer(nullptr);
        DlexSec_Terminate();
    }

    // Turns a generation into the reported fields. Up to 3 the code alone tells it, so generation
    // 2 is code 4; above that the code is 7 and the number is the generation itself.
    void generation(int g, int state, int major = 2, int minor = 10)
    {
        peer_.code = g <= 3 ? g + 2 : 7;
        peer_.number = g <= 3 ? 0 : g;
        peer_.state = state;
        peer_.major = major;
        peer_.minor = minor;
    }
    std::vector<uint16_t> commands() const { return fakeexchange::commands(); }
    static void usePassword(const char* user, const char* password)
    {
        DLEX_CREDENTIALS c = {};
        c.Type = CredentialTypeUserNamePasswordPlain;
        c.pszUserName = const_cast<char*>(user);
        c.pszPassword = const_cast<char*>(password);
        ASSERT_EQ(0, DlexUseCredentials(&c));
    }

    Peer peer_;
    CHANNEL channel_ = {};
    DLEXSEC::SECURITY_CONTEXT context_ = {};
};

TEST_F(Negotiation, StatusDecodingAcrossGenerations)
{
    // For codes 2 to 6 the number is ignored, as the 9 in the first row shows; from code 7 on it
    // is the generation. The reported state counts only from generation 5 and is taken as 3 below
    // that, so a 5 from generation 4 still gives 3.
    struct Case
    {
        int code, number, state;
        int generation, securityState;
    } cases[] = {{2, 9, 9, 1, 3}, {3, 0, 9, 1, 3}, {4, 0, 9, 2, 3}, {5, 0, 9, 3, 3}, {6, 0, 9, 3, 3},
                 {7, 4, 5, 4, 3}, {7, 5, 4, 5, 4}, {7, 6, 6, 6, 6}, {8, 7, 3, 7, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code * 100 + c.number);
        peer_.code = c.code;
        peer_.number = c.number;
        peer_.state = c.state;
        ASSERT_EQ(0, DLEXSEC::UpdateStatus(&channel_));
        EXPECT_EQ(c.generation, DLEXSEC::s_Generation);
        EXPECT_EQ(c.securityState, DLEXSEC::s_SecurityState);
        // The top byte is the generation, followed by major, minor and a zero byte: generation 5
        // with version 2.10 is 0x05020A00.
        EXPECT_EQ((static_cast<uint32_t>(c.generation) << 24) | 0x020A00u, DLEXSEC::s_PackedVersion);
    }
    peer_.statusStatus = 1;
    // Number 9 would show up as the generation if a refused reply were taken over. The 7 from the
    // last row has to stay, here and after a failed exchange.
    peer_.number = 9;
    EXPECT_EQ(ENOEXEC, DLEXSEC::UpdateStatus(&channel_));
    EXPECT_EQ(7, DLEXSEC::s_Generation);
    // An error of the exchange itself is passed on unchanged, unlike a refusal in the reply, which
    // becomes ENOEXEC.
    fakeexchange::setPeer([](const uint8_t*, uint8_t*, uint32_t) { return ETIMEDOUT; });
    EXPECT_EQ(ETIMEDOUT, DLEXSEC::UpdateStatus(&channel_));
    EXPECT_EQ(7, DLEXSEC::s_Generation);
}

TEST_F(Negotiation, SupportQueries)
{
    generation(5, 4);
    EXPECT_EQ(1, DlexIsSecuritySupported());
    EXPECT_EQ(1, DlexIsSecuritySupported());
    EXPECT_EQ(1, fakeexchange::created()); // a known generation is not read again
    EXPECT_EQ(fakeexchange::created(), fakeexchange::closed());
    EXPECT_EQ(1, DlexIsSecurityRequired());
    EXPECT_EQ(3, DlexGetSecuritySupport());
    // The new state is noticed without resetting the generation, so this query reads the status
    // again even when the generation is known.
    peer_.state = 3;
    EXPECT_EQ(0, DlexIsSecurityRequired());
    EXPECT_EQ(2, DlexGetSecuritySupport());
    // With the switch set, a device that offers security is reported like one without it: support
    // level 1 in place of 2 or 3.
    DlexDisableSecurity();
    EXPECT_EQ(0, DlexIsSecuritySupported());
    EXPECT_EQ(1, DlexGetSecuritySupport());
    DlexSec_Initialize(); // clears the switch
    EXPECT_EQ(1, DlexIsSecuritySupported());

    // Forgetting the generation forces a fresh read, which then fails. The first two queries
    // report that as -1, but the support level as 0.
    DLEXSEC::s_Generation = 0;
    fakeexchange::setPeer([](const uint8_t*, uint8_t*, uint32_t) { return ETIMEDOUT; });
    EXPECT_EQ(-1, DlexIsSecuritySupported());
    EXPECT_EQ(-1, DlexIsSecurityRequired());
    EXPECT_EQ(0, DlexGetSecuritySupport());
}

TEST_F(Negotiation, KeyAgreementModeByStateAndFirmware)
{
    // At generation 5, state 6 asks for ECDHE and needs version 1.30, so 1.29 is refused;
    // generation 6 gets it with 1.0. States 3 and 5 use the RSA form, mode 0. Generation 4 is
    // refused whatever its state.
    struct Case
    {
        int generation, state, major, minor;
        int result;
        int mode; // -1: no key agreement
    } cases[] = {{5, 6, 1, 29, EOPNOTSUPP, -1}, {5, 6, 1, 30, 0, 1},          {6, 7, 1, 0, 0, 1}, {5, 5, 1, 0, 0, 0},
                 {5, 3, 2, 10, 0, 0},           {4, 6, 2, 10, EOPNOTSUPP, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.generation * 1000 + c.state * 100 + c.minor);
        generation(c.generation, c.state, c.major, c.minor);
        fakeexchange::clear();
        // A request left from an earlier row would satisfy the size check below.
        peer_.kaRequest.clear();
        EXPECT_EQ(c.result, DlexSec_NegotiateEncryption(&channel_));
        if (c.mode < 0) {
            // The refusal follows from the status alone, so no certificate is asked for.
            EXPECT_EQ(std::vector<uint16_t>{2}, commands());
            continue;
        }
        EXPECT_EQ((std::vector<uint16_t>{2, 0x140, 0x141}), commands());
        ASSERT_EQ(901u, peer_.kaRequest.size());
        EXPECT_EQ(c.mode, peer_.kaRequest[900]);
        // In ECDHE mode the field holds an uncompressed P-384 point, 1 + 48 + 48 = 97 bytes;
        // otherwise it holds a key wrapped with 2048-bit RSA, 256 bytes.
        EXPECT_EQ(c.mode == 1 ? 97 : 256, DLEXSEC::ReadU16(&peer_.kaRequest[8]));
        // 64 bytes of material grow to 80 under AES-CBC because padding adds a full block. ECDHE
        // sends no encrypted material.
        EXPECT_EQ(c.mode == 1 ? 0 : 80, DLEXSEC::ReadU16(&peer_.kaRequest[284]));
        ASSERT_EQ(64u, peer_.material.size());
        EXPECT_TRUE(std::equal(peer_.material.begin(), peer_.material.end(), context_.KeyMaterial));
        // The nonce the host sends becomes its send nonce, and the one in the peer's reply its
        // receive nonce.
        EXPECT_TRUE(std::equal(context_.SendNonce, context_.SendNonce + 16, &peer_.kaRequest[884]));
        EXPECT_EQ(0u, DLEXSEC::ReadU32(context_.SendNonce + 12));
        EXPECT_TRUE(std::equal(peer_.nonce, peer_.nonce + 16, context_.RecvNonce));
    }
}

// About one session in 256 has a secret with a leading zero byte; the key
// material then starts with its second byte.
TEST_F(Negotiation, EcdheSecretEntersTheKeyMaterialInItsShortestForm)
{
    generation(5, 6);
    int tries = 0;
    // Sessions are repeated until a secret starts with zero. With a chance of 1 in 256, 5000 tries
    // practically always find one, and the material is compared in every session on the way.
    do {
        ASSERT_EQ(0, DlexSec_NegotiateEncryption(&channel_));
        ASSERT_EQ(48u, peer_.rawSecret.size());
        ASSERT_TRUE(std::equal(peer_.material.begin(), peer_.material.end(), context_.KeyMaterial));
    } while (peer_.rawSecret[0] != 0 && ++tries < 5000);
    ASSERT_EQ(0, peer_.rawSecret[0]) << "no secret with a leading zero in " << tries << " sessions";
    EXPECT_TRUE(std::equal(peer_.rawSecret.begin() + 1, peer_.rawSecret.end(), context_.KeyMaterial));
    // Dropping the leading zero leaves 47 bytes, so indexes 47 to 63 must be zero.
    EXPECT_TRUE(std::all_of(context_.KeyMaterial + 47, context_.KeyMaterial + 64, [](uint8_t b) { return b == 0; }));
}

TEST_F(Negotiation, PeerRefusalsEndBeforeAnyKeyAgreement)
{
    // The number of exchanges tells how far the negotiation got: 1 stops at the status, 2 at the
    // certificate and 3 at the key agreement, which the last row does reach. State 4 takes the RSA
    // path and state 6 the ECDHE path.
    struct Case
    {
        const char* name;
        int state;
        void (*arrange)(Peer&);
        int result;
        size_t exchanges;
    } cases[] = {
        {"non-RSA certificate", 4, [](Peer& p) { p.ecCertificate = true; }, EACCES, 2},
        {"non-RSA certificate, ECDHE", 6, [](Peer& p) { p.ecCertificate = true; }, EACCES, 2},
        {"foreign signature", 6,
         [](Peer& p) {
             p.foreignSignature = true;
             // The peer signed with its own key at the reset, so the flag needs a new signature to
             // take effect.
             p.resign();
         },
         EACCES, 2},
        {"certificate too long", 4, [](Peer& p) { p.certLength = 3073; }, EACCES, 2},
        {"certificate status", 4, [](Peer& p) { p.certStatus = 0x80000002; }, ENOEXEC, 2},
        {"status status", 4, [](Peer& p) { p.statusStatus = 3; }, ENOEXEC, 1},
        {"key-agreement status", 4, [](Peer& p) { p.kaStatus = 7; }, ENOEXEC, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before arrange, or the fault set by one row would still be there in the
        // next.
        peer_.reset();
        generation(5, c.state);
        c.arrange(peer_);
        fakeexchange::clear();
        EXPECT_EQ(c.result, DlexSec_NegotiateEncryption(&channel_));
        EXPECT_EQ(c.exchanges, commands().size());
    }
}

TEST_F(Negotiation, AuthenticationByCredentialType)
{
    generation(5, 4);
    ASSERT_EQ(0, DlexSec_NegotiateEncryption(&channel_));
    struct Case
    {
        // Types 0 to 2 succeed with no login at all. Type 4 is refused because the store is
        // expected to hold the encoded form; type 5, which does log in, has its own test.
        int type;
        int result;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, EACCES}, {4, EACCES}, {6, EOPNOTSUPP}, {7, EOPNOTSUPP}, {9, EACCES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FreeCredentialData(&DLEXSEC::s_Credentials);
        // The type is written straight into the store, since DlexUseCredentials would turn 0 into
        // 1 and refuse several of the others.
        DLEXSEC::s_Credentials.Type = static_cast<CredentialType>(c.type);
        // Token and privileges start out nonzero, so the checks below prove that each attempt
        // clears them, whether it succeeds or not.
        std::memset(context_.SessionToken, 0x33, 32);
        DLEXSEC::s_Privileges = 0x77;
        fakeexchange::clear();
        EXPECT_EQ(c.result, DlexSec_Authenticate(&channel_));
        EXPECT_TRUE(commands().empty());
        EXPECT_EQ(0u, DLEXSEC::s_Privileges);
        EXPECT_TRUE(std::all_of(context_.SessionToken, context_.SessionToken + 32, [](uint8_t b) { return b == 0; }));
    }
}

TEST_F(Negotiation, LoginSendsTheDecodedTextsAndKeepsTokenAndPrivileges)
{
    generation(5, 4);
    ASSERT_EQ(0, DlexSec_NegotiateEncryption(&channel_));
    // The user field has 128 bytes, from 12 to 139, and keeps one for the terminator. Of the 200
    // characters 127 are sent, and the L at index 126 marks the last one that fits.
    std::string longUser(200, 'u');
    longUser[126] = 'L';
    usePassword(longUser.c_str(), "pw");
    fakeexchange::clear();
    ASSERT_EQ(0, DlexSec_Authenticate(&channel_));
    ASSERT_EQ(std::vector<uint16_t>{0x78}, commands());
    const Bytes& rq = peer_.loginRequest;
    // 268 is the header part of 12 bytes plus two text fields of 128.
    EXPECT_EQ(268, DLEXSEC::ReadU16(&rq[0]));
    EXPECT_EQ(0xFF05, DLEXSEC::ReadU16(&rq[2]));
    EXPECT_EQ(std::string(longUser, 0, 127), std::string(reinterpret_cast<const char*>(&rq[12])));
    EXPECT_EQ(0, rq[12 + 127]);
    EXPECT_STREQ("pw", reinterpret_cast<const char*>(&rq[140]));
    EXPECT_TRUE(std::equal(peer_.token, peer_.token + 32, context_.SessionToken));
    EXPECT_EQ(peer_.privileges, DLEXSEC::s_Privileges);

    peer_.loginStatus = 0x0000000C;
    EXPECT_EQ(EACCES, DlexSec_Authenticate(&channel_));
    // The refused reply still carried privileges; they must not be kept, nor may those of the
    // earlier login.
    EXPECT_EQ(0u, DLEXSEC::s_Privileges);

    // Stored texts that do not decode give 13 without a login.
    FreeCredentialData(&DLEXSEC::s_Credentials);
    DLEX_CREDENTIALS broken = {};
    broken.Type = CredentialTypeUserNamePassword;
    char* user = EncodeCredentialData("admin");
    broken.pszUserName = user;
    broken.pszPassword = const_cast<char*>("not-encoded");
    // Storing succeeds although the password text is no valid encoding, so the fault only comes to
    // light when the login decodes it.
    ASSERT_EQ(0, DlexUseCredentials(&broken));
    FreeCredentialDataBuffer(user);
    fakeexchange::clear();
    EXPECT_EQ(EACCES, DlexSec_Authenticate(&channel_));
    EXPECT_TRUE(commands().empty());
    // An empty password is stored as null, which leaves nothing to decode, and the attempt ends
    // before any exchange.
    usePassword("admin", "");
    EXPECT_EQ(EACCES, DlexSec_Authenticate(&channel_));
    EXPECT_TRUE(commands().empty());
}

TEST_F(Negotiation, WithoutChannelSecurityNothingIsExchanged)
{
    generation(4, 3);
    // Reads the status once so that generation 4 is known, and then the clear removes that command
    // from the record. Every call after it has to answer from the stored generation.
    ASSERT_EQ(0, DLEXSEC::UpdateStatus(&channel_));
    fakeexchange::clear();
    DLEXSEC::KeyAgreementRequest request = {};
    DLEXSEC::KeyAgreementResponse response = {};
    EXPECT_EQ(EOPNOTSUPP, DLEXSEC::KeyAgreement(&channel_, &request, &response));
    unsigned int privileges = 0;
    EXPECT_EQ(EOPNOTSUPP, DLEXSEC::LoginOrLogoutWithPassword(&channel_, 0x78, "a", "b", nullptr, &privileges));
    EXPECT_EQ(0, DlexIsSecuritySupported());
    EXPECT_EQ(0, DlexIsSecurityRequired());
    // Level 1 means that the device was read and has no channel security, as opposed to 0 for a
    // failed read.
    EXPECT_EQ(1, DlexGetSecuritySupport());
    EXPECT_TRUE(commands().empty());
}

} // namespace
