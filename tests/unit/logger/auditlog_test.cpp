/*
 * Drives CAuditLog against fakes of the health log and the system log, and checks both the bytes
 * it sends and the way it recovers. Constructing the object opens syslog and registers a feeder; a
 * write then describes the code and its fields, cuts the text into pieces and sends one record for
 * each. When a registration is missing or refused, a write tries to start again once. The fakes
 * count starts, registrations and closes, so each test can also tell whether everything taken was
 * given back.
 */
#include "fakehealthlog.h"
#include "logcapture.h"

#include "auditlog.h"
#include "global.h"
#include "logger.h"

#include <syslog.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

const QString GUID = QStringLiteral("1b4e28ba-2fa1-11d2-883f-0016d3cca427");

// The audit log logs its own work through the global logger.
class AuditLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mode is static and decides which code category 7 gets, so each test starts from a
        // known value.
        CGlobal::isAuto = false;
        log.reset(new LogCapture);
    }
    void TearDown() override
    {
        log.reset();
        // Service mode left on by a test would otherwise carry over to whatever runs next in the
        // process.
        CGlobal::isAuto = false;
    }
    bool logged(const QString& text) const { return log->holds(text); }

    std::unique_ptr<LogCapture> log;
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
};

TEST_F(AuditLogTest, PrerequisitesOpenSyslogAndRegisterTheFeeder)
{
    CAuditLog audit;
    EXPECT_TRUE(audit.isInitialized());
    EXPECT_EQ(sysLog.ident, "auditLog");
    EXPECT_EQ(sysLog.options, LOG_PID | LOG_CONS | LOG_NDELAY);
    EXPECT_EQ(sysLog.facility, LOG_LOCAL1);
    EXPECT_EQ(healthLog.className, "KRT");
    EXPECT_EQ(healthLog.feederName, "KRT");
    EXPECT_EQ(healthLog.feederClass, 9u);
    EXPECT_EQ(healthLog.feederFlags, 0x2000000u);
    // This is the upper limit for one record, which the splitting test holds each record against.
    EXPECT_EQ(healthLog.feederSize, 976);
}

// Each case stops the start at a later step: no channel, then no class, then a refused feeder. The
// object must stay usable and report failure, not throw or send.
TEST_F(AuditLogTest, FailedStartLeavesItNotReady)
{
    struct Case
    {
        const char* what;
        bool channel;
        int allocate;
        int reg;
        const char* logged;
    } cases[] = {
        {"no channel", false, 9, 0, "Initialize davoravi lib failed"},
        {"no class", true, -1, 0, "ZKKRT Allocation class Failed"},
        {"no feeder", true, 9, 3, "RegisterDavoraviFeeder failed 3"},
    };
    for (const Case& c : cases) {
        healthLog.channelExists = c.channel;
        healthLog.allocateResult = c.allocate;
        healthLog.registerResult = c.reg;
        {
            // The inner scope destroys the object before the counts are read, since a start may be
            // given back as late as in the destructor.
            CAuditLog audit;
            EXPECT_FALSE(audit.isInitialized()) << c.what;
            EXPECT_FALSE(audit.writeLogger("text", 7)) << c.what; // retries, sends nothing
        }
        EXPECT_TRUE(logged(c.logged)) << c.what;
        EXPECT_EQ(healthLog.initCount, 0) << c.what; // every start given back
        EXPECT_TRUE(healthLog.records.empty()) << c.what;
    }
}

