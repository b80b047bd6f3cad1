// The Redfish service of vsksim driven with HTTP text: request texts, a
// strict reading of replies, and a service seeded with a small tree.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>

#include "http_service.h"

namespace vsksim::http::test {

inline constexpr const char* kSessions = "/redfish/v1/SessionService/Sessions/";

// Builds the complete request text. An empty token or body leaves out its headers altogether, so a
// request without a body carries no Content-Length.
inline std::string requestText(const std::string& method, const std::string& path, const std::string& body,
                               const std::string& token)
{
    std::string t = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty())
        t += "X-Auth-Token: " + token + "\r\n";
    if (!body.empty())
        t += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    return t + "\r\n" + body;
}

// Header names keep the case of the reply and are looked up exactly. The json member stays null
// when the body is empty.
struct Parsed
{
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
    Json::Value json;
};

// Reads a reply text the way a strict client would.
inline Parsed parseReply(const std::string& text)
{
    Parsed p;
    size_t end = text.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos) << text;
    std::istringstream head(text.substr(0, end));
    std::string line;
    std::getline(head, line);
    EXPECT_EQ(line.compare(0, 9, "HTTP/1.1 "), 0) << line;
    // The prefix "HTTP/1.1 " is nine characters long, so in "HTTP/1.1 200 OK" the status is the
    // three characters from index 9.
    p.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        // getline cuts at the line feed and leaves the carriage return. The last header has none,
        // since the head ends before the blank line's separator.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first colon and space, so "A: b: c" gives the value "b: c". A repeated
        // header keeps its last value.
        size_t colon = line.find(": ");
        p.headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    p.body = text.substr(end + 4);
    if (p.status == 204) {
        EXPECT_EQ(p.headers.count("Content-Length"), 0u) << "a 204 carries no Content-Length";
    } else {
        // A missing header reads as an empty string here and fails the comparison, even for an
        // empty body, which needs "0".
        EXPECT_EQ(p.headers["Content-Length"], std::to_string(p.body.size()));
    }
    if (!p.body.empty()) {
        std::istringstream in(p.body);
        Json::CharReaderBuilder b;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(b, in, &p.json, &errors)) << p.body;
    }
    return p;
}

// Malformed text fails the running test through EXPECT_TRUE but does not stop it.
inline Json::Value json(const std::string& text)
{
    Json::Value v;
    std::istringstream in(text);
    Json::CharReaderBuilder b;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << text;
    return v;
}

// Holds a fresh service for each test and calls it directly with request text, without a socket.
// Tests queue faults, which the service takes through the callback installed in SetUp.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service.loadSection(json(R"({
      "accounts": [{"user": "admin", "password": "pa:ss"}],
      "host": "vsk.test",
      "resources": {
        "/redfish/v1/": {"Name": "root"},
        "/redfish/v1/Systems/": {"Members": [], "Members@odata.count": 0},
        "/redfish/v1/Managers/1/": {"Name": "Manager", "Status": {"State": "Enabled", "Health": "OK"}}
      }})"));
        service.setFaultSource(
            [this](const std::string& name, const Service::FaultFilter& applies) -> std::optional<Json::Value> {
                for (auto it = faults.begin(); it != faults.end(); ++it) {
                    // The name must match and the service's own filter must accept the fault;
                    // otherwise it stays queued for a later request.
                    if ((*it)["name"].asString() != name || !applies(*it))
                        continue;
                    // Copied before the erase, which invalidates the iterator. Each queued fault
                    // is thus handed out once.
                    Json::Value f = *it;
                    faults.erase(it);
                    return f;
                }
                return std::nullopt;
            });
    }

    Parsed send(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "", const Context& context = Context())
    {
        return parseReply(service.handle(requestText(method, path, body, token), context));
    }

    // Opens a new session on every call and returns its token, to be passed to send.
    std::string login()
    {
        Parsed r = send("POST", kSessions, R"({"UserName":"admin","Password":"pa:ss"})");
        EXPECT_EQ(r.status, 201);
        return r.headers["X-Auth-Token"];
    }

    // Appends, and the search starts at the front, so of several matching faults the one added
    // first is used first.
    void fault(const std::string& text) { faults.push_back(json(text)); }

    Service service;
    std::deque<Json::Value> faults;
};

} // namespace vsksim::http::test
