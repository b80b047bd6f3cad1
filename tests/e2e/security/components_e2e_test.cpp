// The package-signing keys and the component checks against Debian's rpm in
// the stand-in host: the committed fixture packages and components, signed
// with Krt's own test keys (tests/fixtures/components).
#include "cryptotestsupport.h"
#include "logcapture.h"
#include "devhost_run.h"
#include "withoutoverrides.h"

#include "csecurityutilitylinux.h"
#include "global.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The build supplies the source path as a macro. SOURCE has to stay above FIXTURES: within one
// source file such objects are initialised in the order they are defined, and FIXTURES is built
// from SOURCE.
const QString SOURCE = QStringLiteral(KRT_SOURCE_DIR);
const QString FIXTURES = SOURCE + "/tests/fixtures/components/";
// Holds package names, each ended by a semicolon. A missing record and an empty one are different
// inputs: a package signed by a known key verifies with an empty record and fails with none.
const QString RECORD = QStringLiteral("/opt/krt/.GPGimportkeys");
const QString WORK_DIR = QStringLiteral("/var/tmp/krt");
// One line for each rpm call, its arguments separated by tabs, so "-q\tgpg-pubkey" stands for "rpm
// -q gpg-pubkey".
const QString RPM_CALLS = QStringLiteral("/run/devhost/calls/rpm");
// The order counts, here and in KNOWN_PACKAGES: tests compare the whole import command and the
// whole record text. A file and its package share the key id, in lower case in the package name:
// 22C5AC13.pub becomes gpg-pubkey-22c5ac13-65920080.
const QStringList KNOWN_KEY_FILES = {"22C5AC13.pub", "687C1E1E.pub", "1DABEB08.pub", "D99F8EF6.pub"};
const QStringList KNOWN_PACKAGES = {"gpg-pubkey-22c5ac13-65920080", "gpg-pubkey-687c1e1e-65935200",
                                    "gpg-pubkey-1dabeb08-6594a380", "gpg-pubkey-d99f8ef6-6595f500"};
const QString FOREIGN_PACKAGE = QStringLiteral("gpg-pubkey-33ee3dcb-65badf00");

using e2e::inHost;

