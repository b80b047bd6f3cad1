// The adapter's files: the required files of each edition, the bundle XML and
// the baseline version, the tool database's side files, the paths by edition
// and the small operations.
#include "adapter_fixture.h"

#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using bxmtest::writeFile;

// The initialiser runs while static objects are built, so the environment is registered before the
// test runner starts. GoogleTest takes ownership of the object, so nothing here may delete it; the
// pointer is kept only to give the call a place at namespace scope.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// Adds one helper to the shared adapter fixture: filling the staging folder with files whose
// content does not matter.
class ToolFiles : public bxmtest::AdapterTest
{
protected:
    // Returns void because ASSERT_TRUE can only be used in such a function. A failed write ends
    // this helper but not the calling test, which goes on and reports its own failures too.
    void place(const QStringList& relativePaths)
    {
        for (const QString& path : relativePaths)
            ASSERT_TRUE(writeFile(staging() + QLatin1Char('/') + path, "x"));
    }
};

// The order counts. The adapter logs each file as it checks it, so the last entry here is the last
// one named when the set is complete, and the first entry is the one named when there is nothing
// at all.
const QStringList kMakerFiles{QStringLiteral("x64/zkoncfg"), QStringLiteral("x64/zkbxm_bin_x64"),
                              QStringLiteral("x64/libzkoncfg64.so"), QStringLiteral("x64/zkbxm_service_x64"),
                              QStringLiteral("gatherlogs.sh")};
// Eight entries with redfish.conf at the end. The case that cuts the list to its first seven
// relies on that position to leave out exactly the file that is checked last.
const QStringList kDebrandedFiles{QStringLiteral("x64/zkoncfg"),
                                  QStringLiteral("x64/bxm_bin_x64"),
                                  QStringLiteral("x64/libzkoncfg64.so"),
                                  QStringLiteral("x64/bxm_service_x64"),
                                  QStringLiteral("gatherlogs.sh"),
                                  QStringLiteral("x64/rest/vskrest"),
                                  QStringLiteral("x64/rest/vskrest_dlex.so"),
                                  QStringLiteral("x64/rest/redfish.conf")};

