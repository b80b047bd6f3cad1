/*
 * Exercises the configure command's helper decisions on made-up data, with no actuator run and no
 * real adapter. Its subjects are the message id for an exit code, the verdict on gpg status lines,
 * the reading of fingerprint lists, the joining of numbered chunks, the name checks and the
 * permission to run. Tests that need an instance get one from executor(), while the key ring and
 * name checks are static calls. Files are written only in the chunk test, inside a temporary
 * directory that goes away with it.
 */
#include "cactuatorkeyring.h"
#include "cconfigurecommandexecutor.h"
#include "constants.h"
#include "settingsconstants.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The reference may only be bound and passed along: no CRISAdapter is ever constructed in the
// storage, so a test must stay on paths that do not call the adapter.
CRISAdapter& unusedAdapter()
{
    // Static storage keeps the address valid after the return, and the alignment suits any
    // ordinary type. The 64 bytes are not meant to match the size of the class.
    alignas(alignof(std::max_align_t)) static unsigned char place[64];
    return *reinterpret_cast<CRISAdapter*>(place);
}

QSharedPointer<CHIntent> parameter(const QString& name, const QString& value)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(PARAMETER_NAME_TAG, name);
    record->amm(PARAMETER_VALUE_TAG, value);
    return record;
}

// Offline with no parameters is the default, enough for tests that call one helper directly; the
// permission test varies both.
CConfigureCommandExecutor executor(QList<QSharedPointer<CHIntent>> parameters = {}, bool offline = true)
{
    return CConfigureCommandExecutor(true, true, parameters, unusedRisInterface(), unusedAdapter(), offline, false);
}

TEST(ConfigureExitCodes, EachTypeHasItsColumnAndUnlistedCodesAreIncorrect)
{
    struct Row
    {
        int code;
        const char* type;
        const char* id;
    };
    // The type is matched in any case, as "bIoS" shows, and code 3 under "other" gives the same id
    // as under STORAGE. Code 3 has a different id for BIOS, so the rows also prove that the two
    // columns are kept apart.
    const Row rows[] = {
        {16, "STORAGE", "IncorrectExitCodeForConfigure"}, // the caller takes 16 as a storage success
        {16, "BIOS", "IncorrectExitCodeForConfigure"},        {3, "bIoS", "BiosSettingFailApplySettings"},
        {3, "storage", "LssFailEstablishReadControllerNode"}, {3, "other", "LssFailEstablishReadControllerNode"},
        {5, "BIOS", "IncorrectExitCodeForConfigure"},         {101, "BIOS", "BiosSettingInternalError"},
        {201, "BIOS", "BiosWriteResultToBlobFailed"},         {173, "STORAGE", "LssUnableDeleteLogicalDrive"},
        {12, "STORAGE", "IncorrectExitCodeForConfigure"},     {0, "STORAGE", "IncorrectExitCodeForConfigure"},
        {-1, "BIOS", "IncorrectExitCodeForConfigure"},
    };
    CConfigureCommandExecutor configure = executor();
    for (const Row& row : rows)
        EXPECT_EQ(configure.mapExitCodeForConfigure(row.code, row.type).toStdString(), row.id)
            << row.code << " " << row.type;
}

// Each of the three is forty hex digits long, the length that listedFingerprints() accepts, and
// they differ so that a mix-up of signer and primary shows.
const QString kTrusted = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kSubkey = QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
const QString kOther = QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");

// The first field after VALIDSIG is the fingerprint of the key that signed and the last is that of
// its primary key. The trust decision rests on the last one.
QByteArray validsig(const QString& signer, const QString& primary)
{
    return QStringLiteral("[GNUPG:] VALIDSIG %1 2024-03-01 1709251200 0 4 0 1 8 00 %2\n").arg(signer, primary).toUtf8();
}

