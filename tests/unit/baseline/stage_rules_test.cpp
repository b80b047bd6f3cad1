// The stage command's rules that need no management processor: how an
// outcome is written under a waiting schedule, time-out against copy error,
// the self-update package rule, the name patterns, and the operations on
// temporary folders (removing and copying the applicable packages, the
// signature files, the self-discovery list from a tool database).
#include "stagetestexecutor.h"

#include "cdbconnection.h"
#include "cdbstatement.h"
#include "global.h"
#include "logcapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace stagetest;

namespace {

// Calls the stage command's rules and folder operations directly and compares what they return,
// log and leave on disk. Pure rules run through tables, some static and some on an Offline
// executor; in the outcome table joinedCodes turns a code list into text, "" for no codes, so that
// a row can state it as a literal. The folder operations work on real files below a temporary
// directory that each test gets anew. One piece of state outlives a test: the rewrite answer kept
// in CGlobal, which has to be reset around the checks that depend on it.
std::string joinedCodes(const QList<RetCode>& codes)
{
    std::string text;
    for (RetCode code : codes)
        text += (text.empty() ? "" : ",") + std::to_string(code);
    return text;
}

TEST(StageRules, AnOutcomeUnderAWaitingScheduleIsScheduledAndMarkedForRetryOrFailedDependency)
{
    const char* retry = "StageImmediatelyAndRetryAtDeployTime";
    // Two steps in a fixed order. A waiting schedule first turns the state into Scheduled, adding
    // 65 when a failed stage has the retry option; then a failed dependency adds 100, provided the
    // state is still a failed one. So a failed stage with both gives "65" alone. State, status and
    // option are compared without regard to case, except for Activated, which keeps its state in
    // that exact spelling only.
    struct Row
    {
        const char* state;
        bool schedule;
        const char* status;
        const char* option;
        bool failedDependency;
        const char* written;
        const char* additional;
    } rows[] = {
        {"StageFailed", true, "Waiting", retry, false, "Scheduled", "65"},
        {"stagefailed", true, "waiting", "stageimmediatelyandretryatdeploytime", false, "Scheduled", "65"},
        {"StageFailed", true, "Waiting", "StageImmediately", false, "Scheduled", ""},
        {"Staged", true, "Waiting", retry, false, "Scheduled", ""},
        {"Activated", true, "Waiting", retry, false, "Activated", ""},
        {"activated", true, "Waiting", retry, false, "Scheduled", ""},
        {"StageFailed", true, "In Progress", retry, false, "StageFailed", ""},
        {"StageFailed", false, "Waiting", retry, false, "StageFailed", ""},
        {"StageFailed", false, "", "", true, "StageFailed", "100"},
        {"stageFAILED", false, "", "", true, "stageFAILED", "100"},
        // The schedule turns it into Scheduled first: no failed dependency.
        {"StageFailed", true, "Waiting", "StageImmediately", true, "Scheduled", ""},
        {"StageFailed", true, "Waiting", retry, true, "Scheduled", "65"},
        {"Activated", false, "", "", true, "Activated", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.state) + " " + r.status + " " + r.option);
        // A new list for every row, so that codes of one row cannot show up in the next.
        QList<RetCode> additional;
        const QString written = CStageCommandExecutor::outcomeState(r.state, r.schedule, r.status, r.option,
                                                                    r.failedDependency, additional);
        EXPECT_EQ(written.toStdString(), r.written);
        EXPECT_EQ(joinedCodes(additional), r.additional);
    }
}

TEST(StageRules, AFailedCopyIsATimeOutOnlyOnceTheWholeBudgetIsSpent)
{
    EXPECT_EQ(CStageCommandExecutor::copyFailureCode(0), RC_FILE_COPY_ERROR);
    // The limit itself still counts as a copy error: 7200000 ms is the whole budget, and the
    // time-out begins one millisecond later.
    EXPECT_EQ(CStageCommandExecutor::copyFailureCode(7200000), RC_FILE_COPY_ERROR);
    EXPECT_EQ(CStageCommandExecutor::copyFailureCode(7200001), RC_STAGING_TIMEOUT);
    EXPECT_EQ(CStageCommandExecutor::copyFailureCode(9 * 3600000LL), RC_STAGING_TIMEOUT);
}

