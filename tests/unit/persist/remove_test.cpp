/*
 * Checks what deleting stored objects does to their rows, to the link rows between them and to the
 * objects in memory. The tests store trees from makeParent(), delete them through an object, by
 * class and member value or by whole class, and then count what is left in the tables.
 * storedRows() adds up the class and link tables, so a total of 0 also proves that no orphaned
 * child or link row stays behind.
 */
#include "persistfixture.h"

namespace {
QSharedPointer<CHIntent> findParent(QString const& name)
{
    bool ok = false;
    return CHIntent::findOne(QStringLiteral("CTestParent"), ok, QStringLiteral("name"), name);
}

// A null pointer gives 0, which differs both from the -1 of an object that isn't stored and from
// the positive id of a stored one.
int rowIdOf(QSharedPointer<CHIntent> const& intent)
{
    bool ok = false;
    return intent ? intent->gi(QStringLiteral("h_id"), ok) : 0;
}

} // namespace

class RemoveTest : public PersistTest
{
protected:
    int storedRows()
    {
        int total = 0;
        for (char const* table : {"CTestParent", "CTestChild", "CTestLeaf", "CTestParent_polymorphic",
                                  "CTestChild_polymorphic", "CTestLeaf_polymorphic"})
            total += rows(QLatin1String(table));
        return total;
    }
};

TEST_F(RemoveTest, RemovesTheTreeWithItsLinkRowsAndMakesTheObjectsNew)
{
    QSharedPointer<CHIntent> parent = makeParent(QStringLiteral("p1"));
    const int id = parent->save(-1, QString());
    ASSERT_GT(id, 0);
    ASSERT_TRUE(parent->remove());
    EXPECT_EQ(storedRows(), 0);
    bool ok = false;
    // After the removal the parent, its nested child and the list children carry -1 again, the
    // mark of an object that has no row.
    EXPECT_EQ(rowIdOf(parent), -1);
    EXPECT_EQ(rowIdOf(parent->gh(QStringLiteral("child"), ok)), -1);
    for (auto const& child : parent->ghl(QStringLiteral("children"), ok))
        EXPECT_EQ(rowIdOf(child), -1);
    EXPECT_FALSE(findParent(QStringLiteral("p1")));
    // Because the ids were reset, this save inserts the tree anew instead of writing back to a row
    // that is gone, and the new id lies above the first.
    EXPECT_GT(parent->save(-1, QString()), id);
}

TEST_F(RemoveTest, RemovesStoredChildrenThatTheObjectNoLongerHolds)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    QSharedPointer<CHIntent> loaded = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(loaded);
    // Index 0 is removed twice because the second child moves up after the first call. The rows of
    // both children are still in the database, so remove() has to find them there and not in the
    // object's list.
    ASSERT_TRUE(loaded->lremove(QStringLiteral("children"), 0));
    ASSERT_TRUE(loaded->lremove(QStringLiteral("children"), 0));
    ASSERT_TRUE(loaded->remove());
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(RemoveTest, RemovingAChildAloneKeepsItsParent)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    QSharedPointer<CHIntent> loaded = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(loaded);
    bool ok = false;
    QSharedPointer<CHIntent> childA;
    // The child is picked by its label, so the test doesn't depend on the order in which the list
    // was loaded.
    for (auto const& child : loaded->ghl(QStringLiteral("children"), ok))
        if (child->gs(QStringLiteral("label"), ok) == QLatin1String("a"))
            childA = child;
    ASSERT_TRUE(childA);
    ASSERT_TRUE(childA->remove());
    EXPECT_EQ(rows("CTestParent"), 1);
    // Child a takes its leaves a1 and a2 and its link to the parent with it: of three children two
    // stay, of three leaves n1, and of the parent's three link rows two.
    EXPECT_EQ(sorted(query("SELECT label_h_STRING FROM CTestChild")), (QStringList{"b", "nested"}));
    EXPECT_EQ(query("SELECT note_h_STRING FROM CTestLeaf"), QStringList{"n1"});
    EXPECT_EQ(rows("CTestParent_polymorphic"), 2);
    EXPECT_EQ(labelsOf(findParent(QStringLiteral("p1"))->ghl(QStringLiteral("children"), ok), "label"),
              QStringList{"b"});
}

TEST_F(RemoveTest, AnObjectNeverStoredIsRemovedWithoutTouchingRows)
{
    // The stored p1 is there so that a delete reaching beyond the unsaved p2 would change the
    // count.
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    const int before = storedRows();
    EXPECT_TRUE(makeParent(QStringLiteral("p2"))->remove());
    EXPECT_EQ(storedRows(), before);
}

TEST_F(RemoveTest, RemovesByClassAndMemberValues)
{
    // The last name contains quotes and SQL words and must be treated as plain text, both when it
    // is stored and when it is matched.
    for (QString name : {"p1", "p2", "p3", "x' OR '1'='1"})
        ASSERT_GT(makeParent(name)->save(-1, QString()), 0);
    // The four trees have the same shape, so a quarter of the total is what one tree takes.
    const int perTree = storedRows() / 4;

    EXPECT_TRUE(CHIntent::remove(QStringLiteral("CTestParent"), QStringLiteral("name"), QStringLiteral("p2")));
    EXPECT_EQ(sorted(query("SELECT name_h_STRING FROM CTestParent")), (QStringList{"p1", "p3", "x' OR '1'='1"}));
    EXPECT_EQ(storedRows(), 3 * perTree);

    // Refused or matching nothing: nothing is deleted.
    EXPECT_FALSE(
        CHIntent::remove(QStringLiteral("CTestParent"), QStringLiteral("name"), QStringLiteral("p9' OR '1'='1")));
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CTestParent"), QStringLiteral("nosuch"), QStringLiteral("p1")));
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CNoSuchClass"), QStringLiteral("name"), QStringLiteral("p1")));
    // One member name with two values is refused because the lists must have the same length.
    EXPECT_FALSE(CHIntent::remove(QStringLiteral("CTestParent"), QStringList{"name"}, QStringList{"p1", "p3"}));
    EXPECT_EQ(storedRows(), 3 * perTree);

    // An unknown member beside a known one is passed over and the name alone selects the row; on
    // its own, as with "nosuch" above, it makes the call fail.
    EXPECT_TRUE(CHIntent::remove(QStringLiteral("CTestParent"), QStringList{"name", "nosuch"},
                                 QStringList{"x' OR '1'='1", "y"}));
    EXPECT_EQ(sorted(query("SELECT name_h_STRING FROM CTestParent")), (QStringList{"p1", "p3"}));

    EXPECT_TRUE(CHIntent::removeAll(QStringLiteral("CTestParent")));
    EXPECT_EQ(storedRows(), 0);
    // A second call finds nothing to delete and reports false, the same answer as for a class that
    // doesn't exist.
    EXPECT_FALSE(CHIntent::removeAll(QStringLiteral("CTestParent")));
    EXPECT_FALSE(CHIntent::removeAll(QStringLiteral("CNoSuchClass")));
}

TEST_F(RemoveTest, RemoveAllOfChildrenAlsoUnlinksThemFromTheirParents)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    EXPECT_TRUE(CHIntent::removeAll(QStringLiteral("CTestLeaf")));
    // The three leaves were linked from nested and a, so their three link rows must go while the
    // children themselves stay.
    EXPECT_EQ(rows("CTestChild_polymorphic"), 0);
    EXPECT_EQ(rows("CTestChild"), 3);
}
