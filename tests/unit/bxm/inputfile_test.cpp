// The tool's input file: its text by operation, edition, options, version and
// credentials, and the encrypted file, read back here with the system's
// libcrypto.
#include "adapter_fixture.h"

#include "bxmframe.h"
#include "cryptotestsupport.h"
#include "global.h"
#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QRegularExpression>

namespace {

// Registered during static initialisation, before any test runs; googletest takes ownership of the
// environment. Environments are set up in the order of registration, so this one comes before
// SystemCrypto below.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// Loads the crypto library once for the whole run. The assertion is fatal, and googletest runs no
// test after a fatal failure in an environment's SetUp.
class SystemCrypto : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_EQ(loadSystemCryptoLibrary(), 0); }
};

[[maybe_unused]] const auto* const kSystemCrypto = ::testing::AddGlobalTestEnvironment(new SystemCrypto);

const QString kTool = QStringLiteral("/stage/tool");
const QString kSource = QStringLiteral("/stage/packages");
const QString kPassword = QStringLiteral("S3cret-pw");

using Options = CZKBXMAdapter::InstallationOptions;

// Compares the whole text of each row, so a line too many, a changed order or a newline at the end
// fails just as a missing line does.
TEST(InputText, LinesFollowOperationEditionOptionsVersionAndCredentials)
{
    QTemporaryDir work;
    // Resolved, because the temporary folder may be reached through a symbolic link and the
    // debranded rows expect the resolved path in DEBUGLOGDIR.
    const QString workPath = QDir(work.path()).canonicalPath();
    // Expected for every operation but the exact word "Deploy"; even "deploy" in lower case gets
    // these lines.
    const QStringList dryRun{QStringLiteral("DRYRUN=YES"), QStringLiteral("ONFAILEDDEPENDENCY=OMITCOMPONENT"),
                             QStringLiteral("COMBINED_REPORT=YES"), QStringLiteral("REPORTDIR=/stage/tool")};
    const QStringList head{QStringLiteral("SILENT=YES"), QStringLiteral("SOURCEPATH=/stage/packages")};
    // The leading null string joins as an empty line, which sets [TARGETS] apart from the option
    // lines before it.
    const QStringList section{QString(),
                              QStringLiteral("[TARGETS]"),
                              QStringLiteral("HOST=localhost"),
                              QStringLiteral("USECURRENTCREDENTIAL=YES"),
                              QStringLiteral("VSK_USERNAME=admin"),
                              QStringLiteral("VSK_PASSWORD=S3cret-pw"),
                              QStringLiteral("[END]")};
    struct Case
    {
        const char* name;
        QString operation;
        bool debranded;
        // False points the global temporary folder at a path that does not exist; the debranded
        // row then expects the tool folder in DEBUGLOGDIR.
        bool workExists;
        Options options;
        QString version;
        QString user;
        QString password;
        QStringList lines;
    };
    const Options none;
    // The flags stand for software, firmware, rewrite and downgrade, in this order: {true, false,
    // false, true} on a deploy expects SOFTWAREONLY and DOWNGRADE. Software and firmware together
    // give FORCEALL, except in a verify, whose rows also expect neither REWRITE nor DOWNGRADE.
    const Options all{true, true, true, true};
    // clang-format off
    const Case cases[] = {
        {"stage, maker-branded 7.4", QStringLiteral("Stage"), false, true, none, QStringLiteral("7.4"), {}, {},
         head + dryRun},
        {"deploy", QStringLiteral("Deploy"), false, true, none, QStringLiteral("7.4"), {}, {}, head},
        {"verify", QStringLiteral("Verify"), false, true, none, QStringLiteral("7.4"), {}, {}, head + dryRun},
        {"operation compared exactly", QStringLiteral("deploy"), false, true, none, QString(), {}, {},
         head + dryRun},
        {"debranded deploy", QStringLiteral("Deploy"), true, true, none, QStringLiteral("7.5"), {}, {},
         QStringList{QStringLiteral("DEBUGLOGDIR=") + workPath} + head},
        {"debranded without the work folder", QStringLiteral("Stage"), true, false, none, QStringLiteral("7.5"), {},
         {}, QStringList{QStringLiteral("DEBUGLOGDIR=/stage/tool")} + head + dryRun},
        {"verify, firmware and software", QStringLiteral("Verify"), false, true, all, QString(), {}, {},
         head + dryRun},
        {"verify, firmware", QStringLiteral("Verify"), false, true, Options{false, true, true, true}, QString(), {},
         {}, head + dryRun + QStringList{QStringLiteral("ROMONLY=YES")}},
        {"verify, software", QStringLiteral("Verify"), false, true, Options{true, false, false, false}, QString(), {},
         {}, head + dryRun + QStringList{QStringLiteral("SOFTWAREONLY=YES")}},
        {"stage, firmware and software", QStringLiteral("Stage"), false, true, Options{true, true, false, false},
         QString(), {}, {}, head + dryRun + QStringList{QStringLiteral("FORCEALL=YES")}},
        {"stage, firmware and rewrite", QStringLiteral("Stage"), false, true, Options{false, true, true, false},
         QString(), {}, {}, head + dryRun + QStringList{QStringLiteral("ROMONLY=YES"), QStringLiteral("REWRITE=YES")}},
        {"deploy, all four", QStringLiteral("Deploy"), false, true, all, QString(), {}, {},
         head + QStringList{QStringLiteral("FORCEALL=YES"), QStringLiteral("REWRITE=YES"), QStringLiteral("DOWNGRADE=YES")}},
        {"deploy, software and downgrade", QStringLiteral("Deploy"), false, true, Options{true, false, false, true},
         QString(), {}, {}, head + QStringList{QStringLiteral("SOFTWAREONLY=YES"), QStringLiteral("DOWNGRADE=YES")}},
        {"credentials at 8.0", QStringLiteral("Deploy"), false, true, none, QStringLiteral("8.0"),
         QStringLiteral("admin"), kPassword, head},
        {"credentials at 8.1, empty password", QStringLiteral("Deploy"), false, true, none, QStringLiteral("8.1"),
         QStringLiteral("admin"), QString(), head},
        {"credentials at 8.1, empty user", QStringLiteral("Deploy"), false, true, none, QStringLiteral("8.1"),
         QString(), kPassword, head},
        {"credentials at 8.1", QStringLiteral("Deploy"), false, true, none, QStringLiteral("8.1"),
         QStringLiteral("admin"), kPassword, head + section},
        {"credentials at 8.10", QStringLiteral("Stage"), false, true, Options{false, false, false, true},
         QStringLiteral("8.10"), QStringLiteral("admin"), kPassword,
         head + dryRun + QStringList{QStringLiteral("DOWNGRADE=YES")} + section},
        {"credentials with a one-part version", QStringLiteral("Deploy"), false, true, none, QString(),
         QStringLiteral("admin"), kPassword, head},
        {"debranded 8.1 deploy", QStringLiteral("Deploy"), true, true, none, QStringLiteral("8.1"),
         QStringLiteral("admin"), kPassword,
         QStringList{QStringLiteral("DEBUGLOGDIR=") + workPath} + head + section},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGlobal::g_tmpDir = QDir(c.workExists ? work.path() : work.path() + QStringLiteral("/missing"));
        LogRecordCapture log(true);
        const QString text = CZKBXMAdapter::composeInputText(c.operation, c.debranded, kTool, kSource, c.options,
                                                             c.version, c.user, c.password);
        EXPECT_EQ(text, c.lines.join(QLatin1Char('\n')));
        // Of the expected lines only the credentials section holds [END], so its presence tells
        // whether the message is due. This also proves that 8.10 counts as later than 8.1 and not
        // as 8.1 cut short or as 8.0.
        EXPECT_EQ(log.anyContains(QStringLiteral(
                      "Additional information required by BXM to run in Vsk High Security Mode is added")),
                  c.lines.contains(QStringLiteral("[END]")));
        // Checked in every row, also in those whose text carries the password in clear.
        EXPECT_FALSE(log.anyContains(kPassword));
        if (c.debranded) {
            // For the missing folder the message is expected with an empty path, since
            // canonicalPath() returns an empty string for a folder that does not exist.
            EXPECT_TRUE(log.anyContains(
                QStringLiteral("Path for bxm debug log directory: %1").arg(c.workExists ? workPath : QString())));
            EXPECT_EQ(log.anyContains(QStringLiteral("TEMP path is empty passing /stage/tool as debuglogdir")),
                      !c.workExists);
        }
    }
    // The global outlives this test, while the folder it names is removed when work goes out of
    // scope.
    CGlobal::g_tmpDir = QDir();
}