TEST(SelfUpdateRule, OnlyVersionsAboveTheProgramsOwnAreHigher)
{
    Offline o;
    // The rows fit an own version of 2.3.6. Parts compare as numbers, so 2.3.10 is higher although
    // it sorts lower as text, and the build after the dash does not lift an equal version:
    // 2.3.6-99 is not higher. Text that is no version is not higher either.
    const std::pair<const char*, bool> rows[] = {
        {"3.0.0", true},     {"2.4.0", true},  {"2.3.7-1", true}, {"2.3.10", true}, {"2.3.6", false},
        {"2.3.6-99", false}, {"2.2.9", false}, {"abc", false},    {"", false},      {"2.x.9", false},
    };
    for (const auto& [version, higher] : rows)
        EXPECT_EQ(o.stage.isHigherVersion(version), higher) << version;
}

TEST(SelfUpdateRule, AProgramPackageIsAllowedAboveTheOwnVersionOrAsARewriteOfAHigherBuild)
{
    Offline o;
    // The kept rewrite answer is shared by the whole process, so a value left by an earlier test
    // has to go first.
    CGlobal::resetKRTRewriteFlag();
    // Being a program package and being allowed are separate answers: zkkrt-1.8.0 is recognised
    // but refused, while firmware-2.4.0 has a higher version and is still no program package.
    struct Row
    {
        const char* file;
        bool program;
        bool allowed;
    } rows[] = {
        {"krt-2.3.7-1.linux.x86_64.rpm", true, true},   {"KRT-3.0.0-2.linux.x86_64.rpm", true, true},
        {"krt-2.2.9-99.linux.x86_64.rpm", true, false}, {"zkkrt-1.8.0.linux.x86_64.rpm", true, false},
        {"firmware-2.4.0.rpm", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        bool program = false;
        LogCapture log;
        EXPECT_EQ(o.stage.isSelfUpdateAllowed("/media/qlb", r.file, program), r.allowed);
        EXPECT_EQ(program, r.program);
        // The log line carries the name in lower case and appears for allowed packages only, so
        // the same flag states both expectations.
        EXPECT_EQ(log.has("INFO", QStringLiteral("Available KRT component is %1").arg(QString(r.file).toLower())),
                  r.allowed);
    }
    // The rewrite answer of the own version is worked out once per process.
    bool program = false;
    // Build 18 of the own version is accepted and that answer is kept, so build 17 in the next
    // call gets true without being judged itself.
    EXPECT_TRUE(o.stage.isSelfUpdateAllowed("/q", "krt-2.3.6-18.linux.x86_64.rpm", program));
    EXPECT_TRUE(o.stage.isSelfUpdateAllowed("/q", "krt-2.3.6-17.linux.x86_64.rpm", program)) << "kept answer";
    // After the reset build 17 is judged afresh and refused, and now build 18 inherits the false.
    // The pair shows that the first question decides, in both directions.
    CGlobal::resetKRTRewriteFlag();
    EXPECT_FALSE(o.stage.isSelfUpdateAllowed("/q", "krt-2.3.6-17.linux.x86_64.rpm", program));
    EXPECT_FALSE(o.stage.isSelfUpdateAllowed("/q", "krt-2.3.6-18.linux.x86_64.rpm", program)) << "kept answer";
    // Leaves no kept answer behind for tests that run later in this process.
    CGlobal::resetKRTRewriteFlag();
}

TEST(SelfUpdateRule, TheFirstProgramPackageAmongTheComponentsDecides)
{
    Offline o;
    QString file = QStringLiteral("untouched");
    // Without a program package among the components the output name is not written.
    EXPECT_FALSE(o.stage.getSelfUpdateDetails(components({"a.rpm", "b.scexe"}), "/q", file));
    EXPECT_EQ(file.toStdString(), "untouched");

    // The first program package is too old and the second would be allowed. The answer is still
    // false, because the search ends at the first one.
    QList<QSharedPointer<CHIntent>> list =
        components({"a.rpm", "krt-2.2.9-1.linux.x86_64.rpm", "krt-2.4.0-1.linux.x86_64.rpm"});
    // A record without a file name comes first in the list; it has to be passed over and must not
    // end the search.
    list.prepend(QSharedPointer<CHIntent>(new CHIntent(QStringLiteral("component"))));
    EXPECT_FALSE(o.stage.getSelfUpdateDetails(list, "/q", file));
    // The name is written on a refusal too, so a caller cannot take a filled name for permission.
    EXPECT_EQ(file.toStdString(), "krt-2.2.9-1.linux.x86_64.rpm");
    EXPECT_TRUE(o.stage.getSelfUpdateDetails(components({"KRT-2.4.0-1.linux.x86_64.rpm"}), "/q", file));
    EXPECT_EQ(file.toStdString(), "KRT-2.4.0-1.linux.x86_64.rpm") << "as the component gives it";

    QString name = QStringLiteral("n");
    QString version = QStringLiteral("v");
    LogCapture log;
    // The test puts no file at this path. The call fails and leaves both outputs alone, which the
    // joined "nv" checks in one comparison.
    EXPECT_FALSE(o.stage.getCompNameAndVersion("/q/krt-2.4.0-1.linux.x86_64.rpm", name, version));
    EXPECT_EQ(name + version, QStringLiteral("nv"));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Entered getCompNameAndVersion")));
}

TEST(PackagePatterns, KeepSignatureBlockedAndOldSelfUpdateNames)
{
    // The last suffix, in any case, gives way to a star: a-1.0.RPM becomes a-1.0*. What results is
    // a plain prefix, so it also covers other packages whose names begin alike.
    const std::pair<const char*, const char*> keep[] = {
        {"a.rpm", "a*"}, {"b.SCEXE", "b*"}, {"a-1.0.RPM", "a-1.0*"}, {"c.zip", "c*"}};
    for (const auto& [file, pattern] : keep)
        EXPECT_EQ(CStageCommandExecutor::keepPatternOf(file).toStdString(), pattern) << file;

    // Here the suffix is case-sensitive: a lower-case .rpm yields a pattern for separate signature
    // files, while C.RPM falls through and yields its own name, as a self-extracting package does.
    const std::pair<const char*, const char*> compsig[] = {
        {"a-1.0.rpm", "a-1.0*.compsig"}, {"b.scexe", "b.scexe"}, {"C.RPM", "C.RPM"}};
    for (const auto& [file, pattern] : compsig)
        EXPECT_EQ(CStageCommandExecutor::compsigPatternOf(file).toStdString(), pattern) << file;

    // These patterns are tied to the start of the name, so xkrt-2.2.0 is not blocked although
    // krt-2.2.0 lies within it.
    const std::pair<const char*, bool> blocked[] = {
        {"swpack03.exe", true},
        {"SWPACK10.EXE", true},
        {"zkkrt-1.5.0.linux.x86_64.rpm", true},
        {"krt-2.1.3.linux.x86_64.rpm", true},
        {"krt-2.2.9-99.linux.x86_64.rpm", true},
        {"krt-2.3.7-1.linux.x86_64.rpm", false},
        {"xkrt-2.2.0.linux.x86_64.rpm", false},
        {"swpack11.exe", false},
    };
    for (const auto& [file, isBlocked] : blocked)
        EXPECT_EQ(CStageCommandExecutor::isBlockedPackage(file), isBlocked) << file;

    // Pattern by pattern, a match anywhere, in any case.
    const QStringList old = CStageCommandExecutor::oldSelfUpdatePackages(
        {"krt-2.2.1.linux.x86_64.rpm", "a.rpm", "ZKKRT-1.2.linux.x86_64.rpm", "my-krt-2.0.1.5.linux.x86_64.rpm",
         "krt-2.3.7.linux.x86_64.rpm"});
    // The order follows the patterns, not the input: krt-2.2.1 is given first and comes out last.
    // Unlike isBlockedPackage, a match inside the name counts, which brings in my-krt-2.0.1.5.
    EXPECT_EQ(old, QStringList({"ZKKRT-1.2.linux.x86_64.rpm", "my-krt-2.0.1.5.linux.x86_64.rpm",
                                "krt-2.2.1.linux.x86_64.rpm"}));

    // The version is what stands between the name's dash and .linux, build included. A name
    // without that shape gives an empty text.
    EXPECT_EQ(CStageCommandExecutor::programPackageVersion("krt-2.3.7-4.linux.x86_64.rpm").toStdString(), "2.3.7-4");
    EXPECT_EQ(CStageCommandExecutor::programPackageVersion("zkkrt-1.8.0.linux.x.rpm").toStdString(), "1.8.0");
    EXPECT_EQ(CStageCommandExecutor::programPackageVersion("krtool.rpm").toStdString(), "");
}

// Gives each test an own directory, removed with the fixture, and an own executor. The packages
// and staging folders do not exist until a file is written into them.
class StageFolders : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths without
    // a directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString packages() const { return m_dir.path() + QStringLiteral("/packages"); }
    QString staging() const { return m_dir.path() + QStringLiteral("/staging"); }
    // Where ../x.rpm would land when resolved from the staging folder.
    QString outside() const { return m_dir.path() + QStringLiteral("/x.rpm"); }
    void package(const QString& name, const QByteArray& content = QByteArray())
    {
        // With no content given, a file holds its own name. That tells copies apart by their bytes
        // and makes package("a.rpm") and staged("a.rpm") identical; a test that needs a difference
        // has to pass content.
        ASSERT_TRUE(writeFile(packages() + QLatin1Char('/') + name, content.isEmpty() ? name.toUtf8() : content));
    }
    void staged(const QString& name, const QByteArray& content = QByteArray())
    {
        ASSERT_TRUE(writeFile(staging() + QLatin1Char('/') + name, content.isEmpty() ? name.toUtf8() : content));
    }

    QTemporaryDir m_dir;
    Offline o;
};

