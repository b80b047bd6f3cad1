// Unpacking component archives: what is written, what is refused, that
// every failure to write reads as a failure, and that the memory taken does
// not follow the sizes an archive declares.
#include "global.h"
#include "host_fixture.h"
#include "logcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <minizip/zip.h>

#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<QByteArray, QByteArray>; // name, data

// Builds small archives with minizip in the scratch folder, unpacks them with
// CGlobal::unzipComponent into "out", and checks the return code, the files on disk and the log.
// archive() makes ordinary archives, linkArchive() one with a symbolic link, and declareSize()
// falsifies the size field of a finished archive, so it has to run after archive(). The memory
// test also reads the process's own counters from /proc before and after unpacking. Within one
// test, "out" keeps what earlier calls unpacked.
class UnzipTest : public ScratchTest
{
protected:
    QString archive(const QString& name, const std::vector<Entry>& entries)
    {
        const QString file = path(name);
        zipFile zip = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        for (const Entry& entry : entries) {
            EXPECT_EQ(zipOpenNewFileInZip(zip, entry.first.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                          Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                      ZIP_OK);
            // An entry without data is still opened and closed, so it is stored with length zero;
            // with a name ending in a slash it serves as a folder entry.
            if (!entry.second.isEmpty())
                zipWriteInFileInZip(zip, entry.second.constData(), static_cast<unsigned>(entry.second.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
        return file;
    }

    // An archive whose one entry a Unix zip stored as a symbolic link to TARGET.
    QString linkArchive(const QString& name, const QByteArray& entry, const QByteArray& target)
    {
        const QString file = path(name);
        zipFile zip = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        zip_fileinfo info{};
        // The upper 16 bits of the external attributes hold the Unix file mode: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000.
        info.external_fa = static_cast<uLong>(S_IFLNK | 0777) << 16;
        // The high byte 3 names Unix as the creating system, which gives the mode bits above their
        // meaning; the low byte 20 stands for zip version 2.0.
        const uLong madeOnUnix = 3 << 8 | 20;
        EXPECT_EQ(zipOpenNewFileInZip4(zip, entry.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                       0, madeOnUnix, 0),
                  ZIP_OK);
        // A zip stores the target path of a link as the data of its entry.
        zipWriteInFileInZip(zip, target.constData(), static_cast<unsigned>(target.size()));
        zipCloseFileInZip(zip);
        zipClose(zip, nullptr);
        return file;
    }

    // Each call writes c.zip anew but unpacks into the same "out", so files from a previous call
    // in the test are still there.
    int unzip(const std::vector<Entry>& entries)
    {
        return CGlobal::unzipComponent(archive(QStringLiteral("c.zip"), entries), path(QStringLiteral("out")));
    }

    // Writes DECLARED as the uncompressed size of the archive's only entry,
    // in its local header and in the central directory.
    void declareSize(const QString& file, uint32_t declared)
    {
        QFile zip(file);
        ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
        QByteArray bytes = zip.readAll();
        const QByteArray central("PK\x01\x02", 4);
        const int directory = bytes.indexOf(central);
        // indexOf gives -1 when there is no central directory. The first match is taken, which is
        // why the archive should hold a single entry.
        ASSERT_TRUE(bytes.startsWith("PK\x03\x04") && directory > 0);
        const QByteArray size(reinterpret_cast<const char*>(&declared), 4); // little-endian
        // The uncompressed size sits at offset 22 of the local header and at offset 24 of the
        // central directory record. Both replacements put 4 bytes in place of 4, so no other
        // offset in the archive moves.
        bytes.replace(22, 4, size);
        bytes.replace(directory + 24, 4, size);
        // readAll() left the position at the end of the file; without the seek the changed bytes
        // would be appended.
        ASSERT_TRUE(zip.seek(0));
        ASSERT_EQ(zip.write(bytes), bytes.size());
    }
};

// "VmHWM" or "VmPeak" of this process, in bytes.
qint64 ownMemory(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmHWM:   2048 kB" the text after the first 6 characters is trimmed to "2048 kB", and
    // its first word times 1024 gives 2097152. A file that cannot be opened or a missing field
    // gives -1.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(static_cast<int>(qstrlen(field)) + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Starts the process's peak resident set anew at what it holds now.
bool resetPeakResidentSet()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

TEST_F(UnzipTest, DirectoryEntriesFilesAndEmptyFilesAreUnpacked)
{
    // The folder a/b is listed ahead of its file, while deep/er/than is not listed at all, so its
    // folders have to be created on the way to the file.
    EXPECT_EQ(unzip({{"a/b/", ""},
                     {"a/b/c.txt", "payload"},
                     {"deep/er/than/listed.bin", QByteArray(70000, 'x')},
                     {"empty", ""}}),
              0);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("out/a/b"))).isDir());
    EXPECT_EQ(content(QStringLiteral("out/a/b/c.txt")), "payload");
    EXPECT_EQ(content(QStringLiteral("out/deep/er/than/listed.bin")), QByteArray(70000, 'x'));
    EXPECT_TRUE(exists(QStringLiteral("out/empty")));
    EXPECT_EQ(content(QStringLiteral("out/empty")), "");
}

TEST_F(UnzipTest, EmptyOrUnreadableArchivesFail)
{
    // An archive without entries counts as a failure, not as nothing to do.
    EXPECT_EQ(unzip({}), 1);
    put(QStringLiteral("junk.zip"), "not an archive at all");
    EXPECT_EQ(CGlobal::unzipComponent(path(QStringLiteral("junk.zip")), path(QStringLiteral("out"))), 1);
    EXPECT_EQ(CGlobal::unzipComponent(path(QStringLiteral("none.zip")), path(QStringLiteral("out"))), 1);
}

TEST_F(UnzipTest, NamesLeavingTheTargetAreRefused)
{
    LogCapture log;
    const QByteArray names[] = {"../escaped", "a/../../escaped", "/tmp/escaped-abs", ".."};
    for (const QByteArray& name : names) {
        // The harmless entry comes first, so one bad name must fail the archive even after a good
        // one. Seen from "out", both relative names with "escaped" lead to the scratch folder
        // itself, where the next check looks.
        EXPECT_EQ(unzip({{"first", "1"}, {name, "evil"}}), 1) << name.constData();
        EXPECT_FALSE(exists(QStringLiteral("escaped"))) << name.constData();
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escaped-abs")));
    EXPECT_TRUE(log.holds(QStringLiteral("Refusing the zip entry ../escaped")));
    // Dots inside a name are no ".." component.
    EXPECT_EQ(unzip({{"a..b/c..", "ok"}}), 0);
    EXPECT_EQ(content(QStringLiteral("out/a..b/c..")), "ok");
}

// What leads out of the target, by its name or as a link, is refused as
// unsafe; any other failure is not.
TEST_F(UnzipTest, ALinkEntryIsRefusedAndEveryEntryLeadingOutIsTold)
{
    LogCapture log;
    bool unsafe = false;
    const QString out = path(QStringLiteral("out"));
    EXPECT_EQ(CGlobal::unzipComponent(linkArchive(QStringLiteral("l.zip"), "pointer", "/etc/passwd"), out, unsafe), 1);
    EXPECT_TRUE(unsafe);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/pointer")));
    EXPECT_TRUE(log.holds(QStringLiteral("Refusing the zip entry pointer: a symbolic link")));
    EXPECT_EQ(CGlobal::unzipComponent(archive(QStringLiteral("e.zip"), {{"../escaped", "x"}}), out, unsafe), 1);
    // The flag was already true here. That it is written on each call shows in the next case,
    // where an empty archive fails and turns it back to false.
    EXPECT_TRUE(unsafe);
    EXPECT_EQ(CGlobal::unzipComponent(archive(QStringLiteral("none.zip"), {}), out, unsafe), 1);
    EXPECT_FALSE(unsafe);
    // A leading dot makes a hidden file, not a step upwards.
    EXPECT_EQ(
        CGlobal::unzipComponent(archive(QStringLiteral("ok.zip"), {{".hidden", "h"}, {"a/.b", "b"}}), out, unsafe), 0);
    EXPECT_FALSE(unsafe);
    EXPECT_EQ(content(QStringLiteral("out/.hidden")), "h");
    EXPECT_EQ(content(QStringLiteral("out/a/.b")), "b");
}

TEST_F(UnzipTest, NamesOfTwoHundredFiftySixBytesAreRefusedNotCut)
{
    // The stem has 100 + 1 + 100 + 1 = 202 bytes, so 53 more make 255 and 54 make 256. Split this
    // way, no single path component comes near the usual limit of 255 bytes, and only the length
    // of the whole name is tested.
    const QByteArray stem = QByteArray(100, 'd') + '/' + QByteArray(100, 'e') + '/';
    const QByteArray fits = stem + QByteArray(255 - stem.size(), 'f');
    const QByteArray tooLong = stem + QByteArray(256 - stem.size(), 'g');
    EXPECT_EQ(unzip({{fits, "x"}}), 0);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/") + QString::fromLatin1(fits))));
    EXPECT_EQ(unzip({{tooLong, "x"}}), 1);
    // The first 255 bytes are the name a cut entry would have been written under.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/") + QString::fromLatin1(tooLong.left(255)))));
}

TEST_F(UnzipTest, AnEntryThatCannotBeWrittenFailsTheUnpacking)
{
    // The file's place is taken by a folder; a folder's place by a file.
    QDir().mkpath(path(QStringLiteral("out/taken")));
    LogCapture log;
    EXPECT_EQ(unzip({{"taken", "data"}}), 1);
    EXPECT_TRUE(log.holds(
        QStringLiteral("Failed to open %1 for writing").arg(QDir(path(QStringLiteral("out/taken"))).absolutePath())));
    put(QStringLiteral("out/plain"), "file");
    EXPECT_EQ(unzip({{"plain/inner.txt", "data"}}), 1);
    EXPECT_EQ(unzip({{"plain/sub/", ""}}), 1);
    // A full disk: the data does not all reach the file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path(QStringLiteral("out/full"))));
    // Opening /dev/full succeeds and only writing fails, so this reaches the check of the written
    // bytes and not the failed open tested above.
    EXPECT_EQ(unzip({{"full", "data that finds no room"}}), 1);
    EXPECT_TRUE(log.holds(QStringLiteral("Only 0 bytes are written to")));
}

TEST_F(UnzipTest, AnEntryThatHoldsLessThanItDeclaresIsRefusedAndLeavesNoFile)
{
    const QString file = archive(QStringLiteral("c.zip"), {{"first", "kept"}});
    const QString lying = archive(QStringLiteral("lying.zip"), {{"payload.bin", "short"}});
    // "short" has 5 bytes, so the entry now promises one byte more than it holds.
    declareSize(lying, 6);
    LogCapture log;
    // The good archive goes first into the same folder, to show that the later failure removes
    // only its own file.
    EXPECT_EQ(CGlobal::unzipComponent(file, path(QStringLiteral("out"))), 0);
    EXPECT_EQ(CGlobal::unzipComponent(lying, path(QStringLiteral("out"))), 1);
    EXPECT_TRUE(log.holds(QStringLiteral("Only 5 bytes are read from payload.bin whereas actual file size is 6")));
    EXPECT_FALSE(exists(QStringLiteral("out/payload.bin")));
    EXPECT_EQ(content(QStringLiteral("out/first")), "kept");
}

// An entry goes through a fixed buffer: a large one does not raise the peak
// resident set by its size, and a size field claiming gigabytes takes no
// memory of that size before the data proves it wrong.
TEST_F(UnzipTest, MemoryStaysFlatWhateverTheEntryDeclares)
{
    // 64 MiB of zeros, four times the 16 MiB of growth allowed below.
    const int bigSize = 64 << 20;
    const QString big = archive(QStringLiteral("big.zip"), {{"big.bin", QByteArray(bigSize, '\0')}});
    const QString lying = archive(QStringLiteral("lying.zip"), {{"payload.bin", "short"}});
    // 3221225472 bytes, which fits an unsigned 32-bit field but not a signed one.
    const uint32_t declared = 3u << 30;
    declareSize(lying, declared);
    const qint64 room = 16 << 20;

    // Has to follow the building of the archives: archive() was given the 64 MiB payload in
    // memory, and with that peak still standing the growth would read as almost nothing, however
    // much the unpacking took.
    ASSERT_TRUE(resetPeakResidentSet());
    const qint64 residentBefore = ownMemory("VmHWM");
    EXPECT_EQ(CGlobal::unzipComponent(big, path(QStringLiteral("out"))), 0);
    EXPECT_LT(ownMemory("VmHWM") - residentBefore, room);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("out/big.bin"))).size(), bigSize);

    // VmPeak counts address space, so a buffer that is reserved but never touched shows up as
    // well. The growth has to stay below half the declared size, 1.5 GiB.
    const qint64 peakBefore = ownMemory("VmPeak");
    EXPECT_EQ(CGlobal::unzipComponent(lying, path(QStringLiteral("out"))), 1);
    EXPECT_LT(ownMemory("VmPeak") - peakBefore, static_cast<qint64>(declared) / 2);
}

TEST(ArchiveNames, SafeNamesStayInsideTheTarget)
{
    EXPECT_TRUE(CGlobal::isSafeArchiveEntryName(QStringLiteral("a/b/c.txt")));
    EXPECT_TRUE(CGlobal::isSafeArchiveEntryName(QStringLiteral("dir/")));
    EXPECT_FALSE(CGlobal::isSafeArchiveEntryName(QStringLiteral("/abs")));
    // This path would end inside the target, yet a ".." component is refused wherever it stands.
    EXPECT_FALSE(CGlobal::isSafeArchiveEntryName(QStringLiteral("a/../b")));
    EXPECT_FALSE(CGlobal::isSafeArchiveEntryName(QString()));
}

} // namespace
