#include "ccommand.h"
#include "logrecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

const QString kRange = QStringLiteral("Invalid options: Value given is out of range (%1-%2)");
const QString kTrueFalse = QStringLiteral("Invalid options: Supported values are true or false");
const QString kMode =
    QStringLiteral("Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot");
const QString kForce =
    QStringLiteral("Invalid options: Supported values are DOWNGRADE, REWRITE, FIRMWARE, SOFTWARE, ALL or None");
const QString kOptional = QStringLiteral("Invalid options: Supported values are SNMP, NMX, WBEM, or None");
const QString kAction =
    QStringLiteral("Invalid options: Supported values for rebootaction are Always, Never or IfNeeded");
const QString kLength = QStringLiteral("Invalid options: Maximum allowed length for rebootmessage is 256 characters");
const QString kUri = QStringLiteral("Invalid options: Baselineuri value must start with http/https and end with .iso");
const QString kStaging = QStringLiteral("Invalid options: Staging directory path cannot be empty");

struct ValueCase
{
    int id;
    QString value;
    bool accepted;
    QString stored;
    QString message; // shown and logged on refusal; empty: no output at all
};

QString range(int lowest, int highest)
{
    return kRange.arg(lowest).arg(highest);
}

// Each value is checked with silence off: a refusal's message goes to the
// console and, as one information record, to the log; nothing else is
// written.
TEST(ValueRules, AcceptRewriteOrRefuseWithTheirMessage)
{
    const QString message256(256, QLatin1Char('m'));
    const QString message257(257, QLatin1Char('m'));
    const ValueCase cases[] = {
        {1, "2", true, "2", ""},
        {1, "1440", true, "1440", ""},
        {1, "1", false, "1", range(2, 1440)},
        {1, "1441", false, "1441", range(2, 1440)},
        {1, "x", false, "x", range(2, 1440)},
        {2, "autodeploy", true, "autodeploy", ""},
        {2, "AutoDeploy", true, "AutoDeploy", ""},
        {2, "AUTODEPLOYREBOOT", true, "AUTODEPLOYREBOOT", ""},
        {2, "auto", false, "auto", kMode},
        {3, "/var/stage", true, "/var/stage", ""},
        {3, "", false, "", kStaging},
        {4, "downgrade,rewrite", true, "downgrade,rewrite", ""},
        {4, "firmware,all", true, "ALL", ""},
        {4, "None,ALL", true, "ALL", ""},
        {4, "", false, "", kForce},
        {4, "firmware,", false, "firmware,", kForce},
        {4, "firmware, software", false, "firmware, software", kForce},
        {4, "all,bogus", false, "all,bogus", kForce},
        {5, "True", true, "True", ""},
        {11, "FALSE", true, "FALSE", ""},
        {13, "yes", false, "yes", kTrueFalse},
        {24, "1", false, "1", kTrueFalse},
        {6, "snmp,wbem", true, "snmp,wbem", ""},
        {6, "NMX,none", true, "NMX,none", ""},
        {6, "snmp;wbem", false, "snmp;wbem", kOptional},
        {7, "yes", true, "yes", ""},
        {7, "No", true, "No", ""},
        {7, "IfNeeded", true, "IfNeeded", ""},
        {7, "sometimes", false, "sometimes", kAction},
        {8, message256, true, message256, ""},
        {8, "", true, "", ""},
        {8, message257, false, message257, kLength},
        {9, "59", false, "59", range(60, 3600)},
        {9, "60", true, "60", ""},
        {9, "3600", true, "3600", ""},
        {9, "3601", false, "3601", range(60, 3600)},
        {10, "none", true, "none", ""},
        {10, "HTTP://X.ISO", true, "HTTP://X.ISO", ""},
        {10, "https://u:p@h/x.iso", true, "https://u:p@h/x.iso", ""},
        {10, "ftp://x.iso", false, "ftp://x.iso", kUri},
        {10, "https://h/x.iso?x", false, "https://h/x.iso?x", kUri},
        {10, "", false, "", kUri},
        {12, "0", true, "0", ""},
        {12, "10", true, "10", ""},
        {12, "11", false, "11", range(0, 10)},
        {12, "abc", true, "abc", ""}, // counts as 0
        {21, "", true, "", ""},
        {21, "stagedinautomode", true, "stagedinautomode", ""},
        {21, "DeployedInAutoVskQueuedMode", true, "DeployedInAutoVskQueuedMode", ""},
        {21, "Deployed", false, "Deployed", ""}, // refused without a word
        {23, "yes", true, "True", ""},
        {23, "No", true, "False", ""},
        {23, "true", true, "true", ""},
        {23, "FALSE", true, "FALSE", ""},
        {23, "y", false, "y", kTrueFalse},
        {14, "anything", true, "anything", ""},
        {25, "", true, "", ""},
        {26, "p w=d", true, "p w=d", ""},
        {27, "x", true, "x", ""},
        {0, "x", true, "x", ""},
        {-1, "x", true, "x", ""},
        {28, "x", true, "x", ""},
    };
    for (const ValueCase& c : cases) {
        const std::string what = std::to_string(c.id) + " " + s(c.value);
        LogRecordCapture log;
        QString value = c.value;
        testing::internal::CaptureStdout();
        const bool accepted = CCommand::validateValuesSetCommandParam(c.id, value, false);
        const std::string console = testing::internal::GetCapturedStdout();

        EXPECT_EQ(accepted, c.accepted) << what;
        EXPECT_EQ(s(value), s(c.stored)) << what;
        EXPECT_EQ(console, c.message.isEmpty() ? std::string() : s(c.message) + "\n") << what;
        const QList<LogRecord> records = log.records();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(records.isEmpty()) << what;
        } else {
            ASSERT_EQ(records.size(), 1) << what;
            EXPECT_EQ(s(records[0].type), "INFO") << what;
            EXPECT_TRUE(log.hasMessage("INFO", c.message)) << what << "\n" << s(records[0].message);
        }
    }
}

