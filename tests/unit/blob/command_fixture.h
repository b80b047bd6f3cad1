// A started library on the fake device layer and the virtual clock, one
// channel object, and management-processor replies made to order.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

#include "dlexapi.h"
#include "debugprintimpl.h"
#include "fake_world.h"

inline uint32_t GetU32At(const Bytes& b, size_t off)
{
    return static_cast<uint32_t>(b.at(off)) | (static_cast<uint32_t>(b.at(off + 1)) << 8)
           | (static_cast<uint32_t>(b.at(off + 2)) << 16) | (static_cast<uint32_t>(b.at(off + 3)) << 24);
}

inline void PutU32At(Bytes& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(off + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t CommandOf(const Bytes& packet)
{
    return static_cast<uint16_t>(packet[4] | (packet[5] << 8));
}

// A reply of SIZE bytes to REQUEST with command status STATUS at offset 8.
inline Bytes ReplyTo(const Bytes& request, size_t size, uint32_t status = 0)
{
    Bytes reply = MakePacket(size, SequenceOf(request), CommandOf(request));
    PutU32At(reply, 8, status);
    return reply;
}

// An error reply (command 0xFFFF) with CODE.
inline Bytes ErrorReplyTo(const Bytes& request, uint32_t code)
{
    Bytes reply = MakePacket(12, SequenceOf(request), 0xFFFF);
    PutU32At(reply, 8, code);
    return reply;
}

class CommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLibraryOnFakes();
        channel = new DLEX::Channel(0);
    }

    void TearDown() override
    {
        channel->Close();
        delete channel;
        DlexTerminate();
        StopLog();
    }

    // Every request from now on is answered by RESPONDER; pings are echoed.
    void Serve(std::function<std::vector<Bytes>(const Bytes&)> responder, int requests = 64)
    {
        for (int i = 0; i < requests; ++i)
            fakeci::world().responders.push_back([responder](const Bytes& request) {
                return CommandOf(request) == DLEX_PING_COMMAND ? fakeci::Echo(request) : responder(request);
            });
    }

    // Requests of COMMAND written to the devices so far, in order.
    std::vector<Bytes> Sent(uint16_t command) const
    {
        std::vector<Bytes> out;
        for (const auto& w : fakeci::world().writes)
            if (CommandOf(w.bytes) == command)
                out.push_back(w.bytes);
        return out;
    }

    // The library's debug log at every level, into a file of this test.
    void StartLog()
    {
        char dir[] = "/tmp/krt-tulkXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        logDir = dir;
        setenv("ZKDEBUGLOG", (logDir + "/debug.log").c_str(), 1);
        setenv("ZKDEBUGLEVEL", "15", 1);
        _DebugPrintInitialize(nullptr, nullptr, nullptr);
    }

    std::string Log() const
    {
        std::ifstream in(logDir + "/debug.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void StopLog()
    {
        if (logDir.empty())
            return;
        _DebugPrintTerminate();
        unsetenv("ZKDEBUGLOG");
        unsetenv("ZKDEBUGLEVEL");
        unlink((logDir + "/debug.log").c_str());
        rmdir(logDir.c_str());
        logDir.clear();
    }

    DLEX::Channel* channel = nullptr;
    std::string logDir;
};