// Reads the files back through bxmframe, so an error in the product's own encryption cannot cancel
// itself out in its decryption.
class EncryptedInputFile : public bxmtest::AdapterTest
{
protected:
    // What the file decrypts to with the key, frame included.
    std::string decrypted(const QString& path, const QString& key)
    {
        // A helper that returns a value cannot use the ASSERT macros; on failure the bytes stay
        // empty and the caller's comparisons fail as well.
        std::string bytes;
        EXPECT_TRUE(bxmframe::decryptBlocks(bxmtest::readFile(path).toStdString(), key.toStdString(), bytes));
        return bytes;
    }
};

// Each row writes the same path again, so a shorter file also follows a longer one: 64 digits
// after 96, then 32 after 64.
TEST_F(EncryptedInputFile, HoldsTheFramedLatin1TextAsHexUnderTheKey)
{
    struct Case
    {
        const char* name;
        QString text;
        // One byte for each character: the accented letter is the single byte 0xe9, which makes 17
        // bytes and a pad of 15, where UTF-8 would make 18 and 14. A character Latin-1 lacks
        // becomes a question mark.
        std::string plain; // the text's bytes in the file
        // Twice the sum of lead block, text and pad: 20 bytes give 2 * (16 + 20 + 12) = 96, and
        // the empty text leaves the lead block alone, 32 digits.
        int hexDigits;
        int pad;
    };
    const std::string thirtyTwo = "SILENT=YES\nSOURCEPATH=/stage/ab1";
    const std::string twenty = "SILENT=YES\nSOURCE=12";
    const Case cases[] = {
        {"32 bytes", QString::fromStdString(thirtyTwo), thirtyTwo, 96, 0},
        {"20 bytes", QString::fromStdString(twenty), twenty, 96, 12},
        {"16 bytes", QStringLiteral("0123456789abcdef"), "0123456789abcdef", 64, 0},
        {"empty", QString(), "", 32, 0},
        {"Latin-1 kept", QString::fromUtf8("SOURCEPATH=/caf\xc3\xa9s"), "SOURCEPATH=/caf\xe9s", 96, 15},
        {"outside Latin-1", QString::fromUtf8("VSK_PASSWORD=5\xe2\x82\xac"), "VSK_PASSWORD=5?", 64, 1},
    };
    CZKBXMAdapter& a = adapter(true);
    const QString path = staging() + QStringLiteral("/deployinputfile.txt");
    // A longer file stands there first: it is truncated.
    ASSERT_TRUE(bxmtest::writeFile(path, QByteArray(500, 'f')));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString key;
        LogRecordCapture log(true);
        ASSERT_EQ(a.createEncryptedInputFile(c.text, path, key), 0);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch()) << key.toStdString();
        const QByteArray content = bxmtest::readFile(path);
        // The 500 letters written beforehand are hexadecimal digits themselves, so remains of them
        // would pass the pattern below; the size is what shows the truncation.
        EXPECT_EQ(content.size(), c.hexDigits);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(QString::fromLatin1(content)).hasMatch());
        const std::string bytes = decrypted(path, key);
        EXPECT_EQ(bytes.substr(0, 16), std::string(16, static_cast<char>(c.pad)));
        // Runs to the end of the buffer, so bytes after the pad would fail too.
        EXPECT_EQ(bytes.substr(16 + c.plain.size()), std::string(static_cast<size_t>(c.pad), static_cast<char>(c.pad)));
        std::string plain;
        EXPECT_TRUE(bxmframe::unframe(bytes, plain));
        EXPECT_EQ(plain, c.plain);
        EXPECT_FALSE(log.anyContains(key));
        // Every string contains the empty one, so for the empty row the check would fail on any
        // logged line.
        if (!c.text.isEmpty()) {
            EXPECT_FALSE(log.anyContains(c.text));
        }
    }
}

