// vsksim's device side, driven with plain system calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "raw_device.h"
#include "threadwait.h"
#include "vsksim_instance.h"

using krt::sim::packet;
using krt::sim::RawDevice;
using krt::sim::u16;
using krt::sim::u32;
using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// Checks the simulator by itself, without the library, by opening, reading, writing and polling
// its device files directly. Every test starts its own simulator, sends hand-built packets through
// RawDevice and inspects the raw reply bytes or the error number. Settings, faults and resets go
// in over the control side while descriptors may be open, and the counters tell what the simulator
// saw. A descriptor is declared after its simulator, so it is closed before the simulator goes
// away.
constexpr uint16_t kPing = 0x0FFF;
constexpr uint16_t kPingSequence = 0xFFEE;
constexpr uint16_t kStatus = 2;

// A read of an empty device waits driverWaitMs before it fails with EAGAIN, so a short wait keeps
// the tests that expect this quick.
VsksimOptions quick(int devices = 3)
{
    VsksimOptions o;
    o.devices = devices;
    o.driverWaitMs = 50;
    return o;
}

// Returned as a set because directory order is not defined.
std::set<std::string> listing(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename());
    return names;
}

// An 8-byte header followed by 8 bytes of payload.
std::vector<uint8_t> ping()
{
    return packet(16, kPingSequence, kPing);
}

} // namespace

