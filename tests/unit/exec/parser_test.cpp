/*
 * Feeds command lines to the parser and checks its verdict, the intent it hands out and, for the
 * table of lines, its information records. The order is parseCommandLine() first, then
 * getCommandHIntent(), which is null before a first line and after a refused one, so the tests
 * make sure of acceptance before they read it. An accepted intent holds the command's name and
 * index and a nested intent with the list of parameters. One test takes a new parser for each
 * line; others reuse one, so that anything left over from an earlier line would show.
 */
#include "ccommandlineparser.h"
#include "logcapture.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

// Closes the records of a refused line in the table below, whatever the reason, except for the
// empty line, which is turned away before that point.
const QString kAtTheEnd = QStringLiteral("at the end of the parseSingleCommand status is false");

// One line and what must come of it. The id, word and parameter names are compared only for
// accepted lines; refused rows just fill them with 0 and empty values.
struct LineCase
{
    QString line;
    bool accepted;
    long long id;
    QString word;
    QStringList parameterNames;
    QStringList logged; // the information records, in order
};

// The parser prints nothing; every refusal is logged and leaves no intent.
TEST(CommandLineParser, FindsTheCommandWordAndHandsOnTheParameters)
{
    // The messages show where a line fails. Without a dash or slash the whole line is quoted; an
    // unknown word is quoted in upper case, as FOO. In "- set" the word ends at the blank, so it
    // is empty, as for "-" alone. A single blank is not an empty line: it is quoted, which gives
    // three blanks in a row. "-help extra" has a known word and fails on its parameter, so only
    // the closing record is left.
    const LineCase cases[] = {
        {"-set MODE=autostage", true, 6, "SET", {"MODE"}, {}},
        {"/SET MODE=autostage", true, 6, "SET", {"MODE"}, {}},
        {"-Set MODE=autostage", true, 6, "SET", {"MODE"}, {}},
        {"-?", true, 1, "?", {}, {}},
        {"/help", true, 1, "HELP", {}, {}},
        {"-deployfinish krtreturncode=3",
         true,
         16,
         "DEPLOYFINISH",
         {"KRTRETURNCODE"},
         {"Inside validateParametersInstallFinishCommand rest of the command krtreturncode=3",
          "Parameter name KRTRETURNCODE", "Parameter value 3"}},
        {"-status   serversettings  ",
         true,
         2,
         "STATUS",
         {"SERVERSETTINGS"},
         {"Inside the validate parameter check for status"}},
        {"-clearvskcreds", true, 26, "CLEARVSKCREDS", {}, {}},
        {"-status serversettings  vskusername=a",
         false,
         0,
         "",
         {},
         {"Inside the validate parameter check for status", kAtTheEnd}},
        {"-help extra", false, 0, "", {}, {kAtTheEnd}},
        {"set MODE=autostage", false, 0, "", {}, {"Command set MODE=autostage is invalid", kAtTheEnd}},
        {"-foo", false, 0, "", {}, {"Command FOO is invalid", kAtTheEnd}},
        {"-", false, 0, "", {}, {"Command  is invalid", kAtTheEnd}},
        {"- set", false, 0, "", {}, {"Command  is invalid", kAtTheEnd}},
        {"", false, 0, "", {}, {"No command provided"}},
        {" ", false, 0, "", {}, {"Command   is invalid", kAtTheEnd}},
    };
    for (const LineCase& c : cases) {
        const std::string what = "[" + s(c.line) + "]";
        LogCapture log;
        // A new parser for each row keeps the rows independent of their order.
        CCommandLineParser parser(unusedRisInterface());
        testing::internal::CaptureStdout();
        EXPECT_EQ(parser.parseCommandLine(c.line), c.accepted) << what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string()) << what;
        EXPECT_TRUE(log.messagesAre("INFO", c.logged)) << what << "\n" << log.records().toStdString();

        const QSharedPointer<CHIntent> intent = parser.getCommandHIntent();
        if (!c.accepted) {
            // There is nothing more to read for a refused line: the intent is null and the checks
            // below would dereference it.
            EXPECT_TRUE(intent.isNull()) << what;
            continue;
        }
        ASSERT_FALSE(intent.isNull()) << what;
        bool ok = false;
        EXPECT_EQ(s(intent->gs(QStringLiteral("command_name"), ok)), s(c.word)) << what;
        EXPECT_EQ(intent->gll(QStringLiteral("command_index"), ok), c.id) << what;
        QStringList names;
        // The nested intent is read for lines without parameters too, so it must be there even
        // when it lists nothing, as for "-?".
        const QSharedPointer<CHIntent> parameters = intent->gh(QStringLiteral("parameters"), ok);
        for (const QSharedPointer<CHIntent>& p : parameters->ghl(QStringLiteral("parameter"), ok))
            names << p->gs(QStringLiteral("parameter_name"), ok);
        EXPECT_EQ(s(names.join(',')), s(c.parameterNames.join(','))) << what;
    }
}

