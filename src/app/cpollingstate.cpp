/*
 * Decides, once per turn, whether the automatic cycle runs. A turn reads the interval, lets a
 * self-update start or end a hold, and then takes one of three ways: the first cycle, the retry of
 * a cycle that found the walk lock held, or a cycle once the waiting time reached the threshold.
 * It ends by storing the polling clock's reading, which the next turn compares. The flags and
 * clocks are kept without a lock, so turns must not overlap.
 */
#include "cpollingstate.h"

#include "logmacro.h"
#include "settingtable.h"

#include <exception>

namespace {

// The interval a turn works with when it cannot be read.
const int kFallbackIntervalMinutes = 2;
const qint64 kMsPerMinute = 60000;

} // namespace

CPollingState::Service::~Service() = default;

CPollingState::CPollingState(CGlobal::Clock* clock)
    : m_clock(clock), m_selfUpdateHold(false), m_selfUpdateHoldExpired(false), m_cycleHeldBack(false), m_timeElapsed(0)
{}

// A step that throws keeps what it changed before the throw.
bool CPollingState::guarded(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        KRT_LOG_ERROR(QStringLiteral("Application error: %1\n").arg(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        KRT_LOG_INFO(QStringLiteral("Unknown application error\n"));
    }
    return false;
}

qint64 CPollingState::nowMs() const
{
    return (m_clock ? *m_clock : CGlobal::clock()).steadyMs();
}

void CPollingState::start(Watch& watch)
{
    watch.startedAt = nowMs();
    watch.started = true;
}

qint64 CPollingState::elapsed(const Watch& watch)
{
    return watch.started ? nowMs() - watch.startedAt : 0;
}

// turn() takes an empty problem as the sign of a usable interval, so a refused reading sets a text
// before the fallback is returned.
int CPollingState::interval(Service& service, QString& problem)
{
    try {
        const SettingRow& polling = setting(CCommand::SETID_POLLINGINTERVALINMINUTES);
        const int minutes = service.pollingInterval();
        if (minutes >= polling.lowest && minutes <= polling.highest)
            return minutes;
        // A root that cannot be loaded, or that its rule refuses, reads as 0.
        if (minutes == 0)
            problem = QStringLiteral("PollingIntervalInMinutes could not be read from the root page");
        else
            problem = QStringLiteral("PollingIntervalInMinutes %1 lies outside %2 to %3")
                          .arg(minutes)
                          .arg(polling.lowest)
                          .arg(polling.highest);
    } catch (const std::exception& error) {
        problem = QString::fromLocal8Bit(error.what());
    } catch (...) {
        problem = QStringLiteral("Unknown application error");
    }
    return kFallbackIntervalMinutes;
}

void CPollingState::turn(Service& service)
{
    // An unusable interval leaves the fallback and skips the self-update
    // checks.
    QString problem;
    int minutes = interval(service, problem);
    if (problem.isEmpty())
        guarded([&] { followSelfUpdate(service, minutes); });

    // Copied before the branches below change the member. A retry turn thereby skips the threshold
    // test and cannot run a second cycle.
    const bool heldBack = m_cycleHeldBack;
    if (m_timeElapsed == 0) {
        firstTurn(service, minutes);
        logFallback(problem);
    } else if (heldBack) {
        // Not a polling interval later: the run that held the walk lock may
        // have ended within seconds. Each look says nothing new in the log.
        m_cycleHeldBack = false;
        if (!m_selfUpdateHold)
            runCycle(service);
        start(m_time);
    }

    // The reading compared is the previous turn's. For 2 minutes the threshold is 120000: a turn
    // that ends 119999 ms after the clock's start stores 120000, and the next turn runs the cycle.
    if (!heldBack && m_timeElapsed >= threshold(service, minutes)) {
        KRT_LOG_INFO(QStringLiteral("Polling interval reached\n"));
        if (!m_selfUpdateHold) {
            KRT_LOG_INFO(QStringLiteral("Running automode\n"));
            runCycle(service);
        }
        start(m_time);
        logFallback(problem);
    }
    // The added 1 keeps the reading above 0, which is the mark of the first turn.
    m_timeElapsed = elapsed(m_time) + 1;
}

// Said once for each wait the fallback sets, not on every turn of it.
void CPollingState::logFallback(const QString& problem)
{
    if (problem.isEmpty())
        return;
    KRT_LOG_WARN(QStringLiteral("The polling interval cannot be used (%1); the next cycle follows in %2 minutes")
                     .arg(problem)
                     .arg(kFallbackIntervalMinutes));
}

void CPollingState::followSelfUpdate(Service& service, int& minutes)
{
    const bool inProgress = service.selfUpdateInProgress();
    if (!m_selfUpdateHold) {
        // A self-update still reported after its hold ran out holds nothing
        // back again until it is no longer reported.
        if (!inProgress)
            m_selfUpdateHoldExpired = false;
        else if (!m_selfUpdateHoldExpired) {
            start(m_selfUpdateTimer);
            m_selfUpdateHold = true;
        }
        return;
    }
    endHoldOrRecheck(service, inProgress, minutes);
}

void CPollingState::endHoldOrRecheck(Service& service, bool inProgress, int& minutes)
{
    if (!inProgress) {
        m_selfUpdateHold = false;
        return;
    }
    // The limit is 1 ms short of six hours, so the hold ends from 21600000 ms on. The expired flag
    // then stops followSelfUpdate() from starting a new hold on the next turn.
    if (elapsed(m_selfUpdateTimer) > SELF_UPDATE_HOLD_MS) {
        m_selfUpdateHold = false;
        m_selfUpdateHoldExpired = true;
        return;
    }
    if (m_timeElapsed < SELF_UPDATE_RECHECK_MS)
        return;
    service.rereadRoot();
    if (!service.selfUpdateInProgress()) {
        KRT_LOG_INFO(QStringLiteral("Self update process is completed and KRT Service is going to resume the "
                                    "normal mode of operation"));
        // With the hold gone and minutes at 0, the threshold is 0, which the reading of at least
        // 30000 passes.
        m_selfUpdateHold = false;
        // The cycle follows in this turn.
        minutes = 0;
        return;
    }
    KRT_LOG_INFO(QStringLiteral("Self update is in progress; waiting for completion before resuming normal auto "
                                "mode execution.\n"));
    // Restarting the polling clock puts the next recheck about 30 s away and keeps the interval
    // from running out during the hold.
    start(m_time);
}

void CPollingState::firstTurn(Service& service, int minutes)
{
    guarded([&] {
        if (m_selfUpdateHold) {
            KRT_LOG_INFO(QStringLiteral("Self update is in progress; skipping automode execution\n"));
            return;
        }
        KRT_LOG_INFO(QStringLiteral("Running automode on service start\n"));
        m_cycleHeldBack = !service.firstCycle();
    });
    KRT_LOG_INFO(QStringLiteral("PollingIntervalInMinutes=%1 minutes\n").arg(minutes));
    start(m_time);
}

// If the cycle throws, the assignment does not happen and the flag stays false, so the failed
// cycle waits for the threshold instead of being retried at the next turn.
void CPollingState::runCycle(Service& service)
{
    guarded([&] { m_cycleHeldBack = !service.cycle(); });
}

// With a schedule pending, 15 minutes gives 600000 ms instead of 900000, while 14 minutes keeps
// its 840000.
qint64 CPollingState::threshold(Service& service, int minutes)
{
    if (service.scheduleRequest() && minutes > SCHEDULE_INTERVAL_LIMIT_MINUTES) {
        KRT_LOG_INFO(QStringLiteral("Polling interval is %1 and there is a schedule deploy pending, sync will "
                                    "happen in every 10 minutes.")
                         .arg(minutes));
        return SCHEDULE_THRESHOLD_MS;
    }
    return static_cast<qint64>(minutes) * kMsPerMinute;
}
