// The settings file: entries as the writer forms them, and the reader's two
// states over lines (comments, blanks, keys in any case, the faults that
// refuse a whole file).
#include "constants.h"
#include "csettingsfile.h"
#include "qtprint.h"
#include "settingsconstants.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace {

// The names are in upper case because the reader raises a key's case before it asks for it. The
// lookup itself is case sensitive, so a mixed-case entry here would never be found.
const QHash<QString, int> kKeys{{QStringLiteral("MODE"), 2},
                                {QStringLiteral("SAVELOGS"), 11},
                                {QStringLiteral("REBOOTMESSAGE"), 8},
                                {QStringLiteral("DIRECTDEPLOY"), 27}};

bool knownName(const QString& name, int& id)
{
    // For an unknown name the id is left as it was, and only the return value tells the reader.
    if (!kKeys.contains(name))
        return false;
    id = kKeys.value(name);
    return true;
}

// Refuses "bad"; rewrites "yes" as the value rules do.
bool checkedValue(int, QString& value)
{
    // The value is changed in place, so the reader stores the rewritten text: "yes" in a file ends
    // up as "True" in the record. The id is ignored, which makes both rules hold for every key.
    if (value == QStringLiteral("yes"))
        value = QStringLiteral("True");
    return value != QStringLiteral("bad");
}

// What one reading gave, in a form that can be compared and printed.
struct Read
{
    bool ok = false;
    QString fault;
    QStringList records; // "NAME/id/value"
};

// "NAME/id/value" each.
QStringList described(const QList<QSharedPointer<CHIntent>>& records)
{
    QStringList out;
    for (const QSharedPointer<CHIntent>& r : records) {
        bool ok = false;
        out << QStringLiteral("%1/%2/%3")
                   .arg(r->gs(PARAMETER_NAME_TAG, ok))
                   .arg(r->gi(PARAMETER_INDEX_TAG, ok))
                   .arg(r->gs(PARAMETER_VALUE_TAG, ok));
    }
    return out;
}

// The records are described even if the reading failed. This makes visible that the ones read
// before a fault remain in the list, so a caller has to look at the result before using them.
Read readLines(const QStringList& lines)
{
    Read out;
    QList<QSharedPointer<CHIntent>> records;
    out.ok = CSettingsFile::read(lines, knownName, checkedValue, records, out.fault);
    out.records = described(records);
    return out;
}

} // namespace

TEST(SettingsFileEntry, IsANameLineAndARawValueLineAndALineBreakInsideBecomesABlank)
{
    EXPECT_EQ(CSettingsFile::entry(QStringLiteral("MODE"), QStringLiteral("AutoStage")),
              QStringLiteral("[<MODE>]\nAutoStage\n"));
    // An empty value still gets its own line, so each entry has exactly two lines.
    EXPECT_EQ(CSettingsFile::entry(QStringLiteral("REBOOTMESSAGE"), QString()),
              QStringLiteral("[<REBOOTMESSAGE>]\n\n"));
    // The writer neither trims nor escapes. A value like this one does not survive a reading,
    // since the reader takes a line starting with "#" for a comment.
    EXPECT_EQ(CSettingsFile::entry(QStringLiteral("REBOOTMESSAGE"), QStringLiteral("  # kept raw ")),
              QStringLiteral("[<REBOOTMESSAGE>]\n  # kept raw \n"));
    // Each break character becomes one blank, so "\r\n" leaves two and "\n" one.
    const QString broken = CSettingsFile::entry(QStringLiteral("REBOOTMESSAGE"), QStringLiteral("one\r\ntwo\nthree"));
    EXPECT_EQ(broken, QStringLiteral("[<REBOOTMESSAGE>]\none  two three\n"));
    // What the writer forms, a reader takes back whole.
    const Read back = readLines(broken.split(QLatin1Char('\n')));
    // Splitting after the last line break leaves an empty line at the end, which the reader skips.
    EXPECT_TRUE(back.ok) << back.fault.toStdString();
    EXPECT_EQ(back.records, QStringList{QStringLiteral("REBOOTMESSAGE/8/one  two three")});
}

