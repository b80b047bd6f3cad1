// The access library's own debug-log lines and their levels, one definition
// for all its parts. A line is formatted only when its level is on (see
// debugprintimpl.h); the levels are those DEBUGLEVEL names by letter (E, W,
// T, I, S). Not for users of the library.
#pragma once

#include "debuglevel.internal.h"
#include "debugprintimpl.h"

#define DEBUG_LOG(level, ...)          \
    do {                               \
        if (_DebugPrintEnabled(level)) \
            _DebugPrint(__VA_ARGS__);  \
    } while (0)
