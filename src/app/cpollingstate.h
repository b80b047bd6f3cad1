// What the service's polling step keeps from one turn to the next: the
// polling clock, the self-update hold and its clock, and the reading the
// previous turn ended with. One turn decides whether the automatic cycle
// runs now, is held back while the program updates itself, or waits for
// the polling interval; what it reads and runs it asks of its Service.
//
// The clocks are steady milliseconds (64-bit and monotonic) of the given
// clock, or of the process's clock (CGlobal::clock()) when none is given, so
// the longest interval, a day, is reached as it should be, and a test drives
// turns without waiting.
#pragma once

#include "global.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class CPollingState
{
public:
    // What a turn reads and runs. The reads and runs may throw.
    class Service
    {
    public:
        virtual ~Service();
        // The root's "PollingIntervalInMinutes". One that throws, or lies
        // outside the setting's range, counts as unreadable: 2 minutes.
        virtual int pollingInterval() = 0;
        virtual bool selfUpdateInProgress() = 0;
        // Reads the root and its Settings again.
        virtual void rereadRoot() = 0;
        // A scheduled deployment is pending.
        virtual bool scheduleRequest() = 0;
        // The cycle on the first turn (with the host's details logged first),
        // and every later one. False when it could not run because another
        // run held the walk lock: the next turn runs it.
        virtual bool firstCycle() = 0;
        virtual bool cycle() = 0;
    };

    explicit CPollingState(CGlobal::Clock* clock = nullptr);

    // One polling turn.
    void turn(Service& service);

    // The previous turn's reading plus 1; 0 before the first turn ended.
    qint64 timeElapsed() const { return m_timeElapsed; }
    // A self-update holds the cycles back.
    bool selfUpdateHold() const { return m_selfUpdateHold; }
    // The bound of the service's wait before the next turn, for an interval
    // of MINUTES: minutes x 60 (the wait's milliseconds), and 0, the one 5 s
    // sleep of a turn, after a cycle that found the walk lock held.
    int waitBound(int minutes) const { return m_cycleHeldBack ? 0 : minutes * 60; }

    // Runs STEP; an exception it throws is logged ("Application error: %1\n"
    // for a std::exception, "Unknown application error\n" for any other)
    // and gives false.
    static bool guarded(const std::function<void()>& step);

    // Self-update holds end after this many milliseconds at the latest.
    static const qint64 SELF_UPDATE_HOLD_MS = 21599999;
    // While a hold lasts, the status is read again this often.
    static const qint64 SELF_UPDATE_RECHECK_MS = 30000;
    // With a schedule pending, intervals above 14 minutes become 10.
    static const int SCHEDULE_INTERVAL_LIMIT_MINUTES = 14;
    static const qint64 SCHEDULE_THRESHOLD_MS = 600000;

private:
    // A stopwatch on the clock: invalid until started.
    struct Watch
    {
        qint64 startedAt = 0;
        bool started = false;
    };
    void start(Watch& watch);
    qint64 elapsed(const Watch& watch);

    int interval(Service& service, QString& problem);
    void logFallback(const QString& problem);
    void followSelfUpdate(Service& service, int& minutes);
    void endHoldOrRecheck(Service& service, bool inProgress, int& minutes);
    void firstTurn(Service& service, int minutes);
    void runCycle(Service& service);
    qint64 threshold(Service& service, int minutes);

    qint64 nowMs() const;

    CGlobal::Clock* m_clock; // not owned; null: the process's clock
    Watch m_time;
    Watch m_selfUpdateTimer;
    bool m_selfUpdateHold;
    bool m_selfUpdateHoldExpired;
    // The last cycle could not run: it is due at the next turn.
    bool m_cycleHeldBack;
    qint64 m_timeElapsed;
};