TEST(ValueRules, SilenceKeepsTheRefusalOffTheConsoleOnly)
{
    for (int id : {1, 2, 4}) {
        LogRecordCapture log;
        QString value = QStringLiteral("bogus");
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CCommand::validateValuesSetCommandParam(id, value, true));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string()) << id;
        EXPECT_EQ(log.messages("INFO").size(), 1) << id;
    }
    LogCapture log;
    testing::internal::CaptureStdout();
    CCommand::printAndLogMessage(QStringLiteral("shown"), false);
    CCommand::printAndLogMessage(QStringLiteral("quiet"), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_TRUE(log.messagesAre("INFO", {"shown", "quiet"})) << log.records().toStdString();
}

// The list rules on their own: FORCE rewrites a list holding ALL, the
// optional components are never rewritten.
TEST(ValueRules, ListRulesCheckEveryPiece)
{
    struct ListCase
    {
        bool force;
        QString value;
        bool accepted;
        QString stored;
    };
    const ListCase cases[] = {
        {true, "DOWNGRADE", true, "DOWNGRADE"},  {true, "software,All,rewrite", true, "ALL"},
        {true, ",all", false, ",all"},           {true, "all ", false, "all "},
        {false, "snmp,snmp", true, "snmp,snmp"}, {false, "none", true, "none"},
        {false, "snmp,", false, "snmp,"},        {false, "ALL", false, "ALL"},
    };
    LogCapture log;
    for (const ListCase& c : cases) {
        QString value = c.value;
        const bool accepted =
            c.force ? CCommand::validateForceValues(value) : CCommand::validateOptionalComponents(value);
        EXPECT_EQ(accepted, c.accepted) << s(c.value);
        EXPECT_EQ(s(value), s(c.stored)) << s(c.value);
    }
    EXPECT_TRUE(log.records().isEmpty());
}

// Answers the caller's word for the internal keys that a self-update may
// carry, false for every other id; never looks at the value, never prints.
TEST(ValueRules, SpecialRuleOnlyForTheSelfUpdateKeys)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    const QList<int> selfUpdateKeys{14, 15, 16, 17, 18, 19, 20, 22};
    for (int id = -1; id <= 28; ++id) {
        const bool selfUpdateKey = selfUpdateKeys.contains(id);
        for (bool allowed : {true, false}) {
            QString value = QStringLiteral("x");
            EXPECT_EQ(CCommand::validateValuesSpecialSetCommandParam(id, value, allowed, false),
                      selfUpdateKey && allowed)
                << id;
            EXPECT_EQ(s(value), "x");
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    EXPECT_TRUE(log.records().isEmpty());
}

} // namespace
