#ifndef CCONDITIONPARSER_H
#define CCONDITIONPARSER_H

#include <QChar>
#include <QString>

// Checks a search condition such as  (name = {disk one} AND size >= 10) OR kind like {%ssd%}
// and rewrites it as the canonical token string the finders translate into SQL.
// One object serves one call of start().
class CConditionParser
{
public:
    CConditionParser();
    explicit CConditionParser(QString condition);
    virtual ~CConditionParser();

    // The canonical token string, or a null string after a syntax error
    // (whose message is printed on standard output).
    QString start();

    QChar readNext();
    QChar lookAhead(int n) const;
    QChar current() const;

    bool SPACE();
    bool LPARENTHSES();
    bool RPARENTHSES();
    bool ident();
    void lhs();
    bool LT();
    bool GT();
    bool EQ();
    bool LTE();
    bool GTE();
    bool NEQ();
    bool LIKE();
    void operatar();
    bool LFLOWERB();
    bool RFLOWERB();
    bool value();
    void rhs();
    void condition();
    bool stringOperator();

private:
    QString parse();
    bool closing();
    bool atEnd() const;
    bool nextIs(QChar c) const;
    bool consumeIf(QChar c);
    void expectLetter(char upper, const char* error);
    [[noreturn]] void fail(const char* text) const;

    int m_position;
    int m_depth;
    QString m_output;
    QString m_condition;
};

#endif // CCONDITIONPARSER_H
