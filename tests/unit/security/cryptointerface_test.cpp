#include "ccryptointerfacelinux.h"
#include "cryptotestsupport.h"
#include "logcapture.h"
#include "global.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>
#include <type_traits>

static_assert(std::has_virtual_destructor<CCryptoInterface>::value, "owners delete through the interface");

namespace {

const CCryptoInterface::cryptokeytypes SESSION = CCryptoInterface::SESSION_KEY;
const CCryptoInterface::cryptokeytypes PASS = CCryptoInterface::PASS_PHRASE;

QString exported(CCryptoInterface& crypto, CCryptoInterface::cryptokeytypes type, bool wrap = false)
{
    QString out = "<failed>";
    crypto.exportKey(type, out, wrap);
    return out;
}

bool isLowerHex(const QString& text, int digits)
{
    return text.size() == digits && QRegularExpression("^[0-9a-f]*$").match(text).hasMatch();
}

mode_t fileMode(const QString& path)
{
    struct stat info = {};
    stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST(CryptoInterface, GeneratesLowerHexKeysOfTheKeySize)
{
    CCryptoInterfaceLinux wide;
    CCryptoInterfaceLinux narrow(16);
    ASSERT_EQ(wide.generateKey(SESSION), 0);
    ASSERT_EQ(wide.generateKey(PASS), 0);
    ASSERT_EQ(narrow.generateKey(SESSION), 0);
    EXPECT_TRUE(isLowerHex(exported(wide, SESSION), 64));
    EXPECT_TRUE(isLowerHex(exported(wide, PASS), 64));
    EXPECT_TRUE(isLowerHex(exported(narrow, SESSION), 32));
    EXPECT_NE(exported(wide, SESSION), exported(wide, PASS));

    const QString before = exported(wide, SESSION);
    LogCapture log;
    EXPECT_EQ(wide.generateKey(static_cast<CCryptoInterface::cryptokeytypes>(2)), 1);
    EXPECT_EQ(exported(wide, SESSION), before);
    EXPECT_TRUE(log.has("ERROR", "Key generation of an unknown type [2] is requested"));
    EXPECT_TRUE(log.has("ERROR", "Failed to generate key"));
}

TEST(CryptoInterface, WrapAndUnwrapRoundTripWhateverTheLastByte)
{
    CCryptoInterfaceLinux maker;
    ASSERT_EQ(maker.generateKey(PASS), 0);
    const QString passPhrase = exported(maker, PASS, true);
    EXPECT_EQ(passPhrase, exported(maker, PASS));
    const char* const lastBytes[] = {"00", "01", "05", "1f", "20", "7f", "80", "ff"};
    for (const char* last : lastBytes) {
        const QString key = QString("5a").repeated(31) + last;
        ASSERT_EQ(maker.importKey(SESSION, key, false), 0);
        QString wrapped;
        ASSERT_EQ(maker.exportKey(SESSION, wrapped, true), 0);
        EXPECT_TRUE(isLowerHex(wrapped, 64));

        CCryptoInterfaceLinux reader;
        ASSERT_EQ(reader.importKey(PASS, passPhrase, false), 0);
        ASSERT_EQ(reader.importKey(SESSION, wrapped, true), 0);
        EXPECT_EQ(exported(reader, SESSION), key) << last;
    }
}

TEST(CryptoInterface, FailedUnwrapLeavesTheSessionKey)
{
    CCryptoInterfaceLinux crypto;
    ASSERT_EQ(crypto.generateKey(PASS), 0);
    ASSERT_EQ(crypto.generateKey(SESSION), 0);
    const QString key = exported(crypto, SESSION);
    const QString wrapped = exported(crypto, SESSION, true);
    const QString bad[] = {wrapped.left(62), wrapped + "00", ""};
    for (const QString& text : bad) {
        LogCapture log;
        EXPECT_EQ(crypto.importKey(SESSION, text, true), 1) << text.toStdString();
        EXPECT_EQ(exported(crypto, SESSION), key);
        EXPECT_TRUE(log.has("ERROR", "Failed to decrypt the session key"));
    }
}

TEST(CryptoInterface, UnknownTypesAndKeySizesAreRefused)
{
    const auto unknown = static_cast<CCryptoInterface::cryptokeytypes>(5);
    CCryptoInterfaceLinux crypto;
    QString out = "unchanged";
    LogCapture log;
    EXPECT_EQ(crypto.importKey(unknown, "00", false), 1);
    EXPECT_EQ(crypto.exportKey(unknown, out, false), 1);
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(log.has("ERROR", "Import operation of an unknown type [5] is requested"));
    EXPECT_TRUE(log.has("ERROR", "Export operation of an unknown type [5] is requested"));

    CCryptoInterfaceLinux odd(24);
    ASSERT_EQ(odd.generateKey(SESSION), 0);
    EXPECT_TRUE(isLowerHex(exported(odd, SESSION), 48));
    EXPECT_EQ(odd.encrypt("text", out), 1);
    EXPECT_TRUE(log.has("ERROR", "Key Size [24] is not supported"));
    EXPECT_EQ(odd.decrypt("00", out), 1);
    EXPECT_EQ(out, "unchanged");
}

TEST(CryptoInterface, EncryptsByKeySize)
{
    // The update-manager tool's input file: AES-128 text form.
    CCryptoInterfaceLinux narrow(16);
    ASSERT_EQ(narrow.importKey(SESSION, "000102030405060708090a0b0c0d0e0f", false), 0);
    QString out;
    ASSERT_EQ(narrow.encrypt("hello", out), 0);
    EXPECT_EQ(out, "79f8cc240182dd7f2d89f7e778b7ee30441899ab6a4dd51ede3ed4e2752b45e7");

    std::unique_ptr<CCryptoInterface> wide(new CCryptoInterfaceLinux());
    ASSERT_EQ(wide->generateKey(SESSION), 0);
    EXPECT_EQ(wide->destroyKey(), 0);
    const QString password = QString::fromUtf8("s3cr\xc3\xa9t password of some length, over 32 bytes");
    QString cipher;
    QString back;
    ASSERT_EQ(wide->encrypt(password, cipher), 0);
    ASSERT_EQ(wide->decrypt(cipher, back), 0);
    EXPECT_EQ(back, password);
}

TEST(CryptoInterface, EncryptWithoutKeyFails)
{
    CCryptoInterfaceLinux crypto;
    QString out = "unchanged";
    LogCapture log;
    EXPECT_EQ(crypto.encrypt("text", out), 1);
    EXPECT_EQ(crypto.exportKey(SESSION, out, true), 1);
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(log.has("ERROR", "Failed to encrypt the session key"));
}

// Keys, pass phrases and passwords stay out of the log, on success and on
// failure alike.
TEST(CryptoInterface, LogsNoSecret)
{
    LogCapture log;
    CCryptoInterfaceLinux crypto;
    ASSERT_EQ(crypto.generateKey(PASS), 0);
    ASSERT_EQ(crypto.generateKey(SESSION), 0);
    const QString password = "hunter2-password";
    QString cipher;
    QString back;
    QString wrapped;
    ASSERT_EQ(crypto.encrypt(password, cipher), 0);
    ASSERT_EQ(crypto.decrypt(cipher, back), 0);
    ASSERT_EQ(crypto.exportKey(SESSION, wrapped, true), 0);
    EXPECT_EQ(crypto.importKey(SESSION, wrapped.left(62), true), 1);
    EXPECT_EQ(crypto.decrypt(cipher.left(62), back), 1);
    EXPECT_EQ(crypto.encrypt(QString(31, 'x') + QChar(0x03), cipher), 1);
    CCryptoInterfaceLinux narrow(16);
    ASSERT_EQ(narrow.generateKey(SESSION), 0);
    ASSERT_EQ(narrow.encrypt(password, cipher), 0);

    const QString records = log.records();
    EXPECT_FALSE(records.isEmpty());
    const QString secrets[] = {password, exported(crypto, PASS), exported(crypto, SESSION), exported(narrow, SESSION)};
    for (const QString& secret : secrets)
        EXPECT_FALSE(records.contains(secret, Qt::CaseInsensitive));
}

// The stored credentials' road: the key file written by one process is
// read by a fresh one.
TEST(CryptoKeyFile, WrittenOwnerOnlyAndReadByAFreshProcess)
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("krt_aes");
    QFile old(keyFile);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    chmod(QFile::encodeName(keyFile).constData(), 0644);

    CCryptoInterfaceLinux writer;
    ASSERT_EQ(writer.generateKey(PASS), 0);
    ASSERT_EQ(writer.generateKey(SESSION), 0);
    const QString password = QString::fromUtf8("M\xc3\xbcller-pass");
    QString cipher;
    ASSERT_EQ(writer.encrypt(password, cipher), 0);
    ASSERT_TRUE(CGlobal::writeSecretFile(keyFile, exported(writer, SESSION, true).toLatin1()));
    EXPECT_EQ(fileMode(keyFile), static_cast<mode_t>(0600));

    QProcess reader;
    reader.start(KRT_KEYFILE_READER, QStringList() << keyFile);
    ASSERT_TRUE(reader.waitForStarted());
    reader.write((exported(writer, PASS) + "\n" + cipher + "\n").toLatin1());
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished());
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().constData();
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), password);
}

TEST(CryptoKeyFile, ALinkAtTheNameIsRefusedAndItsTargetKept)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("kept");
    other.close();
    chmod(QFile::encodeName(target).constData(), 0644);
    const QString keyFile = dir.filePath("krt_aes");
    ASSERT_TRUE(QFile::link(target, keyFile));

    EXPECT_FALSE(CGlobal::writeSecretFile(keyFile, "secret"));
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("kept"));
    EXPECT_EQ(fileMode(target), static_cast<mode_t>(0644));
}
