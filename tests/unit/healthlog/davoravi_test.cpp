// The health-log client over the real channel layer on a fake device: the
// bytes of each request, the argument checks, how replies are read, the one
// reset and resend, start and end counting with the client's own reference
// on the channel layer. Each test runs in its own process, so the first
// request of a test carries sequence 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "davoravi.h"
#include "debugprintimpl.h"
#include "dlexapi.h"
#include "fake_world.h"

namespace {

// 1008 leaves 976 bytes after the 32 bytes that precede the data of a log request, which is why
// 976 is the largest size in the tests below.
constexpr size_t kRequestSize = 1008;
// File data starts at offset 80 of a reply, so 592 leaves room for 512 bytes, the most that one
// file read asks for.
constexpr size_t kReplySize = 592;

// Stores V with its lowest byte first, whatever the byte order of the host: 0x11223344 becomes 44
// 33 22 11. There is no bounds check, so OFF + 4 must not exceed the size of B.
void Put32(Bytes& b, size_t off, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The next request gets a 592-byte reply with RESULT at 8; FILL sets more.
void Answer(int32_t result, std::function<void(Bytes&)> fill = nullptr)
{
    // The responder runs later, when the request arrives, so it captures RESULT and FILL by value.
    // Queue one answer before each request that is to succeed.
    fakeci::world().responders.push_back([result, fill](const Bytes& request) {
        // The reply repeats the sequence of the request it answers, so it has to be built here,
        // once the request is known, and not when Answer is called.
        Bytes reply = MakePacket(kReplySize, SequenceOf(request), 0);
        reply[6] = 0x11;
        Put32(reply, 8, static_cast<uint32_t>(result));
        // FILL runs last, so it can set further words and could also replace the result word.
        if (fill)
            fill(reply);
        return std::vector<Bytes>{reply};
    });
}

// What a request must hold: the header, group and operation, the fields
// given, and zeros everywhere else.
struct Expected
{
    // Starts from 1008 zero bytes, so a byte the client sets without the row naming it shows up as
    // a difference. The sequence in bytes 2 and 3 stays zero, and the layout test blanks it in the
    // real request before comparing.
    Expected(uint32_t group, uint32_t op) : bytes(kRequestSize, 0)
    {
        // The size goes in as two bytes, low one first: 1008 is 0x3F0, so bytes 0 and 1 hold F0
        // 03.
        bytes[0] = kRequestSize & 0xFF;
        bytes[1] = kRequestSize >> 8;
        bytes[6] = 0x11;
        Put32(bytes, 8, group);
        Put32(bytes, 12, op);
    }
    // Returns the object itself so that a table row can chain its fields in one expression.
    Expected& u32(size_t off, uint32_t v)
    {
        Put32(bytes, off, v);
        return *this;
    }
    // Copies the characters without a terminator; the NUL the client is expected to send is the
    // zero already there. The caller keeps OFF plus the length within 1008: the longest use, 976
    // bytes at 32, ends exactly at the end.
    Expected& raw(size_t off, const std::string& s)
    {
        std::memcpy(bytes.data() + off, s.data(), s.size());
        return *this;
    }
    Bytes bytes;
};

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

// Neighbouring characters differ and the run repeats after 26, so a field that is cut at the wrong
// place or shifted by a few bytes no longer compares equal, which a run of one letter could hide.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 26);
    return s;
}

// Puts the fakes back to their initial state before a test and balances the library starts after
// it. Tests go through Start and Stop so that the fixture knows how many ends are still owed.
class Davoravi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fakeci::Reset();
        fakesec::Reset();
        vclock::Reset();
    }

    // Runs even when an ASSERT left the test early, so starts that were not ended by then are
    // ended here.
    void TearDown() override
    {
        for (; started_ > 0; --started_)
            TerminateDavoraviLibrary();
    }

    // Counts before calling, so a start that returns 0 is matched by an end too. An end too many
    // does no harm: the library's count stays at 0, as
    // StartsAreCountedAndTheLastEndClosesTheChannel checks.
    int Start()
    {
        ++started_;
        return InitializeDavoraviLibrary();
    }
    // Lowers the count first, so TearDown does not end the same start a second time.
    void Stop()
    {
        --started_;
        TerminateDavoraviLibrary();
    }

    // Requests the device saw, without the ones before.
    std::vector<Bytes> Requests()
    {
        // Copies the bytes in the order they were written. A test that wants just its latest
        // requests clears the write log beforehand.
        std::vector<Bytes> out;
        for (const auto& w : fakeci::world().writes)
            out.push_back(w.bytes);
        return out;
    }

    // A started client whose channel is open, with the logs cleared.
    void Ready()
    {
        // The ASSERT macros return without a value, so this helper has to be void.
        ASSERT_EQ(1, Start());
        Answer(0);
        // A harmless request that proves the channel works and uses up the answer queued for it,
        // leaving no reply behind for the test proper.
        ASSERT_EQ(0, UnregisterDavoraviFeeder(1));
        fakeci::world().writes.clear();
        // Clearing the opened devices lets a later test read a count of 1 as one opening by a
        // reset, and an empty list as no reset.
        fakeci::world().openedDevices.clear();
    }

    // Starts made through Start and not yet ended through Stop.
    int started_ = 0;
};

