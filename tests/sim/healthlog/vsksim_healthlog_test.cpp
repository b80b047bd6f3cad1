// vsksim's health-log service spoken to with raw packets: what a feeder sends
// comes back decoded through the control socket, a reset makes its handles
// stale, the refusal faults act, and the file store keeps what was written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "raw_device.h"
#include "vsksim_instance.h"

using krt::sim::RawDevice;
using krt::sim::u32;
using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// Builds raw request packets for one service, sends them to a simulated device and checks the
// replies at fixed byte offsets. Request fills a packet, the fixture's exchange writes it, reads
// one reply and checks that the two belong together, and small helpers pick out the result or
// handle. A feeder's calls go in order: allocate a class, register with it, describe a code and
// its fields, select the code, log data. JSON commands to the simulator run beside this path to
// inject faults, reset the service and show what it stored.
constexpr uint8_t kService = 0x11;
constexpr size_t kRequestSize = 1008;
constexpr size_t kReplySize = 592;

// The setters return the object so that calls chain in one expression. None of them checks its
// offset, so a caller must keep offset plus length within the 1008 bytes.
class Request
{
public:
    Request(uint32_t group, uint32_t op) : p_(krt::sim::packet(kRequestSize, ++sequence_, 0, kService))
    {
        put(8, group);
        put(12, op);
    }
    Request& put(size_t off, uint32_t v)
    {
        // Little-endian whatever the host's byte order: 976 is 0x3D0, so its four bytes become D0
        // 03 00 00.
        for (int i = 0; i < 4; ++i)
            p_[off + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Request& bytes(size_t off, const void* data, size_t n)
    {
        std::memcpy(p_.data() + off, data, n);
        return *this;
    }
    Request& text(size_t off, const std::string& s) { return bytes(off, s.data(), s.size()); }
    const std::vector<uint8_t>& packet() const { return p_; }
    uint16_t sequence() const { return krt::sim::u16(p_, 2); }

private:
    // Shared by all requests of the process, so that neighbouring exchanges carry different
    // numbers and a reply left over from an earlier one is noticed.
    static uint16_t sequence_;
    std::vector<uint8_t> p_;
};
uint16_t Request::sequence_ = 0;

// The 96-byte descriptor of a code (flags 0x84) or of one of its fields (0x8C).
std::vector<uint8_t> descriptor(uint8_t flags, uint8_t cls, uint8_t code, uint8_t index, uint8_t typeSeverity,
                                uint8_t size, const std::string& name)
{
    std::vector<uint8_t> d(96, 0);
    d[0] = flags;
    d[1] = cls;
    d[2] = code;
    d[3] = index;
    // Two values share this byte, the type in the upper four bits and the severity in the lower: a
    // field's 0x25 comes back as type 2, the code's 0x05 as severity 5.
    d[4] = typeSeverity;
    d[5] = size;
    d[6] = 1;
    // The name begins at byte 8 of 96, so it must not be longer than 88 bytes.
    std::memcpy(d.data() + 8, name.data(), name.size());
    return d;
}

class HealthLogService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VsksimOptions o;
        o.devices = 1;
        sim_ = std::make_unique<VsksimInstance>(o);
        dev_ = std::make_unique<RawDevice>(sim_->devicePath(0));
        ASSERT_TRUE(dev_->isOpen());
    }

    // A reply of the wrong size has already failed the test, but callers go on to read at fixed
    // offsets. They get 592 bytes of 0xEE instead, which keeps those reads in bounds and looks
    // like neither success nor a zero handle.
    std::vector<uint8_t> exchange(const Request& rq)
    {
        EXPECT_EQ(dev_->write(rq.packet()), 0);
        std::vector<uint8_t> reply = dev_->read();
        EXPECT_EQ(reply.size(), kReplySize);
        if (reply.size() != kReplySize)
            return std::vector<uint8_t>(kReplySize, 0xEE);
        EXPECT_EQ(krt::sim::u16(reply, 2), rq.sequence());
        EXPECT_EQ(reply[6], kService);
        return reply;
    }
    // Signed because a refused allocation answers -1. The value is not a plain status everywhere:
    // allocation returns the class here, and a file seek the new position.
    int32_t result(const Request& rq) { return static_cast<int32_t>(u32(exchange(rq), 8)); }

