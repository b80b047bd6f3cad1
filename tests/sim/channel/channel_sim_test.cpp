// Channels against vsksim, in clear: preparation, pings and status commands,
// the faults the exchange recovers from, reset-and-verify and two threads.
// Faults are set right before the exchange they aim at: preparing a channel in
// clear writes nothing, so the next request is the one hit.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>

#include "device_path_seam.h"
#include "dlexapi.h"
#include "dlexsecurity.h"
#include "vsksim_instance.h"

using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// Tests how a channel is prepared, used, recovered and shared between threads, with the simulator
// counting the opens, reads, writes and releases behind each call. The fixture starts a simulator
// and the library before each test and then turns security off. Most tests send their traffic
// through status(), which numbers one request, keeps the reply in reply_ and checks that the two
// sequences match. fault() arms a disturbance for the request that follows, and total() then shows
// how much device work the library needed to get past it.
constexpr uint16_t kStatusCommand = 2;
constexpr uint32_t kStatusReplySize = 100;
constexpr int32_t kShortTimeoutMs = 1; // a budget of one read

// A byte buffer for requests and replies alike, with the header fields stored low byte first: size
// at 0, sequence at 2, command at 4. A size of 100 is stored as 64 00. The constructor writes up
// to byte 5, so the size must be at least 6.
struct Packet
{
    std::vector<uint8_t> bytes;
    explicit Packet(size_t size, uint16_t command = kStatusCommand) : bytes(size, 0)
    {
        bytes[0] = static_cast<uint8_t>(size);
        bytes[1] = static_cast<uint8_t>(size >> 8);
        bytes[4] = static_cast<uint8_t>(command);
        bytes[5] = static_cast<uint8_t>(command >> 8);
    }
    void* data() { return bytes.data(); }
    uint16_t sequence() const { return static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)); }
    // A view of the same bytes, valid as long as the vector is neither replaced nor resized.
    DLEX::PACKET* packet() { return reinterpret_cast<DLEX::PACKET*>(bytes.data()); }
};

class ChannelSim : public ::testing::Test
{
protected:
    // Separate from SetUp() so that a test can tear down and start again with another number of
    // devices, including none.
    void start(int devices = 3)
    {
        VsksimOptions o;
        o.devices = devices;
        sim_ = std::make_unique<VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
        DlexInitialize(nullptr);
        // The channel layer in clear; channel security has its own tests.
        DlexDisableSecurity();
        started_ = true;
    }

    void SetUp() override { start(); }

    void TearDown() override
    {
        if (started_)
            DlexTerminate();
        started_ = false;
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    HCHANNEL create()
    {
        HCHANNEL h = nullptr;
        EXPECT_EQ(0, DlexCreate(&h));
        return h;
    }

    // One status command with the next command sequence number.
    int status(HCHANNEL h, int32_t timeout = 0, uint32_t capacity = kStatusReplySize)
    {
        Packet request(8);
        DLEX::Channel::UpdateSequenceNumber(request.packet());
        // A fresh zeroed buffer for each call, so bytes of an earlier reply cannot satisfy a later
        // check.
        reply_ = Packet(capacity);
        int rc = DlexPacketExchangeSpecifyTimeout(h, request.data(), reply_.data(), capacity, timeout);
        // A failed exchange need not have left a reply, so the sequences are compared on success
        // alone.
        if (rc == 0) {
            EXPECT_EQ(request.sequence(), reply_.sequence());
        }
        return rc;
    }

    // The settings come by value, so the additions here do not reach the caller's object. A fault
    // hits once unless a count is given.
    void fault(const std::string& name, Json::Value settings = Json::Value(Json::objectValue))
    {
        settings["name"] = name;
        if (!settings.isMember("count"))
            settings["count"] = 1;
        sim_->fault(settings);
    }

    // Sums over all devices, because a test does not depend on which one the library picked. A
    // device without the event adds 0.
    int64_t total(const char* event)
    {
        int64_t n = 0;
        // Held in a local because the loop refers into it.
        Json::Value counters = sim_->counters();
        for (const auto& d : counters["devices"])
            n += d[event].asInt64();
        return n;
    }

    std::unique_ptr<VsksimInstance> sim_;
    Packet reply_{kStatusReplySize};
    bool started_ = false;
};

TEST_F(ChannelSim, CreatedChannelPreparesAndExchangesPingsAndStatusCommands)
{
    HCHANNEL h = create();
    // A new channel counts as needing a reset until its first exchange has prepared it.
    EXPECT_EQ(1, DlexNeedsReset(h));
    EXPECT_EQ(0, sim_->counters()["open_log"].size()) << "creation opens no device";
    EXPECT_EQ(0, DlexPing(h));
    EXPECT_EQ(0, DlexNeedsReset(h));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, status(h));
        EXPECT_EQ(0u, reply_.bytes[8]);  // command status
        EXPECT_EQ(7u, reply_.bytes[68]); // generation code of the default generation 5
    }
    EXPECT_EQ(0, DlexPing(h));
    // Two pings and three status commands; preparing the channel added no write.
    EXPECT_EQ(5, total("writes"));
    EXPECT_EQ(1, total("opens"));
    EXPECT_EQ(0, DlexClose(h));
    EXPECT_EQ(1, total("releases"));
}

