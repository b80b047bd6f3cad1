/*
 * Pins down the storage rules of the strings, vectors and memory blocks, and the results of the
 * free helper functions. Much of it concerns who owns the bytes: text or memory can be linked
 * without a copy, shows a capacity of 0 then, and moves to a block of its own at the first real
 * change. Comparing pointers shows whether a copy was made, comparing contents shows that the
 * source stayed intact. The tables fix exact capacities, so a change to the growth rule has to
 * change them too.
 */
#include "ustl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ustl::better_string;
using ustl::npos;
typedef better_string<char> String;

// Tests compare this address, not the content, to tell the shared empty text from one that was
// allocated separately.
char* nullchar()
{
    return ustl::string_buffer<char>::nullstring();
}

TEST(UstlString, CapacitiesFollowTheGrowthSteps)
{
    EXPECT_EQ(31u, String(15).capacity());
    EXPECT_EQ(100u, String(100).capacity()); // exact above 64 bytes
    // With a wchar_t of 4 bytes, 3 characters and the NUL take 16 bytes. The next step is 32
    // bytes, or 8 characters, one of them the NUL.
    EXPECT_EQ(7u, better_string<wchar_t>(3).capacity());

    // Capacities leave out the NUL. A length of 15 needs 16 bytes, and the step lies strictly
    // above that: 32 bytes, so 31. From 64 bytes on the steps are powers of two: 63 characters
    // need 64 bytes, get 128 and report 127.
    struct Case
    {
        uint32_t length;
        uint32_t capacity;
    } cases[] = {{1, 15}, {14, 15}, {15, 31}, {30, 31}, {31, 47}, {47, 63}, {63, 127}, {100, 127}, {127, 255}};
    for (const Case& c : cases) {
        String s;
        s.resize(c.length);
        EXPECT_EQ(c.capacity, s.capacity()) << c.length;
        EXPECT_EQ(c.length, s.length());
        EXPECT_EQ('\0', s.c_str()[c.length]);
    }
}

TEST(UstlString, EmptyStringsShareOneNul)
{
    String a, b, copy(a);
    EXPECT_EQ(nullchar(), a.c_str());
    EXPECT_EQ(nullchar(), b.c_str());
    EXPECT_EQ(nullchar(), copy.c_str());
    EXPECT_EQ(nullchar(), String(static_cast<char*>(nullptr)).c_str());
    EXPECT_EQ(nullchar(), String("").c_str());

    String s("some text that is long enough");
    s.resize(20);
    EXPECT_GT(s.capacity(), 0u);
    // Shrinking to nothing gives up the block and returns to the shared NUL, so a pointer taken
    // from c_str() before is no longer valid.
    s.resize(0);
    EXPECT_EQ(0u, s.capacity());
    EXPECT_EQ(nullchar(), s.c_str());
    // A write through an empty string would change the text of all other empty strings; this would
    // notice it.
    EXPECT_EQ('\0', *nullchar());
}

TEST(UstlString, LinkedTextIsSharedUntilTheFirstChange)
{
    // A linked string only points at this array, so the array has to outlive the link.
    static const char text[] = "hello";
    String s(text);
    EXPECT_EQ(text, s.c_str());
    EXPECT_EQ(0u, s.capacity());

    // An empty text, a null, a count of 0, an empty string and an erase behind the end change
    // nothing, and so must not cause a copy.
    s.append("");
    s.append(static_cast<const char*>(nullptr));
    s.append("xyz", 0);
    s += String();
    s.erase(10, 5);
    EXPECT_EQ(text, s.c_str()) << "no-op changes keep the link";

    // Copying a linked string does not pass the link on: the copy gets its own block.
    String copy(s);
    EXPECT_NE(text, copy.c_str());
    EXPECT_GT(copy.capacity(), 0u);

    s += " world";
    EXPECT_NE(text, s.c_str());
    EXPECT_EQ(String("hello world"), s);
    EXPECT_STREQ("hello", text);

    char writable[] = "buffer";
    String owned(writable);
    writable[0] = 'X';
    EXPECT_STREQ("buffer", owned.c_str()) << "a char* is copied";

    String erased(text);
    // Even a change that only shortens the text must copy it first, because the linked array is
    // constant.
    erased.erase(1, 3);
    EXPECT_STREQ("ho", erased.c_str());
    EXPECT_STREQ("hello", text);
}

