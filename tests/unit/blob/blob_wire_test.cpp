// The BLOB command on the wire: request layouts, argument checks, chunking,
// the header handed out by GetInfo and the limits of a whole read.
#include <cstring>

#include "command_fixture.h"
#include "tulk.cmd.blob.h"

namespace {

// Checks the BLOB command byte by byte: a test calls the library, then reads back the packets that
// reached the fake device. The fixture queues 64 responders that hand each request to the
// replaceable answer function, so a test sets answer, makes its call and inspects Sent(kBlob).
// Byte 8 of a request selects the sub-function: 1 Create, 2 Write, 3 GetInfo, 5 Delete, 6
// Finalize, 7 Redfish. Results are 0 for success, 2 for a refused argument, 0xFFFF when no usable
// reply was had, and otherwise the status taken from the reply.
constexpr uint16_t kBlob = 0x11C;

// Reads a fixed-width text field. strnlen stops at width, so a field filled to its last byte gives
// width characters instead of running on into the next field. The caller keeps off + width inside
// the packet.
std::string TextAt(const Bytes& b, size_t off, size_t width)
{
    const char* p = reinterpret_cast<const char*>(b.data() + off);
    return std::string(p, strnlen(p, width));
}

class BlobWireTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // The responder looks up answer at the time of each request, not now, so a test may assign
        // a new one after SetUp and it takes effect at once.
        Serve([this](const Bytes& rq) { return std::vector<Bytes>{answer(rq)}; }, 64);
    }

    // Status-only success unless a test answers otherwise.
    std::function<Bytes(const Bytes&)> answer = [](const Bytes& rq) { return ReplyTo(rq, 12); };
};

TEST_F(BlobWireTest, RequestLayoutsOfTheSubFunctions)
{
    // 21 characters for a 16-byte field, and below a key of 40 for a 32-byte one: both must be cut
    // to leave room for the terminator, giving 15 and 31 characters.
    const char* ns = "abcdefghijklmnopqrstu";
    std::string key(40, 'k');
    ASSERT_EQ(0u, Vsk::BLOB::Create(channel, ns, key.c_str(), nullptr, "none-match"));
    const char data[] = "0123456789";
    ASSERT_EQ(0u, Vsk::BLOB::Write(channel, "n", "k", data, 10, "if", nullptr));
    ASSERT_EQ(0u, Vsk::BLOB::Write(channel, "n", "k", data, 10, nullptr, "e1"));
    ASSERT_EQ(0u, Vsk::BLOB::Delete(channel, "n", "k", "del"));
    ASSERT_EQ(0u, Vsk::BLOB::Finalize(channel, "n", "k", "fin"));
    std::vector<Bytes> sent = Sent(kBlob);
    ASSERT_EQ(5u, sent.size());
    // The packet size is fixed whatever the payload: 196 bytes up to the data of a Write plus room
    // for 3820 bytes of data make 4016.
    for (const Bytes& rq : sent)
        EXPECT_EQ(4016u, rq.size());

    const Bytes& create = sent[0];
    EXPECT_EQ(1, create[8]);
    EXPECT_EQ("abcdefghijklmno", TextAt(create, 12, 16));
    EXPECT_EQ(std::string(31, 'k'), TextAt(create, 28, 32));
    // The key field covers bytes 28 to 59, so this is its terminator.
    EXPECT_EQ(0, create[59]);
    EXPECT_EQ(2u, GetU32At(create, 60));
    // Create was given no header (nullptr), so the texts from here to offset 428 are the defaults
    // the library fills in. Their widths 64, 32, 64, 64 and 140 are those of the header that
    // GetInfo reads back.
    EXPECT_EQ("application/json", TextAt(create, 64, 64));
    EXPECT_EQ("identity", TextAt(create, 128, 32));
    EXPECT_EQ("00000000", TextAt(create, 160, 64));
    EXPECT_EQ("vivadode", TextAt(create, 224, 64));
    EXPECT_EQ("none", TextAt(create, 288, 140));
    EXPECT_EQ("none-match", TextAt(create, 428, 64));

    const Bytes& plain = sent[1];
    EXPECT_EQ(2, plain[8]);
    EXPECT_EQ("if", TextAt(plain, 60, 64));
    EXPECT_EQ(0u, GetU32At(plain, 124));
    EXPECT_EQ(10u, GetU32At(plain, 128));
    // The new ETag field is 64 bytes wide, 132 to 195. Without a tag its first 63 bytes are 0xFF
    // and the last stays 0 as terminator.
    for (size_t i = 132; i < 195; ++i)
        ASSERT_EQ(0xFF, plain[i]) << "no new ETag: 63 bytes of 0xFF at " << i;
    EXPECT_EQ(0, plain[195]);
    EXPECT_EQ(0, memcmp(plain.data() + 196, data, 10));
    const Bytes& tagged = sent[2];
    EXPECT_EQ("e1", TextAt(tagged, 132, 64));
    // With a tag the filler must be gone: "e1" takes bytes 132 and 133, and the 61 bytes from 134
    // to 194 are zero.
    EXPECT_EQ(Bytes(61, 0), Bytes(tagged.begin() + 134, tagged.begin() + 195));

    EXPECT_EQ(5, sent[3][8]) << "Delete has its own code";
    EXPECT_EQ("del", TextAt(sent[3], 60, 64));
    EXPECT_EQ(6, sent[4][8]);
    EXPECT_EQ("fin", TextAt(sent[4], 60, 64));
}

