// The executor base without the REST layer: user messages, the default
// permission check, the additional message ids, and the recovery hook.
#include "ccommandexecutor.h"
#include "crecoveryoperations.h"
#include "logcapture.h"
#include "probeexecutor.h"
#include "qtprint.h"
#include "unusedrisinterface.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One row of the message table. The flags and type are what the executor gets; console, logType
// and logged are what must come out. The last row has nothing on either side: service shuts the
// console and type 3 makes no record.
struct MessageCase
{
    const char* what;
    bool service;
    bool silence;
    QString message;
    bool simplify;
    bool newline;
    int type;
    // Compared exactly, so a lost or extra line end shows: the warning row passes newline=false
    // and expects "Careful" without one.
    std::string console;
    const char* logType; // null: no record
    QString logged;
};

TEST(UserMessage, GoesToTheConsoleUnlessServiceOrSilenceAndToTheLogByItsType)
{
    // Blanks at both ends, a tab and a line break within: simplified it becomes "two words here".
    // With simplify=false the console keeps it as it stands, while the log row expects only the
    // outer blanks gone.
    const QString spaced = QStringLiteral("  two\t words \n here ");
    const MessageCase cases[] = {
        {"empty, whatever the flags", false, false, QString(), true, true, 0, "", nullptr, QString()},
        {"information", false, false, "Done", true, true, 0, "Done\n", "INFO", "Done"},
        {"error", false, false, "Broke", true, true, 1, "Broke\n", "ERROR", "Broke"},
        {"warning", false, false, "Careful", true, false, 2, "Careful", "WARN", "Careful"},
        {"simplified", false, false, spaced, true, true, 0, "two words here\n", "INFO", "two words here"},
        {"unchanged", false, false, spaced, false, true, 0, spaced.toStdString() + "\n", "INFO", spaced.trimmed()},
        {"type 3: console only", false, false, "Text\n  indented", false, true, 3, "Text\n  indented\n", nullptr,
         QString()},
        {"service: log only", true, false, "Quiet", true, true, 0, "", "INFO", "Quiet"},
        {"silence: log only", false, true, "Hush", true, true, 1, "", "ERROR", "Hush"},
        {"service and type 3: nothing", true, false, "Gone", true, true, 3, "", nullptr, QString()},
    };
    for (const MessageCase& c : cases) {
        // A capture and an executor of its own for each row, so a record from an earlier row can
        // neither satisfy a later one nor spoil the rows that expect an empty log.
        LogCapture log;
        ProbeExecutor executor(c.service, c.silence);
        testing::internal::CaptureStdout();
        executor.printUserMessage(c.message, c.simplify, c.newline, CCommandExecutor::MsgType(c.type), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.what;
        // With a type given, the text must be in the log and under that type. Without one the log
        // must be empty, which also catches a text logged under an unexpected type.
        if (c.logType)
            EXPECT_TRUE(log.holds(c.logged) && log.has(c.logType, c.logged)) << c.what << "\n"
                                                                             << log.records().toStdString();
        else
            EXPECT_TRUE(log.records().trimmed().isEmpty()) << c.what << "\n" << log.records().toStdString();
    }
}

// An executor that does not override the check must not pass as allowed: the call has to end in an
// exception. FAIL() is reached only if it returns, and an exception of another type passes this
// handler and fails the test too.
TEST(ExecutorBase, TheDefaultPermissionCheckThrows)
{
    ProbeExecutor executor(false, false);
    try {
        executor.isCommandAllowed();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "isCommandAllowed() is not implemented");
    }
}