// One operation and the exact request it must produce. The value the call returns is not looked at
// in this table.
struct LayoutCase
{
    const char* what;
    // Returns long so that operations with int and long results fit one table.
    std::function<long()> call;
    Expected expected;
};

TEST_F(Davoravi, EveryOperationSendsItsFieldsAndZerosElsewhere)
{
    // The channel is opened beforehand, so the row's own request is the one thing in the write
    // log.
    Ready();
    // Names of 40 characters are sent as 31. At offset 16 they fill bytes 16 to 46, byte 47 stays
    // zero as the terminator, and the next field begins at 48.
    const std::string name40 = Pattern(40);
    const std::string desc96 = Pattern(96);
    const std::string desc192 = Pattern(192);
    // The largest data that fits: 32 + 976 = 1008.
    const std::string data976 = Pattern(976);
    // The text goes out with its NUL, so 975 characters make the full 976 bytes.
    const std::string text975 = Repeat('t', 975);
    // More than the 512 bytes one write request carries, so the row shows that the surplus is left
    // out and that the size field says 512.
    const std::string write1000 = Pattern(1000);
    // Longer than the 31 characters kept of a file name, to show that this cut does not apply to
    // directory names.
    const std::string dir50 = Repeat('d', 50);
    const uint32_t filter[2] = {0x11223344, 7};
    char buffer[4096];
    DAVORAVI_DIR_ENTRY entry;

    // The lambdas refer to the strings and buffers above, which have to live until the loop has
    // run. In the array row the flags are combined: 0x1 with 0x08000000 gives 0x08000001. In the
    // seek row 0x100000010 loses its upper half and leaves 0x10.
    std::vector<LayoutCase> cases = {
        {"allocate", [] { return AllocateDavoraviClass("KRT"); }, Expected(2, 13).raw(20, "KRT")},
        {"register cuts the name to 31",
         [&] {
             uint32_t h;
             return RegisterDavoraviFeeder(name40.c_str(), 7, 0x2000000, 976, &h);
         },
         Expected(2, 1).raw(16, name40.substr(0, 31)).u32(48, 7).u32(52, 0x2000000).u32(56, 976)},
        {"array feeder adds its flag",
         [] {
             uint32_t h;
             return RegisterDavoraviArrayFeeder("ARR", 255, 0x1, 16, 4, &h);
         },
         Expected(2, 1).raw(16, "ARR").u32(48, 255).u32(52, 0x08000001).u32(56, 16).u32(60, 4)},
        {"unregister", [] { return UnregisterDavoraviFeeder(0xABCD); }, Expected(2, 2).u32(16, 0xABCD)},
        {"set code", [] { return SetDavoraviFeederCode(9, 255); }, Expected(2, 3).u32(16, 9).u32(20, 2).u32(28, 255)},
        {"describe class", [&] { return DescribeDavoraviClass(9, 96, desc96.data()); },
         Expected(2, 4).u32(16, 9).u32(20, 1).u32(24, 96).raw(28, desc96)},
        {"describe code", [&] { return DescribeDavoraviCode(9, 96, desc96.data()); },
         Expected(2, 4).u32(16, 9).u32(20, 2).u32(24, 96).raw(28, desc96)},
        {"describe fields", [&] { return DescribeDavoraviField(9, 192, desc192.data()); },
         Expected(2, 4).u32(16, 9).u32(20, 3).u32(24, 192).raw(28, desc192)},
        {"filter", [&] { return SetDavoraviFilter(9, 3, 2, filter); },
         Expected(2, 5).u32(16, 9).u32(20, 3).u32(24, 2).u32(28, 0x11223344).u32(32, 7)},
        {"log data at the largest size", [&] { return LogDavoraviData(9, data976.data(), 976); },
         Expected(2, 6).u32(16, 9).u32(20, 976).raw(32, data976)},
        {"log empty data", [] { return LogDavoraviData(9, nullptr, 0); }, Expected(2, 6).u32(16, 9)},
        {"log text with its NUL", [&] { return LogDavoraviText(9, text975.c_str()); },
         Expected(2, 6).u32(16, 9).u32(20, 976).raw(32, text975)},
        {"log array", [] { return LogDavoraviDataArray(9, "ab", 2); },
         Expected(2, 7).u32(16, 9).u32(20, 2).raw(32, "ab")},
        {"log field", [] { return LogDavoraviDataField(9, 3, 4, "ab", 2); },
         Expected(2, 8).u32(16, 9).u32(20, 2).u32(24, 3).u32(28, 4).raw(32, "ab")},
        {"log instance", [] { return LogDavoraviDataInstance(9, 3, "ab", 2); },
         Expected(2, 9).u32(16, 9).u32(20, 2).u32(24, 3).raw(32, "ab")},
        {"log static", [] { return LogDavoraviDataStatic(9, "ab", 2); },
         Expected(2, 11).u32(16, 9).u32(20, 2).raw(32, "ab")},
        {"open file cuts the mode to 7", [&] { return OpenDavoraviFile(name40.c_str(), "rwabcdefgh"); },
         Expected(1, 1).raw(24, name40.substr(0, 31)).raw(60, "rwabcde")},
        {"close file", [] { return CloseDavoraviFile(4); }, Expected(1, 2).u32(20, 4)},
        {"read file asks for 512 at most", [&] { return ReadDavoraviFile(4, buffer, 4096); },
         Expected(1, 3).u32(20, 4).u32(68, 512)},
        {"write file sends 512 at most", [&] { return WriteDavoraviFile(4, write1000.data(), 1000); },
         Expected(1, 4).u32(20, 4).u32(68, 512).raw(80, write1000.substr(0, 512))},
        {"seek sends the low 32 bits", [] { return SeekDavoraviFile(4, 0x100000010L, 2); },
         Expected(1, 5).u32(20, 4).u32(72, 0x10).u32(76, 2)},
        {"delete", [] { return DeleteDavoraviFile("old.log"); }, Expected(1, 6).raw(24, "old.log")},
        {"open dir sends 50 characters whole", [&] { return OpenDavoraviDir(dir50.c_str()); },
         Expected(1, 7).raw(16, dir50)},
        {"read dir", [&] { return ReadDavoraviDir(6, &entry); }, Expected(1, 8).u32(80, 6)},
        {"close dir", [] { return CloseDavoraviDir(6); }, Expected(1, 9).u32(80, 6)},
        {"change dir", [] { return ChangeDavoraviDir("logs"); }, Expected(1, 10).raw(16, "logs")},
        {"file size", [] { return GetDavoraviFileSize("a.log"); }, Expected(1, 11).raw(24, "a.log")},
        {"rewind dir", [] { return RewindDavoraviDir(6); }, Expected(1, 12).u32(80, 6)},
    };
    for (auto& c : cases) {
        // Without this, sent[0] would be the request of the first row throughout.
        fakeci::world().writes.clear();
        // All rows share this reply. Word 84 matters to ReadDavoraviDir, which takes 0 there as
        // the end of the directory.
        Answer(0, [](Bytes& r) { Put32(r, 84, 1); });
        c.call();
        std::vector<Bytes> sent = Requests();
        // Has to stop the test, since the next step reads the first element.
        ASSERT_EQ(1u, sent.size()) << c.what;
        Bytes got = sent[0];
        ASSERT_EQ(kRequestSize, got.size()) << c.what;
        got[2] = got[3] = 0; // the sequence is checked on its own
        EXPECT_EQ(c.expected.bytes, got) << c.what;
    }
}

