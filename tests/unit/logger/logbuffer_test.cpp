/*
 * Tests how log records gather in memory and reach the health log. CLoggerPrivate keeps them in
 * CHealthLogBuffer objects by category, each opened by a version header; a record's size test or a
 * flush hands the text to the audit log, and the buffer is emptied only after a successful send.
 * The tests move from the worker to the buffer alone and then to CLogger as a whole. The fakes
 * must exist before the worker or logger and outlive it, since its destructor still closes syslog
 * and gives back the registration.
 */
#include "fakehealthlog.h"

#include "auditlog.h"
#include "healthlogbuffer.h"
#include "logger.h"
#include "loggerprivate.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The version line is padded to 122 characters and followed by two line breaks: 122 + 2 = 124.
const int HEADER_SIZE = 124;

QString versionHeader()
{
    return QStringLiteral("KRT Version: 2.3.6.0.\"17\".2532.x64").leftJustified(122) + "\n\n";
}

// The order of the members matters: they are destroyed in reverse, so the worker goes first and
// its cleanup still finds both fakes.
class LogBufferTest : public ::testing::Test
{
protected:
    // A worker whose audit log is ready, without a send so far.
    void makeReady()
    {
        worker.initializeAuditLogger();
        ASSERT_TRUE(worker.auditLog() && worker.auditLog()->isInitialized());
    }
    // Brings a buffer to an exact size. An empty one gets the header along with its first record,
    // so 1024 takes 900 characters; going on to 1025 adds a single one.
    void fillTo(int category, int total)
    {
        const int have = worker.buffer(category).size();
        worker.writetoBuffer(QString((have ? total - have : total - HEADER_SIZE), 'x'), category);
        // ASSERT_EQ leaves only this helper when it fails; the calling test carries on.
        ASSERT_EQ(worker.buffer(category).size(), total);
    }

    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    CLoggerPrivate worker;
};

// The header is written once, with the first record. Categories 6 and 7 share a buffer, and a
// category without one, such as 3, is dropped without touching the others.
TEST_F(LogBufferTest, FirstRecordFollowsTheVersionHeader)
{
    worker.writetoBuffer("rec\n\n", 7);
    EXPECT_EQ(worker.buffer(7).text(), versionHeader() + "rec\n\n");
    EXPECT_EQ(versionHeader().size(), HEADER_SIZE);
    worker.writetoBuffer("more", 6); // the same buffer
    EXPECT_EQ(worker.buffer(7).text(), versionHeader() + "rec\n\nmore");
    worker.writetoBuffer("ignored", 3);
    EXPECT_TRUE(worker.buffer(1).isEmpty());
    EXPECT_TRUE(worker.buffer(8).isEmpty());
}

// The threshold itself doesn't trigger a send; one byte more does. Each category that triggers is
// tried at both sizes.
TEST_F(LogBufferTest, SentOnlyBeyond1024Bytes)
{
    makeReady();
    for (int category : {1, 7, 8}) {
        fillTo(category, 1024);
        worker.checkWriteToDavoravi(category);
        EXPECT_EQ(worker.buffer(category).size(), 1024) << category;
        EXPECT_TRUE(healthLog.records.empty()) << category;

        fillTo(category, 1025);
        worker.checkWriteToDavoravi(category);
        EXPECT_TRUE(worker.buffer(category).isEmpty()) << category;
        // The pieces are 935 and 90 bytes long.
        ASSERT_EQ(healthLog.records.size(), 2u) << category; // 1,025 bytes in two pieces
        EXPECT_EQ(healthLog.joinedText(false).size(), 1025);
        EXPECT_TRUE(healthLog.joinedText(false).startsWith(versionHeader()));
        healthLog.records.clear();
    }
}

