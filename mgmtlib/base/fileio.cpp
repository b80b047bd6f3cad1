/*
 * Reads whole files into memory, cuts loaded text into lines and key/value pairs in place, and
 * finds or creates files by name. Both loaders go through openMeasured, so the size is known and
 * accepted before a buffer is allocated, and no more than that size is read. Lines and split parts
 * are pointers into the reader's buffer, so they last only until the next Load, Close or
 * destruction.
 */
#include "fileio.h"

#include "debuglog.internal.h"
#include "path.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

extern "C" int FileExists(const char* path)
{
    return path != nullptr && access(path, F_OK) == 0 ? 1 : 0;
}

namespace zksrv {

namespace {

// Opens the file and measures it; null when it cannot be opened, is not
// seekable or the size is refused.
FILE* openMeasured(const char* path, const char* mode, uint64_t present, uint64_t* size)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    // Never handed on to a child process.
    const std::string closeOnExec = std::string(mode) + "e";
    FILE* file = std::fopen(path, closeOnExec.c_str());
    if (file == nullptr)
        return nullptr;
    long end = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        end = std::ftell(file);
    // Bytes already held count towards the limit, so 60 MiB present plus a 5 MiB file is refused.
    // A failed seek or ftell leaves end at -1, and the position must return to the start or the
    // read would begin at the end.
    if (end < 0 || present + static_cast<uint64_t>(end) > MaxFileSize || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    *size = static_cast<uint64_t>(end);
    return file;
}

char* skipSpace(char* text)
{
    // The cast matters because isspace is undefined for negative values, which a plain char above
    // 127 may have.
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// Overwrites the white space before end, back to first, with NUL.
void cutTrailingSpace(char* first, char* end)
{
    while (end > first && std::isspace(static_cast<unsigned char>(end[-1])))
        *--end = '\0';
}

bool loadBehind(FileData& data, const char* path, uint64_t present)
{
    uint64_t size = 0;
    FILE* file = openMeasured(path, data.Mode, present, &size);
    if (file == nullptr)
        return false;
    // Storage gets two bytes more than the text for the NULs; the last resize drops them from the
    // size but leaves them in place. With 3 bytes present and 5 read, the NULs sit at 8 and 9 and
    // the size ends as 8.
    data.Data.resize(present + size + 2);
    size_t read = std::fread(data.Data.data() + present, 1, size, file);
    std::fclose(file);
    data.Data[present + read] = '\0';
    data.Data[present + read + 1] = '\0';
    data.Data.resize(present + read);
    return true;
}

} // namespace

bool TextFileReader::Load(const char* path)
{
    // Closing first means a failed load leaves the reader empty, not on the old text.
    Close();
    uint64_t size = 0;
    FILE* file = openMeasured(path, "rb", 0, &size);
    if (file == nullptr)
        return false;
    // The extra byte holds the NUL that ends a last line without LF. An empty file loads
    // successfully, and ReadLine then answers null at once.
    m_buffer = static_cast<char*>(umalloc(size + 1));
    size_t read = std::fread(m_buffer, 1, size, file);
    std::fclose(file);
    m_buffer[read] = '\0';
    m_end = m_buffer + read;
    m_cursor = m_buffer;
    return true;
}

char* TextFileReader::ReadLine()
{
    if (m_buffer == nullptr || m_cursor >= m_end)
        return nullptr;
    char* line = m_cursor;
    // Only LF ends a line; a CR is blanked in passing. "a\r\nb" gives "a", then "b".
    while (m_cursor < m_end) {
        char c = *m_cursor;
        if (c == '\r' || c == '\n')
            *m_cursor = '\0';
        ++m_cursor;
        if (c == '\n')
            break;
    }
    return line;
}

bool TextFileReader::Split(char* line, char** key, char** value, char separator)
{
    *key = nullptr;
    *value = nullptr;
    if (line == nullptr)
        return false;
    // With "=" as separator, " port = 80 " becomes "port" and "80". A blank line or one without
    // the separator fails, while "port=" succeeds with an empty value.
    char* start = skipSpace(line);
    if (*start == '\0')
        return false;
    char* split = std::strchr(start, separator);
    if (split == nullptr)
        return false;
    *split = '\0';
    cutTrailingSpace(start, split);
    char* rest = skipSpace(split + 1);
    if (*rest != '\0')
        cutTrailingSpace(rest, rest + std::strlen(rest));
    *key = start;
    *value = rest;
    return true;
}

void TextFileReader::Close()
{
    ufree(m_buffer);
    m_buffer = nullptr;
    m_end = nullptr;
    m_cursor = nullptr;
}

bool FileData::Load(const char* path)
{
    Data.clear();
    return loadBehind(*this, path, 0);
}

bool FileData::LoadAndAppend(const char* path)
{
    // Data.size() excludes the two NULs, so the new bytes start over them. When the file is
    // refused, the bytes already held stay unchanged.
    return loadBehind(*this, path, Data.size());
}

ustl::vector<ustl::better_string<char>> GetFileList(const char* pattern)
{
    ustl::vector<ustl::better_string<char>> names;
    const Path::String directory = Path::GetDirectoryName(pattern);
    const Path::String wildcard = Path::GetFileName(pattern);
    // A pattern without "/" has an empty directory part and so yields an empty list; the current
    // directory is not searched.
    DIR* dir = directory.empty() ? nullptr : opendir(directory.c_str());
    if (dir == nullptr)
        return names;
    while (struct dirent* entry = readdir(dir)) {
        if (fnmatch(wildcard.c_str(), entry->d_name, FNM_CASEFOLD) == 0)
            names.push_back(Path::Combine(directory.c_str(), entry->d_name));
    }
    closedir(dir);
    return names;
}

ustl::better_string<char> FindFirstMatchingFile(const char* pattern)
{
    // Entries come in readdir order, which is not sorted, so the first match need not be the first
    // by name.
    ustl::vector<ustl::better_string<char>> names = GetFileList(pattern);
    return names.empty() ? ustl::better_string<char>() : names[0];
}

// A name of a file that was never created would let another process create
// it first, so a failure gives the empty name.
ustl::better_string<char> GenerateTempFileName()
{
    char name[] = "/tmp/zkXXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        // Logging may change errno, so it is saved for the message and restored for the caller.
        int error = errno;
        DEBUG_LOG(LEVEL_ERROR, "GenerateTempFileName: mkostemp failed: %s\n", std::strerror(error));
        errno = error;
        return ustl::better_string<char>();
    }
    // Only the descriptor is closed; the file stays on disk to keep the name taken.
    close(fd);
    return ustl::better_string<char>(name);
}

} // namespace zksrv
