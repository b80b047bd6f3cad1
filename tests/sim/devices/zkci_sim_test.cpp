// The device layer against a vsksim in a temporary folder; the link-time seam
// turns the real device folder into the simulator's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "debugprintimpl.h"
#include "device_path_seam.h"
#include "raw_device.h"
#include "vsksim_instance.h"
#include "zkci.linux.h"

using krt::sim::packet;
using krt::sim::RawDevice;
using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// The tests that pass this to packet() send 16 bytes, and those that receive without a fault
// expect 16 bytes back.
constexpr uint16_t kPing = 0x0FFF;

// Owns one simulator at a time, the handles still open and the initializations still to be undone.
// Some tests call TearDown() in the middle of their body and then start() again, so TearDown() has
// to leave the fixture ready for reuse, and gtest's own later call must find nothing left to close
// twice.
class ZkCiSim : public ::testing::Test
{
protected:
    // Has to come before init(): the device layer counts the devices in its first initialization,
    // so the seam must already point at the simulator's folder by then.
    void start(int devices, bool poll = true, int driverWaitMs = 50)
    {
        VsksimOptions o;
        o.devices = devices;
        o.poll = poll;
        o.driverWaitMs = driverWaitMs;
        sim_ = std::make_unique<VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
    }

    // The order matters: handles are closed while the layer is still initialized, the layer is
    // terminated while its device folder still exists, and the simulator goes last.
    void TearDown() override
    {
        for (ZKCI_HANDLE h : handles_)
            ZkCiClose(h);
        handles_.clear();
        for (; initialized_ > 0; --initialized_)
            ZkCiTerminate();
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    // Counts the call before its outcome is known, so an initialization that returned
    // CI_STATUS_NO_DEVICES is matched by a ZkCiTerminate in TearDown() as well.
    int init()
    {
        ++initialized_;
        return ZkCiInitialize(nullptr);
    }

    // Remembers a handle on success alone. After a refusal *handle is null, as several tests
    // check, and TearDown() must not try to close it.
    CiStatus create(ZKCI_HANDLE* handle)
    {
        CiStatus s = ZkCiCreate(nullptr, handle, 2, 4096, 2, 4096, 0);
        if (s == CI_STATUS_SUCCESS)
            handles_.push_back(*handle);
        return s;
    }

    void close(ZKCI_HANDLE handle)
    {
        // Forgotten before it is closed, so TearDown() cannot close the same handle a second time.
        handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
        EXPECT_EQ(ZkCiClose(handle), CI_STATUS_SUCCESS);
    }

    // Changes the simulator while it runs. A layer that is already initialized keeps its old count
    // until it has been terminated and initialized again.
    void setDevices(int n)
    {
        Json::Value set;
        set["set"]["devices"] = n;
        sim_->command("config", set);
    }

    // An empty err or a count of 0 leaves that field out of the request. With a count of 1 the
    // fault is used up by one call: after two such write faults in DeviceErrorsBecomeStatuses the
    // third send succeeds.
    void fault(const std::string& name, const std::string& err, int device = -1, int count = 0)
    {
        Json::Value f;
        f["name"] = name;
        if (!err.empty())
            f["errno"] = err;
        f["device"] = device;
        if (count > 0)
            f["count"] = count;
        sim_->fault(f);
    }

    int deviceCounter(int device, const char* name)
    {
        // Fetched anew at each call. The devices are keyed by their number as text, and a counter
        // that is absent reads as 0, because a missing Json member is null.
        return sim_->counters()["devices"][std::to_string(device)][name].asInt();
    }

    // Opens handles until the layer says no; returns the channel numbers.
    std::set<int> openAll(CiStatus* last)
    {
        std::set<int> numbers;
        ZKCI_HANDLE h = nullptr;
        // The handles stay open in handles_, so each round leaves one device fewer and the loop
        // must end. The status that ended it is left in *last for the caller to check.
        while ((*last = create(&h)) == CI_STATUS_SUCCESS)
            numbers.insert(ZkCiGetChannelNumber(h, nullptr));
        return numbers;
    }

    std::unique_ptr<VsksimInstance> sim_;
    std::vector<ZKCI_HANDLE> handles_;
    int initialized_ = 0;
};

// The channel numbers expected from n devices: range(3) is {0, 1, 2}, and range(0) is empty.
std::set<int> range(int n)
{
    std::set<int> s;
    for (int i = 0; i < n; ++i)
        s.insert(i);
    return s;
}

// Looks at the device of each try and ignores its error, so refused opens count too. An empty log
// gives -1, which cannot be mistaken for device 0.
int highestAttempt(const std::vector<std::pair<int, int>>& log)
{
    int high = -1;
    for (const auto& [device, err] : log)
        high = std::max(high, device);
    return high;
}

} // namespace

