/*
 * Takes apart, joins and resolves paths as text, asking the system only for file status, the
 * current directory and the application directory. SplitPath serves the getters for directory,
 * name and extension, and Combine serves the functions that put a directory in front of a relative
 * path. Components are separated by "/" alone, but ":" and backslash also matter when an extension
 * is tested or changed and when parts are joined. No state is kept between calls.
 */
#include "path.h"

#include "appinfo.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zksrv {

namespace {

typedef Path::String String;

const char* orEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// The last of ".", ":", "/" and backslash, or null.
const char* lastMark(const char* path)
{
    const char* mark = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '.' || *p == ':' || *p == '/' || *p == '\\')
            mark = p;
    }
    return mark;
}

bool statPath(const char* path, struct stat* info)
{
    // stat follows symbolic links, so a link whose target is gone counts as not existing.
    return path != nullptr && stat(path, info) == 0;
}

String copyOf(const char* first, const char* last)
{
    return String(first, last);
}

} // namespace

bool Path::IsRooted(const char* path)
{
    return path != nullptr && path[0] == '/';
}

bool Path::IsAbsolute(const char* path)
{
    return IsRooted(path);
}

bool Path::Exists(const char* path)
{
    struct stat info;
    return statPath(path, &info);
}

bool Path::IsFile(const char* path)
{
    struct stat info;
    return statPath(path, &info) && S_ISREG(info.st_mode);
}

bool Path::IsDirectory(const char* path)
{
    struct stat info;
    return statPath(path, &info) && S_ISDIR(info.st_mode);
}

bool Path::HasExtension(const char* path)
{
    // A dot counts only when no separator follows it: "/a.d/b" has no extension, "/a.d/b.c" has
    // one.
    const char* mark = lastMark(orEmpty(path));
    return mark != nullptr && *mark == '.';
}

void Path::SplitPath(const char* path, String* directory, String* name)
{
    path = orEmpty(path);
    const char* end = path + std::strlen(path);
    const char* slash = std::strrchr(path, '/');
    // "/a/b" splits into "/a/" and "b", "/a/" into "/a/" and an empty name. Without a slash the
    // directory is empty and the whole text is the name.
    const char* split = slash == nullptr ? path : slash + 1;
    if (directory != nullptr)
        *directory = copyOf(path, split);
    if (name != nullptr)
        *name = copyOf(split, end);
}

String Path::GetDirectoryName(const char* path)
{
    String directory;
    SplitPath(path, &directory, nullptr);
    return directory;
}

String Path::GetFileName(const char* path)
{
    String name;
    SplitPath(path, nullptr, &name);
    return name;
}

String Path::GetFileNameWithoutExtension(const char* path)
{
    String name = GetFileName(path);
    // Only the last dot counts, so "a.tar.gz" becomes "a.tar". A name such as ".profile" becomes
    // empty.
    uint32_t dot = name.find_last_of(".");
    if (dot != ustl::npos)
        name.resize(dot);
    return name;
}

String Path::GetExtension(const char* path)
{
    String name = GetFileName(path);
    uint32_t dot = name.find_last_of(".");
    if (dot == ustl::npos)
        return String();
    // The dot itself is left out: "a.tar.gz" gives "gz", and "name." gives the empty text.
    return String(name, dot + 1, ustl::npos);
}

String Path::Combine(int count, const char* const* parts)
{
    size_t total = 0;
    int start = 0;
    // Scanning backwards finds the last rooted part and adds up an upper bound for the length, one
    // slash per part. For "/a", "b", "/c", "d" it stops at "/c" with 5 characters reserved, and
    // the result is "/c/d".
    for (int i = count - 1; i >= 0; --i) {
        if (parts[i] == nullptr || parts[i][0] == '\0')
            continue;
        total += std::strlen(parts[i]) + 1;
        if (parts[i][0] == '/') {
            start = i;
            break;
        }
    }
    String result;
    result.reserve(static_cast<uint32_t>(total));
    for (int i = start; i < count; ++i) {
        if (parts[i] == nullptr || parts[i][0] == '\0')
            continue;
        if (!result.empty()) {
            char last = result.c_str()[result.length() - 1];
            // No slash is added after a part that already ends in a separator, so "/a/" and "b"
            // give "/a/b", and "c:" and "b" give "c:b".
            if (last != '/' && last != ':' && last != '\\')
                result.append("/", 1);
        }
        result.append(parts[i]);
    }
    return result;
}

String Path::Combine(const char* first, const char* second)
{
    const char* parts[] = {first, second};
    return Combine(2, parts);
}

String Path::GetFullPath(const char* path)
{
    path = orEmpty(path);
    // The const_cast picks the constructor that copies. A const text would only be linked, and the
    // result would then depend on the caller's buffer staying alive.
    if (IsAbsolute(path))
        return String(const_cast<char*>(path));
    char directory[4096];
    // Without a current directory the path is returned as it came, still relative.
    if (getcwd(directory, sizeof directory) == nullptr)
        return String(const_cast<char*>(path));
    return Combine(directory, path);
}

String Path::Normalize(const char* path)
{
    String result = GetFullPath(path);
    const bool rooted = IsRooted(result.c_str());
    if (result.empty())
        return result;
    char* text = result.begin();
    const uint32_t length = result.length();
    // Components are moved down in place; starts remembers where each kept
    // one begins, so ".." can cut back to it.
    ustl::vector<uint32_t> starts;
    // For a rooted path the leading slash stays at index 0 and lies outside what ".." can remove.
    uint32_t out = rooted ? 1 : 0;
    uint32_t in = out;
    while (in < length) {
        uint32_t end = in;
        while (end < length && text[end] != '/')
            ++end;
        const uint32_t size = end - in;
        if (size == 0 || (size == 1 && text[in] == '.')) {
            // repeated "/" or "."
        } else if (size == 2 && text[in] == '.' && text[in + 1] == '.') {
            // A ".." with no component left to drop is ignored, so "/../a" becomes "/a".
            if (!starts.empty()) {
                out = starts.back();
                starts.pop_back();
            }
        } else {
            // The start is noted before the joining slash, so cutting back removes that slash too.
            // In "/a/./b/../c", "b" is noted at 2, ".." sets out back to 2, and "c" follows there
            // to give "/a/c".
            starts.push_back(out);
            if (out > (rooted ? 1u : 0u))
                text[out++] = '/';
            std::memmove(text + out, text + in, size);
            out += size;
        }
        in = end + 1;
    }
    result.resize(out);
    return result;
}

String Path::FileInApplicationDirectory(const char* name)
{
    // A null name is not rooted and Combine skips it, which leaves the application directory
    // itself.
    if (IsRooted(name))
        return String(const_cast<char*>(name));
    return Combine(System::GetApplicationDirectory().c_str(), name);
}

String Path::ChangeExtension(const char* path, const char* extension)
{
    path = orEmpty(path);
    const char* mark = lastMark(path);
    // Only a dot after the last separator is cut: "b.c" with "o" or ".o" gives "b.o", while
    // "/a.d/b" with "o" gives "/a.d/b.o".
    const char* end = mark != nullptr && *mark == '.' ? mark : path + std::strlen(path);
    String result = copyOf(path, end);
    if (extension != nullptr && extension[0] != '\0') {
        result.append(".", 1);
        result.append(extension[0] == '.' ? extension + 1 : extension);
    }
    return result;
}

} // namespace zksrv