TEST(UstlString, AppendEraseAndSlices)
{
    String s;
    s.append("abc").append(String("de"));
    s.append("f\0g", 3); // explicit counts carry any bytes
    EXPECT_EQ(8u, s.length());
    EXPECT_EQ(0, std::memcmp("abcdef\0g", s.c_str(), 8));
    // The source lies in the very buffer being extended, so append has to cope with a block that
    // may move or be overwritten.
    s.append(s.c_str(), 3); // from its own storage
    EXPECT_EQ(0, std::memcmp("abcdef\0gabc", s.c_str(), 11));

    String t("abcd");
    t.erase(10, 5);
    EXPECT_EQ(String("abcd"), t);
    t.erase(1, 2);
    EXPECT_EQ(String("ad"), t);
    // The count is cut to what is there. Erasing everything ends at the shared NUL, as resize(0)
    // does.
    t.erase(0, 100);
    EXPECT_EQ(0u, t.capacity());
    EXPECT_EQ(nullchar(), t.c_str());

    String sum = String("abc") + String("de");
    EXPECT_EQ(String("abcde"), sum);
    // The arguments are start and count. The count is clipped at the end, so start 4 of 6
    // characters with count 100 gives two, and a start behind the end gives an empty string.
    EXPECT_EQ(String("cd"), String(String("abcdef"), 2, 2));
    EXPECT_EQ(String("ef"), String(String("abcdef"), 4, 100));
    EXPECT_TRUE(String(String("abc"), 9, 1).empty());
    const char range[] = "range";
    EXPECT_EQ(String("ang"), String(range + 1, range + 4));
}

TEST(UstlString, ReplaceCountsAndResumesAfterTheInsert)
{
    // The search goes on behind the inserted text: "aaa" with "a" to "aa" makes three replacements
    // and ends at six characters instead of finding its own output again. An empty search text
    // matches nothing, and a null replacement deletes.
    struct Case
    {
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
        uint32_t count;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa", 3},
        {"hello", "", "x", "hello", 0},
        {"a.b.c", ".", "::", "a::b::c", 2},
        {"abcabc", "abc", "", "", 2},
        {"xyxy", "y", "z", "xzxz", 2},
        {"one two", "two", "three", "one three", 1},
        {"GET /x HTTP", "x", nullptr, "GET / HTTP", 1},
        {"none", "q", "z", "none", 0},
    };
    for (const Case& c : cases) {
        String s(c.text);
        EXPECT_EQ(c.count, s.Replace(c.find, c.replacement)) << c.text << " / " << c.find;
        EXPECT_STREQ(c.result, s.c_str()) << c.text << " / " << c.find;
    }

    static const char literal[] = "a-b";
    String linked(literal);
    linked.Replace("-", "+");
    EXPECT_STREQ("a-b", literal);
    EXPECT_STREQ("a+b", linked.c_str());
}

TEST(UstlString, SearchesAndNpos)
{
    // This is the largest 31-bit value, not the npos of std::string, so the two must not be mixed
    // in comparisons.
    EXPECT_EQ(0x7FFFFFFFu, npos);
    EXPECT_EQ(npos, String::npos);
    const String s("hello world");
    EXPECT_EQ(3u, s.find("lo"));
    EXPECT_EQ(npos, s.find("xyz"));
    // The only match starts at 3, before the start position of 4.
    EXPECT_EQ(npos, s.find("lo", 4));
    EXPECT_EQ(npos, s.find("d", 11));
    EXPECT_EQ(npos, s.find("world!", 0));
    EXPECT_EQ(npos, s.find(static_cast<const char*>(nullptr)));
    // The third argument is the length of the search text. A length of 0 finds nothing, where
    // std::string would report the start position.
    EXPECT_EQ(npos, s.find("lo", 0, 0));
    EXPECT_EQ(6u, s.find("world"));
    EXPECT_EQ(7u, s.find('o', 5));
    EXPECT_EQ(npos, s.find('o', 100));
    // The skip after a mismatch must not jump over a match.
    EXPECT_EQ(4u, String("abacabab").find("abab"));
    // Starts 0 and 1 each match two characters before they fail, and the real match at 2 overlaps
    // both.
    EXPECT_EQ(2u, String("aaaab").find("aab"));

    EXPECT_EQ(npos, String().find_last_of("a"));
    EXPECT_EQ(9u, s.find_last_of("lo"));
    // The argument is a set of characters, and the position is the last index looked at, itself
    // included. From 5 backwards the first 'l' or 'o' is at 4.
    EXPECT_EQ(4u, s.find_last_of("lo", 5));
    EXPECT_EQ(0u, s.find_last_of("h", 0));
    EXPECT_EQ(npos, s.find_last_of("xyz"));
    EXPECT_EQ(npos, s.find_last_of("lo", 5, 0));
}