// The reader either waits for a name or holds one that waits for its value. A value uses up the
// pending name, so in "one", "two" the second line has none and gives the same fault as a value
// before any name. A new name line simply replaces a pending one without a fault, which is how an
// entry with an empty value gets lost.
TEST(SettingsFileReader, TakesEachNameWithTheNextValueAndRefusesTheWholeFileAtAFault)
{
    struct Row
    {
        const char* name;
        QStringList lines;
        bool ok;
        // For a refused file these are the entries completed before the fault.
        QStringList records;
        // The exact text, with the key in upper case however the file spelled it; empty when the
        // reading succeeds.
        const char* fault;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"comments, blanks, outer blanks and key case",
         {"# a comment", "", "// another", "  [< mode >]  ", "  AutoStage  ", "[<SaveLogs>]", "true"},
         true, {"MODE/2/AutoStage", "SAVELOGS/11/true"}, ""},
        {"the value check may rewrite", {"[<SAVELOGS>]", "yes"}, true, {"SAVELOGS/11/True"}, ""},
        {"the mixed-case key of the export", {"[<DirectDeploy>]", "false"}, true, {"DIRECTDEPLOY/27/false"}, ""},
        {"an empty value line is skipped: the name stays pending and is dropped",
         {"[<REBOOTMESSAGE>]", "", "[<MODE>]", "OnDemand"}, true, {"MODE/2/OnDemand"}, ""},
        {"a value that looks like a comment is lost", {"[<REBOOTMESSAGE>]", "#1 priority"}, true, {}, ""},
        {"a name still pending at the end is dropped", {"[<MODE>]"}, true, {}, ""},
        {"nothing at all", {}, true, {}, ""},
        {"a value before any name", {"AutoStage", "[<MODE>]", "OnDemand"}, false, {},
         "Parameter followed by multiple values"},
        {"two value lines: the line break of a raw value", {"[<REBOOTMESSAGE>]", "one", "two", "[<MODE>]", "OnDemand"},
         false, {"REBOOTMESSAGE/8/one"}, "Parameter followed by multiple values"},
        {"an empty name", {"[<  >]", "x"}, false, {}, "Parameter name is an empty string; config file incorrect"},
        {"an unknown name", {"[<MODE>]", "OnDemand", "[<vskpassword2>]", "x"}, false, {"MODE/2/OnDemand"},
         "Parameter name VSKPASSWORD2 is invalid"},
        {"a refused value", {"[<MODE>]", "bad"}, false, {}, "Parameter value bad for parameter MODE is invalid"},
        {"a key named twice, in any case", {"[<MODE>]", "AutoStage", "[<mode>]", "OnDemand"}, false,
         {"MODE/2/AutoStage"}, "Parameter MODE is named twice; config file incorrect"},
        {"a carriage return inside a value, which the writer would make a blank",
         {"[<REBOOTMESSAGE>]", "one\rtwo"}, false, {},
         "Parameter value for parameter REBOOTMESSAGE holds a control character"},
        {"a tab inside a value", {"[<MODE>]", "OnDemand", "[<REBOOTMESSAGE>]", "please\treboot"}, false,
         {"MODE/2/OnDemand"}, "Parameter value for parameter REBOOTMESSAGE holds a control character"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Read read = readLines(row.lines);
        EXPECT_EQ(read.ok, row.ok);
        EXPECT_EQ(read.records, row.records);
        EXPECT_EQ(read.fault, QString::fromUtf8(row.fault));
    }
}

