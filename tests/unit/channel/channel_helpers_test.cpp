// DLEX::Channel, the sequence counter and PACKET::ClearPayload.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "channel_fixture.h"

namespace {

// The counter is shared by the whole process, so the test starts from whatever value comes first.
// One round has 65534 values, 1 to 0xFFFE, and 140000 steps therefore pass the wrap at least
// twice.
TEST(SequenceCounter, NeverYieldsZeroOrFFFFAndWrapsToOne)
{
    uint16_t previous = DLEX::Channel::GetNextSequenceNumber();
    bool wrapped = false;
    for (int i = 0; i < 140000; ++i) {
        uint16_t next = DLEX::Channel::GetNextSequenceNumber();
        ASSERT_NE(0, next);
        ASSERT_NE(0xFFFF, next);
        if (previous == 0xFFFE) {
            EXPECT_EQ(1, next);
            wrapped = true;
        } else {
            ASSERT_EQ(previous + 1, next);
        }
        previous = next;
    }
    EXPECT_TRUE(wrapped);
}

// Together the threads take 20000 numbers, fewer than the 65534 of one round, so a duplicate can
// only come from two threads getting the same value.
TEST(SequenceCounter, ThreadsTakingNumbersAtOnceGetDifferentOnes)
{
    const int perThread = 10000;
    std::vector<uint16_t> a(perThread), b(perThread);
    std::thread ta([&] {
        for (auto& v : a)
            v = DLEX::Channel::GetNextSequenceNumber();
    });
    std::thread tb([&] {
        for (auto& v : b)
            v = DLEX::Channel::GetNextSequenceNumber();
    });
    ta.join();
    tb.join();
    std::set<uint16_t> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    EXPECT_EQ(static_cast<size_t>(2 * perThread), all.size());
}

TEST(SequenceCounter, UpdateSequenceNumberWritesTheHeader)
{
    DLEX::PACKET packet = {};
    DLEX::Channel::UpdateSequenceNumber(&packet);
    uint16_t first = packet.Header.Sequence;
    DLEX::Channel::UpdateSequenceNumber(&packet);
    EXPECT_NE(first, packet.Header.Sequence);
    EXPECT_NE(0, packet.Header.Sequence);
}

TEST(ClearPayload, ClearsUpToTheSizeFieldAndNeverPastThePacket)
{
    struct Guarded
    {
        DLEX::PACKET packet;
        // Catches writes past the end of the packet.
        uint8_t after[64];
    };
    for (uint16_t size : {0, 8, 9, 100, 4096, 0x4010, 0xFFFF}) {
        Guarded g;
        memset(&g, 0xAB, sizeof(g));
        g.packet.Header.Size = size;
        g.packet.ClearPayload();
        // Size counts the 8 header bytes, so 100 clears 92 payload bytes. Larger sizes are capped
        // at 4096, which clears 4088. Bit 14 is not masked: 0x4010 clears the whole payload and
        // not just 8 bytes.
        size_t cleared = size <= 8 ? 0 : std::min<size_t>(size, 4096) - 8;
        for (size_t i = 0; i < sizeof(g.packet.Payload); ++i)
            ASSERT_EQ(i < cleared ? 0 : 0xAB, g.packet.Payload[i]) << size << " at " << i;
        EXPECT_EQ(size, g.packet.Header.Size);
        EXPECT_EQ(0xAB, g.packet.Header.Service);
        EXPECT_EQ(0xAB, g.after[0]) << size;
    }
}

TEST_F(ChannelTest, WrapperOwnsAndClosesItsChannel)
{
    DLEX::Channel channel(0);
    EXPECT_EQ(0, channel.Status);
    EXPECT_TRUE(channel.Owned);
    ASSERT_NE(nullptr, channel.hChannel);
    EXPECT_EQ(0, channel.Close());
    EXPECT_EQ(nullptr, channel.hChannel);
    EXPECT_FALSE(channel.Owned);

    // With no handle held Close() returns 0 and does not repeat an old Status.
    channel.Status = 99;
    EXPECT_EQ(0, channel.Close()); // nothing held

    HCHANNEL borrowed = Create();
    channel.hChannel = borrowed;
    // A wrapper that does not own its channel refuses to close it and keeps the handle, leaving
    // the closing to the owner.
    channel.Owned = false;
    EXPECT_EQ(EOPNOTSUPP, channel.Close());
    EXPECT_EQ(borrowed, channel.hChannel);
    EXPECT_EQ(1, DlexNeedsReset(borrowed)); // still alive, no device yet
}

} // namespace
