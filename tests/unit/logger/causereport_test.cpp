// A failure that keeps Krt from its work: at ERROR every time, in the system
// log once per cause, so that a service meeting it in every cycle says it
// once, and again when the cause changes or comes back after it was gone.
#include "causereport.h"

#include "fakehealthlog.h"
#include "logcapture.h"

#include <gtest/gtest.h>

namespace {

TEST(CauseReport, EachCauseReachesTheSystemLogOnceUntilItChangesOrWasGone)
{
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    LogCapture log;
    const QString folder = QStringLiteral("the staging folder /tmp/krt is another user's");
    const QString lock = QStringLiteral("the lock file is another user's");
    // One service cycle after another, two topics side by side.
    CCauseReport::report(QStringLiteral("staging"), folder);
    CCauseReport::report(QStringLiteral("lock"), lock);
    CCauseReport::report(QStringLiteral("staging"), folder);
    CCauseReport::report(QStringLiteral("lock"), lock);
    EXPECT_EQ(sysLog.lines, (QStringList{folder, lock}));
    EXPECT_EQ(log.count(folder), 2) << "the log has it at every cycle";
    EXPECT_TRUE(log.has("ERROR", folder));

    const QString other = QStringLiteral("the staging folder /media/x was not made by Krt");
    CCauseReport::report(QStringLiteral("staging"), other);
    CCauseReport::clear(QStringLiteral("lock"));
    CCauseReport::report(QStringLiteral("lock"), lock);
    CCauseReport::report(QStringLiteral("staging"), other);
    EXPECT_EQ(sysLog.lines, (QStringList{folder, lock, other, lock}));
}

} // namespace