TEST_F(ZkCiSim, WithoutDevicesEveryCreateSaysNoDevices)
{
    // No seam: this machine has no real device folder.
    EXPECT_EQ(init(), CI_STATUS_NO_DEVICES);
    // Preset to something other than null, so the null found afterwards must have been written by
    // the failing create.
    ZKCI_HANDLE h = reinterpret_cast<ZKCI_HANDLE>(&h);
    EXPECT_EQ(create(&h), CI_STATUS_NO_DEVICES);
    EXPECT_EQ(h, nullptr);
    // Undoes the first initialization; otherwise the init() after start(0) would not be a first
    // one and would not look at the simulator's folder.
    TearDown();

    start(0);
    EXPECT_EQ(init(), CI_STATUS_NO_DEVICES);
    EXPECT_EQ(create(&h), CI_STATUS_NO_DEVICES);
}

TEST_F(ZkCiSim, TheCountStopsAtAGapAndAt24)
{
    start(8);
    // Of devices 0 to 7 number 6 is missing, so the count ends at 6 and channels 0 to 5 are
    // usable.
    fault("missing_device", "", 6);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    CiStatus last;
    EXPECT_EQ(openAll(&last), range(6));
    EXPECT_EQ(last, CI_STATUS_NO_CHANNEL_FREE);
    // The last create in openAll() finds everything taken and tries each counted device, so a
    // counted device 7 would show up in this log.
    EXPECT_EQ(highestAttempt(sim_->openLog()), 5) << "device 7 lies behind the gap";
    TearDown();

    start(30);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    EXPECT_EQ(openAll(&last), range(24));
    EXPECT_EQ(last, CI_STATUS_NO_CHANNEL_FREE);
    EXPECT_EQ(highestAttempt(sim_->openLog()), 23);
}

TEST_F(ZkCiSim, TheCountIsTakenOncePerStart)
{
    start(2);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    // A third device appears after the count was taken; openAll() must still stop at two.
    setDevices(3);
    CiStatus last;
    EXPECT_EQ(openAll(&last), range(2));
    // Iterates over a copy, because close() erases from handles_ while the loop runs.
    for (ZKCI_HANDLE h : std::vector<ZKCI_HANDLE>(handles_))
        close(h);
    // Called directly with the fixture's own count lowered by hand, so the next init() is a first
    // start and TearDown() still terminates as often as needed.
    ZkCiTerminate();
    --initialized_;
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    EXPECT_EQ(openAll(&last), range(3));
}

