/*
 * Gives channel tests a library started on fake devices and a virtual clock. Create() yields a
 * channel without a device; Ready() also prepares one and clears the logs, so that a test sees
 * just its own traffic. Exchange() leaves the answer in reply.
 */
#pragma once

#include <gtest/gtest.h>

#include <cerrno>

#include "dlexapi.channel.h"
#include "dlexapi.h"
#include "fake_world.h"

// A started library on the fake device layer and the virtual clock.
class ChannelTest : public ::testing::Test
{
protected:
    void SetUp() override { StartLibraryOnFakes(); }

    void TearDown() override { DlexTerminate(); }

    HCHANNEL Create(CHANNELPURPOSE purpose = 0)
    {
        HCHANNEL h = nullptr;
        EXPECT_EQ(0, DlexCreateSpecial(&h, purpose));
        return h;
    }

    // A channel whose device is open and prepared.
    HCHANNEL Ready()
    {
        HCHANNEL h = Create();
        EXPECT_EQ(0, DlexReset(h));
        ClearLogs();
        return h;
    }

    static void ClearLogs()
    {
        fakeci::world().writes.clear();
        fakeci::world().reads.clear();
        fakeci::world().creates.clear();
        fakeci::world().closedDevices.clear();
        fakeci::world().openedDevices.clear();
        // Forgets the recorded sleeps without turning the clock back.
        vclock::Reset(vclock::NowMs());
    }

    int Exchange(HCHANNEL h, const Bytes& request, uint32_t capacity = 64, int32_t timeout = 0)
    {
        // Zeroed each time, so an earlier answer cannot pass for a new one.
        reply.assign(capacity, 0);
        return DlexPacketExchangeSpecifyTimeout(h, request.data(), reply.data(), capacity, timeout);
    }

    Bytes reply;
};
