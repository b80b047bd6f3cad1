// Process-wide debug log of the access library.
//
// Callers ask first and format only when the answer is yes:
//     if (_DebugPrintEnabled(2)) _DebugPrint("Func: failed %d\n", rc);
// While logging is off (it is until _DebugPrintInitialize) the question is a
// single flag test. A level word holds the level in bits 0-3 and the
// category in bits 8-13.
#pragma once

#include <stdarg.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

void _DebugPrintInitialize(const char* appId, const char* fileName, const char* heading);
void _DebugPrintTerminate(void);
bool _DebugPrintEnabled(int level);
int _DebugPrintSetMaxLevel(int category, int level);
void _DebugPrintDisableDebuggerOutput(void);
void _DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void _DebugPrintV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void _DebugPrintHexDump(const void* data, int length);

#ifdef __cplusplus
}

namespace zkdebug {
// Writes the hex and character columns of one hex-dump line (16 positions,
// count of them filled) and a NUL; returns the characters written (66).
// Shared by the log's hex dump and zksrv::HexDump.
int FormatHexColumns(char* out, const unsigned char* bytes, int count);
} // namespace zkdebug
#endif