TEST_F(ChannelSim, ReplyFaultsGiveTheirResultsAndTheChannelCarriesOn)
{
    struct Case
    {
        const char* fault;
        Json::Value settings;
        int expected;
        uint32_t capacity = kStatusReplySize;
    };
    Json::Value once(Json::objectValue), thrice(Json::objectValue), denied(Json::objectValue), other(Json::objectValue),
        shortError(Json::objectValue), kept(Json::objectValue);
    // An exchange reads at most three packets: one foreign packet is skipped and the real reply
    // found, while three use up the reads and end in EPROTO.
    thrice["packets"] = 3;
    // This code is reported as EACCES; another code gives ENOEXEC.
    denied["code"] = 0xFFFF0004u;
    other["code"] = 0xFFFF0002u;
    // A full error reply has 12 bytes with its code at offset 8, so 10 bytes cannot hold the code
    // and the general ENOEXEC results.
    shortError["length"] = 10;
    // With its sequence intact the garbled packet is taken as the answer and rejected with ERANGE,
    // instead of being dropped as foreign.
    kept["keep_sequence"] = true;
    const Case cases[] = {
        {"foreign_sequence", once, 0},
        {"foreign_sequence", thrice, EPROTO},
        {"error_reply", denied, EACCES},
        {"error_reply", other, ENOEXEC},
        {"error_reply", shortError, ENOEXEC},
        {"runt_reply", once, EPROTO},
        {"incomplete_reply", once, EPROTO, 2 * kStatusReplySize},
        {"oversize_reply", once, ERANGE},
        {"garble_reply", kept, ERANGE},
        {"delay_reply", once, 0},
    };
    HCHANNEL h = create();
    // Opens the device first, so each fault meets a channel that is already prepared.
    ASSERT_EQ(0, status(h));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + c.settings.toStyledString());
        fault(c.fault, c.settings);
        EXPECT_EQ(c.expected, status(h, 0, c.capacity));
        // A bad reply spoils one exchange but, unlike a failed write, does not mark the channel.
        EXPECT_EQ(0, DlexNeedsReset(h));
        // Leftovers (the fourth reply after three foreign ones) are foreign to the next request.
        EXPECT_EQ(0, status(h));
    }
}

TEST_F(ChannelSim, DroppedAndGarbledRepliesTimeOutWithoutMarkingTheChannel)
{
    HCHANNEL h = create();
    ASSERT_EQ(0, DlexPing(h));
    fault("silence");
    EXPECT_EQ(EAGAIN, status(h, kShortTimeoutMs));
    EXPECT_EQ(0, DlexNeedsReset(h));
    EXPECT_EQ(0, status(h));

    fault("garble_reply"); // its sequence is gone too: dropped, then nothing more comes
    EXPECT_EQ(EAGAIN, status(h, kShortTimeoutMs));
    EXPECT_EQ(0, status(h));
}