// Shows where the required files may lie (the tool folder itself, x64 or x64/rest), that letter
// case is ignored, and that the check stops at the first file it cannot find.
TEST_F(ToolFiles, EachEditionNeedsItsFilesInTheToolFolders)
{
    struct Case
    {
        const char* name;
        bool debranded;
        QStringList files;
        bool missing;
        // The bare name in the final "BXM Files : " record. For a complete set it is the last
        // required file, otherwise the first one not found. With the maker's files and the
        // debranded edition, zkoncfg is found, bxm_bin_x64 is not, and the check ends at that
        // second name.
        QString lastChecked;
    };
    // Each row changes one thing against a complete set. In the row with the deeper folder only
    // the fourth of five files is out of reach, so gatherlogs.sh, though present, is never
    // checked.
    const Case cases[] = {
        {"maker-branded, complete", false, kMakerFiles, false, QStringLiteral("gatherlogs.sh")},
        {"debranded, complete", true, kDebrandedFiles, false, QStringLiteral("redfish.conf")},
        {"maker-branded files for the debranded edition", true, kMakerFiles, true, QStringLiteral("bxm_bin_x64")},
        {"all of them in the tool folder",
         true,
         {QStringLiteral("zkoncfg"), QStringLiteral("bxm_bin_x64"), QStringLiteral("libzkoncfg64.so"),
          QStringLiteral("bxm_service_x64"), QStringLiteral("gatherlogs.sh"), QStringLiteral("vskrest"),
          QStringLiteral("vskrest_dlex.so"), QStringLiteral("redfish.conf")},
         false,
         QStringLiteral("redfish.conf")},
        {"only in x64/rest",
         false,
         {QStringLiteral("x64/rest/zkoncfg"), QStringLiteral("x64/rest/zkbxm_bin_x64"),
          QStringLiteral("x64/rest/libzkoncfg64.so"), QStringLiteral("x64/rest/zkbxm_service_x64"),
          QStringLiteral("x64/rest/gatherlogs.sh")},
         false,
         QStringLiteral("gatherlogs.sh")},
        {"other letter case",
         false,
         {QStringLiteral("x64/ZKONCFG"), QStringLiteral("x64/ZkBxm_Bin_x64"), QStringLiteral("x64/LIBzkoncfg64.SO"),
          QStringLiteral("x64/zkbxm_SERVICE_x64"), QStringLiteral("GatherLogs.sh")},
         false,
         QStringLiteral("gatherlogs.sh")},
        {"deeper than x64/rest",
         false,
         {QStringLiteral("x64/zkoncfg"), QStringLiteral("x64/zkbxm_bin_x64"), QStringLiteral("x64/libzkoncfg64.so"),
          QStringLiteral("x64/rest/deeper/zkbxm_service_x64"), QStringLiteral("gatherlogs.sh")},
         true,
         QStringLiteral("zkbxm_service_x64")},
        {"the last one missing", true, kDebrandedFiles.mid(0, 7), true, QStringLiteral("redfish.conf")},
        {"nothing", false, {}, true, QStringLiteral("zkoncfg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the wipe, files of an earlier row would satisfy a later one, and the rows that
        // expect a missing file would find it.
        QDir(staging()).removeRecursively();
        QDir().mkpath(staging());
        place(c.files);
        CZKBXMAdapter& a = adapter(c.debranded);
        // A new capture for each row, so that the last matching record belongs to this row's
        // check.
        LogRecordCapture log;
        // The result is true when a file is missing, not when the set is complete.
        EXPECT_EQ(a.compareZKBXMFiles(), c.missing);
        QStringList checked = log.messages(QStringLiteral("INFO")).filter(QStringLiteral("BXM Files : "));
        // This has to stop the test, because last() must not be called on an empty list.
        ASSERT_FALSE(checked.isEmpty());
        EXPECT_EQ(checked.last(), QStringLiteral("BXM Files : ") + c.lastChecked);
    }
}

// Runs the two steps on the same folder: isQLBValid, which asks for a bundle file, and
// readQLBVersion, which also needs its content to be usable.
TEST_F(ToolFiles, BundleXmlIsFoundIgnoringCaseAndGivesValueAndRevision)
{
    struct Case
    {
        const char* name;
        QStringList files; // name=content
        // 0 when a bundle file is found by its name, 1 when there is none. The content is not
        // judged: the row with broken XML still gives 0 here and fails only on reading.
        int valid;
        int read;
        // Value and revision joined by one blank. An empty or absent revision leaves the value
        // alone, without a blank after it.
        QString version;
        // An empty text means that the row makes no statement about the log. %1 stands for the
        // staging folder, which is known only when the test runs.
        QString record; // the record that tells why, or the version record
    };
    // The version element goes in at %1, after a sibling element, so the reader has to pass over
    // another child of the bundle before it gets there.
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><bundle><name>B</name>%1</bundle>");
    // clang-format off
    const Case cases[] = {
        {"value and revision", {QStringLiteral("bp012.xml=") + xml.arg("<version value=\"2024.09.0\" revision=\"7\"/>")},
         0, 0, QStringLiteral("2024.09.0 7"), QStringLiteral("Bundle XML file is : %1/bp012.xml and QLB version is : 2024.09.0 7")},
        {"empty revision", {QStringLiteral("bp1.xml=") + xml.arg("<version value=\"1.2\" revision=\"\"/>")}, 0, 0,
         QStringLiteral("1.2"), QStringLiteral("Bundle XML file is : %1/bp1.xml and QLB version is : 1.2")},
        {"no revision", {QStringLiteral("bp1.xml=") + xml.arg("<version value=\"1.2\"/>")}, 0, 0,
         QStringLiteral("1.2"), QString()},
        {"name in other case", {QStringLiteral("BP77.XML=") + xml.arg("<version value=\"3\" revision=\"a\"/>")}, 0, 0,
         QStringLiteral("3 a"), QStringLiteral("Bundle XML file is : %1/BP77.XML and QLB version is : 3 a")},
        {"the first by name, ignoring case",
         {QStringLiteral("bp2.xml=") + xml.arg("<version value=\"2\"/>"),
          QStringLiteral("BP1.xml=") + xml.arg("<version value=\"1\"/>")},
         0, 0, QStringLiteral("1"), QString()},
        {"no bundle XML", {QStringLiteral("bundle.xml=<a/>"), QStringLiteral("xbp1.xml=<a/>")}, 1, 1, QString(),
         QStringLiteral("Bundle XML file is not found in this ISO; ISO is not a valid QLB")},
        {"not XML", {QStringLiteral("bp1.xml=<bundle><version value=")}, 0, 1, QString(),
         QStringLiteral("Failed to read the contents of file %1/bp1.xml")},
        {"no version element", {QStringLiteral("bp1.xml=") + xml.arg("<release value=\"1\"/>")}, 0, 1, QString(),
         QStringLiteral("version field is empty in xml file %1/bp1.xml")},
        {"a version without attributes", {QStringLiteral("bp1.xml=") + xml.arg("<version>1.0</version>")}, 0, 1,
         QString(), QStringLiteral("version field is empty in xml file %1/bp1.xml")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(staging()).removeRecursively();
        QDir().mkpath(staging());
        // The name is what stands before the first equals sign, and the content is everything
        // after it, further equals signs included. The attributes in the XML therefore survive:
        // from bp1.xml=<version value="1.2"/> the file gets the whole element.
        for (const QString& file : c.files)
            ASSERT_TRUE(writeFile(staging() + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0),
                                  file.section(QLatin1Char('='), 1).toUtf8()));
        CZKBXMAdapter& a = adapter(false);
        LogRecordCapture log;
        EXPECT_EQ(a.isQLBValid(staging()), c.valid);
        // A marker that no bundle holds. It shows that a failed read leaves the caller's text as
        // it was instead of emptying it.
        QString version = QStringLiteral("untouched");
        EXPECT_EQ(a.readQLBVersion(version), c.read);
        EXPECT_EQ(version, c.read == 0 ? c.version : QStringLiteral("untouched"));
        if (!c.record.isEmpty()) {
            // Only records with a place marker go through arg(), since Qt prints a warning when
            // there is nothing to replace.
            const QString record = c.record.contains(QStringLiteral("%1")) ? c.record.arg(staging()) : c.record;
            EXPECT_TRUE(log.anyContains(record)) << record.toStdString();
        }
    }
}

// The bundle is read as a stream up to its own version element: what comes
// after it is never read, and a bundle too large or nested too deep is not
// read at all, the reason given.
TEST_F(ToolFiles, TheBundlesVersionIsReadUpToItWithinBoundsOfSizeAndDepth)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        qint64 size; // 0: as written
        int read;
        QString version;
        QString problem; // %1 the bundle's path
    };
    // With the bundle element around them, the 300 nested elements reach a depth of 301, past the
    // 256 allowed. The version stands after them as a proper child of the bundle, so only the
    // depth limit keeps it from being read.
    const QByteArray nested = QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300);
    // 67108864 bytes, the number that the message below has to name. The rows take both sides of
    // the edge: a file of exactly this size is read, one byte more is refused.
    const qint64 limit = 64 * 1024 * 1024;
    // Only a version element directly under the bundle counts, and the reader stops there. So an
    // unfinished element behind it does no harm, while 100000 entries before it have to be passed.
    const Case cases[] = {
        {"what follows the version is not read", "<bundle><version value=\"1\" revision=\"2\"/><contents><broken", 0, 0,
         QStringLiteral("1 2"), QString()},
        {"the version after a long list",
         "<bundle><contents>" + QByteArray("<package file=\"p.rpm\"/>").repeated(100000)
             + "</contents><version value=\"3\"/></bundle>",
         0, 0, QStringLiteral("3"), QString()},
        {"a version deeper down is not the bundle's", "<bundle><x><version value=\"1\"/></x></bundle>", 0, 1, QString(),
         QStringLiteral("version field is empty in xml file %1")},
        {"nested too deep", "<bundle>" + nested + "<version value=\"1\"/></bundle>", 0, 1, QString(),
         QStringLiteral("The bundle file %1 nests its elements more than 256 deep; its version is not read")},
        {"too large", "<bundle><version value=\"1\"/></bundle>", limit + 1, 1, QString(),
         QStringLiteral("The bundle file %1 holds more than 67108864 bytes; its version is not read")},
        {"as large as allowed", "<bundle><version value=\"4\"/></bundle>", limit, 0, QStringLiteral("4"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also removes the staging folder itself, and it is not made again here: the write
        // below relies on writeFile to create it.
        QDir(staging()).removeRecursively();
        const QString path = staging() + QStringLiteral("/bp1.xml");
        ASSERT_TRUE(writeFile(path, c.xml));
        // Sparse: the bytes past the XML are never read.
        if (c.size > 0) {
            // Growing a file fills it with zero bytes, which are not XML. The row at the limit can
            // therefore succeed only if the reader stops at the version element.
            ASSERT_TRUE(QFile::resize(path, c.size));
        }
        QString version = QStringLiteral("untouched");
        QString problem;
        // The optional second argument receives the reason for a failure as text, so this test
        // needs no log capture.
        EXPECT_EQ(adapter(false).readQLBVersion(version, &problem), c.read);
        EXPECT_EQ(version, c.read == 0 ? c.version : QStringLiteral("untouched"));
        // A successful read has to leave the reason empty.
        EXPECT_EQ(problem, c.problem.isEmpty() ? QString() : c.problem.arg(path));
    }
}

// A FIFO that a medium holds at the bundle's name, behind a link (the
// listing leaves a FIFO itself out), is not waited on.
TEST_F(ToolFiles, ABundleThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does here.
    // A reader that opened the name without care would hang the test instead of failing it.
    const QString fifo = staging() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString path = staging() + QStringLiteral("/bp1.xml");
    ASSERT_TRUE(QFile::link(fifo, path));
    QString version = QStringLiteral("untouched");
    QString problem;
    // The same result and reason as for a file with broken XML, so a caller needs no separate
    // handling for this kind of entry.
    EXPECT_EQ(adapter(false).readQLBVersion(version, &problem), 1);
    EXPECT_EQ(version, QStringLiteral("untouched"));
    EXPECT_EQ(problem, QStringLiteral("Failed to read the contents of file %1").arg(path));
}

TEST_F(ToolFiles, BundleXmlIsLookedForInTheGivenFolderAndTheSourceFolder)
{
    // The only bundle lies in this folder and the staging folder stays without one, so every hit
    // below must come from the source folder.
    QTemporaryDir source;
    ASSERT_TRUE(writeFile(source.path() + QStringLiteral("/bp9.xml"),
                          "<bundle><version value=\"9\" revision=\"r\"/></bundle>"));
    CZKBXMAdapter& a = adapter(true, false, false, source.path());
    QString file;
    // getBPXMLFile looks only in the folder it is given. It does not fall back to the adapter's
    // source folder, although a bundle is there.
    EXPECT_FALSE(a.getBPXMLFile(staging(), file));
    EXPECT_TRUE(a.getBPXMLFile(source.path(), file));
    EXPECT_EQ(file, source.path() + QStringLiteral("/bp9.xml"));
    QString version;
    // readQLBVersion takes no folder, and here it has to reach the source folder by itself,
    // because staging holds no bundle.
    EXPECT_EQ(a.readQLBVersion(version), 0);
    EXPECT_EQ(version, QStringLiteral("9 r"));
}

TEST_F(ToolFiles, DatabaseSideFilesGoAlsoFromNestedFoldersButNeverPastALink)
{
    // A separate temporary folder for the files that must survive. A link leads to it from inside
    // the work folder, so a removal that followed links would show up as a lost file here.
    QTemporaryDir outside;
    const QString work = staging() + QStringLiteral("/ZKBXM");
    // Both endings in mixed case, at several depths, in a hidden folder, and once as a name that
    // consists of nothing but the ending.
    const QStringList sideFiles{QStringLiteral("a.pdb-wal"), QStringLiteral("B.PDB-SHM"),
                                QStringLiteral("localhost/c.pdb-wal"), QStringLiteral("localhost/deep/er/d.Pdb-Shm"),
                                QStringLiteral(".hidden/.pdb-wal")};
    // Near misses: the database itself, an ending with one more letter, an unrelated file, and the
    // ending without its leading dot.
    const QStringList kept{QStringLiteral("a.pdb"), QStringLiteral("a.pdb-walx"), QStringLiteral("localhost/x.txt"),
                           QStringLiteral("localhost/pdb-wal")};
    for (const QString& path : sideFiles + kept)
        ASSERT_TRUE(writeFile(work + QLatin1Char('/') + path, "x"));
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/victim.pdb-wal"), "keep"));
    ASSERT_TRUE(writeFile(outside.path() + QStringLiteral("/target.pdb-shm"), "keep"));
    // Planted: a folder link into the outside folder, and a side-file name
    // linking to a file there.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(work + QStringLiteral("/localhost/planted")).constData()),
              0);
    // This name matches the ending, so it is due for removal. What must go is the link and not the
    // file it leads to.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + QStringLiteral("/target.pdb-shm")).constData(),
                        QFile::encodeName(work + QStringLiteral("/link.pdb-shm")).constData()),
              0);

    CZKBXMAdapter& a = adapter(false);
    // Given with a trailing slash here and without one in the second call further down; both
    // spellings are accepted.
    EXPECT_TRUE(a.removeDbCacheFiles(work + QLatin1Char('/')));
    for (const QString& path : sideFiles)
        EXPECT_FALSE(QFileInfo::exists(work + QLatin1Char('/') + path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(work + QLatin1Char('/') + path)) << path.toStdString();
    // isSymLink asks about the name itself, while exists() would follow the link and answer for
    // its target.
    EXPECT_FALSE(QFileInfo(work + QStringLiteral("/link.pdb-shm")).isSymLink()) << "the link itself goes";
    EXPECT_EQ(bxmtest::readFile(outside.path() + QStringLiteral("/victim.pdb-wal")), "keep");
    EXPECT_EQ(bxmtest::readFile(outside.path() + QStringLiteral("/target.pdb-shm")), "keep");
    // The link to a folder is neither entered nor removed, since its name has no side-file ending.
    EXPECT_TRUE(QFileInfo(work + QStringLiteral("/localhost/planted")).isSymLink());

    // Once more: nothing left to remove, and the last subdirectory has none.
    EXPECT_FALSE(a.removeDbCacheFiles(work));

    // A work folder that is itself a link is not entered.
    const QString linkedWork = staging() + QStringLiteral("/linked");
    // The outside folder still holds two files with matching endings, so entering it through this
    // link would delete them.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(linkedWork).constData()), 0);
    LogRecordCapture log;
    // With a slash at its end the system resolves such a path to the folder behind the link, so
    // the refusal has to hold for this spelling as well.
    EXPECT_FALSE(a.removeDbCacheFiles(linkedWork + QLatin1Char('/')));
    EXPECT_EQ(bxmtest::readFile(outside.path() + QStringLiteral("/victim.pdb-wal")), "keep");
    EXPECT_TRUE(log.anyContains(QStringLiteral("it is a symbolic link")));
}

