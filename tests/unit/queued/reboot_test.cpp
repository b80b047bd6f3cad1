// The activate command's rules that need no host: which reboot actions allow
// a reboot, which answers confirm it.
#include "crebootcommandexecutor.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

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
