// The BLOB store and the Redfish exchange against vsksim: whole reads and
// writes, refusals, inline and BLOB roads, clean-up and the faults that end
// an exchange.
#include <string>
#include <vector>

#include "redfish_text.h"
#include "sim_fixture.h"
#include "tulk.cmd.blob.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Status codes the store itself answers with. The tests compare them exactly, because the
// Vsk::BLOB calls hand a store refusal back unchanged; 0xFFFF, by contrast, is expected where no
// store status explains the failure.
constexpr uint32_t kExists = 0x11, kMissing = 0x12, kEtagMismatch = 0x13, kFinalized = 0x15;

// BLOB requests per sub-function, counted at vsksim.
struct Counts
{
    // The order matters: the case tables and counts() fill this struct by position, so {1, 6, 1,
    // 6, 1, 2} reads as one Create, six Writes, one GetInfo, six Reads, one Redfish and two
    // Deletes. Insert a field and every table row shifts.
    int64_t create, write, getinfo, read, redfish, del;
};

// Drives the Vsk::BLOB calls through the fixture's channel and then asks vsksim, over its own
// command road, what arrived and what is still stored. The counters run on until resetCounters(),
// so a test resets them after its preparations and right before the calls it measures.
class BlobSim : public CommandSim
{
protected:
    Json::Value blobs(const std::string& ns)
    {
        Json::Value rq;
        rq["namespace"] = ns;
        return sim_->command("blobs", rq)["blobs"];
    }

    // OUT starts empty and assign() replaces whatever the caller had in REPLY, also on failure. An
    // empty REPLY after an error therefore means that the exchange handed out no partial bytes.
    uint32_t redfish(const std::string& request, std::string& reply)
    {
        ustl::vector<unsigned char> out;
        uint32_t rc = Vsk::BLOB::Redfish(channel(), request.data(), request.size(), out);
        reply.assign(out.begin(), out.end());
        return rc;
    }

    // Makes vsksim answer through a BLOB even where the reply would fit inline, which lets a small
    // request reach the GetInfo, Read and Delete steps.
    void forceBlobReplies(bool on)
    {
        Json::Value rq;
        rq["set"]["force_blob_reply"] = on;
        sim_->command("blobstore", rq);
    }

    Counts counts()
    {
        return {named("blob.create"), named("blob.write"),   named("blob.getinfo"),
                named("blob.read"),   named("blob.redfish"), named("blob.delete")};
    }
};

void expectCounts(const Counts& want, const Counts& got)
{
    EXPECT_EQ(want.create, got.create) << "Create";
    EXPECT_EQ(want.write, got.write) << "Write";
    EXPECT_EQ(want.getinfo, got.getinfo) << "GetInfo";
    EXPECT_EQ(want.read, got.read) << "Read";
    EXPECT_EQ(want.redfish, got.redfish) << "Redfish";
    EXPECT_EQ(want.del, got.del) << "Delete";
}

