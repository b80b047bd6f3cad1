/*
 * Carries the text of a syntax error to the code that catches it.
 */
#include "cparserexception.h"

CParserException::CParserException(QString message) : m_message(message) {}

CParserException::~CParserException() {}

QString CParserException::message() const
{
    return m_message;
}