TEST_F(BlobWireTest, MissingArgumentsGiveTwoAndSendNothing)
{
    char byte = 0;
    ustl::vector<unsigned char> out;
    EXPECT_EQ(2u, Vsk::BLOB::Create(nullptr, "n", "k", nullptr, nullptr));
    EXPECT_EQ(2u, Vsk::BLOB::Create(channel, "", "k", nullptr, nullptr));
    EXPECT_EQ(2u, Vsk::BLOB::Delete(channel, "n", nullptr, nullptr));
    EXPECT_EQ(2u, Vsk::BLOB::Write(channel, "n", "k", nullptr, 1, nullptr, nullptr));
    EXPECT_EQ(2u, Vsk::BLOB::Read(channel, "n", "", out, nullptr, nullptr));
    EXPECT_EQ(2u, Vsk::BLOB::Redfish(channel, nullptr, 1, out));
    EXPECT_EQ(2u, Vsk::BLOB::Redfish(channel, &byte, 0, out));
    EXPECT_EQ(0u, Vsk::BLOB::Write(channel, "n", "k", &byte, 0, nullptr, nullptr)) << "0 bytes: nothing to send";
    EXPECT_TRUE(Sent(kBlob).empty());

    TULK::CMD::BLOB command(channel);
    // One byte more than a single Write request can carry. The command object refuses it with
    // EINVAL, whereas Vsk::BLOB::Write splits such data into several requests.
    Bytes big(3821);
    EXPECT_FALSE(command.Write("n", "k", 0, big.data(), big.size(), nullptr, nullptr));
    EXPECT_EQ(EINVAL, command.TransactionStatus);
    EXPECT_FALSE(command.GetInfo("n", "k", nullptr, nullptr));
    // The call before was refused without an exchange, so there is no reply status to return and
    // GetRetCode gives 0xFFFF.
    EXPECT_EQ(0xFFFFu, Vsk::BLOB::GetRetCode(command));
    EXPECT_TRUE(Sent(kBlob).empty());
}

TEST_F(BlobWireTest, AWholeWriteGoesInChunksOf3820)
{
    // Two full chunks and one byte, 7641 in all, so the last request starts at 7640 and carries a
    // length of 1.
    Bytes data(3820 * 2 + 1, 0x5A);
    ASSERT_EQ(0u, Vsk::BLOB::Write(channel, "n", "k", data.data(), data.size(), nullptr, nullptr));
    std::vector<Bytes> sent = Sent(kBlob);
    ASSERT_EQ(3u, sent.size());
    uint32_t offsets[] = {0, 3820, 7640}, lengths[] = {3820, 3820, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offsets[i], GetU32At(sent[i], 124));
        EXPECT_EQ(lengths[i], GetU32At(sent[i], 128));
    }
}

TEST_F(BlobWireTest, GetInfoHandsOutHeaderTextsThatEndWithinTheirFields)
{
    answer = [](const Bytes& rq) {
        Bytes r = ReplyTo(rq, 384);
        PutU32At(r, 12, 77);
        // Fills the whole header, bytes 20 to 383, with text and no terminator anywhere. Each
        // strlen below can only come out one less than its field width if GetInfo ends every text
        // itself.
        std::fill(r.begin() + 16 + 4, r.begin() + 384, 'A');
        return r;
    };
    TULK::CMD::BLOB::HEADER header;
    unsigned long length = 0;
    ASSERT_EQ(0u, Vsk::BLOB::GetInfo(channel, "n", "k", &header, &length));
    EXPECT_EQ(77u, length);
    EXPECT_EQ(63u, strlen(header.ContentType));
    EXPECT_EQ(31u, strlen(header.ContentEncoding));
    EXPECT_EQ(63u, strlen(header.ETag));
    EXPECT_EQ(63u, strlen(header.Creator));
    EXPECT_EQ(139u, strlen(header.Trailer));
}

