// A scripted management processor behind redfish::LocalTransport: the
// transport's channel members are defined in fake_local_transport.cpp, so
// the test binary links them instead of the library's. Requests are kept as
// the HTTP text the real text writer makes; replies go through the real parser.
#pragma once
#include <deque>
#include <string>
#include <vector>

namespace fake {

struct Reply
{
    std::string text;  // parsed when result is 0
    int result = 0;    // a transport failure instead of a reply
    bool none = false; // result 0 without any reply
};

struct Server
{
    std::vector<std::string> requests;
    std::deque<Reply> replies; // empty: "HTTP/1.1 200 OK" with one header
    int channelOpens = 0;
    int channelCloses = 0;
    bool channelOpen = false;
    void reset() { *this = Server(); }
};

Server& server();

} // namespace fake