TEST_F(ZkCiSim, AHeldDeviceIsSkippedUpwardWithWrapAround)
{
    // Holding device 2 covers the wrap-around: a search that starts there must go on to 0. With
    // device 1 held, a search starting at 1 goes on to 2.
    for (int held : {1, 2}) {
        SCOPED_TRACE("held device " + std::to_string(held));
        start(3);
        RawDevice holder(sim_->devicePath(held));
        ASSERT_TRUE(holder.isOpen());
        ASSERT_EQ(init(), CI_STATUS_SUCCESS);
        // A fixed seed, so that a start device drawn from rand() is the same in each run and 30
        // rounds do not reach all three starts by luck alone.
        std::srand(7);
        std::set<int> starts;
        for (int round = 0; round < 30; ++round) {
            // Clears earlier opens, the holder's among them, so that log.front() is this round's
            // start device.
            sim_->resetCounters();
            ZKCI_HANDLE h = nullptr;
            ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
            auto log = sim_->openLog();
            ASSERT_FALSE(log.empty());
            starts.insert(log.front().first);
            // start, start+1, ... (mod 3): every try but the last hit the held device.
            for (size_t i = 0; i < log.size(); ++i) {
                EXPECT_EQ(log[i].first, (log.front().first + static_cast<int>(i)) % 3);
                EXPECT_EQ(log[i].second, i + 1 < log.size() ? EBUSY : 0);
            }
            // With a single device held, the second try has to succeed.
            EXPECT_LE(log.size(), 2u);
            EXPECT_EQ(ZkCiGetChannelNumber(h, nullptr), log.back().first);
            close(h);
        }
        EXPECT_EQ(starts, range(3)) << "the start device is spread over all devices";
        TearDown();
    }
}

TEST_F(ZkCiSim, AllDevicesHeldMeansOneOpenEachAndNoChannel)
{
    start(3);
    RawDevice d0(sim_->devicePath(0)), d1(sim_->devicePath(1)), d2(sim_->devicePath(2));
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    sim_->resetCounters();
    ZKCI_HANDLE h = reinterpret_cast<ZKCI_HANDLE>(&h);
    EXPECT_EQ(create(&h), CI_STATUS_NO_CHANNEL_FREE);
    EXPECT_EQ(h, nullptr);
    auto log = sim_->openLog();
    // A multiset, so a device opened twice would show. The order is left out because it depends on
    // the start device.
    std::multiset<int> tried;
    for (const auto& [device, err] : log) {
        tried.insert(device);
        EXPECT_EQ(err, EBUSY);
    }
    EXPECT_EQ(tried, (std::multiset<int>{0, 1, 2}));
}

