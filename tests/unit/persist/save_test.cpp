/*
 * Checks how object trees are stored, loaded, updated and rolled back. Each test saves a tree from
 * makeParent() or a bare parent, then compares a second object loaded by name, or the raw table
 * text, with what was put in. Children are found by label because their order isn't relied on, and
 * row ids tell whether a row was updated or inserted again. The later tests make a write fail on
 * purpose and check that the tables and the ids in the objects are as before.
 */
#include "persistfixture.h"

#include <QRegularExpression>

namespace {
// This checks the shape and not the ranges: an hour of 99 would pass, but a capital AM or missing
// milliseconds would not.
bool isTimeStamp(QString const& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Z][a-z]{2}-\\d{2}-\\d{4} \\d{2}:\\d{2}:\\d{2}:\\d{3} (am|pm)$"));
    return pattern.match(text).hasMatch();
}

QSharedPointer<CHIntent> findParent(QString const& name)
{
    bool ok = false;
    QSharedPointer<CHIntent> found = CHIntent::findOne(QStringLiteral("CTestParent"), ok, QStringLiteral("name"), name);
    // The lookup itself must succeed here, so a failing query is told apart from a name that isn't
    // stored.
    EXPECT_TRUE(ok);
    return found;
}

// The result is null when no child has the label. Many callers use it without a check, so they
// must ask for labels that the tree is known to hold.
QSharedPointer<CHIntent> childLabelled(QSharedPointer<CHIntent> const& parent, QString const& label)
{
    bool ok = false;
    for (auto const& child : parent->ghl(QStringLiteral("children"), ok)) {
        if (child->gs(QStringLiteral("label"), ok) == label)
            return child;
    }
    return QSharedPointer<CHIntent>();
}
} // namespace