TEST_F(BlobSim, WholeWriteReadAndTheStoresRefusals)
{
    Bytes data(9000);
    // The pattern repeats every 256 bytes and 3820 is no multiple of that, so chunks of that size
    // start with different values (0, then 252) and a swapped or repeated chunk shows in the
    // comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(0u, Vsk::BLOB::Create(channel(), "logs", "bxm.tar", nullptr, nullptr));
    EXPECT_EQ(kExists, Vsk::BLOB::Create(channel(), "logs", "bxm.tar", nullptr, nullptr));
    ASSERT_EQ(0u, Vsk::BLOB::Write(channel(), "logs", "bxm.tar", data.data(), data.size(), nullptr, "v1"));
    // 9000 bytes go out as 3820 + 3820 + 1360. The counter was not reset, so this check has to
    // stand before the refused Write further down.
    EXPECT_EQ(3, named("blob.write"));

    TULK::CMD::BLOB::HEADER header;
    unsigned long length = 0;
    ASSERT_EQ(0u, Vsk::BLOB::GetInfo(channel(), "logs", "bxm.tar", &header, &length));
    EXPECT_EQ(data.size(), length);
    EXPECT_STREQ("v1", header.ETag);
    EXPECT_STREQ("application/json", header.ContentType) << "the default header of Create";
    EXPECT_STREQ("vivadode", header.Creator);

    ustl::vector<unsigned char> read;
    ASSERT_EQ(0u, Vsk::BLOB::Read(channel(), "logs", "bxm.tar", read, nullptr, "v1"));
    EXPECT_EQ(data, toBytes(read));
    // A tag that differs from the stored one refuses the read; "v1" is the tag that came with the
    // Write.
    EXPECT_EQ(kEtagMismatch, Vsk::BLOB::Read(channel(), "logs", "bxm.tar", read, nullptr, "v0"));
    ASSERT_EQ(0u, Vsk::BLOB::Finalize(channel(), "logs", "bxm.tar", "v1"));
    // Finalizing closes the BLOB to writes, even of one byte, but it stays listed and can still be
    // deleted.
    EXPECT_EQ(kFinalized, Vsk::BLOB::Write(channel(), "logs", "bxm.tar", data.data(), 1, nullptr, nullptr));
    Json::Value listed = blobs("logs");
    ASSERT_EQ(1u, listed.size());
    EXPECT_TRUE(listed[0]["finalized"].asBool());
    ASSERT_EQ(0u, Vsk::BLOB::Delete(channel(), "logs", "bxm.tar", nullptr));
    EXPECT_EQ(0u, blobs("logs").size());
    EXPECT_EQ(kMissing, Vsk::BLOB::Delete(channel(), "logs", "bxm.tar", nullptr));
    EXPECT_EQ(kMissing, Vsk::BLOB::GetInfo(channel(), "logs", "bxm.tar", nullptr, &length));
}

TEST_F(BlobSim, EmptyAndOversizeBlobsCostOneGetInfo)
{
    Json::Value put;
    put["namespace"] = "logs";
    put["key"] = "empty";
    sim_->command("blob_put", put);
    put["key"] = "huge";
    // One byte above 32 MiB: 32 * 1024 * 1024 + 1.
    put["size"] = 33554433;
    sim_->command("blob_put", put);
    // Starts with four bytes, so that the empty() check proves that reading an empty BLOB clears
    // the caller's vector.
    ustl::vector<unsigned char> read(4, 1);
    sim_->resetCounters();
    EXPECT_EQ(0u, Vsk::BLOB::Read(channel(), "logs", "empty", read, nullptr, nullptr));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(0xFFFFu, Vsk::BLOB::Read(channel(), "logs", "huge", read, nullptr, nullptr)) << "above 32 MiB";
    // One GetInfo for each of the two calls and no Read: the length alone settles both the empty
    // and the oversize case.
    EXPECT_EQ(2, named("blob.getinfo"));
    EXPECT_EQ(0, named("blob.read"));
}

// The echo reply is the request plus 77 bytes of header and the digits of its length. A request of
// 3821 bytes gets 3902 bytes back, which still fit inline, so only the request BLOB is deleted. A
// request of 20000 gets 20082 back, which takes a GetInfo, six Reads and a second Delete.
TEST_F(BlobSim, RedfishExchangesSmallAndLargeLeaveNoVolatileBlob)
{
    struct Case
    {
        size_t request;
        Counts counts;
    } cases[] = {
        {100, {0, 0, 0, 0, 1, 0}},
        {3820, {0, 0, 0, 0, 1, 0}},  // the largest inline request
        {3821, {1, 2, 0, 0, 1, 1}},  // through a request BLOB: 3820 + 1 bytes
        {20000, {1, 6, 1, 6, 1, 2}}, // both through BLOBs, both deleted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        sim_->resetCounters();
        std::string request = requestText(c.request), reply;
        ASSERT_EQ(0u, redfish(request, reply));
        EXPECT_EQ(echoReply(request), reply);
        expectCounts(c.counts, counts());
        EXPECT_EQ(0u, blobs("volatile").size());
    }
}