// Category 6 fills the shared buffer but its own size test never sends. The next test under
// category 7 finds the 2001 bytes and sends them all.
TEST_F(LogBufferTest, CategorySixNeverTriggers)
{
    makeReady();
    fillTo(6, 2000);
    worker.checkWriteToDavoravi(6);
    EXPECT_TRUE(healthLog.records.empty());
    worker.writetoBuffer("x", 7);
    worker.checkWriteToDavoravi(7);
    EXPECT_TRUE(worker.buffer(7).isEmpty());
    EXPECT_EQ(healthLog.records.front().code, 6u); // category 7 outside service mode
}

// A send counts only as a whole. After a refused piece the full text stays and goes out again with
// what came since, so pieces accepted the first time are sent twice.
TEST_F(LogBufferTest, FailedSendKeepsTheBufferForTheNextTrigger)
{
    makeReady();
    fillTo(7, 1100);
    healthLog.logResults = {7}; // the first piece is refused
    worker.checkWriteToDavoravi(7);
    EXPECT_EQ(worker.buffer(7).size(), 1100);
    worker.writetoBuffer("tail", 7);
    // The second piece of the failed send was accepted and recorded, so it is removed here to
    // leave only the repeat.
    healthLog.records.clear();
    worker.checkWriteToDavoravi(7);
    EXPECT_TRUE(worker.buffer(7).isEmpty());
    const QString sent = healthLog.joinedText(false);
    // 1100 bytes kept plus the 4 of tail.
    EXPECT_EQ(sent.size(), 1104);
    EXPECT_TRUE(sent.endsWith("xtail"));
}

// Covers both ways of not being ready: no audit log created yet, and one whose start failed.
// Either way the records must wait in the buffer instead of being lost.
TEST_F(LogBufferTest, NothingSentWithoutReadyAuditLog)
{
    fillTo(7, 5000);
    worker.checkWriteToDavoravi(7);
    worker.logToDavorAvi();
    EXPECT_EQ(worker.buffer(7).size(), 5000);
    EXPECT_EQ(worker.auditLog(), nullptr);

    healthLog.channelExists = false;
    worker.initializeAuditLogger();
    EXPECT_FALSE(worker.auditLog()->isInitialized());
    worker.logToDavorAvi();
    EXPECT_EQ(worker.buffer(7).size(), 5000);
    EXPECT_TRUE(healthLog.records.empty());
}

// The audit log registers again only when handed a text while not ready:
// a flush does that once, so its buffers need no event to come after.
TEST_F(LogBufferTest, FlushRegistersAgainOnceAndSends)
{
    struct Case
    {
        const char* what;
        bool failedStart; // else a reset after a first good send
    };
    const Case cases[] = {{"after a failed start", true}, {"after a reset", false}};
    for (const Case& c : cases) {
        // Each case gets a fake and a worker of its own, so feeders and counts from the case
        // before can't leak in.
        FakeHealthLog fake;
        CLoggerPrivate fresh;
        if (c.failedStart) {
            fake.channelExists = false;
            fresh.initializeAuditLogger();
            ASSERT_FALSE(fresh.auditLog()->isInitialized()) << c.what;
            fake.channelExists = true;
        } else {
            fresh.initializeAuditLogger();
            fresh.writetoBuffer("before", 7);
            fresh.logToDavorAvi();
            ASSERT_EQ(fake.records.size(), 1u) << c.what;
            fake.records.clear();
            // The reset comes after a good send, so the worker still believes it is registered and
            // learns otherwise only when it sends.
            fake.resetFeeders();
        }
        fresh.writetoBuffer("one", 1);
        fresh.writetoBuffer("seven", 7);
        fresh.logToDavorAvi();
        ASSERT_EQ(fake.records.size(), 2u) << c.what;
        EXPECT_EQ(FakeHealthLog::textOf(fake.records[0], false), versionHeader() + "one") << c.what;
        EXPECT_TRUE(FakeHealthLog::textOf(fake.records[1], false).startsWith(versionHeader() + "seven")) << c.what;
        EXPECT_TRUE(fresh.buffer(1).isEmpty() && fresh.buffer(7).isEmpty()) << c.what;
        // The new registration replaces the lost one; a second live feeder would mean one was left
        // behind.
        EXPECT_EQ(fake.liveFeeders.size(), 1u) << c.what;
    }
}

