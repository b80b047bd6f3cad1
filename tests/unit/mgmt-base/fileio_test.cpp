/*
 * Exercises the text reader, the whole-file loaders, the wildcard listing and the temporary-file
 * helper, mostly against real files. The fixture gives a test its own directory under /tmp; files
 * made through write or sparse are recorded by path, so that TearDown can delete them before it
 * removes the directory. What a listing or an append is expected to give therefore depends on
 * which files the test has made so far. The last test works without the fixture and lowers a
 * process-wide limit, which it must put back.
 */
#include "fileio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class FileIo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/krt-fileioXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
    }

    void TearDown() override
    {
        // rmdir removes only an empty directory, so the files go first. A name written twice is
        // listed twice; the second unlink then fails without effect.
        for (const std::string& name : m_files)
            unlink(name.c_str());
        rmdir(m_dir.c_str());
    }

    // An existing file of the same name is replaced. The length comes from the string object, so
    // embedded NUL bytes reach the file.
    std::string write(const char* name, const std::string& bytes)
    {
        std::string path = m_dir + "/" + name;
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        m_files.push_back(path);
        return path;
    }

    // Extends an empty file with truncate. The added range reads as zeros and, where the file
    // system supports holes, takes hardly any disk space.
    std::string sparse(const char* name, off_t size)
    {
        std::string path = write(name, "");
        EXPECT_EQ(0, truncate(path.c_str(), size));
        return path;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

// An empty line is a non-null pointer to an empty text, so only the end of the text stops the
// loop.
std::vector<std::string> readLines(zksrv::TextFileReader& reader)
{
    std::vector<std::string> lines;
    while (char* line = reader.ReadLine())
        lines.push_back(line);
    return lines;
}

TEST_F(FileIo, TextReaderCutsLines)
{
    typedef std::vector<std::string> Lines;
    // For "x\ry\nz\n" the first line ends at the CR for whoever reads it, and the next one starts
    // behind the LF: "y" is lost. A final LF opens no further empty line.
    struct Case
    {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"x\ry\nz\n", {"x", "z"}}, // a lone CR cuts the text but not the line
        {"\n\nlast", {"", "", "last"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        zksrv::TextFileReader reader;
        ASSERT_TRUE(reader.Load(write("t", c.bytes).c_str()));
        EXPECT_EQ(c.lines, readLines(reader)) << c.bytes;
        EXPECT_EQ(nullptr, reader.ReadLine());
    }
    zksrv::TextFileReader reader;
    EXPECT_FALSE(reader.Load((m_dir + "/missing").c_str()));
    EXPECT_EQ(nullptr, reader.ReadLine());
}

TEST(TextFileReader, SplitTrimsKeyAndValue)
{
    struct Case
    {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    } cases[] = {
        {"  user = John Smith  ", true, "user", "John Smith"},
        {"a = b = c", true, "a", "b = c"},
        {"key=", true, "key", ""},
        {"key =   \t", true, "key", ""},
        {"novalue", false, nullptr, nullptr},
        {"   ", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        // Both pointers start out non-null, so the null checks below prove that a failed Split
        // clears them.
        char* key = line.data();
        char* value = line.data();
        EXPECT_EQ(c.ok, zksrv::TextFileReader::Split(line.data(), &key, &value, '=')) << c.line;
        if (c.ok) {
            EXPECT_STREQ(c.key, key) << c.line;
            EXPECT_STREQ(c.value, value) << c.line;
        } else {
            EXPECT_EQ(nullptr, key);
            EXPECT_EQ(nullptr, value);
        }
    }
}

TEST_F(FileIo, LoadersRefuseFilesAbove64MiB)
{
    // The limit is inclusive: 0x4000000 is 64 * 1024 * 1024 bytes and loads, one byte more is
    // refused.
    const std::string fits = sparse("fits", 0x4000000);
    const std::string over = sparse("over", 0x4000001);

    zksrv::TextFileReader reader;
    EXPECT_TRUE(reader.Load(fits.c_str()));
    // The reader still holds the first file here, so the null line below shows that a failed load
    // also drops earlier content.
    EXPECT_FALSE(reader.Load(over.c_str()));
    EXPECT_EQ(nullptr, reader.ReadLine()) << "a failed load keeps nothing";

    zksrv::FileData data;
    EXPECT_TRUE(data.Load(fits.c_str()));
    EXPECT_EQ(0x4000000u, data.Data.size());
    EXPECT_FALSE(data.Load(over.c_str()));
    EXPECT_TRUE(data.Data.empty());

    const std::string small = write("small", "x");
    EXPECT_TRUE(data.Load(small.c_str()));
    // The limit applies to the sum, although the second file would fit alone. Unlike Load, a
    // failed append keeps the bytes already held.
    EXPECT_FALSE(data.LoadAndAppend(fits.c_str())) << "1 byte + 64 MiB";
    EXPECT_EQ(1u, data.Data.size());
}

TEST_F(FileIo, FileDataKeepsTwoNulsBehindTheBytes)
{
    zksrv::FileData data;
    ASSERT_TRUE(data.Load(write("one", "abc").c_str()));
    ASSERT_TRUE(data.LoadAndAppend(write("two", "de").c_str()));
    ASSERT_EQ(5u, data.Data.size());
    // Compares 7 bytes although the size is 5: the two NULs lie behind the counted data and must
    // still be there after an append.
    EXPECT_EQ(0, memcmp("abcde\0\0", data.Data.data(), 7));
    EXPECT_FALSE(data.LoadAndAppend((m_dir + "/missing").c_str()));
    EXPECT_EQ(5u, data.Data.size());
    EXPECT_FALSE(data.Load((m_dir + "/missing").c_str()));
    EXPECT_TRUE(data.Data.empty());
}

TEST_F(FileIo, FileListsMatchWithoutCase)
{
    write("x.log", "");
    write("Y.LOG", "");
    write("z.txt", "");
    // Directory order is unspecified, so the names are sorted. The comparison is by byte, which
    // puts 'Y' before 'x'.
    auto names = [](const ustl::vector<ustl::better_string<char>>& list) {
        std::vector<std::string> out;
        for (const auto& name : list)
            out.push_back(name.c_str());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{m_dir + "/Y.LOG", m_dir + "/x.log"}),
              names(zksrv::GetFileList((m_dir + "/*.LOG").c_str())));
    EXPECT_EQ(5u, zksrv::GetFileList((m_dir + "/*").c_str()).size()) << "\"*\" matches . and .. too";
    EXPECT_TRUE(zksrv::GetFileList("*.log").empty()) << "no directory part";
    EXPECT_TRUE(zksrv::GetFileList((m_dir + "/missing/*").c_str()).empty());
    EXPECT_EQ(m_dir + "/z.txt", std::string(zksrv::FindFirstMatchingFile((m_dir + "/Z.*").c_str()).c_str()));
    EXPECT_TRUE(zksrv::FindFirstMatchingFile((m_dir + "/none*").c_str()).empty());
    EXPECT_EQ(1, FileExists((m_dir + "/z.txt").c_str()));
    EXPECT_EQ(0, FileExists((m_dir + "/none").c_str()));
}

TEST(TempFile, CreatesAnEmptyFileOrGivesNoName)
{
    ustl::better_string<char> name = zksrv::GenerateTempFileName();
    ASSERT_EQ(0u, name.find("/tmp/zk"));
    struct stat info;
    ASSERT_EQ(0, stat(name.c_str(), &info));
    EXPECT_EQ(0, info.st_size);
    unlink(name.c_str());

    // With no descriptor left, mkstemp cannot create the file.
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    struct rlimit none = saved;
    // A soft limit of 0 makes each new descriptor fail while open ones keep working. The hard
    // limit stays, so the old value can be restored without privileges.
    none.rlim_cur = 0;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &none));
    ustl::better_string<char> failed = zksrv::GenerateTempFileName();
    // Restored before the result is checked, so that later code can open files again even if the
    // expectation fails.
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
    EXPECT_TRUE(failed.empty()) << failed.c_str();
}

} // namespace