    int32_t allocate(const std::string& name) { return result(Request(2, 13).text(20, name)); }
    // The handle comes from offset 12, the result code from offset 8 through res when the caller
    // passes one. The 976 announced here is the room a log request has for data: 1008 less the 32
    // bytes before it.
    uint32_t registerFeeder(const std::string& name, uint32_t cls, int32_t* res = nullptr)
    {
        auto r = exchange(Request(2, 1).text(16, name).put(48, cls).put(52, 0x2000000).put(56, 976));
        if (res)
            *res = static_cast<int32_t>(u32(r, 8));
        return u32(r, 12);
    }
    // The length at offset 24 counts bytes, not descriptors: the three fields of
    // installationFeeder make 288.
    int32_t describe(uint32_t handle, uint32_t kind, const std::vector<uint8_t>& list)
    {
        return result(
            Request(2, 4).put(16, handle).put(20, kind).put(24, list.size()).bytes(28, list.data(), list.size()));
    }
    int32_t setCode(uint32_t handle, uint32_t code)
    {
        return result(Request(2, 3).put(16, handle).put(20, 2).put(28, code));
    }
    int32_t logData(uint32_t handle, const std::string& data)
    {
        return result(Request(2, 6).put(16, handle).put(20, data.size()).bytes(32, data.data(), data.size()));
    }
    // With clear set, this reply still holds the records; they are missing from the next one.
    Json::Value healthlog(bool clear = false)
    {
        Json::Value a;
        if (clear)
            a["clear"] = true;
        return sim_->command("healthlog", a)["healthlog"];
    }
    // A count of 1 hits a single request, so the next of its kind goes through. With result 0 the
    // member is left out and the simulator answers with its own code, such as 1 for a refused log.
    void fault(const std::string& name, int result = 0)
    {
        Json::Value f;
        f["name"] = name;
        f["count"] = 1;
        if (result)
            f["result"] = result;
        sim_->fault(f);
    }

    // Class "KRT", one feeder, code 1 described with the installation fields and selected.
    uint32_t installationFeeder()
    {
        int32_t cls = allocate("KRT");
        uint32_t h = registerFeeder("KRT", static_cast<uint32_t>(cls));
        EXPECT_EQ(
            describe(h, 2, descriptor(0x84, static_cast<uint8_t>(cls), 1, 0, 5, 0, "KRT Component Installation Logs")),
            0);
        // The flags field has a fixed size of two bytes. The other two have size 0 and are decoded
        // as zero-terminated strings, so logged data must hold two bytes and then the strings in
        // this order.
        auto fields = descriptor(0x8C, static_cast<uint8_t>(cls), 1, 0, 0x25, 2, "Installation Flags");
        auto guid = descriptor(0x8C, static_cast<uint8_t>(cls), 1, 1, 0x15, 0, "Installation GUID");
        auto text = descriptor(0x8C, static_cast<uint8_t>(cls), 1, 2, 0x15, 0, "Installation Data");
        fields.insert(fields.end(), guid.begin(), guid.end());
        fields.insert(fields.end(), text.begin(), text.end());
        EXPECT_EQ(describe(h, 3, fields), 0);
        EXPECT_EQ(setCode(h, 1), 0);
        return h;
    }

    // Declared before dev_, so that on destruction the device is closed before its simulator goes
    // away.
    std::unique_ptr<VsksimInstance> sim_;
    std::unique_ptr<RawDevice> dev_;
};

