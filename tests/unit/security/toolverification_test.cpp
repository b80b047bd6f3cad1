/*
 * Runs the check of staged BXM tool files against private copies of fixture trees and judges it by
 * three things: its return value, the messages it logs and the files it leaves behind. A test
 * stages a tree, often alters the copy, calls verify() and then looks at the captured log. The
 * sections follow the three schemes: a signed hash file looked up path by path, a signed plain
 * hash file compared as a whole, and compiled-in manifests chosen by version. In each of them the
 * keys or manifests must come from the program itself, even where the tree brings its own. The
 * last tests call the parsing helpers directly and go through the base class.
 */
#include "cryptotestsupport.h"
#include "logcapture.h"
#include "trusttestsupport.h"
#include "withoutoverrides.h"

#include "csecurityutilitylinux.h"
#include "ctrustmaterial.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The tool paths of the branded tree, in the order in which listingOf() writes them into a
// manifest.
const QStringList BRANDED = QString("gatherlogs.sh x64/zkoncfg x64/zkbxm_bin_x64 x64/zkbxm_service_x64 "
                                    "x64/zkbxm_drop_table_x64 x64/libzkoncfg64.so x64/zkbxm_migration_x64")
                                .split(' ');

// Gives each test its own temporary folder, log capture and checker. m_before is declared first,
// so the working directory is noted before any other member is built.
class ToolVerificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here returns from SetUp and the test body does not run. The fixtures are signed
        // for the test set of keys, so other compiled-in material could not pass them.
        SKIP_WITHOUT_TEST_TRUST_MATERIAL();
        // The signature checks need the crypto library, so it is bound before a test body can call
        // verify().
        ensureCryptoLoaded();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Every check leaves the working directory as it found it.
    void TearDown() override { EXPECT_EQ(QDir::currentPath(), m_before); }

    // A fresh copy of a staged fixture tree.
    QString stage(const QString& fixture)
    {
        // The counter keeps copies apart: staging aggr twice in one test gives aggr-1 and aggr-2,
        // so changes to one copy never show in the other.
        const QString path = m_dir.filePath(fixture + "-" + QString::number(++m_copies));
        copyTree(trustFixture("stage/" + fixture), path);
        return path;
    }

    // Gives 0 when the tree is accepted and 1 when it is refused.
    int verify(const QString& staging) { return m_security.verifyZKBXMFiles(staging); }

    bool logged(const char* type, const QString& message) const { return m_log.has(type, message); }

    const QString m_before = QDir::currentPath();
    LogCapture m_log;
    QTemporaryDir m_dir;
    CSecurityUtilityLinux m_security;
    int m_copies = 0;
};

// What sha512sum prints for the files of a tree.
QByteArray listingOf(const QString& staging, const QStringList& files)
{
    // Each row is the lower-case hex digest, two spaces, the path relative to the tree and a line
    // break.
    QByteArray listing;
    for (const QString& path : files)
        listing += QCryptographicHash::hash(readAll(staging + "/" + path), QCryptographicHash::Sha512).toHex() + "  "
                   + path.toUtf8() + "\n";
    return listing;
}

// Compares whole contents, so it shows which key or manifest was in the folder when the check
// ended.
bool sameAsCompiledIn(const QString& staging, const QString& name)
{
    return readAll(staging + "/" + name) == readAll(CTrustMaterial::resourcePath(name));
}

// ---------------------------------------------------------------- scheme 1

TEST_F(ToolVerificationTest, AggregateHashFileSignedWithTheCompiledInKeyPasses)
{
    const QString staging = stage("aggr");
    // One row carries its digest in upper case.
    const QRegularExpression upperCaseRow("^[0-9A-F]{128} x64/", QRegularExpression::MultilineOption);
    // Guards the fixture: 128 hex digits are one SHA-512 digest. Without an upper-case row the
    // pass below would say nothing about digests being compared regardless of case.
    ASSERT_TRUE(upperCaseRow.match(QString(readAll(staging + "/bxm_aggr_linux64.hash"))).hasMatch());
    EXPECT_EQ(verify(staging), 0);
    EXPECT_TRUE(logged("INFO", "Verification of x64/bxm_bin_x64 has succeeded"));
    EXPECT_TRUE(logged("INFO", "Verification of x64/bxm_migration_x64 has succeeded"));
    // The key stays in the staging folder after the check, with the compiled-in content.
    EXPECT_TRUE(sameAsCompiledIn(staging, "NEWVSK5.pem"));
}

