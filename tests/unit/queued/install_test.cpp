// The component installer's rules that need no stand-in host: derived
// names, result maps, the update log extract, the per-component log files,
// the firmware rpm query, and packages refused before anything runs.
#include "cinstall.h"

#include "constants.h"
#include "global.h"
#include "queuedconstants.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "qtprint.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

namespace {

// A file that can't be opened gives "<missing>", so the comparisons tell it from an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open ends this helper but not the test that called it; the recorded failure still makes
// that test fail.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// The names follow two different rules. The unpack folder and component log drop ".zip", while the
// vmexe and console names lose "zip" wherever it occurs and keep the dots: "gzipper.zip" becomes
// "gper." and then "gper.vmexe", and "a.zip.zip" becomes "a..vmexe" beside the folder "a".
// Capitals don't match, so "PKG.ZIP" keeps its whole name.
TEST(InstallNames, DerivedFromThePackageName)
{
    struct Case
    {
        QString package, unpack, vmexe, console, componentLog;
    };
    const Case cases[] = {
        {"pkg1.zip", "pkg1", "pkg1.vmexe", "pkg1.log", "pkg1.log"},
        {"gzipper.zip", "gzipper", "gper.vmexe", "gper.log", "gzipper.log"},
        {"a.zip.zip", "a", "a..vmexe", "a..log", "a.log"},
        {"notes", "notes", "notesvmexe", "noteslog", "notes.log"},
        {"PKG.ZIP", "PKG.ZIP", "PKG.ZIPvmexe", "PKG.ZIPlog", "PKG.ZIP.log"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CInstall::unpackFolderName(c.package), c.unpack) << c.package.toStdString();
        EXPECT_EQ(CInstall::vmexeName(c.package), c.vmexe) << c.package.toStdString();
        EXPECT_EQ(CInstall::consoleLogName(c.package), c.console) << c.package.toStdString();
        EXPECT_EQ(CInstall::componentLogFileName(c.package), c.componentLog) << c.package.toStdString();
    }
}

// The same code means different things to the three maps. Code 1 asks for a reboot after a
// component but is a failure for the rpm map, where 2 asks for the reboot. The ESXi map passes 0,
// 1 and 2 through and turns the other codes tested into -1.
TEST(InstallResultMaps, ComponentRpmAndInstallationCodes)
{
    struct Case
    {
        int code;
        int status;
        QString id;
        int rpmStatus;
        QString rpmId;
        int esxiStatus;
    };
    const Case cases[] = {
        {0, 0, UpdateSuccessOnly, 0, UpdateSuccessOnly, 0}, {1, 1, UpdateRebootRequired, -1, UpdateFailed, 1},
        {2, 2, UpToDate, 1, UpdateRebootRequired, 2},       {3, -1, UpdateFailed, -1, UpdateFailed, -1},
        {-1, -1, UpdateFailed, -1, UpdateFailed, -1},       {100, -1, UpdateFailed, -1, UpdateFailed, -1},
    };
    for (const Case& c : cases) {
        // The status starts at 42, which no case expects, and is set back before each call, so a
        // map that doesn't write it is noticed.
        CInstall::commonExitStatus status = 42;
        EXPECT_EQ(CInstall::mapReturnCode(c.code, status), c.id) << c.code;
        EXPECT_EQ(status, c.status) << c.code;
        status = 42;
        EXPECT_EQ(CInstall::mapReturnCodeSWRPM(c.code, status), c.rpmId) << c.code;
        EXPECT_EQ(status, c.rpmStatus) << c.code;
        status = 42;
        CInstall::mapESXiReturnCode(c.code, status);
        EXPECT_EQ(status, c.esxiStatus) << c.code;
    }
}

QString lastEntryOf(const QByteArray& log)
{
    QBuffer buffer;
    buffer.setData(log);
    buffer.open(QIODevice::ReadOnly);
    return CInstall::lastLogEntry(buffer);
}

TEST(InstallUpdateLog, ExtractIsTheLastEntryWithoutTerminalControls)
{
    const QByteArray banner = LOG_ENTRY_TAG.toUtf8();
    // The log is read in pieces: banners anywhere, also across a piece's end.
    const QByteArray history(READ_PIECE_BYTES - 10, 'h');
    // Text before the last banner is dropped. A log without a banner counts as one entry and gets
    // the tag put in front, and an empty log gives the tag alone.
    const struct
    {
        QByteArray log;
        QString extract;
    } cases[] = {
        {"old" + banner + "first" + banner + "second\n", LOG_ENTRY_TAG + "second\n"},
        {"written before any banner\n", LOG_ENTRY_TAG + "written before any banner\n"},
        {QByteArray(), LOG_ENTRY_TAG},
        {banner + "only", LOG_ENTRY_TAG + "only"},
        {history + banner + "straddling", LOG_ENTRY_TAG + "straddling"},
        {history + banner + QByteArray(3 * READ_PIECE_BYTES, 'x') + banner + "last \xc3\xa9",
         LOG_ENTRY_TAG + QStringLiteral("last \u00e9")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lastEntryOf(c.log), c.extract) << c.log.left(80).constData();

    // An entry beyond the limit gives its end, from a whole character on.
    const QByteArray end = "the component's result";
    // After the banner come the three bytes of the euro sign, then filler and the end text,
    // together OUTSIDE_FILE_LIMIT + 2 bytes. The last OUTSIDE_FILE_LIMIT bytes therefore begin
    // with the third byte of the euro sign.
    const QByteArray huge = banner + "\xe2\x82\xac" + QByteArray(OUTSIDE_FILE_LIMIT - end.size() - 1, 'x') + end;
    const QString extract = lastEntryOf(huge);
    // The leftover byte of the cut character is skipped, which leaves one character less than the
    // limit after the tag.
    EXPECT_EQ(extract.size(), LOG_ENTRY_TAG.size() + OUTSIDE_FILE_LIMIT - 1);
    EXPECT_TRUE(extract.startsWith(LOG_ENTRY_TAG + "xx"));
    EXPECT_TRUE(extract.endsWith(QString::fromLatin1(end)));

    QString all;
    // Of the codes 0 to 31 just backspace, tab, line feed, vertical tab and carriage return are
    // kept; form feed goes, as does 127 from the text added below.
    for (ushort code = 0; code < 32; ++code)
        all.append(QChar(code));
    // The literal is split after \x7f because the following b would otherwise be read as another
    // hex digit.
    all += QStringLiteral("a\x7f"
                          "b\u00e9\u20ac");
    EXPECT_EQ(CInstall::withoutControlCharacters(all), QStringLiteral("\b\t\n\v\rab\u00e9\u20ac"));
    EXPECT_EQ(CInstall::withoutControlCharacters(NO_LOG_TAG), NO_LOG_TAG);
}

class ComponentLogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine_.isValid());
        // The engine folder is a global shared by the whole test process, so its former value is
        // kept here and put back in TearDown.
        saved_ = CGlobal::g_engineTmpDir;
        CGlobal::g_engineTmpDir = QDir(engine_.path());
    }
    void TearDown() override { CGlobal::g_engineTmpDir = saved_; }

    QString inEngine(const QString& name) const { return QDir(engine_.path()).filePath(name); }

