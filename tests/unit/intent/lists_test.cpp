/*
 * Exercises the list and nested-intent side of CHIntent: reading lists and their elements, growing
 * and shrinking them, turning a single value into a list, walking a path of nested intents, and
 * copying or resetting record members. The tests build their own intents, so nothing carries over
 * from one to the next. Inside a test the order matters, because one `ok` flag is reused and a
 * check of it refers to the getter called just before. Clones and shared objects are told apart by
 * comparing pointers.
 */
#include "chintent.h"
#include "ckrtvskdetails.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

typedef QList<QSharedPointer<CHIntent>> HList;

QSharedPointer<CHIntent> named(QString name)
{
    return QSharedPointer<CHIntent>(new CHIntent(name));
}

// Gives a record that looks saved: h_id and created_at differ from the -1 and "" that a reset puts
// there, so a test can tell a reset member from an untouched one. The constructor has already made
// both members, so the values written here must keep their kinds, an integer and a string.
QSharedPointer<CHIntent> storedRecord(int id)
{
    QSharedPointer<CHIntent> record(new CKRTVskDetails());
    record->amm("h_id", id);
    record->amm("created_at", "Jan-01-2020 01:00:00:000 am");
    return record;
}

} // namespace

TEST(IntentLists, ListKindsAndElementGetters)
{
    CHIntent intent;
    intent.amm("s", QStringList{"a", "b"});
    intent.amm("i", QList<long long>{7, 8});
    intent.amm("d", QList<double>{0.5});
    intent.amm("b", QList<bool>{false, true});
    intent.amm("h", HList{named("x"), named("y")}, false);
    bool ok = false;

    EXPECT_EQ(intent.gdl("d", ok), QList<double>{0.5});
    EXPECT_TRUE(ok);
    EXPECT_EQ(intent.gbl("b", ok), (QList<bool>{false, true}));
    EXPECT_TRUE(ok);
    // gbl does not convert. The flag is still true from the call above when the loop starts, so
    // the first pass also shows that a failing getter clears it.
    for (char const* other : {"s", "i", "d", "h", "absent"}) {
        EXPECT_TRUE(intent.gbl(other, ok).isEmpty());
        EXPECT_FALSE(ok) << other;
    }
    // Scalar getters convert between integers and doubles, but the list getters refuse to in both
    // directions.
    EXPECT_TRUE(intent.gil("d", ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(intent.gdl("i", ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(intent.ghl("s", ok).isEmpty());
    EXPECT_FALSE(ok);

    EXPECT_EQ(intent.gslAt("s", 1, ok), "b");
    EXPECT_TRUE(ok);
    EXPECT_EQ(intent.gilAt("i", 0, ok), 7);
    EXPECT_EQ(intent.gdlAt("d", 0, ok), 0.5);
    EXPECT_TRUE(intent.gblAt("b", 1, ok));
    EXPECT_EQ(intent.ghlAt("h", 1, ok)->getName(), "y");
    // Compares addresses, so the check fails if one of the two accessors hands out a clone.
    EXPECT_EQ(intent.ghlAtsw("h", 1, ok), intent.ghlAtsr("h", 1, ok));

    // Out of range, wrong kind or absent: each getter's own failure value.
    for (long long index : {-1LL, 2LL}) {
        // These lists hold two elements, so -1 and 2 are the nearest indexes outside the valid
        // range 0 to 1.
        QString text = intent.gslAt("s", index, ok);
        EXPECT_FALSE(ok);
        // An empty but non-null string, unlike gs, which gives a null string for an absent member.
        EXPECT_TRUE(text.isEmpty() && !text.isNull());
        // The failure value of an element getter is not that of the scalar getter gll, which is
        // -3276890.
        EXPECT_EQ(intent.gilAt("i", index, ok), -32768);
        EXPECT_FALSE(ok);
        EXPECT_EQ(intent.gblAt("b", index, ok), false);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(intent.ghlAt("h", index, ok).isNull());
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(intent.gdlAt("d", 1, ok), -65335.0);
    EXPECT_FALSE(ok);
    // Index 0 exists in "s", so this failure comes from the kind and not from the range.
    EXPECT_EQ(intent.gilAt("s", 0, ok), -32768);
    EXPECT_FALSE(ok);
}

TEST(IntentLists, AppendCountRemove)
{
    CHIntent intent;
    auto item = named("item");
    // append never creates a list. The name must first be given one, even an empty one, through
    // amm, and the refused call must leave no member behind.
    EXPECT_FALSE(intent.append("items", item, false));
    EXPECT_FALSE(intent.hasMember("items"));
    EXPECT_TRUE(intent.amm("items", HList{}, false));
    EXPECT_EQ(intent.lcount("items"), 0);
    EXPECT_TRUE(intent.append("items", item, false));
    // The same item again, through the raw pointer overload: duplicates are kept, so the count
    // reaches 2. `item` still owns the object, so the intent must not take ownership of the
    // pointer.
    EXPECT_TRUE(intent.append("items", item.data(), false));
    EXPECT_FALSE(intent.append("items", QSharedPointer<CHIntent>(), false));
    EXPECT_EQ(intent.lcount("items"), 2);

    intent.amm("s", QStringList{});
    intent.amm("i", QList<long long>{});
    intent.amm("d", QList<double>{});
    intent.amm("b", QList<bool>{});
    // A string literal converts to bool more readily than to QString, so append needs an overload
    // that takes C strings; the read of "s" below confirms that text was stored.
    EXPECT_TRUE(intent.append("s", "text"));
    EXPECT_TRUE(intent.append("i", 3LL));
    EXPECT_TRUE(intent.append("d", 2.5));
    EXPECT_TRUE(intent.append("b", true));
    // A value of the wrong kind is refused and not converted. The lists read below still hold just
    // their first element.
    EXPECT_FALSE(intent.append("i", "text"));
    EXPECT_FALSE(intent.append("s", 1.0));
    bool ok = false;
    EXPECT_EQ(intent.gsl("s", ok), QStringList{"text"});
    EXPECT_EQ(intent.gil("i", ok), QList<qlonglong>{3});
    // Appending in place leaves lists handed out and copies of the intent alone.
    QStringList handedOut = intent.gsl("s", ok);
    CHIntent copy(intent);
    EXPECT_TRUE(intent.append("s", "more"));
    EXPECT_EQ(handedOut, QStringList{"text"});
    EXPECT_EQ(copy.gsl("s", ok), QStringList{"text"});
    EXPECT_EQ(intent.gsl("s", ok), (QStringList{"text", "more"}));
    // Takes "more" out again, so that "s" is back to one element for the last removal of this
    // test.
    EXPECT_TRUE(intent.lremove("s", 1));

    intent.amm("n", 1);
    intent.amm("nested", item, false);
    // -1 means that there is no list under this name, which keeps 0 free for a list that is empty.
    EXPECT_EQ(intent.lcount("n"), -1);
    EXPECT_EQ(intent.lcount("nested"), -1);
    EXPECT_EQ(intent.lcount("absent"), -1);

    EXPECT_FALSE(intent.lremove("items", -1));
    EXPECT_FALSE(intent.lremove("items", 2));
    EXPECT_FALSE(intent.lremove("n", 0));
    EXPECT_TRUE(intent.lremove("items", 0));
    EXPECT_EQ(intent.lcount("items"), 1);
    // Removing the last element leaves an empty list in place: the count is 0, not the -1 of an
    // absent member.
    EXPECT_TRUE(intent.lremove("s", 0));
    EXPECT_EQ(intent.lcount("s"), 0);
}

// Storing clones, reading shares. The member v shows it: it is 1 when the child is stored, the
// later 2 stays in the caller's object, and the 3 written through the stored object is seen by the
// next gh.
TEST(IntentNested, StoredAsClonesHandedOutShared)
{
    CHIntent holder("holder");
    CHIntent other("other");
    auto child = named("child");
    // A parent other than the holder, to show that storing sets the parent of the clone and leaves
    // that of the argument alone.
    child->setParent(&other);
    child->amm("v", 1);
    EXPECT_TRUE(holder.amm("child", child, true));
    child->amm("v", 2);

    bool ok = false;
    QSharedPointer<CHIntent> stored = holder.gh("child", ok);
    ASSERT_TRUE(ok);
    EXPECT_NE(stored, child);
    EXPECT_EQ(stored->gll("v", ok), 1);
    EXPECT_EQ(stored->getParent(), &holder);
    EXPECT_EQ(child->getParent(), &other);
    stored->amm("v", 3);
    EXPECT_EQ(holder.gh("child", ok)->gll("v", ok), 3);
    EXPECT_EQ(holder.ghsw("child", ok), stored);
    EXPECT_EQ(holder.ghsr("child", ok), stored);

    EXPECT_FALSE(holder.amm("child", QSharedPointer<CHIntent>(), true));
    EXPECT_FALSE(holder.amm("child", static_cast<CHIntent const*>(nullptr), true));
    holder.amm("text", "t");
    EXPECT_FALSE(holder.amm("text", HList{child}, false));
    EXPECT_EQ(holder.type("text"), QMetaType::QString);
    EXPECT_FALSE(holder.amm("text", child, false));
    EXPECT_TRUE(holder.gh("text", ok).isNull());
    EXPECT_FALSE(ok);

    // A null element is skipped and does not fail the call: of three entries two are stored, and
    // "c" moves up to index 1.
    EXPECT_TRUE(holder.amm("list", HList{named("a"), QSharedPointer<CHIntent>(), named("c")}, false));
    EXPECT_EQ(holder.lcount("list"), 2);
    EXPECT_EQ(holder.ghlAt("list", 1, ok)->getName(), "c");
}

// The last argument of amm and append, when true, resets the identity members of the stored clone,
// here h_id from 7 to -1. It acts on active records only: "plain" has an h_id too but keeps its 7.
TEST(IntentNested, DefaultsFlagResetsStoredIdentity)
{
    CHIntent holder;
    bool ok = false;
    auto record = storedRecord(7);
    auto plain = named("plain");
    plain->amm("h_id", 7);

    holder.amm("fresh", record, true);
    // Must come after "fresh": the 7 read back from here shows that the earlier reset touched the
    // clone and not `record` itself.
    holder.amm("kept", record, false);
    holder.amm("plain", plain, true);
    EXPECT_EQ(holder.gh("fresh", ok)->gll("h_id", ok), -1);
    EXPECT_EQ(holder.gh("fresh", ok)->gs("created_at", ok), "");
    EXPECT_EQ(holder.gh("kept", ok)->gll("h_id", ok), 7);
    EXPECT_EQ(holder.gh("plain", ok)->gll("h_id", ok), 7);
    holder.amm("list", HList{}, false);
    holder.append("list", record, true);
    EXPECT_EQ(holder.ghlAt("list", 0, ok)->gll("h_id", ok), -1);
}

TEST(IntentNested, ChangeBasicToList)
{
    CHIntent intent;
    intent.amm("nine", 9);
    intent.amm("s", "t");
    intent.amm("d", 0.25);
    intent.amm("b", true);
    intent.amm("sl", QStringList{"x"});
    auto child = named("child");
    intent.amm("nested", child, false);
    bool ok = false;
    // Holding the old nested object keeps it alive, so its address cannot be reused and the
    // pointer comparison below stays meaningful.
    QSharedPointer<CHIntent> former = intent.gh("nested", ok);

    for (char const* name : {"nine", "s", "d", "b", "nested"})
        EXPECT_TRUE(intent.changeBasicToList(name)) << name;
    EXPECT_EQ(intent.gil("nine", ok), QList<qlonglong>{9});
    EXPECT_EQ(intent.gsl("s", ok), QStringList{"t"});
    EXPECT_EQ(intent.gdl("d", ok), QList<double>{0.25});
    EXPECT_EQ(intent.gbl("b", ok), QList<bool>{true});
    QSharedPointer<CHIntent> element = intent.ghlAt("nested", 0, ok);
    ASSERT_TRUE(element);
    EXPECT_NE(element, former);
    EXPECT_EQ(element->getParent(), &intent);
    // The converted members keep their places, "nested" still coming after "sl".
    EXPECT_EQ(intent.getMemberList(), (QStringList{"nine", "s", "d", "b", "sl", "nested"}));

    EXPECT_FALSE(intent.changeBasicToList("sl"));
    EXPECT_FALSE(intent.changeBasicToList("nine")); // now a list
    EXPECT_FALSE(intent.changeBasicToList("absent"));
}

TEST(IntentNested, TreePathWalksNestedIntentsOnly)
{
    CHIntent root;
    auto a = named("a");
    auto b = named("b");
    // The tree is filled from the leaf upwards, because amm stores clones: a member added to b
    // after a has stored it would not show up under root.
    b->amm("leaf", "here");
    a->amm("b", b, false);
    a->amm("list", HList{b}, false);
    root.amm("a", a, false);
    bool ok = false;

    QSharedPointer<CHIntent> found = root.getTreePathHIntent({"a", "b"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gs("leaf", ok), "here");
    EXPECT_EQ(found, root.gh("a", ok)->gh("b", ok));
    EXPECT_EQ(root.getTreePathHIntent({"a"}), root.gh("a", ok));
    // An empty path gives null, not the root itself.
    EXPECT_TRUE(root.getTreePathHIntent({}).isNull());
    EXPECT_TRUE(root.getTreePathHIntent({"a", "missing"}).isNull());
    EXPECT_TRUE(root.getTreePathHIntent({"a", "list"}).isNull());
    EXPECT_TRUE(root.getTreePathHIntent({"a", "b", "leaf"}).isNull());
}

TEST(IntentTransfer, MembersCopyFilters)
{
    auto source = storedRecord(4);
    // Neither a default member nor on the skip list, yet expected to stay out of the copy.
    source->amm("id__attr", "x");
    source->amm("skip", "y");
    source->amm("big", (1LL << 32) + 5);
    source->amm("flag", true);
    source->amm("nested", storedRecord(9), false);
    auto target = named("target");
    // The target covers three cases: "flag" clashes in kind and keeps its text without failing the
    // whole copy, "vskname" matches in kind and is overwritten, and "mine" is unknown to the
    // source and survives.
    target->amm("flag", "string stays");
    target->amm("vskname", "old");
    target->amm("mine", 1);

    EXPECT_TRUE(CHIntent::membersCopy(source, target, {"skip"}));
    bool ok = false;
    EXPECT_FALSE(target->hasMember("h_id"));
    EXPECT_FALSE(target->hasMember("created_at"));
    EXPECT_FALSE(target->hasMember("id__attr"));
    EXPECT_FALSE(target->hasMember("skip"));
    EXPECT_EQ(target->gll("big", ok), (1LL << 32) + 5); // not cut to 32 bits
    EXPECT_EQ(target->gs("flag", ok), "string stays");
    EXPECT_EQ(target->gs("vskname", ok), "localvsk");
    EXPECT_EQ(target->gll("mine", ok), 1);
    QSharedPointer<CHIntent> nested = target->gh("nested", ok);
    ASSERT_TRUE(nested);
    EXPECT_NE(nested, source->gh("nested", ok));
    EXPECT_EQ(nested->gll("h_id", ok), -1);

    // With nothing but default members there is nothing to copy, and that counts as failure, as
    // does a null on either side.
    auto onlyDefaults = named("d");
    onlyDefaults->enableActiveRecord();
    EXPECT_FALSE(onlyDefaults->membersCopy(target, {}));
    EXPECT_FALSE(source->membersCopy(QSharedPointer<CHIntent>(), {}));
    EXPECT_FALSE(CHIntent::membersCopy(QSharedPointer<CHIntent>(), target, {}));
}

TEST(IntentTransfer, ResetActiveRecordWalksTheTree)
{
    auto root = storedRecord(3);
    auto plainRoot = named("plain");
    // Not an active record, so its own h_id must survive, while the walk still has to pass through
    // it to reach the records below.
    plainRoot->amm("h_id", 8);
    HList records{storedRecord(4), storedRecord(5)};
    root->amm("list", records, false);
    plainRoot->amm("list", records, false);
    plainRoot->amm("one", storedRecord(6), false);

    root->resetActiveRecord();
    plainRoot->resetActiveRecord();
    bool ok = false;
    EXPECT_EQ(root->gll("h_id", ok), -1);
    EXPECT_EQ(root->gs("created_at", ok), "");
    for (auto const& holder : {root, plainRoot}) {
        for (auto const& element : holder->ghl("list", ok)) {
            EXPECT_EQ(element->gll("h_id", ok), -1);
            EXPECT_EQ(element->gs("created_at", ok), "");
        }
    }
    EXPECT_EQ(plainRoot->gll("h_id", ok), 8);
    EXPECT_EQ(plainRoot->gh("one", ok)->gll("h_id", ok), -1);
}
