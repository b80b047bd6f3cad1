// What the mounter reads from the host's mount listing, how it tells a new
// mount point, and how it picks the floppy's folder.
#include "cisomounter.h"
#include "qtprint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Decodes the literals as UTF-8, so expected lists can be written as plain strings.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out.append(QString::fromUtf8(item));
    return out;
}

TEST(MountListing, MountPointsAreTheThirdBlankSeparatedPartOfEachLine)
{
    // Each single blank separates, so "e  on /v t" splits into "e", "", "on", "/v", "t" and its
    // third part is "on". In "f on  /u t" the third part is empty, and such a line adds nothing to
    // the list. Three parts are enough, as "d on /w" shows.
    const struct
    {
        const char* name;
        QByteArray listing;
        QStringList expected;
    } rows[] = {
        {"plain lines", "/dev/sda1 on / type ext4 (rw)\nproc on /proc type proc (rw)\n", list({"/", "/proc"})},
        {"CR LF, bare CR and empty lines", "a on /x t o\r\n\r\nb on /y t o\rc on /z t o\n\n", list({"/x", "/y", "/z"})},
        {"short lines are skipped", "short line\nsingle\nd on /w\n", list({"/w"})},
        {"empty parts count", "e  on /v t\nf on  /u t\n", list({"on"})},
        {"no trailing line end", "g on /t", list({"/t"})},
        {"nothing", "", list({})},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CISOMounter::mountPointsOfListing(row.listing), row.expected) << row.name;
}

TEST(MountListing, UsbLinesGiveTheirMountPointsJoinedByBlanks)
{
    // A line counts when "usb" stands in its source or its path, in lower case only. It then
    // follows the three-part rule of mountPointsOfListing, so "usb on" gives nothing. The result
    // is one text, in the blank-separated form that floppyCandidates takes apart.
    const struct
    {
        const char* name;
        QByteArray listing;
        const char* expected;
    } rows[] = {
        {"usb in the source or the path",
         "usb-stick1 on /vmfs/volumes/stick1 type tmpfs (ro)\n/dev/sda1 on / type ext4 (rw)\n"
         "/dev/sdb on /vmfs/volumes/usb-floppy0 type ext4 (ro)\n",
         "/vmfs/volumes/stick1 /vmfs/volumes/usb-floppy0"},
        {"case matters", "USB0 on /mnt/a type vfat (rw)\n", ""},
        {"short usb lines give nothing", "usb\nusb on\nusb on /mnt/b\r\n", "/mnt/b"},
        {"no usb line", "/dev/sda1 on / type ext4 (rw)\n", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CISOMounter::usbMountPointsOfListing(row.listing), QString::fromUtf8(row.expected)) << row.name;
}

// "Last" means last in the order of the later listing, not the newest by time. Mount points that
// have vanished since play no part.
TEST(MountComparison, TheLastMountPointNotThereBeforeWins)
{
    const QStringList before = list({"/", "/proc", "/vmfs/volumes/old"});
    // In the row "compared exactly" both entries count as new, one for its trailing slash and one
    // for its capital letter, and the later one is returned. In "one new" the new entry stands in
    // the middle, so it is found by its absence from the earlier list and not by its position.
    const struct
    {
        const char* name;
        QStringList after;
        const char* expected;
    } rows[] = {
        {"nothing new", list({"/", "/proc", "/vmfs/volumes/old"}), ""},
        {"one new", list({"/", "/vmfs/volumes/bp-2026", "/proc"}), "/vmfs/volumes/bp-2026"},
        {"two new: the later", list({"/vmfs/volumes/a", "/", "/vmfs/volumes/b", "/proc"}), "/vmfs/volumes/b"},
        {"compared exactly", list({"/vmfs/volumes/old/", "/vmfs/volumes/Old"}), "/vmfs/volumes/Old"},
        {"empty listing", list({}), ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CISOMounter::lastNewMountPoint(before, row.after), QString::fromUtf8(row.expected)) << row.name;
    // An empty earlier list is not treated as an error: the last entry is returned even if it was
    // mounted all along.
    EXPECT_EQ(CISOMounter::lastNewMountPoint(QStringList(), list({"/a", "/b"})), QStringLiteral("/b"))
        << "with nothing listed before, every mount point is new";
}

TEST(FloppyLookup, CandidatesAreTheTextOrItsBlankSeparatedParts)
{
    EXPECT_EQ(CISOMounter::floppyCandidates(QStringLiteral("/vmfs/volumes/a")), list({"/vmfs/volumes/a"}));
    EXPECT_EQ(CISOMounter::floppyCandidates(QStringLiteral("/a /b")), list({"/a", "/b"}));
    // Two blanks in a row leave an empty candidate in the middle; it is not dropped, so code that
    // uses the list has to cope with it.
    EXPECT_EQ(CISOMounter::floppyCandidates(QStringLiteral("/a  /b")), list({"/a", "", "/b"}));
}

// Folders holding only a folder of the wanted name, only a hidden match, or
// nothing are passed over; the first with a visible matching file wins.
TEST(FloppyLookup, TheFirstFolderWithAVisibleMatchingFileIsChosen)
{
    // The folder tree is real, since the look-up reads the disk; QTemporaryDir removes it when the
    // test ends.
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // Makes one candidate folder with empty files and subfolders and returns its path. It uses
    // EXPECT_TRUE because the ASSERT macros return without a value, which a lambda returning a
    // QString does not allow.
    auto folder = [&](const QString& name, const QStringList& files, const QStringList& dirs = {}) {
        const QString path = top.filePath(name);
        QDir().mkpath(path);
        for (const QString& file : files) {
            QFile f(path + QLatin1Char('/') + file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        for (const QString& dir : dirs)
            QDir().mkpath(path + QLatin1Char('/') + dir);
        return path;
    };
    const QString empty = folder(QStringLiteral("empty"), {});
    // The name matches the filter but belongs to a folder, so a look-up by name alone would
    // wrongly stop here.
    const QString dirOnly = folder(QStringLiteral("dir-only"), {}, {QStringLiteral("installset.json")});
    const QString hidden = folder(QStringLiteral("hidden"), {QStringLiteral(".installset.json")});
    const QString other = folder(QStringLiteral("other"), {QStringLiteral("readme.txt")});
    const QString wanted = folder(QStringLiteral("wanted"), {QStringLiteral("installset.json")});
    const QString second = folder(QStringLiteral("second"), {QStringLiteral("a.json")});
    const QStringList filters = {QStringLiteral("*.json")};

    // Both wanted and second hold a match, so the result shows that list order decides. The four
    // folders before them each fail for a different reason.
    EXPECT_EQ(CISOMounter::findCorrectFloppyMountPath({empty, dirOnly, hidden, other, wanted, second}, filters),
              wanted);
    // A candidate that does not exist is passed over like an empty one and does not end the
    // search.
    EXPECT_EQ(CISOMounter::findCorrectFloppyMountPath({top.filePath(QStringLiteral("missing")), second}, filters),
              second);
    // QString() compares equal to any empty string, so these checks ask for an empty result and do
    // not tell null from empty.
    EXPECT_EQ(CISOMounter::findCorrectFloppyMountPath({empty, dirOnly, hidden, other}, filters), QString());
    // A filter may also be a full name without a wildcard; readme.txt does not match it.
    EXPECT_EQ(CISOMounter::findCorrectFloppyMountPath({other}, {QStringLiteral("installset.json")}), QString());
    EXPECT_EQ(CISOMounter::findCorrectFloppyMountPath({}, filters), QString());
}

} // namespace
