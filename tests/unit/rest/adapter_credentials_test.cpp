// CRISAdapter's credentials: the stored record, the pass phrase and the key
// file, across runs (a new adapter on the same work directory is the next
// run), with the client's login scripted.
#include "crisadapter.h"

#include "chintent.h"
#include "cpooledquery.h"
#include "cryptotestsupport.h"
#include "fake_local_transport.h"
#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

const QString kUser = QStringLiteral("operator");
const QString kPassword = QStringLiteral("Cred-Pa55:w\u00f6rd");

struct Stored
{
    bool found = false;
    QString passphrase;
    QString username;
    QString password;
};

class AdapterCredentials : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(loadSystemCryptoLibrary(), 0); }

    void SetUp() override
    {
        fake::server().reset();
        ASSERT_TRUE(m_work.isValid());
        CGlobal::g_engineTmpDir = QDir(m_work.path());
        ASSERT_FALSE(CGlobal::setDatabase());
    }

    static std::unique_ptr<CRISAdapter> nextRun()
    {
        return std::make_unique<CRISAdapter>(QStringLiteral("/opt/krt/bin"), false, true);
    }

    static Stored stored()
    {
        Stored s;
        bool ok = false;
        QSharedPointer<CHIntent> record = CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok,
                                                            QStringLiteral("vskname"), QStringLiteral("localvsk"));
        if (record.isNull())
            return s;
        s.found = true;
        s.passphrase = record->gs(QStringLiteral("passphrase"), ok);
        s.username = record->gs(QStringLiteral("username"), ok);
        s.password = record->gs(QStringLiteral("password"), ok);
        return s;
    }

    QString keyFile() const { return QDir(m_work.path()).canonicalPath() + QStringLiteral("/2_3_6_0//krt_aes"); }
    QByteArray keyFileText() const
    {
        QFile file(keyFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static std::pair<QString, QString> held(CRISAdapter& a)
    {
        QString user;
        QString password;
        a.getVskCredentials(user, password);
        return {user, password};
    }

    // Whether the scripted service saw a session login of USER.
    static bool sawLoginOf(const QString& user)
    {
        for (const std::string& request : fake::server().requests) {
            if (request.rfind("POST /redfish/v1/SessionService/Sessions/ ", 0) == 0
                && request.find("\"UserName\":\"" + user.toStdString() + "\"") != std::string::npos)
                return true;
        }
        return false;
    }

    QTemporaryDir m_work;
};

TEST_F(AdapterCredentials, SavedCredentialsAreReadByTheNextRunAndNoKeyReachesTheLog)
{
    LogRecordCapture log(true);
    {
        auto first = nextRun();
        ASSERT_EQ(first->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
        EXPECT_TRUE(sawLoginOf(kUser));
        EXPECT_EQ(first->lastVskLoginResult(), 0);
    }
    struct stat info = {};
    ASSERT_EQ(::stat(keyFile().toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const Stored s = stored();
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.username, kUser);
    EXPECT_FALSE(s.passphrase.isEmpty());
    EXPECT_FALSE(s.password.isEmpty());
    EXPECT_NE(s.password, kPassword);

    fake::server().reset();
    auto second = nextRun();
    EXPECT_EQ(held(*second), std::make_pair(QString(), QString()));
    ASSERT_EQ(second->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*second), std::make_pair(kUser, kPassword));
    ASSERT_NE(second->redfishLib(), nullptr);
    EXPECT_TRUE(sawLoginOf(kUser));
    // A second read changes nothing.
    EXPECT_EQ(second->readVskCredentials(), RC_FAILURE);
    EXPECT_EQ(held(*second), std::make_pair(kUser, kPassword));

    QString sessionKey;
    ASSERT_TRUE(CGlobal::decryptAES256(QString::fromLatin1(keyFileText()), s.passphrase, sessionKey, true));
    for (const QString& secret : {kPassword, s.passphrase, QString::fromLatin1(keyFileText()), sessionKey, s.password})
        EXPECT_FALSE(log.anyContains(secret)) << secret.left(12).toStdString();
    EXPECT_TRUE(log.messages("DEBUG").contains(QStringLiteral("Store AES key in file")));
}

TEST_F(AdapterCredentials, SavingAfterAReadMakesNewKeysWhileAFreshRunKeepsThem)
{
    ASSERT_EQ(nextRun()->saveVskCredentials(kUser, QStringLiteral("pw-1")), RC_SUCCESS);
    const QByteArray key1 = keyFileText();
    const Stored s1 = stored();

    auto reader = nextRun();
    ASSERT_EQ(reader->readVskCredentials(), RC_SUCCESS);
    ASSERT_EQ(reader->saveVskCredentials(kUser, QStringLiteral("pw-2")), RC_SUCCESS);
    const QByteArray key2 = keyFileText();
    const Stored s2 = stored();
    EXPECT_NE(key2, key1);
    EXPECT_NE(s2.passphrase, s1.passphrase);
    EXPECT_NE(s2.password, s1.password);

    // Keys not loaded yet: the stored ones encrypt the new password.
    ASSERT_EQ(nextRun()->saveVskCredentials(kUser, QStringLiteral("pw-3")), RC_SUCCESS);
    EXPECT_EQ(keyFileText(), key2);
    EXPECT_EQ(stored().passphrase, s2.passphrase);

    auto last = nextRun();
    ASSERT_EQ(last->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*last), std::make_pair(kUser, QStringLiteral("pw-3")));
}

// New keys are made when the adapter holds keys already; the record write
// that should follow the key file fails. The previous pair stays usable, and
// nothing of the new one is left.
TEST_F(AdapterCredentials, ARecordWriteThatFailsAfterNewKeysLeavesThePreviousCredentialsWorking)
{
    auto a = nextRun();
    ASSERT_EQ(a->saveVskCredentials(kUser, QStringLiteral("pw-1")), RC_SUCCESS);
    const QByteArray key1 = keyFileText();
    const Stored s1 = stored();
    {
        CPooledQuery refuse(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON CKRTVskDetails "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ASSERT_TRUE(refuse.run(QStringLiteral("trigger")));
    }
    LogRecordCapture log;
    EXPECT_EQ(a->saveVskCredentials(kUser, QStringLiteral("pw-2")), RC_FAILURE);
    EXPECT_TRUE(log.messages("ERROR").contains(QStringLiteral("Failed to update Vsk credentials to DB")));
    EXPECT_EQ(keyFileText(), key1);
    EXPECT_EQ(stored().passphrase, s1.passphrase);
    EXPECT_FALSE(QFileInfo::exists(keyFile() + QStringLiteral(".new")));
    {
        CPooledQuery allow(QStringLiteral("DROP TRIGGER refuse_update"));
        ASSERT_TRUE(allow.run(QStringLiteral("trigger")));
    }
    auto next = nextRun();
    ASSERT_EQ(next->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*next), std::make_pair(kUser, QStringLiteral("pw-1")));
    // The same process reads the stored pair again too.
    ASSERT_EQ(a->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*a), std::make_pair(kUser, QStringLiteral("pw-1")));
}