TEST_F(PersistTest, SavesATreeAndLoadsEveryKindBack)
{
    QSharedPointer<CHIntent> parent = makeParent(QStringLiteral("p1"));
    parent->amm(QStringLiteral("count"), 42);
    parent->amm(QStringLiteral("ratio"), 3.14159265358979);
    parent->amm(QStringLiteral("flag"), true);
    // The empty string in the middle shows that an empty element keeps its place in the list.
    parent->amm(QStringLiteral("tags"), QStringList{QStringLiteral("x"), QString(), QStringLiteral("z")});
    parent->amm(QStringLiteral("nums"), QList<long long>{1, -2, 3000000000LL});
    parent->amm(QStringLiteral("dvals"), QList<double>{1.23456789, 2.5});
    parent->amm(QStringLiteral("bits"), QList<bool>{true, false});

    const int id = parent->save(-1, QString());
    ASSERT_GT(id, 0);
    bool ok = false;
    EXPECT_EQ(parent->gi(QStringLiteral("h_id"), ok), id);
    // The root keeps the -1 and the empty type passed to save(), while the nested child below gets
    // the parent's row id and class name.
    EXPECT_EQ(parent->gi(QStringLiteral("attachable_id"), ok), -1);
    EXPECT_EQ(parent->gs(QStringLiteral("attachable_type"), ok), QString());
    EXPECT_TRUE(isTimeStamp(parent->gs(QStringLiteral("created_at"), ok)))
        << parent->gs("created_at", ok).toStdString();
    EXPECT_TRUE(isTimeStamp(parent->gs(QStringLiteral("update_at"), ok)));
    QSharedPointer<CHIntent> nested = parent->gh(QStringLiteral("child"), ok);
    EXPECT_GT(nested->gi(QStringLiteral("h_id"), ok), 0);
    EXPECT_EQ(nested->gi(QStringLiteral("attachable_id"), ok), id);
    EXPECT_EQ(nested->gs(QStringLiteral("attachable_type"), ok), QStringLiteral("CTestParent"));

    // List elements are joined by "|$|" in one column, so x, an empty string and z become
    // "x|$||$|z".
    EXPECT_EQ(query("SELECT tags_h_STRINGLIST FROM CTestParent"), QStringList{"x|$||$|z"});
    EXPECT_EQ(query("SELECT bits_h_BOOLLIST FROM CTestParent"), QStringList{"1|$|0"});
    EXPECT_EQ(query("SELECT flag_h_BOOL FROM CTestParent"), QStringList{"TRUE"});
    // The column of a nested object holds its class name; the object's own values are in the
    // CTestChild table.
    EXPECT_EQ(query("SELECT child_h_HINTENT FROM CTestParent"), QStringList{"CTestChild"});
    // The three children are nested, a and b, and the leaves are n1, a1 and a2. Each is linked
    // once to its owner, which gives three link rows for the parent and three for the children.
    EXPECT_EQ(rows("CTestChild"), 3);
    EXPECT_EQ(rows("CTestLeaf"), 3);
    EXPECT_EQ(rows("CTestParent_polymorphic"), 3);
    EXPECT_EQ(rows("CTestChild_polymorphic"), 3);

    QSharedPointer<CHIntent> loaded = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->gll(QStringLiteral("count"), ok), 42);
    // A single double comes back with its fifteen digits, unlike the list of doubles below, where
    // 1.23456789 returns as 1.23457 with six significant digits.
    EXPECT_EQ(loaded->gd(QStringLiteral("ratio"), ok), 3.14159265358979);
    EXPECT_TRUE(loaded->gb(QStringLiteral("flag"), ok));
    EXPECT_EQ(loaded->gsl(QStringLiteral("tags"), ok), (QStringList{"x", "", "z"}));
    // The value 3000000000 doesn't fit into 32 bits and so proves that the list keeps 64-bit
    // numbers.
    EXPECT_EQ(loaded->gil(QStringLiteral("nums"), ok), (QList<qlonglong>{1, -2, 3000000000LL}));
    EXPECT_EQ(loaded->gdl(QStringLiteral("dvals"), ok), (QList<double>{1.23457, 2.5}));
    EXPECT_EQ(loaded->gbl(QStringLiteral("bits"), ok), (QList<bool>{true, false}));
    EXPECT_EQ(loaded->gs(QStringLiteral("created_at"), ok), parent->gs(QStringLiteral("created_at"), ok));
    QSharedPointer<CHIntent> loadedNested = loaded->gh(QStringLiteral("child"), ok);
    ASSERT_TRUE(loadedNested);
    EXPECT_EQ(loadedNested->gs(QStringLiteral("label"), ok), QStringLiteral("nested"));
    EXPECT_EQ(labelsOf(loadedNested->ghl(QStringLiteral("leaves"), ok), "note"), QStringList{"n1"});
    EXPECT_EQ(sorted(labelsOf(loaded->ghl(QStringLiteral("children"), ok), "label")), (QStringList{"a", "b"}));
    EXPECT_EQ(sorted(labelsOf(childLabelled(loaded, "a")->ghl(QStringLiteral("leaves"), ok), "note")),
              (QStringList{"a1", "a2"}));
}

TEST_F(PersistTest, ListsReadBackAsTheirStoredText)
{
    // A list is restored from its joined text alone, so some lists don't survive unchanged: one
    // empty string is stored like an empty list, and an element that contains the separator comes
    // back as two.
    struct Case
    {
        QStringList stored;
        QStringList expected;
    } const cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"a|$|b"}, {"a", "b"}},
    };
    int index = 0;
    for (Case const& c : cases) {
        QSharedPointer<CHIntent> parent(new CTestParent());
        // The names list0, list1 and list2 differ because the name is the key and a repeated one
        // would make save() fail.
        parent->amm(QStringLiteral("name"), QStringLiteral("list%1").arg(index++));
        parent->amm(QStringLiteral("tags"), c.stored);
        ASSERT_GT(parent->save(-1, QString()), 0);
        bool ok = false;
        EXPECT_EQ(findParent(parent->gs("name", ok))->gsl(QStringLiteral("tags"), ok), c.expected)
            << c.stored.join(",").toStdString();
    }
}