// Registering is limited to one try for each flush, so a health log that stays away costs one
// start and not one for each record. The text is kept for later.
TEST_F(LogBufferTest, FlushTriesOnceWhileTheHealthLogStaysAway)
{
    healthLog.channelExists = false;
    worker.initializeAuditLogger();
    fillTo(7, 2000);
    const int before = healthLog.initCalls;
    worker.logToDavorAvi();
    EXPECT_EQ(healthLog.initCalls, before + 1);
    EXPECT_EQ(worker.buffer(7).size(), 2000);
    worker.checkWriteToDavoravi(7); // a record's size test does not register
    EXPECT_EQ(healthLog.initCalls, before + 1);
    EXPECT_TRUE(healthLog.records.empty());
}

// The order is fixed: category 1, then 7, then 8. The middle one carries code 6 because the test
// doesn't run in service mode.
TEST_F(LogBufferTest, FlushSendsEveryBufferInOrder)
{
    makeReady();
    worker.writetoBuffer("one", 1);
    worker.writetoBuffer("seven", 7);
    worker.writetoBuffer("eight", 8);
    worker.logToDavorAvi();
    ASSERT_EQ(healthLog.records.size(), 3u);
    EXPECT_EQ(healthLog.records[0].code, 1u);
    EXPECT_EQ(healthLog.records[1].code, 6u);
    EXPECT_EQ(healthLog.records[2].code, 8u);
    EXPECT_EQ(FakeHealthLog::textOf(healthLog.records[2], false), versionHeader() + "eight");
    EXPECT_TRUE(worker.buffer(1).isEmpty() && worker.buffer(7).isEmpty() && worker.buffer(8).isEmpty());
}

// The cap counts the header too. With a cap of 30, the third record brings the size to 4 + 30 =
// 34, so the oldest goes and 24 remain.
TEST(HealthLogBuffer, CapDropsOldestWholeRecordsAndKeepsTheHeader)
{
    CHealthLogBuffer buffer(30);
    buffer.append("HDR|", "aaaaaaaaaa"); // 14
    buffer.append("HDR|", "bbbbbbbbbb"); // 24
    buffer.append("HDR|", "cccccccccc"); // 34 -> a goes
    EXPECT_EQ(buffer.bytes(), QByteArray("HDR|bbbbbbbbbbcccccccccc"));
    // Both older records go, yet 44 bytes remain, as the newest record is never dropped even when
    // it exceeds the cap by itself.
    buffer.append("HDR|", QByteArray(40, 'd')); // alone beyond the cap: it stays
    EXPECT_EQ(buffer.bytes(), "HDR|" + QByteArray(40, 'd'));
    EXPECT_EQ(buffer.recordCount(), 1);
}

// The mark is taken before a send and names the end of what is being sent. Removing up to it
// leaves later records in place, so nothing that arrives in between is lost unsent.
TEST(HealthLogBuffer, RemoveBeforeKeepsWhatCameDuringTheSend)
{
    CHealthLogBuffer buffer;
    buffer.append("H", "one");
    const quint64 mark = buffer.mark();
    buffer.append("H", "two");
    buffer.removeBefore(mark);
    // The header stays as long as a record is left; once the buffer is empty, the next record
    // brings its own.
    EXPECT_EQ(buffer.bytes(), QByteArray("Htwo"));
    buffer.removeBefore(buffer.mark());
    EXPECT_TRUE(buffer.isEmpty());
    buffer.append("G", "three"); // a fresh header
    EXPECT_EQ(buffer.bytes(), QByteArray("Gthree"));
}

