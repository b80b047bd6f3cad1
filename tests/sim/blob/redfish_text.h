// Request texts for the Redfish exchange and what vsksim's echo handler
// (seed "redfish": {"echo": true}) answers to them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ustl.h"

inline std::vector<uint8_t> toBytes(const ustl::vector<unsigned char>& v)
{
    return std::vector<uint8_t>(v.begin(), v.end());
}

// A request text of SIZE bytes, different at every position that matters.
inline std::string requestText(size_t size)
{
    std::string head = "POST /redfish/v1/Echo HTTP/1.1\r\n\r\n";
    std::string text = head.substr(0, std::min(size, head.size()));
    for (size_t i = text.size(); i < size; ++i)
        text += static_cast<char>('a' + (i * 7) % 26);
    return text;
}

// What vsksim's echo handler answers.
inline std::string echoReply(const std::string& request)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
           + std::to_string(request.size()) + "\r\n\r\n" + request;
}

// The request size whose echo reply is REPLY bytes long.
inline size_t requestForReply(size_t reply)
{
    size_t n = 1;
    while (echoReply(requestText(n)).size() < reply)
        ++n;
    return n;
}