TEST_F(BlobSim, APlainReplyGoesInlineUpTo4076Bytes)
{
    struct Case
    {
        size_t reply;
        const char* road;
    } cases[] = {{4076, "redfish.inline_replies"}, {4077, "redfish.blob_replies"}};
    // Both requests are themselves too large to go inline: 4076 - 81 gives 3995 bytes, 4077 gives
    // 3996. Only the road of the reply differs between the cases, hence the check of the reply
    // counters alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        sim_->resetCounters();
        std::string request = requestText(requestForReply(c.reply)), reply;
        // requestForReply() stops at the first size that reaches the target, and some lengths
        // cannot be hit: 9 bytes give a reply of 87, 10 bytes one of 89. This makes sure that the
        // boundary is met exactly.
        ASSERT_EQ(c.reply, echoReply(request).size());
        ASSERT_EQ(0u, redfish(request, reply));
        EXPECT_EQ(echoReply(request), reply);
        EXPECT_EQ(1, named(c.road));
        EXPECT_EQ(0u, blobs("volatile").size());
    }
}

// The reply is only 139 bytes (77 + 2 + 60), so one Read fetches it. The single Delete is for the
// reply, as the request went inline.
TEST_F(BlobSim, ABlobReplyToASmallRequestIsReadWholeAndDeleted)
{
    forceBlobReplies(true);
    std::string request = requestText(60), reply;
    ASSERT_EQ(0u, redfish(request, reply));
    EXPECT_EQ(echoReply(request), reply);
    expectCounts({0, 0, 1, 1, 1, 1}, counts());
    EXPECT_EQ(1, named("redfish.blob_replies"));
    EXPECT_EQ(0u, blobs("volatile").size());
}

// A refused step returns the store's status, 0x42, while a malformed reply yields 0xFFFF. Deletes
// are expected even after a refused Create. A chunk of 0 bytes must end the reading after one Read
// instead of being asked for again.
TEST_F(BlobSim, AFailingStepEndsTheExchangeEmptyAndCleansUp)
{
    struct Case
    {
        const char* name;
        const char* fault;
        // The BLOB sub-function to refuse: in the rows below 1 is Create, 2 is Write and 7 is
        // Redfish.
        int sub; // 0: none
        size_t request;
        bool blobReply;
        uint32_t result;
        Counts counts;
    } cases[] = {
        {"request BLOB not created", "blob_refuse", 1, 5000, false, 0x42, {1, 0, 0, 0, 0, 1}},
        {"request BLOB not written", "blob_refuse", 2, 5000, false, 0x42, {1, 1, 0, 0, 0, 2}},
        {"Redfish refused", "blob_refuse", 7, 100, false, 0x42, {0, 0, 0, 0, 1, 1}},
        {"reply chunk of 0 bytes", "blob_read_zero_count", 0, 100, true, 0xFFFF, {0, 0, 1, 1, 1, 1}},
        {"reply chunk above the asked length", "blob_read_over_count", 0, 100, true, 0xFFFF, {0, 0, 1, 1, 1, 1}},
        {"inline reply past its packet", "redfish_inline_overlong", 0, 100, false, 0xFFFF, {0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forceBlobReplies(c.blobReply);
        Json::Value f;
        if (c.sub != 0) {
            f["sub"] = c.sub;
            f["status"] = 0x42;
        }
        fault(c.fault, f);
        // Comes after the fault is armed and the reply mode set, so that the counts cover the
        // exchange alone.
        sim_->resetCounters();
        std::string reply = "stale";
        EXPECT_EQ(c.result, redfish(requestText(c.request), reply));
        EXPECT_TRUE(reply.empty());
        expectCounts(c.counts, counts());
        EXPECT_EQ(0u, blobs("volatile").size());
        // Keeps a fault from reaching into the next case. The checks above are EXPECTs, so the
        // loop gets here even when one of them fails.
        sim_->command("clear_faults");
    }
}

// Both BLOBs have the same key, so only the namespace can decide which one is dropped.
TEST_F(BlobSim, AResetEmptiesTheVolatileNamespaceOnly)
{
    Json::Value put;
    put["namespace"] = "volatile";
    put["key"] = "left";
    sim_->command("blob_put", put);
    put["namespace"] = "logs";
    sim_->command("blob_put", put);
    EXPECT_EQ(1u, sim_->command("blob_reset")["dropped"].asUInt());
    EXPECT_EQ(0u, blobs("volatile").size());
    EXPECT_EQ(1u, blobs("logs").size());
}

} // namespace
