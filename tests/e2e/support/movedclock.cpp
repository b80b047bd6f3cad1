#include "movedclock.h"

#include <QProcess>

#include <algorithm>
#include <ctime>

MovedClock::MovedClock(int scale, int childFloorMs) : m_scale(std::max(scale, 1)), m_childFloorMs(childFloorMs)
{
    m_watch.start();
}

qint64 MovedClock::steadyMs()
{
    return m_watch.elapsed() + m_movedMs.load();
}

QDateTime MovedClock::now()
{
    return QDateTime::currentDateTime().addMSecs(m_movedMs.load());
}

int MovedClock::realMs(int ms) const
{
    return ms <= 0 ? 0 : std::max(1, ms / m_scale);
}

// Like the program's own clock, one nanosleep: a signal cuts it short.
void MovedClock::sleep(int ms)
{
    const int real = realMs(ms);
    if (real == 0)
        return;
    struct timespec duration;
    duration.tv_sec = real / 1000;
    duration.tv_nsec = static_cast<long>(real % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
    moveOn(ms - real);
}

bool MovedClock::waitForEnd(QProcess& child, int ms)
{
    if (ms < 0)
        return child.waitForFinished(-1);
    const int real = std::max(realMs(ms), std::min(ms, m_childFloorMs));
    const bool ended = child.waitForFinished(real);
    if (!ended)
        moveOn(ms - real);
    return ended;
}

bool MovedClock::waitForExit(qint64 child, int ms, int& status, const std::function<void()>& meanwhile)
{
    if (ms < 0)
        return Clock::waitForExit(child, -1, status, meanwhile);
    const int real = std::max(realMs(ms), std::min(ms, m_childFloorMs));
    const bool ended = Clock::waitForExit(child, real, status, meanwhile);
    if (!ended)
        moveOn(ms - real);
    return ended;
}

void MovedClock::moveOn(qint64 ms)
{
    m_movedMs += ms;
}
