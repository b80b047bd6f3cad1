// The polling step's turns on a virtual clock, with a scripted service: when
// the automatic cycle runs, how a self-update holds it back, and what an
// unreadable interval or a failing cycle leaves.
#include "cpollingstate.h"
#include "fakeclock.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// The wait between two turns is about one 5 s sleep for every interval the
// loop sees in practice.
const qint64 kTurnMs = 5000;

class ScriptedService : public CPollingState::Service
{
public:
    explicit ScriptedService(FakeClock& clock) : m_clock(clock) {}

    int pollingInterval() override
    {
        if (intervalThrows)
            throw std::runtime_error("Type mismatch when reading field PollingIntervalInMinutes from Vsk");
        return interval;
    }
    bool selfUpdateInProgress() override
    {
        ++statusReads;
        return inProgress ? inProgress(m_clock.steadyMs(), rereads.size()) : false;
    }
    void rereadRoot() override { rereads.push_back(m_clock.steadyMs()); }
    bool scheduleRequest() override { return schedule; }
    bool firstCycle() override
    {
        firstCycles.push_back(m_clock.steadyMs());
        return runCycle();
    }
    bool cycle() override
    {
        cycles.push_back(m_clock.steadyMs());
        return runCycle();
    }

    int interval = 2;
    bool intervalThrows = false;
    bool schedule = false;
    bool cycleThrows = false;
    // Cycles, the first one counted, that find another run's walk lock held.
    int heldBack = 0;
    // (clock, rereads so far) -> whether a self-update is reported.
    std::function<bool(qint64, size_t)> inProgress;

    std::vector<qint64> firstCycles, cycles, rereads;
    int statusReads = 0;

private:
    bool runCycle()
    {
        if (cycleThrows)
            throw 42;
        if (heldBack == 0)
            return true;
        --heldBack;
        return false;
    }
    FakeClock& m_clock;
};

// Runs turns 5 s apart up to (and including) the moment UNTIL.
void runTurns(CPollingState& state, ScriptedService& service, FakeClock& clock, qint64 until)
{
    while (clock.steadyMs() <= until) {
        state.turn(service);
        clock.advance(kTurnMs);
    }
}

// A log, the virtual clock, the scripted service and the state it drives.
struct Turns
{
    LogCapture log;
    FakeClock clock;
    ScriptedService service{clock};
    CPollingState state{&clock};

    void until(qint64 moment) { runTurns(state, service, clock, moment); }
};

struct IntervalRow
{
    const char* name;
    int interval;
    bool schedule;
    qint64 until;
    std::vector<qint64> cycles; // after the first one at 0
};

TEST(PollingTurns, TheCycleRunsOnTheFirstTurnThenOnceThePreviousTurnsReadingReachesTheInterval)
{
    // The reading compared is the previous turn's, so a cycle comes one turn
    // after its interval has passed on the polling clock.
    const std::vector<IntervalRow> rows = {
        {"2 minutes", 2, false, 400000, {125000, 250000, 375000}},
        {"60 minutes with a schedule pending: 10", 60, true, 1300000, {605000, 1210000}},
        {"14 minutes with a schedule pending stay 14", 14, true, 1800000, {845000, 1690000}},
        {"15 minutes with a schedule pending: 10", 15, true, 700000, {605000}},
        {"60 minutes", 60, false, 3700000, {3605000}},
        {"1440 minutes: a day on the clock", 1440, false, 86500000, {86405000}},
    };
    for (const IntervalRow& row : rows) {
        SCOPED_TRACE(row.name);
        Turns turns;
        LogCapture& log = turns.log;
        ScriptedService& service = turns.service;
        service.interval = row.interval;
        service.schedule = row.schedule;

        turns.until(row.until);

        EXPECT_EQ(service.firstCycles, std::vector<qint64>{0});
        EXPECT_EQ(service.cycles, row.cycles);
        EXPECT_TRUE(service.rereads.empty());
        EXPECT_EQ(log.count(QStringLiteral("Running automode on service start")), 1);
        EXPECT_TRUE(log.has("INFO", QStringLiteral("PollingIntervalInMinutes=%1 minutes").arg(row.interval)));
        EXPECT_EQ(log.count(QStringLiteral("Polling interval reached")), static_cast<int>(row.cycles.size()));
        EXPECT_EQ(log.holds(QStringLiteral("there is a schedule deploy pending, sync will happen in every 10 minutes")),
                  row.schedule && row.interval > 14);
    }
}

