#include "ccommandlineparser.h"
#include "logcapture.h"
#include "unusedrisinterface.h"

#include <QFile>

#include <json/reader.h>
#include <json/value.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Json::Value parsed(const QString& text)
{
    const std::string utf8 = text.toStdString();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(utf8.data(), utf8.data() + utf8.size(), &value, &errors)) << errors;
    return value;
}

QString fixture(const char* name)
{
    QFile file(QStringLiteral(KRT_SOURCE_DIR "/tests/fixtures/command/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

// A whole SET line with credentials: the intent carries every value as the
// rules left it, while the log (debug records included) shows neither the
// password nor the address's credentials.
TEST(SetCommandLine, IntentMatchesTheGoldenFileAndTheLogHoldsNoSecret)
{
    LogCapture log(true);
    CCommandLineParser parser(unusedRisInterface());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(parser.parseCommandLine(
        QStringLiteral("-set mode=AutoDeploy force=firmware,all rebootallowed=yes "
                       "baselineuri=https://u:pw@h/x.iso vskusername=admin vskpassword=S3cret")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());

    const QSharedPointer<CHIntent> intent = parser.getCommandHIntent();
    ASSERT_FALSE(intent.isNull());
    EXPECT_EQ(intent->getName().toStdString(), "command");
    const Json::Value golden = parsed(fixture("set_command_intent.json"));
    const Json::Value made = parsed(intent->toJsonFromHIntent());
    EXPECT_EQ(made, golden) << made.toStyledString();

    EXPECT_TRUE(
        log.holds(QStringLiteral("Command without EXE name: -set mode=AutoDeploy force=firmware,all rebootallowed=yes "
                                 "baselineuri=https://<********>h/x.iso vskusername=admin vskpassword=<********>")));
    EXPECT_FALSE(log.holds(QStringLiteral("S3cret"), Qt::CaseInsensitive));
    EXPECT_FALSE(log.holds(QStringLiteral("pw@"), Qt::CaseInsensitive));
}

// An internal key is no user key: the line is refused without a word on
// the console and without an intent.
TEST(SetCommandLine, InternalKeyIsRefusedSilently)
{
    LogCapture log;
    CCommandLineParser parser(unusedRisInterface());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(parser.parseCommandLine(QStringLiteral("-set operationrequestor=x")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string());
    EXPECT_TRUE(parser.getCommandHIntent().isNull());
    EXPECT_TRUE(log.messagesAre("INFO", {QStringLiteral("at the end of the parseSingleCommand status is false")}))
        << log.records().toStdString();
}

// A refused value shows its rule's message; the parser itself adds nothing
// on the console.
TEST(SetCommandLine, RefusedValueShowsOnlyItsRuleMessage)
{
    LogCapture log;
    CCommandLineParser parser(unusedRisInterface());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(parser.parseCommandLine(QStringLiteral("-set pollingintervalinminutes=1")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid options: Value given is out of range (2-1440)\n");
    EXPECT_TRUE(parser.getCommandHIntent().isNull());
}

} // namespace
