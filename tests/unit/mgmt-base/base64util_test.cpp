/*
 * Checks the Base64 functions and the small text helpers against fixed results. The wrappers
 * encode() and decode() turn the returned buffers into std::string and release them with ufree(),
 * so that cases can be compared by value; a null result becomes the text "(null)". The Util tests
 * cover GUID texts, case and character conversions, and hex dumps.
 */
#include "base64.h"
#include "heaputil.h"
#include "util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string encode(const std::string& bytes, const char* prefix = nullptr)
{
    char* text = Base64Encode(bytes.data(), bytes.size(), prefix);
    std::string result = text ? text : "(null)";
    ufree(text);
    return result;
}

std::string decode(const std::string& text)
{
    // Starts with a wrong value, so a decoder that fails to set the size can't pass by luck.
    size_t size = 12345;
    void* bytes = Base64Decode(text.c_str(), text.size(), &size);
    if (bytes == nullptr)
        return "(null)";
    // Built from pointer and size, since decoded data may contain NUL bytes, as the case 00 FF 10
    // does.
    std::string result(static_cast<char*>(bytes), size);
    ufree(bytes);
    return result;
}

TEST(Base64, KnownValues)
{
    struct Case
    {
        std::string bytes;
        std::string text;
    } cases[] = {{"abc", "YWJj"},
                 {"a", "YQ=="},
                 {"ab", "YWI="},
                 {std::string("\0\xff\x10", 3), "AP8Q"},
                 {"user:pass word", "dXNlcjpwYXNzIHdvcmQ="}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, encode(c.bytes));
        EXPECT_EQ(c.bytes, decode(c.text));
    }
    EXPECT_EQ("Basic YWJj", encode("abc", "Basic "));
    // No input gives null rather than an empty text.
    EXPECT_EQ(nullptr, Base64Encode("abc", 0, nullptr));
    EXPECT_EQ("abcabc", decode("YWJj\r\nYWJj\n"));
    // A line break may fall inside a group of four, and a blank may stand before the final line
    // break. A blank within a line is refused, see "YW Jj" below.
    EXPECT_EQ("abc", decode("YW\nJj \n"));
}

TEST(Base64, RejectedTexts)
{
    // Texts that do not fill whole groups of four: unpadded, cut short or
    // over-padded; also across a line break.
    for (const char* text : {"", "YW*j", "YW Jj", "Y===", "YQ==YQ==", "====", "W", "YW", "YWI", "YWJjZA",
                             "YWJjZA=", "YWJ==", "YWJj\nZA", "YWJjZ"}) {
        EXPECT_EQ("(null)", decode(text)) << text;
    }
    EXPECT_EQ(nullptr, Base64Decode(nullptr, 4, nullptr));
}

TEST(Util, GuidTexts)
{
    const _GUID guid = {0x0123abcd, 0x4567, 0x89ef, {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10}};
    ustl::better_string<char> braced = zksrv::GUIDtoCStrA(&guid, true);
    EXPECT_STREQ("{0123abcd-4567-89ef-fedc-ba9876543210}", braced.c_str());
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(38u, braced.length());
    EXPECT_STREQ("0123abcd-4567-89ef-fedc-ba9876543210", zksrv::GUIDtoCStrA(&guid, false).c_str());
    EXPECT_STREQ(L"{0123abcd-4567-89ef-fedc-ba9876543210}", zksrv::GUIDtoCStrW(&guid, true).c_str());

    // Ten bytes hold nine characters and the closing NUL, so the text is cut after the first
    // hyphen. The return value is the caller's own buffer.
    char shortBuffer[10];
    EXPECT_EQ(shortBuffer, zksrv::GUIDtoStringA(&guid, shortBuffer, sizeof shortBuffer, false));
    EXPECT_STREQ("0123abcd-", shortBuffer);
}

TEST(Util, TextConversions)
{
    // An array, not a pointer to a literal, because the conversion changes the text in place.
    char narrow[] = "Get /Path";
    EXPECT_STREQ("GET /PATH", strupr(narrow));
    EXPECT_STREQ("get /path", strlwr(narrow));
    wchar_t wide[] = L"MiXed";
    EXPECT_STREQ(L"MIXED", wcsupr(wide));
    EXPECT_STREQ(L"mixed", wcslwr(wide));

    char* copy = ASCIItoTSTR("text");
    EXPECT_STREQ("text", copy);
    ufree(copy);
    copy = UTF8toTSTR("utf");
    EXPECT_STREQ("utf", copy);
    ufree(copy);
    EXPECT_TRUE(zksrv::UTF8toCStrW("anything").empty());
}

TEST(Util, HexDumpLines)
{
    unsigned char bytes[18];
    for (int i = 0; i < 18; ++i)
        bytes[i] = static_cast<unsigned char>(0x41 + i * 11);
    auto lines = zksrv::HexDump(bytes, sizeof bytes);
    ASSERT_EQ(2u, lines.size());
    EXPECT_STREQ("0000:  41 4C 57 62 6D 78 83 8E-99 A4 AF BA C5 D0 DB E6  ALWbmx..........", lines[0].c_str());
    // Fourteen missing bytes take three columns each, and two blanks separate the text: 14 * 3 + 2
    // = 44.
    EXPECT_EQ("0010:  F1 FC" + std::string(44, ' ') + ".." + std::string(14, ' '), lines[1].c_str());

    auto addressed = zksrv::HexDump(bytes, sizeof bytes, 0x1000, "%08llX | ");
    ASSERT_EQ(2u, addressed.size());
    // The second line starts 16 bytes on, so its address is 0x1000 + 0x10.
    EXPECT_EQ(0u, addressed[1].find("00001010 |  F1"));
    EXPECT_TRUE(zksrv::HexDump(bytes, 0).empty());
    EXPECT_TRUE(zksrv::HexDump(bytes, -5).empty());
}

} // namespace