// Checks the descriptors byte by byte, because their layout is fixed at 96 bytes with the name
// starting at offset 8.
TEST_F(AuditLogTest, DescriptorsOfCodeAndFields)
{
    CAuditLog audit;
    ASSERT_TRUE(audit.writeLogger("x", 8));
    ASSERT_EQ(healthLog.codeDescriptors.size(), 1u);
    const QByteArray code = healthLog.codeDescriptors[0];
    ASSERT_EQ(code.size(), 96);
    // The cast is needed because char may be signed; 0x84 would then compare as -124.
    EXPECT_EQ(quint8(code[0]), 0x84);
    EXPECT_EQ(quint8(code[1]), 9);
    // Bytes 1 and 2 carry the feeder class 9 and the code 8, the category handed to writeLogger
    // above.
    EXPECT_EQ(quint8(code[2]), 8);
    EXPECT_EQ(quint8(code[3]), 0);
    EXPECT_EQ(quint8(code[4]), 5);
    EXPECT_EQ(quint8(code[6]), 1);
    EXPECT_EQ(QByteArray(code.constData() + 8), "KRT Installer Logs");
    EXPECT_EQ(quint8(code[95]), 0);

    ASSERT_EQ(healthLog.fieldDescriptors.size(), 3u);
    const char* names[] = {"Installation Flags", "Installation GUID", "Installation Data"};
    const quint8 typeSeverity[] = {0x25, 0x15, 0x15};
    // The 2 is the size of the flag field, matching the two bytes that open a split record.
    const quint8 sizes[] = {2, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QByteArray f = healthLog.fieldDescriptors[i];
        EXPECT_EQ(quint8(f[0]), 0x8C) << i;
        EXPECT_EQ(quint8(f[3]), i) << i;
        EXPECT_EQ(quint8(f[4]), typeSeverity[i]) << i;
        EXPECT_EQ(quint8(f[5]), sizes[i]) << i;
        EXPECT_EQ(QByteArray(f.constData() + 8), names[i]) << i;
        // The rest must be zero up to the end. For Installation Flags, 18 characters long, that is
        // 96 - 8 - 18 = 70 bytes.
        EXPECT_EQ(f.mid(8 + qstrlen(names[i])), QByteArray(96 - 8 - qstrlen(names[i]), '\0')) << i;
    }
    EXPECT_EQ(healthLog.currentCode, 8u);
}

// A piece holds at most 935 bytes of UTF-8, and a character is never cut. A full record is then 2
// flag bytes, 36 of GUID, a zero, 935 of text and a zero: 975, within the limit of 976.
TEST_F(AuditLogTest, SplittingIntoRecords)
{
    struct Case
    {
        const char* what;
        QString text;
        std::vector<int> flags;
    } cases[] = {
        {"empty", QString(), {3}},
        {"935", QString(935, 'a'), {3}},
        {"936", QString(936, 'a'), {1, 3}},
        {"1871", QString(1871, 'a'), {1, 2, 3}},
        {"two-byte characters", QString(935, QChar(0x00E9)), {1, 2, 3}},
        {"four-byte characters", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(400), {1, 3}},
    };
    for (const Case& c : cases) {
        healthLog.records.clear();
        CAuditLog audit;
        EXPECT_TRUE(audit.writeLogger(c.text, 1)) << c.what;
        ASSERT_EQ(healthLog.records.size(), c.flags.size()) << c.what;
        for (size_t i = 0; i < c.flags.size(); ++i) {
            const SentRecord& r = healthLog.records[i];
            EXPECT_LE(r.bytes.size(), 976) << c.what;
            EXPECT_EQ(r.bytes.at(0), '\0') << c.what;
            EXPECT_EQ(FakeHealthLog::flagOf(r), c.flags[i]) << c.what << " piece " << i;
            EXPECT_EQ(r.bytes.mid(2, 37), GUID.toUtf8() + '\0') << c.what;
            EXPECT_TRUE(r.bytes.endsWith('\0')) << c.what;
        }
        EXPECT_EQ(healthLog.joinedText(false), c.text) << c.what; // no character split
    }
    // ASCII pieces are 935 characters long.
    EXPECT_EQ(CAuditLog::splitIntoPieces(QString(1871, 'a'), GUID).first().size(), 935);
}

// The text ends at its first zero character, as a C string would. The last argument decides
// whether the two flag bytes are there: with true the record begins straight with the GUID.
TEST_F(AuditLogTest, RecordStopsAtNul)
{
    EXPECT_EQ(CAuditLog::buildRecord(QString("ab") + QChar(0) + "cd", GUID, 1, 1, true),
              GUID.toUtf8() + '\0' + "ab" + '\0');
    // The length is given because the literal starts with a zero byte, and QByteArray would
    // otherwise take it as empty.
    EXPECT_EQ(CAuditLog::buildRecord("", GUID, 2, 3, false), QByteArray("\0\x02", 2) + GUID.toUtf8() + '\0' + '\0');
}

