// Protection of single packets: limits, counters, tag checks and delivery
// into small buffers, checked against OpenSSL's AES-GCM.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "dlexsecurity.internal.h"

namespace {

using Bytes = std::vector<uint8_t>;
using DLEXSEC::SECURITY_CONTEXT;

// One-shot AES-256-GCM on OpenSSL, kept apart from the library so that both sides of a test do not
// share code. Encrypting writes 16 bytes to tag, decrypting reads them from there and returns an
// empty vector when they do not match. No additional data is fed in, so the packet header is
// outside what the tag covers.
Bytes gcm(bool encrypt, const uint8_t* key, const uint8_t* nonce, const uint8_t* data, size_t size, uint8_t* tag)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(size + 16);
    int n = 0, tail = 0;
    EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce, encrypt ? 1 : 0);
    EVP_CipherUpdate(ctx, out.data(), &n, data, static_cast<int>(size));
    // The expected tag has to be in place before EVP_CipherFinal_ex, which does the comparison;
    // the tag of an encryption can be read only after that call.
    if (!encrypt)
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag);
    bool ok = EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    if (encrypt)
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size);
    return ok ? out : Bytes();
}

// Bytes 8-11 of the 12-byte nonce are the part that counts packets.
uint32_t counter(const uint8_t* nonce)
{
    return DLEXSEC::ReadU32(nonce + 8);
}

class PacketTest : public ::testing::Test
{
protected:
    // The buffers and the context are attached before DlexSec_CreateChannel, and the keys and
    // nonces are written after it, so nothing that call stores can replace the known values. The
    // start counters come last because they are read from the nonces just filled.
    void SetUp() override
    {
        channel_.SecurityContext = &context_;
        channel_.RecvBuffer = recv_;
        channel_.SendBuffer = send_;
        channel_.WorkBuffer = work_;
        ASSERT_EQ(0, DlexSec_CreateChannel(&channel_));
        // The first 32 bytes of this pattern serve as the AES key in both directions: the send
        // test decrypts with them and fromPeer() encrypts with them.
        for (int i = 0; i < 64; ++i)
            context_.KeyMaterial[i] = static_cast<uint8_t>(i * 7 + 1);
        for (int i = 0; i < 12; ++i) {
            context_.SendNonce[i] = static_cast<uint8_t>(0xA0 + i);
            context_.RecvNonce[i] = static_cast<uint8_t>(0x50 + i);
        }
        for (int i = 0; i < 32; ++i)
            context_.SessionToken[i] = static_cast<uint8_t>(0xC0 ^ i);
        sendStart_ = counter(context_.SendNonce);
        recvStart_ = counter(context_.RecvNonce);
    }

    // Packets counted since the set-up; the counter shares bytes 8-11 with the random part.
    uint32_t sent() const { return counter(context_.SendNonce) - sendStart_; }
    // Unsigned subtraction gives the right count even if the counter wrapped in between.
    uint32_t received() const { return counter(context_.RecvNonce) - recvStart_; }

    // Builds a plain packet with a recognisable payload, for example p[8] = 104 and p[20] = 260 &
    // 0xFF = 4. The size must be at least 8 for the header and must fit in 16 bits.
    static Bytes packet(size_t size, uint16_t command)
    {
        Bytes p(size);
        for (size_t i = 8; i < size; ++i)
            p[i] = static_cast<uint8_t>(i * 13);
        DLEXSEC::FillHeader(p.data(), static_cast<uint16_t>(size), 0x1234, command, 0);
        return p;
    }

    // What the management processor sends: header, encrypted payload, tag.
    Bytes fromPeer(const Bytes& plain, const uint8_t* nonce)
    {
        uint8_t tag[16];
        // Encryption starts behind the 8 header bytes, which travel in the clear.
        Bytes body = gcm(true, context_.KeyMaterial, nonce, plain.data() + 8, plain.size() - 8, tag);
        Bytes wire(8 + body.size() + 16);
        std::memcpy(wire.data(), plain.data(), 8);
        std::memcpy(wire.data() + 8, body.data(), body.size());
        std::memcpy(wire.data() + 8 + body.size(), tag, 16);
        // The copied header still holds the plain size, so it is replaced by the wire size: a
        // plain packet of 40 bytes becomes 8 + 32 + 16 = 56. This has to follow the header copy,
        // which would undo it.
        DLEXSEC::WriteU16(wire.data(), static_cast<uint16_t>(wire.size()));
        return wire;
    }