// The log is checked once, after the loop: no row has an answer queued and none may have written
// anything.
TEST_F(Davoravi, RefusedArgumentsGiveMinusOneAndSendNothing)
{
    // A client that is not started also returns -1, so without an open channel the rows would pass
    // without reaching the argument checks.
    Ready();
    // With its NUL this is 977 bytes, one more than fits, while 975 characters are accepted.
    const std::string text976 = Repeat('t', 976);
    const std::string data(977, 'x');
    // 1056 is 11 times 96, so it passes as a whole number of 96-byte parts and is refused for its
    // length: from offset 28 it would end at 1084, beyond 1008. The size of 100 is the opposite
    // case, short enough but no multiple.
    const std::string d1056(1056, 'x');
    // One element is enough although a row claims 246, because the count is refused before the
    // list is sent. The bound follows from the layout: 28 + 245 * 4 = 1008, and one more would not
    // fit.
    const uint32_t filter[1] = {1};
    uint32_t h = 0;
    char buffer[16];
    DAVORAVI_DIR_ENTRY entry;
    // A row spoils one argument and leaves the rest acceptable, so -1 can be put down to that
    // argument. The row without data has size 1, since a null pointer with size 0 is a valid empty
    // record.
    std::vector<std::pair<const char*, std::function<long()>>> cases = {
        {"allocate without name", [] { return AllocateDavoraviClass(nullptr); }},
        {"register without name", [&] { return RegisterDavoraviFeeder(nullptr, 1, 0, 1, &h); }},
        {"register class 0", [&] { return RegisterDavoraviFeeder("K", 0, 0, 1, &h); }},
        {"register class 256", [&] { return RegisterDavoraviFeeder("K", 256, 0, 1, &h); }},
        {"register size 0", [&] { return RegisterDavoraviFeeder("K", 1, 0, 0, &h); }},
        {"register without handle", [] { return RegisterDavoraviFeeder("K", 1, 0, 1, nullptr); }},
        {"register with the array flag", [&] { return RegisterDavoraviFeeder("K", 1, 0x08000000, 1, &h); }},
        {"array count 0", [&] { return RegisterDavoraviArrayFeeder("K", 1, 0, 1, 0, &h); }},
        {"array size -1", [&] { return RegisterDavoraviArrayFeeder("K", 1, 0, -1, 2, &h); }},
        {"unregister 0", [] { return UnregisterDavoraviFeeder(0); }},
        {"code 256", [] { return SetDavoraviFeederCode(1, 256); }},
        {"code on handle 0", [] { return SetDavoraviFeederCode(0, 1); }},
        {"describe size 100", [&] { return DescribeDavoraviCode(1, 100, d1056.data()); }},
        {"describe size 1056", [&] { return DescribeDavoraviCode(1, 1056, d1056.data()); }},
        {"describe size 0", [&] { return DescribeDavoraviField(1, 0, d1056.data()); }},
        {"describe without list", [] { return DescribeDavoraviClass(1, 96, nullptr); }},
        {"describe handle 0", [&] { return DescribeDavoraviField(0, 96, d1056.data()); }},
        {"filter count 246", [&] { return SetDavoraviFilter(1, 0, 246, filter); }},
        {"filter count -1", [&] { return SetDavoraviFilter(1, 0, -1, filter); }},
        {"filter without list", [] { return SetDavoraviFilter(1, 0, 1, nullptr); }},
        {"log 977 bytes", [&] { return LogDavoraviData(1, data.data(), 977); }},
        {"log without data", [] { return LogDavoraviData(1, nullptr, 1); }},
        {"log handle 0", [] { return LogDavoraviDataStatic(0, "a", 1); }},
        {"text of 976", [&] { return LogDavoraviText(1, text976.c_str()); }},
        {"no text", [] { return LogDavoraviText(1, nullptr); }},
        {"instance -1", [] { return LogDavoraviDataInstance(1, -1, "a", 1); }},
        {"field -1", [] { return LogDavoraviDataField(1, 0, -1, "a", 1); }},
        {"open without mode", [] { return OpenDavoraviFile("a", nullptr); }},
        {"close file 0", [] { return CloseDavoraviFile(0); }},
        {"read length 0", [&] { return ReadDavoraviFile(1, buffer, 0); }},
        {"read without buffer", [] { return ReadDavoraviFile(1, nullptr, 4); }},
        {"write without data", [] { return WriteDavoraviFile(1, nullptr, 4); }},
        {"seek origin 3", [] { return SeekDavoraviFile(1, 0, 3); }},
        {"delete without name", [] { return DeleteDavoraviFile(nullptr); }},
        {"size without name", [] { return GetDavoraviFileSize(nullptr); }},
        {"open dir without name", [] { return OpenDavoraviDir(nullptr); }},
        {"read dir without entry", [] { return ReadDavoraviDir(1, nullptr); }},
        {"read dir 0", [&] { return ReadDavoraviDir(0, &entry); }},
        {"rewind dir 0", [] { return RewindDavoraviDir(0); }},
        {"close dir 0", [] { return CloseDavoraviDir(0); }},
        {"change dir without name", [] { return ChangeDavoraviDir(nullptr); }},
    };
    for (auto& [what, call] : cases)
        EXPECT_EQ(-1, call()) << what;
    EXPECT_TRUE(Requests().empty());
}