TEST_F(StageFolders, OnlyTheApplicablePackagesWithTheirSignaturesAndFoldersStay)
{
    // With a.rpm and d.scexe applicable the keep patterns are a* and d*. The b files, b_conf and
    // c.SCEXE match neither and go; notes.txt and bp001.xml match neither as well but stay, since
    // they are no packages, signatures or package folders.
    for (const char* name : {"a.rpm", "a-1.compsig", "a_conf/x.cfg", "ab.rpm", "b.rpm", "b.compsig", "b_conf/y.cfg",
                             "c.SCEXE", "d.scexe", "notes.txt", "bp001.xml"})
        staged(name);
    QList<QSharedPointer<CHIntent>> applicable = components({"a.rpm", "d.scexe"});
    // The result reports trouble, not success: false means that no deletion failed, also when
    // there was nothing to delete.
    EXPECT_FALSE(o.stage.removeInApplicableComponents(staging(), applicable));
    EXPECT_EQ(entries(staging()),
              QStringList({"a-1.compsig", "a.rpm", "a_conf/", "ab.rpm", "bp001.xml", "d.scexe", "notes.txt"}))
        << "ab.rpm stays: the patterns are prefixes";
    EXPECT_EQ(applicable.size(), 2);
    EXPECT_FALSE(o.stage.removeInApplicableComponents(staging(), applicable)) << "nothing to delete";

    // A folder that a file deletion cannot take.
    ASSERT_TRUE(QDir().mkpath(staging() + QStringLiteral("/e.rpm/inner")));
    LogCapture log;
    EXPECT_TRUE(o.stage.removeInApplicableComponents(staging(), applicable));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Unable to delete component %1/e.rpm").arg(staging())));
}