TEST_F(HealthLogService, RecordsComeBackDecodedWithTheCodeSelectedAtThatMoment)
{
    EXPECT_EQ(allocate("KRT"), allocate("KRT"));
    EXPECT_NE(allocate("OTHER"), allocate("KRT"));
    uint32_t h = installationFeeder();
    ASSERT_NE(h, 0u);
    // The explicit length is needed because the data starts with a zero byte. The 13 bytes are two
    // of flags, "guid-1" with its terminator, and the four letters of "done", which ends with the
    // data.
    EXPECT_EQ(logData(h, std::string("\0\3guid-1\0done\0", 13)), 0);
    // Code 7 was never described, so its record has plain strings and no fields. The first record
    // keeps code 1 although the selection has changed by the time it is read.
    EXPECT_EQ(setCode(h, 7), 0);
    EXPECT_EQ(logData(h, std::string("plain\0", 6)), 0);

    Json::Value hl = healthlog(true);
    ASSERT_EQ(hl["records"].size(), 2u) << hl;
    const Json::Value& first = hl["records"][0];
    EXPECT_EQ(first["code"].asInt(), 1);
    EXPECT_EQ(first["feeder"].asString(), "KRT");
    ASSERT_EQ(first["fields"].size(), 3u) << first;
    EXPECT_EQ(first["fields"][0]["name"].asString(), "Installation Flags");
    EXPECT_EQ(first["fields"][0]["bytes"][1].asInt(), 3);
    EXPECT_EQ(first["fields"][1]["text"].asString(), "guid-1");
    EXPECT_EQ(first["fields"][2]["text"].asString(), "done");
    EXPECT_EQ(hl["records"][1]["code"].asInt(), 7);
    EXPECT_EQ(hl["records"][1]["strings"][0].asString(), "plain");
    EXPECT_FALSE(hl["records"][1].isMember("fields"));

    ASSERT_EQ(hl["descriptors"].size(), 4u);
    EXPECT_EQ(hl["descriptors"][0]["kind"].asString(), "code");
    EXPECT_EQ(hl["descriptors"][0]["flags"].asInt(), 0x84);
    EXPECT_EQ(hl["descriptors"][0]["severity"].asInt(), 5);
    EXPECT_EQ(hl["descriptors"][0]["name"].asString(), "KRT Component Installation Logs");
    EXPECT_EQ(hl["descriptors"][1]["type"].asInt(), 2);
    EXPECT_EQ(hl["descriptors"][3]["index"].asInt(), 2);
    EXPECT_TRUE(healthlog()["records"].empty());
}

TEST_F(HealthLogService, AResetMakesHandlesStaleAndTheFeederRegistersAgain)
{
    uint32_t h = installationFeeder();
    EXPECT_EQ(logData(h, std::string("\0\3a\0before\0", 12)), 0);
    sim_->command("healthlog_reset");
    // Result 5 is the answer to a handle from before the reset, for describing as well as logging.
    EXPECT_EQ(describe(h, 3, descriptor(0x8C, 1, 1, 0, 0x25, 2, "Installation Flags")), 5);
    EXPECT_EQ(logData(h, "lost"), 5);
    EXPECT_TRUE(healthlog()["classes"].empty());
    uint32_t again = installationFeeder();
    EXPECT_NE(again, h);
    EXPECT_EQ(logData(again, std::string("\0\3b\0after\0", 11)), 0);
    // The reset drops classes and handles but not records: "before" is still there, while "lost"
    // was refused and left no record.
    Json::Value records = healthlog()["records"];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]["fields"][2]["text"].asString(), "before");
    EXPECT_EQ(records[1]["fields"][2]["text"].asString(), "after");
    EXPECT_EQ(result(Request(2, 2).put(16, h)), 5);
    EXPECT_EQ(result(Request(2, 2).put(16, again)), 0);

    // With the devices: the open descriptor fails until opened anew.
    Json::Value devices;
    devices["devices"] = true;
    sim_->command("healthlog_reset", devices);
    EXPECT_EQ(dev_->write(Request(2, 13).text(20, "KRT").packet()), EIO);
    // Closes the failed descriptor first; a plain assignment would open the device again while the
    // old one was still held.
    dev_.reset();
    dev_ = std::make_unique<RawDevice>(sim_->devicePath(0));
    EXPECT_GT(allocate("KRT"), 0);
}