// A program started while a channel is open must not hold its device: once
// the channel closes, the device is free again at once.
TEST_F(ZkCiSim, AChildProgramDoesNotKeepAClosedChannelsDevice)
{
    start(1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    ZKCI_HANDLE h = nullptr;
    ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
    // The child gets copies of the parent's descriptors. The channel's copy goes away at execl
    // only if it is marked close-on-exec; otherwise the sleeping child would keep the device busy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "20", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    close(h);
    // Opened while the child still lives: once it is killed, its descriptors are gone and success
    // would prove nothing. The result is checked after the child has been reaped.
    const CiStatus again = create(&h);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(again, CI_STATUS_SUCCESS);
}

TEST_F(ZkCiSim, AccessDeniedEndsTheSearchAtOnce)
{
    start(3);
    // With 0 and 2 held, a search from any start reaches device 1: from 2 it goes 2, 0, 1. Two
    // EBUSY entries may therefore stand before the refusal.
    RawDevice d0(sim_->devicePath(0)), d2(sim_->devicePath(2));
    fault("open_errno", "EACCES", 1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    for (int round = 0; round < 10; ++round) {
        sim_->resetCounters();
        ZKCI_HANDLE h = reinterpret_cast<ZKCI_HANDLE>(&h);
        EXPECT_EQ(create(&h), CI_STATUS_ACCESS_DENIED);
        EXPECT_EQ(h, nullptr);
        auto log = sim_->openLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::make_pair(1, EACCES)) << "nothing is tried after the refusal";
        for (size_t i = 0; i + 1 < log.size(); ++i)
            EXPECT_EQ(log[i].second, EBUSY);
    }
}

TEST_F(ZkCiSim, OtherOpenErrorsAreSkipped)
{
    start(2);
    // A search that starts at 0 meets the error and moves on to 1; one that starts at 1 does not
    // meet it. Either way the channel is 1.
    fault("open_errno", "EIO", 0);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    for (int round = 0; round < 10; ++round) {
        ZKCI_HANDLE h = nullptr;
        ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
        EXPECT_EQ(ZkCiGetChannelNumber(h, nullptr), 1);
        close(h);
    }
}

TEST_F(ZkCiSim, SendWritesOnlyPacketsOf8To4096Bytes)
{
    start(1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    ZKCI_HANDLE h = nullptr;
    ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
    struct Case
    {
        uint16_t size;
        CiStatus status;
        uint32_t written;
    } cases[] = {{7, CI_STATUS_INVALID, 0},
                 {4097, CI_STATUS_INVALID, 0},
                 {8, CI_STATUS_SUCCESS, 8},
                 {4096, CI_STATUS_SUCCESS, 4096}};
    // Runs on across the cases, since the counters are not reset: still 0 after sizes 7 and 4097,
    // then 1 and 2. The refused sizes must not reach the device.
    int writes = 0;
    for (const auto& c : cases) {
        auto p = packet(c.size, 0x0300, 0x0055);
        CiStatus s = -1;
        EXPECT_EQ(ZkCiSend(h, p.data(), c.size, &s), c.written) << c.size;
        EXPECT_EQ(s, c.status) << c.size;
        if (c.status == CI_STATUS_SUCCESS)
            ++writes;
        EXPECT_EQ(deviceCounter(0, "writes"), writes) << c.size;
    }
}

TEST_F(ZkCiSim, DeviceErrorsBecomeStatuses)
{
    start(1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    ZKCI_HANDLE h = nullptr;
    ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
    auto p = packet(16, 0xFFEE, kPing);
    CiStatus s = -1;
    fault("write_errno", "EBUSY", -1, 1);
    EXPECT_EQ(ZkCiSend(h, p.data(), 16, &s), 0u);
    EXPECT_EQ(s, CI_STATUS_DEVICE_BUSY);
    fault("write_errno", "EIO", -1, 1);
    EXPECT_EQ(ZkCiSend(h, p.data(), 16, &s), 0u);
    EXPECT_EQ(s, CI_STATUS_IO_ERROR);

    // Puts an answer in the queue, so the receive below gets as far as a read and meets the fault
    // there; on an empty device it would time out first.
    ASSERT_EQ(ZkCiSend(h, p.data(), 16, &s), 16u);
    fault("read_errno", "EIO", -1, 1);
    uint8_t buf[4096];
    uint32_t wait = 1000;
    EXPECT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, &wait), 0u);
    EXPECT_EQ(s, CI_STATUS_IO_ERROR);
}

TEST_F(ZkCiSim, WithPollAnEmptyDeviceTimesOutWithoutARead)
{
    start(1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    ZKCI_HANDLE h = nullptr;
    ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
    uint8_t buf[4096];
    CiStatus s = -1;
    uint32_t zero = 0;
    EXPECT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, &zero), 0u);
    EXPECT_EQ(s, CI_STATUS_TIMEOUT);
    // A null time-out behaves like 0: one look at the device, no waiting.
    EXPECT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, nullptr), 0u);
    EXPECT_EQ(s, CI_STATUS_TIMEOUT);
    EXPECT_EQ(deviceCounter(0, "reads"), 0);

    auto p = packet(16, 0xFFEE, kPing);
    // Changes one byte behind the arguments given to packet(), so the comparison below covers
    // contents this test chose itself.
    p[12] = 0x42;
    ASSERT_EQ(ZkCiSend(h, p.data(), 16, &s), 16u);
    uint32_t wait = 5000;
    ASSERT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, &wait), 16u);
    EXPECT_EQ(s, CI_STATUS_SUCCESS);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), buf));
}

