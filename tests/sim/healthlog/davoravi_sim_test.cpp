// The health-log client through the channel and device layers against
// vsksim: what it sends is read back decoded from the simulator, also after a
// simulated management-processor reset and re-registration.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "davoravi.h"
#include "device_path_seam.h"
#include "dlexapi.h"
#include "vsksim_instance.h"

using krt::sim::VsksimInstance;
using krt::sim::VsksimOptions;

namespace {

// Sits in byte 4 of both descriptor kinds; in a field descriptor it shares that byte with the
// field type.
constexpr uint8_t kSeverity = 5;
constexpr uint32_t kFeederFlags = 0x2000000;
constexpr int32_t kRecordSize = 976;
constexpr uint32_t kInstallCode = 1;

// The parts of a field descriptor that differ from field to field; class, code and index are
// supplied when the descriptor is built.
struct FieldSpec
{
    uint8_t type;
    // Size in bytes, or 0 for text, whose end is marked by a NUL in the record.
    uint8_t size;
    const char* name;
};
// The order is binding: the position becomes the field index, and installationRecord() lays out
// its data in the same sequence of two flag bytes, identifier and text.
const FieldSpec kInstallationFields[] = {
    {2, 2, "Installation Flags"}, {1, 0, "Installation GUID"}, {1, 0, "Installation Data"}};

// Builds the descriptor of a message code. Class and code are cut to one byte each; class 1 with
// code 1 begins 84 01 01 00 05 00 01 00, and the name starts at byte 8.
DAVORAVI_CODE_DESCRIPTOR codeDescriptor(int cls, uint32_t code, const char* name)
{
    // Zeroing first matters because only some of the header bytes are set below; the others must
    // go out as 0.
    DAVORAVI_CODE_DESCRIPTOR d = {};
    d.Bytes[0] = 0x84;
    d.Bytes[1] = static_cast<uint8_t>(cls);
    d.Bytes[2] = static_cast<uint8_t>(code);
    d.Bytes[4] = kSeverity;
    d.Bytes[6] = 1;
    std::strncpy(reinterpret_cast<char*>(d.Bytes + 8), name, 87);
    return d;
}

// Differs from the code descriptor in byte 0, in byte 3, which carries the field index, and in
// bytes 4 and 5, which describe the field.
DAVORAVI_FIELD_DESCRIPTOR fieldDescriptor(int cls, uint32_t code, uint8_t index, const FieldSpec& f)
{
    DAVORAVI_FIELD_DESCRIPTOR d = {};
    d.Bytes[0] = 0x8C;
    d.Bytes[1] = static_cast<uint8_t>(cls);
    d.Bytes[2] = static_cast<uint8_t>(code);
    d.Bytes[3] = index;
    // Type in the high four bits, severity in the low four: type 2 gives 0x25 and type 1 gives
    // 0x15.
    d.Bytes[4] = static_cast<uint8_t>(kSeverity | (f.type << 4));
    d.Bytes[5] = f.size;
    d.Bytes[6] = 1;
    std::strncpy(reinterpret_cast<char*>(d.Bytes + 8), f.name, 87);
    return d;
}

// 0x00, position flag, identifier, NUL, text, NUL.
std::string installationRecord(const std::string& guid, const std::string& text)
{
    // The length is given explicitly because the literal starts with a NUL; without it the string
    // would be empty and the flags field missing. "guid-1" with "Installed fw-1.0" makes 2 + 6 + 1
    // + 16 + 1 = 26 bytes.
    std::string r("\0\3", 2);
    r += guid;
    r += '\0';
    r += text;
    r += '\0';
    return r;
}

// Gives each test its own simulator and points the device layer at that simulator's device
// directory. Tests start the client through start(), so that TearDown() can balance it.
class DavoraviSim : public ::testing::Test
{
protected:
    // A generation without channel security: the counts below are the health
    // log's own exchanges (channel security has its own tests).
    void SetUp() override
    {
        VsksimOptions o;
        o.seed = R"({"config": {"generation": 4}})";
        sim_ = std::make_unique<VsksimInstance>(o);
        krt::sim::redirectDeviceDir(sim_->deviceDir());
    }
    void TearDown() override
    {
        // The client is terminated once per start while the simulator still exists; only then is
        // the redirection dropped and the simulator destroyed. The other order would close
        // channels on a device that is gone.
        for (; started_ > 0; --started_)
            TerminateDavoraviLibrary();
        krt::sim::redirectDeviceDir("");
        sim_.reset();
    }

    int start()
    {
        // Counted before the call, so TearDown() terminates the library even if initialising it
        // failed.
        ++started_;
        return InitializeDavoraviLibrary();
    }