TEST_F(HealthLogService, RefusalFaultsAndBadRequests)
{
    fault("healthlog_refuse_allocate");
    EXPECT_EQ(allocate("KRT"), -1);
    int32_t cls = allocate("KRT");
    EXPECT_GT(cls, 0);
    fault("healthlog_refuse_register", 9);
    int32_t res = 0;
    EXPECT_EQ(registerFeeder("KRT", static_cast<uint32_t>(cls), &res), 0u);
    EXPECT_EQ(res, 9);
    uint32_t h = registerFeeder("KRT", static_cast<uint32_t>(cls), &res);
    EXPECT_EQ(res, 0);
    fault("healthlog_refuse_log");
    EXPECT_EQ(logData(h, "x"), 1);
    EXPECT_EQ(logData(h, "y"), 0);
    Json::Value hl = healthlog();
    EXPECT_EQ(hl["records"].size(), 1u);
    EXPECT_EQ(hl["refused_logs"].asInt(), 1);

    registerFeeder("KRT", 200, &res);
    EXPECT_NE(res, 0) << "a class never allocated";
    EXPECT_NE(describe(h, 2, std::vector<uint8_t>(100, 0)), 0);
    // One byte too many: 32 + 977 is 1009, past the end of a 1008-byte request.
    EXPECT_NE(result(Request(2, 6).put(16, h).put(20, 977)), 0);
    EXPECT_NE(result(Request(2, 99)), 0);
}

TEST_F(HealthLogService, FileStoreKeepsWhatWasWritten)
{
    // The name has the 36 bytes from offset 24 up to the mode at 60. The returned handle counts
    // only if res is 0.
    auto open = [&](const std::string& name, const std::string& mode, int32_t* res) {
        auto r = exchange(Request(1, 1).text(24, name).text(60, mode));
        *res = static_cast<int32_t>(u32(r, 8));
        return u32(r, 20);
    };
    int32_t res = 0;
    open("missing", "r", &res);
    EXPECT_NE(res, 0);
    uint32_t fh = open("logs/a.txt", "w", &res);
    ASSERT_EQ(res, 0);
    auto w = exchange(Request(1, 4).put(20, fh).put(68, 11).text(80, "hello world"));
    EXPECT_EQ(u32(w, 16), 11u);
    // Moves to byte 6 from the start, and the result is that position. The read below asks for 100
    // bytes and gets the 5 that remain of 11.
    EXPECT_EQ(result(Request(1, 5).put(20, fh).put(72, 6).put(76, 0)), 6);
    auto r = exchange(Request(1, 3).put(20, fh).put(68, 100));
    EXPECT_EQ(u32(r, 16), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 80), 5), "world");
    EXPECT_EQ(result(Request(1, 2).put(20, fh)), 0);
    auto size = exchange(Request(1, 11).text(24, "logs/a.txt"));
    EXPECT_EQ(u32(size, 8), 0u);
    EXPECT_EQ(u32(size, 68), 11u);

    uint32_t dh = u32(exchange(Request(1, 7).text(16, "logs")), 80);
    ASSERT_NE(dh, 0u);
    auto entry = exchange(Request(1, 8).put(80, dh));
    EXPECT_EQ(u32(entry, 84), 1u);
    // The entry begins at offset 88, with its name's length in byte 7 and the name itself from
    // byte 8, hence 96.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data() + 96), entry[88 + 7]), "a.txt");
    EXPECT_EQ(u32(exchange(Request(1, 8).put(80, dh)), 84), 0u);
    // The listing had reached its end, shown by 0 at offset 84; this request starts it over, so
    // the same entry is returned again.
    exchange(Request(1, 12).put(80, dh));
    EXPECT_EQ(u32(exchange(Request(1, 8).put(80, dh)), 84), 1u);

    EXPECT_EQ(result(Request(1, 6).text(24, "logs/a.txt")), 0);
    EXPECT_NE(result(Request(1, 11).text(24, "logs/a.txt")), 0);
}

} // namespace
