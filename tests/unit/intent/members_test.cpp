/*
 * Exercises the members of CHIntent that hold one value, along with the member table, kind
 * changes, active record members and construction. The getter tests are driven by tables: a row
 * names a member of a shared fixture with the flag and value expected, and one helper runs a
 * getter over the rows. Two rules run through the tests. Getters for single values convert between
 * scalar kinds, while setters keep the kind a member already has, apart from the exchange between
 * integers and doubles.
 */
#include "chintent.h"

#include "qtprint.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One member of every scalar and list kind, plus a nested intent.
CHIntent fixture()
{
    CHIntent intent("doc");
    intent.amm("num_text", "42");
    intent.amm("word", "abc");
    // 4294967297, which needs more than 32 bits and whose low 32 bits are 1, so a narrowed read is
    // easy to recognise.
    intent.amm("big", (1LL << 32) + 1);
    intent.amm("half", 1.5);
    intent.amm("yes", true);
    intent.amm("five", 5);
    intent.amm("list", QStringList{"a", "b"});
    intent.amm("ints", QList<long long>{1, 2});
    // A local object is enough, because amm stores a clone and does not keep the pointer.
    CHIntent child("child");
    intent.amm("nested", &child, false);
    return intent;
}

// One row of a getter table. The value is a QVariant so that the same row type serves each result
// type; checkTable reads it back as R, so it has to hold an R or something that converts to one.
struct GetterCase
{
    char const* member;
    bool ok;
    QVariant value;
};

// Runs one getter over a table. Callers must spell out R, because it cannot be deduced from a
// lambda passed as a std::function.
template <typename R>
void checkTable(std::function<R(CHIntent const&, QString, bool&)> get, std::vector<GetterCase> const& cases)
{
    CHIntent intent = fixture();
    for (auto const& c : cases) {
        // Starts as the opposite of what is expected, so a getter that forgets to set the flag
        // fails the row.
        bool ok = !c.ok;
        R value = get(intent, c.member, ok);
        EXPECT_EQ(ok, c.ok) << c.member;
        EXPECT_EQ(value, c.value.value<R>()) << c.member;
    }
}

} // namespace

TEST(IntentGetters, LongLongAndInt)
{
    // Text that is no number still converts (to 0): the flag follows the kinds.
    std::vector<GetterCase> cases = {
        {"num_text", true, 42LL},      {"word", true, 0LL},         {"big", true, (1LL << 32) + 1}, {"yes", true, 1LL},
        {"absent", false, -3276890LL}, {"list", false, -3276890LL}, {"nested", false, -3276890LL}};
    checkTable<qlonglong>([](CHIntent const& i, QString n, bool& ok) { return i.gll(n, ok); }, cases);
    checkTable<qlonglong>([](CHIntent const& i, QString n, bool& ok) { return i.getqlonglongMember(n, ok); }, cases);

    CHIntent intent = fixture();
    bool ok = false;
    // Narrowing 4294967297 leaves 1, and the flag stays true: it tells whether the member could be
    // read, not whether the value fitted.
    EXPECT_EQ(intent.gi("big", ok), 1); // low 32 bits
    EXPECT_TRUE(ok);
    EXPECT_EQ(intent.getintMember("absent", ok), -3276890);
    EXPECT_FALSE(ok);
}

TEST(IntentGetters, Bool)
{
    // A failed read gives false, the same as a stored false, so callers need the flag to tell the
    // two apart.
    std::vector<GetterCase> cases = {{"yes", true, true},
                                     {"five", true, true},
                                     {"word", true, true},
                                     {"absent", false, false},
                                     {"nested", false, false}};
    checkTable<bool>([](CHIntent const& i, QString n, bool& ok) { return i.gb(n, ok); }, cases);
    checkTable<bool>([](CHIntent const& i, QString n, bool& ok) { return i.getboolMember(n, ok); }, cases);
}

TEST(IntentGetters, Double)
{
    // The expected numbers have exact binary forms, so comparing doubles for equality is sound
    // here. A list is not converted, even a list of numbers.
    std::vector<GetterCase> cases = {{"half", true, 1.5}, {"five", true, 5.0},         {"num_text", true, 42.0},
                                     {"word", true, 0.0}, {"absent", false, -65335.0}, {"ints", false, -65335.0}};
    checkTable<double>([](CHIntent const& i, QString n, bool& ok) { return i.gd(n, ok); }, cases);
    checkTable<double>([](CHIntent const& i, QString n, bool& ok) { return i.getdoubleMember(n, ok); }, cases);
}

TEST(IntentGetters, String)
{
    std::vector<GetterCase> cases = {{"word", true, "abc"}, {"five", true, "5"},   {"yes", true, "true"},
                                     {"half", true, "1.5"}, {"absent", false, ""}, {"nested", false, ""}};
    checkTable<QString>([](CHIntent const& i, QString n, bool& ok) { return i.gs(n, ok); }, cases);
    checkTable<QString>([](CHIntent const& i, QString n, bool& ok) { return i.getStringMember(n, ok); }, cases);

    CHIntent intent = fixture();
    bool ok = true;
    // The table cannot show this, because a null QString compares equal to "".
    EXPECT_TRUE(intent.gs("absent", ok).isNull());
}

