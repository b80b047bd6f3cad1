/*
 * Checks CHIntent::join(), which selects single members of one or more classes and returns each
 * result row as a plain CHIntent. The entries have the form Class.member, with an optional alias
 * in brackets, and a condition may relate further classes. The tests store records first, then
 * look at the names, values and loaded children of the rows. Entries that cannot be turned into a
 * query give an empty list and ok false.
 */
#include "persistfixture.h"

#include "ckrtvskdetails.h"

namespace {
// Returns nothing because ASSERT_GT needs a void function. A failed save is recorded as a failure
// but does not stop the calling test.
void storeCredential(QString const& username)
{
    CKRTVskDetails record;
    record.amm(QStringLiteral("username"), username);
    ASSERT_GT(record.save(-1, QString()), 0);
}
} // namespace

TEST_F(PersistTest, JoinSelectsMembersUnderTheirNamesOrAliases)
{
    storeCredential(QStringLiteral("first"));
    storeCredential(QStringLiteral("it's here"));
    bool ok = false;
    // The row has the selected member and no others, and its name is CHIntent instead of the class
    // it was read from.
    IntentList rows =
        CHIntent::join({QStringLiteral("CKRTVskDetails.vskname")}, ok, QString(), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first()->getMemberList(), QStringList{"vskname"});
    EXPECT_EQ(rows.first()->getName(), QStringLiteral("CHIntent"));

    // The alias user replaces the member name in the result, while the condition still uses the
    // full name Class.member. The space before the bracket is allowed.
    rows = CHIntent::join({QStringLiteral("CKRTVskDetails.username (user)")}, ok,
                          QStringLiteral("CKRTVskDetails.username = {it's here}"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(labelsOf(rows, QStringLiteral("user")), QStringList{"it's here"});

    // The star selects all members of the class. With two records stored, offset 1 leaves one,
    // although the limit would allow five.
    rows = CHIntent::join({QStringLiteral("CKRTVskDetails.*")}, ok, QString(), QString(), false, 1, 5);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1);
    // Both lists are sorted because only the set of members is compared, not their order.
    EXPECT_EQ(sorted(rows.first()->getMemberList()),
              sorted(QSharedPointer<CHIntent>(new CKRTVskDetails())->getMemberList()));
}

TEST_F(PersistTest, JoinLoadsTheChildrenOfSelectedIntentMembers)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    bool ok = false;
    // A member that holds records is not a plain value, so join() has to load the children as
    // well, for a single child under the alias nested and for the list under its own name.
    IntentList rows = CHIntent::join({QStringLiteral("CTestParent.name"), QStringLiteral("CTestParent.child(nested)"),
                                      QStringLiteral("CTestParent.children")},
                                     ok, QStringLiteral("CTestParent.name = {p1}"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    ASSERT_EQ(rows.size(), 1);
    QSharedPointer<CHIntent> nested = rows.first()->gh(QStringLiteral("nested"), ok);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->gs(QStringLiteral("label"), ok), QStringLiteral("nested"));
    // Sorted, because the test does not rely on the order of the loaded children.
    EXPECT_EQ(sorted(labelsOf(rows.first()->ghl(QStringLiteral("children"), ok), "label")), (QStringList{"a", "b"}));
}

TEST_F(PersistTest, AJoinConditionRelatesClassesItNamesOnly)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    ASSERT_GT(makeParent(QStringLiteral("p2"))->save(-1, QString()), 0);
    storeCredential(QStringLiteral("p2"));
    bool ok = false;
    // CKRTVskDetails appears only in the condition, yet its table has to be part of the query. Of
    // the parents p1 and p2 only p2 has a credential with the same user name, so one row remains.
    const IntentList rows =
        CHIntent::join({QStringLiteral("CTestParent.name")}, ok,
                       QStringLiteral("CTestParent.name = CKRTVskDetails.username"), QString(), false, 0, -1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(labelsOf(rows, QStringLiteral("name")), QStringList{"p2"});
}

TEST_F(PersistTest, JoinRefusesEntriesItCannotBuildSafely)
{
    storeCredential(QStringLiteral("first"));
    // The cases cover aliases with characters or marks that are not accepted, entries without a
    // member, unknown classes and members, conditions that are refused, an unknown group member
    // and an empty column list. The alias a_h_b contains the _h_ that separates member and type
    // word in column names.
    struct Case
    {
        QStringList columns;
        QString condition;
        QString groupBy;
    } const cases[] = {
        {{"CKRTVskDetails.username(a,b)"}, "", ""},
        // Would select the password under a second alias.
        {{"CKRTVskDetails.username(a,CKRTVskDetails.password_h_STRING/**/AS/**/CKRTVskDetails___pw)"}, "", ""},
        {{"CKRTVskDetails.username(a'b)"}, "", ""},
        {{"CKRTVskDetails.username(a--b)"}, "", ""},
        {{"CKRTVskDetails.username(a___b)"}, "", ""},
        {{"CKRTVskDetails.username(a_h_b)"}, "", ""},
        {{"CKRTVskDetails.username(a_orig_b)"}, "", ""},
        {{"CKRTVskDetails.username(x FROM sqlite_master --)"}, "", ""},
        {{"CKRTVskDetails"}, "", ""},
        {{"CNoSuchClass.username"}, "", ""},
        {{"CKRTVskDetails.nosuch"}, "", ""},
        {{"CKRTVskDetails.username"}, "CKRTVskDetails.providertype = 0", ""},
        {{"CKRTVskDetails.username"}, "CKRTVskDetails.username =", ""},
        {{"CKRTVskDetails.username"}, "", "CKRTVskDetails.nosuch"},
        {{}, "", ""},
    };
    for (Case const& c : cases) {
        // Preset to true, so that each refusal must clear it.
        bool ok = true;
        EXPECT_TRUE(CHIntent::join(c.columns, ok, c.condition, c.groupBy, false, 0, -1).isEmpty())
            << c.columns.join(",").toStdString();
        EXPECT_FALSE(ok) << c.columns.join(",").toStdString() << " " << c.condition.toStdString();
    }
    // The counterpart to the refused aliases: a single underscore and a digit are accepted, so the
    // check does not reject ordinary names.
    bool ok = false;
    EXPECT_EQ(labelsOf(CHIntent::join({QStringLiteral("CKRTVskDetails.username(user_name2)")}, ok, QString(), QString(),
                                      false, 0, -1),
                       QStringLiteral("user_name2")),
              QStringList{"first"});
    EXPECT_TRUE(ok);
}