private:
    QTemporaryDir engine_;
    QDir saved_;
};

TEST_F(ComponentLogFileTest, WrittenUnderLocalhostAndReplacedEachTime)
{
    // The first text is longer than the second, so a file that was overwritten without being cut
    // would show the rest of it.
    EXPECT_EQ(
        CInstall::generateComponentLogFile(QStringLiteral("pkg1.zip"), QStringLiteral("a much longer first text")), 0);
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("pkg1.zip"), QStringLiteral("sécond")), 0);
    EXPECT_EQ(readAll(inEngine("localhost/pkg1.log")), QStringLiteral("sécond").toUtf8());
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("notes"), QStringLiteral("n")), 0);
    EXPECT_EQ(readAll(inEngine("localhost/notes.log")), "n");

    writeAll(inEngine("outside"), "untouched");
    // The log's name is taken by a link to another file. The link has to be replaced by a new
    // file; writing through it would change "outside".
    ASSERT_TRUE(QFile::link(inEngine("outside"), inEngine("localhost/linked.log")));
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("linked.zip"), QStringLiteral("new")), 0);
    EXPECT_EQ(readAll(inEngine("outside")), "untouched");
    EXPECT_EQ(readAll(inEngine("localhost/linked.log")), "new");
}

TEST_F(ComponentLogFileTest, WithoutLocalhostTheEngineDirectoryTakesTheFile)
{
    // A plain file called localhost keeps the folder from being made, and the log then goes
    // straight into the engine folder.
    writeAll(inEngine("localhost"), "a file where the folder would go");
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("pkg1.zip"), QStringLiteral("text")), 0);
    EXPECT_EQ(readAll(inEngine("pkg1.log")), "text");
}

