// Status queries, the pass text, the information command, the retry after a
// silent management processor and file downloads, against vsksim.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "sim_fixture.h"
#include "tulk.cmd.getoem.h"
#include "tulk.cmd.getoem.legacyflash.h"
#include "tulk.cmd.getoem.tobrininfo.h"
#include "tulk.cmd.getstatus.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The command number by which the retry test picks status queries out of all recorded sequence
// numbers.
constexpr uint16_t kStatus = 2;
constexpr uint16_t kRepository = 0x129;

// What vsksim's "pattern": "counter" uploads hold.
Bytes counterBytes(size_t size)
{
    // 251 does not divide the 2048-byte chunk: the second chunk starts with 2048 % 251 = 40, not
    // 0, so lost, repeated or swapped chunks show.
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i % 251);
    return b;
}

// A file that cannot be opened gives an empty result, the same as an empty file. The failure table
// relies on this where it expects 0 bytes kept.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds a local target file and an upload helper to the common fixture. A test puts a file into
// vsksim's repository, downloads it with GetFileFromRepo and compares the bytes on disk with the
// pattern, then the exchanges with the counters.
class DownloadSim : public CommandSim
{
protected:
    void SetUp() override
    {
        // The base has to run first, since the path below is taken from its simulator's folder.
        CommandSim::SetUp();
        local_ = sim_->folder() + "/local.bin";
    }

    void upload(const std::string& name, size_t size)
    {
        Json::Value rq;
        rq["name"] = name;
        rq["size"] = static_cast<Json::UInt64>(size);
        rq["pattern"] = "counter";
        sim_->command("repository_put", rq);
    }

    std::string local_;
};

TEST_F(CommandSim, StatusQueriesOfAGenerationFourManagementProcessor)
{
    EXPECT_EQ(3, Vsk::GetSecurityState(channel())) << "the state byte counts from generation 5";
    // One byte each: generation 4, version 2, then 0x1E = 30, then 0, matching the "2.30" of the
    // text below.
    EXPECT_EQ(0x04021E00u, Vsk::GetPackedFirmwareVersion(channel()));
    EXPECT_STREQ("Vsk 4 version 2.30 (02/17/2020)", Vsk::GetFirmwareVersionString(channel()).c_str());
    EXPECT_EQ(4, Vsk::GetGeneration(channel()));
    // The lambda is called on the spot to build the argument. With an empty date the version text
    // must lose its parentheses too.
    sim_->command("config", [] {
        Json::Value set;
        set["set"]["firmware_date"] = "";
        return set;
    }());
    EXPECT_STREQ("Vsk 4 version 2.30", Vsk::GetFirmwareVersionString(channel()).c_str());
}

TEST_F(CommandSim, NullChannelCallsOpenAndCloseADeviceOfTheirOwn)
{
    EXPECT_EQ(3, Vsk::GetSecurityState(nullptr));
    Json::Value counters = sim_->counters();
    int64_t opens = 0, releases = 0;
    // Summed over all devices, so the test does not depend on which one the call picks.
    for (const auto& d : counters["devices"]) {
        opens += d["opens"].asInt64();
        releases += d["releases"].asInt64();
    }
    // Without this the comparison below would also hold for 0 opens and 0 releases.
    EXPECT_GE(opens, 1);
    EXPECT_EQ(opens, releases);
    EXPECT_EQ(0u, sim_->heldDevicesSettled());
}

TEST_F(CommandSim, PassTextAndInformationCommand)
{
    Json::Value set;
    set["set"]["pass_text"] = "pass 42";
    sim_->command("commands", set);
    EXPECT_STREQ("pass 42", Vsk::GetPassString(channel()).c_str());
    TULK::CMD::GetTobrinInfo info;
    EXPECT_TRUE(info.ExecuteCommand(channel(), 0));
    EXPECT_EQ(1, requests(0x124));
}