TEST_F(ChannelSim, BusyDeviceMarksTheChannelAndAutoResetRecovers)
{
    HCHANNEL h = create();
    ASSERT_EQ(0, DlexPing(h));
    Json::Value ten;
    ten["errno"] = "EBUSY";
    // Ten is the most one call absorbs: ten refused writes are repeated and the eleventh attempt
    // succeeds. With eleven refusals the call gives up with EBUSY and marks the channel.
    ten["count"] = 10;
    fault("write_errno", ten);
    EXPECT_EQ(0, status(h));

    Json::Value eleven = ten;
    eleven["count"] = 11;
    fault("write_errno", eleven);
    EXPECT_EQ(EBUSY, status(h));
    EXPECT_EQ(1, DlexNeedsReset(h));
    // Without auto-reset a marked channel answers EPIPE until somebody resets it.
    EXPECT_EQ(EPIPE, status(h));

    ASSERT_EQ(0, DlexSetAutoReset(h, 1));
    sim_->resetCounters();
    EXPECT_EQ(0, status(h));
    EXPECT_EQ(0, DlexNeedsReset(h));
    EXPECT_EQ(1, total("opens"));
    EXPECT_EQ(1, total("releases")) << "the old device goes once the new one is open";

    // A write error on the way: the second pass runs on a new device within the call.
    Json::Value eio;
    eio["errno"] = "EIO";
    fault("write_errno", eio);
    sim_->resetCounters();
    EXPECT_EQ(0, status(h));
    // The write that failed and its repetition on the new device.
    EXPECT_EQ(2, total("writes"));
    EXPECT_EQ(1, total("opens"));
}

TEST_F(ChannelSim, StalePacketsAreDrainedWhenADeviceIsOpened)
{
    HCHANNEL first = create();
    ASSERT_EQ(0, DlexPing(first)); // vsksim's first open never gets stale packets
    ASSERT_EQ(0, DlexClose(first));
    Json::Value stale;
    stale["packets"] = 5; // more than the exchange's three reads would drop
    fault("stale_on_open", stale);
    HCHANNEL h = create();
    // Creation opens no device, so the open that meets the stale packets falls inside the counted
    // part.
    sim_->resetCounters();
    EXPECT_EQ(0, status(h));
    EXPECT_EQ(1, total("writes"));
    // Six reads in all, so draining stopped without an extra read on an empty queue.
    EXPECT_EQ(5, total("reads") - 1) << "five drained, one reply";
}

TEST_F(ChannelSim, ResetAndVerifyRetriesAfterAFailedPing)
{
    HCHANNEL h = create();
    ASSERT_EQ(0, DlexPing(h));
    Json::Value eio;
    eio["errno"] = "EIO";
    fault("read_errno", eio);
    sim_->resetCounters();
    EXPECT_EQ(0, DlexResetAndVerify(h, 0));
    // One ping whose read failed, and one that passed.
    EXPECT_EQ(2, total("writes"));
    EXPECT_EQ(2, total("opens")) << "every pass forces a new device";
    EXPECT_EQ(0, status(h));
}

TEST_F(ChannelSim, ResetAndVerifyWithoutDevicesEndsAtOnce)
{
    // SetUp() has already started a simulator with three devices, which has to go before one
    // without devices can take its place.
    TearDown();
    start(0);
    HCHANNEL h = create();
    EXPECT_EQ(ENODEV, DlexResetAndVerify(h, 0));
    EXPECT_EQ(ENODEV, status(h));
}

TEST_F(ChannelSim, TwoChannelsServeTwoThreadsAtOnce)
{
    HCHANNEL a = create();
    HCHANNEL b = create();
    Json::Value slow;
    slow["ms"] = 20;
    // Far above the 160 requests of both rounds (two threads, 20 turns, two requests each), so the
    // delay never runs out.
    slow["count"] = 1000;
    fault("delay_reply", slow);
    std::atomic<int> failures{0};
    // Uses its own packets instead of status(), whose reply_ would be shared between the threads.
    // A reply delivered to the wrong thread shows up as a different sequence.
    auto work = [&](HCHANNEL h) {
        for (int i = 0; i < 20; ++i) {
            Packet request(8);
            DLEX::Channel::UpdateSequenceNumber(request.packet());
            Packet reply(kStatusReplySize);
            if (DlexPacketExchange(h, request.data(), reply.data(), kStatusReplySize) != 0
                || reply.sequence() != request.sequence())
                ++failures;
            if (DlexPing(h) != 0)
                ++failures;
        }
    };
    std::thread ta(work, a), tb(work, b);
    ta.join();
    tb.join();
    EXPECT_EQ(0, failures.load());
    // Each channel held one device for its whole run.
    EXPECT_EQ(2, total("opens"));

    // Both threads on one channel: served one at a time, nothing crosses.
    failures = 0;
    std::thread tc(work, a), td(work, a);
    tc.join();
    td.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace
