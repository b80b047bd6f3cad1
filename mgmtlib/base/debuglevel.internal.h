// The access library's debug-log levels, which DEBUGLEVEL names by letter:
// the log's lines (debuglog.internal.h) and the log itself
// (debugprintimpl.cpp) read them. Not for users of the library.
#pragma once

enum DebugLevel { LEVEL_ERROR = 2, LEVEL_WARNING = 4, LEVEL_TRACE = 6, LEVEL_INFO = 8, LEVEL_DETAIL = 10 };
