// The file download: chunks, the bounded asks for an empty file, oversize
// counts, an uncreatable local file, failed chunks and the reset request.
#include <sys/stat.h>

#include <map>

#include "command_fixture.h"
#include "tulk.cmd.getoem.h"

namespace {

// Runs Vsk::GetFileFromRepo against an in-memory repository and compares the local file, the list
// of requests and the log. Each request carries an offset and a name; the fake answers with up to
// 2048 bytes, and the download goes on until a chunk is shorter than that. A request with offset 0
// and an empty name is the reset request, which the failing downloads send once and the complete
// ones don't need. Tests bend single replies through tweak, which runs after the reply has been
// built.
constexpr uint16_t kRepository = 0x129;
// 40 bytes before the data plus a full chunk of 2048.
constexpr size_t kReplySize = 2088;

struct Ask
{
    uint32_t offset;
    std::string name;
};

// Serves files in 2048-byte chunks; TWEAK may change the reply of chunk k (from 0).
struct FakeRepository
{
    std::map<std::string, Bytes> files;
    std::function<void(Bytes& reply, int chunk)> tweak;
    std::vector<Ask> asks;
    int chunks = 0;

    std::vector<Bytes> Answer(const Bytes& rq)
    {
        uint32_t offset = GetU32At(rq, 16);
        const char* text = reinterpret_cast<const char*>(rq.data() + 24);
        std::string name(text, strnlen(text, 128));
        // Recorded before any answer is made, so asks also holds the reset requests, while chunks
        // counts file replies only.
        asks.push_back({offset, name});
        Bytes reply = ReplyTo(rq, kReplySize);
        if (name.empty())
            return {reply};
        const Bytes& file = files.at(name);
        // What is left of the file, at most one chunk: 5000 bytes are served as 2048, 2048 and
        // 904. The offset must not exceed the file size, as the subtraction is unsigned; an offset
        // equal to the size gives 0.
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(2048, file.size() - offset));
        PutU32At(reply, 24, count);
        std::copy(file.begin() + offset, file.begin() + offset + count, reply.begin() + 40);
        if (tweak)
            tweak(reply, chunks);
        ++chunks;
        return {reply};
    }

    size_t ResetRequests() const
    {
        size_t n = 0;
        for (const Ask& a : asks)
            n += a.offset == 0 && a.name.empty();
        return n;
    }
};

// Test data that can be recomputed, taken modulo 256: byte 0 is 3, byte 36 is 255 and byte 37
// wraps to 6.
Bytes Pattern(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

class DownloadTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        char dir[] = "/tmp/krt-downloadXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        folder = dir;
        local = folder + "/local.bin";
        Serve([this](const Bytes& rq) { return repository.Answer(rq); }, 256);
        // The channel's own preparation is not part of what is measured.
        ASSERT_EQ(0, DlexReset(channel->hChannel));
        // Restarts the clock at its current time, so that the sleeps checked later are those of
        // the download and not of the reset just done.
        vclock::Reset(vclock::NowMs());
    }

    void TearDown() override
    {
        // The file goes first because rmdir removes only an empty folder. Tests that leave no file
        // are fine, since the result of unlink is not looked at.
        unlink(local.c_str());
        rmdir(folder.c_str());
        CommandTest::TearDown();
    }

    // Gives no bytes both for an empty file and for one that doesn't exist; LocalExists tells the
    // two apart.
    Bytes LocalBytes() const
    {
        std::ifstream in(local, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool LocalExists() const
    {
        struct stat st;
        return stat(local.c_str(), &st) == 0;
    }

    FakeRepository repository;
    std::string folder, local;
};

TEST_F(DownloadTest, ChunksUntilAShortOneAndNoResetRequest)
{
    // Exactly two full chunks. Neither is short, so the end only shows when the third request, at
    // offset 4096, brings 0 bytes.
    repository.files["f"] = Pattern(4096);
    EXPECT_EQ(0, Vsk::GetFileFromRepo(channel, "f", local.c_str()));
    EXPECT_EQ(repository.files["f"], LocalBytes());
    ASSERT_EQ(3u, repository.asks.size()) << "a multiple of 2048 ends with a chunk of 0 bytes";
    EXPECT_EQ(2048u, repository.asks[1].offset);
    EXPECT_EQ(4096u, repository.asks[2].offset);
    EXPECT_EQ(0u, repository.ResetRequests());
}

TEST_F(DownloadTest, AnEmptyRepositoryFileIsAskedForThreeTimesOneSecondApart)
{
    StartLog();
    repository.files["empty"] = Bytes();
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "empty", local.c_str()));
    // Three requests for the file and one reset request. The pauses lie between the three, hence
    // two sleeps and not three.
    ASSERT_EQ(4u, repository.asks.size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("empty", repository.asks[i].name);
    EXPECT_EQ(1u, repository.ResetRequests());
    EXPECT_EQ((std::vector<uint32_t>{1000, 1000}), vclock::Sleeps());
    EXPECT_TRUE(LocalBytes().empty());
    EXPECT_NE(std::string::npos, Log().find("Vsk::GetFileFromRepo: empty stayed empty after 3 requests\n"));
}

