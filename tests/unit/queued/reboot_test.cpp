// The activate command's rules that need no host: when a boot counts as the
// reboot since the recorded one, which reboot actions allow a reboot, which
// answers confirm it.
#include "crebootcommandexecutor.h"

#include <QDateTime>

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(RebootDetection, ARebootIsABootMoreThanFiveSecondsAfterTheRecordedOne)
{
    const QDateTime boot = QDateTime::fromString(QStringLiteral("20240301120010"), QStringLiteral("yyyyMMddhhmmss"));
    ASSERT_TRUE(boot.isValid());
    struct Case {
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
        EXPECT_EQ(CRebootCommandExecutor::rebootDetected(c.recorded, c.current), c.detected);
    }
}

TEST(RebootOptions, OnlyTheFourActionWordsAsWrittenAllowAReboot)
{
    for (const char* action : {"Always", "IfNeeded", "Yes", "No"})
        EXPECT_TRUE(CRebootCommandExecutor::isRebootAction(QString::fromLatin1(action))) << action;
    for (const char* action : {"no", "always", "ifneeded", "YES", "Never", "", " Yes", "No "})
        EXPECT_FALSE(CRebootCommandExecutor::isRebootAction(QString::fromLatin1(action))) << action;
}

TEST(RebootPrompt, AnAnswerHoldingYesAnywhereConfirms)
{
    for (const char* answer : {"yes", "YES", "Yes please", "yes please", "eyes", "  yes  "})
        EXPECT_TRUE(CRebootCommandExecutor::confirmsReboot(QString::fromLatin1(answer))) << answer;
    for (const char* answer : {"", "no", "y", "ye s", "oui"})
        EXPECT_FALSE(CRebootCommandExecutor::confirmsReboot(QString::fromLatin1(answer))) << answer;
}

// A delay of 0 cannot reach the executor through the Settings page (its
// validity rule wants 60 to 3600), so the argument is shown here.
TEST(RebootCommand, ADelayOfNothingIsTheArgumentZeroAndTheMessageOneArgument)
{
    const QString message = QStringLiteral("KRT \"update\"; $(touch /tmp/x) -d 9");
    EXPECT_EQ(CRebootCommandExecutor::rebootArguments(message, 0),
              QStringList({"system", "shutdown", "reboot", "-d", "0", "-r", message}));
}

} // namespace