TEST_F(BlobWireTest, WholeReadsEndOnEmptyTooLargeAndContradictingReplies)
{
    uint32_t declared = 0, readCount = 0;
    // Plays both halves of a whole read: GetInfo (code 3) declares a length, and any other request
    // is taken as a read. The read reply holds at most the bytes asked for but always claims
    // readCount, so the claim can contradict the request.
    answer = [&](const Bytes& rq) {
        if (rq[8] == 3) {
            Bytes r = ReplyTo(rq, 384);
            PutU32At(r, 12, declared);
            return r;
        }
        uint32_t asked = GetU32At(rq, 64);
        Bytes r = ReplyTo(rq, 16 + std::min<uint32_t>(asked, readCount));
        PutU32At(r, 12, readCount);
        return r;
    };
    struct Case
    {
        const char* name;
        uint32_t declared, readCount;
        uint32_t result;
        // Requests expected on the wire: 1 means the read ended after GetInfo, 2 that it stopped
        // at the first read reply. 33554433 is 32 MiB plus one byte and is refused from the
        // declared length alone; a read reply of 0 bytes must fail, not be asked for again.
        size_t exchanges;
    } cases[] = {
        {"empty BLOB", 0, 0, 0, 1},
        {"above 32 MiB", 33554433u, 10, 0xFFFF, 1},
        {"no bytes before the end", 5000, 0, 0xFFFF, 2},
        {"more than asked for", 100, 101, 0xFFFF, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent counts everything written so far, so the record is emptied to count the exchanges
        // of this case alone.
        fakeci::world().writes.clear();
        declared = c.declared;
        readCount = c.readCount;
        // Starts with three elements so that the check for an empty BLOB shows that Read cleared
        // the old content.
        ustl::vector<unsigned char> out(3, 1);
        EXPECT_EQ(c.result, Vsk::BLOB::Read(channel, "n", "k", out, nullptr, nullptr));
        EXPECT_EQ(c.exchanges, Sent(kBlob).size());
        if (c.declared == 0) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST_F(BlobWireTest, InlineRedfishRequestsAndAReplyThatRunsPastItsPacket)
{
    answer = [](const Bytes& rq) {
        // Data starts at offset 20 and 5 bytes of it are present, but the count at offset 16 says
        // 6. The reply must be rejected whole, not copied up to its end.
        Bytes r = ReplyTo(rq, 20 + 5);
        PutU32At(r, 16, 6);
        return r;
    };
    // 3820 bytes is the largest request that still travels inline; the next test uses 3821 to
    // force the way through BLOBs.
    Bytes request(3820, 'r');
    ustl::vector<unsigned char> reply;
    EXPECT_EQ(0xFFFFu, Vsk::BLOB::Redfish(channel, request.data(), request.size(), reply));
    EXPECT_TRUE(reply.empty());
    std::vector<Bytes> sent = Sent(kBlob);
    ASSERT_EQ(1u, sent.size()) << "an inline reply leaves no BLOB to delete";
    EXPECT_EQ(7, sent[0][8]);
    EXPECT_EQ(0u, GetU32At(sent[0], 12));
    EXPECT_EQ("volatile", TextAt(sent[0], 16, 16));
    std::string name = TextAt(sent[0], 32, 32);
    EXPECT_EQ(31u, name.size());
    // The generated name is 31 capital letters, which together with the terminator fills the
    // 32-byte key field exactly.
    EXPECT_EQ(std::string::npos, name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    EXPECT_EQ(3820u, GetU32At(sent[0], 64));
    EXPECT_EQ(0, memcmp(sent[0].data() + 68, request.data(), request.size()));

    // An empty inline reply is a reply: nothing to copy.
    answer = [](const Bytes& rq) { return ReplyTo(rq, 20); };
    EXPECT_EQ(0u, Vsk::BLOB::Redfish(channel, request.data(), request.size(), reply));
    EXPECT_TRUE(reply.empty());
}

TEST_F(BlobWireTest, ARefusedRequestBlobStillLeavesTheReplyBlobToBeDeleted)
{
    StartLog();
    // Create fails with 0x42 and everything else with 0x12, so the result shows which failure is
    // reported: the first one, not that of the clean-up.
    answer = [](const Bytes& rq) { return ReplyTo(rq, 12, rq[8] == 1 ? 0x42 : 0x12); };
    Bytes request(3821, 'q');
    ustl::vector<unsigned char> reply;
    EXPECT_EQ(0x42u, Vsk::BLOB::Redfish(channel, request.data(), request.size(), reply));
    EXPECT_TRUE(reply.empty());
    std::vector<Bytes> sent = Sent(kBlob);
    ASSERT_EQ(2u, sent.size()) << "Create, then only the reply BLOB's Delete";
    EXPECT_EQ(1, sent[0][8]);
    EXPECT_EQ(5, sent[1][8]);
    EXPECT_EQ("volatile", TextAt(sent[1], 12, 16));
    EXPECT_NE(TextAt(sent[0], 28, 32), TextAt(sent[1], 28, 32)) << "not the request BLOB";
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Vsk::BLOB::Redfish: Can't create request data BLOB\n"));
    // The request BLOB was not created, so no Delete may be tried for it. The failed Delete of the
    // reply BLOB is only logged.
    EXPECT_EQ(std::string::npos, log.find("Can't delete request data BLOB"));
    EXPECT_NE(std::string::npos, log.find("Vsk::BLOB::Redfish: Can't delete response data BLOB\n"));
}

} // namespace