TEST_F(DownloadTest, ACountPastTheReplyPacketWritesNothingOfIt)
{
    StartLog();
    repository.files["f"] = Pattern(5000);
    repository.tweak = [](Bytes& reply, int chunk) {
        if (chunk == 1) {
            // Shortens the packet to 40 + 100 bytes and writes 140 into its size bytes, so the
            // packet agrees with itself and only the count at offset 24, still 2048, is wrong.
            reply.resize(140); // 100 bytes of data, yet 2048 claimed
            reply[0] = 140;
            reply[1] = 0;
        }
    };
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "f", local.c_str()));
    // The first chunk stays in the file; nothing of the contradicting second reply is added, not
    // even the 100 bytes that did arrive.
    EXPECT_EQ(Bytes(repository.files["f"].begin(), repository.files["f"].begin() + 2048), LocalBytes());
    EXPECT_EQ(1u, repository.ResetRequests());
    EXPECT_NE(std::string::npos, Log().find("Vsk::GetFileFromRepo: Reply claims 2048 bytes in a 140-byte packet\n"));
}

TEST_F(DownloadTest, AnOversizeCountWritesNothingOfItsReply)
{
    struct Case
    {
        int chunk;
        size_t kept;
    } cases[] = {{0, 0}, {1, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        // A new repository sets chunks back to 0, without which the chunk numbers in the table
        // would not match in the second round.
        repository = FakeRepository();
        repository.files["f"] = Pattern(5000);
        repository.tweak = [&](Bytes& reply, int chunk) {
            if (chunk == c.chunk)
                PutU32At(reply, 24, 2049);
        };
        EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "f", local.c_str()));
        EXPECT_EQ(Bytes(repository.files["f"].begin(), repository.files["f"].begin() + c.kept), LocalBytes());
        EXPECT_EQ(1u, repository.ResetRequests());
    }
}

// The folder "missing" doesn't exist, so the file can't be created. Two requests are still seen,
// the first chunk and the reset request: the local file is opened only after a chunk has arrived.
TEST_F(DownloadTest, AnUncreatableLocalFileEndsTheDownload)
{
    repository.files["f"] = Pattern(100);
    std::string path = folder + "/missing/local.bin";
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "f", path.c_str()));
    EXPECT_EQ(2u, repository.asks.size());
    EXPECT_EQ(1u, repository.ResetRequests());
}

TEST_F(DownloadTest, AFailedChunkKeepsWhatWasWrittenAndIsNotRetried)
{
    StartLog();
    repository.files["f"] = Pattern(5000);
    repository.tweak = [](Bytes& reply, int chunk) {
        // placeholder
        if (chunk == 1)
            PutU32At(reply, 8, 16);
    };
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "f", local.c_str()));
    EXPECT_EQ(Bytes(repository.files["f"].begin(), repository.files["f"].begin() + 2048), LocalBytes());
    // Chunk 0, the refused chunk 1 and the reset request; a repeated chunk would make it four.
    EXPECT_EQ(3u, repository.asks.size());
    EXPECT_EQ(1u, repository.ResetRequests());
    EXPECT_NE(std::string::npos, Log().find("Vsk::GetFileFromRepo: Command failed (16)\n"));
}

TEST_F(DownloadTest, ATimedOutChunkIsNotRetriedAndAFailedResetRequestIsLogged)
{
    StartLog();
    // Removes the answering repository and then silences two requests, one for the chunk and one
    // for the reset request.
    fakeci::world().responders.clear();
    fakeci::SilenceNext();
    fakeci::SilenceNext();
    // SetUp reset the channel itself, so the record is emptied to show that the download adds no
    // reset of its own.
    fakeci::world().closedDevices.clear();
    EXPECT_EQ(1, Vsk::GetFileFromRepo(channel, "f", local.c_str()));
    EXPECT_EQ(2u, Sent(kRepository).size()) << "the chunk and the reset request, each once";
    EXPECT_TRUE(fakeci::world().closedDevices.empty()) << "no reset of the channel";
    // No chunk arrived, so the local file was not even created.
    EXPECT_FALSE(LocalExists());
    EXPECT_NE(std::string::npos, Log().find("Vsk::GetFileFromRepo: Reseting the file transfer request failed\n"));
}

TEST_F(DownloadTest, TheNameIsCutTo127Characters)
{
    std::string name(200, 'n');
    // The name field is 128 bytes with its terminator. The file is stored under the cut name only,
    // so the lookup works just when 127 characters are sent.
    repository.files[name.substr(0, 127)] = Pattern(10);
    EXPECT_EQ(0, Vsk::GetFileFromRepo(channel, name.c_str(), local.c_str()));
    EXPECT_EQ(name.substr(0, 127), repository.asks[0].name);
}

} // namespace