TEST(PollingTurns, AnUnusableIntervalCountsAsTwoMinutesSaidOncePerCycleAndSkipsTheSelfUpdateCheck)
{
    // Three minutes of turns: the first cycle and one more, whatever the
    // root gives. 0 is what an unreadable root reads as.
    const struct
    {
        const char* name;
        int interval;
        bool throws;
        const char* why;
    } rows[] = {
        {"the read throws", 0, true, "Type mismatch when reading field PollingIntervalInMinutes from Vsk"},
        {"the root cannot be loaded", 0, false, "PollingIntervalInMinutes could not be read from the root page"},
        {"one minute", 1, false, "PollingIntervalInMinutes 1 lies outside 2 to 1440"},
        {"above a day", 1441, false, "PollingIntervalInMinutes 1441 lies outside 2 to 1440"},
        {"negative", -5, false, "PollingIntervalInMinutes -5 lies outside 2 to 1440"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        FakeClock clock;
        ScriptedService service(clock);
        service.interval = row.interval;
        service.intervalThrows = row.throws;
        service.inProgress = [](qint64, size_t) { return true; };
        // No clock given: the process's, where the fake one stands.
        CPollingState state;

        runTurns(state, service, clock, 180000);

        EXPECT_EQ(service.firstCycles, std::vector<qint64>{0});
        EXPECT_EQ(service.cycles, std::vector<qint64>{125000});
        EXPECT_EQ(service.statusReads, 0);
        EXPECT_FALSE(state.selfUpdateHold());
        const QString said = QStringLiteral("The polling interval cannot be used (%1); the next cycle follows in 2 "
                                            "minutes")
                                 .arg(QLatin1String(row.why));
        EXPECT_EQ(log.count(said), 2);
        EXPECT_TRUE(log.has("WARN", said));
        EXPECT_FALSE(log.holds(QStringLiteral("Application error")));
        EXPECT_TRUE(log.has("INFO", QStringLiteral("PollingIntervalInMinutes=2 minutes")));
    }
}

TEST(PollingTurns, AFailingCycleIsLoggedAndThePollingClockStillRestarts)
{
    Turns turns;
    LogCapture& log = turns.log;
    ScriptedService& service = turns.service;
    service.cycleThrows = true;

    turns.until(260000);

    EXPECT_EQ(service.firstCycles, std::vector<qint64>{0});
    EXPECT_EQ((service.cycles), (std::vector<qint64>{125000, 250000}));
    EXPECT_EQ(log.count(QStringLiteral("Unknown application error")), 3);
}

TEST(PollingTurns, ACycleThatFoundTheWalkLockHeldRunsAtTheNextTurnAndTheIntervalCountsFromThere)
{
    const struct
    {
        const char* name;
        int heldBack;
        qint64 until;
        std::vector<qint64> cycles;
    } rows[] = {
        {"the first cycle, once", 1, 3610000, {5000, 3610000}},
        {"the first cycle, for three turns", 3, 3620000, {5000, 10000, 15000, 3620000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Turns turns;
        turns.service.interval = 60;
        turns.service.heldBack = row.heldBack;

        turns.until(row.until);

        EXPECT_EQ(turns.service.firstCycles, std::vector<qint64>{0});
        EXPECT_EQ(turns.service.cycles, row.cycles);
        EXPECT_EQ(turns.log.count(QStringLiteral("Polling interval reached")), 1) << "a look again is no interval";
    }

    // The service's wait: one 5 s sleep while a cycle is held back, the
    // interval's 18 at a day.
    Turns waiting;
    waiting.service.interval = 1440;
    waiting.service.heldBack = 1;
    waiting.until(0);
    EXPECT_EQ(waiting.state.waitBound(1440), 0);
    waiting.until(5000);
    EXPECT_EQ(waiting.state.waitBound(1440), 1440 * 60);

    // A later cycle held back the same way: one turn later, not an hour.
    Turns later;
    later.service.interval = 60;
    later.until(3605000);
    later.service.heldBack = 1;
    later.until(7215000);
    EXPECT_EQ(later.service.cycles, (std::vector<qint64>{3605000, 7210000, 7215000}));
}

struct SelfUpdateRow
{
    const char* name;
    std::function<bool(qint64, size_t)> inProgress;
    qint64 until;
    std::vector<qint64> firstCycles, cycles, rereads;
    bool skippedLogged, completedLogged, holdAtEnd;
};

// A self-update reported from the first turn on is read again 35 s apart
// (a re-read restarts the polling clock, the next turn sees 30,001 ms), the
// last time just before its 21,599,999 ms are over.
std::vector<qint64> stuckRereads()
{
    std::vector<qint64> at;
    for (qint64 t = 35000; t <= 21599999; t += 35000)
        at.push_back(t);
    return at;
}

TEST(PollingTurns, ASelfUpdateHoldsTheCycleBackAndIsReadAgainEveryThirtySeconds)
{
    const std::vector<SelfUpdateRow> rows = {
        {"seen on the first turn, a re-read shows its end: the cycle runs in that turn",
         [](qint64, size_t rereads) { return rereads < 3; },
         300000,
         {},
         {105000, 230000},
         {35000, 70000, 105000},
         true,
         true,
         false},
        {"seen on the first turn, gone at the start of a turn: the cycle follows at the interval",
         [](qint64 now, size_t) { return now < 20000; },
         130000,
         {},
         {125000},
         {},
         true,
         false,
         false},
        {"seen only later: the first cycle runs, re-reads start 30 s into the polling clock",
         [](qint64 now, size_t) { return now >= 10000; },
         110000,
         {0},
         {},
         {35000, 70000, 105000},
         false,
         false,
         true},
        {"still reported after six hours: the hold ends and cycles resume",
         [](qint64, size_t) { return true; },
         21850000,
         {},
         {21720000, 21845000},
         stuckRereads(),
         true,
         false,
         false},
    };
    for (const SelfUpdateRow& row : rows) {
        SCOPED_TRACE(row.name);
        Turns turns;
        LogCapture& log = turns.log;
        ScriptedService& service = turns.service;
        service.inProgress = row.inProgress;

        turns.until(row.until);

        EXPECT_EQ(service.firstCycles, row.firstCycles);
        EXPECT_EQ(service.cycles, row.cycles);
        EXPECT_EQ(service.rereads, row.rereads);
        EXPECT_EQ(log.holds(QStringLiteral("Self update is in progress; skipping automode execution")),
                  row.skippedLogged);
        EXPECT_EQ(log.holds(QStringLiteral("Self update process is completed and KRT Service is going to resume the "
                                           "normal mode of operation")),
                  row.completedLogged);
        EXPECT_EQ(turns.state.selfUpdateHold(), row.holdAtEnd);
    }
}

} // namespace