    // Class, feeder, code and fields as the audit log sets them up; the feeder handle.
    uint32_t registerInstallationFeeder()
    {
        // Uses EXPECT throughout because googletest's ASSERT macros cannot be used in a function
        // that returns a value. If registration fails, the handle stays 0, which callers can test
        // for.
        int cls = AllocateDavoraviClass("KRT");
        EXPECT_GT(cls, 0);
        uint32_t handle = 0;
        EXPECT_EQ(0, RegisterDavoraviFeeder("KRT", static_cast<uint32_t>(cls), kFeederFlags, kRecordSize, &handle));
        DAVORAVI_CODE_DESCRIPTOR code = codeDescriptor(cls, kInstallCode, "KRT Component Installation Logs");
        EXPECT_EQ(0, DescribeDavoraviCode(handle, DAVORAVI_DESCRIPTOR_SIZE, &code));
        uint8_t index = 0;
        // index advances with the table, so the three fields are described as 0, 1 and 2.
        for (const FieldSpec& f : kInstallationFields) {
            DAVORAVI_FIELD_DESCRIPTOR d = fieldDescriptor(cls, kInstallCode, index++, f);
            EXPECT_EQ(0, DescribeDavoraviField(handle, DAVORAVI_DESCRIPTOR_SIZE, &d));
        }
        // Chooses the code for the records that follow: LogDavoraviData() takes only a handle and
        // data, and the records read back still carry kInstallCode.
        EXPECT_EQ(0, SetDavoraviFeederCode(handle, kInstallCode));
        return handle;
    }

    int logInstallation(uint32_t handle, const std::string& guid, const std::string& text)
    {
        std::string r = installationRecord(guid, text);
        // The size comes from the string, not from strlen(), since the record contains NULs and
        // its last one belongs to the data.
        return LogDavoraviData(handle, r.data(), static_cast<uint32_t>(r.size()));
    }

    Json::Value healthlog() { return sim_->command("healthlog")["healthlog"]; }

    // Sequence numbers of the requests that reached service 0x11, in the simulator's order.
    // Requests to other services are left out, so the size of the result is the number of
    // health-log requests since the counters were reset.
    std::vector<int> healthLogSequences()
    {
        std::vector<int> out;
        Json::Value counters = sim_->counters();
        for (const auto& s : counters["sequences"])
            if (s["service"].asInt() == 0x11)
                out.push_back(s["sequence"].asInt());
        return out;
    }