// Entry by entry nothing stops the reading: each fault leaves out its entry,
// under its name and with the fault the whole file's reading stops at.
TEST(SettingsFileReader, EntryByEntryEachFaultLeavesOutItsEntryAndTheRestIsRead)
{
    // A refused name takes its value line with it, so the pair counts as one skipped entry and not
    // as two. Where there is no name to report, because it is blank or a value comes first, the
    // skipped entry has an empty name. For a second value line the entry's first value stays in
    // the records, although its name is also listed as skipped.
    struct Row
    {
        const char* name;
        QStringList lines;
        QStringList records;
        QStringList skipped; // names
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"a clean file reads as a whole", {"[<MODE>]", "OnDemand", "[<SAVELOGS>]", "true"},
         {"MODE/2/OnDemand", "SAVELOGS/11/true"}, {}},
        {"a refused value", {"[<MODE>]", "bad", "[<SAVELOGS>]", "true"}, {"SAVELOGS/11/true"}, {"MODE"}},
        {"an unknown name with its value", {"[<vskpassword2>]", "x", "[<SAVELOGS>]", "true"}, {"SAVELOGS/11/true"},
         {"VSKPASSWORD2"}},
        {"an empty name with its value", {"[<  >]", "x", "[<MODE>]", "OnDemand"}, {"MODE/2/OnDemand"}, {""}},
        {"a key named twice: the first stays, the second is named",
         {"[<MODE>]", "AutoStage", "[<mode>]", "OnDemand", "[<SAVELOGS>]", "true"},
         {"MODE/2/AutoStage", "SAVELOGS/11/true"}, {"MODE"}},
        {"a second value line, under the entry it follows",
         {"[<REBOOTMESSAGE>]", "one", "two", "[<MODE>]", "OnDemand"}, {"REBOOTMESSAGE/8/one", "MODE/2/OnDemand"},
         {"REBOOTMESSAGE"}},
        {"a value before any name", {"AutoStage", "[<MODE>]", "OnDemand"}, {"MODE/2/OnDemand"}, {""}},
        {"a control character inside a value", {"[<REBOOTMESSAGE>]", "please\treboot", "[<MODE>]", "OnDemand"},
         {"MODE/2/OnDemand"}, {"REBOOTMESSAGE"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QList<QSharedPointer<CHIntent>> records;
        QList<CSettingsFile::Skipped> skipped;
        CSettingsFile::readEach(row.lines, knownName, checkedValue, records, skipped);
        QStringList names;
        for (const CSettingsFile::Skipped& entry : skipped)
            names << entry.name;
        EXPECT_EQ(described(records), row.records);
        EXPECT_EQ(names, row.skipped);
        // A clean file skips nothing, and first() needs a list that is not empty. Otherwise the
        // first fault must be the very text at which the whole-file reading of the same lines
        // stops, which ties the two readers together.
        if (!skipped.isEmpty()) {
            EXPECT_EQ(skipped.first().fault, readLines(row.lines).fault);
        }
    }
}

TEST(SettingsFileReader, ReadsFilesWithEitherLineEndAndRefusesTheFaultFixtures)
{
    QList<QSharedPointer<CHIntent>> records;
    QString fault;
    EXPECT_TRUE(CSettingsFile::readFile(KRT_FIXTURES "/crlf.dat", knownName, checkedValue, records, fault))
        << fault.toStdString();
    // Stops the test here if the count is wrong, because at(0) and at(1) below need both records.
    ASSERT_EQ(records.size(), 2);
    bool ok = false;
    // An exact match also shows that the carriage return of the line end did not stay in the
    // value.
    EXPECT_EQ(records.at(0)->gs(PARAMETER_VALUE_TAG, ok), QStringLiteral("AutoDeploy"));
    EXPECT_EQ(records.at(1)->gs(PARAMETER_VALUE_TAG, ok), QStringLiteral("false"));

    // Only the refusal is checked for these two; the texts of such faults are covered by the rows
    // over plain lines.
    for (const char* name : {"/fault_two_values.dat", "/fault_unknown_key.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CSettingsFile::readFile(QString::fromUtf8(KRT_FIXTURES) + QString::fromUtf8(name), knownName,
                                             checkedValue, records, fault));
    }
    EXPECT_FALSE(
        CSettingsFile::readFile(QStringLiteral(KRT_FIXTURES "/missing.dat"), knownName, checkedValue, records, fault));
    // The fault string is shared by the calls above, so the text must have been replaced by this
    // last one.
    EXPECT_EQ(fault, QStringLiteral("File read operation failed"));
}

// The limit is the file's size, not what its lines hold: one byte over it,
// even of comments, is refused before any line is looked at.
TEST(SettingsFileReader, AFileLargerThanTheLimitIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray entry = "[<MODE>]\nAutoStage\n";
    // The entry has 19 bytes, so the filler is 1048576 - 19 - 1 = 1048556 characters, and the
    // closing line break brings the file to exactly the limit. The second case adds one more "#".
    // As the filler is a single comment line, it adds size but no record.
    const QByteArray filler(SETTINGS_FILE_MAX_BYTES - entry.size() - 1, '#');
    const struct
    {
        const char* what;
        QByteArray content;
        bool ok;
    } cases[] = {
        {"at the limit", entry + filler + "\n", true},
        {"one byte over it", entry + filler + "#\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("settings.dat"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        // Closing writes out what is still buffered; otherwise the reader could see a shorter file
        // and judge the wrong size.
        file.close();
        QList<QSharedPointer<CHIntent>> records;
        QString fault;
        EXPECT_EQ(CSettingsFile::readFile(path, knownName, checkedValue, records, fault), c.ok);
        // The valid MODE entry stands at the very start, so an empty list for the larger file
        // shows that its size was judged before its lines.
        EXPECT_EQ(records.size(), c.ok ? 1 : 0);
        EXPECT_EQ(fault, c.ok ? QString() : "The settings file " + path + " is larger than 1048576 bytes");
    }
}
