#ifndef CPARSEREXCEPTION_H
#define CPARSEREXCEPTION_H

#include <QString>

#include <exception>

// A syntax error of a condition string; never leaves CConditionParser.
class CParserException : public std::exception
{
public:
    explicit CParserException(QString message);
    virtual ~CParserException();

    QString message() const;

private:
    QString m_message;
};

#endif // CPARSEREXCEPTION_H