// The first of several pieces gets 1, those between get 2 and the last gets 3. A single piece is
// first and last at once and counts as last; a number beyond the total gives 0.
TEST_F(AuditLogTest, FlagValues)
{
    EXPECT_EQ(CAuditLog::getFlagValue(1, 1), 3);
    EXPECT_EQ(CAuditLog::getFlagValue(1, 3), 1);
    EXPECT_EQ(CAuditLog::getFlagValue(2, 3), 2);
    EXPECT_EQ(CAuditLog::getFlagValue(3, 3), 3);
    EXPECT_EQ(CAuditLog::getFlagValue(4, 3), 0);
}

// The result picks the code: negative gives 4, 0 and 2 give 2, and 1 gives 3. Other results have
// no code and the health log gets nothing.
TEST_F(AuditLogTest, EventCodeTypesByResult)
{
    struct Case
    {
        int result;
        bool sent;
        quint32 code;
    } cases[] = {{-7, true, 4}, {0, true, 2}, {1, true, 3}, {2, true, 2}, {3, false, 0}};
    CAuditLog audit;
    for (const Case& c : cases) {
        healthLog.records.clear();
        const bool ok =
            audit.write("event", c.result, QString(), false, CAuditLog::SYSLOG_AND_DAVORAVI, CAuditLog::LOGTO_DEFAULT);
        EXPECT_EQ(ok, c.sent) << c.result;
        ASSERT_EQ(healthLog.records.size(), c.sent ? 1u : 0u) << c.result;
        if (c.sent) {
            EXPECT_EQ(healthLog.records[0].code, c.code) << c.result;
            EXPECT_EQ(healthLog.records[0].bytes, GUID.toUtf8() + '\0' + "event" + '\0');
        }
    }
    // Syslog has five lines for four health-log records: the result without a code is still
    // written there.
    EXPECT_EQ(sysLog.lines.size(), 5);
    EXPECT_EQ(sysLog.priorities.front(), LOG_INFO);
    EXPECT_TRUE(logged("Failed to Logged the Message to Davoravi with error code 1"));
    EXPECT_TRUE(logged("Log to Davoravi failed"));
}

// For an installation, the result is told in a line of its own built from the component's name,
// and the message follows under code 1.
TEST_F(AuditLogTest, InstallationResult)
{
    CAuditLog audit;
    const QString message = "Component log\n" + QString(1000, 'l');
    EXPECT_TRUE(audit.write(message, 2, "comp.zip", true, CAuditLog::SYSLOG_AND_DAVORAVI, CAuditLog::LOGTO_DEFAULT));
    EXPECT_EQ(sysLog.lines, QStringList("comp.zip Installation not needed, Upto Date"));
    // One record for the line and two for the message, whose 14 + 1000 characters split into 935
    // and 79.
    ASSERT_EQ(healthLog.records.size(), 3u);
    EXPECT_EQ(healthLog.records[0].code, 2u);
    EXPECT_EQ(FakeHealthLog::textOf(healthLog.records[0], true), "comp.zip Installation not needed, Upto Date");
    EXPECT_EQ(healthLog.records[1].code, 1u);
    EXPECT_EQ(healthLog.records[2].code, 1u);
    EXPECT_EQ(FakeHealthLog::textOf(healthLog.records[1], false) + FakeHealthLog::textOf(healthLog.records[2], false),
              message);

    const struct
    {
        int result;
        const char* line;
    } lines[] = {{0, "c Installation Success"},
                 {-3, "c Installation Failed"},
                 {1, "c Installation Success, Reboot Required"},
                 {4, "c"}};
    for (const auto& l : lines) {
        sysLog.lines.clear();
        audit.write("m", l.result, "c", true, CAuditLog::SYSLOG_AND_DAVORAVI, CAuditLog::LOGTO_DEFAULT);
        EXPECT_EQ(sysLog.lines, QStringList(l.line)) << l.result;
    }
}