// The arguments go to the program as a list, without a shell, so spaces and quotes in paths arrive
// unchanged. Error output is merged into the result, the exit status is dropped, and a program
// that cannot start gives an empty string. There is no time limit.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(-1);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// A file that cannot be opened reads as empty, so a test that must tell the two apart has to ask
// QFileInfo::exists as well.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// A failed ASSERT_TRUE leaves just this helper: the test is marked as failed but its next line
// still runs. The file is closed on return, so the data is on disk before the code under test
// looks for it.
void writeText(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// The first folder that holds the name wins. The last return is not checked for existence, so a
// misspelt name comes back as a path under resources/rizered and shows up later, as a failed copy
// or import.
QString fixture(const QString& name)
{
    for (const char* dir : {"rpms/", "listed/", "unlisted/", "keys/"}) {
        if (QFileInfo::exists(FIXTURES + dir + name))
            return FIXTURES + dir + name;
    }
    return SOURCE + "/resources/rizered/" + name;
}

// With an empty list this still runs "rpm --import", without files; its output and status are
// ignored.
void rpmImport(const QStringList& keyFiles)
{
    QStringList arguments = {"--import"};
    for (const QString& name : keyFiles)
        arguments << fixture(name);
    run("rpm", arguments);
}

// This query is an rpm call too, so a test that compares calls() has to do so before asking for
// the installed keys.
QString installedKeys()
{
    return run("rpm", {"-q", "gpg-pubkey"});
}

// GoogleTest builds a new object for each test, so the temporary folder, the staging counter and
// the security object start afresh. The record, the work folder, the call log and the installed
// keys sit at fixed places in the host and outlive a test, so a test has to set up those it
// depends on.
class ComponentsInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Outside the host nothing is set up and m_log stays null, so logged() may be used only
        // after KRT_IN_HOST.
        if (!inHost())
            return;
        m_log.reset(new LogCapture);
        ASSERT_TRUE(QDir().mkpath(WORK_DIR));
        // The temporary folder is global state of the program. It is pointed at WORK_DIR because
        // the tests look there for key copies that were left behind.
        CGlobal::g_tmpDir = QDir(WORK_DIR);
        QFile::remove(RECORD);
        ASSERT_TRUE(m_dir.isValid());
    }

    void TearDown() override
    {
        if (inHost()) {
            // The code under test must leave the current directory as it found it. m_before is
            // taken when the object is built, before SetUp, so a test that changes the directory
            // itself has to change it back.
            EXPECT_EQ(QDir::currentPath(), m_before);
        }
    }

    void forgetCalls() { QFile::remove(RPM_CALLS); }
    QStringList calls() const { return readText(RPM_CALLS).split('\n', Qt::SkipEmptyParts); }

    // A staging directory holding copies of the fixtures ("NAME=FIXTURE"
    // stages a fixture under another name).
    QString stage(const QStringList& names)
    {
        // The counter gives staging-1, staging-2 and so on, so the rows of one test never see each
        // other's files.
        const QString path = m_dir.filePath("staging-" + QString::number(++m_stagings));
        QDir().mkpath(path);
        for (const QString& name : names) {
            // The name is cut at its first equals sign:
            // "krt-known[2]-1.0-1.noarch.rpm=krt-unsigned-1.0-1.noarch.rpm" puts the unsigned
            // package under the bracketed name. A target therefore cannot contain an equals sign
            // itself.
            const QString target = name.section('=', 0, 0);
            const QString source = name.contains('=') ? name.section('=', 1) : name;
            EXPECT_TRUE(QFile::copy(fixture(source), path + "/" + target)) << name.toStdString();
        }
        return path;
    }

    bool logged(const char* type, const QString& message) const { return m_log->has(type, message); }

    const QString m_before = QDir::currentPath();
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
    CSecurityUtilityLinux m_security;
    int m_stagings = 0;
};

// ---- known keys

TEST_F(ComponentsInHost, AllKnownKeysInstalledMeansNothingCopiedOrImported)
{
    KRT_IN_HOST();
    rpmImport(KNOWN_KEY_FILES);
    // Drops the import just made by the test, so that the single query expected below is the call
    // of the code under test.
    forgetCalls();
    EXPECT_EQ(m_security.importKnownComponentKeys(), 0);
    EXPECT_TRUE(logged("INFO", "All needed Keys are installed on the system, import not required."));
    EXPECT_EQ(calls(), QStringList("-q\tgpg-pubkey"));
    EXPECT_TRUE(QDir(WORK_DIR).entryList(QDir::Files).isEmpty());
}

TEST_F(ComponentsInHost, MissingKeysAreImportedInOneCommandAndTheCopiesRemoved)
{
    KRT_IN_HOST();
    rpmImport({"22C5AC13.pub", "1DABEB08.pub"});
    // A read-only copy left behind by an interrupted run.
    const QString stale = WORK_DIR + "/687C1E1E.pub";
    // The old copy has the very path that the import command must name. Its text is no key, so
    // 687C1E1E can end up installed only if the file was replaced by the real one.
    writeText(stale, "stale");
    QFile::setPermissions(stale, QFile::ReadOwner);
    forgetCalls();

    EXPECT_EQ(m_security.importKnownComponentKeys(), 0);
    EXPECT_TRUE(logged("INFO", "Keys [687C1E1E.pub, D99F8EF6.pub] are not installed on the system, will be imported."));
    // Both missing keys go into one command, in the order of KNOWN_KEY_FILES. Comparing the full
    // list also shows that the two installed keys are not imported again.
    EXPECT_EQ(calls(), QStringList({"-q\tgpg-pubkey",
                                    "--import\t" + WORK_DIR + "/687C1E1E.pub\t" + WORK_DIR + "/D99F8EF6.pub"}));
    EXPECT_TRUE(QDir(WORK_DIR).entryList(QDir::Files).isEmpty());
    for (const QString& package : KNOWN_PACKAGES)
        EXPECT_TRUE(installedKeys().contains(package)) << package.toStdString();
}