    std::unique_ptr<VsksimInstance> sim_;
    int started_ = 0;
};

// Follows one handle from registration to its loss in a reset, then a second one, and reads
// everything back at the end. Records written before the reset are expected to survive it; the
// registration is not.
TEST_F(DavoraviSim, RecordsReadBackDecodedAlsoAfterAResetAndReRegistration)
{
    // Nobody else started the channel layer: the client does.
    ASSERT_EQ(1, start());
    uint32_t handle = registerInstallationFeeder();
    ASSERT_NE(0u, handle);
    EXPECT_EQ(0, logInstallation(handle, "guid-1", "Installed fw-1.0"));

    // Another user of the layer comes and goes; the client's channel stays.
    DlexInitialize(nullptr);
    // The layer is shared, so this must release only the second user's share. The text logged next
    // would fail if it closed the client's channel too.
    DlexTerminate();
    EXPECT_EQ(0, LogDavoraviText(handle, "plain text"));

    // The reset also shows on the open descriptor: the client resets its
    // channel, sends once more and hears that its handle is gone.
    Json::Value devices;
    devices["devices"] = true;
    // Reset before the simulated reset, so that the counts below cover only the client's reaction
    // to it.
    sim_->resetCounters();
    sim_->command("healthlog_reset", devices);
    DAVORAVI_FIELD_DESCRIPTOR probe = fieldDescriptor(1, kInstallCode, 0, kInstallationFields[0]);
    EXPECT_EQ(DAVORAVI_INVALID_HANDLE, DescribeDavoraviField(handle, DAVORAVI_DESCRIPTOR_SIZE, &probe));
    EXPECT_FALSE(sim_->openLog().empty()) << "the channel was opened anew";
    EXPECT_EQ(1u, healthLogSequences().size()) << "one request reached the service";
    // The lost handle is not renewed silently: each use keeps failing until the feeder is
    // registered again.
    EXPECT_EQ(DAVORAVI_INVALID_HANDLE, logInstallation(handle, "guid-2", "lost"));
    uint32_t again = registerInstallationFeeder();
    ASSERT_NE(0u, again);
    EXPECT_NE(handle, again);
    EXPECT_EQ(0, logInstallation(again, "guid-3", "Installed fw-2.0"));

    Json::Value hl = healthlog();
    const Json::Value& records = hl["records"];
    // "guid-1", the plain text and "guid-3"; the record refused with "guid-2" must not appear.
    ASSERT_EQ(3u, records.size()) << hl;
    EXPECT_EQ(kInstallCode, records[0]["code"].asUInt());
    EXPECT_EQ("Installation Flags", records[0]["fields"][0]["name"].asString());
    // The second byte of the flags field, the 3 that installationRecord() puts after the leading
    // 0.
    EXPECT_EQ(3, records[0]["fields"][0]["bytes"][1].asInt());
    EXPECT_EQ("guid-1", records[0]["fields"][1]["text"].asString());
    EXPECT_EQ("Installed fw-1.0", records[0]["fields"][2]["text"].asString());
    EXPECT_EQ("plain text", records[1]["strings"][0].asString());
    EXPECT_EQ(11u, records[1]["size"].asUInt()) << "the text and its NUL";
    EXPECT_EQ(again, records[2]["handle"].asUInt());
    EXPECT_EQ("guid-3", records[2]["fields"][1]["text"].asString());
    EXPECT_EQ("Installed fw-2.0", records[2]["fields"][2]["text"].asString());

    // Registering again leaves a single feeder, not two, while the descriptors of both
    // registrations are kept: 2 x (1 + 3) = 8.
    ASSERT_EQ(1u, hl["feeders"].size());
    EXPECT_EQ(kFeederFlags, hl["feeders"][0]["flags"].asUInt());
    EXPECT_EQ(8u, hl["descriptors"].size()) << "code and three fields, twice";
    EXPECT_EQ("KRT Component Installation Logs", hl["descriptors"][0]["name"].asString());
}

TEST_F(DavoraviSim, ADeviceErrorIsResetAndTheSameRequestSentOnceMore)
{
    ASSERT_EQ(1, start());
    uint32_t handle = registerInstallationFeeder();
    // The number of the last registration request; the log request that follows must carry the
    // next one.
    int lastSequence = healthLogSequences().back();
    sim_->resetCounters();
    Json::Value f;
    f["name"] = "write_errno";
    f["errno"] = "EIO";
    // A single failure, so the resend goes through and the caller sees success.
    f["count"] = 1;
    sim_->fault(f);
    EXPECT_EQ(0, logInstallation(handle, "guid-r", "after reset"));

    // The failed write ends at the device; the resend, on a new device, carries
    // the number the first try had.
    Json::Value counters = sim_->counters();
    // Summed over all devices because the resend goes out on a newly opened one: one failed write
    // and one good write make 2.
    int writes = 0;
    for (const auto& name : counters["devices"].getMemberNames())
        writes += counters["devices"][name]["writes"].asInt();
    EXPECT_EQ(2, writes) << counters;
    // One number only, and the very next one: the failed try never reached the service, and the
    // resend did not use up a second number.
    EXPECT_EQ(std::vector<int>{lastSequence + 1}, healthLogSequences()) << counters;
    Json::Value records = healthlog()["records"];
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("after reset", records[0]["fields"][2]["text"].asString());
}

// Takes one file through writing, seeking, reading, listing and deletion. Handles are positive,
// and -1 reports a missing file both on opening and when asking for its size.
TEST_F(DavoraviSim, TheFileStoreKeepsWhatTheClientWrote)
{
    ASSERT_EQ(1, start());
    EXPECT_EQ(-1, OpenDavoraviFile("absent.log", "r"));
    int fh = OpenDavoraviFile("notes.log", "w");
    ASSERT_GT(fh, 0);
    // The lines are 11 and 12 bytes long with their newlines, so seeking to 11 lands on the second
    // line and the read returns the remaining 12.
    const std::string text = "first line\nsecond line\n";
    EXPECT_EQ(static_cast<long>(text.size()),
              WriteDavoraviFile(static_cast<uint32_t>(fh), text.data(), static_cast<uint32_t>(text.size())));
    EXPECT_EQ(11L, SeekDavoraviFile(static_cast<uint32_t>(fh), 11, 0));
    // Zeroed so that the 12 bytes read are followed by a NUL and can be compared as a string.
    char buffer[64] = {};
    EXPECT_EQ(12L, ReadDavoraviFile(static_cast<uint32_t>(fh), buffer, sizeof buffer));
    EXPECT_EQ("second line\n", std::string(buffer));
    EXPECT_EQ(0, CloseDavoraviFile(static_cast<uint32_t>(fh)));
    EXPECT_EQ(static_cast<long>(text.size()), GetDavoraviFileSize("notes.log"));

    int dh = OpenDavoraviDir("/");
    ASSERT_GT(dh, 0);
    DAVORAVI_DIR_ENTRY entry;
    EXPECT_EQ(0, ReadDavoraviDir(static_cast<uint32_t>(dh), &entry));
    // Byte 7 of the entry holds the length of the name and byte 8 its first character, so no
    // terminator is needed.
    EXPECT_EQ("notes.log", std::string(reinterpret_cast<const char*>(entry.Bytes + 8), entry.Bytes[7]));
    // The one file is the whole listing: the next read must report the end, with no entries for
    // the directory itself.
    EXPECT_EQ(DAVORAVI_DIR_EXHAUSTED, ReadDavoraviDir(static_cast<uint32_t>(dh), &entry));
    EXPECT_EQ(0, CloseDavoraviDir(static_cast<uint32_t>(dh)));

    EXPECT_EQ(0, DeleteDavoraviFile("notes.log"));
    EXPECT_EQ(-1L, GetDavoraviFileSize("notes.log"));
    EXPECT_TRUE(healthlog()["files"].empty());
}

} // namespace