// One way to spoil a staged tree: the fixture to copy, the change made to the copy, and the log
// type and text that must give the reason. An empty change means the fixture is already bad as
// committed.
struct Tampering
{
    const char* what;
    const char* fixture;
    std::function<void(const QString&)> change;
    const char* type;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Tampering. Without it a failing row would be printed as raw bytes.
void PrintTo(const Tampering& t, std::ostream* os)
{
    *os << t.fixture << ": " << t.what;
}

// Deriving from the fixture gives every row its own SetUp, TearDown and temporary folder.
class AggregateFailures : public ToolVerificationTest, public ::testing::WithParamInterface<Tampering>
{};

TEST_P(AggregateFailures, FailWithTheirReason)
{
    const Tampering& t = GetParam();
    const QString staging = stage(t.fixture);
    t.change(staging);
    EXPECT_EQ(verify(staging), 1) << t.what;
    EXPECT_TRUE(logged(t.type, t.message)) << t.what << "\n" << m_log.records().toStdString();
    // The compiled-in key must be in place after a refusal too, whatever key the tree came with.
    EXPECT_TRUE(sameAsCompiledIn(staging, "NEWVSK5.pem"));
}

// The rows fail at different steps. A changed or missing tool leaves the hash file and its
// signature intact, so the comparison of that one path fails. A changed hash file already fails at
// its signature. The tree without one path has a valid signature but no digest to compare with.
// The last tree matches its own key, but that key is replaced by the compiled-in one before the
// signature is checked.
INSTANTIATE_TEST_SUITE_P(
    Scheme1, AggregateFailures,
    ::testing::Values(Tampering{"a changed tool byte", "aggr",
                                [](const QString& s) { flipByte(s + "/x64/bxm_bin_x64", 30); }, "ERROR",
                                "Verification failed for x64/bxm_bin_x64"},
                      Tampering{"a missing tool file", "aggr",
                                [](const QString& s) { QFile::remove(s + "/x64/libzkoncfg64.so"); }, "ERROR",
                                "Unable to generate sha512sum hash for x64/libzkoncfg64.so"},
                      Tampering{"a changed aggregate hash file", "aggr",
                                [](const QString& s) { flipByte(s + "/bxm_aggr_linux64.hash", 200); }, "ERROR",
                                "EVP_DigestVerifyFinal failure"},
                      Tampering{"a signed aggregate without one path", "aggr-missing-entry", [](const QString&) {},
                                "ERROR", "Verification failed for x64/bxm_service_x64"},
                      Tampering{"a tree signed with a key of its own, which it plants", "aggr-rogue",
                                [](const QString&) {}, "ERROR", "EVP_DigestVerifyFinal failure"}));

TEST_F(ToolVerificationTest, MissingAggregateEntryShowsAnEmptyExpectedDigest)
{
    EXPECT_EQ(verify(stage("aggr-missing-entry")), 1);
    // Paths before the gap are still checked and reported; only the lookup of the missing path
    // comes back empty, and an empty digest must count as a mismatch.
    EXPECT_TRUE(logged("INFO", "Verification of x64/bxm_bin_x64 has succeeded"));
    EXPECT_TRUE(logged("INFO", "Checksum available in agg hash=\n"));
}

TEST_F(ToolVerificationTest, AggregateSchemeDecidesAloneWhenBothHashFilesAreStaged)
{
    const QString staging = stage("hash-debranded");
    // The tree must pass before the second hash file is added, so that the failure below can only
    // come from that file.
    ASSERT_EQ(verify(staging), 0);
    writeAll(staging + "/bxm_aggr_linux64.hash", "no signature for this\n");
    // The aggregate file has no signature file beside it. The check must end there and not fall
    // back to the plain scheme, which has just passed for the same tree.
    EXPECT_EQ(verify(staging), 1);
    EXPECT_TRUE(m_log.holds("Error opening the hash signature file at " + staging + "/bxm_aggr_linux64.compsig"));
}

// While it lives, this thread cannot change the folder: the folder is not
// writable, and the rights by which root passes over modes are set aside
// (the thread stays the owner, so it still reads what the folder holds).
class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString& path) : m_path(QFile::encodeName(path))
    {
        ::chmod(m_path.constData(), 0555);
    }
    // The mode is restored while m_overrides is still in force, since members are destroyed after
    // this body. That works because a folder's owner may change its mode without special rights.
    ~UnwritableFolder() { ::chmod(m_path.constData(), 0755); }
    // A copy would restore the mode when it dies, while the first object still counts on the lock.
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

