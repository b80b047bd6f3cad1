#include "ccommand.h"
#include "settingtable.h"

#include <gtest/gtest.h>

namespace {

const QHash<QString, int> kUserKeys{{"POLLINGINTERVALINMINUTES", 1},
                                    {"MODE", 2},
                                    {"STAGINGDIRECTORY", 3},
                                    {"FORCE", 4},
                                    {"IGNOREWARNINGS", 5},
                                    {"OPTIONALCOMPONENTS", 6},
                                    {"ACTION", 7},
                                    {"REBOOTMESSAGE", 8},
                                    {"REBOOTDELAY", 9},
                                    {"BASELINEURI", 10},
                                    {"SAVELOGS", 11},
                                    {"STAGERETRYCOUNT", 12},
                                    {"TPMBYPASSFLAG", 13},
                                    {"INSTALLSTAGEOCCURREDMODE", 21},
                                    {"REBOOTALLOWED", 23},
                                    {"ENABLEVSKQUEUEDUPDATES", 24},
                                    {"VSKUSERNAME", 25},
                                    {"VSKPASSWORD", 26}};

const QHash<QString, int> kInternalKeys{{"OPERATIONREQUESTOR", 14}, {"ISSELFUPDATE", 15}, {"SELFUPDATESTATUS", 16},
                                        {"KRTCOMPNAME", 17},        {"ZKBXMPID", 18},     {"REQUESTSTATUS", 19},
                                        {"BASELINEVERSION", 20},    {"VERIFY", 22},       {"DIRECTDEPLOY", 27}};

// The user table is emptied first; the internal table keeps what else it
// held, and a key of its own gets its id back.
TEST(SetKeyTables, FillBothTablesAndEmptyOnlyTheUserTable)
{
    QHash<QString, int> user{{"JUNK", 99}, {"MODE", 7}};
    QHash<QString, int> internal{{"OPERATIONREQUESTOR", 0}, {"EXTRA", 42}};
    QHash<QString, int> internalExpected = kInternalKeys;
    internalExpected.insert("EXTRA", 42);
    for (int round = 0; round < 2; ++round) {
        CCommand::initSetCommandParamHash(user, internal);
        EXPECT_EQ(user, kUserKeys) << "round " << round;
        EXPECT_EQ(internal, internalExpected) << "round " << round;
    }
}

// Only the credentials are no setting: every other row names the page,
// the member and the setter that write it, and a range rule a range.
TEST(SettingTable, EverySettingIsWrittenSomewhereAndEveryRangeIsOne)
{
    for (const SettingRow& row : settingTable()) {
        const std::string what = row.key.toStdString();
        const bool credential = row.kind == SettingRow::CREDENTIAL;
        EXPECT_EQ(row.page == SettingRow::NO_PAGE, credential) << what;
        EXPECT_EQ(row.member.isEmpty(), credential) << what;
        EXPECT_EQ(row.setter == SettingRow::Setter::NONE, credential) << what;
        if (row.rule == SettingRow::RANGE || row.rule == SettingRow::MAX_LENGTH) {
            EXPECT_LT(row.lowest, row.highest) << what;
        }
    }
}

} // namespace