// Operations differ in which word of the reply they return and in whether the result word counts,
// so the cases pair a result with a field that would tell the two apart.
TEST_F(Davoravi, RepliesAreReadAsEachOperationSays)
{
    Ready();
    uint32_t handle = 0;
    // The new handle is read from word 12, while the call returns the result word.
    Answer(7, [](Bytes& r) { Put32(r, 12, 0x00010005); });
    EXPECT_EQ(7, RegisterDavoraviFeeder("K", 1, 0, 1, &handle));
    EXPECT_EQ(0x00010005u, handle) << "stored whatever the result";

    // The file handle is in word 20 and counts only with result 0; with result 3 the same 44 must
    // not reach the caller.
    Answer(3, [](Bytes& r) { Put32(r, 20, 44); });
    EXPECT_EQ(-1, OpenDavoraviFile("a", "r")) << "a handle beside a failure";
    Answer(0, [](Bytes& r) { Put32(r, 20, 44); });
    EXPECT_EQ(44, OpenDavoraviFile("a", "r"));

    // The reply claims more than was asked for: the copy stops at the ask.
    char buffer[8];
    // The dots make a write beyond the requested length visible.
    std::memset(buffer, '.', sizeof buffer);
    Answer(0, [](Bytes& r) {
        // Word 16 is the count the device claims, here 512 against a request for 4. The call must
        // return 4 and leave the last four dots alone.
        Put32(r, 16, 512);
        std::memcpy(r.data() + 80, "0123456789", 10);
    });
    EXPECT_EQ(4, ReadDavoraviFile(1, buffer, 4));
    EXPECT_EQ(std::string("0123...."), std::string(buffer, 8));

    // The value passes through an unsigned word as 0xFFFFFFEA and has to come back as a negative
    // long, not as a large positive one.
    Answer(-22);
    EXPECT_EQ(-22L, SeekDavoraviFile(1, 5, 0));
    // The size is in word 68 and is ignored beside a failure: the caller gets -1, not 3 and not
    // 100.
    Answer(3, [](Bytes& r) { Put32(r, 68, 100); });
    EXPECT_EQ(-1L, GetDavoraviFileSize("a"));
    Answer(0, [](Bytes& r) { Put32(r, 68, 100); });
    EXPECT_EQ(100L, GetDavoraviFileSize("a"));

    // An exhausted directory gives -3 and still fills the entry.
    DAVORAVI_DIR_ENTRY entry;
    // Word 84 is left at 0, which means no further entry. The entry begins at byte 88 of the
    // reply, so byte 95 lands in Bytes[7] and the name at 96 in Bytes + 8.
    Answer(0, [](Bytes& r) {
        r[88 + 7] = 3;
        std::memcpy(r.data() + 96, "end", 3);
    });
    EXPECT_EQ(-3, ReadDavoraviDir(2, &entry));
    EXPECT_EQ(3, entry.Bytes[7]);
    EXPECT_EQ(0, std::memcmp(entry.Bytes + 8, "end", 3));
    // With word 84 at 1 the same call returns 0.
    Answer(0, [](Bytes& r) { Put32(r, 84, 1); });
    EXPECT_EQ(0, ReadDavoraviDir(2, &entry));

    // The directory handle is in word 80, and 12 is returned although the result says 9.
    Answer(9, [](Bytes& r) { Put32(r, 80, 12); });
    EXPECT_EQ(12, OpenDavoraviDir("logs")) << "the result word is not consulted";
    Answer(9);
    EXPECT_EQ(0, CloseDavoraviDir(12)) << "the reply is not read";
    Answer(5);
    EXPECT_EQ(5, DescribeDavoraviField(1, 96, Repeat('f', 96).data()));
}

