// Which previous version the migration takes, and what becomes of the
// version folders and the key file afterwards.
#include "migratefixture.h"

#include "cmigrationsequence.h"
#include "global.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Joining the names lets one comparison check members, number and order at once, and makes a
// failure readable.
std::string text(QStringList const& list)
{
    return list.join(QLatin1Char(',')).toStdString();
}

class FolderTest : public MigrateTest
{
protected:
    // A version folder holding a database file.
    void version(QString const& name) { writeFile(name + QStringLiteral("/krt.pdb"), "db"); }
    // Sorted by name for a stable comparison. Links to folders are listed as well, which the test
    // with the linked target relies on.
    QStringList folders() const { return QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    CMigrationSequence m_sequence;
};

TEST_F(FolderTest, OnlyWholeVersionNamesHoldingTheDatabaseAreListedInNameOrder)
{
    // Each of these holds the database, so the name alone decides: four numbers with nothing
    // before or behind them. A leading zero is accepted, a trailing space is not.
    for (const char* name : {"2_3_5_0", "02_3_5_0", "2_3_5_0_old", "2_3_5", "backup", "x2_3_5_0", "2_3_5_0 "})
        version(QLatin1String(name));
    // The reverse of the loop above: these names are all valid, but none is a folder with a
    // regular database file in it.
    makeFolder(QStringLiteral("2_3_4_0"));                // no database
    writeFile(QStringLiteral("2_3_3_0/other.pdb"), "db"); // another file
    makeFolder(QStringLiteral("2_3_2_0/krt.pdb"));        // a folder of that name
    writeFile(QStringLiteral("2_3_1_0"), "a file, not a folder");

    EXPECT_EQ("02_3_5_0,2_3_5_0", text(m_sequence.getDirectoryList(QDir(m_dir.path()), QStringLiteral("krt.pdb"))));
}

// Every start makes the running version's database: its folder, under any
// name, says nothing about an earlier version.
TEST_F(FolderTest, TheRunningVersionsFolderIsNoCandidateUnderAnyName)
{
    for (const char* name : {"2_3_5_0", "2_3_6_0"})
        version(QLatin1String(name));
    // The link's name differs from the one passed in below, so a plain text comparison would still
    // list the running version's folder.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("2_3_6_0")), path(QStringLiteral("02_3_6_0"))));
    EXPECT_EQ("2_3_5_0", text(m_sequence.getDirectoryList(QDir(m_dir.path()), QStringLiteral("krt.pdb"),
                                                          QStringLiteral("2_3_6_0"))));
}

TEST_F(FolderTest, RetiredAndOddFoldersAloneGiveAnEmptyList)
{
    for (const char* name : {"2_3_5_0_old", "2_3_5", "backup"})
        version(QLatin1String(name));
    // getHighestVersionDBFile answers such an empty list with an empty name.
    EXPECT_TRUE(m_sequence.getDirectoryList(QDir(m_dir.path()), QStringLiteral("krt.pdb")).isEmpty());
}

TEST_F(FolderTest, HighestVersionComparesNumbersNotText)
{
    struct Case
    {
        QStringList list;
        QString chosen;
    };
    // As text "2_3_10_0" sorts before "2_3_9_0"; as numbers 10 beats 9. On a tie the first entry
    // stays, so the order of the list matters. A version of all zeros beats nothing and gives the
    // same empty answer as an empty list.
    const Case cases[] = {
        {{"2_3_10_0", "2_3_9_0"}, "2_3_10_0"},
        {{"2_3_9_0", "2_3_10_0"}, "2_3_10_0"},
        {{"02_3_5_0", "2_3_5_0"}, "02_3_5_0"}, // equal: the first stays
        {{"2_3_99_9", "2_4_0_0", "10_0_0_0"}, "10_0_0_0"},
        {{"2_3_5_1", "2_3_5_0"}, "2_3_5_1"},
        {{"0_0_0_0"}, ""},
        {{}, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.chosen.toStdString(), m_sequence.getHighestVersionDBFile(c.list).toStdString()) << text(c.list);
}

TEST_F(FolderTest, TheVersionHintIsTakenOnlyWhenItNamesAListedFolderExactly)
{
    // The hint file is looked up in this global folder, so it has to point at the test's directory
    // before the first call.
    CGlobal::g_engineTmpDir = QDir(m_dir.path());
    const QStringList list = {"2_3_4_0", "2_3_5_0"};
    // Has to run before the loop below writes the first hint file.
    EXPECT_EQ("2_3_5_0", m_sequence.getCorrectVersionDBFile(list).toStdString()) << "no hint";
    struct Case
    {
        QByteArray hint;
        QString chosen;
    };
    // The dots of the hint become underscores, and the result must equal a listed name. A line
    // end, a leading space or an unlisted version is not repaired: the choice falls back to the
    // highest version.
    const Case cases[] = {
        {"2.3.4.0", "2_3_4_0"}, {"2.3.4.0\n", "2_3_5_0"}, {" 2.3.4.0", "2_3_5_0"},
        {"2.3.1.0", "2_3_5_0"}, {"", "2_3_5_0"},
    };
    for (Case const& c : cases) {
        writeFile(QStringLiteral("krtversion.txt"), c.hint);
        EXPECT_EQ(c.chosen.toStdString(), m_sequence.getCorrectVersionDBFile(list).toStdString())
            << "hint '" << c.hint.toStdString() << "'";
    }
}

TEST_F(FolderTest, MigrationIsAllowedOnlyFromAnOlderMajorMinorPatch)
{
    struct Case
    {
        const char* source;
        bool allowed;
    };
    const Case cases[] = {
        {"2.3.6.7", false}, {"2.3.6.0", false}, {"2.4.0.0", false},  {"3.0.0.0", false},
        {"2.3.5.9", true},  {"1.9.9.9", true},  {"2.2.99.99", true}, {"2.3", true},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.allowed, m_sequence.migrationAllowed(QStringLiteral("2.3.6.0"), QLatin1String(c.source)))
            << c.source;
}

TEST_F(FolderTest, FoldersAreRetiredExceptTheTargetAndThoseWithARetiredTwin)
{
    for (const char* name : {"2_3_3_0", "2_3_4_0", "2_3_5_0", "2_3_6_0"})
        version(QLatin1String(name));
    writeFile(QStringLiteral("2_3_4_0_old/marker"), "earlier");
    // POSIX rename succeeds onto an empty folder, so a failing rename alone would not protect this
    // one.
    makeFolder(QStringLiteral("2_3_3_0_old")); // empty, still in the way

    // Only 2_3_5_0 is renamed. 2_3_3_0 and 2_3_4_0 have a retired twin, 2_3_6_0 is the target, and
    // 2_3_1_0 does not exist, which must not disturb the others.
    m_sequence.retireVersionFolders(QDir(m_dir.path()), {"2_3_3_0", "2_3_4_0", "2_3_5_0", "2_3_6_0", "2_3_1_0"},
                                    QStringLiteral("2_3_6_0"));

    EXPECT_EQ("2_3_3_0,2_3_3_0_old,2_3_4_0,2_3_4_0_old,2_3_5_0_old,2_3_6_0", text(folders()));
    // The earlier retired folder is neither overwritten nor merged with the newer one.
    EXPECT_EQ("earlier", readFile(QStringLiteral("2_3_4_0_old/marker")).toStdString());
    EXPECT_TRUE(exists(QStringLiteral("2_3_5_0_old/krt.pdb")));
    EXPECT_TRUE(exists(QStringLiteral("2_3_6_0/krt.pdb")));
}

TEST_F(FolderTest, TheTargetIsKeptAlsoWhenListedUnderAnotherName)
{
    version(QStringLiteral("2_3_6_0"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("2_3_6_0")), path(QStringLiteral("02_3_6_0"))));
    // The listed name is a link to the target. Compared as text the two differ, and the link would
    // be renamed.
    m_sequence.retireVersionFolders(QDir(m_dir.path()), {"02_3_6_0"}, QStringLiteral("2_3_6_0"));
    EXPECT_EQ("02_3_6_0,2_3_6_0", text(folders()));
}

TEST_F(FolderTest, TheKeyFileIsCarriedOwnerOnlyWhenTheTargetHasNone)
{
    writeFile(QStringLiteral("old/krt_aes"), "0123abcd");
    makeFolder(QStringLiteral("new"));
    ASSERT_TRUE(m_sequence.carryKeyFile(QDir(path("old")), QDir(path("new"))));
    EXPECT_EQ("0123abcd", readFile(QStringLiteral("new/krt_aes")).toStdString());
    struct stat info
    {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(path(QStringLiteral("new/krt_aes"))).constData(), &info));
    // The mask drops the file type but keeps the set-id and sticky bits, so none of those may be
    // set either.
    EXPECT_EQ(0600u, info.st_mode & 07777u);

    // The source now differs, so a second copy would show. Leaving the target's key alone still
    // counts as success.
    writeFile(QStringLiteral("old/krt_aes"), "ffff");
    EXPECT_TRUE(m_sequence.carryKeyFile(QDir(path("old")), QDir(path("new"))));
    EXPECT_EQ("0123abcd", readFile(QStringLiteral("new/krt_aes")).toStdString()) << "an existing key stays";
}

TEST_F(FolderTest, NoKeyFileToCarryIsNoFailureAndAMissingTargetFolderIs)
{
    makeFolder(QStringLiteral("old"));
    makeFolder(QStringLiteral("new"));
    // Having nothing to carry is a success and must not leave an empty key file behind.
    EXPECT_TRUE(m_sequence.carryKeyFile(QDir(path("old")), QDir(path("new"))));
    EXPECT_FALSE(exists(QStringLiteral("new/krt_aes")));

    writeFile(QStringLiteral("old/krt_aes"), "0123abcd");
    // With a key to carry, the target folder must already exist; otherwise the call reports
    // failure.
    EXPECT_FALSE(m_sequence.carryKeyFile(QDir(path("old")), QDir(path("missing"))));
}

} // namespace
