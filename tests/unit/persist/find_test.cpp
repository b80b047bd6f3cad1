/*
 * Checks how CHIntent finds stored records: by one key or several, by a condition text, or over a
 * whole table, and how tables are counted, listed and dropped. The credentials stored here differ
 * in username but share the vskname their class fills in, so a search can match one or all of
 * them. A search answers twice: the result says what was found, and ok says whether the search
 * could be carried out. Finding nothing leaves ok true, while a refused search or a row that fails
 * to load makes it false.
 */
#include "persistfixture.h"

#include "ckrtvskdetails.h"

namespace {
const QString VSK = QStringLiteral("CKRTVskDetails");

// Returns the new row id, which is above 0 on success. Callers assert this, since an unsaved
// record would make a later empty search look right.
int storeCredential(QString const& username)
{
    CKRTVskDetails record;
    record.amm(QStringLiteral("username"), username);
    return record.save(-1, QString());
}

// Reduces records to their user names in result order, so one comparison covers both the selection
// and the sorting.
QStringList usernames(IntentList const& list)
{
    return labelsOf(list, QStringLiteral("username"));
}
} // namespace

TEST_F(PersistTest, FindOneReportsByResultAndFlag)
{
    ASSERT_GT(storeCredential(QStringLiteral("admin")), 0);
    // The second case runs and matches nothing, so only found is false. In the last four an
    // unknown class, an empty key, an empty value or an unknown member prevents the search, so ok
    // is false as well.
    struct Case
    {
        QString className;
        QString key;
        QString value;
        bool found;
        bool ok;
    } const cases[] = {
        {VSK, "vskname", "localvsk", true, true},
        {VSK, "vskname", "othervsk", false, true},
        {"CNoSuchClass", "vskname", "localvsk", false, false},
        {VSK, "", "localvsk", false, false},
        {VSK, "vskname", "", false, false},
        {VSK, "nosuch", "localvsk", false, false},
    };
    for (Case const& c : cases) {
        const std::string label = (c.className + "/" + c.key + "/" + c.value).toStdString();
        // Set to the opposite of the expected value before each call, so the check fails if the
        // call leaves ok untouched.
        bool ok = !c.ok;
        EXPECT_EQ(!CHIntent::findOne(c.className, ok, c.key, c.value).isNull(), c.found) << label;
        EXPECT_EQ(ok, c.ok) << label;
        ok = !c.ok;
        EXPECT_EQ(CHIntent::isPresent(c.className, ok, c.key, c.value), c.found) << label;
        EXPECT_EQ(ok, c.ok) << label;
        ok = !c.ok;
        // The limit -1 means no limit, so a single result shows that one record matches, not that
        // the list was cut.
        EXPECT_EQ(CHIntent::find(c.className, ok, c.key, c.value, 0, -1, "", true).size(), c.found ? 1 : 0) << label;
        EXPECT_EQ(ok, c.ok) << label;
    }
}

TEST_F(PersistTest, SeveralKeyFormsSkipPairsThatDoNotQualify)
{
    ASSERT_GT(storeCredential(QStringLiteral("admin")), 0);
    bool ok = false;
    // The pair with the unknown member nosuch is left out, and the search goes on with vskname
    // alone.
    EXPECT_TRUE(CHIntent::findOne(VSK, ok, QStringList{"vskname", "nosuch"}, QStringList{"localvsk", "x"}));
    EXPECT_TRUE(ok);
    // The remaining pairs must all match: admin is found, while root fails although vskname fits.
    EXPECT_TRUE(CHIntent::isPresent(VSK, ok, QStringList{"vskname", "username"}, QStringList{"localvsk", "admin"}));
    EXPECT_FALSE(CHIntent::isPresent(VSK, ok, QStringList{"vskname", "username"}, QStringList{"localvsk", "root"}));
    EXPECT_TRUE(ok);
    // Here no pair is left, since nosuch is unknown and username has an empty value. The search is
    // refused instead of matching every row.
    EXPECT_FALSE(CHIntent::findOne(VSK, ok, QStringList{"nosuch", "username"}, QStringList{"x", ""}));
    EXPECT_FALSE(ok);
    // One key with two values cannot be paired up, so the whole search is refused even though the
    // first pair would match.
    EXPECT_TRUE(
        CHIntent::find(VSK, ok, QStringList{"vskname"}, QStringList{"localvsk", "x"}, 0, -1, "", true).isEmpty());
    EXPECT_FALSE(ok);
}

