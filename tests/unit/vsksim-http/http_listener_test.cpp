// vsksim's HTTP listener: plain HTTP/1.1 on loopback into the service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "http_listener.h"
#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

// Sends the pieces one by one and reads the reply to the end.
std::string exchange(int port, const std::vector<std::string>& pieces)
{
    // The reply is read until the peer closes, so this returns only if the listener ends the
    // connection after answering. A kept-open connection would block the test in recv.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    // Each piece goes out in a send of its own. MSG_NOSIGNAL turns a write to a closed connection
    // into a failed expectation instead of a SIGPIPE that kills the test program.
    for (const auto& p : pieces)
        EXPECT_EQ(::send(fd, p.data(), p.size(), MSG_NOSIGNAL), static_cast<ssize_t>(p.size()));
    std::string reply;
    char buf[4096];
    ssize_t n;
    // Zero means the peer closed and a negative value an error; both end the loop, and what
    // arrived so far is returned.
    while ((n = ::recv(fd, buf, sizeof(buf), 0)) > 0)
        reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return reply;
}

class ListenerTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Port 0 lets the system pick a free port, so tests have to ask listener.port() for the
        // real one.
        listener.start("127.0.0.1:0");
    }

    // As a member of the derived class the listener is destroyed before the inherited service that
    // its handler calls.
    Listener listener{[this](const std::string& request, const std::string& origin) {
        Context ctx;
        ctx.source = "http";
        ctx.origin = origin;
        ctx.closeConnection = true;
        return service.handle(request, ctx);
    }};
};

TEST_F(ListenerTest, ServesOneRequestPerConnectionWithItsOwnOrigin)
{
    ASSERT_GT(listener.port(), 0);
    EXPECT_EQ(listener.origin(), "http://127.0.0.1:" + std::to_string(listener.port()));
    std::string login = requestText("POST", kSessions, R"({"UserName":"admin","Password":"pa:ss"})", "");
    // The head and the body arrive apart.
    size_t cut = login.find("\r\n\r\n") + 4;
    Parsed r = parseReply(exchange(listener.port(), {login.substr(0, cut), login.substr(cut)}));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.headers["Connection"], "close");
    EXPECT_EQ(r.headers["Location"], listener.origin() + "/redfish/v1/SessionService/Sessions/1/");
    Json::Value logged = service.requests({}, false)["requests"];
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["source"], "http");

    EXPECT_EQ(parseReply(exchange(listener.port(), {"GET /redfish/v1/ HTTP/1.0\r\n\r\n"})).status, 400);
}

TEST(ListenerAddress, OnlyLoopbackAddressesWithAPort)
{
    std::string host;
    // Starts at -1 so that the 0 expected below proves the port was written.
    int port = -1;
    parseLoopbackAddress("127.0.0.1:0", host, port);
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 0);
    // 65536 is one above the largest port. A name and the IPv6 loopback are refused as well, so
    // just dotted IPv4 loopback with a numeric port passes.
    for (const char* bad :
         {"0.0.0.0:8000", "10.1.2.3:80", "localhost:80", "127.0.0.1", "127.0.0.1:65536", "127.0.0.1:x", "[::1]:80"})
        EXPECT_THROW(parseLoopbackAddress(bad, host, port), std::invalid_argument) << bad;
}

} // namespace
