/*
 * Checks a textual condition and rewrites it in a fixed form: (a = 1) and b like {x y} becomes (
 * a|$|=|$|1 ) AND b|$|like|$|"x%20y". start() runs parse(), which loops over comparisons joined by
 * AND or OR. The small methods below it each try one token, looking at most two characters ahead,
 * and append what they accept to m_output. They share m_position, the index of the last character
 * read, and m_depth, the number of open parentheses. An error is thrown from fail() and caught in
 * start().
 */
#include "cconditionparser.h"

#include "cparserexception.h"

#include <cstdio>

namespace {
const char* const ERR_IDENT = "Error parsing ident at ";
const char* const ERR_OPERATOR = "Error parsing operator at ";
const char* const ERR_RHS = "Error parsing ident/value at ";
const char* const ERR_STRING_OPERATOR = "Error parsing string operator at ";
const char* const ERR_SPACE = "Error parsing, expecting a space at ";
const char* const ERR_OPEN_PARENTHESIS = "Error parsing, expecting a ) at ";
const char* const ERR_EXTRA_PARENTHESIS = "Error parsing, additional parenthese  ";

// Put on both sides of the operator, so a<5 becomes a|$|<|$|5.
const char* const SEPARATOR = "|$|";

bool isIdentChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '_';
}

// Compares with the case bit cleared, so only the letter itself matches in either case.
bool isLetter(QChar c, char upper)
{
    return (c.unicode() & ~ushort(0x20)) == ushort(upper);
}
} // namespace

// Position -1 means nothing has been read, so lookAhead(1) is the first character.
CConditionParser::CConditionParser() : m_position(-1), m_depth(0) {}

CConditionParser::CConditionParser(QString condition) : m_position(-1), m_depth(0), m_condition(condition.trimmed()) {}

CConditionParser::~CConditionParser() {}

// Returns an empty string on a parse error, after printing the message to stdout. A success is
// never empty, as a condition needs at least one identifier character. Position, depth and output
// are not reset, so an object serves for one call.
QString CConditionParser::start()
{
    try {
        return parse();
    } catch (const CParserException& error) {
        printf("%s\n", error.message().toLatin1().constData());
        return QString();
    }
}

QString CConditionParser::parse()
{
    for (;;) {
        // Opening parentheses and blanks may come in any order and number; blanks are dropped from
        // the output.
        while (LPARENTHSES() || SPACE()) {
        }
        condition();
        const bool endedWithBlanks = closing();
        if (endedWithBlanks) {
            m_output += QLatin1Char(' ');
        }
        if (!stringOperator()) {
            // Only at the end of the text can a missing ) be told: "(a=1" arrives here with depth
            // 1.
            if (m_depth != 0) {
                fail(ERR_OPEN_PARENTHESIS);
            }
            return m_output;
        }
        // Blanks are needed on both sides of AND and OR. closing() has already consumed those
        // before the word, so its result stands in for them.
        if (!endedWithBlanks || !SPACE()) {
            fail(ERR_SPACE);
        }
        m_output += QLatin1Char(' ');
    }
}

// Returns whether the last pass that consumed something ended with blanks.
bool CConditionParser::closing()
{
    bool endedWithBlanks = false;
    for (;;) {
        const bool parenthesis = RPARENTHSES();
        const bool blanks = SPACE();
        if (!parenthesis && !blanks) {
            return endedWithBlanks;
        }
        // Only the last pass counts: "1 ) " gives true, while "1 )" gives false because the
        // parenthesis came after the blank.
        endedWithBlanks = blanks;
    }
}

void CConditionParser::fail(const char* text) const
{
    // Quotes the first m_position characters, the text before the last one read. With nothing read
    // yet, left(-1) gives the whole condition.
    throw CParserException(QString::fromLatin1(text) + m_condition.left(m_position));
}

bool CConditionParser::atEnd() const
{
    return m_position + 1 >= m_condition.size();
}

QChar CConditionParser::readNext()
{
    if (atEnd()) {
        return QChar(0);
    }
    return m_condition.at(++m_position);
}

QChar CConditionParser::lookAhead(int n) const
{
    const int index = m_position + n;
    if (index < 0 || index >= m_condition.size()) {
        // The same value stands for the end and for a NUL in the text; atEnd() tells them apart.
        return QChar(0);
    }
    return m_condition.at(index);
}

QChar CConditionParser::current() const
{
    return lookAhead(0);
}

bool CConditionParser::nextIs(QChar c) const
{
    // A zero never matches, so the end of the text cannot be consumed as a character.
    return c.unicode() != 0 && lookAhead(1) == c;
}

bool CConditionParser::consumeIf(QChar c)
{
    if (!nextIs(c)) {
        return false;
    }
    m_output += readNext();
    return true;
}

bool CConditionParser::SPACE()
{
    bool consumed = false;
    while (nextIs(QLatin1Char(' ')) || nextIs(QLatin1Char('\t'))) {
        readNext();
        consumed = true;
    }
    return consumed;
}

bool CConditionParser::LPARENTHSES()
{
    if (!nextIs(QLatin1Char('('))) {
        return false;
    }
    readNext();
    m_output += QLatin1String("( ");
    ++m_depth;
    return true;
}

bool CConditionParser::RPARENTHSES()
{
    if (!nextIs(QLatin1Char(')'))) {
        return false;
    }
    m_output += QLatin1String(" )");
    // Negative depth means a ) without its (. Checked at each one, so ")(" cannot balance out.
    if (--m_depth < 0) {
        fail(ERR_EXTRA_PARENTHESIS);
    }
    readNext();
    return true;
}

