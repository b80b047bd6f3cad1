// Debug-log lines of the command layers. Not for users of the library.
#pragma once

#include "debugprintimpl.h"

#define TULK_LOG(level, ...)           \
    do                                 \
    {                                  \
        if (_DebugPrintEnabled(level)) \
            _DebugPrint(__VA_ARGS__);  \
    } while (0)

namespace tulkinternal
{

enum
{
    LEVEL_ERROR = 2,
    LEVEL_DETAIL = 10
};

}  // namespace tulkinternal
