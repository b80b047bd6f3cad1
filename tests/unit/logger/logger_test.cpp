/*
 * Drives a real CLogger against files in a temporary folder and compares what lands on disk. The
 * order of calls matters: initialize() first, then registerLogFile(), which writes a five-line
 * banner, then postLog() with the same path as its key. Tests read the file back, drop the banner
 * with afterBanner() and compare the rest, using the pattern TIME for the clock reading. A few
 * CLoggerPrivate helpers are also called directly, without a file.
 */
#include "loggerprivate.h"
#include "logger.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the shape of a record time, not its values: 99 would pass as an hour. LoggerTime compares
// the values.
const QString TIME = QStringLiteral("[A-Z][a-z]{2}-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3} [ap]m");

// A file that can't be opened gives a null QString, which compares equal to an empty one, so
// expecting no text does not prove that the file exists.
QString readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The text after the five banner lines.
QString afterBanner(const QString& content)
{
    return content.section(QLatin1Char('\n'), 5);
}

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("krt_1.log"));
        ASSERT_TRUE(logger.initialize());
        ASSERT_TRUE(logger.registerLogFile(path, QStringLiteral("KRT Log")));
    }

    QString records() { return afterBanner(readAll(path)); }

    // Members are destroyed in reverse order, so the logger goes before the folder that holds its
    // file. Keep dir declared ahead of it.
    QTemporaryDir dir;
    QString path;
    // The third argument switches the [file:line] part on; RecordWithoutLocation passes false and
    // gets none. Debug mode must start off for LevelsAndDebugMode.
    CLogger logger{QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true, false, CLogger::FORMAT_HEADERLINE};
};

TEST_F(LoggerTest, BannerHasFiveLinesOfTheSummedWidth)
{
    // Each banner line ends in a line feed, so split() yields a sixth, empty piece. The width 123
    // is the sum of the default column widths, 33 + 90; the text lines are padded to 122 and
    // closed with a star.
    const QStringList lines = readAll(path).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QString(123, QLatin1Char('*')));
    EXPECT_EQ(lines[1], QStringLiteral("*          KRT Log").leftJustified(122) + "*");
    EXPECT_TRUE(QRegularExpression("^\\*          " + TIME + " +\\*$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[2].size(), 123);
    EXPECT_EQ(lines[3], QStringLiteral("*          KRT Version: 2.3.6.0.\"17\".2532.x64").leftJustified(122) + "*");
    EXPECT_EQ(lines[4], QString(123, QLatin1Char('*')));
    EXPECT_EQ(lines[5], QString());
}

struct RecordCase
{
    const char* name;
    QString message;
    QStringList lines; // the message lines as written
};

TEST_F(LoggerTest, RecordFormat)
{
    const QString a100(100, QLatin1Char('a'));
    // Cutting comes before trimming: 100 blanks and an x become an empty piece and "x", where
    // trimming first would leave a single line. A message of 101 characters gives pieces of 100
    // and 1. A line feed at the end opens one more, empty line.
    const RecordCase cases[] = {
        {"plain", "hello", {"hello"}},
        {"empty", "", {""}},
        {"exactly 100", a100, {a100}},
        {"101 wraps", a100 + "b", {a100, "b"}},
        {"250 in three", QString(250, 'c'), {QString(100, 'c'), QString(100, 'c'), QString(50, 'c')}},
        {"line feeds", "first\nsecond", {"first", "second"}},
        {"trailing line feed", "last\n", {"last", ""}},
        {"trimmed", "  a  ", {"a"}},
        {"blank piece", QString(100, ' ') + "x", {"", "x"}},
        {"non-ASCII", QString::fromUtf8("gr\xc3\xbc\xc3\x9f dich"), {QString::fromUtf8("gr\xc3\xbc\xc3\x9f dich")}},
    };
    for (const RecordCase& c : cases) {
        // Emptying the file removes the banner and the previous case's record, so the ^ in the
        // pattern meets the start of this record.
        QFile::resize(path, 0);
        logger.postLog(path, CLogger::INFO, QByteArray("../common/src/global.cpp"), 45, c.message, 0, 3);
        const QString written = readAll(path);
        const QString head = "^\\[INFO\\] :: " + TIME + " :: \\[global\\.cpp:45\\] :: ";
        const QRegularExpressionMatch m = QRegularExpression(head).match(written);
        ASSERT_TRUE(m.hasMatch()) << c.name << ": " << written.toStdString();
        // Comparing everything behind the head also pins the end: one line feed closes the last
        // line, a second leaves a blank line after the record.
        EXPECT_EQ(written.mid(m.capturedEnd()), c.lines.join("\n") + "\n\n") << c.name;
    }
}

// The record time is in the C locale's words, as Qt's "MMM-dd-yyyy hh:mm:ss:zzz ap"
// gives it: a 12-hour clock from 12 am, lower-case am and pm.
TEST(LoggerTime, ReadsAsTheCLocaleFormatsIt)
{
    const QString format = QStringLiteral("MMM-dd-yyyy hh:mm:ss:zzz ap");
    // These times sit on the edges of the 12-hour clock: 00:59 reads 12:59 am, 12:00 stays 12 with
    // pm, 13:05 becomes 01:05 pm. Year 999 and 6 ms show the zero padding.
    const QDateTime times[] = {
        QDateTime(QDate(2026, 1, 5), QTime(0, 0, 0, 0)),    QDateTime(QDate(2026, 2, 28), QTime(0, 59, 59, 999)),
        QDateTime(QDate(2025, 3, 9), QTime(11, 59, 7, 40)), QDateTime(QDate(2025, 6, 30), QTime(12, 0, 0, 1)),
        QDateTime(QDate(2024, 9, 1), QTime(13, 5, 9, 300)), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(999, 7, 4), QTime(9, 8, 7, 6)),
    };
    for (const QDateTime& time : times)
        EXPECT_EQ(CLoggerPrivate::formatTime(time), QLocale::c().toString(time, format))
            << time.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(CLoggerPrivate::formatTime(QDateTime::currentDateTime()).size(), 27);
    EXPECT_EQ(CLoggerPrivate::formatTime(QDateTime()), QString());
}