// The one real-time case of the retry rule: a reply that never comes (one
// device read of the channel layer, about 6 s, whatever the time-out).
TEST_F(CommandSim, ASilentReplyIsFollowedByAResetAndANewSequenceNumber)
{
    // A first query shows that the channel works before the fault; the reset below keeps it out of
    // the recorded sequences.
    ASSERT_EQ(3, Vsk::GetSecurityState(channel()));
    ASSERT_EQ(0, DlexSetRecvTimeout(channel()->hChannel, 300));
    sim_->resetCounters();
    fault("silence");
    // The caller sees only the right answer; the lost request and its repetition show up in the
    // recorded sequences alone.
    EXPECT_EQ(3, Vsk::GetSecurityState(channel()));
    std::vector<uint16_t> sequences;
    Json::Value counters = sim_->counters();
    for (const auto& s : counters["sequences"])
        if (s["command"].asInt() == kStatus)
            sequences.push_back(static_cast<uint16_t>(s["sequence"].asUInt()));
    // Two sends for one call: the one left unanswered and its repetition.
    ASSERT_EQ(2u, sequences.size());
    EXPECT_NE(sequences[0], sequences[1]);
}

// A chunk shorter than 2048 bytes ends the download. 10000 bytes take four full chunks and one of
// 1808, while 4096 bytes fill two exactly and need a third exchange to learn that nothing follows.
TEST_F(DownloadSim, FilesArriveByteExactIn2048ByteChunks)
{
    struct Case
    {
        size_t size;
        int64_t exchanges;
    } cases[] = {{100, 1}, {2049, 2}, {4096, 3}, {10000, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string name = "component-" + std::to_string(c.size) + ".zip";
        upload(name, c.size);
        sim_->resetCounters();
        ASSERT_EQ(0, Vsk::GetFileFromRepo(channel(), name.c_str(), local_.c_str()));
        EXPECT_EQ(counterBytes(c.size), readFile(local_));
        EXPECT_EQ(c.exchanges, requests(kRepository));
        EXPECT_EQ(0, named("repository.reset_requests"));
    }
}

TEST_F(DownloadSim, FilesOfTheSeedFolderToo)
{
    std::string folder = sim_->folder() + "/repository";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    Bytes bytes(6000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 3));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before vsksim is pointed at the folder.
    std::ofstream(folder + "/bundle.zip", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    Json::Value set;
    set["set"]["folder"] = folder;
    sim_->command("repository", set);
    ASSERT_EQ(0, Vsk::GetFileFromRepo(nullptr, "bundle.zip", local_.c_str()));
    EXPECT_EQ(bytes, readFile(local_));
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel(), "../bundle.zip", local_.c_str())) << "names, not paths";
}

// Each failure returns 1 and sends one reset request, which counts as an exchange: a refused
// second chunk makes 1 + 1 + 1 = 3, an unknown file 1 + 1 = 2. The file that stays empty is asked
// for three times before the reset, which makes 4.
TEST_F(DownloadSim, FailuresEndWithOneAfterTheResetRequest)
{
    upload("f", 5000);
    struct Case
    {
        const char* name;
        Json::Value fault; // null: none
        const char* file;
        // Bytes left in the local file: chunks received before the failure are not removed.
        size_t kept;
        int64_t exchanges; // the reset request included
    };
    Json::Value status, error, empty;
    status["name"] = "repository_fail_chunk";
    status["chunk"] = 2;
    // A copy, so it fails at the same chunk but with an error code added.
    error = status;
    error["error_code"] = 0x1234;
    empty["name"] = "repository_empty";
    empty["seconds"] = 30;
    Case cases[] = {
        {"second chunk refused", status, "f", 2048, 3},
        {"second chunk an error reply, not retried", error, "f", 2048, 3},
        {"unknown file", Json::Value(), "nothing-here", 0, 2},
        {"always empty", empty, "f", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_->command("clear_faults");
        if (!c.fault.isNull())
            sim_->fault(c.fault);
        // Removes what the previous case left, which would otherwise pass for bytes kept by this
        // one.
        unlink(local_.c_str());
        sim_->resetCounters();
        EXPECT_EQ(1, Vsk::GetFileFromRepo(channel(), c.file, local_.c_str()));
        EXPECT_EQ(counterBytes(c.kept), readFile(local_));
        EXPECT_EQ(c.exchanges, requests(kRepository));
        EXPECT_EQ(1, named("repository.reset_requests"));
    }
}

} // namespace