TEST_F(ComponentLogFileTest, NamesLeadingElsewhereAndMissingFoldersFail)
{
    // Below localhost this name would lead one folder up, to escaped.log in the engine folder,
    // which is where the next line looks for it.
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("../escaped.zip"), QStringLiteral("x")), 1);
    EXPECT_FALSE(QFileInfo::exists(inEngine("escaped.log")));
    // An engine folder that doesn't exist is an error and has no further fallback.
    CGlobal::g_engineTmpDir = QDir(inEngine("missing"));
    EXPECT_EQ(CInstall::generateComponentLogFile(QStringLiteral("pkg1.zip"), QStringLiteral("x")), 1);
}

// A stand-in rpm first on PATH: "-qlp FILE" prints FILE, so each package
// is the listing it stands for; a package named "crash" ends with a signal.
class FirmwareRpmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        const QString rpm = dir_.filePath("rpm");
        // The script exits with 9 unless it gets exactly two arguments with -qlp first, so a
        // package path split at its blank would fail too.
        writeAll(rpm, "#!/bin/sh\n[ $# -eq 2 ] && [ \"$1\" = -qlp ] || exit 9\n"
                      "case $2 in */crash) kill -SEGV $$ ;; esac\ncat \"$2\"\n");
        QFile::setPermissions(rpm, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", dir_.path().toUtf8() + ':' + path_);
    }
    void TearDown() override { qputenv("PATH", path_); }

    QString package(const QString& name, const QByteArray& listing)
    {
        writeAll(dir_.filePath(name), listing);
        return dir_.filePath(name);
    }

    QTemporaryDir dir_;
    QByteArray path_;
};

// The kinds are tried in the order setup, .setup, zksetup, .zksetup, and the first that has a file
// wins; of several files of that kind the last is taken. In the first listing /o/dsetup wins
// although /o/a.setup stands before it. A name such as czksetup doesn't count as plain setup, and
// blanks around a line are ignored.
TEST_F(FirmwareRpmTest, EntryPointIsTheLastFileOfTheFirstKindFound)
{
    struct Case
    {
        QByteArray listing;
        bool failed;
        QString kind, entry;
    };
    const Case cases[] = {
        {"/o/a.setup\n/o/b.zksetup\n/o/czksetup\n/o/dsetup\n", false, "setup", "/o/dsetup"},
        {"/o/a.setup\n/o/b.zksetup\n/o/czksetup\n", false, ".setup", "/o/a.setup"},
        {"/o/b.zksetup\n/o/czksetup\n", false, "zksetup", "/o/czksetup"},
        {"/o/b.zksetup\n", false, ".zksetup", "/o/b.zksetup"},
        {"  /o/one.setup  \n/o/two.setup\n/o/readme\n", false, ".setup", "/o/two.setup"},
        {"/o/Setup.SH\n/o/readme\n", true, "none", "none"},
    };
    for (const Case& c : cases) {
        QString kind = QStringLiteral("none");
        QString entry = QStringLiteral("none");
        // The function returns true on failure, and then kind and entry must keep the "none" they
        // came with.
        EXPECT_EQ(CInstall::getFWRPMEntryPoint(package("fw listing.rpm", c.listing), kind, entry), c.failed)
            << c.listing.constData();
        EXPECT_EQ(kind, c.kind) << c.listing.constData();
        EXPECT_EQ(entry, c.entry) << c.listing.constData();
    }
    QString kind = QStringLiteral("none");
    QString entry = QStringLiteral("none");
    // The path ends in "/crash", so the script kills itself before it prints the listing; an rpm
    // that ended by a signal counts as failed.
    EXPECT_TRUE(CInstall::getFWRPMEntryPoint(package("crash", "/o/a.setup\n"), kind, entry));
    EXPECT_EQ(kind, QStringLiteral("none"));
}