TEST_F(LoggerTest, LevelsAndDebugMode)
{
    logger.postLog(path, CLogger::DEBUG, "src/a.cpp", 1, "hidden", 0, 3);
    EXPECT_EQ(records(), QString());
    logger.setDebugMode(true);
    logger.postLog(path, CLogger::DEBUG, "src/a.cpp", 1, "shown", 0, 3);
    logger.postLog(path, CLogger::WARN, "src/a.cpp", 2, "w", 0, 3);
    logger.postLog(path, CLogger::ERROR, "src/a.cpp", 3, "e", 0, 3);
    const QString text = records();
    EXPECT_TRUE(text.startsWith("[DEBUG] :: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("\\[WARN\\] :: " + TIME + " :: \\[a.cpp:2\\] :: w\n\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("\\[ERROR\\] :: " + TIME + " :: \\[a.cpp:3\\] :: e\n\n")));
    EXPECT_EQ(CLogger::typeToString(static_cast<CLogger::LogType>(7)), "UNKNOWN");
}

TEST_F(LoggerTest, LocationFromBareFileNameUpToNul)
{
    // The explicit length 27 keeps the bytes past the NUL: 16 for the path, the NUL itself and 10
    // more. Looking for the last slash in all of them would give x.cpp, so the name has to be cut
    // at the NUL first.
    logger.postLog(path, CLogger::INFO, QByteArray("dir/sub/file.cpp\0junk/x.cpp", 27), 7, "m", 0, 3);
    EXPECT_TRUE(records().contains(" :: [file.cpp:7] :: m\n")) << records().toStdString();
}

TEST(LoggerNoLocation, RecordWithoutLocation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.log");
    CLogger logger("L", CLogger::LOGMODE_NONE, false, false, CLogger::FORMAT_HEADERLINE);
    logger.initialize();
    ASSERT_TRUE(logger.registerLogFile(path, "T"));
    logger.postLog(path, CLogger::INFO, "src/a.cpp", 1, "m", 0, 3);
    EXPECT_TRUE(
        QRegularExpression("^\\[INFO\\] :: " + TIME + " :: m\n\n$").match(afterBanner(readAll(path))).hasMatch());
}

TEST_F(LoggerTest, RegistrationRules)
{
    EXPECT_FALSE(logger.registerLogFile(path, "again"));
    EXPECT_EQ(readAll(path).count(QString(123, '*')), 2); // one banner only
    EXPECT_FALSE(logger.registerLogFile(QString(), "empty"));
    EXPECT_FALSE(logger.registerLogFile(dir.filePath("missing/x.log"), "no folder"));

    // Without initialize() the registration is refused, and the later postLog() must not create
    // the file either.
    CLogger noWorker;
    EXPECT_FALSE(noWorker.registerLogFile(dir.filePath("y.log"), "T"));
    noWorker.postLog(dir.filePath("y.log"), CLogger::ERROR, "a", 1, "m", 0, 3);
    EXPECT_FALSE(QFile::exists(dir.filePath("y.log")));
}

