// The clock of the program an e2e test runs when it asks for a moved clock
// (devhost/enter --clock-scale N): every sleep lasts an Nth of its length in
// real time, while the time the program reads moves on by the whole length,
// so at N = 60 a 30 s poll passes in half a second and the program sees 30 s
// gone. A child program runs in real time: a wait for its end is cut down the
// same way, yet never below what a child may need to end by itself.
#pragma once

#include "global.h"

#include <QElapsedTimer>

#include <atomic>

class MovedClock : public CGlobal::Clock
{
public:
    // A wait for a child lasts at least this long, or its whole length.
    static const int kChildFloorMs = 5000;

    explicit MovedClock(int scale, int childFloorMs = kChildFloorMs);

    qint64 steadyMs() override;
    QDateTime now() override;
    void sleep(int ms) override;
    bool waitForEnd(QProcess& child, int ms) override;
    bool waitForExit(qint64 child, int ms, int& status, const std::function<void()>& meanwhile) override;

    // How long a sleep of MS lasts in real time.
    int realMs(int ms) const;

private:
    // A wait of ms for a child, given as the real wait waitReal makes.
    bool waitForChild(int ms, const std::function<bool(int)>& waitReal);
    void moveOn(qint64 ms);

    const int m_scale;
    const int m_childFloorMs;
    QElapsedTimer m_watch;
    std::atomic<qint64> m_movedMs{0};
};
