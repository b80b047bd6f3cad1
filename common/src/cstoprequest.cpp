#include "cstoprequest.h"

#include "global.h"

namespace {

// How late a stop may be noticed when its signal came just before a piece
// began (a signal during a piece cuts it short).
const qint64 kPieceMs = 1000;

} // namespace

std::atomic<bool> CStopRequest::flag{false};

bool CStopRequest::sleep(qint64 ms)
{
    CGlobal::Clock& clock = CGlobal::clock();
    const qint64 end = clock.steadyMs() + qMax<qint64>(ms, 0);
    if (requested())
        return false;
    for (qint64 left = end - clock.steadyMs(); left > 0; left = end - clock.steadyMs()) {
        clock.sleep(static_cast<int>(qMin(left, kPieceMs)));
        if (requested())
            return false;
    }
    return true;
}
