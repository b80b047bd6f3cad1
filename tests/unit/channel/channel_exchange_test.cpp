// Sending, receiving and the request/reply exchange: budgets, reply checks,
// busy devices, marked channels and the second pass.
#include <vector>

#include "channel_fixture.h"

namespace {

const uint16_t kSeq = 0x1234;
const uint16_t kCmd = 0x0124;

Bytes Request(size_t size = 16)
{
    return MakePacket(size, kSeq, kCmd);
}

// Start times of the logged reads, relative to the first one, so that a test does not depend on
// where the virtual clock stands. Without reads the result is empty.
std::vector<int64_t> ReadTimes()
{
    std::vector<int64_t> times;
    int64_t first = fakeci::world().reads.empty() ? 0 : fakeci::world().reads.front().atMs;
    for (const auto& r : fakeci::world().reads)
        times.push_back(r.atMs - first);
    return times;
}

TEST_F(ChannelTest, FirstExchangeOpensDrainsAndPreparesTheDevice)
{
    HCHANNEL h = Create();
    EXPECT_EQ(1, DlexNeedsReset(h));
    // Two stale packets take three drain reads, the third finding the queue empty. The 600-byte
    // packet also goes with a single 8-byte read, although it does not fit.
    fakeci::world().staleOnNextOpen = {MakePacket(16, 1, 1), MakePacket(600, 2, 2)};
    ASSERT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(0, DlexNeedsReset(h));
    EXPECT_EQ(0, h->ChannelNumber);
    // Three drain reads of 8 bytes without waiting, then the reply's read.
    ASSERT_EQ(4u, fakeci::world().reads.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(8u, fakeci::world().reads[i].capacity);
        EXPECT_EQ(0u, fakeci::world().reads[i].timeoutMs);
    }
    EXPECT_EQ(6000u, fakeci::world().reads[3].timeoutMs);
    // Preparing the device sleeps once, for 100 ms.
    EXPECT_EQ(std::vector<uint32_t>{100}, vclock::Sleeps());
    EXPECT_EQ(Request(), Bytes(reply.begin(), reply.begin() + 16));
}

// With ten packets queued the drain gives up after eight reads, and the reset still succeeds with
// two left. The limit keeps a device that goes on sending from holding the reset for ever.
TEST_F(ChannelTest, DrainStopsAfterEightPackets)
{
    HCHANNEL h = Create();
    for (int i = 0; i < 10; ++i)
        fakeci::world().staleOnNextOpen.push_back(MakePacket(16, 9, 9));
    ASSERT_EQ(0, DlexReset(h));
    EXPECT_EQ(8u, fakeci::world().reads.size());
}

// readTimes counts from the first read, endsAfterMs from the start of the call.
struct BudgetCase
{
    int32_t timeoutMs;
    std::vector<int64_t> readTimes;
    int64_t endsAfterMs;
};

// Each read waits up to 6000 ms, and a new one starts only while the time used is below the
// budget. With 15000 reads start at 0, 6000 and 12000, and the last runs its full length, so the
// call ends at 18000. With 30000 no read starts at 30000 itself, while 6001 is just enough for a
// second one.
TEST_F(ChannelTest, ReceiveBudgetInWholeSecondsDecidesHowManyReadsStart)
{
    const BudgetCase cases[] = {
        {15000, {0, 6000, 12000}, 18000},
        {1, {0}, 6000},
        {30000, {0, 6000, 12000, 18000, 24000}, 30000},
        {6001, {0, 6000}, 12000},
    };
    HCHANNEL h = Ready();
    for (const BudgetCase& c : cases) {
        ClearLogs();
        fakeci::SilenceNext();
        int64_t start = vclock::NowMs();
        EXPECT_EQ(EAGAIN, Exchange(h, Request(), 64, c.timeoutMs)) << c.timeoutMs;
        EXPECT_EQ(c.readTimes, ReadTimes()) << c.timeoutMs;
        EXPECT_EQ(c.endsAfterMs, vclock::NowMs() - start) << c.timeoutMs;
        EXPECT_EQ(0, DlexNeedsReset(h)); // a time-out marks nothing
    }
}

TEST_F(ChannelTest, ZeroTimeoutMeansTheChannelsOwn)
{
    HCHANNEL h = Ready();
    // A budget of 1000 allows one read; the default of 15000 would have allowed three.
    ASSERT_EQ(0, DlexSetRecvTimeout(h, 1000));
    fakeci::SilenceNext();
    EXPECT_EQ(EAGAIN, Exchange(h, Request()));
    EXPECT_EQ(1u, fakeci::world().reads.size());
}

struct ReplyCase
{
    const char* what;
    std::vector<Bytes> replies;
    uint32_t capacity;
    int expected;
};

// Builds a reply with command 0xFFFF and the code behind the header, lowest byte first: 0xFFFF0004
// becomes 04 00 FF FF. The second loop condition keeps a packet too short for the code from being
// written past its end.
Bytes ErrorReply(size_t size, uint32_t code)
{
    Bytes b = MakePacket(size, kSeq, 0xFFFF);
    for (size_t i = 0; i < 4 && 8 + i < size; ++i)
        b[8 + i] = static_cast<uint8_t>(code >> (8 * i));
    return b;
}

TEST_F(ChannelTest, ReplyChecks)
{
    const Bytes right = MakePacket(16, kSeq, kCmd);
    // Same command as the request but another sequence number, which is enough to make the reply
    // foreign.
    const Bytes foreign = MakePacket(16, 0x4321, kCmd);
    // Three replies are read at most, so a right one in fourth place is not reached. An error code
    // counts only when all four bytes arrived: 12 bytes give EACCES, 11 give ENOEXEC. The size
    // field is held against the buffer before the arrived length, so 65 with 16 bytes received is
    // ERANGE and not EPROTO. Bit 14 is not masked here, making 0x4010 a size of 16400.
    const ReplyCase cases[] = {
        {"right reply", {right}, 64, 0},
        {"one foreign, then the right one", {foreign, right}, 64, 0},
        {"two foreign, then the right one", {foreign, foreign, right}, 64, 0},
        {"three foreign", {foreign, foreign, foreign, right}, 64, EPROTO},
        {"error reply, access denied", {ErrorReply(12, 0xFFFF0004)}, 64, EACCES},
        {"error reply, other code", {ErrorReply(12, 0xFFFF0002)}, 64, ENOEXEC},
        {"short error reply", {ErrorReply(11, 0xFFFF0004)}, 64, ENOEXEC},
        {"bare error reply", {ErrorReply(8, 0)}, 64, ENOEXEC},
        {"size above the buffer", {MakePacket(100, kSeq, kCmd)}, 64, ERANGE},
        {"size field above the buffer, what fits arrived", {MakePacket(16, kSeq, kCmd, 65)}, 64, ERANGE},
        {"size field with bit 14", {MakePacket(16, kSeq, kCmd, 0x4010)}, 4096, ERANGE},
        {"incomplete", {MakePacket(16, kSeq, kCmd, 24)}, 64, EPROTO},
        {"runt", {MakePacket(7, kSeq, kCmd)}, 64, EPROTO},
        {"empty read", {Bytes()}, 64, EPROTO},
    };
    HCHANNEL h = Ready();
    for (const ReplyCase& c : cases) {
        fakeci::ReplyNext(c.replies);
        EXPECT_EQ(c.expected, Exchange(h, Request(), c.capacity)) << c.what;
        // A bad reply is no reason to replace the device, so the channel stays unmarked.
        EXPECT_EQ(0, DlexNeedsReset(h)) << c.what;
        DlexClose(h); // drops what is left queued
        h = Ready();
    }
}

TEST_F(ChannelTest, ForeignRepliesAreDroppedAndReadAgain)
{
    HCHANNEL h = Ready();
    fakeci::ReplyNext({MakePacket(16, 0x4321, kCmd), MakePacket(16, kSeq, kCmd)});
    ASSERT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(2u, fakeci::world().reads.size());
    // The foreign packet has not been left in the caller's buffer.
    EXPECT_EQ(kSeq, SequenceOf(reply));
}

TEST_F(ChannelTest, SendLengthComesFromTheLowFourteenBits)
{
    HCHANNEL h = Ready();
    fakeci::ReplyNext({MakePacket(16, kSeq, kCmd)});
    // 0x4010 & 0x3FFF is 16, so 16 bytes go out although the buffer holds 4096. The exchange below
    // also uses one buffer for request and reply.
    Bytes request = MakePacket(4096, kSeq, kCmd, 0x4010);
    ASSERT_EQ(0, DlexPacketExchange(h, request.data(), request.data(), 64));
    ASSERT_EQ(1u, fakeci::world().writes.size());
    EXPECT_EQ(16u, fakeci::world().writes[0].bytes.size());

    // One below the header size, one above the largest packet, and zero. Each is refused before
    // anything is written.
    for (uint16_t bad : {7, 4097, 0}) {
        fakeci::world().writes.clear();
        // The memory is longer than the largest size claimed, 4097, so reading by the size field
        // would stay inside it.
        Bytes r = MakePacket(4100, kSeq, kCmd, bad);
        EXPECT_EQ(EINVAL, Exchange(h, r)) << bad;
        EXPECT_EQ(EINVAL, DlexSend(h, r.data())) << bad;
        EXPECT_TRUE(fakeci::world().writes.empty()) << bad;
    }
    Bytes largest = MakePacket(4096, kSeq, kCmd);
    EXPECT_EQ(0, DlexSend(h, largest.data()));
}

TEST_F(ChannelTest, BusyDeviceIsWrittenElevenTimesThenTheChannelIsMarked)
{
    HCHANNEL h = Ready();
    // Ten busy answers use up the ten retries, and the eleventh write succeeds.
    fakeci::world().sendStatuses.assign(10, CI_STATUS_DEVICE_BUSY);
    EXPECT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(11u, fakeci::world().writes.size());

    ClearLogs();
    fakeci::world().sendStatuses.assign(11, CI_STATUS_DEVICE_BUSY);
    EXPECT_EQ(EBUSY, Exchange(h, Request()));
    EXPECT_EQ(11u, fakeci::world().writes.size());
    // The pauses of 50 ms lie between the writes, ten for eleven writes, with none after the last.
    EXPECT_EQ(std::vector<uint32_t>(10, 50), vclock::Sleeps());
    EXPECT_EQ(1, DlexNeedsReset(h));

    // Marked, without AutoReset: refused before anything is written.
    ClearLogs();
    EXPECT_EQ(EPIPE, Exchange(h, Request()));
    EXPECT_EQ(EPIPE, DlexSend(h, Request().data()));
    EXPECT_EQ(EPIPE, DlexRecv(h, reply.data(), 64));
    EXPECT_TRUE(fakeci::world().writes.empty());

    // Recovered by a reset on a new device.
    int oldDevice = h->ChannelNumber;
    ASSERT_EQ(0, DlexReset(h));
    EXPECT_NE(oldDevice, h->ChannelNumber);
    EXPECT_EQ(0, Exchange(h, Request()));

    // With AutoReset the exchange prepares a new device and runs.
    fakeci::world().sendStatuses.assign(11, CI_STATUS_DEVICE_BUSY);
    EXPECT_EQ(EBUSY, Exchange(h, Request()));
    ClearLogs();
    oldDevice = h->ChannelNumber;
    ASSERT_EQ(0, DlexSetAutoReset(h, 1));
    EXPECT_EQ(EPIPE, DlexSend(h, Request().data())); // single sends refuse whatever AutoReset says
    EXPECT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(0, DlexNeedsReset(h));
    EXPECT_NE(oldDevice, h->ChannelNumber);
    // The replaced device was closed, and no other.
    EXPECT_EQ(std::vector<int>{oldDevice}, fakeci::world().closedDevices);
}

TEST_F(ChannelTest, AutoResetRunsASecondPassOnANewDeviceWithinOneCall)
{
    HCHANNEL h = Ready();
    ASSERT_EQ(0, DlexSetAutoReset(h, 1));
    int oldDevice = h->ChannelNumber;
    // One failure for the first write. The channel gets marked, a new device is prepared, and the
    // same call sends the request again there.
    fakeci::world().sendStatuses = {CI_STATUS_IO_ERROR};
    EXPECT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(2u, fakeci::world().writes.size());
    EXPECT_EQ(oldDevice, fakeci::world().writes[0].device);
    EXPECT_NE(oldDevice, fakeci::world().writes[1].device);

    // Only one second pass: two failures in a row end the call.
    ClearLogs();
    fakeci::world().sendStatuses = {CI_STATUS_IO_ERROR, CI_STATUS_IO_ERROR};
    EXPECT_EQ(EPIPE, Exchange(h, Request()));
    EXPECT_EQ(2u, fakeci::world().writes.size());

    // Still marked: a failed preparation ends the call, no second pass.
    ASSERT_EQ(1, h->NeedsReset);
    ClearLogs();
    // Preparation tries to create the new device while the old one is open, then once more after
    // closing it, so both attempts need a failure here. The caller gets the error of the creation,
    // not EPIPE.
    fakeci::world().createStatuses = {CI_STATUS_ACCESS_DENIED, CI_STATUS_ACCESS_DENIED};
    EXPECT_EQ(EACCES, Exchange(h, Request()));
    EXPECT_EQ(2u, fakeci::world().creates.size()); // new device, then again once the old one went
    EXPECT_TRUE(fakeci::world().writes.empty());

    // A failure that marks nothing gets no second pass.
    ASSERT_EQ(0, DlexReset(h));
    ClearLogs();
    // A time-out leaves the channel unmarked, so even with AutoReset on the request is written
    // once.
    fakeci::SilenceNext();
    EXPECT_EQ(EAGAIN, Exchange(h, Request(), 64, 1000));
    EXPECT_EQ(1u, fakeci::world().writes.size());
}

TEST_F(ChannelTest, ReadErrorMarksTheChannel)
{
    HCHANNEL h = Ready();
    // AutoReset is off in a new channel, so the error is returned without a second pass.
    fakeci::world().recvStatuses = {CI_STATUS_IO_ERROR};
    EXPECT_EQ(EPIPE, Exchange(h, Request()));
    EXPECT_EQ(1, DlexNeedsReset(h));
    EXPECT_NE(nullptr, h->CiHandle); // marked, device still open
}

// A single receive has no request to compare with, so a packet with any sequence number is
// accepted. An error reply is delivered with result 0 even if incomplete, and its code is left for
// the caller to read.
TEST_F(ChannelTest, SingleReceiveChecksLengthsButNotSequences)
{
    HCHANNEL h = Ready();
    uint8_t buffer[32];
    struct Case
    {
        const char* what;
        Bytes packet;
        int expected;
    } cases[] = {
        {"any sequence", MakePacket(16, 0x7777, 5), 0},
        {"size above the buffer", MakePacket(16, 1, 5, 33), ERANGE},
        {"incomplete", MakePacket(16, 1, 5, 24), EPROTO},
        {"incomplete error reply", MakePacket(12, 1, 0xFFFF, 24), 0},
        {"runt", MakePacket(6, 1, 5), EPROTO},
    };
    for (const Case& c : cases) {
        // The queued packet is released by the next write, hence the send in front of each
        // receive.
        fakeci::ReplyNext({c.packet});
        Bytes trigger = Request();
        ASSERT_EQ(0, DlexSend(h, trigger.data()));
        EXPECT_EQ(c.expected, DlexRecv(h, buffer, sizeof(buffer))) << c.what;
    }
    // Nothing is left to read: the refused packets were taken off the queue too.
    EXPECT_EQ(EAGAIN, DlexRecvSpecifyTimeout(h, buffer, sizeof(buffer), 1));
}

TEST_F(ChannelTest, SingleSendAndReceiveOpenTheDeviceWhenNoneIsOpen)
{
    HCHANNEL h = Create();
    ASSERT_EQ(0, DlexSend(h, Request().data()));
    EXPECT_EQ(1u, fakeci::world().openedDevices.size());
    uint8_t buffer[32];
    EXPECT_EQ(0, DlexRecv(h, buffer, sizeof(buffer)));
    HCHANNEL other = Create();
    // Receiving opens a device as well, even though nothing has been sent; with no answer due, the
    // result is a time-out.
    EXPECT_EQ(EAGAIN, DlexRecvSpecifyTimeout(other, buffer, sizeof(buffer), 1));
    EXPECT_EQ(2u, fakeci::world().openedDevices.size());
}

TEST_F(ChannelTest, PingUsesItsFixedRequestAndTenSecondBudget)
{
    HCHANNEL h = Ready();
    EXPECT_EQ(0, DlexPing(h));
    ASSERT_EQ(1u, fakeci::world().writes.size());
    // The ping has a sequence number and command of its own and does not draw on the sequence
    // counter.
    Bytes expected = MakePacket(16, 0xFFEE, 0x0FFF);
    EXPECT_EQ(expected, fakeci::world().writes[0].bytes);

    ClearLogs();
    fakeci::SilenceNext();
    EXPECT_EQ(EAGAIN, DlexPing(h));
    // A budget of 10 seconds starts reads at 0 and 6000 but none at 12000.
    EXPECT_EQ((std::vector<int64_t>{0, 6000}), ReadTimes());

    // A reply of 20 bytes is more than the ping's own buffer takes.
    fakeci::ReplyNext({MakePacket(20, 0xFFEE, 0x0FFF)});
    EXPECT_EQ(ERANGE, DlexPing(h));
}

} // namespace