TEST_F(ComponentsInHost, NoRpmOnThePathFailsTheImport)
{
    KRT_IN_HOST();
    // PATH belongs to the whole process. It is put back before the first expectation, so that
    // later rpm calls find their program again whatever the result was.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    const int result = m_security.importKnownComponentKeys();
    qputenv("PATH", path);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(logged("ERROR", "Process start failed with command : rpm -q gpg-pubkey"));
    EXPECT_TRUE(QDir(WORK_DIR).entryList(QDir::Files).isEmpty());
}

// ---- keys of a directory and the record

TEST_F(ComponentsInHost, DirectoryImportRecordsOnlyTheKeyThatWasImported)
{
    KRT_IN_HOST();
    // The directory name holds shell syntax that would create this file if the name ever reached a
    // shell. The marker's own slashes make the name a chain of nested folders, which is why mkpath
    // creates it.
    const QString marker = m_dir.filePath("ran");
    const QString dir = m_dir.filePath("keys dir; $(touch " + marker + ")");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(fixture("foreign.pub"), dir + "/33EE3DCB.pub"));
    writeText(dir + "/0BADBAD0.pub", "not a key\n");

    // One imported key is enough for 0, even though 0BADBAD0.pub fails. On the second call the
    // good key is already recorded and installed and drops out, so only the failing one is left
    // and the result is 1.
    EXPECT_EQ(m_security.importPublicKeys(dir, true), 0);
    EXPECT_TRUE(logged("WARN", "Failed to import the public key=[0BADBAD0.pub]."));
    EXPECT_TRUE(logged("INFO", "Import of public key=[33EE3DCB.pub] has succeeded."));
    EXPECT_EQ(readText(RECORD), FOREIGN_PACKAGE + ";");
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Again: the recorded, installed key is dropped; the bad one fails alone.
    EXPECT_EQ(m_security.importPublicKeys(dir, true), 1);
    EXPECT_TRUE(logged("INFO", "Removed the key=[33EE3DCB.pub] from the list"));
    // The second call keeps the foreign package in front and adds the known packages after it;
    // after the first call the record held the foreign one alone.
    EXPECT_EQ(readText(RECORD), FOREIGN_PACKAGE + ";" + KNOWN_PACKAGES.join(';') + ";");
}