TEST_F(ZkCiSim, WithoutPollTheTimeOutBuysReadsOf2000Ms)
{
    start(1, /*poll=*/false, /*driverWaitMs=*/20);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    ZKCI_HANDLE h = nullptr;
    ASSERT_EQ(create(&h), CI_STATUS_SUCCESS);
    struct Case
    {
        bool null;
        uint32_t timeout;
        // The expected reads are timeout / 2000 + 1 in whole numbers: 4999 gives 2 + 1 = 3, 2000
        // gives 2, 1999 gives 1. Null counts as 0 and gives 1. The simulated driver waits just 20
        // ms per read, so the number of reads is what is tested, not the time passed.
        int reads;
    } cases[] = {{false, 4999, 3}, {false, 0, 1}, {true, 0, 1}, {false, 2000, 2}, {false, 1999, 1}};
    uint8_t buf[4096];
    for (const auto& c : cases) {
        sim_->resetCounters();
        CiStatus s = -1;
        EXPECT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, c.null ? nullptr : &c.timeout), 0u);
        EXPECT_EQ(s, CI_STATUS_TIMEOUT);
        EXPECT_EQ(deviceCounter(0, "reads"), c.reads) << "time-out " << c.timeout;
    }
    auto p = packet(16, 0xFFEE, kPing);
    CiStatus s = -1;
    ASSERT_EQ(ZkCiSend(h, p.data(), 16, &s), 16u);
    ASSERT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, nullptr), 16u);
    EXPECT_EQ(s, CI_STATUS_SUCCESS);
}

TEST_F(ZkCiSim, InvalidHandlesAreRefused)
{
    start(1);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    // Readable, aligned memory that no create handed out, so the layer can look into it and has to
    // refuse it by its contents.
    alignas(8) unsigned char zeroed[64] = {};
    ZKCI_HANDLE forged = reinterpret_cast<ZKCI_HANDLE>(zeroed);
    uint8_t buf[16] = {};
    for (ZKCI_HANDLE h : {static_cast<ZKCI_HANDLE>(nullptr), forged}) {
        CiStatus s = -1;
        EXPECT_EQ(ZkCiClose(h), CI_STATUS_INVALID);
        EXPECT_EQ(ZkCiSend(h, buf, sizeof(buf), &s), 0u);
        EXPECT_EQ(s, CI_STATUS_INVALID);
        s = -1;
        EXPECT_EQ(ZkCiRecv(h, buf, sizeof(buf), &s, nullptr), 0u);
        EXPECT_EQ(s, CI_STATUS_INVALID);
        s = -1;
        EXPECT_EQ(ZkCiGetChannelNumber(h, &s), -1);
        EXPECT_EQ(s, CI_STATUS_INVALID);
        EXPECT_EQ(ZkCiGetChannelNumber(h, nullptr), -1);
    }
    ZKCI_HANDLE h = reinterpret_cast<ZKCI_HANDLE>(buf);
    EXPECT_EQ(ZkCiOpen(nullptr, &h), CI_STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(h, nullptr);
    // None of the refused sends above may have reached the device.
    EXPECT_EQ(deviceCounter(0, "writes"), 0);
}

TEST_F(ZkCiSim, ATerminateTooManyKeepsTheCountAtZero)
{
    start(1);
    std::string log = sim_->folder() + "/debug.log";
    _DebugPrintInitialize(nullptr, log.c_str(), nullptr);
    _DebugPrintSetMaxLevel(-1, 10);
    // Called directly and not through init(), because this test does its own terminating and
    // TearDown() must not add to it.
    ASSERT_EQ(ZkCiInitialize(nullptr), CI_STATUS_SUCCESS);
    ZkCiTerminate();
    ZkCiTerminate();
    // Ends the logging before the file is read back.
    _DebugPrintTerminate();
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ZkCiTerminate: Negative init count!\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ZkCiInitialize: zkvsk supports 1 channels\n"), std::string::npos);

    // The next start is a first start again: it counts the devices anew.
    setDevices(2);
    ASSERT_EQ(init(), CI_STATUS_SUCCESS);
    CiStatus last;
    // Two channels, not the one logged at the first start, show that the surplus terminate did not
    // spoil the next count.
    EXPECT_EQ(openAll(&last), range(2));
}