// The return value does not mean that something was removed. Each removal and each subfolder
// replaces the value before it, and the last one stands.
TEST_F(ToolFiles, TheResultIsThatOfTheLastRemovalOrFolder)
{
    const QString work = staging() + QStringLiteral("/w");
    CZKBXMAdapter& a = adapter(false);
    QDir().mkpath(work);
    EXPECT_FALSE(a.removeDbCacheFiles(work)) << "an empty folder";
    // A folder that does not exist gives the same answer as an empty one.
    EXPECT_FALSE(a.removeDbCacheFiles(staging() + QStringLiteral("/missing")));
    ASSERT_TRUE(writeFile(work + QStringLiteral("/a.pdb-wal"), "x"));
    QDir().mkpath(work + QStringLiteral("/empty"));
    // Removing a.pdb-wal gives true, then the empty subfolder replaces that with false. The next
    // line shows that the file is gone all the same.
    EXPECT_FALSE(a.removeDbCacheFiles(work)) << "the empty subfolder comes last";
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/a.pdb-wal")));
    ASSERT_TRUE(writeFile(work + QStringLiteral("/empty/b.pdb-shm"), "x"));
    // Now the subfolder holds a side file, so its own true is the last value and becomes the
    // result.
    EXPECT_TRUE(a.removeDbCacheFiles(work));
}

