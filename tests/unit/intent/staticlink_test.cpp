// Must not name the credential record class: the test is that the record's
// registration survives static linking although nothing refers to it.
#include "chintent.h"

#include "qtprint.h"

#include <gtest/gtest.h>

#include <memory>

// Goes through the base class and the name alone. The registration has to be found first, since
// with false the factory gives null for a name it does not know.
TEST(IntentStaticLink, CredentialRecordMadeByName)
{
    ASSERT_TRUE(CHIntent::isClassRegistered("CKRTVskDetails"));
    std::unique_ptr<CHIntent> record(CHIntent::factory("CKRTVskDetails", false));
    ASSERT_TRUE(record);
    // The type can only be checked by its mangled name here: 14 is the length of the class name
    // that follows it.
    EXPECT_STREQ(typeid(*record).name(), "14CKRTVskDetails");
    EXPECT_EQ(record->getName(), "CKRTVskDetails");
    EXPECT_TRUE(record->isActiveRecord());
    EXPECT_TRUE(record->getPrimaryKey().isEmpty());

    struct
    {
        char const* name;
        int kind;
        QVariant value;
    } members[] = {{"vskname", QMetaType::QString, "localvsk"},  {"passphrase", QMetaType::QString, ""},
                   {"username", QMetaType::QString, ""},         {"password", QMetaType::QString, ""},
                   {"providertype", QMetaType::LongLong, 0LL},   {"h_id", QMetaType::LongLong, -1LL},
                   {"attachable_id", QMetaType::LongLong, -1LL}, {"attachable_type", QMetaType::QString, ""},
                   {"created_at", QMetaType::QString, ""},       {"update_at", QMetaType::QString, ""}};
    QStringList names;
    bool ok = false;
    for (auto const& m : members) {
        names << m.name;
        EXPECT_EQ(record->type(m.name), m.kind) << m.name;
        // Both sides are compared as text, so one loop serves both kinds: -1 reads as "-1" on
        // either side.
        EXPECT_EQ(record->gs(m.name, ok), m.value.toString()) << m.name;
    }
    // Also fixes the order and rules out further members.
    EXPECT_EQ(record->getMemberList(), names);
}
