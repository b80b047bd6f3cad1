// The verify command's reboot decision over the recorded boot time and the
// current one: a boot more than 5 s after the record is a reboot, and a time
// that cannot be read is named and never counts as one.
#include "cverifycommandexecutor.h"

#include <gtest/gtest.h>

TEST(VerifyRebootCheck, ARebootNeedsBothTimesAndABootMoreThanFiveSecondsAfterTheRecord)
{
    const QDateTime boot = QDateTime::fromString(QStringLiteral("20260115083010"), QStringLiteral("yyyyMMddhhmmss"));
    ASSERT_TRUE(boot.isValid());
    struct Row
    {
        const char* name;
        QString recorded;
        QDateTime current;
        CVerifyCommandExecutor::RebootCheck check;
    };
    const Row rows[] = {
        {"the same boot", "20260115083010", boot, CVerifyCommandExecutor::NO_REBOOT},
        {"recorded 4 s before", "20260115083006", boot, CVerifyCommandExecutor::NO_REBOOT},
        {"recorded 6 s before", "20260115083004", boot, CVerifyCommandExecutor::REBOOT_DETECTED},
        {"nothing recorded", "", boot, CVerifyCommandExecutor::RECORD_UNREADABLE},
        {"recorded as none", "none", boot, CVerifyCommandExecutor::RECORD_UNREADABLE},
        {"no such month", "20261301000000", boot, CVerifyCommandExecutor::RECORD_UNREADABLE},
        {"current boot unknown", "20260115083004", QDateTime(), CVerifyCommandExecutor::BOOT_TIME_UNREADABLE},
        {"neither readable", "none", QDateTime(), CVerifyCommandExecutor::RECORD_UNREADABLE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CVerifyCommandExecutor::checkReboot(row.recorded, row.current), row.check) << row.name;
}
