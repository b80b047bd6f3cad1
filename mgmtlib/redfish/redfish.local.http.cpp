// The HTTP text of the local transport: writing requests, reading replies.
#include "debuglog.internal.h"
#include "redfish.local.h"
#include "util.h"

#include <stdlib.h>
#include <string.h>

namespace redfish {
namespace {

// The prefix ends with its blank, which makes nine characters. The four that follow are the three
// status digits and the separator after them.
const char* const STATUS_PREFIX = "HTTP/1.1 ";
const unsigned long STATUS_PREFIX_LENGTH = 9;
const unsigned long STATUS_CODE_LENGTH = 4;
const int LOWEST_STATUS = 100;
const int HIGHEST_STATUS = 999;
const uint32_t RESERVE_PER_HEADER = 4; // ": " and CRLF
const uint32_t RESERVE_REQUEST_LINE = 32;

void LogParse(int level, const char* text)
{
    if (_DebugPrintEnabled(level))
        _DebugPrint("redfish::LocalTransport::ParseHttpResponse: %s\n", text);
}

// Nothing is logged for an empty body.
void LogBodyLength(unsigned long length)
{
    if (length != 0 && _DebugPrintEnabled(LEVEL_DETAIL))
        _DebugPrint("redfish::LocalTransport::ParseHttpResponse: Body length = %lu bytes\n", length);
}

} // namespace

// Writes the request line, the headers in list order, a blank line and the body. No header is
// added here, so whatever the server needs, such as a body length, must already be in the request.
zksrv::HttpText LocalTransport::CreateHttpRequest(Request* request)
{
    // The size is summed up front so that the text need not grow while parts are appended.
    uint32_t size = request->Method.length() + request->URI.length() + RESERVE_REQUEST_LINE;
    for (const zksrv::HttpHeaders::Entry& entry : request->Headers)
        size += entry.first.length() + entry.second.length() + RESERVE_PER_HEADER;
    size += request->Body.length();

    // strupr changes text in place, so it works on a copy and the caller's request keeps its
    // spelling: "get" is sent as "GET".
    zksrv::HttpText method = zksrv::CopyText(request->Method.c_str());
    if (!method.empty())
        strupr(method.begin());
    zksrv::HttpText text;
    text.reserve(size, true);
    text.append(method);
    text.append(" ", 1);
    text.append(request->URI);
    text.append(" HTTP/1.1\r\n");
    for (const zksrv::HttpHeaders::Entry& entry : request->Headers) {
        text.append(entry.first);
        text.append(": ", 2);
        text.append(entry.second);
        text.append("\r\n", 2);
    }
    text.append("\r\n", 2);
    text.append(request->Body);
    return text;
}

// Takes at most count bytes and moves position past them. With 11 bytes in the reply, position 9
// and count 4, it takes 2 and leaves position at 11; at or beyond the end it takes none.
zksrv::HttpText LocalTransport::ExtractStringFromResponse(const ustl::vector<unsigned char>& reply,
                                                          unsigned long& position, unsigned long count)
{
    unsigned long left = position < reply.size() ? reply.size() - position : 0;
    unsigned long taken = count < left ? count : left;
    zksrv::HttpText out =
        zksrv::CopyText(reinterpret_cast<const char*>(reply.data()) + position, static_cast<uint32_t>(taken));
    position += taken;
    return out;
}

// Returns the text up to CR, LF or the end of the reply and moves position past one line end. For
// "a", CRLF, CRLF, "b", the first call gives "a" and position 3, the second gives an empty line
// and position 5, where the body starts.
zksrv::HttpText LocalTransport::ExtractLineFromResponse(const ustl::vector<unsigned char>& reply,
                                                        unsigned long& position)
{
    // An exhausted reply looks like an empty line, which is what stops the header loop on a reply
    // cut short.
    if (position >= reply.size())
        return zksrv::HttpText();
    unsigned long end = position;
    while (end < reply.size() && reply[end] != '\r' && reply[end] != '\n')
        ++end;
    zksrv::HttpText line =
        zksrv::CopyText(reinterpret_cast<const char*>(reply.data()) + position, static_cast<uint32_t>(end - position));
    position = end;
    if (end < reply.size()) {
        ++position; // CRLF counts as one line end
        if (reply[end] == '\r' && position < reply.size() && reply[position] == '\n')
            ++position;
    }
    return line;
}

// Both ParseHttpResponse forms start here. The response is cleared first, but a failure further on
// leaves the parts read so far, so callers must go by the result code.
int LocalTransport::ParseHttpHead(const ustl::vector<unsigned char>& reply, Response* response, unsigned long& position)
{
    response->Clear();
    position = 0;
    if (ExtractStringFromResponse(reply, position, STATUS_PREFIX_LENGTH) != STATUS_PREFIX) {
        LogParse(LEVEL_ERROR, "Doesn't begin with HTTP/1.1");
        return RF_INVALID_DATA_FORMAT;
    }
    // atoi stops at the separator: "200 " gives 200. For a status line that ends right after
    // "204", the fourth character is the CR; the remaining LF then reads as an empty status text.
    response->StatusCode = atoi(ExtractStringFromResponse(reply, position, STATUS_CODE_LENGTH).c_str());
    // Text without digits gives 0 and is rejected here, as is a four-digit number such as 2000.
    if (response->StatusCode < LOWEST_STATUS || response->StatusCode > HIGHEST_STATUS) {
        LogParse(LEVEL_ERROR, "Invalid status code");
        return RF_INVALID_DATA_FORMAT;
    }
    DEBUG_LOG(LEVEL_DETAIL, "redfish::LocalTransport::ParseHttpResponse: Status code = %d\n", response->StatusCode);
    response->StatusText = ExtractLineFromResponse(reply, position);
    DEBUG_LOG(LEVEL_DETAIL, "redfish::LocalTransport::ParseHttpResponse: Status text = %s\n",
              response->StatusText.c_str());
    for (;;) {
        zksrv::HttpText line = ExtractLineFromResponse(reply, position);
        if (line.empty())
            break;
        // Only the first colon separates, so a value may contain colons itself.
        uint32_t colon = line.find(':');
        if (colon == ustl::npos) {
            LogParse(LEVEL_ERROR, "Header line has no colon");
            return RF_INVALID_DATA_FORMAT;
        }
        zksrv::HttpText name(line, 0, colon);
        // The value starts right after the colon; AddHeader drops the spaces before it and lets a
        // repeated name replace the earlier value, except for cookies.
        response->Headers.AddHeader(name.c_str(), line.c_str() + colon + 1);
    }
    // A reply must carry at least one header to be accepted.
    if (response->Headers.empty()) {
        LogParse(LEVEL_ERROR, "No headers found");
        return RF_INVALID_DATA_FORMAT;
    }
    return RF_OK;
}

// Leaves the reply intact by copying the body out of it. Everything after the blank line counts as
// body; no length header is consulted.
int LocalTransport::ParseHttpResponse(const ustl::vector<unsigned char>& reply, Response* response)
{
    unsigned long position = 0;
    int result = ParseHttpHead(reply, response, position);
    if (result != RF_OK)
        return result;
    unsigned long left = position < reply.size() ? reply.size() - position : 0;
    response->Body = ExtractStringFromResponse(reply, position, left);
    LogBodyLength(left);
    return RF_OK;
}

int LocalTransport::ParseHttpResponse(ustl::vector<unsigned char>&& reply, Response* response)
{
    unsigned long position = 0;
    int result = ParseHttpHead(reply, response, position);
    if (result != RF_OK)
        return result;
    // Measured before release_storage gives the buffer away. When the head fails to parse, the
    // reply keeps its storage.
    unsigned long left = position < reply.size() ? reply.size() - position : 0;
    response->Body.assign_tail(reply.release_storage(), position);
    LogBodyLength(left);
    return RF_OK;
}

// Unlisted values, negative ones included, end as RF_CANT_CONNECT: status 110 gives RF_IO_ERROR,
// while 5 gives RF_CANT_CONNECT.
int RedfishErrorOfChannelStatus(int32_t status)
{
    switch (status) {
    case 0:
        return RF_OK;
    case 8:
    case 11:
    case 16:
    case 32:
    case 110:
        return RF_IO_ERROR;
    case 13:
        return RF_ACCESS_DENIED;
    case 19:
        return RF_MISSING_DRIVER;
    default:
        return RF_CANT_CONNECT;
    }
}

} // namespace redfish