TEST_F(ComponentsInHost, ArchivesInARelativeDirectoryAreUnpackedAndTheirKeysImported)
{
    KRT_IN_HOST();
    const QString source = m_dir.filePath("archive");
    // A name that begins with a dash can be taken for an option by command line tools, and the
    // space would split it in a shell. The archive is written through the absolute path, the
    // import gets the relative one.
    const QString dir = m_dir.filePath("-rel keys");
    ASSERT_TRUE(QDir().mkpath(source) && QDir().mkpath(dir));
    ASSERT_TRUE(QFile::copy(fixture("foreign.pub"), source + "/33EE3DCB.pub"));
    run("tar", {"-czf", dir + "/keys.tar.gz", "-C", source, "33EE3DCB.pub"});
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));

    const int result = m_security.importPublicKeys("-rel keys", true);
    // The current path is reported with symbolic links resolved, so it is compared with the
    // canonical form of the temporary folder. It is checked before the test goes back to m_before,
    // which would hide a directory left changed by the import.
    EXPECT_EQ(QDir::currentPath(), QDir(m_dir.path()).canonicalPath());
    QDir::setCurrent(m_before);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(logged("INFO", "Successfully unzipped the keys.tar.gz file"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/33EE3DCB.pub"));
    EXPECT_TRUE(installedKeys().contains(FOREIGN_PACKAGE));
    EXPECT_EQ(readText(RECORD), FOREIGN_PACKAGE + ";");
}

TEST_F(ComponentsInHost, DirectoryWithoutKeysImportsNothing)
{
    KRT_IN_HOST();
    // The flag selects the source: with true the empty folder itself is the input, with false an
    // archive from the program's Qt resources (the ":/" path) is wanted first. Both end in 1, with
    // different records.
    EXPECT_EQ(m_security.importPublicKeys(m_dir.path(), true), 1);
    EXPECT_TRUE(logged("WARN", "No Keys to import. Verification of components might have a problem."));
    EXPECT_EQ(m_security.importPublicKeys(m_dir.path(), false), 1);
    EXPECT_TRUE(logged("ERROR", "The TAR file=[:/ZK-GPG-Public-Keys.tar.gz] could not be copied"));
}

// ---- staged components

TEST_F(ComponentsInHost, NothingStagedVerifies)
{
    KRT_IN_HOST();
    EXPECT_EQ(m_security.verifyComponents(stage({})), 0);
    EXPECT_TRUE(logged("INFO", "SHA512SUM verification of SCEXEs has succeeded. Proceeding to RPM verification."));
    EXPECT_TRUE(logged("INFO", "Checksig verification of RPMs has succeeded."));
}

// One staging folder with the state of the host around it and what verifyComponents must return
// and log. A message is cut at its first bar into record type and text, and the text may be just
// the beginning of the record.
struct StagingCase
{
    const char* what;
    QStringList files;
    bool record;           // the record of imported keys exists
    QStringList extraKeys; // installed besides the known ones
    int expected;
    QStringList messages; // "TYPE|text"
};

// Several rows check that names are compared literally. As a pattern, "case.scexe" would also
// match the listed "caseXscexe", and "krt-known[2]" would match the signed krt-known2 package.
// Names that fail are joined with "##", so "[b.scexe##case.scexe]" also proves that the two listed
// files beside them passed.
TEST_F(ComponentsInHost, StagedComponentsAreVerifiedBySignatureSignerOrManifest)
{
    KRT_IN_HOST();
    // clang-format off
    const QList<StagingCase> cases = {
        {"listed and intact", {"ab.scexe"}, true, {}, 0,
         {"INFO|The verification of the component=[ab.scexe] succeeded."}},
        {"unlisted", {"b.scexe"}, true, {}, 1,
         {"ERROR|The component [b.scexe] was not found in the RPM checksig command output.",
          "ERROR|The verification failed. The components not verified are=[b.scexe].",
          "ERROR|SHA512SUM verification of SCEXEs has failed."}},
        {"two unlisted beside a look-alike", {"b.scexe", "case.scexe", "caseXscexe", "ab.scexe"}, true, {}, 1,
         {"ERROR|The verification failed. The components not verified are=[b.scexe##case.scexe]."}},
        {"signed by known keys, not listed", {"krt-known1-1.0-1.noarch.rpm", "krt-known2-1.0-1.noarch.rpm"},
         true, {}, 0,
         {"INFO|Signer information for the component=[krt-known1-1.0-1.noarch.rpm] verified.",
          "INFO|Signer information for the component=[krt-known2-1.0-1.noarch.rpm] verified."}},
        {"signed by a known key, no record", {"krt-known2-1.0-1.noarch.rpm"}, false, {}, 1,
         {"ERROR|GPG key imported list was empty. Verification failed for [krt-known2-1.0-1.noarch.rpm]"}},
        {"unsigned and listed", {"krt-listed-1.0-1.noarch.rpm"}, true, {}, 0,
         {"WARN|Signer could not be verified for krt-listed-1.0-1.noarch.rpm",
          "INFO|The verification of the component=[krt-listed-1.0-1.noarch.rpm] succeeded."}},
        {"unsigned and unlisted", {"krt-unsigned-1.0-1.noarch.rpm"}, true, {}, 1,
         {"WARN|Signer could not be verified for krt-unsigned-1.0-1.noarch.rpm"}},
        {"signature line in the description", {"krt-injected-1.0-1.noarch.rpm"}, true, {}, 1,
         {"WARN|Signer could not be verified for krt-injected-1.0-1.noarch.rpm"}},
        {"an unsigned package named as a wildcard for a signed one",
         {"krt-known2-1.0-1.noarch.rpm", "krt-known[2]-1.0-1.noarch.rpm=krt-unsigned-1.0-1.noarch.rpm"}, true, {}, 1,
         {"ERROR|The verification failed. The components not verified are=[krt-known[2]-1.0-1.noarch.rpm]."}},
        {"a name that prints a passing line for a tampered package",
         {"krt-tampered-1.0-1.noarch.rpm",
          "x\nkrt-tampered-1.0-1.noarch.rpm: digests signatures OK\ny.rpm=krt-unsigned-1.0-1.noarch.rpm"},
         true, {}, 1, {"ERROR|The verification failed. The components not verified are=[krt-tampered-1.0-1.noarch.rpm##x"}},
        {"foreign key not installed", {"krt-foreign-1.0-1.noarch.rpm"}, true, {}, 1,
         {"ERROR|The component [krt-foreign-1.0-1.noarch.rpm] was not found in the RPM checksig command output."}},
        {"foreign key installed, not recorded", {"krt-foreign-1.0-1.noarch.rpm"}, true, {"foreign.pub"}, 1,
         {"ERROR|Signer information for the component=[krt-foreign-1.0-1.noarch.rpm] not available"}},
        {"tampered", {"krt-tampered-1.0-1.noarch.rpm"}, true, {}, 1,
         {"ERROR|The verification failed. The components not verified are=[krt-tampered-1.0-1.noarch.rpm]."}},
        {"the good set together",
         {"ab.scexe", "caseXscexe", "krt-known1-1.0-1.noarch.rpm", "krt-known2-1.0-1.noarch.rpm",
          "krt-listed-1.0-1.noarch.rpm"},
         true, {}, 0, {"INFO|Checksig verification of RPMs has succeeded."}},
    };
    // clang-format on
    for (const StagingCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(RECORD);
        if (c.record)
            writeText(RECORD, "");
        // Keys of the row before would change the result, so every key package is erased, several
        // versions included. The known keys are not put back here: rows that pass on a known
        // signature start from a host without them.
        run("rpm", {"-e", "--allmatches", "gpg-pubkey"});
        rpmImport(c.extraKeys);
        // The old capture is destroyed before the new one is built. With the second reset alone
        // the new one would be built first and both would exist for a moment.
        m_log.reset();
        m_log.reset(new LogCapture);
        const QString staging = stage(c.files);
        EXPECT_EQ(m_security.verifyComponents(staging), c.expected);
        for (const QString& message : c.messages) {
            const QByteArray type = message.section('|', 0, 0).toLatin1();
            EXPECT_TRUE(logged(type.constData(), message.section('|', 1))) << message.toStdString() << "\n"
                                                                           << m_log->records().toStdString();
        }
        EXPECT_EQ(QDir::currentPath(), m_before);
        // Once the staged names are taken out, the manifest must be the one file left, so any
        // other output of the check has to be gone from the folder.
        QStringList left = QDir(staging).entryList(QDir::Files);
        for (const QString& name : c.files)
            left.removeAll(name.section('=', 0, 0));
        EXPECT_EQ(left, QStringList("qlbUnsignedComponents.sha512"));
    }
}

TEST_F(ComponentsInHost, AStagedLinkNamedLikeTheCheckOutputChangesNothing)
{
    KRT_IN_HOST();
    // The link leads to text that reads like a passed check of b.scexe, which the manifest does
    // not list. The result must still be 1, and the target must keep its text, so the check
    // neither believes nor writes through the link.
    const QString victim = m_dir.filePath("victim");
    writeText(victim, "b.scexe: OK\n");
    const QString staging = stage({"b.scexe"});
    ASSERT_TRUE(QFile::link(victim, staging + "/outfile.txt"));
    EXPECT_EQ(m_security.verifyComponents(staging), 1);
    EXPECT_EQ(readText(victim), "b.scexe: OK\n");
}

// A staging folder where the compiled-in manifest cannot be placed keeps a
// planted one; checking with it would let in what it lists. Here it is
// another user's file in that user's sticky folder, which only its owner may
// remove, while anyone may still write beside it.
TEST_F(ComponentsInHost, AManifestThatCannotBePlacedFailsTheCheck)
{
    KRT_IN_HOST();
    writeText(RECORD, "");
    const QString staging = stage({"b.scexe"});
    const QString planted = staging + "/qlbUnsignedComponents.sha512";
    QFile component(staging + "/b.scexe");
    ASSERT_TRUE(component.open(QIODevice::ReadOnly));
    // This is the line format of sha512sum: the digest in hex, two spaces, the name. The digest is
    // the true one, so b.scexe would pass if this manifest were used.
    writeText(planted,
              QCryptographicHash::hash(component.readAll(), QCryptographicHash::Sha512).toHex() + "  b.scexe\n");
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chown(QFile::encodeName(staging).constData(), nobody, nobody), 0);
    // In a folder with the sticky bit (the leading 1) a file can be removed or renamed only by its
    // owner, the folder's owner or a privileged process; 777 still lets anyone add files.
    ASSERT_EQ(::chmod(QFile::encodeName(staging).constData(), 01777), 0);
    int result = -1;
    {
        // The block limits this object's life to the one call, so the expectations and the removal
        // of the temporary folder come after it has ended.
        WithoutOverrides asAnyOwner;
        ASSERT_TRUE(asAnyOwner.lowered());
        result = m_security.verifyComponents(staging);
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(logged("ERROR", QString("The SHA512 file=[qlbUnsignedComponents.sha512] could not be copied to the "
                                        "stagingDirectory=[%1]. Verification will fail.")
                                    .arg(staging)))
        << m_log->records().toStdString();
    EXPECT_FALSE(logged("INFO", "The verification of the component=[b.scexe] succeeded"));
}

// ---- single packages

TEST_F(ComponentsInHost, SinglePackagesNeedAValidSignatureByARecordedKey)
{
    KRT_IN_HOST();
    writeText(RECORD, "");
    // The foreign key is installed as well, so krt-foreign fails because its key is not accepted,
    // not because rpm lacks the key to check the signature.
    rpmImport(KNOWN_KEY_FILES + QStringList("foreign.pub"));
    // The touch command inside the name has a relative target. Where it would land depends on the
    // current directory, so the test looks in two places at the end.
    const QString odd = m_dir.filePath("a b;$(touch ran)'x");
    ASSERT_TRUE(QDir().mkpath(odd));
    ASSERT_TRUE(QFile::copy(fixture("krt-known2-1.0-1.noarch.rpm"), odd + "/self update.rpm"));
    // The two results answer different questions: verifyComponent needs a valid signature,
    // checkComponentForKnownKey asks just for the signer. The tampered package shows the
    // difference with 1 and 0: it names a known key, but its signature no longer fits.
    const struct
    {
        QString path;
        int component;
        int knownKey;
    } cases[] = {
        {fixture("krt-known1-1.0-1.noarch.rpm"), 0, 0},   {odd + "/self update.rpm", 0, 0},
        {fixture("krt-tampered-1.0-1.noarch.rpm"), 1, 0}, {fixture("krt-unsigned-1.0-1.noarch.rpm"), 1, 1},
        {fixture("krt-injected-1.0-1.noarch.rpm"), 1, 1}, {fixture("krt-foreign-1.0-1.noarch.rpm"), 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(m_security.verifyComponent(c.path), c.component) << m_log->records().toStdString();
        EXPECT_EQ(m_security.checkComponentForKnownKey(c.path), c.knownKey);
    }
    EXPECT_TRUE(logged("ERROR", "RPM Checksig verification failed for rpm : ["
                                    + fixture("krt-tampered-1.0-1.noarch.rpm") + "] with output ["));
    EXPECT_TRUE(logged("ERROR", "RPM " + fixture("krt-injected-1.0-1.noarch.rpm") + " key is unknown"));
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("ran")));
    EXPECT_FALSE(QFileInfo::exists(odd + "/ran"));
}

} // namespace
