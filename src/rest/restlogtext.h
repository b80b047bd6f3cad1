// Texts of REST requests as they may be logged.
#pragma once

#include <QString>

// TEXT with the user name and password of every http or https URI in it
// hidden: each JSON string literal, and each blank-separated word outside
// them, goes through CGlobal::maskUsernameAndPassword.
QString maskCredentialsInText(const QString& text);