// The staging folder lies two levels below the scratch folder, so that a
// name reaching out of it stays inside the scratch folder.
class RefusedPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        ASSERT_TRUE(QDir(scratch_.path()).mkpath(QStringLiteral("outer/staging")));
        // The sentinel lies beside the staging folder, where an entry or name leading outwards
        // would hit it.
        writeAll(outer("sentinel"), "kept");
    }

    // The log, id and process id are passed in with marked values, so a test can see whether a
    // refused package wrote to them.
    int deploy(const QString& name)
    {
        CInstall install;
        return install.deployVMwareComponent(outer("staging"), name, {}, false, log_, id_, processId_);
    }
    QString outer(const QString& name) const { return QDir(scratch_.path()).filePath("outer/" + name); }
    QString staged(const QString& name) const { return outer("staging/" + name); }
    QStringList stagedNames() const
    {
        // Hidden entries are included because packages named ".zip" and "..zip" begin with a dot
        // and would be missed otherwise.
        return QDir(outer("staging")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir scratch_;
    QString log_ = QStringLiteral("log untouched");
    QString id_ = QStringLiteral("id untouched");
    long long processId_ = 4242;
};

TEST_F(RefusedPackageTest, NotAnArchiveIsRemovedWithItsUnpackFolderAndNothingIsWritten)
{
    writeAll(staged("pkg1.zip"), "not a zip archive");
    writeAll(staged("beside.txt"), "kept");
    // A file that can't be read as an archive gives 86 and leaves the id alone, unlike the archive
    // with an entry leading out, which gives the same 86 but sets the id.
    EXPECT_EQ(deploy(QStringLiteral("pkg1.zip")), 86);
    EXPECT_EQ(log_, QStringLiteral("log untouched"));
    EXPECT_EQ(id_, QStringLiteral("id untouched"));
    EXPECT_EQ(processId_, 4242);
    // Neither the package nor a folder "pkg1" is left, while the unrelated file beside them stays.
    EXPECT_EQ(stagedNames(), QStringList{"beside.txt"});
}

// An archive refused for an entry that leads out of its folder is a file at
// fault, which the entry is told; nothing of it stays.
TEST_F(RefusedPackageTest, AnArchiveWithAnEntryLeadingOutGivesTheInvalidFileId)
{
    zipFile zip = zipOpen64(QFile::encodeName(staged("pkg1.zip")).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // Seen from the unpack folder staging/pkg1, "../../sentinel" is the sentinel in the outer
    // folder, so unpacking the entry would overwrite "kept" with "evil".
    ASSERT_EQ(zipOpenNewFileInZip(zip, "../../sentinel", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    zipWriteInFileInZip(zip, "evil", 4);
    zipCloseFileInZip(zip);
    // Closing writes the archive's directory, without which the file would be refused for being no
    // archive and not for its entry.
    zipClose(zip, nullptr);
    EXPECT_EQ(deploy(QStringLiteral("pkg1.zip")), 86);
    EXPECT_EQ(id_, UpdateInvalidFile);
    EXPECT_EQ(log_, QStringLiteral("log untouched"));
    EXPECT_EQ(readAll(outer("sentinel")), "kept");
    EXPECT_EQ(stagedNames(), QStringList());
}

// A name whose unpack folder would be the staging folder itself, or lie
// outside it, is refused before anything is unpacked or removed.
TEST_F(RefusedPackageTest, NamesThatLeaveTheirFolderTouchNothing)
{
    writeAll(staged("beside.txt"), "kept");
    writeAll(staged(".zip"), "package");
    writeAll(staged("..zip"), "package");
    // Without ".zip" the first three names become an empty name, "." and "..", that is the staging
    // folder twice and its parent. The next two contain a path, and the last is empty.
    const QString names[] = {".zip", "..zip", "...zip", "../beside.txt", "sub/pkg.zip", ""};
    for (const QString& name : names)
        EXPECT_EQ(deploy(name), 86) << name.toStdString();
    // The packages stay here although other refused ones are deleted: with such names a clean-up
    // could remove the staging folder or what lies outside it.
    EXPECT_EQ(stagedNames(), (QStringList{"..zip", ".zip", "beside.txt"}));
    EXPECT_EQ(readAll(outer("sentinel")), "kept");
    EXPECT_EQ(log_, QStringLiteral("log untouched"));
}

} // namespace
