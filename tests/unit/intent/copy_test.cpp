/*
 * Checks how CHIntent objects are copied, assigned, cloned and freshly instantiated, with tree()
 * as the common sample. The tests compare pointers, parents and dynamic classes of the nested
 * intents, then change the copy and read the source again, which exposes a node still shared by
 * both.
 */
#include "chintent.h"
#include "ckrtvskdetails.h"

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// A root with a nested stored record (h_id 12) and a list of two records.
CHIntent tree()
{
    CHIntent root("root");
    root.amm("n", 1);
    root.amm("ints", QList<long long>{4, 5});
    root.addPrimaryKey("n");
    CKRTVskDetails record;
    record.amm("h_id", 12);
    root.amm("record", &record, false);
    CHIntent item("item");
    item.amm("v", "a");
    QList<QSharedPointer<CHIntent>> items{QSharedPointer<CHIntent>(new CHIntent(item)),
                                          QSharedPointer<CHIntent>(new CHIntent(item))};
    root.amm("items", items, false);
    return root;
}

} // namespace

TEST(IntentCopy, DeepCopyClonesEveryNestedIntent)
{
    CHIntent parent("holder");
    CHIntent source = tree();
    source.setParent(&parent);
    CHIntent copy(source);
    bool ok = false;

    EXPECT_EQ(copy.getName(), "root");
    // The copy keeps the parent of its source, while the nested intents further down must point to
    // the copy as their parent.
    EXPECT_EQ(copy.getParent(), &parent);
    EXPECT_EQ(copy.getPrimaryKey(), QStringList{"n"});
    EXPECT_EQ(copy.getMemberList(), source.getMemberList());
    EXPECT_EQ(copy.gil("ints", ok), (QList<qlonglong>{4, 5}));

    QSharedPointer<CHIntent> record = copy.gh("record", ok);
    ASSERT_TRUE(record);
    // Different pointers mean that the nested record was cloned and not shared.
    EXPECT_NE(record, source.gh("record", ok));
    EXPECT_EQ(record->getParent(), &copy);
    // The record is held as a CHIntent pointer, so copying must go by its dynamic class or the
    // derived part would be lost.
    EXPECT_NE(dynamic_cast<CKRTVskDetails*>(record.data()), nullptr);
    EXPECT_EQ(record->gll("h_id", ok), 12); // no defaults added by copying

    QList<QSharedPointer<CHIntent>> items = copy.ghl("items", ok);
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(items[i], source.ghlAt("items", i, ok));
        EXPECT_EQ(items[i]->getParent(), &copy);
    }

    // Writes through the copy's children; the source must still show "a" and an empty username.
    items[0]->amm("v", "changed");
    record->amm("username", "someone");
    EXPECT_EQ(source.ghlAt("items", 0, ok)->gs("v", ok), "a");
    EXPECT_EQ(source.gh("record", ok)->gs("username", ok), "");
}

TEST(IntentCopy, AssignmentReplacesEverything)
{
    CHIntent target("target");
    target.amm("only_here", 1);
    CHIntent source = tree();
    target = source;
    bool ok = false;
    EXPECT_EQ(target.getName(), "root");
    // Assignment does not merge: a member that only the target had is gone.
    EXPECT_FALSE(target.hasMember("only_here"));
    EXPECT_EQ(target.getMemberList(), source.getMemberList());
    EXPECT_NE(target.gh("record", ok), source.gh("record", ok));

    CHIntent& same = target;
    target = same; // self-assignment keeps the content
    EXPECT_EQ(target.getName(), "root");
    EXPECT_EQ(target.gll("n", ok), 1);
}

TEST(IntentCopy, CloneAndInstanceKeepTheClass)
{
    CHIntent plain("p");
    plain.amm("x", 1);
    // clone() hands over a plain pointer that the caller has to delete, as does instance() below.
    std::unique_ptr<CHIntent> plainClone(plain.clone());
    EXPECT_EQ(typeid(*plainClone), typeid(CHIntent));
    EXPECT_EQ(plainClone->getMemberList(), QStringList{"x"});
    // instance() gives a new object of the same class, not a copy: neither the name "p" nor the
    // member x comes along.
    std::unique_ptr<CHIntent> fresh(plain.instance());
    EXPECT_EQ(fresh->getName(), "CHIntent");
    EXPECT_TRUE(fresh->getMemberList().isEmpty());

    CKRTVskDetails record;
    record.amm("username", "admin");
    record.amm("h_id", 3);
    bool ok = false;
    std::unique_ptr<CHIntent> recordClone(record.clone());
    EXPECT_EQ(typeid(*recordClone), typeid(CKRTVskDetails));
    EXPECT_EQ(recordClone->gs("username", ok), "admin");
    EXPECT_EQ(recordClone->gll("h_id", ok), 3);
    std::unique_ptr<CHIntent> recordFresh(record.instance());
    EXPECT_EQ(typeid(*recordFresh), typeid(CKRTVskDetails));
    // The defaults of the class, an empty username and h_id -1, stand here in place of "admin" and
    // 3.
    EXPECT_EQ(recordFresh->gs("username", ok), "");
    EXPECT_EQ(recordFresh->gll("h_id", ok), -1);
}