private:
    QByteArray m_path;
    // Members are built before the constructor body, so the rights are already set aside when the
    // mode changes.
    WithoutOverrides m_overrides;
};

// A staging folder where the compiled-in key cannot be placed keeps a planted
// key; verifying with it would let its signer in.
TEST_F(ToolVerificationTest, AKeyThatCannotBePlacedFailsTheCheck)
{
    // Each scheme places a key of its own, so the failure is shown once for the aggregate key and
    // once for the plain one.
    const struct
    {
        const char* fixture;
        const char* key;
    } cases[] = {{"aggr-rogue", "NEWVSK5.pem"}, {"hash-branded", "VSK5.rsa"}};
    for (const auto& c : cases) {
        const QString staging = stage(c.fixture);
        const QByteArray planted = readAll(trustFixture("compsig/rogue.pem"));
        // The aggr-rogue tree already brings its own key; the other fixture needs one written in
        // before the folder is locked.
        if (QString(c.fixture) != "aggr-rogue")
            writeAll(staging + "/" + c.key, planted);
        const QByteArray before = readAll(staging + "/" + c.key);
        {
            // The inner scope ends the lock before the results are read and before the temporary
            // folder is removed, also when the assertion below returns early.
            UnwritableFolder locked(staging);
            QFile key(staging + "/" + c.key);
            // If the files could not be read either, the check would fail for that reason and
            // prove nothing about placing the key.
            ASSERT_TRUE(key.open(QIODevice::ReadOnly)) << "the check must still read the staged files";
            EXPECT_EQ(verify(staging), 1) << c.fixture;
        }
        EXPECT_TRUE(logged(
            "ERROR",
            QString("The public key file=[%1] could not be copied to the stagingDirectory=[%2]").arg(c.key, staging)))
            << c.fixture << "\n"
            << m_log.records().toStdString();
        // The planted key is still there unchanged, so the refusal came from the failed placing
        // and not from a replaced key.
        EXPECT_EQ(readAll(staging + "/" + c.key), before) << c.fixture;
    }
}

// ---------------------------------------------------------------- scheme 2

TEST_F(ToolVerificationTest, PlainHashFilePassesForBothEditions)
{
    for (const char* fixture : {"hash-branded", "hash-debranded"}) {
        const QString staging = stage(fixture);
        EXPECT_EQ(verify(staging), 0) << fixture;
        // The check writes its own listing of the tree to krt-bxm.hash. It must equal the signed
        // file byte for byte, so the order and spacing of rows count as well as the digests.
        EXPECT_EQ(readAll(staging + "/krt-bxm.hash"), readAll(staging + "/bxm_linux64.hash")) << fixture;
    }
    EXPECT_TRUE(logged("INFO", "Verification of bxm hash has succeeded"));
}

TEST_F(ToolVerificationTest, PlantedPlainSchemeKeyIsReplacedByTheCompiledInOne)
{
    const QString staging = stage("hash-branded");
    writeAll(staging + "/VSK5.rsa", readAll(trustFixture("compsig/rogue.pem")));
    // The hash file is not signed with the planted key, so a pass is only possible once that key
    // has been replaced.
    EXPECT_EQ(verify(staging), 0);
    EXPECT_TRUE(sameAsCompiledIn(staging, "VSK5.rsa"));
}

TEST_F(ToolVerificationTest, StagedLinkNamedLikeTheLocalHashIsReplacedNotWrittenThrough)
{
    const QString staging = stage("hash-branded");
    const QString outside = m_dir.filePath("outside.txt");
    writeAll(outside, "untouched");
    // Opening this name for writing would follow the link and overwrite outside.txt. The check has
    // to remove the link first and then create a regular file.
    ASSERT_TRUE(QFile::link(outside, staging + "/krt-bxm.hash"));
    EXPECT_EQ(verify(staging), 0);
    EXPECT_EQ(readAll(outside), QByteArray("untouched"));
    EXPECT_FALSE(QFileInfo(staging + "/krt-bxm.hash").isSymLink());
}

