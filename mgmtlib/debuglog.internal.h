// The access library's own debug-log lines and their levels, one definition
// for all its parts. A line is formatted only when its level is on (see
// debugprintimpl.h); the levels are those DEBUGLEVEL names by letter (E, W,
// T, I, S). Not for users of the library.
#pragma once

#include "debugprintimpl.h"

enum DebugLevel { LEVEL_ERROR = 2, LEVEL_WARNING = 4, LEVEL_TRACE = 6, LEVEL_INFO = 8, LEVEL_DETAIL = 10 };

#define DEBUG_LOG(level, ...)          \
    do {                               \
        if (_DebugPrintEnabled(level)) \
            _DebugPrint(__VA_ARGS__);  \
    } while (0)
