/*
 * Checks that the single stored credential is found, rewritten in place and removed, also when
 * another process does the writing. The test process saves and looks up through the CHIntent
 * classes, while peer() starts a separate program on the same database file and returns what it
 * prints. Each side must therefore see what the other has committed, and the row id has to stay
 * the same throughout.
 */
#include "persistfixture.h"

#include "ckrtvskdetails.h"

#include <QProcess>

namespace {
const QString VSK = QStringLiteral("CKRTVskDetails");

// Runs the peer program on the test's database file; its standard output.
QString peer(QString const& file, QStringList arguments)
{
    // The exit code is checked together with the error output, so a failing peer shows its own
    // message. Trimming removes the final line break, which lets callers compare whole lines.
    QProcess process;
    process.start(QStringLiteral(PERSIST_PEER), QStringList{file} + arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A null result alone is not enough to judge a lookup: with ok true there is no such record, with
// ok false the search itself failed.
QSharedPointer<CHIntent> findCredential(bool& ok)
{
    return CHIntent::findOne(VSK, ok, QStringLiteral("vskname"), QStringLiteral("localvsk"));
}
} // namespace

TEST_F(PersistTest, TheLowestRowIdIsTheStoredCredential)
{
    // Neither record sets vskname, yet both are found under localvsk, because the class fills it
    // in. With two matches the one with the lower row id must win.
    CKRTVskDetails first;
    first.amm(QStringLiteral("username"), "first");
    CKRTVskDetails second;
    second.amm(QStringLiteral("username"), "second");
    const int firstId = first.save(-1, QString());
    ASSERT_GT(firstId, 0);
    ASSERT_GT(second.save(-1, QString()), firstId);
    bool ok = false;
    QSharedPointer<CHIntent> found = findCredential(ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gi(QStringLiteral("h_id"), ok), firstId);
    EXPECT_EQ(found->gs(QStringLiteral("username"), ok), QStringLiteral("first"));
}

TEST_F(PersistTest, TheCredentialIsRewrittenAndReadBackByAnotherProcess)
{
    CKRTVskDetails record;
    record.amm(QStringLiteral("passphrase"), "pass1");
    record.amm(QStringLiteral("username"), "admin");
    record.amm(QStringLiteral("password"), "cipher1");
    const int id = record.save(-1, QString());
    ASSERT_GT(id, 0);
    bool ok = false;
    QSharedPointer<CHIntent> found = findCredential(ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gs(QStringLiteral("username"), ok), QStringLiteral("admin"));

    // New keys: only the pass phrase changes; empty values keep what is stored.
    EXPECT_EQ(peer(m_file, {"write", "pass2", "", ""}), QString::number(id));
    // The peer prints the row id first, then pass phrase, user name and password. After a write
    // with only pass2 given, admin and cipher1 must still be there.
    EXPECT_EQ(peer(m_file, {"read"}), QStringLiteral("%1|pass2|admin|cipher1|0").arg(id));
    // New credentials from the administrator.
    EXPECT_EQ(peer(m_file, {"write", "", "operator", "cipher2"}), QString::number(id));

    // Looked up anew, because the record found earlier still holds the values from before the
    // peer's writes.
    found = findCredential(ok);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gi(QStringLiteral("h_id"), ok), id);
    EXPECT_EQ(found->gs(QStringLiteral("passphrase"), ok), QStringLiteral("pass2"));
    EXPECT_EQ(found->gs(QStringLiteral("username"), ok), QStringLiteral("operator"));
    EXPECT_EQ(found->gs(QStringLiteral("password"), ok), QStringLiteral("cipher2"));
    // The count shows that both writes changed the existing row and added none beside it.
    EXPECT_EQ(CHIntent::recordCount(VSK), 1);

    EXPECT_EQ(peer(m_file, {"remove"}), QStringLiteral("removed"));
    // After the removal the lookup finds nothing but still succeeds, so ok is true.
    EXPECT_FALSE(findCredential(ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(peer(m_file, {"read"}), QStringLiteral("none"));
}

TEST_F(PersistTest, ACredentialWithAMemberOfAnotherKindIsNotSaved)
{
    CKRTVskDetails record;
    // The member is removed first and then added again with a text, so it keeps its name but
    // changes its kind from number to string. Both save() and update() answer with 0, and no row
    // appears.
    ASSERT_TRUE(record.removeMember(QStringLiteral("providertype")));
    record.amm(QStringLiteral("providertype"), "0");
    EXPECT_EQ(record.save(-1, QString()), 0);
    EXPECT_EQ(record.update(true), 0);
    EXPECT_EQ(CHIntent::recordCount(VSK), 0);
}