TEST(UstlString, CompareIgnoringCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"abc", "ABC", 0},
                 {"ab", "ABC", -1},
                 {"ABC", "ab", 1},
                 {"abd", "ABC", 1},
                 {"", "", 0},
                 {"", "a", -1},
                 {"Content-Length", "content-length", 0}};
    for (const Case& c : cases) {
        int r = String(c.a).comparei(c.b);
        // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(0, better_string<wchar_t>(L"Abc").comparei(L"aBC"));
}

TEST(UstlString, FormatBuildsInTwoPasses)
{
    EXPECT_STREQ("x-42", String::Format("%s-%d", "x", 42).c_str());
    EXPECT_TRUE(String::Format("%s", "").empty());
    std::string longText(300, 'q');
    String big = String::WUFormatA("[%s]", longText.c_str());
    EXPECT_EQ("[" + longText + "]", std::string(big.c_str()));
    // The text has 302 characters, so at least 303 are expected.
    EXPECT_GE(big.capacity(), big.length() + 1);
}

TEST(UstlString, WideAssign)
{
    better_string<wchar_t> w;
    w.assign(L"wide");
    EXPECT_EQ(4u, w.length());
    EXPECT_STREQ(L"wide", w.c_str());
    w.assign(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(ustl::string_buffer<wchar_t>::nullstring(), w.c_str());
}

TEST(UstlFree, BitStrings)
{
    // Preset to all ones, so that bits the text does not mention are seen to be cleared.
    uint32_t values[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    // The last character is bit 0: '0' clears bit 0, 'x' sets bit 1 and '1' sets bit 2, which
    // makes 6.
    ustl::convert_from_bitstring(String("1x0"), values, 2);
    EXPECT_EQ(6u, values[0]); // "0" clears, anything else sets, missing bits clear
    EXPECT_EQ(0u, values[1]);

    uint32_t bits[2] = {0x5, 0x1};
    // The length of the string decides how many bits are written, here 40 of 64. Bit 32, the
    // lowest of the second word, lands at index 39 - 32 = 7.
    String s("........................................"); // 40 characters
    ustl::convert_to_bitstring(bits, 2, s);
    EXPECT_EQ(std::string("0000000100000000000000000000000000000101"), s.c_str());
}

TEST(UstlFree, NextPow2AndRotation)
{
    // The result lies strictly above the input, so 16 gives 32. Nothing above 0x80000000 fits 32
    // bits, and the largest value stands in.
    struct Case
    {
        uint32_t in, out;
    } cases[] = {{0, 1}, {1, 2}, {15, 16}, {16, 32}, {17, 32}, {0x7FFFFFFF, 0x80000000}, {0x80000000, 0xFFFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(c.out, ustl::NextPow2(c.in)) << c.in;

    char small[] = "abcdefg";
    // The part from the middle pointer on moves to the front. The first call has the shorter part
    // in front, the second, which starts from the result of the first, has it at the back.
    ustl::rotate_fast(small, small + 2, small + 7);
    EXPECT_STREQ("cdefgab", small);
    ustl::rotate_fast(small, small + 6, small + 7);
    EXPECT_STREQ("bcdefga", small);

    std::string big(1000, 'a');
    big.replace(400, 600, 600, 'b'); // both parts larger than any stack buffer
    ustl::rotate_fast(&big[0], &big[400], &big[0] + 1000);
    EXPECT_EQ(std::string(600, 'b') + std::string(400, 'a'), big);

    char word[] = "stressed";
    ustl::reverse(word, word + 8);
    EXPECT_STREQ("desserts", word);
}

TEST(UstlMemblock, GrowthRuleAndOwnership)
{
    // The rows fit two steps. Without exact, the request first rises to the power of two strictly
    // above it; then a value below 64 rises to the next multiple of 16 strictly above. So 16
    // becomes 32 and then 48, while 33 becomes 64 and stays. Exact skips the first step: 32 gives
    // 48, but 64 and 100 stay as they are.
    struct Case
    {
        uint64_t request;
        bool exact;
        uint64_t capacity;
    } cases[] = {{5, false, 16}, {5, true, 16},  {16, false, 48}, {31, true, 32},    {32, true, 48},
                 {64, true, 64}, {40, true, 48}, {33, false, 64}, {100, false, 128}, {100, true, 100}};
    for (const Case& c : cases) {
        ustl::memblock b;
        b.reserve(c.request, c.exact);
        EXPECT_EQ(c.capacity, b.capacity()) << c.request << (c.exact ? " exact" : "");
        EXPECT_EQ(0u, b.size());
    }

    ustl::memblock empty;
    EXPECT_EQ(nullptr, empty.cdata());
    EXPECT_EQ(0u, empty.capacity());
    // A null pointer with a non-zero size is treated like a failed allocation.
    EXPECT_THROW(ustl::cmemlink(nullptr, 4), std::bad_alloc);

    char foreign[] = "view";
    ustl::memblock view;
    view.link(foreign, 4);
    EXPECT_EQ(0u, view.capacity());
    EXPECT_EQ(foreign, view.cdata());
    // Inserting into linked memory copies it to an own block first, then opens a gap of two bytes
    // at offset 2, which the memcpy below fills.
    view.insert(view.begin() + 2, 2);
    EXPECT_NE(foreign, view.cdata());
    EXPECT_EQ(6u, view.size());
    std::memcpy(view.begin() + 2, "--", 2);
    EXPECT_EQ(0, std::memcmp("vi--ew", view.cdata(), 6));
    EXPECT_STREQ("view", foreign);
    view.erase(view.begin(), 2);
    EXPECT_EQ(0, std::memcmp("--ew", view.cdata(), 4));
    // Shrinking goes to the exact size, without the rounding that reserve applies to small blocks.
    view.shrink_to_fit();
    EXPECT_EQ(4u, view.capacity());
    view.resize(0);
    view.shrink_to_fit();
    EXPECT_EQ(0u, view.capacity());
    EXPECT_EQ(nullptr, view.cdata());

    ustl::memblock managed;
    // manage takes the block over at the given size without rounding. It must come from umalloc,
    // since the memblock now owns it.
    managed.manage(std::memcpy(umalloc(3), "abc", 3), 3);
    EXPECT_EQ(3u, managed.capacity());
    ustl::memblock copy(managed);
    EXPECT_NE(managed.cdata(), copy.cdata());
    EXPECT_EQ(0, std::memcmp("abc", copy.cdata(), 3));
}

TEST(UstlContainers, ExhaustionThrows)
{
    String s("linked");
    // Adding the NUL to this count in 32 bits would wrap to 0. The failed call must also leave the
    // string as it was.
    EXPECT_THROW(s.reserve(0xFFFFFFFF), std::bad_alloc);
    EXPECT_STREQ("linked", s.c_str());
    ustl::memblock block;
    EXPECT_THROW(block.reserve(UINT64_MAX / 4), std::bad_alloc);
    EXPECT_EQ(0u, block.capacity());
    ustl::vector<String> v;
    // At 16 bytes an element this is about 2^62 bytes: the product does not wrap, but no heap can
    // supply it.
    EXPECT_THROW(v.resize(UINT64_MAX / 64), std::bad_alloc);
    EXPECT_TRUE(v.empty());
}

// Records the order in which elements are destroyed.
std::vector<int> g_destroyed;
// Each destruction is recorded, including those of temporaries and of copies left behind when a
// vector moves its elements.
struct Tracked
{
    int id;
    explicit Tracked(int i = 0) : id(i) {}
    Tracked(const Tracked&) = default;
    ~Tracked() { g_destroyed.push_back(id); }
};

TEST(UstlVector, ElementsLiveInOneGrowingBlock)
{
    ustl::vector<String> lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(String::Format("line %d", i));
    ASSERT_EQ(40u, lines.size());
    static_assert(sizeof(String) == 16, "length, capacity, text");
    EXPECT_EQ(64u, lines.capacity()); // 640 bytes grow to the power of two above
    EXPECT_STREQ("line 39", lines.back().c_str());
    lines.push_back(lines[0]); // from its own storage
    EXPECT_STREQ("line 0", lines.back().c_str());

    ustl::vector<String> copy(lines);
    copy[0].append("!");
    EXPECT_STREQ("line 0", lines[0].c_str());
    lines.erase(lines.begin() + 1, lines.begin() + 40);
    ASSERT_EQ(2u, lines.size());
    lines.insert(lines.begin(), String("first"));
    EXPECT_STREQ("first", lines[0].c_str());
    EXPECT_STREQ("line 0", lines[1].c_str());

    ustl::vector<char> bytes;
    bytes.push_back('x');
    bytes.resize(10);
    EXPECT_EQ('x', bytes[0]);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(0, bytes[i]);
    const char letters[] = "abcdefghij";
    bytes.assign(letters, letters + 10);
    bytes.resize(3);
    bytes.resize(10); // within the capacity: the old bytes must not show through
    EXPECT_EQ(0, std::memcmp("abc\0\0\0\0\0\0\0", bytes.data(), 10));

    typedef ustl::pair<String, String> Header;
    ustl::vector<Header> headers;
    headers.push_back(Header("Content-Type", "application/json"));
    EXPECT_EQ(0, headers[0].first.comparei("content-type"));
}

TEST(UstlVector, ATextTakesOverTheTailOfAVectorsStorage)
{
    const char reply[] = "HTTP/1.1 200 OK\r\n\r\n{\"a\":1}";
    const unsigned char* first = reinterpret_cast<const unsigned char*>(reply);
    // The NUL of the literal is left out, so the text made from these bytes has to supply its own
    // terminator.
    ustl::vector<unsigned char> bytes(first, first + sizeof reply - 1);
    const void* storage = bytes.data();
    String body;
    // The status line has 15 characters and the two line ends 4, so the body starts at 19 and has
    // 26 - 19 = 7 bytes. It is moved to the start of the block, which is why the pointers are
    // equal below.
    body.assign_tail(bytes.release_storage(), 19);
    EXPECT_TRUE(bytes.empty());
    EXPECT_STREQ("{\"a\":1}", body.c_str());
    EXPECT_EQ(7u, body.length());
    EXPECT_EQ(storage, static_cast<const void*>(body.c_str())); // taken over, not copied
    body.append("!");                                           // owned: it grows like any text
    EXPECT_STREQ("{\"a\":1}!", body.c_str());

    ustl::memblock foreign;
    foreign.link(reply, sizeof reply - 1);
    String copied;
    // A linked block is not owned and cannot be taken over, so the tail is copied.
    copied.assign_tail(std::move(foreign), 19);
    EXPECT_STREQ("{\"a\":1}", copied.c_str());
    EXPECT_NE(static_cast<const void*>(reply + 19), static_cast<const void*>(copied.c_str()));
}

TEST(UstlVector, DestroysEveryElementInOrder)
{
    g_destroyed.clear();
    {
        ustl::vector<Tracked> v;
        for (int i = 1; i <= 3; ++i)
            v.emplace_back(i);
        // Without this, temporaries and elements moved during growth would appear in the record
        // before the three final entries.
        g_destroyed.clear(); // forget the temporaries
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3}), g_destroyed);
}

} // namespace
