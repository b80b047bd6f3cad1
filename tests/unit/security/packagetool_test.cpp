// Reading rpm's answers, and the compiled-in package-signing keys.
#include "cknownkeys.h"
#include "cpackagetool.h"
#include "ctrustmaterial.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case is one line of four fields split by a bar. A field of (none) gives no id, ids come out
// in field order, and a line break at the end does not stick to the last one. An empty line gives
// an empty list.
TEST(PackageTool, KeyIdsComeOnlyFromSignatureTags)
{
    const struct
    {
        const char* line;
        QStringList ids;
    } cases[] = {
        {"(none)|(none)|(none)|(none)", {}},
        {"RSA/SHA512, Fri Mar  1 00:00:00 2024, Key ID 3b7e8f96687c1e1e|(none)|(none)|(none)", {"3b7e8f96687c1e1e"}},
        {"(none)|DSA/SHA256, Fri Mar  1 00:00:00 2024, Key ID ce7bde2922c5ac13|(none)|(none)\n", {"ce7bde2922c5ac13"}},
        {"RSA/SHA256, Mon, Key ID aaaa1111bbbb2222|(none)|RSA/SHA1, Mon, Key ID cccc3333dddd4444|(none)",
         {"aaaa1111bbbb2222", "cccc3333dddd4444"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPackageTool::signatureKeyIds(c.line), c.ids) << c.line;
}

TEST(PackageTool, ListingLinesAreFilteredAsPlainText)
{
    // The filter tells upper from lower case, so the id must be given in the lower case that the
    // package names use.
    const QByteArray listing = "gpg-pubkey-687c1e1e-65935200\ngpg-pubkey-22c5ac13-65920080\nfoo.bar-1\n";
    EXPECT_EQ(CPackageTool::linesContaining(listing, "687c1e1e"), QStringList("gpg-pubkey-687c1e1e-65935200"));
    EXPECT_EQ(CPackageTool::linesContaining(listing, "687C1E1E"), QStringList());
    // No pattern: a dot is a dot.
    EXPECT_EQ(CPackageTool::linesContaining(listing, "1e.6"), QStringList());
    // Characters special to a shell count as plain text too, and simply match nothing.
    EXPECT_EQ(CPackageTool::linesContaining(listing, "$(x)"), QStringList());
    // By plain text rules every line contains the empty string, yet an empty needle must select no
    // line rather than the whole listing.
    EXPECT_EQ(CPackageTool::linesContaining(listing, ""), QStringList());
}

TEST(PackageTool, OutputIsCollapsedUpToItsFirstZeroByte)
{
    // The length 30 counts the 29 characters of the literal and its closing zero. Without it
    // QByteArray would stop at the inner zero byte and the tail would never reach collapse().
    EXPECT_EQ(CPackageTool::collapse(QByteArray("  a.rpm:\n  digests\t OK \n\0tail", 30)), "a.rpm: digests OK");
}

TEST(KnownKeys, FourKeysCompiledInUnderTheirIds)
{
#ifdef KRT_FOREIGN_PACKAGE_KEYS
    GTEST_SKIP() << "compiled-in package keys are not the test set";
#endif
    ASSERT_EQ(CKnownKeys::keys().size(), 4);
    QFile table(KRT_SOURCE_DIR "/tests/fixtures/components/keys/ids.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // Rows are matched to keys by position, so ids.txt must keep the order of keys().
    const QStringList rows = QString::fromLatin1(table.readAll()).split('\n', Qt::SkipEmptyParts);
    QTemporaryDir dir;
    for (int i = 0; i < 4; ++i) {
        const CKnownKeys::Key& key = CKnownKeys::keys().at(i);
        // name, long id, ID, creation time
        const QStringList row = rows.at(i).split(' ');
        EXPECT_EQ(key.id, row.at(2));
        EXPECT_EQ(key.created, row.at(3));
        // The id keeps the table's case in key.id but is lower case in the package name.
        EXPECT_EQ(CKnownKeys::packageName(key), "gpg-pubkey-" + row.at(2).toLower() + "-" + row.at(3));
        // The release 0000abcd is not the key's creation time: the pattern must find the id under
        // another release, and inside a longer line.
        EXPECT_TRUE(QRegularExpression(CKnownKeys::installedPattern(key))
                        .match("x gpg-pubkey-" + row.at(2).toLower() + "-0000abcd y")
                        .hasMatch());
        ASSERT_TRUE(CTrustMaterial::placeInDirectory(CKnownKeys::resourceName(key), dir.path()));
        QFile placed(dir.filePath(key.id + ".pub"));
        QFile source(KRT_SOURCE_DIR "/resources/rizered/" + key.id + ".pub");
        ASSERT_TRUE(placed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        EXPECT_EQ(placed.readAll(), source.readAll());
    }
}

} // namespace
