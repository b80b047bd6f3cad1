// The stop request's sleep on a virtual clock: the whole time without a
// stop, also on a clock that wakes early, and cut short in the piece a stop
// came in, or not begun after one.
#include "cstoprequest.h"
#include "fakeclock.h"

#include <gtest/gtest.h>

namespace {

class StopRequest : public ::testing::Test
{
protected:
    void SetUp() override { CStopRequest::flag = false; }
    void TearDown() override { CStopRequest::flag = false; }
};

TEST_F(StopRequest, ASleepLastsItsWholeTimeUnlessAStopCutsItShort)
{
    struct Row
    {
        const char* name;
        qint64 stopAtMs; // the clock's time whose piece raises the stop; -1 never, 0 before
        bool whole;
        qint64 slept;
    };
    const Row rows[] = {
        {"no stop", -1, true, 90000},
        {"a stop three seconds in", 3000, false, 4000},
        {"a stop asked for before", 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CStopRequest::flag = row.stopAtMs == 0;
        FakeClock clock;
        clock.onSleep = [&](int) {
            if (row.stopAtMs > 0 && clock.steadyMs() == row.stopAtMs)
                CStopRequest::request();
        };
        EXPECT_EQ(CStopRequest::sleep(90000), row.whole);
        EXPECT_EQ(clock.steadyMs(), row.slept);
        for (int ms : clock.sleeps)
            EXPECT_LE(ms, 1000) << "a stop is noticed within a second";
    }
}

// A signal other than the stop wakes a sleep early: it sleeps on.
TEST_F(StopRequest, ASleepCutByAnotherSignalGoesOnToItsEnd)
{
    FakeClock clock;
    clock.onSleep = [&clock](int ms) { clock.advance(-ms / 2); };
    EXPECT_TRUE(CStopRequest::sleep(2000));
    EXPECT_EQ(clock.steadyMs(), 2000);
}

} // namespace