    // Places the packet in the channel's own receive buffer, as if the device had delivered it. On
    // entry length is the capacity of buffer, on return the number of bytes delivered, so a test
    // sets it again before each call. The packet must fit in the 4096 bytes of recv_.
    int receive(const Bytes& wire, void* buffer, uint32_t* length)
    {
        std::memcpy(recv_, wire.data(), wire.size());
        return DlexSec_ProcessRecvPacket(&channel_, recv_, static_cast<uint32_t>(wire.size()), buffer, length);
    }

    CHANNEL channel_ = {};
    SECURITY_CONTEXT context_ = {};
    uint8_t recv_[4096] = {};
    uint8_t send_[4096] = {};
    uint8_t work_[4096] = {};
    uint32_t sendStart_ = 0;
    uint32_t recvStart_ = 0;
};

TEST_F(PacketTest, ExemptPacketsByServiceAndCommand)
{
    // Compare the rows: service 1 exempts command 0x124, which service 0 encrypts. Bit 15 of the
    // command changes nothing, as 2 and 0x8002 are both exempt while 0x124 and 0x8124 are both
    // encrypted.
    struct Case
    {
        uint8_t service;
        uint16_t command;
        bool encrypted;
    } cases[] = {{0, 2, false},      {0, 0x140, false}, {0, 0x141, false}, {0, 0xFFF, false},
                 {0, 0x8002, false}, {0x11, 0, false},  {1, 0x124, false}, {0, 0x124, true},
                 {0, 0x78, true},    {0, 0xFFFF, true}, {0, 0x11C, true},  {0, 0x8124, true}};
    for (const Case& c : cases) {
        DLEXHDR h = {8, 1, c.command, c.service, 0};
        EXPECT_EQ(c.encrypted, DlexSec_ShouldEncryptPacket(&h)) << c.service << "/" << c.command;
    }
}

// Protection adds 48 bytes, a 32-byte token and a 16-byte tag, so 4048 is the largest packet that
// still fits in 4096.
TEST_F(PacketTest, LargestPacketFillsTheDeviceLimitAndDecryptsWithToken)
{
    Bytes p = packet(4048, 0x11C);
    uint8_t nonce[12];
    // Preparing the packet moves the nonce on, so the value it was encrypted with must be saved
    // first.
    std::memcpy(nonce, context_.SendNonce, 12);
    uint32_t out = 0;
    ASSERT_EQ(0, DlexSec_PrepareSendPacket(&channel_, reinterpret_cast<DLEXHDR*>(p.data()), 4048, send_, &out));
    EXPECT_EQ(4096u, out);
    const DLEXHDR* h = reinterpret_cast<const DLEXHDR*>(send_);
    EXPECT_EQ(4096, h->Size);
    EXPECT_EQ(1, h->Flags & 1);
    EXPECT_EQ(0x11C, h->Command);
    // The ciphertext is 4072 bytes long: 4040 bytes of payload followed by the 32 token bytes,
    // with the tag behind it.
    Bytes plain = gcm(false, context_.KeyMaterial, nonce, send_ + 8, 4096 - 8 - 16, send_ + 4096 - 16);
    ASSERT_EQ(4096u - 8 - 16, plain.size());
    EXPECT_TRUE(std::equal(p.begin() + 8, p.end(), plain.begin()));
    EXPECT_TRUE(std::equal(plain.end() - 32, plain.end(), context_.SessionToken));
    EXPECT_EQ(1u, sent());

    Bytes big = packet(4049, 0x11C);
    // The 99 shows that the refused call itself writes the 0. With 4049 + 48 = 4097 the packet is
    // one byte too long, and it uses up no counter value.
    out = 99;
    EXPECT_EQ(EINVAL, DlexSec_PrepareSendPacket(&channel_, reinterpret_cast<DLEXHDR*>(big.data()), 4049, send_, &out));
    EXPECT_EQ(0u, out);
    EXPECT_EQ(1u, sent());
}

TEST_F(PacketTest, SendCounterAdvancesPerPacketAndWrapsWithoutTouchingTheRest)
{
    Bytes p = packet(16, 0x124);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, DlexSec_PrepareSendPacket(&channel_, reinterpret_cast<DLEXHDR*>(p.data()), 16, send_, &out));
    EXPECT_EQ(3u, sent());
    EXPECT_EQ(16u + 48u, out);
    // With four 0xFF bytes the next step wraps to 0 in either byte order. The carry must stay
    // inside these four bytes: the eight before them and the four behind them keep their values.
    std::memset(context_.SendNonce + 8, 0xFF, 4);
    Bytes before(context_.SendNonce, context_.SendNonce + 8);
    ASSERT_EQ(0, DlexSec_PrepareSendPacket(&channel_, reinterpret_cast<DLEXHDR*>(p.data()), 16, send_, &out));
    EXPECT_EQ(0u, counter(context_.SendNonce));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), context_.SendNonce));
    EXPECT_EQ(0u, DLEXSEC::ReadU32(context_.SendNonce + 12));
}

