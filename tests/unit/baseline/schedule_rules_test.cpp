// The schedule command's rules that need no management processor: the
// minutes between the processor's clock and the schedule time, the window in
// which the time has come, and the modes that carry schedules.
#include "cschedulecommandexecutor.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const char* const kSchedule = "2026-12-27T12:00:00Z";
const int kUntouched = 12345;

TEST(ScheduleRules, MinutesAreWholeAndCutTowardZeroAndTheWindowRunsFifteenMinutesPastTheTime)
{
    struct Row
    {
        const char* now;
        const char* scheduled;
        bool computable;
        int minutes;
        bool arrived;
        bool passed;
    } rows[] = {
        {"2026-12-27T11:59:01Z", kSchedule, true, 0, true, false},  // 59 s ahead
        {"2026-12-27T12:00:00Z", kSchedule, true, 0, true, false},  // equal
        {"2026-12-27T11:55:00Z", kSchedule, true, 5, false, false}, // 5 min ahead
        {"2026-12-27T11:58:59Z", kSchedule, true, 1, false, false},
        {"2026-12-27T12:15:59Z", kSchedule, true, -15, true, false}, // 15 min 59 s behind
        {"2026-12-27T12:16:00Z", kSchedule, true, -16, false, true},
        {"2026-12-27T12:00:59Z", kSchedule, true, 0, true, false},
        {"2026-12-27T12:01:00Z", kSchedule, true, -1, true, false},
        // Offsets and fractions; a text without a zone is UTC on both sides.
        {"2026-12-27T13:58:00+02:00", kSchedule, true, 2, false, false},
        {"2026-12-27T11:58:00", kSchedule, true, 2, false, false},
        {"2026-12-27T11:58:00", "2026-12-27T12:00:00", true, 2, false, false},
        {"2026-12-27T11:59:59.900Z", "2026-12-27T14:00:00+02:00", true, 0, true, false},
        // Far apart: the sign stays.
        {"0100-01-01T00:00:00Z", "9999-12-31T23:59:59Z", true, INT_MAX, false, false},
        // Nothing to compute with.
        {"", kSchedule, false, kUntouched, false, false},
        {"garbage", kSchedule, false, kUntouched, false, false},
        {"2026-12-27T12:00:00Z", "", false, kUntouched, false, false},
        {"2026-12-27T12:00:00Z", "garbage", false, kUntouched, false, false},
        {"2026-12-27T12:00:00Z", "2026-02-30T12:00:00Z", false, kUntouched, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.now) + " -> " + r.scheduled);
        int minutes = kUntouched;
        EXPECT_EQ(CScheduleCommandExecutor::minutesUntil(r.now, r.scheduled, minutes), r.computable);
        EXPECT_EQ(minutes, r.minutes);
        if (!r.computable)
            continue;
        EXPECT_EQ(CScheduleCommandExecutor::arrivedAt(minutes), r.arrived);
        EXPECT_EQ(CScheduleCommandExecutor::passedAt(minutes), r.passed);
    }
}

TEST(ScheduleRules, TheApplianceSchedulesOnlyUnderAutoDeployRebootOthersUnderAutoDeployToo)
{
    struct Row
    {
        const char* requestor;
        const char* mode;
        bool supported;
    } rows[] = {
        {"ZKKembra", "autodeploy", false},
        {"ZKKembra", "AutoDeployReboot", true},
        {"zkkembra", "AUTODEPLOYREBOOT", true},
        {"ZKKembra", "AutoStage", false},
        {"ZKKembra", "OnDemand", false},
        {"OS Administrator", "autodeploy", true},
        {"OS Administrator", "autodeployreboot", true},
        {"OS Administrator", "autostage", false},
        {"", "AutoDeploy", true},
        {"ZK Kembra", "AutoDeploy", true},
        {"OS Administrator", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.requestor) + " / " + r.mode);
        EXPECT_EQ(CScheduleCommandExecutor::modeSupportsSchedule(r.requestor, r.mode), r.supported);
    }
}

} // namespace
