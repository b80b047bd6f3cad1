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
    return waitForChild(ms, [&](int real) { return child.waitForFinished(real); });
}

bool MovedClock::waitForExit(qint64 child, int ms, int& status, const std::function<void()>& meanwhile)
{
    return waitForChild(ms, [&](int real) { return Clock::waitForExit(child, real, status, meanwhile); });
}

bool MovedClock::waitForChild(int ms, const std::function<bool(int)>& waitReal)
{
    if (ms < 0)
        return waitReal(-1);
    const int real = std::max(realMs(ms), std::min(ms, m_childFloorMs));
    const bool ended = waitReal(real);
    if (!ended)
        moveOn(ms - real);
    return ended;
}

void MovedClock::moveOn(qint64 ms)
{
    m_movedMs += ms;
}