TEST_F(StageFolders, TheApplicablePackagesAreCopiedWithSignaturesAndFoldersAndTheFirstBundleFile)
{
    // Mixes packages to copy with blocked ones, an inapplicable one (other.rpm) and two bundle
    // files. Of the latter bp001.XML is first when case is ignored; in byte order BP002.xml would
    // be.
    for (const char* name : {"a.rpm", "a-1.compsig", "a-2.compsig", "a_conf/x.cfg", "a_conf/sub/y.cfg", "b.scexe",
                             "swpack04.exe", "krt-2.2.1.linux.x86_64.rpm", "zkkrt-1.0.0.linux.x86_64.rpm", "c.rpm",
                             "c_conf/z.cfg", "BP002.xml", "bp001.XML", "other.rpm"})
        package(name);
    staged("bp001.XML", "older bundle");
    LogCapture log;
    // Blocked packages are skipped and logged without making the copy fail, so the result is still
    // success.
    EXPECT_EQ(
        o.stage.copyApplicableComponents(components({"a.rpm", "swpack04.exe", "b.scexe", "krt-2.2.1.linux.x86_64.rpm",
                                                     "zkkrt-1.0.0.linux.x86_64.rpm", "c.rpm"}),
                                         staging(), packages(), QString()),
        RC_SUCCESS);
    EXPECT_EQ(entries(staging()), QStringList({"a-1.compsig", "a-2.compsig", "a.rpm", "a_conf/", "b.scexe", "bp001.XML",
                                               "c.rpm", "c_conf/"}));
    // A file two levels down proves that the package's folder is copied with its subfolders.
    EXPECT_EQ(readFile(staging() + "/a_conf/sub/y.cfg"), QByteArray("a_conf/sub/y.cfg"));
    EXPECT_EQ(readFile(staging() + "/bp001.XML"), QByteArray("bp001.XML")) << "the bundle file is overwritten";
    for (const char* skipped : {"swpack04.exe", "krt-2.2.1.linux.x86_64.rpm", "zkkrt-1.0.0.linux.x86_64.rpm"})
        EXPECT_TRUE(
            log.has("INFO", QStringLiteral("Skipping KRT component[%1] to block rewrite/downgrade").arg(skipped)));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("Staging c.rpm : Name of c.rpm")));
    EXPECT_TRUE(
        log.has("INFO", QStringLiteral("Successfully copied bp001.XML file from swpackages to staging directory")));
}

