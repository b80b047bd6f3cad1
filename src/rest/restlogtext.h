// Texts of REST requests and replies: as the adapter reads them, and as they
// may be logged.
#pragma once

#include <QByteArray>
#include <QString>

// TEXT with the user name and password of every http or https URI in it
// hidden: each JSON string literal, and each blank-separated word outside
// them, goes through CGlobal::maskUsernameAndPassword.
QString maskCredentialsInText(const QString& text);

// The bytes of a reply or tool output before its first NUL byte.
QByteArray untilNul(const QByteArray& output);

// The reply's text from its first "{" on (before any NUL byte), as UTF-8;
// a null text when it holds no "{".
QString textFromFirstBrace(const QByteArray& output);

// The external tool's output as it may be logged: without the lines that
// hold a session token or id ("x-auth-token" or "sessionid", any case), and
// with address credentials hidden.
QString zkrestOutputForLog(const QByteArray& output);
