// What the esxcli output parser makes of console outputs and exit statuses.
#include "cesxclioutputparser.h"

#include "queuedconstants.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a text and its kind go into process(), whose return value is compared with
// processed. The code and id are compared with what getDeployResults() hands out afterwards.
struct Case
{
    const char* what;
    QString text;
    CEsxcliOutputParser::componentType kind;
    // This is 0 when the kind and, for console output, the header were recognised, even if the
    // outcome was a failure, and 1 otherwise.
    int processed;
    int code;
    QString id;
};

const CEsxcliOutputParser::componentType VIB = CEsxcliOutputParser::VIB_INSTALL_OUTPUT;
const CEsxcliOutputParser::componentType EXIT = CEsxcliOutputParser::EXIT_STATUS_OUTPUT;

// Builds a console output with the given header and attributes. It ends in a line break, so a case
// can append another attribute line to it.
QString result(const QString& header, const QString& message, const QString& reboot)
{
    return header + "\n   Message: " + message + "\n   Reboot Required: " + reboot
           + "\n   VIBs Installed: ZK:nic:1.2\n   VIBs Removed: \n";
}

// The header picks the rules and is matched with its case, but with blanks simplified and a
// trailing colon allowed: "installation result" is unknown and gives 1. Messages and the reboot
// value are compared without regard to case.
TEST(EsxcliOutputParser, ConsoleOutputsAndExitStatusTexts)
{
    const QString finished = QStringLiteral("Operation finished successfully.");
    // For a known success message, a reboot value of true gives code 1, even when the host is not
    // changed. Otherwise a finished operation gives 0 and an unchanged host 2. A message that
    // isn't known gives 7, whatever the reboot line says. An attribute ends at its first colon, so
    // "Message: At 10:00: Host is not changed." keeps the time in its value and still gives 2. Of
    // an exit status the first digit counts: "Exit Status: 12" gives 1.
    const Case cases[] = {
        {"finished, reboot", result("Installation Result", finished, "true"), VIB, 0, 1, UpdateRebootRequired},
        {"finished, no reboot", result("Installation Result", finished, "false"), VIB, 0, 0, UpdateSuccessOnly},
        {"header with colon", result("Installation Result:", finished, "false"), VIB, 0, 0, UpdateSuccessOnly},
        {"header blanks simplified", result("  Installation \t Result  ", finished, "true"), VIB, 0, 1,
         UpdateRebootRequired},
        {"blank lines before the header", "\n \n" + result("Installation Result", finished, "true"), VIB, 0, 1,
         UpdateRebootRequired},
        {"reboot in capitals with blanks", result("Installation Result", finished, "  TRUE "), VIB, 0, 1,
         UpdateRebootRequired},
        {"update completed, any case",
         result("Installation Result", "The Update Completed Successfully, but reboot", "true"), VIB, 0, 1,
         UpdateRebootRequired},
        {"host not changed", result("Installation Result", "Host is not changed.", "false"), VIB, 0, 2,
         UpdateSuccessOnly},
        {"host not changed, reboot", result("Installation Result", "Host is not changed.", "true"), VIB, 0, 1,
         UpdateRebootRequired},
        {"only the first colon separates", result("Installation Result", "At 10:00: Host is not changed.", "no"), VIB,
         0, 2, UpdateSuccessOnly},
        {"no reboot attribute", "Installation Result\n   Message: " + finished, VIB, 0, 0, UpdateSuccessOnly},
        {"later attribute wins", result("Installation Result", finished, "true") + "   Reboot Required: false", VIB, 0,
         0, UpdateSuccessOnly},
        {"lines without colon skipped", "Installation Result\n   odd line\n\n   Message: " + finished, VIB, 0, 0,
         UpdateSuccessOnly},
        {"unknown message", result("Installation Result", "Something else happened", "true"), VIB, 0, 7, UpdateFailed},
        {"no message", "Installation Result\n   Reboot Required: true", VIB, 0, 7, UpdateFailed},
        {"header in small letters", result("installation result", finished, "true"), VIB, 1, 7, UpdateFailed},
        {"unknown header", "[MaintenanceModeError]\n Enter maintenance mode", VIB, 1, 7, UpdateFailed},
        {"empty output", "", VIB, 1, 7, UpdateFailed},
        {"signer in small letters", "[InstallationError]\n could not find a trusted\n signer: self signed", VIB, 0, 100,
         UpdateInvalidFile},
        {"other installation error", "[InstallationError]\n Disk full", VIB, 0, 7, UpdateFailed},
        {"acceptance level", "[DependencyError]\n To Change The Host Acceptance Level, use ...", VIB, 0, 6,
         UpdateDependencyFailure},
        {"other dependency error", "[DependencyError]\n VIB a requires b", VIB, 0, 7, UpdateFailed},
        {"exit status of one digit", "Running\nExit Status: 12\n", EXIT, 0, 1, UpdateRebootRequired},
        {"exit status 5", "Exit Status: 5", EXIT, 0, 5, UpdateCancelled},
        {"exit status in small letters", "exit status: 3", EXIT, 0, 7, UpdateFailed},
        {"no exit status", "Installation Result", EXIT, 0, 7, UpdateFailed},
        {"unknown kind", result("Installation Result", finished, "true"),
         static_cast<CEsxcliOutputParser::componentType>(5), 1, 100, UpdateFailed},
    };
    CEsxcliOutputParser parser;
    for (const Case& c : cases) {
        // The parser is shared by the cases, so it has to be cleared before each one or an earlier
        // reboot line could decide a later result.
        parser.clearResults();
        EXPECT_EQ(parser.process(c.text, c.kind), c.processed) << c.what;
        // No case expects -99, so a code that was never written can't pass for a result.
        int code = -99;
        QString id;
        // Every processed text hands out its results, understood or not.
        ASSERT_EQ(parser.getDeployResults(code, id), 0) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_EQ(id, c.id) << c.what;
    }
}

