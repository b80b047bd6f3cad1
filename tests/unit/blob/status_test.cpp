// The status command's reply: generation table, version forms, date bytes,
// security state, and the generation kept once known.
#include "command_fixture.h"
#include "tulk.cmd.getstatus.h"

namespace {

// Tests how the status reply is decoded and how the Vsk functions use it. StatusReply describes a
// reply, MakeStatus turns it into bytes, and Fill puts them straight into a command object, while
// StatusQueryTest sends them through the fake device. Vsk::s_Generation is shared by the whole
// process and filled by a successful query, so tests that depend on it set it to 0 first.
constexpr uint16_t kStatus = 2;

// The defaults describe a generation 5 processor with version 2.30, state 3 and no date; a test
// changes only the fields it is about.
struct StatusReply
{
    uint8_t code = 7, number = 5, state = 3, major = 2, minor = 30;
    uint8_t date20 = 0, date21 = 0;
};

Bytes MakeStatus(const Bytes& request, const StatusReply& s)
{
    Bytes r = ReplyTo(request, 100);
    r[16] = s.minor;
    r[17] = s.major;
    r[20] = s.date20;
    r[21] = s.date21;
    r[68] = s.code;
    r[71] = s.number;
    r[72] = s.state;
    return r;
}

void Fill(TULK::CMD::GetStatus& status, const StatusReply& s)
{
    Bytes r = MakeStatus(MakePacket(8, 1, kStatus), s);
    std::copy(r.begin(), r.end(), status.ResponseBuffer);
}

TEST(StatusReplyTest, GenerationFromCodeAndNumber)
{
    struct Case
    {
        uint8_t code, number;
        int generation;
    } cases[] = {{0, 9, 1}, {3, 0, 1}, {4, 9, 2}, {5, 9, 3}, {7, 5, 5}, {7, 0, 3}, {6, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " number " << int(c.number));
        TULK::CMD::GetStatus status;
        StatusReply s;
        s.code = c.code;
        s.number = c.number;
        Fill(status, s);
        EXPECT_EQ(c.generation, status.GetGeneration());
    }
}

TEST(StatusReplyTest, VersionTextWithAndWithoutADate)
{
    TULK::CMD::GetStatus status;
    StatusReply s;
    s.date20 = 0xA2;
    s.date21 = 0x78;
    Fill(status, s);
    EXPECT_STREQ("Vsk 5 version 2.30 (02/17/2020)", status.GetFirmwareVersionString().c_str());
    s.date20 = s.date21 = 0;
    Fill(status, s);
    EXPECT_STREQ("Vsk 5 version 2.30", status.GetFirmwareVersionString().c_str());
    // The date record starts at offset 18. A date is left out only if the record is all zero, so
    // this one byte brings it back with month and day 0 and the base year 1990.
    status.ResponseBuffer[18] = 1; // not decoded, but the record is no longer "no date"
    EXPECT_STREQ("Vsk 5 version 2.30 (00/00/1990)", status.GetFirmwareVersionString().c_str());
}

class StatusQueryTest : public CommandTest
{
protected:
    void Answer(const StatusReply& s)
    {
        // Replies queued earlier would be used first, so they are dropped before the new ones are
        // added.
        fakeci::world().responders.clear();
        Serve([s](const Bytes& rq) { return std::vector<Bytes>{MakeStatus(rq, s)}; });
    }
};

TEST_F(StatusQueryTest, SecurityStateCountsFromGenerationFive)
{
    struct Case
    {
        uint8_t code, number, state;
        int expected;
    } cases[] = {{7, 4, 5, 3}, {5, 0, 5, 3}, {7, 5, 5, 5}, {7, 5, 4, 4}, {7, 6, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "number " << int(c.number) << " state " << int(c.state));
        StatusReply s;
        s.code = c.code;
        s.number = c.number;
        s.state = c.state;
        Answer(s);
        EXPECT_EQ(c.expected, Vsk::GetSecurityState(channel));
    }
    fakeci::world().responders.clear();
    Serve([](const Bytes& rq) { return std::vector<Bytes>{ErrorReplyTo(rq, 1)}; });
    // A failed query gives 0, which differs from the 3 of the older generations.
    EXPECT_EQ(0, Vsk::GetSecurityState(channel));
}

TEST_F(StatusQueryTest, VersionFormsAndTheKeptGeneration)
{
    Vsk::s_Generation = 0;
    StatusReply s;
    s.date20 = 0xA2;
    s.date21 = 0x78;
    Answer(s);
    // One byte each for generation 5, major 2 and minor 30 (0x1E), with the lowest byte 0.
    EXPECT_EQ(0x05021E00u, Vsk::GetPackedFirmwareVersion(channel));
    EXPECT_EQ(5, Vsk::s_Generation.load());

    zksrv::FwVersion v;
    // The pattern shows which fields are left alone: the reserved ones checked below must still
    // hold 0x55 bytes.
    memset(&v, 0x55, sizeof v);
    ASSERT_TRUE(Vsk::GetFirmwareVersion(channel, &v));
    EXPECT_EQ(5, v.Generation);
    EXPECT_EQ(2, v.Major);
    EXPECT_EQ(30, v.Minor);
    EXPECT_EQ(2020, v.Year);
    EXPECT_EQ(2, v.Month);
    EXPECT_EQ(17, v.Day);
    EXPECT_EQ(0x55555555, v.Reserved0);
    EXPECT_EQ(0x55555555, v.Reserved3);

    int major = 0, minor = 0, generation = 0;
    TULK::DATE date = {};
    ASSERT_TRUE(Vsk::GetFirmwareVersion(channel, &major, &minor, &generation, &date));
    // Bytes 2 and 3 of the date are offsets 20 and 21 of the reply, handed out undecoded.
    EXPECT_EQ(0xA2, date.Bytes[2]);
    EXPECT_EQ(0x78, date.Bytes[3]);
    EXPECT_STREQ("Vsk 5 version 2.30 (02/17/2020)", Vsk::GetFirmwareVersionString(channel).c_str());

    size_t asked = Sent(kStatus).size();
    // The device would now report generation 6. The answer stays 5 and no request is sent, because
    // the kept value is used.
    s.number = 6;
    Answer(s);
    EXPECT_EQ(5, Vsk::GetGeneration(channel)) << "known since the first version query";
    EXPECT_EQ(asked, Sent(kStatus).size());
}

TEST_F(StatusQueryTest, FailedQueriesGiveTheirFailureValues)
{
    Vsk::s_Generation = 0;
    Serve([](const Bytes& rq) { return std::vector<Bytes>{ReplyTo(rq, 100, 9)}; });
    EXPECT_EQ(0u, Vsk::GetPackedFirmwareVersion(channel));
    EXPECT_EQ(0, Vsk::GetGeneration(channel));
    EXPECT_TRUE(Vsk::GetFirmwareVersionString(channel).empty());
    EXPECT_FALSE(Vsk::GetFirmwareVersion(channel, nullptr));
    // A failure is not kept, so a later call can still learn the generation.
    EXPECT_EQ(0, Vsk::s_Generation.load());
}

} // namespace