QStringList repeated(int count, const QString& text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// Reads the ids in list order. The ok flag starts false for each entry and is checked, so an entry
// without a MessageID fails the test instead of passing as an empty id.
QStringList idsOf(const QList<QSharedPointer<CHIntent>>& list)
{
    QStringList ids;
    for (const QSharedPointer<CHIntent>& entry : list) {
        bool ok = false;
        ids << entry->gs(QStringLiteral("MessageID"), ok);
        EXPECT_TRUE(ok);
    }
    return ids;
}

TEST(AdditionalMessageIds, AlwaysTenEntriesTheFirstTenCodesThenEmpty)
{
    LogCapture log;
    ProbeExecutor executor(false, false);
    EXPECT_EQ(idsOf(executor.getAdditionalMessageIdsPtr({})), repeated(10, QString()));

    // A code can have an empty id: RC_FAILURE still takes the second place, and eight empty
    // entries fill the list up to ten.
    const QStringList two =
        idsOf(executor.getAdditionalMessageIdsPtr({RC_STAGING_DIRECTORY_VALIDATION_FAILED, RC_FAILURE}));
    EXPECT_EQ(two, QStringList({"StagingDirectoryValidationFailed", ""}) + repeated(8, QString()));
    EXPECT_TRUE(log.hasMessage("INFO", "additionalMessageID = StagingDirectoryValidationFailed"));

    // Eleven successes put RC_REBOOT_ERROR at index 11, past the ten places. The surplus must
    // leave no trace, neither in the list nor in the log.
    QList<RetCode> twelve;
    for (int i = 0; i < 11; ++i)
        twelve << RC_COMMAND_SUCCESS;
    twelve << RC_REBOOT_ERROR;
    const QStringList ten = idsOf(executor.getAdditionalMessageIdsPtr(twelve));
    EXPECT_EQ(ten, repeated(10, QStringLiteral("Success")));
    EXPECT_FALSE(log.holds("RebootError"));
}

// Stands in for the application's operations. It answers 7 and 3 where the uninstalled hook
// answers 1, and "e.dat" where that one answers an empty string, so a result shows who gave it.
class RecordingRecovery : public CRecoveryOperations
{
public:
    int restoreProvider(bool, CRISInterface&, CRISAdapter&, bool offline) override
    {
        // The bool is written as a number, hence "offline=1" in the expected calls.
        calls << QStringLiteral("restore offline=%1").arg(offline);
        return 7;
    }
    QString exportReplacedPages(bool, CRISInterface&, CRISAdapter&) override
    {
        calls << QStringLiteral("export");
        return QStringLiteral("e.dat");
    }
    int importSettingsEachEntry(bool, CRISInterface&, CRISAdapter&, bool, QString file, QString fallback) override
    {
        // Both names go into one arg() call, so a "%2" inside the first name would not be replaced
        // by the second.
        calls << QStringLiteral("import %1 %2").arg(file, fallback);
        return 0;
    }
    int deployFinishForArdune(bool, CRISInterface&, CRISAdapter&, bool, QString code) override
    {
        calls << QStringLiteral("finish %1").arg(code);
        return 3;
    }
    QStringList calls;
};

// Executors above this layer reach the application's operations only
// through the hook; before the application installs it they fail plainly.
TEST(RecoveryHook, UninstalledItLogsAndAnswersOneInstalledItCarriesTheCall)
{
    // Both references are only handed through: the overrides in RecordingRecovery leave them
    // unnamed, so the test needs no working cache or adapter.
    CRISInterface& cache = unusedRisInterface();
    CRISAdapter& adapter = *reinterpret_cast<CRISAdapter*>(&cache);
    {
        LogCapture log;
        // instance() gives a usable object even with nothing installed, so callers need no null
        // check. They have to look at the answer: 1 from the int operations, an empty name from
        // the export.
        CRecoveryOperations& none = CRecoveryOperations::instance();
        EXPECT_EQ(none.restoreProvider(false, cache, adapter, false), 1);
        EXPECT_EQ(none.exportReplacedPages(false, cache, adapter), QString());
        EXPECT_EQ(none.importSettingsEachEntry(false, cache, adapter, false, "f", "e"), 1);
        EXPECT_EQ(none.deployFinishForArdune(true, cache, adapter, false, "1"), 1);
        for (const char* operation :
             {"restoreProvider", "exportReplacedPages", "importSettingsEachEntry", "deployFinishForArdune"})
            EXPECT_TRUE(log.has("ERROR", QStringLiteral("Recovery operation %1 is not available").arg(operation)))
                << operation;
    }
    RecordingRecovery recording;
    // setInstance() returns what was installed before: null here, although instance() already
    // answered above.
    EXPECT_EQ(CRecoveryOperations::setInstance(&recording), nullptr);
    EXPECT_EQ(CRecoveryOperations::instance().restoreProvider(true, cache, adapter, true), 7);
    EXPECT_EQ(CRecoveryOperations::instance().exportReplacedPages(true, cache, adapter), "e.dat");
    EXPECT_EQ(CRecoveryOperations::instance().importSettingsEachEntry(true, cache, adapter, false, "b.dat", "e.dat"),
              0);
    EXPECT_EQ(CRecoveryOperations::instance().deployFinishForArdune(true, cache, adapter, false, "3"), 3);
    EXPECT_EQ(recording.calls, QStringList({"restore offline=1", "export", "import b.dat e.dat", "finish 3"}));
    // The hook holds the address of a local object, so it has to be taken out before this function
    // returns. The last call shows that the uninstalled answer is back.
    EXPECT_EQ(CRecoveryOperations::setInstance(nullptr), &recording);
    EXPECT_EQ(CRecoveryOperations::instance().restoreProvider(false, cache, adapter, false), 1);
}

} // namespace