TEST(EsxcliOutputParser, ResultsAreOnlyHandedOutAfterProcessing)
{
    CEsxcliOutputParser parser;
    int code = 42;
    QString id = QStringLiteral("untouched");
    EXPECT_EQ(parser.getDeployResults(code, id), 1);

    QString mapped;
    // Mapping a code to an id is a plain lookup and doesn't make results available, as the next
    // getDeployResults() shows with its 1.
    parser.calculateMessageId(1, mapped);
    EXPECT_EQ(mapped, UpdateRebootRequired);
    EXPECT_EQ(parser.getDeployResults(code, id), 1) << "mapping an exit status validates nothing";

    parser.process(result("Installation Result", "Operation finished successfully", "true"),
                   CEsxcliOutputParser::VIB_INSTALL_OUTPUT);
    // Clearing withdraws results that were ready. Since the calls to getDeployResults() in this
    // test are all refused, code and id must still hold their first values at the end.
    parser.clearResults();
    EXPECT_EQ(parser.getDeployResults(code, id), 1);
    EXPECT_EQ(code, 42);
    EXPECT_EQ(id, QStringLiteral("untouched"));
}

// The installer reuses one parser: what one output said must not decide the next.
TEST(EsxcliOutputParser, ClearedParserForgetsTheAttributesOfTheLastOutput)
{
    CEsxcliOutputParser parser;
    parser.process(result("Installation Result", "Operation finished successfully", "true"),
                   CEsxcliOutputParser::VIB_INSTALL_OUTPUT);
    parser.clearResults();
    // This output has no reboot line. If the "true" of the first one were still kept, the code
    // would be 1 and not 0.
    parser.process(QStringLiteral("Installation Result\n   Message: Operation finished successfully"),
                   CEsxcliOutputParser::VIB_INSTALL_OUTPUT);
    int code = -1;
    QString id;
    ASSERT_EQ(parser.getDeployResults(code, id), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(id, UpdateSuccessOnly);
}

// Codes without an entry of their own, such as 4 or 129, give the failure id. This table isn't
// what console outputs go by: an unchanged host has code 2 there with UpdateSuccessOnly, while 2
// maps to UpToDate here.
TEST(EsxcliOutputParser, ExitCodeTable)
{
    const std::pair<int, QString> cases[] = {
        {-1, UpdateFailed}, {0, UpdateSuccessOnly},     {1, UpdateRebootRequired}, {2, UpToDate},
        {3, UpToDate},      {4, UpdateFailed},          {5, UpdateCancelled},      {6, UpdateDependencyFailure},
        {7, UpdateFailed},  {100, UpdateInternalError}, {129, UpdateFailed},
    };
    CEsxcliOutputParser parser;
    for (const auto& c : cases) {
        QString id;
        parser.calculateMessageId(c.first, id);
        EXPECT_EQ(id, c.second) << c.first;
    }
}

} // namespace
