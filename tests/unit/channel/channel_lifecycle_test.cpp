// Start and end of the library, channel creation and closing, the status map
// and the settings.
#include <vector>

#include "channel_fixture.h"
#include "dlexapi.internal.h"

namespace {

// The position in the list is the status, the entry the Linux error number: status 20 gives 16
// (EBUSY), status 34 gives 110 (ETIMEDOUT). Statuses from 42 on are treated like the last entry
// and give 5 (EIO).
TEST_F(ChannelTest, StatusMapFollowsTheListAndClampsLargeStatuses)
{
    const int expected[42] = {0,  19, 19, 12, 5,  22, 22, 12, 12, 12, 12, 22, 2, 2,   12, 12, 12, 12, 12, 5, 16,
                              11, 5,  5,  13, 32, 5,  5,  5,  5,  5,  95, 5,  5, 110, 5,  32, 5,  32, 22, 5, 5};
    HCHANNEL h = Create();
    for (int status = 0; status < 42; ++status)
        EXPECT_EQ(expected[status], dlexinternal::CiStatusToSystemErrorCode(h, status)) << status;
    EXPECT_EQ(5, dlexinternal::CiStatusToSystemErrorCode(h, 42));
    EXPECT_EQ(5, dlexinternal::CiStatusToSystemErrorCode(h, 1000));
}

// The four marking statuses are those the map turns into EBUSY (20) or EPIPE (25, 36, 38).
// Neighbours such as 21, which becomes EAGAIN, leave the channel as it is.
TEST_F(ChannelTest, StatusesThatNeedANewDeviceMarkTheChannel)
{
    for (int status : {0, 20, 21, 25, 36, 38, 39}) {
        // A mark stays until the device is replaced, so each status gets a fresh channel.
        HCHANNEL h = Ready();
        dlexinternal::CiStatusToSystemErrorCode(h, status);
        bool marks = status == 20 || status == 25 || status == 36 || status == 38;
        EXPECT_EQ(marks ? 1 : 0, h->NeedsReset) << status;
        EXPECT_NE(nullptr, h->CiHandle) << status;
        DlexClose(h);
    }
    // Status 1 with a device open: the device goes as well.
    HCHANNEL h = Ready();
    // This status closes the device at once instead of just marking the channel, so the handle is
    // cleared and the number goes back to -1.
    EXPECT_EQ(ENODEV, dlexinternal::CiStatusToSystemErrorCode(h, 1));
    EXPECT_EQ(1, h->NeedsReset);
    EXPECT_EQ(nullptr, h->CiHandle);
    EXPECT_EQ(-1, h->ChannelNumber);
    EXPECT_EQ(1, DlexNeedsReset(h));
}

TEST_F(ChannelTest, StoppedLibraryRefusesEveryOperation)
{
    HCHANNEL h = Create();
    DlexTerminate();
    HCHANNEL other = nullptr;
    int32_t value = 0;
    // The first byte is the low byte of the size field, so the packet claims its real 16 bytes and
    // could not be refused for its length.
    uint8_t packet[16] = {16};
    EXPECT_EQ(EILSEQ, DlexCreate(&other));
    EXPECT_EQ(nullptr, other);
    // DlexTerminate has already closed h, so the library's state must be tested before the handle
    // is looked at. EILSEQ rather than EINVAL shows that order.
    EXPECT_EQ(EILSEQ, DlexNeedsReset(h));
    EXPECT_EQ(EILSEQ, DlexReset(h));
    EXPECT_EQ(EILSEQ, DlexSend(h, packet));
    EXPECT_EQ(EILSEQ, DlexPacketExchange(h, packet, packet, sizeof(packet)));
    EXPECT_EQ(EILSEQ, DlexGetDefaultRecvTimeout(&value));
    EXPECT_EQ(EILSEQ, DlexSetRecvTimeout(h, 5));
    // A constructor returns no error code, so the wrapper keeps the failure in Status and holds no
    // handle.
    DLEX::Channel wrapper(0);
    EXPECT_EQ(EILSEQ, wrapper.Status);
    EXPECT_EQ(nullptr, wrapper.hChannel);
    DlexInitialize(nullptr); // for TearDown
}

TEST_F(ChannelTest, LastTerminateClosesEveryChannelNewestFirstAndEndsTheLayers)
{
    HCHANNEL older = Ready();
    HCHANNEL newer = Ready();
    int olderDevice = older->ChannelNumber;
    int newerDevice = newer->ChannelNumber;
    // SetUp made the first start, so this is the second and two terminates are needed to stop the
    // library. The nested start does not initialise the device layer again.
    DlexInitialize(nullptr);
    DlexTerminate(); // not the last: nothing closes
    EXPECT_TRUE(fakeci::world().closedDevices.empty());
    EXPECT_EQ(1, fakeci::world().initCalls);

    DlexTerminate();
    // Both devices are closed without a DlexClose, the newer channel first because it stands at
    // the head of the list.
    EXPECT_EQ((std::vector<int>{newerDevice, olderDevice}), fakeci::world().closedDevices);
    EXPECT_EQ(1, fakeci::world().terminateCalls);
    EXPECT_EQ(0, fakeci::OpenDeviceCount());

    DlexTerminate(); // below zero: refused, the count stays at 0
    // Had the extra terminate taken the count below zero, this start would not count as the first
    // one and the device layer would stay down. It also balances the terminate in TearDown.
    DlexInitialize(nullptr);
    EXPECT_EQ(2, fakeci::world().initCalls);
}

// New channels go to the head, so the list reads c, b, a, with pNext leading to the older
// neighbour and pPrev to the newer. Closing b joins c and a; closing the head c leaves a without a
// newer neighbour, and d then takes its place in front of a.
TEST_F(ChannelTest, ClosingUnlinksFromAnyPlaceInTheList)
{
    HCHANNEL a = Create();
    HCHANNEL b = Create();
    HCHANNEL c = Create();
    EXPECT_EQ(0, DlexClose(b));
    EXPECT_EQ(c, a->pPrev);
    EXPECT_EQ(a, c->pNext);
    EXPECT_EQ(0, DlexClose(c));
    EXPECT_EQ(nullptr, a->pPrev);
    HCHANNEL d = Create();
    EXPECT_EQ(a, d->pNext);
    EXPECT_EQ(d, a->pPrev);
}

TEST_F(ChannelTest, ValidityTestsRefuseBadHandlesAndParameters)
{
    // Not null but zeroed, so it has to be refused for what it contains.
    CHANNEL fake = {};
    HCHANNEL h = Create();
    int32_t value = 0;
    uint8_t packet[16] = {16};
    EXPECT_EQ(EINVAL, DlexCreateSpecial(nullptr, 0));
    EXPECT_EQ(EINVAL, DlexClose(nullptr));
    EXPECT_EQ(EINVAL, DlexClose(&fake));
    EXPECT_EQ(EINVAL, DlexNeedsReset(&fake));
    EXPECT_EQ(EINVAL, DlexPacketExchange(h, nullptr, packet, 16));
    EXPECT_EQ(EINVAL, DlexPacketExchange(h, packet, nullptr, 16));
    // Seven bytes cannot hold the 8-byte header of a reply.
    EXPECT_EQ(EINVAL, DlexPacketExchange(h, packet, packet, 7));
    EXPECT_EQ(EINVAL, DlexPacketExchangeSpecifyTimeout(h, packet, packet, 16, -1));
    EXPECT_EQ(EINVAL, DlexSend(h, nullptr));
    EXPECT_EQ(EINVAL, DlexRecv(h, packet, 7));
    EXPECT_EQ(EINVAL, DlexGetRecvTimeout(h, nullptr));
    EXPECT_EQ(EINVAL, DlexGetAutoReset(h, nullptr));
    EXPECT_EQ(EINVAL, DlexGetDefaultRecvTimeout(nullptr));
    // Zero is refused for the default, whereas for a single channel it means taking over the
    // default.
    EXPECT_EQ(EINVAL, DlexSetDefaultRecvTimeout(0));
    EXPECT_EQ(EINVAL, DlexSetRecvTimeout(h, -1));
    EXPECT_EQ(0, DlexGetRecvTimeout(h, &value));
    // The refused values changed nothing; the channel still has the default it was created with.
    EXPECT_EQ(15000, value);
    EXPECT_TRUE(fakeci::world().creates.empty()); // none of this opened a device
}

struct PurposeCase
{
    CHANNELPURPOSE purpose;
    uint64_t sendSize, recvDepth, recvSize;
    bool secured;
};

// Purposes 0, 1, 4 and 5 get security, and these use 4096-byte packets. Packets of 1024 bytes go
// without it, and so do purposes 8 and -1 in spite of their larger size. Purposes 3 and 5 have a
// receive queue of four packets instead of two.
TEST_F(ChannelTest, PurposeFixesQueueSizesAndWhetherSecurityIsAllocated)
{
    const PurposeCase cases[] = {{0, 4096, 2, 4096, true},  {1, 4096, 2, 4096, true},  {4, 4096, 2, 4096, true},
                                 {5, 4096, 4, 4096, true},  {2, 1024, 2, 1024, false}, {6, 1024, 2, 1024, false},
                                 {7, 1024, 2, 1024, false}, {3, 1024, 4, 1024, false}, {8, 4096, 2, 4096, false},
                                 {-1, 4096, 2, 4096, false}};
    fakesec::world().supported = 1;
    // Security is supported, but its negotiation is declined. The reset must succeed even so.
    fakesec::world().negotiateResult = EOPNOTSUPP;
    for (const PurposeCase& c : cases) {
        HCHANNEL h = Create(c.purpose);
        EXPECT_EQ(c.secured ? 1 : 0, h->SecurityEnabled) << c.purpose;
        EXPECT_EQ(c.secured, h->RecvBuffer != nullptr) << c.purpose;
        if (c.secured) {
            // The three buffers and the context lie in one block: receive at 0, send at 4096, work
            // at 8192 and the context at 12288. Changing one buffer size moves what follows.
            EXPECT_EQ(h->RecvBuffer + 4096, h->SendBuffer);
            EXPECT_EQ(h->SendBuffer + 4096, h->WorkBuffer);
            EXPECT_EQ(static_cast<void*>(h->WorkBuffer + 4096), h->SecurityContext);
        }
        fakeci::world().creates.clear();
        ASSERT_EQ(0, DlexReset(h)) << c.purpose;
        const fakeci::Create& made = fakeci::world().creates.at(0);
        EXPECT_EQ(2u, made.sendDepth);
        EXPECT_EQ(c.sendSize, made.sendSize) << c.purpose;
        EXPECT_EQ(c.recvDepth, made.recvDepth) << c.purpose;
        EXPECT_EQ(c.recvSize, made.recvSize) << c.purpose;
        EXPECT_EQ(0, made.priority);
        DlexClose(h);
    }
}

TEST_F(ChannelTest, FailedSecuritySetupLeavesNothingBehind)
{
    fakesec::world().supported = 1;
    fakesec::world().createResult = ENOMEM;
    // Starts as a non-null value, so the null checked below must have been written by the failed
    // call.
    HCHANNEL h = reinterpret_cast<HCHANNEL>(0x1);
    EXPECT_EQ(ENOMEM, DlexCreate(&h));
    EXPECT_EQ(nullptr, h);
    fakesec::world().createResult = 0;
    HCHANNEL ok = Create();
    EXPECT_EQ(nullptr, ok->pNext); // the failed one was never listed
}

// A channel copies the default, either when it is created or when its time-out is set to 0.
// Changing the default from 2000 to 7000 therefore leaves h at 2000, and only the channel created
// later gets 7000.
TEST_F(ChannelTest, ReceiveTimeoutSettings)
{
    HCHANNEL h = Create();
    int32_t value = 0;
    ASSERT_EQ(0, DlexSetDefaultRecvTimeout(2000));
    ASSERT_EQ(0, DlexSetRecvTimeout(h, 0));
    ASSERT_EQ(0, DlexSetDefaultRecvTimeout(7000));
    ASSERT_EQ(0, DlexGetRecvTimeout(h, &value));
    EXPECT_EQ(2000, value); // took the default of that moment
    HCHANNEL later = Create();
    ASSERT_EQ(0, DlexGetRecvTimeout(later, &value));
    EXPECT_EQ(7000, value);
    ASSERT_EQ(0, DlexGetDefaultRecvTimeout(&value));
    EXPECT_EQ(7000, value);

    ASSERT_EQ(0, DlexSetAutoReset(h, 5));
    ASSERT_EQ(0, DlexGetAutoReset(h, &value));
    // The value is kept as given and not reduced to 1.
    EXPECT_EQ(5, value);
    // Both halves of the value are non-zero, so a cut to 32 bits would show.
    DlexSetAbortEvent(h, 0x1122334455667788ull);
    EXPECT_EQ(0x1122334455667788ull, h->AbortEvent);
}

} // namespace