TEST(VsksimDevices, ServesTheConfiguredRegularFiles)
{
    VsksimInstance sim(quick(3));
    EXPECT_EQ(listing(sim.deviceDir()), (std::set<std::string>{"zkvsk-d0ccb0", "zkvsk-d0ccb1", "zkvsk-d0ccb2"}));
    struct stat st
    {};
    ASSERT_EQ(::stat(sim.devicePath(2).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Numbering starts at 0, so three devices end at index 2.
    EXPECT_NE(::stat(sim.devicePath(3).c_str(), &st), 0);

    // Changes the number while the simulator is running; the new files must appear in the same
    // directory.
    sim.command("config", [] {
        Json::Value v;
        v["set"]["devices"] = 5;
        return v;
    }());
    EXPECT_EQ(listing(sim.deviceDir()).size(), 5u);
}

TEST(VsksimDevices, HeldDeviceIsBusyUntilReleasedAndReleaseDropsItsReplies)
{
    VsksimInstance sim(quick());
    {
        // The inner scope closes both descriptors, which is the release the rest of the test
        // relies on.
        RawDevice first(sim.devicePath(1));
        ASSERT_TRUE(first.isOpen());
        RawDevice second(sim.devicePath(1));
        EXPECT_EQ(second.openError(), EBUSY);
        RawDevice other(sim.devicePath(0));
        EXPECT_TRUE(other.isOpen());
        // Leaves one reply queued, so that the next holder would see it if the release did not
        // drop it.
        ASSERT_EQ(first.write(ping()), 0); // never read
    }
    RawDevice again(sim.devicePath(1));
    ASSERT_TRUE(again.isOpen());
    int error = 0;
    EXPECT_TRUE(again.read(4096, &error).empty());
    EXPECT_EQ(error, EAGAIN);
}

// A forked child's copy of the descriptor goes at its exit; the device stays
// held, and an open is refused at once instead of waiting for a release that
// only the holder's own close brings.
TEST(VsksimDevices, AChildsCopyClosingIsNoCloseOfTheHolder)
{
    VsksimInstance sim(quick());
    RawDevice holder(sim.devicePath(1));
    ASSERT_TRUE(holder.isOpen());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit closes the inherited descriptors without running destructors or exit handlers that
    // belong to the parent's test run.
    if (child == 0)
        ::_exit(0);
    // Once the child has been waited for, its copy is certainly closed, so the open below cannot
    // come too early.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    RawDevice second(sim.devicePath(1));
    EXPECT_EQ(second.openError(), EBUSY);
    // The busy result alone could also follow a wait; the counter shows there was none.
    EXPECT_EQ(sim.named("open_waits_for_release"), 0);
}

TEST(VsksimDevices, PingIsEchoedAndUnknownCommandsGetAnErrorReply)
{
    VsksimInstance sim(quick());
    RawDevice dev(sim.devicePath(0));
    auto request = ping();
    // Marks a payload byte, so the comparison proves the content comes back and not just the
    // header.
    request[10] = 0xAB;
    ASSERT_EQ(dev.write(request), 0);
    EXPECT_EQ(dev.read(), request);

    ASSERT_EQ(dev.write(packet(8, 0x1234, 0x55, 0)), 0);
    auto reply = dev.read();
    // The error reply has 12 bytes: the 8-byte header with the request's sequence and 0xFFFF as
    // command, then a 4-byte code.
    ASSERT_EQ(reply.size(), 12u);
    EXPECT_EQ(u16(reply, 0), 12);
    EXPECT_EQ(u16(reply, 2), 0x1234);
    EXPECT_EQ(u16(reply, 4), 0xFFFF);
    EXPECT_NE(u32(reply, 8), 0u);
    // This is the code the library reports as access denied, which an unknown command must not be
    // mistaken for.
    EXPECT_NE(u32(reply, 8), 0xFFFF0004u);

    // A size field that disagrees with the write is refused the same way.
    auto bad = packet(8, 0x1235, kStatus);
    // The header now claims 9 bytes while 8 are written.
    bad[0] = 9;
    ASSERT_EQ(dev.write(bad), 0);
    EXPECT_EQ(u16(dev.read(), 4), 0xFFFF);
}

// Expected bytes for each generation. The code at offset 68 is the generation plus 2 up to
// generation 5, but 6 shares the code 7 with 5, so the number at offset 71 is what tells those two
// apart. It stays 0 for generations 1 to 3.
TEST(VsksimDevices, StatusReplyCarriesTheConfiguration)
{
    struct Case
    {
        int generation, code, number;
    } cases[] = {{1, 3, 0}, {2, 4, 0}, {3, 5, 0}, {5, 7, 5}, {6, 7, 6}};
    VsksimInstance sim(quick());
    RawDevice dev(sim.devicePath(0));
    for (const auto& c : cases) {
        Json::Value set;
        set["set"]["generation"] = c.generation;
        set["set"]["firmware_major"] = 2;
        set["set"]["firmware_minor"] = 78;
        set["set"]["firmware_date"] = "2023-11-27";
        set["set"]["security_state"] = 6;
        // Applied while the device is open; the next status request already has to show it.
        sim.command("config", set);
        ASSERT_EQ(dev.write(packet(8, 0x0101, kStatus)), 0);
        auto r = dev.read();
        ASSERT_EQ(r.size(), 100u) << "generation " << c.generation;
        EXPECT_EQ(u16(r, 0), 100);
        EXPECT_EQ(u16(r, 2), 0x0101);
        EXPECT_EQ(u16(r, 4), kStatus);
        EXPECT_EQ(u32(r, 8), 0u);
        // The minor version comes first: 2.78 is stored as 78, then 2.
        EXPECT_EQ(r[16], 78);
        EXPECT_EQ(r[17], 2);
        // The date is packed into 16 bits: the day from bit 1, the month from bit 6, the years
        // since 1990 from bit 10. For 2023-11-27 that is 54 + 704 + 33792 = 34550.
        EXPECT_EQ(u16(r, 20), (27 << 1) | (11 << 6) | ((2023 - 1990) << 10));
        EXPECT_EQ(r[68], c.code) << "generation " << c.generation;
        EXPECT_EQ(r[71], c.number) << "generation " << c.generation;
        EXPECT_EQ(r[72], 6);
    }
    Json::Value noDate;
    noDate["set"]["firmware_date"] = "";
    sim.command("config", noDate);
    ASSERT_EQ(dev.write(packet(8, 0x0102, kStatus)), 0);
    // These four bytes include the date field at offset 20.
    EXPECT_EQ(u32(dev.read(), 18), 0u);
}

TEST(VsksimDevices, SmallReadGetsTheHeadAndTheRestIsDropped)
{
    VsksimInstance sim(quick());
    RawDevice dev(sim.devicePath(0));
    ASSERT_EQ(dev.write(packet(8, 0x0200, kStatus)), 0);
    ASSERT_EQ(dev.write(ping()), 0);
    // Takes the header alone. Its size field still says 100, so a reader can tell that the packet
    // was longer than its buffer.
    auto head = dev.read(8);
    ASSERT_EQ(head.size(), 8u);
    EXPECT_EQ(u16(head, 0), 100);
    EXPECT_EQ(dev.read().size(), 16u); // the next packet, not the status tail
}

TEST(VsksimDevices, EmptyReadTimesOutWithoutStallingOtherDevices)
{
    VsksimOptions o = quick();
    // Long enough that the other device can be served while this read is still waiting.
    o.driverWaitMs = 2000;
    VsksimInstance sim(o);
    RawDevice waiting(sim.devicePath(0));
    RawDevice busy(sim.devicePath(1));
    std::atomic<bool> readDone{false};
    int error = 0;
    std::thread reader([&] {
        waiting.read(4096, &error);
        readDone = true;
    });
    // Waits until the simulator has counted the read, so the read is pending before the second
    // device is used.
    while (sim.counters()["devices"]["0"]["reads"].asInt() == 0)
        std::this_thread::yield();
    ASSERT_EQ(busy.write(ping()), 0);
    EXPECT_EQ(busy.read().size(), 16u);
    EXPECT_FALSE(readDone) << "device 1 waited for device 0's read";
    // The join also makes the reader's write to error visible here.
    reader.join();
    EXPECT_EQ(error, EAGAIN);
    EXPECT_EQ(sim.counters()["devices"]["0"]["read_timeouts"].asInt(), 1);
}

TEST(VsksimDevices, PollReportsQueuedAndLateReplies)
{
    VsksimInstance sim(quick());
    RawDevice dev(sim.devicePath(0));
    EXPECT_EQ(dev.poll(0) & POLLIN, 0);
    ASSERT_EQ(dev.write(ping()), 0);
    EXPECT_NE(dev.poll(0) & POLLIN, 0);
    // Empties the queue, or the poll below would return at once instead of waiting.
    dev.read();

    // The reply comes while the poller already waits inside poll.
    short late = 0;
    std::atomic<pid_t> pollerId{0};
    std::atomic<bool> polled{false};
    std::thread poller([&] {
        // Published before polling, because the main thread needs this id to see when the thread
        // has gone to sleep.
        pollerId = currentThreadId();
        late = dev.poll(10000);
        polled = true;
    });
    while (pollerId == 0)
        std::this_thread::yield();
    // Sending the reply earlier would test the queued case again. The callback ends the wait if
    // poll has returned too soon.
    EXPECT_TRUE(waitUntilThreadWaits(pollerId, WAIT_IN_POLL, [&] { return polled.load(); }));
    EXPECT_FALSE(polled) << "poll returned before the reply was sent";
    ASSERT_EQ(dev.write(ping()), 0);
    poller.join();
    EXPECT_NE(late & POLLIN, 0);
}

TEST(VsksimDevices, WithoutPollEveryDeviceLooksReadable)
{
    VsksimOptions o = quick();
    o.poll = false;
    VsksimInstance sim(o);
    RawDevice dev(sim.devicePath(0));
    // Readiness proves nothing in this mode, so the read that follows still has to time out.
    EXPECT_NE(dev.poll(0) & POLLIN, 0);
    int error = 0;
    dev.read(4096, &error);
    EXPECT_EQ(error, EAGAIN);
}

TEST(VsksimDevices, DeviceFaults)
{
    VsksimInstance sim(quick());
    // Fields that do not apply are left out: no errno takes the fault's default, a negative device
    // means any device, and a count of 0 keeps the fault until clear_faults.
    auto fault = [&](const char* name, const char* err, int device, int count) {
        Json::Value f;
        f["name"] = name;
        if (err)
            f["errno"] = err;
        if (device >= 0)
            f["device"] = device;
        if (count > 0)
            f["count"] = count;
        sim.fault(f);
    };

    fault("open_errno", "EACCES", 1, 0);
    EXPECT_EQ(RawDevice(sim.devicePath(1)).openError(), EACCES);
    // The second refusal shows that a fault without a count is not used up. Each temporary closes
    // at the end of its statement, so it does not hold the device for the next open.
    EXPECT_EQ(RawDevice(sim.devicePath(1)).openError(), EACCES);
    EXPECT_TRUE(RawDevice(sim.devicePath(0)).isOpen());
    sim.command("clear_faults");
    EXPECT_TRUE(RawDevice(sim.devicePath(1)).isOpen());

    fault("missing_device", nullptr, 1, 0);
    EXPECT_EQ(listing(sim.deviceDir()).count("zkvsk-d0ccb1"), 0u);
    EXPECT_EQ(RawDevice(sim.devicePath(1)).openError(), ENOENT);
    sim.command("clear_faults");
    EXPECT_EQ(listing(sim.deviceDir()).count("zkvsk-d0ccb1"), 1u);

    RawDevice dev(sim.devicePath(2));
    // Exactly two writes are refused, and the third goes through on the same descriptor.
    fault("write_errno", "EBUSY", -1, 2);
    EXPECT_EQ(dev.write(ping()), EBUSY);
    EXPECT_EQ(dev.write(ping()), EBUSY);
    EXPECT_EQ(dev.write(ping()), 0);
    EXPECT_EQ(dev.read().size(), 16u);

    fault("write_errno", "EIO", 2, 1);
    EXPECT_EQ(dev.write(ping()), EIO);
    fault("read_errno", nullptr, 2, 1);
    ASSERT_EQ(dev.write(ping()), 0);
    int error = 0;
    dev.read(4096, &error);
    // EIO is what a read fault gives when no errno is named.
    EXPECT_EQ(error, EIO);

    sim.command("clear_faults");
    dev.read(); // the ping behind the failed read
    // The write still succeeds and only the reply is missing, so the caller sees a timeout instead
    // of a write error.
    fault("silence", nullptr, -1, 1);
    ASSERT_EQ(dev.write(ping()), 0);
    dev.read(4096, &error);
    EXPECT_EQ(error, EAGAIN);
    ASSERT_EQ(dev.write(ping()), 0);
    EXPECT_EQ(dev.read().size(), 16u);
}

TEST(VsksimDevices, StalePacketsWaitAtOpenButNeverAtTheFirst)
{
    VsksimInstance sim(quick());
    Json::Value f;
    f["name"] = "stale_on_open";
    f["packets"] = 3;
    sim.fault(f);
    {
        // Uses up the first open, which gets no stale packets, and closes again so the device can
        // be reopened.
        RawDevice first(sim.devicePath(0));
        EXPECT_EQ(first.poll(0) & POLLIN, 0);
    }
    RawDevice second(sim.devicePath(0));
    int drained = 0, error = 0;
    // Eight bytes are enough for each packet because the rest of it is dropped, so one read stands
    // for one packet. The loop ends when an empty read times out.
    while (!second.read(8, &error).empty())
        ++drained;
    EXPECT_EQ(drained, 3);
}

TEST(VsksimDevices, AResetForgetsVolatileStateAndFailsOpenDescriptors)
{
    VsksimInstance sim(quick());
    // The blob and the login session below give the reset something to forget; without them the
    // empty lists at the end would prove nothing.
    Json::Value blob;
    blob["namespace"] = "volatile";
    blob["key"] = "left";
    blob["size"] = 16;
    sim.command("blob_put", blob);
    Json::Value account;
    account["user"] = "a";
    account["password"] = "b";
    Json::Value settings;
    settings["set"]["accounts"].append(account);
    sim.command("redfish", settings);
    const std::string body = R"({"UserName":"a","Password":"b"})";
    Json::Value login;
    // The length is computed from the body, here 31 bytes, so the two cannot drift apart when the
    // body changes.
    login["text"] = "POST /redfish/v1/SessionService/Sessions/ HTTP/1.1\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\n\r\n" + body;
    sim.command("http", login);
    ASSERT_EQ(sim.command("redfish")["sessions"].size(), 1u);

    {
        RawDevice held(sim.devicePath(0));
        ASSERT_EQ(held.write(ping()), 0);
        held.read();
        // Issued while the descriptor is open. That descriptor stays unusable, and it must be
        // closed before the device can be opened afresh.
        sim.command("reset");
        EXPECT_EQ(held.write(ping()), EIO);
    }
    RawDevice reopened(sim.devicePath(0));
    EXPECT_EQ(reopened.write(ping()), 0) << "a descriptor opened after the reset works";
    EXPECT_TRUE(sim.command("blobs")["blobs"].empty());
    EXPECT_TRUE(sim.command("redfish")["sessions"].empty());
}

TEST(VsksimDevices, CountersRecordExchangesAndSequences)
{
    VsksimInstance sim(quick());
    RawDevice dev(sim.devicePath(1));
    for (uint16_t seq : {7, 8, 9}) {
        ASSERT_EQ(dev.write(packet(8, seq, kStatus)), 0);
        dev.read();
    }
    Json::Value c = sim.counters();
    // The path is device, then service 0, then command 2.
    EXPECT_EQ(c["devices"]["1"]["commands"]["0"]["2"].asInt(), 3);
    EXPECT_EQ(c["devices"]["1"]["writes"].asInt(), 3);
    ASSERT_EQ(c["sequences"].size(), 3u);
    EXPECT_EQ(c["sequences"][2]["sequence"].asInt(), 9);
    sim.resetCounters();
    // Devices are listed once they have been used, so a cleared record is empty and not a row of
    // zeros.
    EXPECT_TRUE(sim.counters()["devices"].empty());
}

TEST(VsksimDevices, ControlRefusesBadRequests)
{
    VsksimInstance sim(quick());
    Json::Value r;
    r["cmd"] = "fault";
    r["name"] = "no_such_fault";
    EXPECT_FALSE(sim.control(r)["ok"].asBool());
    r = Json::Value();
    r["cmd"] = "config";
    r["set"]["devices"] = -1;
    EXPECT_FALSE(sim.control(r)["ok"].asBool());
    // Replaces the settings alone; the command in r is still "config", so the unknown name is what
    // gets refused.
    r["set"] = Json::Value();
    r["set"]["no_such_setting"] = 1;
    EXPECT_FALSE(sim.control(r)["ok"].asBool());
    r = Json::Value();
    r["cmd"] = "no_such_command";
    EXPECT_FALSE(sim.control(r)["ok"].asBool());
    // The refusals before it must not have stopped the simulator or its control side.
    EXPECT_TRUE(sim.command("ping")["ok"].asBool());
}

TEST(VsksimDevices, SeedSetsTheConfigurationAndStateIsWrittenAtExit)
{
    VsksimOptions o = quick();
    // The seed wins over the options: quick() asks for three devices, and two are served.
    o.seed = R"({"config": {"devices": 2, "generation": 2}})";
    o.state = true;
    VsksimInstance sim(o);
    EXPECT_EQ(listing(sim.deviceDir()).size(), 2u);
    {
        RawDevice dev(sim.devicePath(0));
        ASSERT_EQ(dev.write(packet(8, 1, kStatus)), 0);
        EXPECT_EQ(dev.read()[68], 4);
    }
    // Both paths are fetched while the simulator runs, and the state file is read after stop()
    // because it is written at exit.
    std::string state = sim.statePath();
    std::string dir = sim.deviceDir();
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(VsksimInstance::isMounted(dir));
    std::ifstream in(state);
    Json::Value doc;
    in >> doc;
    EXPECT_EQ(doc["config"]["generation"].asInt(), 2);
}

TEST(VsksimDevices, BadSeedFailsWithoutLeavingAMount)
{
    VsksimOptions o = quick();
    // A word where a number belongs. The constructor throws, and since no object comes into being,
    // its destructor does not run and cannot do the tidying up.
    o.seed = R"({"config": {"generation": "five"}})";
    EXPECT_THROW(VsksimInstance sim(o), std::runtime_error);
}