// The log folder and the install details file have one path for each edition, and the file lies in
// that folder under a name of its own for each.
TEST_F(ToolFiles, PathsFollowTheEdition)
{
    EXPECT_EQ(CZKBXMAdapter::getDefaultDirectoryFilePath(false), QStringLiteral("/var/zk/log/localhost"));
    EXPECT_EQ(CZKBXMAdapter::getDefaultDirectoryFilePath(true), QStringLiteral("/var/log/bxm/localhost"));
    EXPECT_EQ(CZKBXMAdapter::getPathToInstallDetailsXML(false),
              QStringLiteral("/var/zk/log/localhost/ZKBXM_InstallDetails.xml"));
    EXPECT_EQ(CZKBXMAdapter::getPathToInstallDetailsXML(true),
              QStringLiteral("/var/log/bxm/localhost/BXM_InstallDetails.xml"));
    CZKBXMAdapter& a = adapter(true);
    QString path;
    // The adapter is the debranded one, yet the folder keeps the name ZKBXM. The path ends with a
    // slash, so a file name can be appended directly.
    EXPECT_TRUE(a.getZkbxmDirPath(false, path));
    EXPECT_EQ(path, QStringLiteral("/tmp/ZKBXM/"));
}

// The edition is read from the name of a marker file in the given folder. The content plays no
// part: every marker here holds the same letter.
TEST_F(ToolFiles, EditionComesFromTheBuildMarker)
{
    struct Case
    {
        QStringList markers;
        bool debranded;
    };
    // The name zkbxm740_b12.txt contains bxm740_b12.txt, so the match has to begin at the start of
    // the name. When both kinds are present the debranded one wins, and no marker at all means the
    // maker's edition.
    const Case cases[] = {
        {{QStringLiteral("bxm810_b3.txt")}, true},
        {{QStringLiteral("zkbxm740_b12.txt")}, false},
        {{QStringLiteral("zkbxm740_b12.txt"), QStringLiteral("bxm800_b1.txt")}, true},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markers.join(QLatin1Char(' ')).toStdString());
        // A folder for each row, deleted at the end of the pass, so that no marker is carried over
        // to the next.
        QTemporaryDir dir;
        for (const QString& marker : c.markers)
            ASSERT_TRUE(writeFile(dir.path() + QLatin1Char('/') + marker, "m"));
        EXPECT_EQ(CZKBXMAdapter::isBXMDebranded(dir.path()), c.debranded);
    }
}

TEST_F(ToolFiles, SmallOperations)
{
    CZKBXMAdapter& a = adapter(false);
    // Both flags are asked of an adapter that has run nothing yet.
    EXPECT_FALSE(a.getFailedDependencyCompFlag());
    EXPECT_FALSE(a.isZKBXMRunning());
    // The parts are compared as numbers: 10 is above 8.2, though as text it would sort before it.
    // Further parts such as the last one in 8.2.1 do no harm.
    for (const char* version : {"8.2", "9.0", "10", "8.2.1"})
        EXPECT_TRUE(a.isBXM820OrHigher(QString::fromLatin1(version))) << version;
    // A lone 8 does not reach 8.2, and text that is empty or not a number counts as too low
    // instead of raising an error.
    for (const char* version : {"8.1", "7.5", "8", "", "x.y"})
        EXPECT_FALSE(a.isBXM820OrHigher(QString::fromLatin1(version))) << version;
}

} // namespace