TEST_F(PersistTest, AValueHoldingQuotesIsComparedAsData)
{
    // If the second name were pasted into the SQL text, its OR part would hold for every row and
    // all three records would come back.
    for (QString name : {"O'Brien", "x' OR '1'='1", "plain"})
        ASSERT_GT(storeCredential(name), 0);
    bool ok = false;
    QSharedPointer<CHIntent> found = CHIntent::findOne(VSK, ok, QStringLiteral("username"), QStringLiteral("O'Brien"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gs(QStringLiteral("username"), ok), QStringLiteral("O'Brien"));
    EXPECT_EQ(usernames(CHIntent::find(VSK, ok, "username", "x' OR '1'='1", 0, -1, "", true)),
              QStringList{"x' OR '1'='1"});
    // No record has this name, so any result would mean that the quotes had ended the value early.
    // The flag shows that the search ran and was not refused because of them.
    EXPECT_FALSE(CHIntent::findOne(VSK, ok, QStringLiteral("username"), QStringLiteral("nobody' OR '1'='1")));
    EXPECT_TRUE(ok);
    // In a condition the braces mark the value, so the quotes inside it are data here too.
    EXPECT_EQ(usernames(CHIntent::find(VSK, ok, "username = {x' OR '1'='1}", 0, -1, "", true)),
              QStringList{"x' OR '1'='1"});
    EXPECT_EQ(CHIntent::recordCount(VSK), 3);
}

TEST_F(PersistTest, OffsetLimitAndSortOrder)
{
    // The numbers have one digit, so sorting by user name as text gives the same order as the row
    // ids.
    for (int i = 1; i <= 7; ++i)
        ASSERT_GT(storeCredential(QStringLiteral("u%1").arg(i)), 0);
    bool ok = false;
    // Captures ok by reference, so each call overwrites it and the check further down sees the
    // flag of the last call before it.
    auto byVsk = [&ok](int offset, int limit, QString sort, bool ascending) {
        return usernames(CHIntent::find(VSK, ok, "vskname", "localvsk", offset, limit, sort, ascending));
    };
    EXPECT_EQ(byVsk(0, 5, "", true), (QStringList{"u1", "u2", "u3", "u4", "u5"}));
    // Offset 2 skips u1 and u2, and limit 3 then takes u3 to u5.
    EXPECT_EQ(byVsk(2, 3, "h_id", true), (QStringList{"u3", "u4", "u5"}));
    EXPECT_EQ(byVsk(0, -1, "h_id", true).size(), 7);
    EXPECT_EQ(byVsk(0, 2, "username", false), (QStringList{"u7", "u6"}));
    EXPECT_EQ(byVsk(0, 2, "nosuch", false), (QStringList{"u7", "u6"})) << "an unknown member sorts by row id";
    EXPECT_EQ(byVsk(0, 2, "nosuch", true), (QStringList{"u1", "u2"}));
    // A limit of 0 gives no rows and is no error; only -1 lifts the limit.
    EXPECT_TRUE(byVsk(0, 0, "", true).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(usernames(CHIntent::all(VSK, ok, 0, -1, "nosuch", true)).size(), 7);
    // Only two of the seven rows are left behind offset 5, so a limit beyond the end simply gives
    // fewer rows.
    EXPECT_EQ(usernames(CHIntent::all(VSK, ok, 5, 10, "", true)), (QStringList{"u6", "u7"}));
    EXPECT_EQ(usernames(CHIntent::all(VSK, ok, 0, 1, "username", false)), (QStringList{"u7"}));
}

TEST_F(PersistTest, ConditionSearches)
{
    for (QString name : {"two words", "two", "words"})
        ASSERT_GT(storeCredential(name), 0);
    bool ok = false;
    // The space belongs to the value inside the braces, so neither two nor words matches.
    EXPECT_EQ(usernames(CHIntent::find(VSK, ok, "username = {two words}", 0, -1, "", true)), QStringList{"two words"});
    // The pattern two% fits two words and two but not words. The number is put in braces like any
    // other value.
    EXPECT_EQ(usernames(CHIntent::find(VSK, ok, "username like {two%} AND providertype = {0}", 0, -1, "", true)),
              (QStringList{"two words", "two"}));
    // Without the brackets AND would bind tighter than OR. The sort by username fixes the order of
    // the two results.
    EXPECT_EQ(usernames(CHIntent::find(VSK, ok, "(username = {two} OR username = {words}) AND vskname = {localvsk}", 0,
                                       -1, "username", true)),
              (QStringList{"two", "words"}));
    // Two bare names compare two members of the same row, with no value given at all.
    EXPECT_TRUE(CHIntent::findOne(VSK, ok, QStringLiteral("username != passphrase")));
    EXPECT_TRUE(ok);
    // Refused without running a statement: a member the class lacks, a bare number (a member
    // name, never a value), a condition that does not parse.
    for (QString condition : {"nosuch = {x}", "providertype = 0", "username = "}) {
        // Preset to true, so a refusal has to set it to false.
        ok = true;
        EXPECT_TRUE(CHIntent::find(VSK, ok, condition, 0, -1, "", true).isEmpty()) << condition.toStdString();
        EXPECT_FALSE(ok) << condition.toStdString();
    }
}

TEST_F(PersistTest, TablesAreCountedListedAndDropped)
{
    // An empty table counts 0 and an unknown class -1, so a caller can tell the two apart.
    EXPECT_EQ(CHIntent::recordCount(VSK), 0);
    EXPECT_EQ(CHIntent::recordCount(QStringLiteral("CNoSuchClass")), -1);
    ASSERT_GT(storeCredential(QStringLiteral("admin")), 0);
    EXPECT_EQ(CHIntent::recordCount(VSK), 1);
    const QStringList tables = CHIntent::getTableList();
    // sqlite_sequence is SQLite's own table for AUTOINCREMENT columns. It is part of the list, so
    // callers that go through all tables will meet it.
    for (QString table : {"CKRTVskDetails", "CKRTVskDetails_polymorphic", "sqlite_sequence", "CTestLeaf"})
        EXPECT_TRUE(tables.contains(table)) << table.toStdString();
    // Dropping nothing counts as success.
    EXPECT_TRUE(CHIntent::dropTables(QStringList()));
    // The missing table makes the result false, but the list is still worked through: CTestLeaf is
    // gone afterwards. Its link table stays, because only the named tables are dropped.
    EXPECT_FALSE(CHIntent::dropTables({QStringLiteral("missing"), QStringLiteral("CTestLeaf")}));
    EXPECT_FALSE(CHIntent::getTableList().contains(QStringLiteral("CTestLeaf")));
    EXPECT_TRUE(CHIntent::getTableList().contains(QStringLiteral("CTestLeaf_polymorphic")));
}

TEST_F(PersistTest, AFoundRowThatDoesNotLoadIsNotReturned)
{
    QSharedPointer<CHIntent> parent = makeParent(QStringLiteral("p1"));
    ASSERT_GT(parent->save(-1, QString()), 0);
    bool ok = false;
    // A link row naming a class that cannot be made: loading the list member fails half-way.
    exec(QStringLiteral("INSERT INTO CTestParent_polymorphic (parent_id,child_id,child_type,child_name) "
                        "VALUES(%1,1,'CGone','children')")
             .arg(parent->gi(QStringLiteral("h_id"), ok)));
    // The row matches in each of the three searches, but its children cannot be loaded. It is left
    // out instead of being returned incomplete, and ok turns false, which sets this apart from a
    // search without a match.
    ok = true;
    EXPECT_FALSE(CHIntent::findOne(QStringLiteral("CTestParent"), ok, QStringLiteral("name"), QStringLiteral("p1")));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(CHIntent::find(QStringLiteral("CTestParent"), ok, "name", "p1", 0, -1, "", true).isEmpty());
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_TRUE(CHIntent::all(QStringLiteral("CTestParent"), ok, 0, -1, "", true).isEmpty());
    EXPECT_FALSE(ok);
}