TEST(IntentGetters, StringListNeedsExactKind)
{
    CHIntent intent = fixture();
    bool ok = false;
    EXPECT_EQ(intent.gsl("list", ok), (QStringList{"a", "b"}));
    EXPECT_TRUE(ok);
    // A single text is not taken for a list of one, and a list of integers is not turned into
    // text.
    for (char const* name : {"word", "absent", "ints"}) {
        EXPECT_TRUE(intent.getStringListMember(name, ok).isEmpty()) << name;
        EXPECT_FALSE(ok) << name;
    }
}

// A name keeps the kind it was first given. A setter of another kind returns false and leaves both
// kind and value alone, so the member still reads 5 after the refused calls.
TEST(IntentSetters, KindIsNeverChanged)
{
    CHIntent intent;
    EXPECT_TRUE(intent.amm("m", 5));
    EXPECT_FALSE(intent.amm("m", QString("x")));
    EXPECT_FALSE(intent.addModifyMember("m", true));
    EXPECT_FALSE(intent.amm("m", QStringList{"x"}));
    EXPECT_FALSE(intent.amm("m", QList<bool>{true}));
    CHIntent other;
    EXPECT_FALSE(intent.amm("m", &other, false));
    // The int 5 was stored as a long long; there is no separate int kind to expect here.
    EXPECT_EQ(intent.type("m"), QMetaType::LongLong);
    bool ok = false;
    EXPECT_EQ(intent.gll("m", ok), 5);

    EXPECT_TRUE(intent.amm("s", "first"));
    // C strings and std::string both end up as QString, so one may replace the other.
    EXPECT_TRUE(intent.amm("s", std::string("second")));
    EXPECT_EQ(intent.gs("s", ok), "second");
    EXPECT_FALSE(intent.amm("s", 1.0));
}

// The exception to the fixed kind: integer and double members accept each other's values,
// converting the value to the kind of the member.
TEST(IntentSetters, LongLongAndDoubleCrossOver)
{
    CHIntent intent;
    bool ok = false;
    intent.amm("d", 1.5);
    EXPECT_TRUE(intent.amm("d", 2LL));
    EXPECT_EQ(intent.type("d"), QMetaType::Double);
    EXPECT_EQ(intent.gd("d", ok), 2.0);

    struct
    {
        // Conversion cuts toward zero: -2.9 becomes -2, where rounding down would give -3.
        double in;
        long long out;
    } cases[] = {{2.9, 2}, {-2.9, -2}, {7.0, 7}};
    for (auto const& c : cases) {
        // Written anew for each case, so that a refused write would leave 7 and fail the first two
        // cases.
        intent.amm("ll", 7LL);
        EXPECT_TRUE(intent.amm("ll", c.in));
        EXPECT_EQ(intent.type("ll"), QMetaType::LongLong);
        EXPECT_EQ(intent.gll("ll", ok), c.out) << c.in;
    }
}