// Sends requests until the 16-bit sequence has wrapped once, comparing each with the one before.
TEST_F(Davoravi, TheSequenceStartsAtOneAndWraps)
{
    ASSERT_EQ(1, Start());
    Answer(0);
    ASSERT_EQ(0, UnregisterDavoraviFeeder(1));
    ASSERT_EQ(1u, Requests().size());
    // Later values are measured from this one, so the test also holds in a process where other
    // tests have already sent requests.
    const int first = SequenceOf(Requests()[0]);
    // The counter is process-wide: its first value shows only when this test
    // runs alone in its process (as ctest runs it).
    if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(1, first);
    }
    int previous = first;
    for (int i = first + 1; i <= 65536; ++i) {
        // Keeps the log at one entry, so Requests() does not copy an ever longer list on each of
        // the many rounds.
        fakeci::world().writes.clear();
        Answer(0);
        ASSERT_EQ(0, UnregisterDavoraviFeeder(1)) << i;
        const int sequence = SequenceOf(Requests().back());
        ASSERT_EQ((previous + 1) & 0xFFFF, sequence) << i;
        previous = sequence;
    }
    EXPECT_EQ(0, previous) << "65535 is followed by 0";
}

// Follows one channel through four states: a failed send mended by a reset, two failures in a row,
// a reset that cannot succeed, and recovery. The steps depend on the state the previous one
// leaves.
TEST_F(Davoravi, AFailureThatNeedsAResetIsSentOnceMoreUnchanged)
{
    Ready();
    // One status is used up per send, so the first fails and the resend goes through. The failed
    // send is in the write log too, hence two entries below.
    fakeci::world().sendStatuses = {CI_STATUS_IO_ERROR};
    Answer(0); // for the resend
    EXPECT_EQ(0, LogDavoraviData(9, "x", 1));
    std::vector<Bytes> sent = Requests();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(sent[0], sent[1]) << "same bytes, same sequence";
    EXPECT_EQ(1u, fakeci::world().openedDevices.size()) << "the reset opened a device anew";

    // Failing again: no third try.
    fakeci::world().writes.clear();
    // Both the send and the resend fail, so no answer is queued: none would be used.
    fakeci::world().sendStatuses = {CI_STATUS_IO_ERROR, CI_STATUS_IO_ERROR};
    EXPECT_EQ(-1, LogDavoraviData(9, "x", 1));
    EXPECT_EQ(2u, Requests().size());

    // The channel stays marked; its reset fails: nothing goes out.
    fakeci::world().writes.clear();
    // With no device to open, the reset fails before the request is written, so the log stays
    // empty where the step above had two entries.
    fakeci::world().deviceCount = 0;
    EXPECT_EQ(-1, LogDavoraviData(9, "x", 1));
    EXPECT_TRUE(Requests().empty());

    // Devices back: the next request resets the channel and goes through.
    fakeci::world().deviceCount = 4;
    Answer(0);
    EXPECT_EQ(0, LogDavoraviData(9, "x", 1));
    // One write, not two: the pending reset comes before the send, so the first attempt already
    // succeeds.
    EXPECT_EQ(1u, Requests().size());
}

