// The set command's setters that edit only their local record: what each
// writes, the user text it appends, and the values it refuses.
#include "constants.h"
#include "csetcommandexecutor.h"
#include "qtprint.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

namespace {

// The parameter list is empty because the tests call the setters directly and pass in the record
// to be edited.
CSetCommandExecutor executor()
{
    CSetCommandExecutor::Options options;
    options.programPath = QStringLiteral("/opt/krt/bin/krt");
    // On demand, quiet.
    return CSetCommandExecutor(false, true, unusedRisInterface(), {}, options);
}

// Every item starts with a value that the tests do not set, so an item changed by mistake can be
// told from one left alone.
QSharedPointer<CHIntent> rebootOptions()
{
    QSharedPointer<CHIntent> options(new CHIntent());
    options->amm(REBOOT_ACTION_TAG, QStringLiteral("Never"));
    options->amm(REBOOT_MESSAGE_TAG, QStringLiteral("old"));
    options->amm(REBOOT_DELAY_TAG, 90LL);
    return options;
}

} // namespace

TEST(RangeSetters, WriteAnIntegerInsideTheirBoundsAndOtherwiseNameTheRange)
{
    struct Row
    {
        bool polling;
        int value;
        bool ok;
        const char* text;
    };
    // The rows take values at the bounds and just outside them. Zero is a valid retry count but
    // too small for the polling interval. The texts are compared exactly, including the blank
    // before the colon that only the polling message has.
    const std::vector<Row> rows = {
        {true, 2, true, "Set PollingIntervalInMinutes : 2\n"},
        {true, 1440, true, "Set PollingIntervalInMinutes : 1440\n"},
        {true, 1, false, "Failed to set PollingIntervalInMinutes: Value given is out of range (2-1440)\n"},
        {true, 0, false, "Failed to set PollingIntervalInMinutes: Value given is out of range (2-1440)\n"},
        {false, 0, true, "Set StageRetryCount: 0\n"},
        {false, 10, true, "Set StageRetryCount: 10\n"},
        {false, 11, false, "Failed to set StageRetryCount: Value given is out of range (0-10)\n"},
        {false, -1, false, "Failed to set StageRetryCount: Value given is out of range (0-10)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        CSetCommandExecutor set = executor();
        CHIntent record;
        QString messages;
        // Must follow the same flag as the setter chosen below, or the lookup would search for a
        // member that the setter never writes.
        const QString member = row.polling ? POLLING_INTERVAL_TAG : STAGE_RETRY_COUNT_TAG;
        const bool ok = row.polling ? set.setPollingInterval(row.value, record, messages)
                                    : set.setStageRetryCount(row.value, record, messages);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(messages, QString::fromUtf8(row.text));
        bool present = false;
        // The getter reports through its second argument whether the member is there. A refused
        // value must leave the record without it, so the stored number is compared only for
        // accepted rows.
        const int stored = record.gi(member, present);
        EXPECT_EQ(present, row.ok);
        if (row.ok) {
            EXPECT_EQ(stored, row.value);
        }
    }
}

TEST(FlagSetters, TakeTrueOrFalseInAnyCaseAndAWrongTypedMemberFails)
{
    struct Row
    {
        const char* value;
        bool ok;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"TRUE", true, "Set SaveLogs: True\n"},
        {"false", true, "Set SaveLogs: False\n"},
        {"", false, "Failed to set SaveLogs\n"},
        {"yes", false, "Failed to set SaveLogs\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // A new executor and record for each row, so that a member found afterwards can only come
        // from this row's call.
        CSetCommandExecutor set = executor();
        CHIntent settings;
        QString messages;
        EXPECT_EQ(set.setSaveLogs(QString::fromUtf8(row.value), settings, messages), row.ok);
        EXPECT_EQ(messages, QString::fromUtf8(row.text));
        EXPECT_EQ(settings.hasMember(SAVE_LOGS_TAG), row.ok);
    }
    CSetCommandExecutor set = executor();
    CHIntent settings;
    // The member already exists as text, and the flag setter has to fail on it instead of
    // replacing it, even though "true" is a valid value.
    settings.amm(IGNORE_WARNINGS_TAG, QStringLiteral("text"));
    QString messages;
    EXPECT_FALSE(set.setIgnoreWarnings(QStringLiteral("true"), settings, messages));
    EXPECT_EQ(messages, QStringLiteral("Failed to set IgnoreWarnings\n"));
    // The same record still takes another flag: the wrong-typed member spoils only its own setter.
    EXPECT_TRUE(set.setTpmByPassFlag(QStringLiteral("True"), settings, messages));
    bool ok = false;
    // The left side runs first and sets ok, so ok is already valid when the right side reads it.
    EXPECT_TRUE(settings.gb(TPM_BYPASS_FLAG_TAG, ok) && ok);

    // The reboot-allowed flag: only "TRUE" is true, everything else false.
    messages.clear();
    // Unlike the other flags this one refuses nothing here: "maybe" succeeds and is reported as
    // false.
    EXPECT_TRUE(set.setRebootAllowed(QStringLiteral("maybe"), settings, messages));
    EXPECT_EQ(messages, QStringLiteral("Successfully set reboot allowed flag to : false\n"));
    EXPECT_FALSE(settings.gb(REBOOT_ALLOWED_TAG, ok));
}

TEST(RebootOptionsSetter, ChangesOnlyTheGivenItemAndFailsWithoutTheRecord)
{
    CSetCommandExecutor set = executor();
    CHIntent settings;
    settings.amm(REBOOT_OPTIONS_TAG, rebootOptions(), true);
    QString messages;
    // A null string and a delay of -1 stand for items that are not given. Only the message is set,
    // so the text names it alone, followed by the note on when it takes effect.
    ASSERT_TRUE(set.setRebootOptions(QString(), QStringLiteral("Going down"), -1, settings, messages));
    EXPECT_EQ(messages,
              QStringLiteral("Set RebootMessage: Going down\n"
                             "RebootOptions settings will take effect during the next activation operation\n"));
    // Sets only the delay. The checks that follow see both calls together: the action is still
    // "Never", the message is from the first call, and the delay went from 90 to 120.
    ASSERT_TRUE(set.setRebootOptions(QString(), QString(), 120, settings, messages));
    bool ok = false;
    const QSharedPointer<CHIntent> options = settings.gh(REBOOT_OPTIONS_TAG, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(options->gs(REBOOT_ACTION_TAG, ok), QStringLiteral("Never"));
    EXPECT_EQ(options->gs(REBOOT_MESSAGE_TAG, ok), QStringLiteral("Going down"));
    EXPECT_EQ(options->gi(REBOOT_DELAY_TAG, ok), 120);

    // Without a RebootOptions member the setter must fail and must not create one.
    CHIntent without;
    messages.clear();
    EXPECT_FALSE(set.setRebootOptions(QStringLiteral("Always"), QString(), -1, without, messages));
    EXPECT_EQ(messages, QStringLiteral("Failed to set RebootOptions\n"));
    EXPECT_FALSE(without.hasMember(REBOOT_OPTIONS_TAG));
}

TEST(InternalSetters, WriteTheirMemberAndTheSelfUpdateFlagOnlyForTrueOrFalse)
{
    CSetCommandExecutor set = executor();
    CHIntent root;
    // A refused value writes nothing, so the missing member shows that the record was not touched
    // before the check.
    EXPECT_FALSE(set.setIsSelfUpdate(QStringLiteral("maybe"), root));
    EXPECT_FALSE(root.hasMember(IS_SELF_UPDATE_TAG));
    EXPECT_TRUE(set.setIsSelfUpdate(QStringLiteral("TRUE"), root));
    // The process id comes in as text and is stored as a number, which the integer getter below
    // confirms.
    EXPECT_TRUE(set.setZKBXMPID(QStringLiteral("4711"), root));
    EXPECT_TRUE(set.setOperationRequestor(QStringLiteral("ZKKembra"), root));
    CHIntent settings;
    // Any text is accepted here, and "yes" is stored as false, where the self-update flag would
    // refuse a word it does not know.
    EXPECT_TRUE(set.setDirectDeploy(QStringLiteral("yes"), settings));
    bool ok = false;
    EXPECT_TRUE(root.gb(IS_SELF_UPDATE_TAG, ok));
    EXPECT_EQ(root.gi(ZKBXM_PID_TAG, ok), 4711);
    EXPECT_EQ(root.gs(OPERATION_REQUESTOR_TAG, ok), QStringLiteral("ZKKembra"));
    EXPECT_FALSE(settings.gb(DIRECT_DEPLOY_TAG, ok));
    // Tells a stored false from a missing member: ok still holds the result of the lookup just
    // above.
    EXPECT_TRUE(ok);
}

TEST(SetValueCheck, OnlyABaselineUriMustBeNoneOrAWebIso)
{
    CSetCommandExecutor set = executor();
    // Id 10 is the one with a rule: NONE, or an http or https address ending in .iso, in any case.
    // Id 8 takes any text.
    EXPECT_TRUE(set.isArgumentsValueValid(10, QStringLiteral("NONE")));
    EXPECT_TRUE(set.isArgumentsValueValid(10, QStringLiteral("HTTPS://srv/b.ISO")));
    EXPECT_FALSE(set.isArgumentsValueValid(10, QStringLiteral("ftp://srv/b.iso")));
    EXPECT_FALSE(set.isArgumentsValueValid(10, QStringLiteral("http://srv/b.img")));
    EXPECT_TRUE(set.isArgumentsValueValid(8, QStringLiteral("anything")));
}