TEST_F(LoggerTest, UnregisteredKeyAndRemovedFileWriteNothing)
{
    logger.postLog(dir.filePath("other.log"), CLogger::INFO, "a", 1, "m", 0, 3);
    EXPECT_FALSE(QFile::exists(dir.filePath("other.log")));
    // Unregistering leaves the file and its banner in place. The new registration appends a second
    // banner, hence four star lines below.
    logger.unregisterLogFile(path);
    logger.postLog(path, CLogger::INFO, "a", 1, "m", 0, 3);
    EXPECT_EQ(records(), QString());
    // A banner again on a new registration, appended.
    EXPECT_TRUE(logger.registerLogFile(path, "KRT Log"));
    EXPECT_EQ(readAll(path).count(QString(123, '*')), 4);
}

TEST(LoggerSettings, ColumnWidthsAndCopies)
{
    CLogger logger;
    // Only indexes 0 and 1 name a column: setting 2 or -1 changes nothing, and reading 2 gives 0.
    logger.setColumnLength(2, 5);
    logger.setColumnLength(-1, 5);
    EXPECT_EQ(logger.getColumnLength(0), 33);
    EXPECT_EQ(logger.getColumnLength(1), 90);
    EXPECT_EQ(logger.getColumnLength(2), 0);
    logger.setColumnLength(1, 60);
    logger.setDebugMode(true);
    logger.setLogFormat(CLogger::FORMAT_BLOCK);
    CLogger copy(logger);
    EXPECT_EQ(copy.getColumnLength(1), 60);
    EXPECT_TRUE(copy.getDebugMode());
    EXPECT_EQ(copy.getLogFormat(), CLogger::FORMAT_BLOCK);
}

TEST(LoggerFormats, BlockAndTable)
{
    QTemporaryDir dir;
    for (CLogger::LogFormat format : {CLogger::FORMAT_BLOCK, CLogger::FORMAT_TABLE}) {
        const QString path = dir.filePath(QString("f%1.log").arg(format));
        CLogger logger("L", CLogger::LOGMODE_NONE, true, false, format);
        logger.initialize();
        ASSERT_TRUE(logger.registerLogFile(path, "T"));
        logger.postLog(path, CLogger::WARN, "src/b.cpp", 9, "msg", 0, 3);
        const QStringList lines = afterBanner(readAll(path)).split('\n');
        if (format == CLogger::FORMAT_BLOCK) {
            EXPECT_TRUE(QRegularExpression("^\\[WARN\\] " + TIME + " b.cpp:9  $").match(lines[0]).hasMatch())
                << lines[0].toStdString();
            EXPECT_EQ(lines.mid(1), QStringList({"-- Message --", "msg", "", ""}));
        } else {
            ASSERT_EQ(lines.size(), 6); // four rows, the rule, the end
            // A cell spends four characters of its column on "| " and " |", so 33 - 4 = 29 and 90
            // - 4 = 86 remain for the text.
            EXPECT_EQ(lines[0], "| " + QString("[WARN]").leftJustified(29) + " |" + "| "
                                    + QString("msg").leftJustified(86) + " |");
            EXPECT_EQ(lines[2], "| " + QString("b.cpp:9").leftJustified(29) + " |" + "| " + QString(86, ' ') + " |");
            EXPECT_EQ(lines[3], "| " + QString(29, ' ') + " |" + "| " + QString(86, ' ') + " |");
            EXPECT_EQ(lines[4], QString(123, '='));
        }
    }
}

} // namespace

namespace {

// Widths too small for a boxed cell still end: one character per piece.
TEST(LoggerFormats, TinyColumnWidthsStillEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tiny.log");
    CLogger logger("L", CLogger::LOGMODE_NONE, true, false, CLogger::FORMAT_TABLE);
    // The cell frame alone needs four characters, so widths 2 and 0 leave no room for text.
    // Cutting must still advance by one character per row: "[", "I", "N" beside "a", "b", "c".
    logger.setColumnLength(0, 2);
    logger.setColumnLength(1, 0);
    logger.initialize();
    ASSERT_TRUE(logger.registerLogFile(path, "T"));
    logger.postLog(path, CLogger::INFO, "a.cpp", 1, "abc", 0, 3);
    const QStringList lines = afterBanner(readAll(path)).split('\n');
    EXPECT_EQ(lines.value(0), "| [ || a |");
    EXPECT_EQ(lines.value(2), "| N || c |");
    EXPECT_EQ(CLoggerPrivate::columnize("abc", 0, false), QStringList({"a", "b", "c"}));
}

} // namespace
