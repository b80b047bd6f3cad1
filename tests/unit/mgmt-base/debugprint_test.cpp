/*
 * Checks the debug print functions, whose target file and levels are state of the whole process.
 * Each test sets the environment variables it needs, calls _DebugPrintInitialize(), prints, and
 * mostly calls _DebugPrintTerminate() before it reads the file. The fixture supplies an empty
 * folder and a clean environment, and undoes both afterwards. Failures to open the file are
 * checked through the captured stderr.
 */
#include "debugprintimpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DebugPrint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp() writes the final name into its argument, so this must be a writable array.
        char dir[] = "/tmp/krt-debugXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(dir));
        m_dir = dir;
        m_file = m_dir + "/debug.log";
        // Variables set in the caller's shell would otherwise change the results.
        unsetenv("ZKDEBUGLOG");
        unsetenv("ZKDEBUGLEVEL");
    }

    void TearDown() override
    {
        // Ends logging first, so that no state or open file passes into the next test. rmdir()
        // removes only an empty folder, so a test that creates further files has to delete them
        // itself.
        _DebugPrintTerminate();
        unsetenv("ZKDEBUGLOG");
        unsetenv("ZKDEBUGLEVEL");
        unlink(m_file.c_str());
        rmdir(m_dir.c_str());
    }

    bool fileExists() const { return access(m_file.c_str(), F_OK) == 0; }

    std::string contents() const
    {
        std::ifstream in(m_file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_dir;
    std::string m_file;
};

TEST_F(DebugPrint, StaysSilentWithoutInitialisation)
{
    setenv("ZKDEBUGLOG", m_file.c_str(), 1);
    setenv("ZKDEBUGLEVEL", "15", 1);
    // Both variables are set, yet they have no effect until _DebugPrintInitialize() is called.
    EXPECT_FALSE(_DebugPrintEnabled(2));
    _DebugPrint("Func: %d\n", 1);
    unsigned char bytes[4] = {1, 2, 3, 4};
    _DebugPrintHexDump(bytes, sizeof bytes);
    EXPECT_FALSE(fileExists());
}

TEST_F(DebugPrint, LevelVariableSetsTheMaximum)
{
    // A single letter works in either case, and a number counts up to its first non-digit, as "3x"
    // shows. Only the low four bits are kept, so 18 becomes 2. A word such as "WARN" is not
    // understood and leaves the maximum at 15, as if unset.
    struct Case
    {
        const char* value; // null: unset
        int highestPassing;
    } cases[] = {{nullptr, 15}, {"E", 2}, {"w", 4},  {"T", 6},     {"i", 8},
                 {"S", 10},     {"7", 7}, {"3x", 3}, {"WARN", 15}, {"18", 2}};
    setenv("ZKDEBUGLOG", m_file.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("ZKDEBUGLEVEL", c.value, 1);
        else
            unsetenv("ZKDEBUGLEVEL");
        _DebugPrintInitialize(nullptr, nullptr, nullptr);
        EXPECT_TRUE(_DebugPrintEnabled(c.highestPassing));
        // 15 is the highest level four bits can hold; adding one would reach into the category
        // bits.
        if (c.highestPassing < 15) {
            EXPECT_FALSE(_DebugPrintEnabled(c.highestPassing + 1));
        }
        // The call also sets the level to 1, which does no harm because the next round initialises
        // again.
        EXPECT_EQ(c.highestPassing, _DebugPrintSetMaxLevel(0, 1)); // reads the previous value
    }
}

TEST_F(DebugPrint, NullTargetInAnyCaseSwitchesLoggingOff)
{
    for (const char* target : {"NUL", "None", "null", "/DEV/NULL"}) {
        SCOPED_TRACE(target);
        setenv("ZKDEBUGLOG", target, 1);
        // The file passed here would be usable, so an untouched m_file shows that the variable
        // takes precedence over the argument.
        _DebugPrintInitialize(nullptr, m_file.c_str(), nullptr);
        EXPECT_FALSE(_DebugPrintEnabled(0));
        _DebugPrint("Func: dropped\n");
        EXPECT_FALSE(fileExists());
    }
}

TEST_F(DebugPrint, MaxLevelPerCategoryAndForAll)
{
    _DebugPrintInitialize(nullptr, m_file.c_str(), nullptr);
    // A category of -1 sets all categories at once. In the values below, the low four bits are the
    // level and the higher bits the category.
    EXPECT_EQ(0, _DebugPrintSetMaxLevel(-1, 6));
    EXPECT_TRUE(_DebugPrintEnabled(0x3F06));
    EXPECT_FALSE(_DebugPrintEnabled(0x3F07));
    // Returns the 6 set for all categories before. The new value 0x13 is cut to 3 and applies to
    // this category alone, so category 0 still passes level 6.
    EXPECT_EQ(6, _DebugPrintSetMaxLevel(0x300, 0x13)); // only the low four bits count
    EXPECT_TRUE(_DebugPrintEnabled(0x303));
    EXPECT_FALSE(_DebugPrintEnabled(0x304));
    EXPECT_TRUE(_DebugPrintEnabled(0x006));
    EXPECT_FALSE(fileExists()); // the file opens with the first message
}

TEST_F(DebugPrint, WritesBannerTimeStampAndMessages)
{
    _DebugPrintInitialize("QX", m_file.c_str(), "Unit Heading");
    _DebugPrint("Func: value %d\n", 42);
    unsigned char bytes[18];
    for (int i = 0; i < 18; ++i)
        bytes[i] = static_cast<unsigned char>(i == 1 ? 'A' : 0x30 + i * 9);
    _DebugPrintHexDump(bytes, sizeof bytes);
    // A dump of no bytes writes nothing at all, not even a time stamp; the pattern below leaves no
    // room for one.
    _DebugPrintHexDump(bytes, 0);
    _DebugPrintTerminate();

    const std::string dashes(79, '-');
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3} )";
    // regex_match() has to cover the whole file, so stray output fails too. Each dump line carries
    // its own time stamp, and one empty line closes the dump. The second line has 14 bytes
    // missing, which makes 14 * 3 + 2 blanks before its text.
    const std::regex expected(
        dashes + "\n\n\t\tUnit Heading\n\n\t\t\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n" + dashes + "\n\n"
        +
        // a caller's file name: the app id prefix is left out
        stamp + "Func: value 42\n" + stamp
        + "0000:  30 41 42 4B 54 5D 66 6F-78 81 8A 93 9C A5 AE B7  0ABKT\\]fox\\.\\.\\.\\.\\.\\.\\.\n" + stamp
        + "0010:  C0 C9" + std::string(14 * 3 + 2, ' ') + "\\.\\." + std::string(14, ' ') + "\n" + "\n");
    EXPECT_TRUE(std::regex_match(contents(), expected)) << contents();
}

