// Files and folders: removal, copying, single files, sizes, disk space, and
// finding components and the update-manager tool's build file.
#include "constants.h"
#include "global.h"
#include "host_fixture.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds nothing to ScratchTest, whose helpers put, path, content, exists and root work on names
// relative to a scratch folder. The class gives these tests a suite name of their own.
class FilesTest : public ScratchTest
{};

// Links are removed as entries of the tree. Following the one to "outside" would delete keep.txt,
// which is why its content is checked afterwards.
TEST_F(FilesTest, RemoveFolderTakesTheTreeButNeverFollowsALink)
{
    put(QStringLiteral("outside/keep.txt"), "k");
    put(QStringLiteral("tree/a.txt"), "a");
    put(QStringLiteral("tree/sub/deeper/b.txt"), "b");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("tree/sub/link"))));
    // A link without a target looks absent to a check that follows links. If it were skipped, the
    // folder would not be empty and could not be removed.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("tree/dangling"))));

    EXPECT_TRUE(CGlobal::removeFolder(path(QStringLiteral("tree"))));
    EXPECT_FALSE(exists(QStringLiteral("tree")));
    EXPECT_EQ(content(QStringLiteral("outside/keep.txt")), "k");
    // The tree is gone by now: a missing folder counts as failure, unlike a missing file in
    // deleteFile.
    EXPECT_FALSE(CGlobal::removeFolder(path(QStringLiteral("tree"))));
}

// The hidden file is not taken, so the folder cannot be removed and the call returns false. The
// work on the visible entries is done all the same, so false does not mean that nothing was
// deleted.
TEST_F(FilesTest, HiddenFileStopsOnlyTheFolderItself)
{
    put(QStringLiteral("tree/.hidden"));
    put(QStringLiteral("tree/shown"));
    put(QStringLiteral("tree/sub/x"));
    EXPECT_FALSE(CGlobal::removeFolder(path(QStringLiteral("tree"))));
    EXPECT_TRUE(exists(QStringLiteral("tree/.hidden")));
    EXPECT_FALSE(exists(QStringLiteral("tree/shown")));
    EXPECT_FALSE(exists(QStringLiteral("tree/sub")));
}

TEST_F(FilesTest, ClearFolderKeepsTheFolderAndNeverFollowsALink)
{
    put(QStringLiteral("stage/a"));
    put(QStringLiteral("stage/sub/b"));
    put(QStringLiteral("outside/keep.txt"), "k");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("stage/link"))));
    // A link to a folder given as the argument itself, as opposed to the one inside "stage". It is
    // refused, whereas the inner one is simply removed.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("pointer"))));
    EXPECT_TRUE(CGlobal::clearFolder(path(QStringLiteral("stage"))));
    EXPECT_TRUE(QDir(path(QStringLiteral("stage"))).isEmpty());
    // A missing folder is a failure, not an already empty one.
    EXPECT_FALSE(CGlobal::clearFolder(path(QStringLiteral("missing"))));
    EXPECT_FALSE(CGlobal::clearFolder(path(QStringLiteral("pointer"))));
    // With a trailing slash the system resolves the link to the folder behind it, so the form with
    // the slash has to be refused separately or keep.txt would go.
    EXPECT_FALSE(CGlobal::clearFolder(path(QStringLiteral("pointer/"))));
    EXPECT_EQ(content(QStringLiteral("outside/keep.txt")), "k");
}

// The name filter holds at both levels, the exclusion at the first one only. The two files called
// a.txt have different contents to tell which of them arrived.
TEST_F(FilesTest, CopyFolderFiltersAndExcludesAtTheTopOnly)
{
    put(QStringLiteral("src/a.txt"), "top");
    put(QStringLiteral("src/b.log"));
    put(QStringLiteral("src/c.TXT"), "c");
    put(QStringLiteral("src/sub/a.txt"), "inner");
    put(QStringLiteral("src/sub/d.log"));
    // Traced: a.txt is excluded although the list spells it "A.TXT", b.log and d.log fail the
    // filter, c.TXT passes it regardless of case, and sub/a.txt is copied because exclusions do
    // not reach into subfolders.
    EXPECT_TRUE(CGlobal::copyFolder(path(QStringLiteral("src")), path(QStringLiteral("dst")), {QStringLiteral("*.txt")},
                                    true, false, false, {QStringLiteral("A.TXT")}, 0));
    EXPECT_FALSE(exists(QStringLiteral("dst/a.txt")));
    EXPECT_FALSE(exists(QStringLiteral("dst/b.log")));
    EXPECT_EQ(content(QStringLiteral("dst/c.TXT")), "c");
    EXPECT_EQ(content(QStringLiteral("dst/sub/a.txt")), "inner");
    EXPECT_FALSE(exists(QStringLiteral("dst/sub/d.log")));
}

