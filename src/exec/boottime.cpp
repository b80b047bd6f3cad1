#include "boottime.h"

#include "constants.h"

namespace {

// A boot within this many seconds of the recorded one is that boot itself.
const int kBootTimeMarginSeconds = 5;

} // namespace

bool rebootedSince(const QString& recordedBootTime, const QDateTime& currentBootTime)
{
    const QDateTime recorded = QDateTime::fromString(recordedBootTime, LAST_BOOT_UPTIME_FORMAT);
    // Qt orders an invalid time before every valid one: without both times
    // there is no comparison, and no reboot is seen.
    if (!recorded.isValid() || !currentBootTime.isValid())
        return false;
    return recorded.addSecs(kBootTimeMarginSeconds) < currentBootTime;
}

bool recordedInThisBoot(const QString& recordedBootTime, const QDateTime& currentBootTime)
{
    return QDateTime::fromString(recordedBootTime, LAST_BOOT_UPTIME_FORMAT).isValid() && currentBootTime.isValid()
           && !rebootedSince(recordedBootTime, currentBootTime);
}