class PlainHashFailures : public ToolVerificationTest, public ::testing::WithParamInterface<Tampering>
{};

// No key is compared afterwards, because in this scheme the key file depends on the edition.
TEST_P(PlainHashFailures, FailWithTheirReason)
{
    const Tampering& t = GetParam();
    const QString staging = stage(t.fixture);
    t.change(staging);
    EXPECT_EQ(verify(staging), 1) << t.what;
    EXPECT_TRUE(logged(t.type, t.message)) << t.what << "\n" << m_log.records().toStdString();
}

// A missing tool gives the same message as a changed one: the two listings are compared as a
// whole, so the message names no path. The last two rows fail earlier, at the signature.
INSTANTIATE_TEST_SUITE_P(
    Scheme2, PlainHashFailures,
    ::testing::Values(Tampering{"a changed tool byte", "hash-branded",
                                [](const QString& s) { flipByte(s + "/x64/zkbxm_service_x64", 7); }, "ERROR",
                                "Hash strings of BXM files in QLB did not match with the hash strings carried by KRT"},
                      Tampering{"a missing tool file", "hash-debranded",
                                [](const QString& s) { QFile::remove(s + "/gatherlogs.sh"); }, "ERROR",
                                "Hash strings of BXM files in QLB did not match with the hash strings carried by KRT"},
                      Tampering{"a changed plain hash file", "hash-branded",
                                [](const QString& s) { flipByte(s + "/bxm_linux64.hash", 5); }, "ERROR",
                                "EVP_DigestVerifyFinal failure"},
                      // The edition decides the key: a debranded build file wants the other key.
                      Tampering{"the build file of the other edition", "hash-branded",
                                [](const QString& s) { QFile::rename(s + "/zkbxm750_b12.txt", s + "/bxm800_b12.txt"); },
                                "ERROR", "EVP_DigestVerifyFinal failure"}));

// ---------------------------------------------------------------- scheme 3

TEST_F(ToolVerificationTest, ManifestSchemeTriesVersionsInNameOrder)
{
    // The tree holds build files for 741 and 750 and its tools match 750. The failure of 741 is
    // logged, the next version is tried, and one match is enough for a result of 0.
    const QString staging = stage("manifest");
    EXPECT_EQ(verify(staging), 0);
    EXPECT_TRUE(logged("ERROR", "The SHA512 verification of version=[741] has failed. BXM not verified."));
    EXPECT_TRUE(logged("INFO", "The verification of BXM Files for version=[750] has succeeded."));
    // The working output of the check must not stay behind in the staging folder.
    EXPECT_FALSE(QFileInfo::exists(staging + "/outfile.txt"));
    EXPECT_TRUE(sameAsCompiledIn(staging, "bxm741.sha512"));
    EXPECT_TRUE(sameAsCompiledIn(staging, "bxm750.sha512"));
}

TEST_F(ToolVerificationTest, ManifestSchemeFailsForAChangedToolFile)
{
    const QString staging = stage("manifest");
    flipByte(staging + "/x64/zkbxm_bin_x64", 11);
    EXPECT_EQ(verify(staging), 1);
    EXPECT_TRUE(logged("ERROR", "The SHA512 verification of version=[750] has failed. BXM not verified."));
    // The line that names the failing file must reach the log, since the message about the version
    // does not name it.
    EXPECT_TRUE(m_log.holds("x64/zkbxm_bin_x64: FAILED"));
}

TEST_F(ToolVerificationTest, StagedManifestsAreNeverTrusted)
{
    // A changed tree with a manifest of its own, under a known and an unknown version.
    const QString staging = stage("manifest");
    flipByte(staging + "/x64/zkoncfg", 3);
    // Both manifests are computed after the change, so they fit the altered tree exactly. The
    // check would pass if it read either of them as staged.
    writeAll(staging + "/bxm750.sha512", listingOf(staging, BRANDED));
    writeAll(staging + "/bxm760.sha512", listingOf(staging, BRANDED));
    writeAll(staging + "/zkbxm760_b1.txt", "build 760\n");
    EXPECT_EQ(verify(staging), 1);
    // For 750 the staged manifest is overwritten by the compiled-in one, which then disagrees with
    // the changed zkoncfg.
    EXPECT_TRUE(sameAsCompiledIn(staging, "bxm750.sha512"));
    EXPECT_TRUE(logged("ERROR", "The SHA512 file=[bxm760.sha512] could not be copied"));
    EXPECT_TRUE(logged("ERROR", "The SHA512 file=[bxm760.sha512] could not be located in stagingDirectory=["));
    // For 760 there is nothing compiled in, so the staged manifest is removed and that version has
    // nothing left to compare with.
    EXPECT_FALSE(QFileInfo::exists(staging + "/bxm760.sha512"));
}

