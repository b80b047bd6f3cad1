// When a boot counts as the reboot since the recorded one: the activate
// command, the verification and the queue walk's reset entry all ask this;
// and when a record is one of the current boot, as the walk's pending reset
// asks: readable, with the current boot known, and no boot since.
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
        bool thisBoot;
    };
    const Case cases[] = {
        {"the same boot", "20240301120010", boot, false, true},
        {"recorded 5 s before", "20240301120005", boot, false, true},
        {"recorded 6 s before", "20240301120004", boot, true, false},
        {"recorded a day before", "20240229120010", boot, true, false},
        {"recorded after the boot", "20240301120020", boot, false, true},
        {"recorded 5 s and 1 ms before", "20240301120005", boot.addMSecs(1), true, false},
        // Not recorded, or not readable: no reboot yet.
        {"none", "none", boot, false, false},
        {"empty", "", boot, false, false},
        {"garbage", "yesterday", boot, false, false},
        {"a digit short", "2024030112000", boot, false, false},
        {"no such month", "20241301120000", boot, false, false},
        {"current boot unknown", "20240301120004", QDateTime(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rebootedSince(c.recorded, c.current), c.detected);
        EXPECT_EQ(recordedInThisBoot(c.recorded, c.current), c.thisBoot);
    }
}

} // namespace