TEST_F(StageFolders, APackageStagedAlreadyCountsWhenItsBytesAreTheSame)
{
    for (const char* name : {"a.rpm", "b.rpm", "c.rpm", "bp1.xml"})
        package(name);
    // Same name and same default content as in the packages folder, so this file counts as copied.
    staged("a.rpm");
    EXPECT_EQ(o.stage.copyApplicableComponents(components({"a.rpm", "b.rpm"}), staging(), packages(), QString()),
              RC_SUCCESS);
    EXPECT_EQ(entries(staging()), QStringList({"a.rpm", "b.rpm", "bp1.xml"}));

    // Another file of that name stops the copy; the bundle file still goes.
    ASSERT_TRUE(QFile::remove(staging() + "/bp1.xml"));
    // Five bytes, just like the packaged "c.rpm": a comparison of sizes alone would take the two
    // for equal.
    staged("c.rpm", "cXrpm");
    LogCapture log;
    EXPECT_EQ(
        o.stage.copyApplicableComponents(components({"a.rpm", "c.rpm", "b.rpm"}), staging(), packages(), QString()),
        RC_FILE_COPY_ERROR);
    // The file that was there keeps its content; a package is not overwritten, in contrast to the
    // bundle file.
    EXPECT_EQ(readFile(staging() + "/c.rpm"), QByteArray("cXrpm"));
    EXPECT_TRUE(log.has("ERROR", QStringLiteral("Staging failed c.rpm : Name of c.rpm")));
    EXPECT_TRUE(QFile::exists(staging() + "/bp1.xml"));
}

