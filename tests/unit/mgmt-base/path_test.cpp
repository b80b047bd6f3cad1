/*
 * Checks path helpers, first those that work on the text alone and then those that consult the
 * working directory, the application path or the disk. Tables pair an input with its expected
 * text, and results pass through str to become comparable standard strings. Expectations for
 * relative paths are built from the working directory read at run time, so it must not change
 * during a test. The last test makes a directory with one file and removes both.
 */
#include "appinfo.h"
#include "path.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using zksrv::Path;

// Copies by length instead of stopping at the first NUL, so a wrong length shows up as a mismatch.
std::string str(const Path::String& s)
{
    return std::string(s.c_str(), s.length());
}

// Gives an empty text when getcwd fails, which includes a path that does not fit the buffer.
std::string workingDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(Path, NameOperations)
{
    // The directory part keeps its slash, so directory plus name gives the input back. The
    // extension starts at the last dot of the name only: "b.tar.gz" gives "b.tar" and "gz",
    // ".bashrc" has an empty stem, and the dot in "dir.d/file" does not count.
    struct Case
    {
        const char* path;
        const char* directory;
        const char* name;
        const char* stem;
        const char* extension;
        bool hasExtension;
    } cases[] = {
        {"/tmp/", "/tmp/", "", "", "", false},
        {"file.txt", "", "file.txt", "file", "txt", true},
        {"/a/b.tar.gz", "/a/", "b.tar.gz", "b.tar", "gz", true},
        {"/a/.bashrc", "/a/", ".bashrc", "", "bashrc", true},
        {"dir.d/file", "dir.d/", "file", "file", "", false},
        {"/", "/", "", "", "", false},
        {"c:name", "", "c:name", "c:name", "", false},
        {"", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The preset text exposes an output that SplitPath leaves alone where an empty one is
        // expected.
        Path::String directory("unset"), name("unset");
        Path::SplitPath(c.path, &directory, &name);
        EXPECT_EQ(c.directory, str(directory));
        EXPECT_EQ(c.name, str(name));
        EXPECT_EQ(c.directory, str(Path::GetDirectoryName(c.path)));
        EXPECT_EQ(c.name, str(Path::GetFileName(c.path)));
        EXPECT_EQ(c.stem, str(Path::GetFileNameWithoutExtension(c.path)));
        EXPECT_EQ(c.extension, str(Path::GetExtension(c.path)));
        EXPECT_EQ(c.hasExtension, Path::HasExtension(c.path));
    }
    Path::SplitPath("/only/name", nullptr, nullptr); // both outputs optional
}

TEST(Path, CombineNormalizeAndChangeExtension)
{
    // A rooted part discards everything before it, here "a".
    const char* rooted[] = {"a", "/b", "c"};
    EXPECT_EQ("/b/c", str(Path::Combine(3, rooted)));
    // Null and empty parts are skipped without adding a slash, and "b/" gets no second one.
    const char* gaps[] = {"a", nullptr, "", "b/", "c"};
    EXPECT_EQ("a/b/c", str(Path::Combine(5, gaps)));
    // A colon at the end of the first part takes no slash, although the split above treats a colon
    // as an ordinary character.
    EXPECT_EQ("c:x", str(Path::Combine("c:", "x")));
    EXPECT_EQ("/a/b", str(Path::Combine("/a/", "b")));

    const std::string cwd = workingDirectory();
    // In "/a/b/../../.." the first two steps up remove "b" and "a", and the third stays at the
    // root. A relative path is made absolute first, and "..x" is an ordinary name.
    struct Case
    {
        const char* path;
        std::string normal;
    } cases[] = {
        {"/ab/../c", "/c"},
        {"/a/./b//", "/a/b"},
        {"/..", "/"},
        {"/", "/"},
        {"/a/b/../../..", "/"},
        {"//x///y/.", "/x/y"},
        {"/a/b/..", "/a"},
        {"/.hidden/..x", "/.hidden/..x"},
        {"rel/../y", Path::Combine(cwd.c_str(), "y").c_str()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.normal, str(Path::Normalize(c.path))) << c.path;

    // A missing dot is added. Null and "" remove the extension with its dot, while "." keeps a
    // bare dot at the end.
    struct Change
    {
        const char* path;
        const char* extension;
        const char* result;
    } changes[] = {
        {"a.txt", "log", "a.log"},
        {"a.txt", ".log", "a.log"},
        {"dir.d/file", "txt", "dir.d/file.txt"},
        {"a.txt", nullptr, "a"},
        {"a.txt", "", "a"},
        {"a.txt", ".", "a."},
        {"/x/b.tar.gz", "bz2", "/x/b.tar.bz2"},
    };
    for (const Change& c : changes)
        EXPECT_EQ(c.result, str(Path::ChangeExtension(c.path, c.extension))) << c.path << " " << c.extension;
}

TEST(Path, FullPathsAndTheApplicationDirectory)
{
    const std::string cwd = workingDirectory();
    EXPECT_EQ("/abs/x", str(Path::GetFullPath("/abs/x")));
    EXPECT_EQ(str(Path::Combine(cwd.c_str(), "rel")), str(Path::GetFullPath("rel")));
    EXPECT_TRUE(Path::IsRooted("/x"));
    EXPECT_FALSE(Path::IsAbsolute("x/"));

    // The application path is empty in this process, so the directory falls back to "." and a
    // relative name is placed under it. A rooted name passes through unchanged.
    EXPECT_TRUE(zksrv::System::GetApplicationPath().empty());
    EXPECT_EQ(".", str(zksrv::System::GetApplicationDirectory()));
    EXPECT_EQ("./krt.conf", str(Path::FileInApplicationDirectory("krt.conf")));
    EXPECT_EQ("/etc/krt.conf", str(Path::FileInApplicationDirectory("/etc/krt.conf")));
}

TEST(Path, FileSystemTests)
{
    char dir[] = "/tmp/krt-pathXXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const std::string file = std::string(dir) + "/f";
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);

    EXPECT_TRUE(Path::Exists(dir));
    EXPECT_TRUE(Path::IsDirectory(dir));
    EXPECT_FALSE(Path::IsFile(dir));
    EXPECT_TRUE(Path::IsFile(file.c_str()));
    EXPECT_FALSE(Path::IsDirectory(file.c_str()));
    EXPECT_FALSE(Path::Exists((file + "-missing").c_str()));
    EXPECT_FALSE(Path::Exists(nullptr));

    unlink(file.c_str());
    rmdir(dir);
}

} // namespace
