// When a boot counts as the reboot since the recorded one: the activate
// command, the verification and the queue walk's reset entry all ask this.
#include "boottime.h"

#include <QDateTime>

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(RebootDetection, ARebootIsABootMoreThanFiveSecondsAfterTheRecordedOne)
{
    const QDateTime boot = QDateTime::fromString(QStringLiteral("20240301120010"), QStringLiteral("yyyyMMddhhmmss"));
    ASSERT_TRUE(boot.isValid());
    struct Case
    {
        const char* name;
        QString recorded;
        QDateTime current;
        bool detected;
    };
    const Case cases[] = {
        {"the same boot", "20240301120010", boot, false},
        {"recorded 5 s before", "20240301120005", boot, false},
        {"recorded 6 s before", "20240301120004", boot, true},
        {"recorded a day before", "20240229120010", boot, true},
        {"recorded after the boot", "20240301120020", boot, false},
        {"recorded 5 s and 1 ms before", "20240301120005", boot.addMSecs(1), true},
        // Not recorded, or not readable: no reboot yet.
        {"none", "none", boot, false},
        {"empty", "", boot, false},
        {"garbage", "yesterday", boot, false},
        {"a digit short", "2024030112000", boot, false},
        {"no such month", "20241301120000", boot, false},
        {"current boot unknown", "20240301120004", QDateTime(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rebootedSince(c.recorded, c.current), c.detected);
    }
}

} // namespace