// Category 7 is sent as 7 in service mode and as 6 outside it. An unknown category such as 5 falls
// back to 1.
TEST_F(AuditLogTest, LoggerCategoriesByMode)
{
    CAuditLog audit;
    const struct
    {
        int category;
        bool service;
        quint32 code;
    } cases[] = {{7, true, 7}, {7, false, 6}, {8, false, 8}, {1, false, 1}, {5, false, 1}};
    for (const auto& c : cases) {
        CGlobal::isAuto = c.service;
        healthLog.records.clear();
        EXPECT_TRUE(audit.writeLogger("t", c.category));
        ASSERT_EQ(healthLog.records.size(), 1u);
        EXPECT_EQ(healthLog.records[0].code, c.code) << c.category << c.service;
    }
}

TEST_F(AuditLogTest, SuccessOnlyWhenEveryPieceWasAccepted)
{
    CAuditLog audit;
    // The first piece is refused and the second accepted. The fake keeps accepted records only, so
    // one record shows that the second was still sent, while the call as a whole reports failure.
    healthLog.logResults = {4, 0};
    EXPECT_FALSE(audit.writeLogger(QString(1000, 'p'), 7));
    EXPECT_EQ(healthLog.records.size(), 1u); // the loop went on
    EXPECT_TRUE(logged("Failed to Logged the Message to Davoravi with error code 4"));
}

// Result 5 for a field means the handle is no longer valid. The audit log registers anew and
// repeats just that field, so the write succeeds and its record carries the new handle.
TEST_F(AuditLogTest, InvalidHandleRegistersOnceMore)
{
    CAuditLog audit;
    healthLog.fieldResults = {5};
    EXPECT_TRUE(audit.writeLogger("t", 1));
    EXPECT_EQ(healthLog.allocations, 2);
    EXPECT_EQ(healthLog.registrations, 2);
    // One refused attempt plus the three fields that went through.
    ASSERT_EQ(healthLog.fieldHandles.size(), 4u); // the refused field went again
    EXPECT_EQ(healthLog.fieldHandles[0], 0x100u);
    EXPECT_EQ(healthLog.fieldHandles[1], 0x101u);
    EXPECT_EQ(healthLog.records.at(0).handle, 0x101u);
    EXPECT_TRUE(logged("UploadFieldDescriptor: Invalid handle; calling InitFeeders"));
}

// A refused code description makes the object drop its ready state and start over once within the
// same write. As the refusal persists, the write fails, and the next write has to begin with
// another start.
TEST_F(AuditLogTest, RefusedDescriptionDropsToNotReadyAndRetriesOnce)
{
    CAuditLog audit;
    healthLog.describeCodeResult = 6;
    EXPECT_FALSE(audit.write("e", 0, QString(), false, CAuditLog::SYSLOG_AND_DAVORAVI, CAuditLog::LOGTO_DEFAULT));
    EXPECT_FALSE(audit.isInitialized());
    EXPECT_TRUE(logged("DescribeDavoraviCode failed 6"));
    EXPECT_TRUE(logged("Describe code failed."));
    EXPECT_TRUE(logged("Registering KRT Code Type for success, failed"));
    EXPECT_TRUE(logged("Log to Davoravi failed"));
    // One retry: the client was started twice, the first start given back.
    EXPECT_EQ(healthLog.initCalls, 2);
    // The second start is still held although the object isn't ready. The next start gives it
    // back, so the count stays at 1 after the successful write too.
    EXPECT_EQ(healthLog.initCount, 1);
    EXPECT_EQ(healthLog.liveFeeders.size(), 1u);

    healthLog.describeCodeResult = 0;
    EXPECT_TRUE(audit.write("e", 0, QString(), false, CAuditLog::SYSLOG_AND_DAVORAVI, CAuditLog::LOGTO_DEFAULT));
    EXPECT_EQ(healthLog.initCalls, 3);
    EXPECT_EQ(healthLog.initCount, 1);
    EXPECT_EQ(healthLog.liveFeeders.size(), 1u);
}

TEST_F(AuditLogTest, CleanupClosesAndGivesBack)
{
    {
        CAuditLog audit;
        EXPECT_EQ(healthLog.liveFeeders.size(), 1u);
    }
    EXPECT_EQ(sysLog.closes, 1);
    EXPECT_TRUE(healthLog.liveFeeders.empty());
    EXPECT_EQ(healthLog.initCount, 0);
    EXPECT_TRUE(logged("In cleanup of AuditLog"));
}

} // namespace
