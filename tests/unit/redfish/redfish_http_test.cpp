// Header list, request text and reply parser of the local transport.
#include <gtest/gtest.h>

#include <string>

#include "redfish.local.h"

using redfish::LocalTransport;

namespace {

// Copies by length, which the request test needs for the NUL inside its body.
std::string str(const zksrv::HttpText& t)
{
    return std::string(t.c_str(), t.length());
}

// Converts the reply text to the byte vector the parser takes, from a pointer range, so the final
// NUL of a C string is not included.
ustl::vector<unsigned char> bytes(const std::string& s)
{
    return ustl::vector<unsigned char>(reinterpret_cast<const unsigned char*>(s.data()),
                                       reinterpret_cast<const unsigned char*>(s.data()) + s.size());
}

// Turns the list into standard pairs, so one comparison checks order, name spelling, values and
// duplicates together.
std::vector<std::pair<std::string, std::string>> entries(const zksrv::HttpHeaders& h)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : h)
        out.emplace_back(str(e.first), str(e.second));
    return out;
}

// AddHeader finds names in any case and replaces the value where it stands: "content-TYPE" changes
// entry 0, which keeps the spelling "Content-Type". Cookie headers are the exception and get a
// further entry. append adds a second Accept without looking for the first. Leading blanks of a
// value are dropped.
TEST(HttpHeaders, AddHeaderReplacesInPlaceButAppendsCookies)
{
    zksrv::HttpHeaders h;
    h.AddHeader("Content-Type", "text/plain");
    h.AddHeader("Accept", "   */*");
    h.AddHeader("content-TYPE", "application/json");
    h.AddHeader("Set-Cookie", "a=1");
    h.AddHeader("set-cookie", "b=2");
    h.AddHeader("Cookie", "c=3");
    h.append("Accept", "x");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(entries(h), (std::vector<P>{{"Content-Type", "application/json"},
                                          {"Accept", "*/*"},
                                          {"Set-Cookie", "a=1"},
                                          {"set-cookie", "b=2"},
                                          {"Cookie", "c=3"},
                                          {"Accept", "x"}}));
    // With two Accept entries the first one is returned; a missing name gives an empty text.
    EXPECT_EQ(str(h.GetHeader("ACCEPT")), "*/*");
    EXPECT_EQ(str(h.GetHeader("Missing")), "");

    zksrv::HttpHeaders merged;
    merged.AddHeader("accept", "old");
    merged.MergeHeaders(&h);
    EXPECT_EQ(entries(merged).front(), (P{"accept", "x"}));
}

TEST(HttpRequestText, HoldsMethodInCapitalsHeadersInOrderAndBodyBytes)
{
    redfish::Request rq;
    rq.Method = zksrv::CopyText("patch");
    rq.URI = zksrv::CopyText("/redfish/v1/x?$expand=.");
    rq.Headers.AddHeader("A", "1");
    rq.Headers.AddHeader("B", "2");
    // The length 3 is needed because the text holds a NUL in the middle; for the same reason the
    // expectation below is put together in pieces.
    rq.Body = zksrv::CopyText("{\0}", 3);
    zksrv::HttpText text = LocalTransport::CreateHttpRequest(&rq);
    EXPECT_EQ(str(text), std::string("PATCH /redfish/v1/x?$expand=. HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n{") + '\0' + "}");
    // Reserved once, exactly as much as it can need.
    EXPECT_EQ(text.capacity(), rq.Method.length() + rq.URI.length() + 32 + 2 * (1 + 1 + 4) + 3);
}

// Status, text and body are expected for failing replies too, because the parser leaves what it
// had read before the fault.
struct ParseCase
{
    const char* name;
    std::string reply;
    int result;
    int status;
    std::string text;
    std::string body;
};