TEST_F(DebugPrint, CutsLongMessages)
{
    _DebugPrintInitialize(nullptr, m_file.c_str(), nullptr);
    _DebugPrint("%s", std::string(3000, 'x').c_str());
    _DebugPrintTerminate();
    std::string text = contents();
    // The first x lies behind the banner and the time stamp, whose contents vary.
    size_t start = text.find('x');
    ASSERT_NE(std::string::npos, start);
    // Of 3000 characters 1023 are kept, and the line feed is still added after the cut.
    EXPECT_EQ(std::string(1023, 'x') + "\n", text.substr(start));
}

TEST_F(DebugPrint, ReportsAnUnopenableFileOnce)
{
    std::string missing = m_dir + "/no/such/dir/log";
    _DebugPrintInitialize(nullptr, missing.c_str(), nullptr);
    testing::internal::CaptureStderr();
    _DebugPrint("Func: one\n");
    // The second message must fail silently, or stderr would hold the line twice.
    _DebugPrint("Func: two\n");
    EXPECT_EQ("Failed to open log file: " + missing + "\n", testing::internal::GetCapturedStderr());
}

// As root, the default's folder is anyone's: a planted link, another
// user's file or a FIFO (whose open would wait for a reader for good) is
// reported, never written; the own file is for root alone.
TEST_F(DebugPrint, NeverWritesThroughALinkIntoAnotherUsersFileOrIntoAFifo)
{
    ASSERT_EQ(geteuid(), 0u) << "needs root to plant another user's file";
    const std::string victim = m_dir + "/victim";
    {
        std::ofstream(victim) << "keep\n";
    }
    const std::string link = m_dir + "/link.log";
    const std::string foreign = m_dir + "/foreign.log";
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    {
        std::ofstream(foreign) << "theirs\n";
    }
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    const std::string fifo = m_dir + "/fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {link, foreign, fifo}) {
        SCOPED_TRACE(name);
        // Each name gets its own round of initialising and terminating, and each round must report
        // the failure, although only the first failed message reports it.
        _DebugPrintInitialize(nullptr, name.c_str(), nullptr);
        testing::internal::CaptureStderr();
        _DebugPrint("Func: one\n");
        EXPECT_EQ("Failed to open log file: " + name + "\n", testing::internal::GetCapturedStderr());
        _DebugPrintTerminate();
    }
    // The error text alone would not show that the files stayed untouched, so their contents are
    // compared as well.
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep\n");
    std::ifstream theirs(foreign);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(theirs), {}), "theirs\n");

    _DebugPrintInitialize(nullptr, m_file.c_str(), nullptr);
    _DebugPrint("Func: own\n");
    _DebugPrintTerminate();
    struct stat info
    {};
    ASSERT_EQ(stat(m_file.c_str(), &info), 0);
    // The file is newly created here, so these are the permissions the print code itself gives it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Clears the folder for the rmdir() in TearDown(), which deletes only m_file itself. Unlinking
    // the link leaves its target alone, so the target is removed separately.
    unlink(link.c_str());
    unlink(foreign.c_str());
    unlink(fifo.c_str());
    unlink(victim.c_str());
}

} // namespace