// A missing reply is told apart from a failed send: the request did go out, so it is neither
// repeated nor answered with a reset.
TEST_F(Davoravi, AFailureWithoutNeedOfResetIsNotResent)
{
    Ready();
    fakeci::SilenceNext();
    EXPECT_EQ(-1, LogDavoraviData(9, "x", 1));
    EXPECT_EQ(1u, Requests().size());
    // Ready emptied this list, so an entry here could come only from a reset.
    EXPECT_TRUE(fakeci::world().openedDevices.empty());
    Answer(0);
    EXPECT_EQ(0, LogDavoraviData(9, "x", 1)) << "the channel still serves";
}

// Starts with Start and not Ready, because the checks need the device counts from the very first
// opening.
TEST_F(Davoravi, StartsAreCountedAndTheLastEndClosesTheChannel)
{
    ASSERT_EQ(1, Start());
    ASSERT_EQ(1, Start());
    Answer(0);
    EXPECT_EQ(0, UnregisterDavoraviFeeder(1));
    // Brings the count from 2 to 1, so the channel has to survive.
    Stop();
    Answer(0);
    EXPECT_EQ(0, UnregisterDavoraviFeeder(1)) << "the matching end keeps the channel";
    EXPECT_EQ(1u, fakeci::world().openedDevices.size()) << "one channel for both starts";
    Stop();
    EXPECT_EQ(1u, fakeci::world().closedDevices.size());
    EXPECT_EQ(1, fakeci::world().terminateCalls) << "the client's reference on the layer went";
    // No answer is queued, as a stopped client refuses before sending.
    EXPECT_EQ(-1, UnregisterDavoraviFeeder(1)) << "stopped";

    // Called directly because Stop would take the fixture's own count to -1, and the Start below
    // would then be left without its end in TearDown.
    TerminateDavoraviLibrary(); // one more: the count stays at 0
    ASSERT_EQ(1, Start());
    EXPECT_EQ(2, fakeci::world().initCalls) << "a first start again, so the count was 0";
}