bool CConditionParser::ident()
{
    bool consumed = false;
    while (isIdentChar(lookAhead(1))) {
        m_output += readNext();
        consumed = true;
    }
    return consumed;
}

void CConditionParser::lhs()
{
    if (!ident()) {
        fail(ERR_IDENT);
    }
}

bool CConditionParser::LT()
{
    // Leaves <= to LTE() and <> to NEQ(), so the order of the calls in operatar() does not matter
    // for them.
    if (lookAhead(1) != QLatin1Char('<') || lookAhead(2) == QLatin1Char('=') || lookAhead(2) == QLatin1Char('>')) {
        return false;
    }
    return consumeIf(QLatin1Char('<'));
}

bool CConditionParser::GT()
{
    if (lookAhead(1) != QLatin1Char('>') || lookAhead(2) == QLatin1Char('=')) {
        return false;
    }
    return consumeIf(QLatin1Char('>'));
}

bool CConditionParser::EQ()
{
    if (!consumeIf(QLatin1Char('='))) {
        return false;
    }
    // The second = is optional, and the output keeps the spelling: = stays =, == stays ==.
    consumeIf(QLatin1Char('='));
    return true;
}

bool CConditionParser::LTE()
{
    if (lookAhead(1) != QLatin1Char('<') || lookAhead(2) != QLatin1Char('=')) {
        return false;
    }
    return consumeIf(QLatin1Char('<')) && consumeIf(QLatin1Char('='));
}

bool CConditionParser::GTE()
{
    if (lookAhead(1) != QLatin1Char('>') || lookAhead(2) != QLatin1Char('=')) {
        return false;
    }
    return consumeIf(QLatin1Char('>')) && consumeIf(QLatin1Char('='));
}

bool CConditionParser::NEQ()
{
    const QChar first = lookAhead(1);
    const QChar second = lookAhead(2);
    const bool bang = first == QLatin1Char('!') && second == QLatin1Char('=');
    const bool angles = first == QLatin1Char('<') && second == QLatin1Char('>');
    if (!bang && !angles) {
        return false;
    }
    // Both characters were checked above, so neither call can stop halfway. != and <> keep their
    // own spelling.
    consumeIf(first);
    return consumeIf(second);
}

bool CConditionParser::LIKE()
{
    static const char word[] = "like";
    for (const char* letter = word; *letter; ++letter) {
        // Letters before a mismatch are already consumed. That does no harm, as LIKE() is the last
        // alternative and operatar() then throws. Unlike AND and OR, the word keeps its case in
        // the output.
        if (!isLetter(lookAhead(1), char(*letter - 'a' + 'A'))) {
            return false;
        }
        m_output += readNext();
    }
    return true;
}

void CConditionParser::operatar()
{
    if (!(LT() || GT() || EQ() || LTE() || GTE() || NEQ() || LIKE())) {
        fail(ERR_OPERATOR);
    }
}

bool CConditionParser::LFLOWERB()
{
    if (!nextIs(QLatin1Char('{'))) {
        return false;
    }
    readNext();
    m_output += QLatin1Char('"');
    return true;
}

bool CConditionParser::RFLOWERB()
{
    if (!nextIs(QLatin1Char('}'))) {
        return false;
    }
    readNext();
    m_output += QLatin1Char('"');
    return true;
}

// Reads a braced value and writes it in double quotes. A brace inside, an empty pair or a missing
// } makes it return false.
bool CConditionParser::value()
{
    if (!LFLOWERB()) {
        return false;
    }
    int copied = 0;
    for (;;) {
        const QChar next = lookAhead(1);
        if (next.unicode() == 0 || next == QLatin1Char('{') || next == QLatin1Char('}')) {
            break;
        }
        readNext();
        // Spaces are written as %20, so they do not look like the blanks between output tokens.
        if (next == QLatin1Char(' ')) {
            m_output += QLatin1String("%20");
        } else {
            m_output += next;
        }
        ++copied;
    }
    return copied > 0 && RFLOWERB();
}

void CConditionParser::rhs()
{
    // value() may fail with input consumed, but it then stands before a brace, a NUL or the end.
    // ident() accepts none of these, so the error is still raised.
    if (!value() && !ident()) {
        fail(ERR_RHS);
    }
}

// Blanks around the operator are optional and not copied: "a=1" and "a = 1" give the same output.
void CConditionParser::condition()
{
    SPACE();
    lhs();
    SPACE();
    m_output += QLatin1String(SEPARATOR);
    operatar();
    m_output += QLatin1String(SEPARATOR);
    SPACE();
    rhs();
}

void CConditionParser::expectLetter(char upper, const char* error)
{
    if (!isLetter(lookAhead(1), upper)) {
        fail(error);
    }
    readNext();
    // Writes the capital whatever the input had, so "and" and "And" both come out as AND.
    m_output += QLatin1Char(upper);
}

// Returns false only at the true end of the text; other input must be AND or OR, or fail() throws.
bool CConditionParser::stringOperator()
{
    if (atEnd()) {
        return false;
    }
    // A NUL inside the condition is not its end: it is refused below rather than
    // the rest of the condition being ignored.
    const QChar next = lookAhead(1);
    if (isLetter(next, 'A')) {
        expectLetter('A', ERR_STRING_OPERATOR);
        expectLetter('N', ERR_STRING_OPERATOR);
        expectLetter('D', ERR_STRING_OPERATOR);
        return true;
    }
    if (isLetter(next, 'O')) {
        expectLetter('O', ERR_STRING_OPERATOR);
        expectLetter('R', ERR_STRING_OPERATOR);
        return true;
    }
    fail(ERR_STRING_OPERATOR);
}
