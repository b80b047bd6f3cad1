// The REST result code of an HTTP status, and the codes worth another try,
// shared by both transports and their callers.
#pragma once

#include "retcode.h"

#include <QString>

// 0 for "200" and "201", 16 "412", 17 "500", 19 "204", 20 "400", 21 "401",
// 66 "404", 89 "415" (compared as text in that order), 31 for any other
// status and for none.
RetCode restCodeOfHttpStatus(const QString& status);

// The failures another attempt may get past: 17, 21, 22 and 31.
bool isRetriedRestCode(RetCode code);
