// The shared reader of log records (tests/support/logtext.h) against what
// the logger writes: text is found wherever the 100-character cuts fall, and
// never across two records.
#include "logcapture.h"
#include "logrecords.h"
#include "logtext.h"

#include "global.h"
#include "logmacro.h"

#include <gtest/gtest.h>

namespace {

// 39 characters with a double blank. The logger trims each piece it cuts, so blanks next to a cut
// are missing from the file and the reader has to match without them.
const QString NEEDLE = QStringLiteral("RPM /a  path/krt-1.0.rpm key is unknown");

TEST(LogText, TextIsFoundWhereverTheCutsFall)
{
    // Every offset puts a cut at another place in the needle, its blanks included.
    for (int offset = 0; offset <= 100; ++offset) {
        // With 39 characters sought and cuts after 100, offsets 62 to 99 split the text over two
        // lines; at 61 it just fits, and at 100 it starts the second line.
        LogCapture log;
        KRT_LOG_INFO(QString(offset, QLatin1Char('x')) + NEEDLE + QStringLiteral(" and more"));
        EXPECT_TRUE(log.has("INFO", NEEDLE)) << offset << "\n" << log.records().toStdString();
        EXPECT_FALSE(log.has("ERROR", NEEDLE)) << offset;
        // Being lenient about cuts must not turn into skipping letters: "unknown" may not pass for
        // "known".
        EXPECT_FALSE(log.holds(QStringLiteral("key is known"))) << offset;
    }
}

TEST(LogText, RecordsAreSeparateAndEndWithTheirMessage)
{
    LogCapture log;
    KRT_LOG_ERROR(QStringLiteral("first ends here"));
    KRT_LOG_INFO(QStringLiteral("second\nhas two lines"));
    const QStringList records = logRecords(log.text());
    ASSERT_EQ(records.size(), 2) << log.text().toStdString();
    EXPECT_TRUE(records.at(0).startsWith(QStringLiteral("[ERROR] :: ")));
    // A line feed at the end of the sought text ties it to the end of the message, so "ends"
    // followed by one fails while "here" is still to come.
    EXPECT_TRUE(recordHolds(records.at(0), QStringLiteral("ends here\n")));
    EXPECT_FALSE(recordHolds(records.at(0), QStringLiteral("ends\n")));
    EXPECT_TRUE(recordHolds(records.at(1), QStringLiteral("second\nhas two")));
    EXPECT_FALSE(log.holds(QStringLiteral("here second")));
    // Counts records, not occurrences: the first message alone has three e's.
    EXPECT_EQ(log.count(QStringLiteral("e")), 2);
}

TEST(LogText, AnEmptyLineOfAMessageKeepsItsRecordWhole)
{
    // An empty line in a message looks just like the blank line that ends a record, so splitting
    // at each blank line would give three parts here instead of two.
    LogCapture log;
    KRT_LOG_INFO(QStringLiteral("before\n\nafter"));
    KRT_LOG_INFO(QStringLiteral("next"));
    const QStringList records = logRecords(log.text());
    ASSERT_EQ(records.size(), 2) << log.text().toStdString();
    EXPECT_TRUE(recordHolds(records.at(0), QStringLiteral("after\n")));
    EXPECT_EQ(recordMessage(records.at(0)), QStringLiteral("beforeafter"));
}

TEST(LogText, WholeMessagesMatchWhereverTheCutsFall)
{
    for (int offset = 0; offset <= 100; ++offset) {
        LogRecordCapture log;
        const QString message = QString(offset, QLatin1Char('x')) + NEEDLE;
        KRT_LOG_INFO(message);
        KRT_LOG_ERROR(QStringLiteral("between"));
        KRT_LOG_INFO(QStringLiteral("last one"));
        EXPECT_TRUE(log.hasMessage("INFO", message)) << offset << "\n" << log.text().toStdString();
        // The list must hold all messages of the level, in order. The ERROR record in between
        // takes no part, while a missing or swapped entry makes the match fail.
        EXPECT_TRUE(log.messagesAre("INFO", {message, QStringLiteral("last one")})) << offset;
        EXPECT_FALSE(log.messagesAre("INFO", {message})) << offset;
        EXPECT_FALSE(log.messagesAre("INFO", {QStringLiteral("last one"), message})) << offset;
        EXPECT_FALSE(log.hasMessage("INFO", message.chopped(1))) << offset << ": a part is no whole message";
        EXPECT_FALSE(log.hasMessage("ERROR", message)) << offset;
        // The list's own matching allows the cuts too.
        EXPECT_EQ(log.messages(QStringLiteral("INFO")).size(), 2) << offset;
        EXPECT_TRUE(log.anyContains(NEEDLE.mid(3))) << offset;
        EXPECT_TRUE(log.anyContains(NEEDLE.toUpper(), Qt::CaseInsensitive)) << offset;
        EXPECT_FALSE(log.anyContains(NEEDLE.toUpper())) << offset;
    }
}

} // namespace