TEST(IntentSetters, EmptyNameAndCStrings)
{
    CHIntent intent;
    EXPECT_FALSE(intent.amm("", 1));
    EXPECT_FALSE(intent.amm("", "x"));
    EXPECT_FALSE(intent.amm("", QList<double>{}));
    CHIntent other;
    EXPECT_FALSE(intent.amm("", &other, true));
    // Shows that the refused calls left nothing behind under the empty name.
    EXPECT_TRUE(intent.getMemberList().isEmpty());

    // A null C string is a valid value: the member is created and holds a null string. Only the
    // flag separates this from an absent member, for which gs also gives null.
    EXPECT_TRUE(intent.amm("null", static_cast<char const*>(nullptr)));
    EXPECT_EQ(intent.type("null"), QMetaType::QString);
    bool ok = false;
    EXPECT_TRUE(intent.gs("null", ok).isNull());
    EXPECT_TRUE(ok);

    intent.amm("utf8", "gr\xc3\xbc\xc3\x9f");
    // The length is passed because the constructor would otherwise stop at the zero byte itself.
    // Stored text ends at that byte, so "cd" is lost.
    intent.amm("nul", std::string("ab\0cd", 5));
    EXPECT_EQ(intent.gs("utf8", ok), QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ(intent.gs("nul", ok), "ab");
}

TEST(IntentTable, KindsOrderAndRemoval)
{
    CHIntent intent;
    intent.amm("z", 1);
    intent.amm("a", "x");
    intent.amm("m", true);
    intent.amm("a", "y"); // replacing keeps the place
    // Names come in the order of first insertion, not sorted.
    EXPECT_EQ(intent.getMemberList(), (QStringList{"z", "a", "m"}));
    EXPECT_EQ(intent.type("z"), QMetaType::LongLong);
    EXPECT_EQ(intent.type("absent"), 0);
    EXPECT_TRUE(intent.hasMember("m"));
    EXPECT_TRUE(intent.removeMember("a"));
    EXPECT_FALSE(intent.removeMember("a"));
    EXPECT_FALSE(intent.hasMember("a"));
    EXPECT_EQ(intent.getMemberList(), (QStringList{"z", "m"}));
}

TEST(IntentTable, ChangeMemberToType)
{
    CHIntent intent;
    intent.amm("three", 3);
    intent.amm("word", "abc");
    intent.amm("flag", true);
    intent.amm("list", QStringList{"x"});
    bool ok = false;

    EXPECT_TRUE(intent.changeMemberToType("three", QMetaType::QString));
    EXPECT_EQ(intent.type("three"), QMetaType::QString);
    EXPECT_EQ(intent.gs("three", ok), "3");
    // As with the getters, text that is no number converts to 0 and counts as success.
    EXPECT_TRUE(intent.changeMemberToType("word", QMetaType::Double));
    EXPECT_EQ(intent.gd("word", ok), 0.0);
    EXPECT_TRUE(intent.changeMemberToType("word", QMetaType::Double)); // already
    EXPECT_TRUE(intent.changeMemberToType("flag", QMetaType::LongLong));
    EXPECT_EQ(intent.gll("flag", ok), 1);

    // Conversion works between scalar kinds only; a list is refused both as target and as source,
    // and the member stays as it was.
    EXPECT_FALSE(intent.changeMemberToType("flag", QMetaType::QStringList));
    EXPECT_EQ(intent.type("flag"), QMetaType::LongLong);
    EXPECT_FALSE(intent.changeMemberToType("list", QMetaType::QString));
    EXPECT_FALSE(intent.changeMemberToType("absent", QMetaType::QString));
    EXPECT_EQ(intent.getMemberList(), (QStringList{"three", "word", "flag", "list"}));
}

TEST(IntentActiveRecord, DefaultMembersAndKeys)
{
    CHIntent intent("rec");
    // Set beforehand to show that enableActiveRecord overwrites an integer h_id with -1 and does
    // more than add missing members.
    intent.amm("h_id", 12);
    intent.amm("key", "k");
    intent.amm("list", QStringList{});
    intent.enableActiveRecord();
    EXPECT_TRUE(intent.isActiveRecord());
    bool ok = false;
    EXPECT_EQ(intent.gll("h_id", ok), -1);
    EXPECT_EQ(intent.gll("attachable_id", ok), -1);
    for (char const* name : {"attachable_type", "created_at", "update_at"}) {
        EXPECT_EQ(intent.type(name), QMetaType::QString) << name;
        EXPECT_EQ(intent.gs(name, ok), "") << name;
    }

    // Here h_id already holds text, so the integer -1 cannot be written. The text stays and the
    // intent still becomes an active record.
    CHIntent stringId;
    stringId.amm("h_id", "text");
    stringId.enableActiveRecord();
    EXPECT_EQ(stringId.gs("h_id", ok), "text");
    EXPECT_TRUE(stringId.isActiveRecord());

    // A key must name an existing member that is not a list, and can be added once.
    EXPECT_TRUE(intent.addPrimaryKey("key"));
    EXPECT_FALSE(intent.addPrimaryKey("key"));
    EXPECT_FALSE(intent.addPrimaryKey("list"));
    EXPECT_FALSE(intent.addPrimaryKey("absent"));
    EXPECT_EQ(intent.getPrimaryKey(), QStringList{"key"});

    // Goes by name: h_id leaves as well, although the test had added it itself.
    intent.removeDefaultMembers();
    EXPECT_EQ(intent.getMemberList(), (QStringList{"key", "list"}));

    // Clears the members and the name but not the record state: the primary key still lists "key",
    // although that member is gone.
    intent.clearHIntent();
    EXPECT_TRUE(intent.getMemberList().isEmpty());
    EXPECT_FALSE(intent.getName().isNull());
    EXPECT_TRUE(intent.getName().isEmpty());
    EXPECT_EQ(intent.getPrimaryKey(), QStringList{"key"});
    EXPECT_TRUE(intent.isActiveRecord());
}

TEST(IntentObject, ConstructionAndLocks)
{
    CHIntent plain;
    EXPECT_EQ(plain.getName(), "CHIntent");
    EXPECT_EQ(plain.getParent(), nullptr);
    EXPECT_FALSE(plain.isActiveRecord());
    CHIntent named("command");
    EXPECT_EQ(named.getName(), "command");
    plain.setParent(&named);
    EXPECT_EQ(plain.getParent(), &named);
    EXPECT_TRUE(plain.tryReadlock());
    // Expected to succeed although no unlock is called after the read attempt.
    EXPECT_TRUE(plain.tryWritelock());
}