// Provokes a refused argument, a plain success and a reset, then looks for their lines in the log
// file. The order of the lines is not checked.
TEST_F(Davoravi, TheDebugLogShowsChecksResultsAndTheResetRoad)
{
    // An array and not a pointer to a literal, because mkstemp writes the final name into it.
    char path[] = "/tmp/davoravi-test-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed; the log opens the file by its path.
    close(fd);
    _DebugPrintInitialize(nullptr, path, nullptr);
    _DebugPrintSetMaxLevel(-1, 10);
    Ready();
    // The size alone gets this refused, so the one-character literal is not read beyond its end.
    // The call logs its arguments before the check, which is why both lines are expected.
    EXPECT_EQ(-1, LogDavoraviData(9, "x", 977));
    uint32_t handle = 0;
    Answer(0, [](Bytes& r) { Put32(r, 12, 0x00010005); });
    RegisterDavoraviFeeder("KRT", 3, 0x2000000, 976, &handle);
    // Makes the next request take the reset path, which has log lines of its own.
    fakeci::world().sendStatuses = {CI_STATUS_IO_ERROR};
    Answer(0);
    EXPECT_EQ(0, SetDavoraviFeederCode(handle, 4));
    // Ends logging before the file is read and removed.
    _DebugPrintTerminate();

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    // The first line stops after "0x" because the address that follows changes from run to run.
    for (const char* line : {
             "LogDavoraviData: Handle = 00000009, Instance = 0, Field = 0, Size = 977, pData = 0x",
             "LogDavoraviData: Invalid parameter\n",
             "RegisterDavoraviFeeder: Name = \"KRT\", Class = 3, Flags = 0x2000000, Size = 976\n",
             "RegisterDavoraviFeeder: Result = 0, Handle = 00010005\n",
             "SetDavoraviFeederCode: Handle = 00010005, Code = 4\n",
             "ExecuteDavoraviRequest: Attempting to reset channel\n",
             "ExecuteDavoraviRequest: DlexPacketExchange worked after reset\n",
             "SetDavoraviFeederCode: Result = 0\n",
         })
        EXPECT_NE(std::string::npos, text.str().find(line)) << line << "\n" << text.str();
}