// Each of the 23 words reaches its command id, typed in lower and in upper case.
TEST(CommandLineParser, KnowsEveryCommandWordInAnyCase)
{
    // A line and the index its word must reach. Some words carry a parameter because they are not
    // accepted alone: a bare "-set" is among the refused lines of ASecondLineStartsAfresh.
    struct Word
    {
        const char* line;
        long long id;
    };
    // clang-format off
    const Word words[] = {
        {"-help", 1},          {"-?", 1},
        {"-status", 2},        {"-stage", 3},
        {"-deploy", 4},        {"-deployreboot", 5},
        {"-set mode=ondemand", 6},
        {"-importconfig /", 7}, {"-exportconfig", 8},
        {"-register", 9},      {"-deregister", 10},
        {"-clearstaging", 11}, {"-activate", 12},
        {"-stop", 13},         {"-start", 14},
        {"-version", 15},      {"-deployfinish", 16},
        {"-verify", 17},       {"-isselfupdate", 19},
        {"-configure stage", 20}, {"-importkeys dir=/", 22},
        {"-importconfigfromqlb", 23}, {"-clearvskcreds", 26},
    };
    // clang-format on
    LogCapture log;
    CCommandLineParser parser(unusedRisInterface());
    for (const Word& w : words) {
        // The whole line is raised, not just the word: "-set mode=ondemand" becomes "-SET
        // MODE=ONDEMAND", so parameter names and values must be accepted in upper case as well.
        for (const QString& line : {QString::fromLatin1(w.line), QString::fromLatin1(w.line).toUpper()}) {
            // Has to stop the test on a refusal, since the intent read next would be null.
            ASSERT_TRUE(parser.parseCommandLine(line)) << s(line);
            bool ok = false;
            EXPECT_EQ(parser.getCommandHIntent()->gll(QStringLiteral("command_index"), ok), w.id) << s(line);
        }
    }
}

// One parser, several lines: the command object is initialised afresh for
// each, so nothing of an earlier line stays, and a refused line never
// hands out the command of the line before.
TEST(CommandLineParser, ASecondLineStartsAfresh)
{
    LogCapture log;
    CCommandLineParser parser(unusedRisInterface());
    // Asks the parser for its intent at each call, so the count belongs to the latest line. Call
    // it only after an accepted line.
    const auto parameterCount = [&parser] {
        bool ok = false;
        const QSharedPointer<CHIntent> p = parser.getCommandHIntent()->gh(QStringLiteral("parameters"), ok);
        return p->lcount(QStringLiteral("parameter"));
    };

    ASSERT_TRUE(parser.parseCommandLine(QStringLiteral("-set mode=ondemand savelogs=true")));
    EXPECT_EQ(parameterCount(), 2);
    ASSERT_TRUE(parser.parseCommandLine(QStringLiteral("-version")));
    bool ok = false;
    EXPECT_EQ(s(parser.getCommandHIntent()->gs(QStringLiteral("command_name"), ok)), "VERSION");
    // A list that was never filled may be counted as zero or less; what matters is that the two
    // parameters of the line before are gone.
    EXPECT_LE(parameterCount(), 0);

    // Different ways to be refused: an unknown word, an empty line, a word without its dash, a
    // missing parameter and an unknown one. Each must clear the intent, however early the parser
    // gives up.
    const QString refused[] = {"-foo", "", "stage", "-set", "-stage bogus"};
    for (const QString& line : refused) {
        // Puts a valid intent in place before each refusal, so the null found afterwards is the
        // work of the refused line and not left from the one before.
        ASSERT_TRUE(parser.parseCommandLine(QStringLiteral("-stage")));
        EXPECT_FALSE(parser.getCommandHIntent().isNull());
        EXPECT_FALSE(parser.parseCommandLine(line)) << s(line);
        EXPECT_TRUE(parser.getCommandHIntent().isNull()) << s(line);
    }
}

// A parser that has read nothing answers null, just as after a refusal, so callers can use one
// check for both.
TEST(CommandLineParser, NoIntentBeforeAnyLine)
{
    CCommandLineParser parser(unusedRisInterface());
    EXPECT_TRUE(parser.getCommandHIntent().isNull());
}

} // namespace