TEST_F(AdapterCredentials, AKeyFileWithoutRecordGetsFreshKeys)
{
    auto first = nextRun();
    ASSERT_EQ(first->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    const QByteArray key1 = keyFileText();
    ASSERT_EQ(first->removeVskCredentialsFromDB(), RC_SUCCESS);
    ASSERT_TRUE(QFileInfo::exists(keyFile()));

    auto second = nextRun();
    EXPECT_EQ(second->readVskCredentials(), RC_FAILURE);
    ASSERT_EQ(nextRun()->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    EXPECT_NE(keyFileText(), key1);
    auto third = nextRun();
    ASSERT_EQ(third->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*third), std::make_pair(kUser, kPassword));
}

TEST_F(AdapterCredentials, AnEmptyUserNameIsNeverStored)
{
    auto a = nextRun();
    ASSERT_EQ(a->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    ASSERT_EQ(a->saveVskCredentials(QString(), QStringLiteral("pw-2")), RC_SUCCESS);
    EXPECT_EQ(stored().username, kUser);
    auto next = nextRun();
    ASSERT_EQ(next->readVskCredentials(), RC_SUCCESS);
    EXPECT_EQ(held(*next), std::make_pair(kUser, QStringLiteral("pw-2")));
}

TEST_F(AdapterCredentials, RemovedCredentialsAreGoneForTheNextRunOnly)
{
    auto a = nextRun();
    ASSERT_EQ(a->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    ASSERT_EQ(a->removeVskCredentials(), RC_SUCCESS);
    EXPECT_FALSE(QFileInfo::exists(keyFile()));
    EXPECT_FALSE(stored().found);
    EXPECT_EQ(held(*a), std::make_pair(kUser, kPassword));

    LogRecordCapture log;
    auto next = nextRun();
    EXPECT_EQ(next->readVskCredentials(), RC_FAILURE);
    EXPECT_EQ(next->redfishLib(), nullptr);
    EXPECT_EQ(next->removeVskCredentials(), RC_FAILURE);
    EXPECT_TRUE(log.messages("INFO").contains(QStringLiteral("DB does not contain Vsk credentails, doing nothing")));
}

struct DamagedKeyCase
{
    const char* name;
    bool (*damage)(const QString& keyFile);
    bool saveWorks; // whether a save still succeeds afterwards
};

bool replaceWith(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

TEST_F(AdapterCredentials, AKeyFileThatCannotBeReadOrUnwrappedFailsTheLoad)
{
    const DamagedKeyCase cases[] = {
        {"garbled", [](const QString& path) { return replaceWith(path, "not a key"); }, true},
        {"empty", [](const QString& path) { return replaceWith(path, QByteArray()); }, true},
        {"a folder", [](const QString& path) { return QFile::remove(path) && QDir().mkdir(path); }, false},
    };
    for (const DamagedKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(keyFile()).removeRecursively();
        ASSERT_EQ(nextRun()->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
        ASSERT_TRUE(c.damage(keyFile()));

        auto reader = nextRun();
        EXPECT_EQ(reader->loadKeysAndCredentials(true), RC_FAILURE);
        EXPECT_EQ(held(*reader), std::make_pair(QString(), QString()));
        EXPECT_EQ(reader->redfishLib(), nullptr);

        LogRecordCapture log;
        auto saver = nextRun();
        if (c.saveWorks) {
            ASSERT_EQ(saver->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
            auto next = nextRun();
            ASSERT_EQ(next->readVskCredentials(), RC_SUCCESS);
            EXPECT_EQ(held(*next), std::make_pair(kUser, kPassword));
        } else {
            EXPECT_EQ(saver->saveVskCredentials(kUser, kPassword), RC_FAILURE);
            EXPECT_TRUE(log.messages("ERROR").contains(QStringLiteral("Failed to write AES key to file")));
        }
    }
}

TEST_F(AdapterCredentials, APasswordThatDoesNotDecryptStillHandsOverTheUserName)
{
    ASSERT_EQ(nextRun()->saveVskCredentials(kUser, kPassword), RC_SUCCESS);
    bool ok = false;
    QSharedPointer<CHIntent> record =
        CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok, QStringLiteral("vskname"), QStringLiteral("localvsk"));
    ASSERT_FALSE(record.isNull());
    record->amm(QStringLiteral("password"), QStringLiteral("00ff"));
    ASSERT_TRUE(record->update(true));

    LogRecordCapture log;
    fake::server().reset();
    auto reader = nextRun();
    EXPECT_EQ(reader->readVskCredentials(), RC_SUCCESS);
    EXPECT_TRUE(log.messages("ERROR").contains(QStringLiteral("Unable to decrypt vsk credentials")));
    EXPECT_EQ(held(*reader).first, kUser);
    EXPECT_NE(held(*reader).second, kPassword);
}

} // namespace