TEST(ActuatorSignature, OnlyAGoodSignatureOfATrustedPrimaryKeyPassesOnTheStatusLines)
{
    struct Row
    {
        const char* name;
        QByteArray status;
        bool passes;
    };
    const QByteArray good = "[GNUPG:] GOODSIG 1234 Krt test\n";
    // With B signing and A as primary the verdict is true; with A signing and C as primary it is
    // false, although A is trusted. A bad, expired or revoked status vetoes a VALIDSIG whether it
    // stands before or after it.
    const Row rows[] = {
        {"trusted VALIDSIG", good + validsig(kTrusted, kTrusted), true},
        {"a subkey's signature, the primary trusted", good + validsig(kSubkey, kTrusted), true},
        {"lower-case fingerprint", validsig(kTrusted, kTrusted.toLower()), true},
        {"an untrusted primary", good + validsig(kOther, kOther), false},
        {"a trusted subkey under an untrusted primary", validsig(kTrusted, kOther), false},
        {"GOODSIG alone", good, false},
        {"BADSIG", "[GNUPG:] BADSIG 1234 Krt test\n", false},
        {"ERRSIG beside VALIDSIG", validsig(kTrusted, kTrusted) + "[GNUPG:] ERRSIG 99 1 8 00 1709251200 9\n", false},
        {"EXPKEYSIG beside VALIDSIG", "[GNUPG:] EXPKEYSIG 1234 x\n" + validsig(kTrusted, kTrusted), false},
        {"REVKEYSIG beside VALIDSIG", "[GNUPG:] REVKEYSIG 1234 x\n" + validsig(kTrusted, kTrusted), false},
        {"EXPSIG beside VALIDSIG", "[GNUPG:] EXPSIG 1234 x\n" + validsig(kTrusted, kTrusted), false},
        {"the text outside a status line", "gpg: VALIDSIG " + kTrusted.toUtf8() + "\n", false},
        {"nothing", "", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CActuatorKeyRing::trustedVerdict(row.status, {kTrusted}), row.passes) << row.name;
}

TEST(ActuatorSignature, ListedFingerprintsAreWholeLinesOfFortyHexDigitsBesideComments)
{
    // Only the second and third lines count: a trailing comment, outer blanks and lower case are
    // accepted. ABCDEF is too short, the B line has 42 digits, and the last has text in front of
    // its digits.
    const QByteArray text = "# signers\n" + kTrusted.toLower().toUtf8() + "  # lab\n  " + kOther.toUtf8() + "\nABCDEF\n"
                            + kSubkey.toUtf8() + "00\nxx " + kSubkey.toUtf8() + "\n";
    EXPECT_EQ(CActuatorKeyRing::listedFingerprints(text), (QSet<QString>{kTrusted, kOther}));
    // An fpr line belongs to the key record before it, so the one after "sub" is passed over. The
    // result keeps the order of the primaries and is in upper case.
    const QByteArray colons = "pub:-:255:22:X:1:::-:::scSC::::::23::0:\nfpr:::::::::" + kTrusted.toUtf8()
                              + ":\nuid:::\nsub:-:255:18:Y\nfpr:::::::::" + kSubkey.toUtf8()
                              + ":\npub:-:\nfpr:::::::::" + kOther.toLower().toUtf8() + ":\n";
    EXPECT_EQ(CActuatorKeyRing::primaryFingerprints(colons), (QStringList{kTrusted, kOther}));
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The marker text keeps a file that cannot be opened apart from an empty one when contents are
// compared.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(ActuatorChunks, ChunksAreJoinedByTheirNumberAndASingleOneBecomesThePackage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QLatin1Char('/');
    QStringList chunks;
    QByteArray whole;
    // The shuffled order and the two-digit numbers matter: sorted as text, 10 would come before 2,
    // and the joined content would show it.
    for (int n : {12, 1, 10, 2, 3, 4, 5, 6, 7, 8, 9, 11}) {
        const QString path = d + QStringLiteral("biosActuatorZIP%1").arg(n);
        ASSERT_TRUE(writeFile(path, QByteArray::number(n) + ","));
        chunks.append(path);
    }
    for (int n = 1; n <= 12; ++n)
        whole += QByteArray::number(n) + ",";
    CConfigureCommandExecutor configure = executor();
    // The return value is true for failure, so EXPECT_FALSE here means that the join worked.
    EXPECT_FALSE(configure.aggregateZipFiles(QStringLiteral("bios"), d, chunks));
    EXPECT_EQ(readFile(d + BIOS_ACTUATOR_ZIP), whole);

    // A single chunk needs no particular number: 3 alone becomes the storage package.
    ASSERT_TRUE(writeFile(d + QStringLiteral("localStorageActuatorZIP3"), "only"));
    EXPECT_FALSE(
        configure.aggregateZipFiles(QStringLiteral("STORAGE"), d, {d + QStringLiteral("localStorageActuatorZIP3")}));
    EXPECT_EQ(readFile(d + LOCALSTORAGE_ACTUATOR_ZIP), QByteArray("only"));

    EXPECT_TRUE(configure.aggregateZipFiles(QStringLiteral("BIOS"), d, {})) << "no chunk";
    // An unknown type fails even though a chunk is given.
    EXPECT_TRUE(configure.aggregateZipFiles(QStringLiteral("RAID"), d, {d + QStringLiteral("biosActuatorZIP1")}));

    // A chunk that cannot be read leaves neither a partial package nor the old one.
    EXPECT_TRUE(
        configure.aggregateZipFiles(QStringLiteral("BIOS"), d, {chunks[1], d + QStringLiteral("biosActuatorZIP99")}));
    // Number 99 was never written, so this join breaks off after its first chunk, and the package
    // from the twelve-chunk join must still be there unchanged.
    EXPECT_FALSE(QFile::exists(d + BIOS_ACTUATOR_ZIP + QStringLiteral(".part")));
    EXPECT_EQ(readFile(d + BIOS_ACTUATOR_ZIP), whole) << "a failed join keeps the package it did not replace";
}

TEST(ConfigureNames, UrlsNamespacesAndPackageNamesThatMayBeUsed)
{
    for (const char* url : {"http://h/f.img", "HTTPS://H/F.IMG", "https://u:p@h/dir/cfg.Img"})
        EXPECT_TRUE(CConfigureCommandExecutor::isFloppyImageUrl(url)) << url;
    // The address has to end in .img, so a query after it is refused as well.
    for (const char* url : {"ftp://h/f.img", "https://h/f.iso", "h/f.img", "", "https://h/f.img?x"})
        EXPECT_FALSE(CConfigureCommandExecutor::isFloppyImageUrl(url)) << url;
    for (const char* name : {"tmp", "blob_ns-2"})
        EXPECT_TRUE(CConfigureCommandExecutor::isPlainBlobNamespace(name)) << name;
    // The name ending in a line break guards against a pattern closed with "$", which would also
    // match just before a final line break.
    for (const char* name : {"", "tmp --write", "a/b", "t.mp", "tmp\n"})
        EXPECT_FALSE(CConfigureCommandExecutor::isPlainBlobNamespace(name)) << name;
    // Dots are refused only where the whole name is "." or "..", so "..x" passes.
    for (const char* name : {"biosActuatorZIP", "pkg-1.zip", "..x"})
        EXPECT_TRUE(CConfigureCommandExecutor::isPlainPackageName(name)) << name;
    for (const char* name : {"", ".", "..", "a b", "a\\b", "x\n"})
        EXPECT_FALSE(CConfigureCommandExecutor::isPlainPackageName(name)) << name;
}

TEST(ConfigurePermission, OfflineOnlyAndSomeFlagFromTheParameters)
{
    struct Row
    {
        const char* name;
        QList<QSharedPointer<CHIntent>> parameters;
        bool offline;
        bool allowed;
    };
    // A STAGE parameter counts by being there, even with an empty value, while an empty
    // SERVERSETTINGS sets no flag. The online row has a valid option and is still refused.
    const Row rows[] = {
        {"online", {parameter("OPTIONS", "BIOS")}, false, false},
        {"bios", {parameter("OPTIONS", "bios")}, true, true},
        {"both in one value", {parameter("OPTIONS", "BIOS,LOCALSTORAGE")}, true, true},
        {"stage", {parameter("STAGE", "")}, true, true},
        {"no flag", {parameter("OPTIONS", "none"), parameter("SERVERSETTINGS", "")}, true, false},
        {"nothing", {}, true, false},
    };
    for (const Row& row : rows) {
        CConfigureCommandExecutor configure = executor(row.parameters, row.offline);
        EXPECT_EQ(configure.isCommandAllowed(), row.allowed) << row.name;
        // Only refused rows are executed, since the adapter behind the executor has no object that
        // could carry a real run.
        if (!row.allowed) {
            EXPECT_EQ(configure.execute(), 1) << row.name;
        }
    }
}

} // namespace
