// Opening devices, preparing channels (security hooks, init callback), resets
// and reset-and-verify.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "dlexapi.clock.h"
#include "threadwait.h"

namespace {

Bytes Request()
{
    return MakePacket(16, 0x2222, 0x0124);
}

TEST_F(ChannelTest, AllDevicesHeldGivesThreeOpenTriesTwoSecondsApart)
{
    for (int n = 0; n < 4; ++n)
        fakeci::world().heldByOthers[n] = true;
    HCHANNEL h = Create();
    EXPECT_EQ(ENOENT, DlexReset(h));
    EXPECT_EQ(3u, fakeci::world().creates.size());
    EXPECT_EQ((std::vector<uint32_t>{2000, 2000}), vclock::Sleeps());
    EXPECT_EQ(-1, h->ChannelNumber);
    EXPECT_EQ(nullptr, h->CiHandle);

    // One frees up during the waits.
    ClearLogs();
    fakeci::world().createStatuses = {CI_STATUS_NO_CHANNEL_FREE};
    fakeci::world().heldByOthers[2] = false;
    EXPECT_EQ(0, DlexReset(h));
    EXPECT_EQ(2, h->ChannelNumber);
}

TEST_F(ChannelTest, OpenFailuresMapToTheirResultsAtOnce)
{
    struct Case
    {
        CiStatus status;
        int expected;
    } cases[] = {{CI_STATUS_NO_DEVICES, ENODEV}, {CI_STATUS_ACCESS_DENIED, EACCES}, {CI_STATUS_OUT_OF_MEMORY, ENOMEM}};
    HCHANNEL h = Create();
    for (const Case& c : cases) {
        ClearLogs();
        fakeci::world().createStatuses = {c.status};
        EXPECT_EQ(c.expected, Exchange(h, Request())) << c.status;
        EXPECT_EQ(1u, fakeci::world().creates.size()) << c.status;
        EXPECT_TRUE(vclock::Sleeps().empty());
    }
}

TEST_F(ChannelTest, ForcedResetOpensTheNewDeviceBeforeClosingTheOld)
{
    HCHANNEL h = Ready();
    int old = h->ChannelNumber;
    EXPECT_EQ(0, DlexReset(h)); // healthy, not forced: nothing happens
    EXPECT_TRUE(fakeci::world().creates.empty());

    EXPECT_EQ(0, DlexResetSpecial(h, 1));
    EXPECT_NE(old, h->ChannelNumber);
    EXPECT_EQ(std::vector<int>{old}, fakeci::world().closedDevices);
    EXPECT_EQ((std::vector<uint32_t>{100, 100}), vclock::Sleeps()); // before the open, before the drain

    // With no other device free, the old one is closed and opened again.
    ClearLogs();
    fakeci::world().deviceCount = 1;
    HCHANNEL single = nullptr;
    DlexClose(h);
    ASSERT_EQ(0, DlexCreate(&single));
    ASSERT_EQ(0, DlexReset(single));
    ClearLogs();
    fakeci::world().createStatuses = {CI_STATUS_NO_CHANNEL_FREE, CI_STATUS_NO_CHANNEL_FREE, CI_STATUS_NO_CHANNEL_FREE};
    EXPECT_EQ(0, DlexResetSpecial(single, 1));
    EXPECT_EQ(4u, fakeci::world().creates.size());
    EXPECT_EQ(0, single->ChannelNumber);
}

int g_callbackResult = 0;
int g_callbackCalls = 0;
int g_callbackExchange = -1;
int g_callbackReset = -1;
uint64_t g_callbackContext = 0;

int InitCallback(HCHANNEL h, uint64_t context)
{
    ++g_callbackCalls;
    g_callbackContext = context;
    Bytes r = Request();
    uint8_t reply[32];
    g_callbackExchange = DlexPacketExchange(h, r.data(), reply, sizeof(reply));
    g_callbackReset = DlexReset(h);
    return g_callbackResult;
}

TEST_F(ChannelTest, InitCallbackExchangesBypassTheLockAndMayNotReset)
{
    g_callbackResult = 0;
    g_callbackCalls = 0;
    HCHANNEL h = Create();
    ASSERT_EQ(0, DlexSetInitCallback(h, InitCallback, 77));
    ASSERT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(1, g_callbackCalls);
    EXPECT_EQ(77u, g_callbackContext);
    EXPECT_EQ(0, g_callbackExchange);
    EXPECT_EQ(EINVAL, g_callbackReset);
    EXPECT_EQ(2u, fakeci::world().writes.size());
    EXPECT_EQ(0, h->Preparing);
}

// Another thread's exchange during a preparation waits for the channel lock
// instead of slipping through the preparation's bypass: the preparation goes
// on once the other thread is seen blocked on the lock, or has finished.
struct Intruder
{
    std::thread thread;
    std::atomic<pid_t> id{0};
    std::atomic<bool> finished{false};
    bool finishedDuringPreparation = false;
    bool seenBlocked = false;
    int result = -1;
};
Intruder* g_intruder = nullptr;

int StartIntruder(HCHANNEL h, uint64_t)
{
    Intruder& in = *g_intruder;
    in.thread = std::thread([h, &in] {
        in.id = currentThreadId();
        Bytes r = MakePacket(16, 0x3333, 0x0124);
        uint8_t reply[32];
        in.result = DlexPacketExchange(h, r.data(), reply, sizeof(reply));
        in.finished = true;
    });
    while (in.id == 0)
        std::this_thread::yield();
    in.seenBlocked = waitUntilThreadWaits(in.id, WAIT_ON_LOCK, [&] { return in.finished.load(); });
    in.finishedDuringPreparation = in.finished;
    return 0;
}

TEST_F(ChannelTest, OtherThreadsDoNotBypassTheLockDuringAPreparation)
{
    Intruder intruder;
    g_intruder = &intruder;
    HCHANNEL h = Create();
    ASSERT_EQ(0, DlexSetInitCallback(h, StartIntruder, 0));
    EXPECT_EQ(0, Exchange(h, Request()));
    intruder.thread.join();
    EXPECT_TRUE(intruder.seenBlocked);
    EXPECT_FALSE(intruder.finishedDuringPreparation);
    EXPECT_EQ(0, intruder.result);
    g_intruder = nullptr;
}

TEST_F(ChannelTest, FailedPreparationClosesTheDeviceAndTriesAgainNextTime)
{
    struct Case
    {
        int callbackResult;
        int expected;
    } cases[] = {{5, EPIPE}, {EACCES, EACCES}, {ENOEXEC, EPIPE}};
    for (const Case& c : cases) {
        g_callbackResult = c.callbackResult;
        g_callbackCalls = 0;
        HCHANNEL h = Create();
        ASSERT_EQ(0, DlexSetInitCallback(h, InitCallback, 0));
        EXPECT_EQ(c.expected, Exchange(h, Request())) << c.callbackResult;
        EXPECT_EQ(nullptr, h->CiHandle);
        EXPECT_EQ(-1, h->ChannelNumber);
        EXPECT_EQ(0, fakeci::OpenDeviceCount());
        EXPECT_EQ(1, DlexNeedsReset(h));

        g_callbackResult = 0;
        EXPECT_EQ(0, Exchange(h, Request()));
        EXPECT_EQ(2, g_callbackCalls);
        DlexClose(h);
    }
    ASSERT_EQ(0, DlexSetInitCallback(Create(), nullptr, 0));
}

TEST_F(ChannelTest, SecuredChannelSealsAndOpensEveryNonExemptPacket)
{
    fakesec::world().supported = 1;
    // The negotiation runs its own exchange in clear on the preparing channel.
    int negotiationExchange = -1;
    fakesec::world().onNegotiate = [&](CHANNEL* ch) {
        EXPECT_EQ(1, ch->Negotiating);
        EXPECT_EQ(1, ch->Preparing);
        Bytes certificate = MakePacket(10, 0xFF03, 0x140);
        uint8_t reply[64];
        negotiationExchange = DlexPacketExchange(ch, certificate.data(), reply, sizeof(reply));
        return 0;
    };
    HCHANNEL h = Create();
    ASSERT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(0, negotiationExchange);
    EXPECT_EQ(1, fakesec::world().authentications);
    EXPECT_EQ(1, h->SecurityEnabled);
    EXPECT_EQ(0, h->Negotiating);
    ASSERT_EQ(2u, fakeci::world().writes.size());
    EXPECT_EQ(10u, fakeci::world().writes[0].bytes.size()); // in clear
    EXPECT_EQ(16u + fakesec::kTagSize, fakeci::world().writes[1].bytes.size());
    EXPECT_EQ(1, fakesec::world().sealed);
    EXPECT_EQ(1, fakesec::world().opened);
    EXPECT_EQ(16, reply[0]); // the plain reply reached the caller

    // Exempt commands still pass through the receive hook, unsealed.
    Bytes ping = MakePacket(16, 0xFFEE, 0x0FFF);
    ASSERT_EQ(0, Exchange(h, ping));
    EXPECT_EQ(1, fakesec::world().sealed);
    EXPECT_EQ(2, fakesec::world().opened);
    EXPECT_EQ(4096u, fakeci::world().reads.back().capacity); // read into RecvBuffer

    DlexClose(h);
    EXPECT_EQ(1, fakesec::world().closes);
}

// A channel whose encryption was switched off after it had been negotiated
// (DlexDisableSecurity makes the next preparation run in clear) may still
// hold keys: closing wipes its security state all the same.
TEST_F(ChannelTest, ClosingWipesTheSecurityStateAlsoOnceEncryptionIsOff)
{
    fakesec::world().supported = 1;
    HCHANNEL h = Create();
    ASSERT_EQ(0, Exchange(h, Request()));
    ASSERT_EQ(1, h->SecurityEnabled);
    fakesec::world().supported = 0;
    ASSERT_EQ(0, DlexResetSpecial(h, 1));
    ASSERT_EQ(0, h->SecurityEnabled);
    DlexClose(h);
    EXPECT_EQ(1, fakesec::world().closes);
}

TEST_F(ChannelTest, SecurityAnswersAtPreparation)
{
    fakesec::world().supported = 1;
    {
        // Supported at creation, not at preparation: clear, buffers kept.
        fakesec::world().supportedAnswers = {1, 0};
        HCHANNEL h = Create();
        ASSERT_EQ(0, Exchange(h, Request()));
        EXPECT_EQ(0, h->SecurityEnabled);
        EXPECT_NE(nullptr, h->RecvBuffer);
        EXPECT_EQ(0, fakesec::world().negotiations);
        EXPECT_EQ(16u, fakeci::world().writes.back().bytes.size());
        DlexClose(h);
    }
    {
        // Undetermined: the preparation fails and the device goes.
        fakesec::world().supportedAnswers = {1, -1};
        HCHANNEL h = Create();
        EXPECT_EQ(EPIPE, Exchange(h, Request()));
        EXPECT_EQ(nullptr, h->CiHandle);
        EXPECT_EQ(1, h->SecurityEnabled);
        DlexClose(h);
    }
    {
        // No encryption available: the channel runs in clear without login.
        fakesec::Reset();
        fakesec::world().supported = 1;
        fakesec::world().negotiateResult = EOPNOTSUPP;
        HCHANNEL h = Create();
        ASSERT_EQ(0, Exchange(h, Request()));
        EXPECT_EQ(0, h->SecurityEnabled);
        EXPECT_EQ(0, h->Negotiating);
        EXPECT_EQ(0, fakesec::world().authentications);
        DlexClose(h);
    }
    {
        // Login refused.
        fakesec::Reset();
        fakesec::world().supported = 1;
        fakesec::world().authenticateResult = EACCES;
        HCHANNEL h = Create();
        EXPECT_EQ(EACCES, Exchange(h, Request()));
        EXPECT_EQ(nullptr, h->CiHandle);
        fakesec::world().authenticateResult = EOPNOTSUPP; // no login available: stays encrypted
        ASSERT_EQ(0, Exchange(h, Request()));
        EXPECT_EQ(1, h->SecurityEnabled);
        DlexClose(h);
    }
}

TEST_F(ChannelTest, FailedNegotiationLeavesNegotiatingSetUntilOneSucceeds)
{
    fakesec::world().supported = 1;
    fakesec::world().negotiateResult = ETIMEDOUT;
    HCHANNEL h = Create();
    EXPECT_EQ(EPIPE, Exchange(h, Request()));
    EXPECT_EQ(1, h->Negotiating);
    EXPECT_EQ(0, fakesec::world().authentications);

    // An open device with the negotiation still pending: finished first.
    fakesec::world().negotiateResult = 0;
    fakesec::world().supported = 1;
    ASSERT_EQ(0, DlexReset(h));
    h->Negotiating = 1;
    fakesec::world().negotiateResult = EOPNOTSUPP;
    int negotiations = fakesec::world().negotiations;
    EXPECT_EQ(EOPNOTSUPP, Exchange(h, Request()));
    EXPECT_EQ(negotiations + 1, fakesec::world().negotiations);
    EXPECT_NE(nullptr, h->CiHandle);
    fakesec::world().negotiateResult = 0;
    EXPECT_EQ(0, Exchange(h, Request()));
    EXPECT_EQ(0, h->Negotiating);
}

TEST_F(ChannelTest, ResetAndVerifyWithoutDevicesEndsAtOnce)
{
    fakeci::world().deviceCount = 0;
    HCHANNEL h = Create();
    EXPECT_EQ(ENODEV, DlexResetAndVerify(h, 0));
    EXPECT_TRUE(vclock::Sleeps().empty());
    fakeci::world().deviceCount = 4;
    fakeci::world().createStatuses = {CI_STATUS_ACCESS_DENIED};
    EXPECT_EQ(EACCES, DlexResetAndVerify(h, 0));
}

TEST_F(ChannelTest, ResetAndVerifyRetriesEachSecondUntilItsLimit)
{
    HCHANNEL h = Ready();
    // A silent peer: every ping costs 12 s, then a 1 s pause.
    for (int i = 0; i < 20; ++i)
        fakeci::SilenceNext();
    int64_t start = vclock::NowMs();
    EXPECT_EQ(ETIMEDOUT, DlexResetAndVerify(h, 0));
    int64_t took = vclock::NowMs() - start;
    EXPECT_GT(took, 60000);
    EXPECT_LT(took, 80000);
    size_t pings = fakeci::world().writes.size();
    EXPECT_EQ(fakeci::world().openedDevices.size(), pings); // every pass forces a new device

    // For 90 s after that, nothing is sent: the peer was silent.
    ClearLogs();
    dlexclock::SleepMilliseconds(89000);
    EXPECT_EQ(ETIMEDOUT, DlexResetAndVerify(h, 0));
    EXPECT_EQ(ETIMEDOUT, Exchange(h, Request()));
    EXPECT_TRUE(fakeci::world().writes.empty());
    dlexclock::SleepMilliseconds(1000);

    // One dropped ping, then the peer answers.
    ClearLogs();
    fakeci::world().responders.clear();
    fakeci::SilenceNext();
    EXPECT_EQ(0, DlexResetAndVerify(h, 30));
    EXPECT_EQ(2u, fakeci::world().writes.size());
    EXPECT_EQ(2u, fakeci::world().openedDevices.size());
}

TEST_F(ChannelTest, ResetAndVerifyEndsAtOnceWhenThePeerRefusesThePreparation)
{
    // The certificate request answered with a non-zero status.
    fakesec::world().supported = 1;
    fakesec::world().negotiateResult = ENOEXEC;
    HCHANNEL h = Create();
    EXPECT_EQ(EPIPE, DlexResetAndVerify(h, 0));
    EXPECT_EQ(1, fakesec::world().negotiations);
    for (uint32_t ms : vclock::Sleeps())
        EXPECT_NE(1000u, ms) << "a pause before another pass";

    // A refusal is an answer: the next preparation is tried, and may pass.
    fakesec::world().negotiateResult = 0;
    EXPECT_EQ(0, DlexResetAndVerify(h, 0));
}

TEST_F(ChannelTest, ResetAndVerifyKeepsTryingWhileAllDevicesAreHeld)
{
    HCHANNEL h = Create();
    for (int n = 0; n < 4; ++n)
        fakeci::world().heldByOthers[n] = true;
    EXPECT_EQ(ETIMEDOUT, DlexResetAndVerify(h, 10));
    EXPECT_GT(fakeci::world().creates.size(), 3u);
}

} // namespace