TEST_F(StageFolders, NamesThatLeaveTheStagingFolderAndAMissingBundleFileFailTheCopy)
{
    package("a.rpm");
    package("bp1.xml");
    // ../elsewhere/x.rpm resolves to this real file from the packages folder, so its refusal
    // cannot be put down to a missing source.
    ASSERT_TRUE(writeFile(m_dir.path() + "/elsewhere/x.rpm", "outside package"));
    for (const char* name : {"../x.rpm", "../elsewhere/x.rpm", "..", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        // Each name starts with an empty staging folder, or the files of the round before would
        // satisfy the check of its entries. In the first round there is no folder yet, and
        // removing it still reports success.
        ASSERT_TRUE(QDir(staging()).removeRecursively() && QDir().mkpath(staging()));
        LogCapture log;
        // a.rpm stands before the bad name and is therefore copied; the bundle file follows in
        // spite of the failure.
        EXPECT_EQ(o.stage.copyApplicableComponents(components({"a.rpm", name}), staging(), packages(), QString()),
                  RC_FILE_COPY_ERROR);
        EXPECT_EQ(entries(staging()), QStringList({"a.rpm", "bp1.xml"}));
        EXPECT_FALSE(QFile::exists(outside()));
        // For the empty name the pattern leaves a doubled and a trailing blank; simplified()
        // reduces the expected text to "Staging failed : Name of".
        EXPECT_TRUE(log.has("ERROR", QStringLiteral("Staging failed %1 : Name of %1").arg(name).simplified()));
    }
    EXPECT_EQ(entries(m_dir.path()), QStringList({"elsewhere/", "packages/", "staging/"}));

    // The last round left a.rpm and bp1.xml in the staging folder. The package counts as copied,
    // but a staged bundle file does not make up for one missing among the packages.
    ASSERT_TRUE(QFile::remove(packages() + "/bp1.xml"));
    LogCapture log;
    EXPECT_EQ(o.stage.copyApplicableComponents(components({"a.rpm"}), staging(), packages(), QString()),
              RC_FILE_COPY_ERROR);
    EXPECT_TRUE(
        log.has("ERROR", QStringLiteral("Could not copy the bp*.xml file from swpackages to staging directory")));
}

TEST_F(StageFolders, SignatureFilesOfRpmPackagesAndSelfExtractingOnesByTheirOwnName)
{
    for (const char* name : {"a.rpm", "a-1.compsig", "a.2.compsig", "ab.compsig", "b.scexe", "C.RPM", "c-1.compsig"})
        package(name);
    EXPECT_TRUE(o.stage.copyCompsigFiles(packages(), staging(), {"a.rpm", "b.scexe", "C.RPM"}));
    // a.rpm stands for a*.compsig, which takes ab.compsig along, and the package itself is not
    // copied. C.RPM stands for its own name, so the package is copied and c-1.compsig is left.
    EXPECT_EQ(entries(staging()), QStringList({"C.RPM", "a-1.compsig", "a.2.compsig", "ab.compsig", "b.scexe"}));

    LogCapture log;
    // Finding no signature is not a failure, and the target folder is not even created.
    EXPECT_TRUE(o.stage.copyCompsigFiles(packages(), staging() + "/none", {"z.rpm"}));
    EXPECT_FALSE(QFileInfo::exists(staging() + "/none"));
    EXPECT_TRUE(log.has("INFO", QStringLiteral("No components have compsig files")));
}

// A tool database of the baseline: (file, software key) rows.
void writeDatabase(const QString& path, const std::vector<std::pair<const char*, const char*>>& rows)
{
    CDBConnection db(path);
    ASSERT_TRUE(db.initDB());
    // Returns nothing, as ASSERT_NE needs in order to leave it early. Every statement created here
    // is handed back to its connection.
    const auto run = [&db](const QString& sql) {
        CDBStatement* statement = db.createStatement(sql);
        ASSERT_NE(statement, nullptr);
        EXPECT_TRUE(statement->execute()) << sql.toStdString();
        db.deleteStatement(&statement);
    };
    // The two tables belong together by number: a component's id is repeated as the attachable id
    // of its software key.
    run("CREATE TABLE CComponent (h_id_h_LONGLONG INTEGER, component_file_name_h_STRING TEXT)");
    run("CREATE TABLE CSWKey (attachable_id_h_LONGLONG INTEGER, sw_key_expected_path_h_STRING TEXT)");
    int id = 0;
    for (const auto& [file, key] : rows) {
        ++id;
        // The literal brings its own quotes, which is why the SQL has none around %2.
        run(QStringLiteral("INSERT INTO CComponent VALUES (%1, %2)").arg(id).arg(CDBStatement::toSqlLiteral(file)));
        run(QStringLiteral("INSERT INTO CSWKey VALUES (%1, %2)").arg(id).arg(CDBStatement::toSqlLiteral(key)));
    }
}

TEST_F(StageFolders, TheSelfDiscoveryListHoldsTheDatabasesSelfDiscoveryPackagesAndThoseItDoesNotKnow)
{
    for (const char* name :
         {"sd.rpm", "nic.scexe", "fw.scexe", "plain.rpm", "unknown.rpm", "unknown2.SCEXE", "notes.txt"})
        package(name);
    // A folder with a package's name, which must not be listed as an unknown package.
    ASSERT_TRUE(QDir().mkpath(packages() + "/dir.rpm"));
    const QString db = m_dir.path() + "/BaselineDB.pdb";
    // The gone rows have fitting keys but no file in the packages folder. notes.txt has file and
    // key but is no package by its suffix.
    writeDatabase(db, {{"gone-1.rpm", "sw:sd:one"},
                       {"gone-2.rpm", "sw:sd:two"},
                       {"sd.rpm", "sw:sd:x"},
                       {"gone-3.scexe", "firmware:NIC:a"},
                       {"nic.scexe", "firmware:INTEL_NIC:b"},
                       {"fw.scexe", "firmware:other"},
                       {"plain.rpm", "sw:agent"},
                       {"notes.txt", "sw:sd:txt"}});
    QStringList list;
    EXPECT_EQ(o.stage.getSelfDiscoveryComponentList(list, db, packages()), 0);
    // Packages known from the database come first: sd.rpm by its sw:sd key and nic.scexe by a
    // firmware key with NIC in it. Packages without a row follow. fw.scexe and plain.rpm are known
    // with other keys and stay out.
    EXPECT_EQ(list, QStringList({"sd.rpm", "nic.scexe", "unknown.rpm", "unknown2.SCEXE"}));

    // No database to read: nothing is added.
    QStringList none;
    LogCapture log;
    EXPECT_EQ(o.stage.getSelfDiscoveryComponentList(none, m_dir.path() + "/missing/BaselineDB.pdb", packages()), 1);
    // A file that exists but has no tables gives the same answer as a missing one.
    ASSERT_TRUE(writeFile(m_dir.path() + "/empty.pdb", QByteArray()));
    EXPECT_EQ(o.stage.getSelfDiscoveryComponentList(none, m_dir.path() + "/empty.pdb", packages()), 1);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(log.has("ERROR", QStringLiteral("Unable to execute the statement: select DISTINCT")));
}

// What of the medium may be staged: a link is followed while it stays on
// the medium; the first entry (in name order, depth first) that leads out
// of it is named.
TEST(StageMedium, TheFirstEntryThatLeadsOutOfTheMediumIsNamed)
{
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("etc"))));
    QFile(outside.filePath(QStringLiteral("etc/passwd"))).open(QIODevice::WriteOnly);
    struct Case
    {
        const char* name;
        std::vector<std::pair<QString, QString>> links; // below packages/: name, target ("" a folder)
        QString leaving;                                // relative to packages/, "." the folder itself
    };
    const QString passwd = outside.filePath(QStringLiteral("etc/passwd"));
    // In a link-free entry the name decides what is made: a file for .rpm, otherwise a folder. The
    // loop link points at the packages folder itself, so the walk has to end despite the circle.
    // With two packages linked out the first is named, and a link to a missing target outside
    // counts as leaving too.
    const Case cases[] = {
        {"plain files and folders", {{QStringLiteral("a.rpm"), QString()}, {QStringLiteral("x64"), QString()}}, {}},
        {"links that stay on the medium",
         {{QStringLiteral("x64"), QString()},
          {QStringLiteral("tool"), QStringLiteral("x64")},
          {QStringLiteral("up"), QStringLiteral("../inside")},
          {QStringLiteral("loop"), QStringLiteral(".")}},
         {}},
        {"a package linked out",
         {{QStringLiteral("a.rpm"), passwd}, {QStringLiteral("b.rpm"), passwd}},
         QStringLiteral("a.rpm")},
        {"a folder linked out",
         {{QStringLiteral("a_conf"), outside.filePath(QStringLiteral("etc"))}},
         QStringLiteral("a_conf")},
        {"a link out below a folder",
         {{QStringLiteral("x64"), QString()}, {QStringLiteral("x64/tool"), passwd}},
         QStringLiteral("x64/tool")},
        {"a link out behind a link that stays",
         {{QStringLiteral("via"), QStringLiteral("../other")}},
         QStringLiteral("via/secret")},
        {"a link out that leads nowhere",
         {{QStringLiteral("gone.rpm"), outside.filePath(QStringLiteral("none"))}},
         QStringLiteral("gone.rpm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir medium;
        ASSERT_TRUE(medium.isValid());
        const QString packages = medium.filePath(QStringLiteral("packages"));
        ASSERT_TRUE(QDir().mkpath(packages));
        // Beside the packages folder the medium gets one folder with a plain file and one whose
        // link leads out. The link via reaches the second while staying on the medium itself, so
        // it has to be followed for via/secret to be found.
        ASSERT_TRUE(QDir().mkpath(medium.filePath(QStringLiteral("inside"))));
        ASSERT_TRUE(QFile(medium.filePath(QStringLiteral("inside/a.rpm"))).open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir().mkpath(medium.filePath(QStringLiteral("other"))));
        ASSERT_TRUE(QFile::link(passwd, medium.filePath(QStringLiteral("other/secret"))));
        // Made in the given order: the folder x64 must exist before x64/tool can be put into it.
        // Relative targets are resolved from the link's own folder, so ../inside below packages is
        // the medium's inside folder.
        for (const auto& link : c.links) {
            const QString path = packages + QLatin1Char('/') + link.first;
            if (link.second.isEmpty())
                ASSERT_TRUE(link.first.endsWith(QLatin1String(".rpm")) ? QFile(path).open(QIODevice::WriteOnly)
                                                                       : QDir().mkpath(path));
            else
                ASSERT_EQ(::symlink(QFile::encodeName(link.second).constData(), QFile::encodeName(path).constData()),
                          0);
        }
        const QString leaving = CStageCommandExecutor::entryLeavingMedium(packages, medium.path());
        // The answer is a full path below the packages folder, or empty when nothing leads out.
        EXPECT_EQ(leaving, c.leaving.isEmpty() ? QString() : packages + QLatin1Char('/') + c.leaving);
    }
}

TEST(StageMedium, APackageFolderThatIsALinkOutIsNamedItself)
{
    QTemporaryDir medium;
    QTemporaryDir outside;
    ASSERT_TRUE(medium.isValid() && outside.isValid());
    const QString packages = medium.filePath(QStringLiteral("packages"));
    ASSERT_TRUE(QFile::link(outside.path(), packages));
    // The starting folder is checked like its entries; otherwise everything behind the link would
    // be taken as part of the medium.
    EXPECT_EQ(CStageCommandExecutor::entryLeavingMedium(packages, medium.path()), packages);
    EXPECT_EQ(CStageCommandExecutor::entryLeavingMedium(medium.filePath(QStringLiteral("missing")), QString()),
              medium.filePath(QStringLiteral("missing")))
        << "no medium at all";
}

} // namespace
