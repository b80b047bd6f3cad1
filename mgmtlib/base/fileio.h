// Whole-file loaders, file lists and temporary files. Loaders refuse files
// above MaxFileSize; nothing here sets an error code of its own.
#pragma once

#include "ustl.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 1 when the path exists, else 0.
int FileExists(const char* path);

#ifdef __cplusplus
}
#endif

namespace zksrv {

const uint64_t MaxFileSize = 0x4000000; // 64 MiB

// A text file in memory, cut into lines in place.
class TextFileReader
{
public:
    TextFileReader() = default;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;
    ~TextFileReader() { Close(); }

    bool Load(const char* path);
    // The next line inside the buffer, its CR and LF overwritten with NUL;
    // null at the end or when nothing is loaded.
    char* ReadLine();
    // Splits a line in place at the first separator into a trimmed key and
    // value (pointers into the line); both null on failure.
    static bool Split(char* line, char** key, char** value, char separator);
    void Close();

private:
    char* m_buffer = nullptr;
    char* m_end = nullptr;
    char* m_cursor = nullptr;
};

// A whole file as bytes, followed in storage by two NULs so that it reads as
// a narrow or wide C text.
class FileData
{
public:
    explicit FileData(const char* mode = "rb") : Mode(mode) {}

    bool Load(const char* path);
    bool LoadAndAppend(const char* path);

    ustl::vector<char> Data;
    const char* Mode; // passed to fopen
};

// Full names of the entries of the pattern's directory whose names match its
// last component (fnmatch, case-insensitive).
ustl::vector<ustl::better_string<char>> GetFileList(const char* pattern);
ustl::better_string<char> FindFirstMatchingFile(const char* pattern);
// Name of a newly created, empty file in /tmp; empty when none can be made.
ustl::better_string<char> GenerateTempFileName();

} // namespace zksrv
