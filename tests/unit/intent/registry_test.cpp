/*
 * Checks the registry that maps class names to prototype objects and the factory that makes new
 * objects from a name. Classes enter it through helper objects built during static initialisation,
 * so the tests find them already there. The registry belongs to the whole process, and lookups
 * hand out the prototype itself, so a test that changes a prototype has to put it back.
 */
#include "chintent.h"
#include "chintentinheritor.h"
#include "ckrtvskdetails.h"
#include "cregisterhelper.h"

#include <QTextCodec>

#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// A registered class that is not an active record. Its marker tells the prototype registered first
// from a later one, and clone and instance return new objects.
class CPlainRecord : public CHIntentInheritor
{
public:
    CPlainRecord() : CHIntentInheritor("CPlainRecord") { amm("marker", "first"); }
    CPlainRecord(CPlainRecord const& o) = default;
    CHIntent* clone() override { return new CPlainRecord(*this); }
    CHIntent* instance() override { return new CPlainRecord(); }
};

CRegisterHelper<CPlainRecord> g_plainRecord("CPlainRecord");

} // namespace

TEST(IntentRegistry, SetUpBeforeMain)
{
    EXPECT_TRUE(CHIntent::isClassRegistered("CKRTVskDetails"));
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), "UTF-8");
    struct
    {
        int id;
        char const* name;
    } types[] = {{CHIntent::m_hsharedptr_id, "HSharedPtr"},
                 {CHIntent::m_hintentlist_id, "HIntentList"},
                 {CHIntent::m_intlist_id, "IntList"},
                 {CHIntent::m_doublelist_id, "DoubleList"},
                 {CHIntent::m_boollist_id, "BoolList"}};
    for (auto const& t : types) {
        EXPECT_GE(t.id, QMetaType::User) << t.name;
        EXPECT_EQ(QMetaType::type(t.name), t.id) << t.name;
    }
    // The id under the name "IntList" must be the one Qt gives the type itself, or a QVariant
    // holding such a list would not be recognised by its id.
    EXPECT_EQ(CHIntent::m_intlist_id, qMetaTypeId<QList<qlonglong>>());
}

TEST(IntentRegistry, LookupsAreExactAndAddNothing)
{
    EXPECT_FALSE(CHIntent::isClassRegistered("ckrtvskdetails"));
    EXPECT_TRUE(CHIntent::getRegisteredClass("Unknown").isNull());
    // Asked after the failed lookup on purpose, to show that the lookup added no entry.
    EXPECT_FALSE(CHIntent::isClassRegistered("Unknown"));
    QSharedPointer<CHIntent> prototype = CHIntent::getRegisteredClass("CKRTVskDetails");
    ASSERT_TRUE(prototype);
    EXPECT_EQ(prototype, CHIntent::getRegisteredClass("CKRTVskDetails"));
}

TEST(IntentRegistry, FirstRegistrationWins)
{
    QSharedPointer<CHIntent> second(new CPlainRecord());
    second->amm("marker", "second");
    // The name is already taken, so this call changes nothing and the marker still reads "first".
    CHIntent::registerClass("CPlainRecord", second);
    bool ok = false;
    EXPECT_EQ(CHIntent::getRegisteredClass("CPlainRecord")->gs("marker", ok), "first");
}

TEST(IntentRegistry, Factory)
{
    EXPECT_EQ(CHIntent::factory("Unknown", false), nullptr);
    // With true, an unknown name gives a plain CHIntent carrying that name instead of null. The
    // caller owns the result.
    std::unique_ptr<CHIntent> plain(CHIntent::factory("Unknown", true));
    ASSERT_TRUE(plain);
    EXPECT_EQ(typeid(*plain), typeid(CHIntent));
    EXPECT_EQ(plain->getName(), "Unknown");
    EXPECT_TRUE(plain->getMemberList().isEmpty());
    EXPECT_FALSE(plain->isActiveRecord());

    // A new object with the constructor's values, not the prototype's current ones.
    QSharedPointer<CHIntent> prototype = CHIntent::getRegisteredClass("CKRTVskDetails");
    prototype->amm("username", "changed");
    std::unique_ptr<CHIntent> made(CHIntent::factory("CKRTVskDetails", false));
    // Restored before the assertions, because a failing ASSERT leaves the test and the shared
    // prototype would stay changed for later tests.
    prototype->amm("username", "");
    ASSERT_TRUE(made);
    EXPECT_EQ(typeid(*made), typeid(CKRTVskDetails));
    bool ok = false;
    EXPECT_EQ(made->gs("username", ok), "");
    EXPECT_NE(made.get(), prototype.data());
}

TEST(IntentRegistry, AddAllElements)
{
    QStringList list{"kept"};
    // Names are added behind what the list already holds, the record's own five members first and
    // the five default ones after them.
    EXPECT_TRUE(CHIntent::addAllElements("CKRTVskDetails", list));
    EXPECT_EQ(list,
              (QStringList{"kept", "CKRTVskDetails.vskname", "CKRTVskDetails.passphrase", "CKRTVskDetails.username",
                           "CKRTVskDetails.password", "CKRTVskDetails.providertype", "CKRTVskDetails.h_id",
                           "CKRTVskDetails.attachable_id", "CKRTVskDetails.attachable_type",
                           "CKRTVskDetails.created_at", "CKRTVskDetails.update_at"}));

    QStringList untouched{"x"};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CHIntent::addAllElements("CPlainRecord", untouched));
    EXPECT_FALSE(CHIntent::addAllElements("Nope", untouched));
    // Pushes out text still buffered by stdio, so that the capture holds both messages.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Class CPlainRecord is not an active record enabled class\n"
                                                      "Class Nope not registered or doesn't exist\n");
    EXPECT_EQ(untouched, QStringList{"x"});
}

TEST(IntentRegistry, CredentialRecordDefaults)
{
    CKRTVskDetails record;
    bool ok = false;
    EXPECT_EQ(record.getName(), "CKRTVskDetails");
    EXPECT_TRUE(record.isActiveRecord());
    EXPECT_TRUE(record.getPrimaryKey().isEmpty());
    EXPECT_EQ(record.getMemberList().size(), 10);
    EXPECT_EQ(record.gs("vskname", ok), "localvsk");
    EXPECT_EQ(record.type("providertype"), QMetaType::LongLong);
    EXPECT_EQ(record.gll("h_id", ok), -1);
}
