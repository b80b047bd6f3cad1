/*
 * Checks how the log file is chosen at start-up and which older ones are deleted. Each case fills
 * a temporary folder, calls getLogFileNameAndDoCleanup() once and compares both the returned path
 * and the files left over. The last test runs the whole path through CGlobal's static state:
 * initialise, post a record, uninitialise, then read the file.
 */
#include "global.h"
#include "logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ExistingFile
{
    const char* name;
    qint64 size;
};

struct RotationCase
{
    const char* what;
    const char* baseName;
    std::vector<ExistingFile> files;
    const char* chosen;
    // Compared as an ordered list, so names must stand in the order QDir::Name gives: upper case
    // before lower case, and krt_10.log before krt_9.log. The chosen file is listed only if it
    // existed before, because choosing a name does not create the file.
    std::vector<const char*> remaining; // sorted
};

// The ASSERT macros return from this function alone, so after a failure here the calling test is
// marked as failed but runs on.
void makeFile(const QDir& dir, const ExistingFile& f)
{
    QFile file(dir.filePath(f.name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(f.size)); // sparse
}

TEST(LogRotation, ChoiceAndCleanup)
{
    const qint64 full = 10000000;
    // The largest size at which a file is still used. One byte more, as in full, moves on to the
    // next number.
    const qint64 limit = 9999999;
    // The highest number decides, compared as a number: 10 beats 9. If that file is full, the next
    // number is chosen, so 5 leads to 6 even when 3 and 4 don't exist. The chosen file and the one
    // before it stay, lower numbers are deleted: with 1, 2 and a full 3, the choice is 4 and only
    // 3 remains. Names that don't fit the pattern are neither counted nor deleted.
    const std::vector<RotationCase> cases = {
        {"empty folder", "krt", {}, "krt_1.log", {}},
        {"under the limit", "krt", {{"krt_1.log", 100}}, "krt_1.log", {"krt_1.log"}},
        {"exactly at the limit", "krt", {{"krt_1.log", limit}}, "krt_1.log", {"krt_1.log"}},
        {"single full file", "krt", {{"krt_7.log", full}}, "krt_8.log", {"krt_7.log"}},
        {"older files go",
         "krt",
         {{"krt_1.log", 5}, {"krt_2.log", 5}, {"krt_3.log", full}},
         "krt_4.log",
         {"krt_3.log"}},
        {"gaps", "krt", {{"krt_2.log", 5}, {"krt_5.log", full}}, "krt_6.log", {"krt_5.log"}},
        {"numeric order", "krt", {{"krt_9.log", full}, {"krt_10.log", 3}}, "krt_10.log", {"krt_10.log", "krt_9.log"}},
        {"service name",
         "krtservice",
         {{"krtservice_1.log", full}, {"krt_4.log", full}},
         "krtservice_2.log",
         {"krt_4.log", "krtservice_1.log"}},
        {"unnumbered names take no part",
         "krt",
         {{"krt_x.log", full}, {"other.log", 1}},
         "krt_1.log",
         {"krt_x.log", "other.log"}},
        {"numbers read as the name pattern reads them",
         "krt",
         {{"KRT_8.LOG", full},
          {"krt_9a.log", full},
          {"krt_99999999999.log", full},
          {"krt_.log", full},
          {"krt_2.log", 5}},
         "krt_2.log",
         {"KRT_8.LOG", "krt_.log", "krt_2.log", "krt_99999999999.log", "krt_9a.log"}},
        {"the first number of the name",
         "krt",
         {{"krt_123log.log", full}, {"krt_3.log.log", 5}},
         "krt_13.log",
         {"krt_123log.log"}},
    };
    for (const RotationCase& c : cases) {
        QTemporaryDir temp;
        const QDir dir(temp.path());
        for (const ExistingFile& f : c.files)
            makeFile(dir, f);
        const QString chosen = CGlobal::getLogFileNameAndDoCleanup(temp.path(), c.baseName);
        EXPECT_EQ(chosen, dir.absoluteFilePath(c.chosen)) << c.what;
        QStringList expected;
        for (const char* name : c.remaining)
            expected << name;
        EXPECT_EQ(dir.entryList(QDir::Files, QDir::Name), expected) << c.what;
    }
}

TEST(LogRotation, MissingFolder)
{
    QTemporaryDir temp;
    const QString missing = temp.filePath("none");
    EXPECT_EQ(CGlobal::getLogFileNameAndDoCleanup(missing, "krt"), missing + "/krt_1.log");
}

// Only the folder's own files count: a link under a log file's name is
// neither chosen nor removed, whatever it points to.
TEST(LogRotation, ALinkUnderALogNameTakesNoPart)
{
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QDir dir(temp.path());
    makeFile(dir, {"krt_3.log", 5});
    makeFile(QDir(elsewhere.path()), {"full.log", 10000000});
    // The target is a full file, so if the link counted, the choice would be krt_10.log and
    // krt_3.log would be deleted.
    ASSERT_TRUE(QFile::link(elsewhere.filePath("full.log"), dir.filePath("krt_9.log")));
    EXPECT_EQ(CGlobal::getLogFileNameAndDoCleanup(temp.path(), "krt"), dir.absoluteFilePath("krt_3.log"));
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::System, QDir::Name), QStringList({"krt_3.log", "krt_9.log"}));
}

TEST(LogRotation, StartUpRegistersTheChosenFile)
{
    QTemporaryDir temp;
    // Has to be set before initializeKRTLogger(), which picks the log file in this folder.
    CGlobal::g_engineTmpDir = QDir(temp.path());
    CGlobal::initializeKRTLogger("krt");
    ASSERT_NE(CGlobal::gp_logger, nullptr);
    EXPECT_EQ(CGlobal::g_gLogFilepath, QDir(temp.path()).absoluteFilePath("krt_1.log"));
    CGlobal::gp_logger->postLog(CGlobal::g_gLogFilepath, CLogger::INFO, __FILE__, __LINE__, "up", 0, 3);
    CLogger* first = CGlobal::gp_logger;
    CGlobal::initializeKRTLogger("krt"); // already there: nothing changes
    EXPECT_EQ(CGlobal::gp_logger, first);
    // The logger pointer is shared by the whole process; resetting it lets a later initialisation
    // start afresh.
    CGlobal::unInitializeKRTLogger();
    EXPECT_EQ(CGlobal::gp_logger, nullptr);

    QFile file(QDir(temp.path()).absoluteFilePath("krt_1.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.contains("*          KRT Log "));
    EXPECT_TRUE(content.contains(":: [rotation_test.cpp:"));
    // The record is the last thing in the file, so shutting the logger down adds no text of its
    // own.
    EXPECT_TRUE(content.endsWith(":: up\n\n"));
}

} // namespace