TEST(HttpReplyParser, Cases)
{
    // A wrong version stops before the code, so the status stays 0, while a code outside the range
    // is stored and then refused, leaving 2000 or 99. A missing blank line is accepted as an empty
    // body if headers were read, but a status line alone is not. Content-Length does not limit the
    // body: with a length of 1 the 5 bytes "abc\r\n" are kept.
    const ParseCase cases[] = {
        {"ok", "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n{\"x\":1}", 0, 200, "OK", "{\"x\":1}"},
        {"204 without body", "HTTP/1.1 204 No Content\r\nA: 1\r\n\r\n", 0, 204, "No Content", ""},
        {"status line alone", "HTTP/1.1 200 OK\r\n", -3, 200, "OK", ""},
        {"no status text", "HTTP/1.1 200\r\nA: 1\r\n\r\nb", 0, 200, "", "b"},
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\nA: 1\r\n\r\n", -3, 0, "", ""},
        {"lower-case version", "http/1.1 200 OK\r\nA: 1\r\n\r\n", -3, 0, "", ""},
        {"code out of range", "HTTP/1.1 2000 OK\r\nA: 1\r\n\r\n", -3, 2000, "", ""},
        {"code below 100", "HTTP/1.1 099 OK\r\nA: 1\r\n\r\n", -3, 99, "", ""},
        {"no empty line", "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2", 0, 200, "OK", ""},
        {"lone line feeds", "HTTP/1.1 404 Not Found\nA: 1\n\nmissing", 0, 404, "Not Found", "missing"},
        {"header without colon", "HTTP/1.1 200 OK\r\nA: 1\r\nbroken\r\n\r\n", -3, 200, "OK", ""},
        {"body kept raw", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nabc\r\n", 0, 200, "OK", "abc\r\n"},
        {"empty", "", -3, 0, "", ""},
    };
    for (const auto& c : cases) {
        redfish::Response r;
        // Status and header are filled in advance to show that the parser clears the response
        // first, even for an empty reply.
        r.StatusCode = 555;
        r.Headers.AddHeader("Stale", "1");
        EXPECT_EQ(LocalTransport::ParseHttpResponse(bytes(c.reply), &r), c.result) << c.name;
        EXPECT_EQ(r.StatusCode, c.status) << c.name;
        EXPECT_EQ(str(r.StatusText), c.text) << c.name;
        EXPECT_EQ(str(r.Body), c.body) << c.name;
        EXPECT_TRUE(str(r.Headers.GetHeader("Stale")).empty()) << c.name;
    }
}

// Parsed headers follow the AddHeader rule: "x: two" replaces the value of "X" in its place
// between the cookies. The blank after the colon is optional, as the Location line shows.
TEST(HttpReplyParser, KeepsBothCookiesAndTheLastOfOtherDuplicates)
{
    redfish::Response r;
    ASSERT_EQ(LocalTransport::ParseHttpResponse(
                  bytes("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX:  one\r\nSet-Cookie: b=2\r\nx: two\r\n"
                        "Location:https://h/p\r\n\r\n"),
                  &r),
              0);
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(
        entries(r.Headers),
        (std::vector<P>{{"Set-Cookie", "a=1"}, {"X", "two"}, {"Set-Cookie", "b=2"}, {"Location", "https://h/p"}}));
}

// Parsing ends at the line without a colon, so A, read before it, stays and B is never reached.
TEST(HttpReplyParser, HeadersReadBeforeAFaultStay)
{
    redfish::Response r;
    EXPECT_EQ(LocalTransport::ParseHttpResponse(bytes("HTTP/1.1 201 Created\r\nA: 1\r\nbad\r\nB: 2\r\n\r\n"), &r), -3);
    EXPECT_EQ(str(r.Headers.GetHeader("A")), "1");
    EXPECT_EQ(str(r.Headers.GetHeader("B")), "");
}

// The first table turns channel statuses into client codes, the second turns codes into texts;
// status 19 becomes -5, for example, which reads "Missing DLEX driver".
TEST(RedfishCodes, ChannelStatusesAndMessages)
{
    const std::pair<int, int> statuses[] = {{0, 0},   {8, -13}, {11, -13}, {16, -13}, {32, -13}, {110, -13},
                                            {13, -8}, {19, -5}, {84, -7},  {95, -7},  {22, -7}};
    for (const auto& [status, code] : statuses)
        EXPECT_EQ(redfish::RedfishErrorOfChannelStatus(status), code) << status;

    // The rows -14 and 1 lie just outside the known codes on either side and check the bounds of
    // the lookup.
    const std::pair<int, const char*> messages[] = {
        {0, "No error"},
        {-1, "General failure"},
        {-2, "Invalid parameter"},
        {-3, "Invalid data format"},
        {-4, "Request is not supported"},
        {-5, "Missing DLEX driver"},
        {-6, "Server name is invalid"},
        {-7, "Can't connect to remote server"},
        {-8, "Access denied"},
        {-9, "Must use certificate credentials"},
        {-10, "Must use Smart Card credentials"},
        {-11, "Not connected"},
        {-12, "HTTP server returned error status"},
        {-13, "I/O error"},
        {-14, "UNKNOWN"},
        {1, "UNKNOWN"},
    };
    // Compares the characters; EXPECT_EQ would compare the two pointers.
    for (const auto& [code, text] : messages)
        EXPECT_STREQ(redfish::GetErrorMessage(code), text) << code;
}

} // namespace