// An empty filter list takes files of any name. After the call the source file is gone and the
// copy can be executed by its owner.
TEST_F(FilesTest, CopyFolderMovesAndMarksExecutable)
{
    put(QStringLiteral("src/tool"), "bin");
    EXPECT_TRUE(
        CGlobal::copyFolder(path(QStringLiteral("src")), path(QStringLiteral("dst")), {}, false, true, true, {}, 0));
    EXPECT_FALSE(exists(QStringLiteral("src/tool")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("dst/tool"))).permissions() & QFileDevice::ExeOwner);
}

// A file already in the target is never overwritten by copyFolder; the caller has to clear the
// place first.
TEST_F(FilesTest, CopyFolderFailsOnAnExistingTargetFileAndOnMissingFolders)
{
    put(QStringLiteral("src/a"), "new");
    put(QStringLiteral("dst/a"), "old");
    // Must exist before the call whose messages it is to count.
    LogCapture log;
    EXPECT_FALSE(
        CGlobal::copyFolder(path(QStringLiteral("src")), path(QStringLiteral("dst")), {}, false, false, false, {}, 0));
    EXPECT_EQ(content(QStringLiteral("dst/a")), "old");
    // The copy is retried even though the cause does not go away, so such a failure is reported
    // three times before the call gives up.
    EXPECT_EQ(log.count(QStringLiteral("copy failed. Retrying the operation")), 3);
    EXPECT_FALSE(
        CGlobal::copyFolder(path(QStringLiteral("none")), path(QStringLiteral("dst")), {}, false, false, false, {}, 0));
    // The target is made one level deep only.
    EXPECT_FALSE(
        CGlobal::copyFolder(path(QStringLiteral("src")), path(QStringLiteral("x/y")), {}, false, false, false, {}, 0));
}

// Running out of time is not an error: the call returns true with part of the files copied, so its
// result does not tell that the copy is complete.
TEST_F(FilesTest, SpentBudgetEndsTheCopyAfterTheTenthFile)
{
    // Numbers are padded to two digits so that name order equals number order, with f09 as the
    // tenth file and f10 as the eleventh.
    for (int i = 0; i < 12; ++i)
        put(QStringLiteral("src/f%1").arg(i, 2, 10, QLatin1Char('0')));
    put(QStringLiteral("src/sub/later"));
    CGlobal::g_timer.start();
    // Lets the clock pass the budget of 1 before the copy begins. Ten files still arrive because
    // the time is looked at after the tenth file, not before the first.
    QThread::msleep(5);
    EXPECT_TRUE(
        CGlobal::copyFolder(path(QStringLiteral("src")), path(QStringLiteral("dst")), {}, true, false, false, {}, 1));
    // The timer is shared by the whole process, so it is switched off again for the tests that
    // follow.
    CGlobal::g_timer.invalidate();
    EXPECT_TRUE(exists(QStringLiteral("dst/f09")));
    EXPECT_FALSE(exists(QStringLiteral("dst/f10")));
    // The subfolder comes after the files and is not begun once the budget is spent.
    EXPECT_FALSE(exists(QStringLiteral("dst/sub")));
}