TEST_F(PersistTest, UpdateWritesBackAndReconcilesChildren)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    QSharedPointer<CHIntent> loaded = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(loaded);
    bool ok = false;
    const int id = loaded->gi(QStringLiteral("h_id"), ok);
    // Kept from before the renaming, to prove later that child a was updated in its row and not
    // deleted and inserted again.
    const int childAId = childLabelled(loaded, "a")->gi(QStringLiteral("h_id"), ok);

    loaded->amm(QStringLiteral("count"), 7);
    childLabelled(loaded, "a")->amm(QStringLiteral("label"), QStringLiteral("A"));
    const IntentList children = loaded->ghl(QStringLiteral("children"), ok);
    // The index is looked up from the child itself, as the loaded order of a and b isn't fixed.
    ASSERT_TRUE(loaded->lremove(QStringLiteral("children"), children.indexOf(childLabelled(loaded, "b"))));
    loaded->append(QStringLiteral("children"), makeChild(QStringLiteral("c"), {QStringLiteral("c1")}), false);
    // Replacing the nested child means that the old one and its leaf n1 must be deleted by the
    // update, not merely unlinked.
    loaded->amm(QStringLiteral("child"), makeChild(QStringLiteral("nested2")), false);
    ASSERT_EQ(loaded->update(true), id);

    QSharedPointer<CHIntent> again = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->gll(QStringLiteral("count"), ok), 7);
    EXPECT_EQ(again->gh(QStringLiteral("child"), ok)->gs(QStringLiteral("label"), ok), QStringLiteral("nested2"));
    EXPECT_EQ(sorted(labelsOf(again->ghl(QStringLiteral("children"), ok), "label")), (QStringList{"A", "c"}));
    EXPECT_EQ(childLabelled(again, "A")->gi(QStringLiteral("h_id"), ok), childAId);
    EXPECT_EQ(sorted(labelsOf(childLabelled(again, "A")->ghl(QStringLiteral("leaves"), ok), "note")),
              (QStringList{"a1", "a2"}));
    // "b" and the old nested child with its leaf "n1" are gone with their link rows.
    EXPECT_EQ(sorted(query("SELECT label_h_STRING FROM CTestChild")), (QStringList{"A", "c", "nested2"}));
    // A keeps a1 and a2, and the new child c brings c1; b and nested2 have no leaves, so three
    // leaves and three link rows to them remain.
    EXPECT_EQ(sorted(query("SELECT note_h_STRING FROM CTestLeaf")), (QStringList{"a1", "a2", "c1"}));
    // The parent is now linked to nested2, A and c.
    EXPECT_EQ(rows("CTestParent_polymorphic"), 3);
    EXPECT_EQ(rows("CTestChild_polymorphic"), 3);

    // An emptied list makes the update delete A and c with their leaves. The nested child is a
    // member of its own and stays, with the one link row left.
    again->amm(QStringLiteral("children"), IntentList(), false);
    ASSERT_EQ(again->update(true), id);
    EXPECT_EQ(query("SELECT label_h_STRING FROM CTestChild"), QStringList{"nested2"});
    EXPECT_EQ(rows("CTestLeaf"), 0);
    EXPECT_EQ(rows("CTestParent_polymorphic"), 1);
}

TEST_F(PersistTest, UpdateOfAnUnstoredObjectSavesOrReadsNothing)
{
    QSharedPointer<CHIntent> parent = makeParent(QStringLiteral("p1"));
    // With false, an object without a row is left alone and the result is 0; with true it is
    // inserted, and the new id is returned.
    EXPECT_EQ(parent->update(false), 0);
    EXPECT_EQ(rows("CTestParent"), 0);
    const int id = parent->update(true);
    EXPECT_GT(id, 0);
    // Saving an object that already has a row updates that row, so the id stays the same and the
    // count stays at one.
    EXPECT_EQ(parent->save(-1, QString()), id) << "a stored object is written back";
    EXPECT_EQ(rows("CTestParent"), 1);
}