TEST_F(PacketTest, ChangedByteGives13AndTheNextPacketStillDecrypts)
{
    Bytes plain = packet(40, 0x124);
    Bytes first = fromPeer(plain, context_.RecvNonce);
    uint8_t next[12];
    std::memcpy(next, context_.RecvNonce, 12);
    DLEXSEC::AdvanceNonce(next); // the peer's counter moves on as well
    Bytes second = fromPeer(plain, next);
    // Offset 20 lies in the ciphertext, so this single flipped bit makes the tag check fail.
    first[20] ^= 0x01;
    uint8_t buffer[100] = {};
    uint32_t length = sizeof buffer;
    EXPECT_EQ(EACCES, receive(first, buffer, &length));
    // Plain text that failed the tag check never reaches the caller's buffer.
    EXPECT_TRUE(std::all_of(buffer + 8, buffer + 40, [](uint8_t b) { return b == 0; }));
    // The rejected packet still uses up a nonce. Otherwise the channel would fall one behind the
    // peer, and the second packet would fail as well.
    EXPECT_EQ(1u, received());
    length = sizeof buffer;
    ASSERT_EQ(0, receive(second, buffer, &length));
    EXPECT_EQ(40u, length);
    // The delivered header carries the plain size of 40 again, not the 56 of the wire.
    EXPECT_EQ(40, reinterpret_cast<DLEXHDR*>(buffer)->Size);
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), buffer + 8));
    EXPECT_EQ(2u, received());
}

// The tag covers the entire ciphertext, so the packet is decrypted whole and cut afterwards. The
// caller gets the header and 12 payload bytes, and the Size of 100 in the header tells how long
// the reply really was.
TEST_F(PacketTest, ReplyLargerThanTheCallersBufferIsDecryptedWholeAndCut)
{
    Bytes plain = packet(100, 0x124);
    Bytes wire = fromPeer(plain, context_.RecvNonce);
    uint8_t buffer[20] = {};
    uint32_t length = sizeof buffer;
    ASSERT_EQ(0, receive(wire, buffer, &length));
    EXPECT_EQ(20u, length);
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.begin() + 20, buffer + 8));
    EXPECT_EQ(100, reinterpret_cast<DLEXHDR*>(buffer)->Size);
}

TEST_F(PacketTest, IncompleteAndExemptPackets)
{
    Bytes wire = fromPeer(packet(40, 0x124), context_.RecvNonce);
    uint8_t buffer[100] = {};
    uint32_t length = sizeof buffer;
    // The size field says 56 but 55 bytes arrive.
    Bytes cut(wire.begin(), wire.end() - 1);
    EXPECT_EQ(EPROTO, receive(cut, buffer, &length));
    // Here size field and length agree, but 20 bytes cannot hold the 8-byte header and the 16-byte
    // tag.
    Bytes runt = packet(20, 0x124);
    length = sizeof buffer;
    EXPECT_EQ(EPROTO, receive(runt, buffer, &length));
    // Packets refused for their length leave the nonce alone, unlike one that fails the tag check.
    EXPECT_EQ(0u, received());

    // Command 2 is exempt, so the packet is handed over unchanged, without a tag, and cut to the
    // 30 bytes that fit.
    Bytes status = packet(100, 2);
    uint8_t small[30] = {};
    length = sizeof small;
    ASSERT_EQ(0, receive(status, small, &length));
    EXPECT_EQ(30u, length);
    EXPECT_EQ(0, std::memcmp(small, status.data(), 30));
}

TEST_F(PacketTest, ClosedContextAndDecryptedRepliesAreOverwritten)
{
    // A known pattern, so that the zeros checked below must come from closing the channel.
    std::memset(work_, 0x5A, sizeof work_);
    DlexSec_CloseChannel(&channel_);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context_);
    // The context is filled with 0xFF rather than 0, over the same 128 bytes that
    // DlexSec_GetContextSize reports.
    EXPECT_TRUE(std::all_of(bytes, bytes + 128, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(work_, work_ + sizeof work_, [](uint8_t b) { return b == 0; }));
    DlexSec_CloseChannel(nullptr);
    EXPECT_EQ(128u, DlexSec_GetContextSize());
}

} // namespace