// The client holds its own reference on the channel layer.
TEST_F(Davoravi, AStartBeforeAnyOtherUserOfTheLayerGetsAChannel)
{
    // Nothing in this test calls DlexInitialize, so the start itself has to bring the layer up.
    ASSERT_EQ(1, Start());
    Answer(0);
    EXPECT_EQ(0, LogDavoraviText(9, "first"));
}

TEST_F(Davoravi, AnotherUsersLastEndLeavesTheClientsChannelAlone)
{
    // Stands for another part of the process that uses the layer first and leaves while the client
    // is still running.
    DlexInitialize(nullptr);
    ASSERT_EQ(1, Start());
    Answer(0);
    EXPECT_EQ(0, LogDavoraviText(9, "before"));
    DlexTerminate(); // the other user is done
    Answer(0);
    EXPECT_EQ(0, LogDavoraviText(9, "after"));
    // Had the client relied on the other user's reference, the end above would have closed its
    // channel.
    EXPECT_TRUE(fakeci::world().closedDevices.empty());
    EXPECT_EQ(0, fakeci::world().terminateCalls);
    Stop();
    // The client's end gives up the last reference, and only now does the layer shut down.
    EXPECT_EQ(1, fakeci::world().terminateCalls);
}

// A later start must look for a missing channel even though an earlier one was already made and
// not ended.
TEST_F(Davoravi, AStartThatFindsNoChannelCreatesOne)
{
    // Creation fails once (the security component refuses the channel).
    fakesec::world().supportedAnswers = {1};
    // The refusal holds for one creation: nothing is put back before the second start, which
    // succeeds.
    fakesec::world().createResult = ENOMEM;
    EXPECT_EQ(0, Start());
    // The failed start left no channel, so the text is refused without a write.
    EXPECT_EQ(-1, LogDavoraviText(9, "lost"));
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(1, Start());
    Answer(0);
    EXPECT_EQ(0, LogDavoraviText(9, "kept"));
}

} // namespace