TEST_F(ToolVerificationTest, ManifestSchemeRefusesMissingAndMalformedVersions)
{
    const QString staging = stage("manifest");
    // Without these two build files no version can be derived, and that must be a refusal rather
    // than a pass with nothing checked.
    QFile::remove(staging + "/zkbxm741_b3.txt");
    QFile::remove(staging + "/zkbxm750_b9.txt");
    EXPECT_EQ(verify(staging), 1);
    EXPECT_TRUE(logged("ERROR", "The ZKBXM version cannot be determined at stagingDirectory=["));

    // The version is the text between bxm and the underscore, here 7$(touch pwned). It must be
    // refused as a version and never reach a shell, which would create the file pwned. The second
    // name has nothing between the two marks and gives an empty version.
    writeAll(staging + "/zkbxm7$(touch pwned)_b1.txt", "build\n");
    writeAll(staging + "/zkbxm_b2.txt", "build\n");
    EXPECT_EQ(verify(staging), 1);
    EXPECT_TRUE(logged("ERROR", "The version string=[7$(touch pwned)] is not valid. verification will fail."));
    EXPECT_TRUE(logged("ERROR", "The version string is empty. verification will fail."));
    EXPECT_FALSE(QFileInfo::exists(staging + "/pwned"));
}

TEST_F(ToolVerificationTest, VersionsComeFromTheBuildFileNames)
{
    // Five names give four versions. The name zkbxm741b3.txt has no underscore, so it is logged as
    // badly formed and adds nothing. An empty version is kept in the list for the caller to
    // refuse, and zkbxm74bxm1_b1.txt is cut at its second bxm, which leaves 74.
    const QStringList versions = m_security.determineZkbxmVersion(
        {"zkbxm750_b12.txt", "bxm742_b3.txt", "zkbxm_b12.txt", "zkbxm741b3.txt", "zkbxm74bxm1_b1.txt"});
    EXPECT_EQ(versions, QStringList({"750", "742", "", "74"}));
    EXPECT_TRUE(logged("ERROR", "The ZKBXM build filename is not correctly formatted at stagingDirectory=["));
}

TEST_F(ToolVerificationTest, ChecksumIsTheStartOfTheFirstLineNamingTheFile)
{
    const QString text = "# list\nABC12 x64/Zkoncfg\ndef34 x64/zkoncfg\n\n 99 gatherlogs.sh\nlonely";
    // Names are matched regardless of case, so the Zkoncfg line comes first and wins over the
    // exact match below it. The digest is returned in the case it was written in.
    EXPECT_EQ(m_security.getChecksum(text, "x64/zkoncfg"), "ABC12");
    // The result ends at the first space. This line begins with one, so the result is empty, while
    // a line without a space is returned whole.
    EXPECT_EQ(m_security.getChecksum(text, "gatherlogs.sh"), "");
    EXPECT_EQ(m_security.getChecksum(text, "lonely"), "lonely");
    EXPECT_EQ(m_security.getChecksum(text, "x64/missing"), "");
    EXPECT_EQ(m_security.getChecksum("", "x64/zkoncfg"), "");
    // An empty name must not match the first line, although every line contains the empty string.
    EXPECT_EQ(m_security.getChecksum(text, ""), "");
}

TEST_F(ToolVerificationTest, CallersReachTheChecksThroughTheInterface)
{
    // Both calls go through one object held by its base type, so a pass must leave nothing behind
    // that lets the next tree through.
    QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    EXPECT_EQ(security->verifyZKBXMFiles(stage("aggr")), 0);
    EXPECT_EQ(security->verifyZKBXMFiles(stage("aggr-rogue")), 1);
}

} // namespace