// The zero vector makes equal text under an equal key encrypt to equal bytes, so the two files can
// differ only if the keys do.
TEST_F(EncryptedInputFile, EveryFileHasAKeyOfItsOwn)
{
    CZKBXMAdapter& a = adapter(false);
    const QString first = staging() + QStringLiteral("/one.txt");
    const QString second = staging() + QStringLiteral("/two.txt");
    const QString text = QStringLiteral("SILENT=YES\nSOURCEPATH=/same");
    QString key1;
    QString key2;
    ASSERT_EQ(a.createEncryptedInputFile(text, first, key1), 0);
    ASSERT_EQ(a.createEncryptedInputFile(text, second, key2), 0);
    EXPECT_NE(key1, key2);
    EXPECT_NE(bxmtest::readFile(first), bxmtest::readFile(second));
    std::string plain;
    EXPECT_TRUE(bxmframe::unframe(decrypted(second, key2), plain));
    EXPECT_EQ(plain, text.toStdString());
    std::string wrong;
    // Decrypting under the wrong key still succeeds, because without padding any whole blocks
    // decrypt to something; only the frame can tell.
    ASSERT_TRUE(bxmframe::decryptBlocks(bxmtest::readFile(second).toStdString(), key1.toStdString(), wrong));
    // Noise might look framed by chance, so the text is compared too. The order matters: unframe
    // leaves plain alone when it fails, and plain still holds the right text from above.
    EXPECT_FALSE(bxmframe::unframe(wrong, plain) && plain == text.toStdString());
}

TEST_F(EncryptedInputFile, AFileThatCannotBeWrittenLeavesNoKey)
{
    CZKBXMAdapter& a = adapter(false);
    // A value that is neither empty nor a key, so both clearing it and storing a fresh key would
    // show. The write fails because the folder "none" does not exist.
    QString key = QStringLiteral("untouched");
    LogRecordCapture log;
    EXPECT_EQ(a.createEncryptedInputFile(QStringLiteral("SILENT=YES"), staging() + QStringLiteral("/none/in.txt"), key),
              1);
    EXPECT_EQ(key, QStringLiteral("untouched"));
    EXPECT_TRUE(log.messages(QStringLiteral("ERROR"))
                    .contains(QStringLiteral("Failed to create the encrypted BXM input file")));
}

} // namespace
