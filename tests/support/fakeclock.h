// A virtual clock for CGlobal::clock(): installed while it lives, it never
// blocks. Each sleep is recorded and moves both its steady time and its wall
// time on by the sleep; onSleep, when set, runs first (a test looks at what
// holds during a wait there).
#pragma once

#include "global.h"

#include <QDateTime>
#include <QList>

#include <functional>

class FakeClock : public CGlobal::Clock
{
public:
    explicit FakeClock(const QDateTime& start = QDateTime(QDate(2024, 5, 17), QTime(9, 30, 15, 42)))
        : m_now(start), m_previous(CGlobal::setClock(this))
    {}
    ~FakeClock() override { CGlobal::setClock(m_previous); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    qint64 steadyMs() override { return m_steadyMs; }
    QDateTime now() override { return m_now; }
    void sleep(int ms) override
    {
        if (onSleep)
            onSleep(ms);
        sleeps.append(ms);
        if (ms > 0)
            advance(ms);
    }

    void advance(qint64 ms)
    {
        m_steadyMs += ms;
        m_now = m_now.addMSecs(ms);
    }

    QList<int> sleeps;
    std::function<void(int)> onSleep;

private:
    QDateTime m_now;
    qint64 m_steadyMs = 0;
    CGlobal::Clock* m_previous;
};
