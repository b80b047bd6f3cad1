// Path handling on C texts; a null path counts as the empty text.
#pragma once

#include "ustl.h"

namespace zksrv {

class Path
{
public:
    typedef ustl::better_string<char> String;

    static bool IsRooted(const char* path);
    static bool IsAbsolute(const char* path);
    static bool Exists(const char* path);
    static bool IsFile(const char* path);
    static bool IsDirectory(const char* path);
    // True when the last of ".", ":", "/" and backslash is ".".
    static bool HasExtension(const char* path);

    // Splits at the last "/": the directory part keeps it. Either output may
    // be null.
    static void SplitPath(const char* path, String* directory, String* name);
    static String GetDirectoryName(const char* path);
    static String GetFileName(const char* path);
    static String GetFileNameWithoutExtension(const char* path);
    static String GetExtension(const char* path);

    // Joins the parts with "/"; parts before the last rooted one are dropped
    // and null or empty parts are skipped.
    static String Combine(int count, const char* const* parts);
    static String Combine(const char* first, const char* second);

    static String GetFullPath(const char* path);
    // The full path with ".", ".." and repeated "/" resolved; ".." never
    // climbs above the root.
    static String Normalize(const char* path);
    static String FileInApplicationDirectory(const char* name);
    // Replaces, removes (null or empty extension) or adds the extension.
    static String ChangeExtension(const char* path, const char* extension);
};

} // namespace zksrv
