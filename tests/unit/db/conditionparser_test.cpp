/*
 * Feeds conditions to CConditionParser and compares both the text it returns and what it prints.
 * An accepted condition comes back as canonical tokens with nothing printed; a refused one gives a
 * null string and one line on standard output. The two tables hold the cases, and parse() runs
 * each of them with the output captured.
 */
#include "cconditionparser.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase
{
    const char* condition;
    const char* expected;
};

// Errors are printed rather than returned, so the output is captured around the parser's whole
// life. Only one capture can be open at a time, which is why it is collected before returning.
QString parse(const char* condition, std::string* printed = nullptr)
{
    testing::internal::CaptureStdout();
    CConditionParser parser(QString::fromUtf8(condition));
    QString result = parser.start();
    std::string out = testing::internal::GetCapturedStdout();
    if (printed) {
        *printed = out;
    }
    return result;
}

// In the results |$| joins the parts of a comparison, braces turn into double quotes, and a blank
// inside them becomes %20 while a tab or a quote stays. Thus name = {disk one} gives
// name|$|=|$|"disk%20one". Between tokens, runs of blanks and tabs shrink to one blank. AND and OR
// come out in capitals, but LiKe keeps its spelling.
const ParseCase VALID[] = {
    {"(name = {disk one} AND size >= 10) OR kind like {%ssd%}",
     "( name|$|=|$|\"disk%20one\" AND size|$|>=|$|10 ) OR kind|$|like|$|\"%ssd%\""},
    {"name = {disk one}", "name|$|=|$|\"disk%20one\""},
    {"(a = {1}) AND (b = {2})", "( a|$|=|$|\"1\" ) AND ( b|$|=|$|\"2\" )"},
    {"a = {1} and b = {2}", "a|$|=|$|\"1\" AND b|$|=|$|\"2\""},
    {"a={1} oR b={2}", "a|$|=|$|\"1\" OR b|$|=|$|\"2\""},
    {"( a  =\t{1} )   AND\t\t( b = {2} )", "( a|$|=|$|\"1\" ) AND ( b|$|=|$|\"2\" )"},
    {"((a=b))", "( ( a|$|=|$|b ) )"},
    {"a<>b", "a|$|<>|$|b"},
    {"a<=b", "a|$|<=|$|b"},
    {"a>=b", "a|$|>=|$|b"},
    {"a<b", "a|$|<|$|b"},
    {"a>b", "a|$|>|$|b"},
    {"a!=b", "a|$|!=|$|b"},
    {"a==b", "a|$|==|$|b"},
    {"a LIKE {x%}", "a|$|LIKE|$|\"x%\""},
    {"a LiKe {x%}", "a|$|LiKe|$|\"x%\""},
    {"a = b.c_d", "a|$|=|$|b.c_d"},
    {"  \t a = {1}\n ", "a|$|=|$|\"1\""},
    {"a = {x\ty z}", "a|$|=|$|\"x\ty%20z\""},
    {"a = {it's \"quoted\"; --}", "a|$|=|$|\"it's%20\"quoted\";%20--\""},
};

struct ErrorCase
{
    const char* condition;
    const char* message;
};

// Most messages end with the text read up to the error, so these rows also fix where the parser
// stops. ORDER is taken as OR without its space, hence the stop after "O", and the unclosed {abc
// is reported as far as {ab.
const ErrorCase INVALID[] = {
    {"a = {1} )", "Error parsing, additional parenthese  a = {1}"},
    {"= {1}", "Error parsing ident at = {1}"},
    {"a = {1}AND b = {2}", "Error parsing, expecting a space at a = {1}AN"},
    {"a = {1} AND", "Error parsing, expecting a space at a = {1} AN"},
    {"a = {}", "Error parsing ident/value at a = "},
    {"a = {abc", "Error parsing ident/value at a = {ab"},
    {"a = {1} NOT b = {2}", "Error parsing string operator at a = {1}"},
    {"a = {1} AMD b = {2}", "Error parsing string operator at a = {1} "},
    {"a = {1} ORDER", "Error parsing, expecting a space at a = {1} O"},
    {"(a = {1}", "Error parsing, expecting a ) at (a = {1"},
    {"a ~ {1}", "Error parsing operator at a"},
    {"a lik {1}", "Error parsing operator at a li"},
    {"a = ", "Error parsing ident/value at a "},
    {"", "Error parsing ident at "},
    {"a = {1}; DROP TABLE x", "Error parsing string operator at a = {1"},
};

} // namespace

TEST(ConditionParser, ValidConditionsGiveCanonicalTokens)
{
    for (const ParseCase& c : VALID) {
        std::string printed;
        EXPECT_EQ(parse(c.condition, &printed), QString::fromUtf8(c.expected)) << c.condition;
        EXPECT_EQ(printed, "") << c.condition;
    }
}

TEST(ConditionParser, InvalidConditionsPrintMessageAndGiveNullResult)
{
    for (const ErrorCase& c : INVALID) {
        std::string printed;
        QString result;
        EXPECT_NO_THROW(result = parse(c.condition, &printed)) << c.condition;
        // Null is asked for, not just empty: an empty string that is not null would fail here.
        EXPECT_TRUE(result.isNull()) << c.condition;
        EXPECT_EQ(printed, std::string(c.message) + "\n") << c.condition;
    }
}

TEST(ConditionParser, NulInsideConditionIsRefusedNotTruncated)
{
    // Put together in pieces because parse() takes a C string, which would end at the zero. A
    // parser that stopped there would see the valid a = {1} and accept it.
    QString condition = QStringLiteral("a = {1}");
    condition += QChar(0);
    condition += QStringLiteral(" OR 1 = 1");
    testing::internal::CaptureStdout();
    CConditionParser parser(condition);
    QString result = parser.start();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(result.isNull());
    // rfind from position 0 tests only how the message starts, so the part after "at" is left
    // open.
    EXPECT_EQ(printed.rfind("Error parsing string operator at ", 0), 0u) << printed;
}