// The last argument of copyFile decides whether an existing target may be replaced; without it the
// call fails and leaves the old content.
TEST_F(FilesTest, CopyAndDeleteSingleFiles)
{
    put(QStringLiteral("a"), "new");
    put(QStringLiteral("b"), "old");
    EXPECT_FALSE(CGlobal::copyFile(path(QStringLiteral("a")), path(QStringLiteral("b")), false));
    EXPECT_EQ(content(QStringLiteral("b")), "old");
    EXPECT_TRUE(CGlobal::copyFile(path(QStringLiteral("a")), path(QStringLiteral("b")), true));
    EXPECT_EQ(content(QStringLiteral("b")), "new");
    EXPECT_FALSE(CGlobal::copyFile(path(QStringLiteral("none")), path(QStringLiteral("c")), true));

    // An empty name is refused, while a name with no file behind it counts as deleted, since the
    // wanted state is already reached.
    EXPECT_FALSE(CGlobal::deleteFile(QString()));
    EXPECT_TRUE(CGlobal::deleteFile(path(QStringLiteral("none"))));
    EXPECT_TRUE(CGlobal::deleteFile(path(QStringLiteral("a"))));
    EXPECT_FALSE(exists(QStringLiteral("a")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone")), path(QStringLiteral("dangling"))));
    // Testing for existence through the link would report success here and leave the link in
    // place, so the next check looks at the result.
    EXPECT_TRUE(CGlobal::deleteFile(path(QStringLiteral("dangling"))));
    EXPECT_FALSE(exists(QStringLiteral("dangling")));
}

TEST_F(FilesTest, WriteToFileReplacesAndReportsAFullDisk)
{
    // Longer than the new text, so a write without truncation would leave a visible tail.
    put(QStringLiteral("f"), "a much longer earlier text");
    // Two of the five characters take two bytes in UTF-8, so the 7 bytes in the file also show the
    // encoding.
    QString text = QStringLiteral("gr\u00fc\u00dfe");
    EXPECT_TRUE(CGlobal::writeToFile(text, path(QStringLiteral("f"))));
    EXPECT_EQ(content(QStringLiteral("f")), text.toUtf8());

    // This device can be opened but fails writes for lack of space, so the error has to be picked
    // up from the write and not from the open.
    EXPECT_FALSE(CGlobal::writeToFile(text, QStringLiteral("/dev/full")));
    // Missing parent folders are not created.
    EXPECT_FALSE(CGlobal::writeToFile(text, path(QStringLiteral("no/such/dir/f"))));
}

// Gives the permission bits without the file type. It follows links, so it describes the target of
// a link, and it returns 0 when the file cannot be examined, which equals none of the modes
// expected below.
unsigned int modeOf(const QString& file)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// A new file is the writer's own: nothing that stands at the name is
// replaced or written through, and a file it could not fill does not stay.
TEST_F(FilesTest, NewFilesNeverTakeATakenNameAndFreshFilesReplaceIt)
{
    put(QStringLiteral("target"), "keep");
    put(QStringLiteral("taken"), "keep");
    put(QStringLiteral("folder/inside"), "keep");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling"))));
    // The four things that can stand at a name: a file, a link to a file, a link to nothing and a
    // folder. The answer must be the same for each.
    for (const char* name : {"taken", "link", "dangling", "folder"}) {
        // Cleared so that a value left by an earlier call cannot pass for the expected one.
        errno = 0;
        EXPECT_FALSE(CGlobal::writeNewFile(path(QString::fromLatin1(name)), "new", 0600)) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    EXPECT_EQ(content(QStringLiteral("target")), QByteArray("keep"));
    EXPECT_EQ(content(QStringLiteral("taken")), QByteArray("keep"));
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(exists(QStringLiteral("nowhere")));

    ASSERT_TRUE(CGlobal::writeNewFile(path(QStringLiteral("mine")), "new", 0600));
    EXPECT_EQ(content(QStringLiteral("mine")), QByteArray("new"));
    EXPECT_EQ(modeOf(path(QStringLiteral("mine"))), 0600u);
    errno = 0;
    // The device exists, so the call fails because the name is taken, before the full disk could
    // matter.
    EXPECT_FALSE(CGlobal::writeNewFile(QStringLiteral("/dev/full"), "x", 0600));
    EXPECT_EQ(errno, EEXIST);

    // A fresh file replaces the link, not its target, with the mode asked for.
    const mode_t umaskBefore = ::umask(022);
    // The result is kept so that the mask can be put back before an ASSERT may leave the test.
    const bool fresh = CGlobal::writeFreshFile(path(QStringLiteral("link")), "fresh", 0640);
    ::umask(umaskBefore);
    ASSERT_TRUE(fresh);
    // Checked before the mode, since modeOf would otherwise report the target's bits.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(content(QStringLiteral("link")), QByteArray("fresh"));
    EXPECT_EQ(content(QStringLiteral("target")), QByteArray("keep"));
    EXPECT_EQ(modeOf(path(QStringLiteral("link"))), 0640u);
}

// The caller's string is replaced on success and left alone on failure, so a default set
// beforehand survives a missing file.
TEST_F(FilesTest, ReadFromFileLeavesTheTextOnFailure)
{
    put(QStringLiteral("f"), "line 1\n\u00e9\n");
    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(CGlobal::readFromFile(text, path(QStringLiteral("none"))));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    EXPECT_TRUE(CGlobal::readFromFile(text, path(QStringLiteral("f"))));
    EXPECT_EQ(text, QString::fromUtf8("line 1\n\u00e9\n"));
}

// Files read whole hold at most the limit; kernel files, which report a size
// of 0, are still read to their end.
TEST_F(FilesTest, WholeFileReadsRefuseFilesAboveTheLimit)
{
    // The limit itself is still allowed and one byte more is not. The two files sit on either side
    // of that edge.
    put(QStringLiteral("at"), QByteArray(OUTSIDE_FILE_LIMIT, 'x'));
    put(QStringLiteral("above"), QByteArray(OUTSIDE_FILE_LIMIT + 1, 'x'));
    const QString atLimit = path(QStringLiteral("at"));
    const QString above = path(QStringLiteral("above"));
    LogCapture log;
    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(CGlobal::readFromFile(text, above));
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    EXPECT_TRUE(log.holds(
        QStringLiteral("Refusing to read %1: it holds more than %2 bytes").arg(above).arg(OUTSIDE_FILE_LIMIT)));
    QStringList lines;
    // readLinuxFile reports by number: 0 for lines read, 1 for failure, with the list left empty.
    EXPECT_EQ(CGlobal::readLinuxFile(above, lines), 1);
    EXPECT_TRUE(lines.isEmpty());

    EXPECT_TRUE(CGlobal::readFromFile(text, atLimit));
    // Plain ASCII, so the number of characters equals the number of bytes.
    EXPECT_EQ(text.size(), OUTSIDE_FILE_LIMIT);
    // Shows that a reported size of 0 does not end the read: the line looked for appears only if
    // the content was really fetched.
    EXPECT_TRUE(CGlobal::readFromFile(text, QStringLiteral("/proc/self/status")));
    EXPECT_TRUE(text.contains(QStringLiteral("VmHWM:")));
}

// What another user may plant where Krt reads: a FIFO never holds the read
// (an open that waited for a writer would hang here), a link is read
// through only where the caller allows it.
TEST_F(FilesTest, ReadsTakeRegularFilesOnlyAndALinkWhereAllowed)
{
    put(QStringLiteral("plain"), "text");
    // Nobody opens the other end, so a blocking open for reading would wait for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("plain")), path(QStringLiteral("link"))));
    LogCapture log;
    QByteArray bytes = "unchanged";
    EXPECT_FALSE(CGlobal::readRegularFile(path(QStringLiteral("fifo")), bytes));
    EXPECT_TRUE(log.holds(QStringLiteral("Not reading %1: it is no regular file").arg(path(QStringLiteral("fifo")))));
    EXPECT_FALSE(CGlobal::readRegularFile(path(QStringLiteral("link")), bytes));
    EXPECT_TRUE(log.holds(QStringLiteral("Not reading %1: it is a symbolic link").arg(path(QStringLiteral("link")))));
    // A folder can be opened for reading like a file, so it needs the same type check as the FIFO.
    EXPECT_FALSE(CGlobal::readRegularFile(root(), bytes));
    // One look after the three refusals is enough, as a call that touched the bytes would have
    // left its mark.
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_TRUE(CGlobal::readRegularFile(path(QStringLiteral("link")), bytes, CGlobal::FOLLOW_LINK));
    EXPECT_EQ(bytes, "text");
    EXPECT_TRUE(CGlobal::readRegularFile(path(QStringLiteral("plain")), bytes));
    EXPECT_EQ(bytes, "text");

    QString text;
    QStringList lines;
    // The two text readers refuse the FIFO as well, but readFromFile accepts the link without
    // being asked to, unlike the default of readRegularFile.
    EXPECT_FALSE(CGlobal::readFromFile(text, path(QStringLiteral("fifo"))));
    EXPECT_EQ(CGlobal::readLinuxFile(path(QStringLiteral("fifo")), lines), 1);
    EXPECT_TRUE(CGlobal::readFromFile(text, path(QStringLiteral("link"))));
    EXPECT_EQ(text, QStringLiteral("text"));
}

// The new file takes the name: a link standing there goes, its target stays.
TEST_F(FilesTest, ReplaceFileRenamesANewFileOverTheNameNeverWritingThroughALink)
{
    put(QStringLiteral("target"), "keep");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link"))));
    put(QStringLiteral("old"), "old content");
    // Success leaves a plain file at "link", while writing in place would have changed "target".
    EXPECT_TRUE(CGlobal::replaceFile(path(QStringLiteral("link")), "new", 0644));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(content(QStringLiteral("link")), "new");
    EXPECT_EQ(content(QStringLiteral("target")), "keep");
    EXPECT_EQ(modeOf(path(QStringLiteral("link"))), 0644u);
    EXPECT_TRUE(CGlobal::replaceFile(path(QStringLiteral("old")), "replaced", 0644));
    EXPECT_EQ(content(QStringLiteral("old")), "replaced");
    // A folder at the name, or no folder to write in: nothing is left beside it.
    QDir().mkpath(path(QStringLiteral("folder")));
    // A file cannot be renamed over a folder, so this fails late, when the new content may already
    // be in a file of its own that then has to be removed.
    EXPECT_FALSE(CGlobal::replaceFile(path(QStringLiteral("folder")), "x", 0644));
    EXPECT_FALSE(CGlobal::replaceFile(path(QStringLiteral("none/file")), "x", 0644));
    // Hidden entries are listed too, so a leftover under a temporary dotted name would be noticed.
    EXPECT_EQ(QDir(root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("folder"), QStringLiteral("link"), QStringLiteral("old"),
                           QStringLiteral("target")}));
}

// Emptying an open folder takes hidden entries at every level and keeps only
// the name it is given in the folder itself.
TEST_F(FilesTest, ClearOpenFolderTakesHiddenEntriesAndKeepsOnlyTheGivenName)
{
    // The same name is placed at the top and inside "bun" to show that the exception is for the
    // top level: the inner one goes with its folder.
    put(QStringLiteral("stage/.mark"));
    put(QStringLiteral("stage/.hidden"));
    put(QStringLiteral("stage/bun/.hidden"));
    put(QStringLiteral("stage/bun/.mark"));
    put(QStringLiteral("stage/shown"));
    // clearOpenFolder works on a descriptor instead of a path. It remains the caller's, and the
    // test closes it at the end.
    const int fd = ::open(QFile::encodeName(path(QStringLiteral("stage"))).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    CGlobal::Unremoved unremoved;
    EXPECT_TRUE(CGlobal::clearOpenFolder(fd, QStringLiteral(".mark"), unremoved));
    EXPECT_EQ(QDir(path(QStringLiteral("stage"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".mark")});

    ::close(fd);
}

TEST_F(FilesTest, ReadLinuxFileKeepsNonBlankLinesSimplified)
{
    // Runs of blanks and tabs shrink to one space and the ends are trimmed, so the first line
    // becomes "ZK Virtual DVD". The lines with nothing else in them are dropped.
    put(QStringLiteral("f"), "  ZK   Virtual \t DVD \n\n \t \nsecond\n");
    put(QStringLiteral("blank"), " \n\n");
    QStringList lines;
    EXPECT_EQ(CGlobal::readLinuxFile(path(QStringLiteral("f")), lines), 0);
    EXPECT_EQ(lines, QStringList({QStringLiteral("ZK Virtual DVD"), QStringLiteral("second")}));
    QStringList none;
    // A file without a single usable line gives the same 1 as a missing file, so callers cannot
    // tell the two apart from the result.
    EXPECT_EQ(CGlobal::readLinuxFile(path(QStringLiteral("blank")), none), 1);
    EXPECT_EQ(CGlobal::readLinuxFile(path(QStringLiteral("missing")), none), 1);
    EXPECT_TRUE(none.isEmpty());
}

// The size is added to what the caller passes in, so several folders can be summed, and a caller
// who wants one folder has to start from 0.
TEST_F(FilesTest, SizesAddUpWithoutResettingTheTotal)
{
    put(QStringLiteral("t/a.bin"), "123");
    put(QStringLiteral("t/b.BIN"), "12345");
    put(QStringLiteral("t/c.txt"), "1234567890");
    put(QStringLiteral("t/sub/d.bin"), "1234567");
    // Starting from 100 makes a reset visible: 100 + 3 + 5 + 7 = 115. The .BIN file counts in
    // spite of its case, the file in the subfolder counts too, and the 10 bytes of c.txt do not.
    unsigned long long total = 100;
    CGlobal::getZKBXMFilesSize(path(QStringLiteral("t")), {QStringLiteral("*.bin")}, total);
    EXPECT_EQ(total, 115u);
    // A missing folder adds nothing and is not reported.
    CGlobal::getZKBXMFilesSize(path(QStringLiteral("none")), {QStringLiteral("*")}, total);
    EXPECT_EQ(total, 115u);
}

// A df listing with the expected result. BYTES is 7 where the caller's value must stay untouched.
struct DfCase
{
    QByteArray listing;
    bool ok;
    unsigned long long bytes;
};

TEST(DiskSpace, FourthColumnOfTheSecondLineIn64Bits)
{
    const QByteArray header = "Filesystem 1024-blocks Used Available Capacity Mounted on\n";
    // The column is in units of 1024 bytes: 600 gives 614400, and 5000000000 gives a product far
    // beyond 32 bits. A fourth column that is no number still counts as a success with 0 bytes,
    // whereas a missing or short second line fails.
    const DfCase cases[] = {
        {header + "/dev/sda1 1000 400 600 40% /", true, 600ull * 1024},
        {header + "/dev/big 9999999999 1 5000000000 1% /data", true, 5000000000ull * 1024},
        {header + "/dev/odd 1 1 n/a 1% /x", true, 0},
        {header, false, 7},
        {header + "short line", false, 7},
    };
    for (const DfCase& c : cases) {
        // Set anew for each row, so a value from the row before cannot pass as untouched.
        unsigned long long bytes = 7;
        EXPECT_EQ(CGlobal::freeBytesOfDfListing(c.listing, bytes), c.ok) << c.listing.constData();
        EXPECT_EQ(bytes, c.bytes) << c.listing.constData();
    }
}

TEST_F(FilesTest, FreeDiskSpaceAsksDfWithThePathAsOneArgument)
{
    unsigned long long bytes = 0;
    LogCapture log;
    EXPECT_TRUE(CGlobal::getFreeDiskSpace(root(), bytes));
    // The real amount depends on the machine, so the test asks just for more than nothing and
    // compares it with the logged number.
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(log.holds(QStringLiteral("space available in bytes  is %1").arg(bytes)));

    const QString injected = path(QStringLiteral("injected"));
    bytes = 7;
    // Handed to a shell, this text would run the touch command and create the file. Passed as one
    // argument it is merely a path that does not exist, so df fails and the caller's number stays.
    EXPECT_FALSE(CGlobal::getFreeDiskSpace(QStringLiteral("%1/none; touch %2 #").arg(root(), injected), bytes));
    EXPECT_EQ(bytes, 7u);
    EXPECT_FALSE(exists(QStringLiteral("injected")));
}

// Files to place in a folder and what the search must give: 0 with the name found, or 1 with the
// caller's name left as it was.
struct SingleCase
{
    QStringList files;
    int result;
    QString name;
};

TEST_F(FilesTest, OneBundleOrOneSelfExecutingComponent)
{
    // Exactly one zip may remain after metadata.zip is set aside. The extension is matched without
    // regard to case but the name metadata.zip is not, so METADATA.ZIP counts as a second bundle
    // and makes the choice ambiguous.
    const SingleCase zips[] = {
        {{QStringLiteral("comp.zip"), QStringLiteral("metadata.zip")}, 0, QStringLiteral("comp.zip")},
        {{QStringLiteral("comp.ZIP"), QStringLiteral("readme.txt")}, 0, QStringLiteral("comp.ZIP")},
        {{QStringLiteral("comp.zip"), QStringLiteral("METADATA.ZIP")}, 1, QStringLiteral("kept")},
        {{QStringLiteral("a.zip"), QStringLiteral("b.zip")}, 1, QStringLiteral("kept")},
        {{}, 1, QStringLiteral("kept")},
    };
    int n = 0;
    for (const SingleCase& c : zips) {
        // A folder of its own per row, since files left by earlier rows would change the count.
        const QString folder = QStringLiteral("z%1").arg(n++);
        // Needed for the row without files, where put is not called and the folder would otherwise
        // be missing.
        QDir().mkpath(path(folder));
        for (const QString& file : c.files)
            put(folder + QLatin1Char('/') + file);
        QString name = QStringLiteral("kept");
        EXPECT_EQ(CGlobal::getBundleZip(path(folder), name), c.result) << c.files.join(',').toStdString();
        EXPECT_EQ(name, c.name);
    }

    put(QStringLiteral("v/tool.VMEXE"));
    put(QStringLiteral("v/tool.zip"));
    QString name;
    EXPECT_EQ(CGlobal::getvmexeName(path(QStringLiteral("v")), name), 0);
    EXPECT_EQ(name, QStringLiteral("tool.VMEXE"));
    // A second file with this extension turns the earlier success into a failure: the choice has
    // to be unambiguous. The zip beside them plays no part.
    put(QStringLiteral("v/other.vmexe"));
    EXPECT_EQ(CGlobal::getvmexeName(path(QStringLiteral("v")), name), 1);
}

// Build files to place, the versions to be read from their names and the verdict drawn from them.
struct VersionCase
{
    QStringList files;
    QStringList versions;
    RetCode result;
};

TEST_F(FilesTest, ToolVersionFromTheBuildFileName)
{
    // The rows sit on both sides of the boundary, 799 and 800. Where 801 and 700 lie together both
    // are listed and the newer verdict holds. A folder that yields no version falls back to the
    // previous one.
    const VersionCase cases[] = {
        {{QStringLiteral("zkbxm800_b12.txt")}, {QStringLiteral("800")}, RC_BXM_DEBRANDED_VERSION},
        {{QStringLiteral("zkbxm799_b3.txt")}, {QStringLiteral("799")}, RC_BXM_PREVIOUS_VERSION},
        {{QStringLiteral("bxm801_b1.txt"), QStringLiteral("zkbxm700_b1.txt")},
         {QStringLiteral("801"), QStringLiteral("700")},
         RC_BXM_DEBRANDED_VERSION},
        {{}, {}, RC_BXM_PREVIOUS_VERSION},
        // Listed without regard to case, but split at the lower-case word.
        {{QStringLiteral("ZKBXM900_b1.txt")}, {}, RC_BXM_PREVIOUS_VERSION},
        // Four version characters do not fit the pattern.
        {{QStringLiteral("zkbxm1000_b1.txt")}, {}, RC_BXM_PREVIOUS_VERSION},
    };
    int n = 0;
    for (const VersionCase& c : cases) {
        const QString folder = QStringLiteral("s%1").arg(n++);
        QDir().mkpath(path(folder));
        for (const QString& file : c.files)
            put(folder + QLatin1Char('/') + file);
        // Filled beforehand to show that the list is replaced and not appended to, even when no
        // version is found.
        QStringList versions = {QStringLiteral("stale")};
        EXPECT_EQ(CGlobal::readBXMVersion(path(folder), versions), c.result) << c.files.join(',').toStdString();
        EXPECT_EQ(versions, c.versions) << c.files.join(',').toStdString();
    }
}

} // namespace