TEST_F(PersistTest, EachCallIsOneTransactionAndAFailureHalfWayLeavesNothing)
{
    ASSERT_GT(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    // The key is repeated: the parent's insert fails, none of its children is stored.
    EXPECT_EQ(makeParent(QStringLiteral("p1"))->save(-1, QString()), 0);
    EXPECT_EQ(rows("CTestParent"), 1);
    EXPECT_EQ(rows("CTestChild"), 3);

    QSharedPointer<CHIntent> loaded = findParent(QStringLiteral("p1"));
    ASSERT_TRUE(loaded);
    // Without the leaf table a tree fails at its deepest level, when the rows above are already
    // written, which is the moment a rollback has to prove itself.
    ASSERT_TRUE(CHIntent::dropTables({QStringLiteral("CTestLeaf")}));

    // The leaf insert fails after the parent and child rows were written.
    QSharedPointer<CHIntent> fresh = makeParent(QStringLiteral("p2"));
    EXPECT_EQ(fresh->save(-1, QString()), 0);
    loaded->amm(QStringLiteral("count"), 9);
    loaded->append(QStringLiteral("children"), makeChild(QStringLiteral("c"), {QStringLiteral("c1")}), false);
    EXPECT_EQ(loaded->update(true), 0);
    // Removing fails as well, since the leaves of the loaded tree can't be deleted, and the parent
    // and its children have to stay.
    EXPECT_FALSE(loaded->remove());

    // The count is still 0 and not 9: the parent's own update was undone together with the failed
    // insert below it.
    EXPECT_EQ(query("SELECT name_h_STRING, count_h_LONGLONG FROM CTestParent"), QStringList{"p1|0"});
    EXPECT_EQ(sorted(query("SELECT label_h_STRING FROM CTestChild")), (QStringList{"a", "b", "nested"}));
    EXPECT_EQ(rows("CTestParent_polymorphic"), 3);
    EXPECT_EQ(rows("CTestChild_polymorphic"), 3);

    // The objects whose inserts were rolled back are new again: once the table is back,
    // the same call stores the whole tree.
    bool ok = false;
    // The ids given out during the failed save must be taken back, or the next save would try to
    // update rows that don't exist.
    EXPECT_EQ(fresh->gi(QStringLiteral("h_id"), ok), -1);
    EXPECT_EQ(fresh->gh(QStringLiteral("child"), ok)->gi(QStringLiteral("h_id"), ok), -1);
    // This creates the dropped leaf table again, now empty, while the other tables keep their
    // rows.
    CHIntent::initializeDataBase();
    EXPECT_GT(fresh->save(-1, QString()), 0);
    EXPECT_EQ(sorted(query("SELECT name_h_STRING FROM CTestParent")), (QStringList{"p1", "p2"}));
    EXPECT_EQ(rows("CTestChild"), 6);
    // The leaves of p1 were lost with the dropped table, so just the three of p2 are found,
    // whereas children and parent links are there for both trees, 3 + 3 = 6.
    EXPECT_EQ(sorted(query("SELECT note_h_STRING FROM CTestLeaf")), (QStringList{"a1", "a2", "n1"}));
    EXPECT_EQ(rows("CTestParent_polymorphic"), 6);
}

TEST_F(PersistTest, WritingBackARowThatIsGoneFails)
{
    QSharedPointer<CHIntent> parent = makeParent(QStringLiteral("p1"));
    ASSERT_GT(parent->save(-1, QString()), 0);
    // The row is deleted behind the object's back, so the object still carries its id and takes
    // the path of an update.
    exec(QStringLiteral("DELETE FROM CTestParent"));
    parent->amm(QStringLiteral("count"), 5);
    // An update that matches no row reports 0 and must not insert the parent again.
    EXPECT_EQ(parent->update(true), 0);
    EXPECT_EQ(rows("CTestParent"), 0);
    EXPECT_EQ(rows("CTestParent_polymorphic"), 3) << "the link rows are left as they were";
}