// The length 5 is needed so that the array really holds the bytes after the zero.
TEST(HealthLogBuffer, TextStopsAtTheFirstZeroByte)
{
    CHealthLogBuffer buffer;
    buffer.append("H", QByteArray("ab\0cd", 5));
    EXPECT_EQ(buffer.text(), "Hab");
}

// Through the logger: a warning without category lands in the service
// buffer and goes out once the buffer is beyond the threshold.
TEST(LoggerHealthLog, WarningsReachTheServiceBufferAndAreSent)
{
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    QTemporaryDir dir;
    const QString path = dir.filePath("krt_1.log");
    CLogger logger("Global", CLogger::LOGMODE_GLOBAL, true, false, CLogger::FORMAT_HEADERLINE);
    logger.initialize();
    ASSERT_TRUE(logger.registerLogFile(path, "KRT Log"));

    logger.postLog(path, CLogger::INFO, "a.cpp", 1, "plain info", 0, 3);
    logger.postLogsToWDR(); // creates the audit log; nothing buffered yet
    EXPECT_TRUE(healthLog.records.empty());
    // Header and message make 924 bytes, and the line's prefix must fit into the 100 that remain
    // up to the threshold. The message length is chosen so that this record alone doesn't trigger
    // a send.
    logger.postLog(path, CLogger::WARN, "a.cpp", 2, QString(800, 'w'), 0, 3);
    EXPECT_TRUE(healthLog.records.empty());
    // This short record takes the buffer past 1024 bytes. It is an INFO like the first one, but
    // its category 7 brings it into the service buffer.
    logger.postLog(path, CLogger::INFO, "a.cpp", 3, "service note", 7, 3);
    ASSERT_FALSE(healthLog.records.empty());
    const QString sent = healthLog.joinedText(false);
    EXPECT_TRUE(sent.startsWith(versionHeader() + "[WARN] :: "));
    EXPECT_TRUE(sent.endsWith(":: [a.cpp:3] :: service note\n\n"));
    EXPECT_FALSE(sent.contains("plain info"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The file holds what was sent, record by record.
    EXPECT_TRUE(content.contains(sent.mid(HEADER_SIZE).toUtf8()));
}

// Without initialize there is no worker, so both calls must return without creating an audit log
// or touching syslog.
TEST(LoggerHealthLog, WithoutWorkerFlushAndEventDoNothing)
{
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    CLogger logger;
    logger.postLogsToWDR();
    logger.postEventLog("event", 0, QString(), false, 3, 1);
    EXPECT_EQ(healthLog.initCalls, 0);
    EXPECT_TRUE(sysLog.lines.isEmpty());
}

// An event needs no flush before it: it bypasses the buffers and is sent at once. Result 0 gives
// code 2.
TEST(LoggerHealthLog, EventGoesToSyslogAndHealthLog)
{
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    CLogger logger;
    logger.initialize();
    logger.postEventLog("Mode set", 0, QString(), false, 3, 1);
    EXPECT_EQ(sysLog.lines, QStringList("Mode set"));
    ASSERT_EQ(healthLog.records.size(), 1u);
    EXPECT_EQ(healthLog.records[0].code, 2u);
    EXPECT_EQ(FakeHealthLog::textOf(healthLog.records[0], true), "Mode set");
}

// A logger made anew (the service does so every run) gives back the
// health-log registration of the one before.
TEST(LoggerHealthLog, DestroyedLoggerLeavesNoRegistrationBehind)
{
    FakeHealthLog healthLog;
    FakeSysLog sysLog;
    for (int run = 0; run < 3; ++run) {
        CLogger logger;
        logger.initialize();
        logger.postLogsToWDR();
    }
    // Each run starts the client once, and a count of 0 at the end shows that each start was given
    // back before the next logger was made or the test ended.
    EXPECT_EQ(healthLog.initCalls, 3);
    EXPECT_EQ(healthLog.initCount, 0);
    EXPECT_TRUE(healthLog.liveFeeders.empty());
    EXPECT_EQ(sysLog.closes, 3);
}

} // namespace
