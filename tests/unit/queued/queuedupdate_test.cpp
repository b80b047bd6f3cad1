// The queued update's own rules: the schedule window, the agent tests, the
// entry commands, the version comparison of the self-component test, the
// ResultLog tail, the execution parameters, the download name, the
// configuration and its file, and the result tests of a complete entry.
#include "cvskqueuedupdateexecutor.h"

#include "chintent.h"
#include "constants.h"
#include "cvskupdatetask.h"
#include "global.h"
#include "qtprint.h"
#include "queuedconstants.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Executor = CVSKQueuedUpdateExecutor;

// Builds an entry holding only the agent list. An empty list still leaves the field present, which
// is a different case from a record without the field. The reset test below adds state and command
// to the same record.
QSharedPointer<CHIntent> agents(const QStringList& names)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(QUEUE_RECORD_UPDATABLE_BY, names);
    return record;
}

// With hasResult false the message id is ignored and the record gets no result object at all. That
// differs from a result with an empty id: the last test expects the first not to count as failed
// and the second to count as failed.
QSharedPointer<CHIntent> withResult(const QString& messageId, bool hasResult = true)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    if (hasResult) {
        QSharedPointer<CHIntent> result(new CHIntent());
        result->amm(QUEUE_RESULT_MESSAGE_ID, messageId);
        record->amm(QUEUE_RECORD_RESULT, result, false);
    }
    return record;
}

// A string literal passed here converts up to its first NUL, so rows that need a NUL inside join
// QByteArray pieces instead.
QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that can't be opened apart from an empty one, which matters where a
    // test expects empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Both bounds are inclusive: at 12:00:00Z an expire of 12:00:00Z is still in the window, one of
// 11:59:59Z is expired. A past expire outranks a future or unreadable start, but an unreadable
// clock outranks even that and gives not yet due.
TEST(QueuedWindow, BoundsDecideAndOnlyReadableTimesCount)
{
    // The current time is an argument, so the rows don't depend on the host's clock.
    const QString now = QStringLiteral("2024-05-17T12:00:00Z");
    struct Row
    {
        const char* name;
        QString current, startAfter, expire;
        RetCode code;
    };
    // In the offset row 10:00+02:00 is 08:00Z, an hour before the 09:00Z start, so the entry is
    // not yet due; comparing the texts would put 10:00 after 09:00 and let it run. An unreadable
    // bound never opens the window: a bad expire holds the entry back even when its start has
    // passed.
    const Row rows[] = {
        {"no bounds", now, "", "", RC_QUEUE_ENTRY_IN_WINDOW},
        {"inside both", now, "2024-05-17T11:00:00Z", "2024-05-17T13:00:00Z", RC_QUEUE_ENTRY_IN_WINDOW},
        {"start reached exactly", now, now, "", RC_QUEUE_ENTRY_IN_WINDOW},
        {"expire reached exactly", now, "", now, RC_QUEUE_ENTRY_IN_WINDOW},
        {"future start, no expire", now, "2024-05-17T13:00:00Z", "", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"future start, unreadable expire", now, "2024-05-17T13:00:00Z", "soon", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"future start, past expire", now, "2024-05-17T13:00:00Z", "2024-05-17T11:00:00Z", RC_QUEUE_ENTRY_EXPIRED},
        {"past expire", now, "", "2024-05-17T11:59:59Z", RC_QUEUE_ENTRY_EXPIRED},
        {"past start, unreadable expire", now, "2024-05-17T11:00:00Z", "soon", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"no start, unreadable expire", now, "", "not a date", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"start in a form the parser refuses", now, "01/01/2999 00:00", "", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"start garbage", now, "garbage", "2024-05-17T13:00:00Z", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"start garbage, entry expired", now, "garbage", "2024-05-17T11:00:00Z", RC_QUEUE_ENTRY_EXPIRED},
        {"offsets compare as instants", "2024-05-17T10:00:00+02:00", "2024-05-17T09:00:00Z", "",
         RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"clock unreadable", "", "", "", RC_QUEUE_ENTRY_NOT_YET_DUE},
        {"clock garbage, entry expired", "garbage", "", "2024-05-17T11:00:00Z", RC_QUEUE_ENTRY_NOT_YET_DUE},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Executor::withinSchedule(row.current, row.startAfter, row.expire), row.code) << row.name;
}

// Names match whole, so "BXM" alone is not "BXM/KRT". One matching name among several is enough
// for the first test, while the Uefi test fails as soon as a second agent is listed.
TEST(QueuedAgents, KrtByEitherNameInAnyCaseAndUefiOnlyAlone)
{
    struct Row
    {
        QStringList names;
        bool krt, uefiOnly;
    };
    // clang-format off
    const Row rows[] = {
        {{"RuntimeAgent"}, true, false},    {{"runtimeagent"}, true, false}, {{"BXM/KRT"}, true, false},
        {{"bxm/krt"}, true, false},         {{"Bmc", "RuntimeAgent"}, true, false},
        {{"Bmc"}, false, false},            {{}, false, false},             {{"Uefi"}, false, true},
        {{"UEFI"}, false, true},            {{"Uefi", "Bmc"}, false, false}, {{"BXM"}, false, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        const std::string names = row.names.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(Executor::updatableByAgent(agents(row.names)), row.krt) << names;
        EXPECT_EQ(Executor::updatableByUefiOnly(agents(row.names)), row.uefiOnly) << names;
    }
    // Empty braces make a null pointer here. No record, like a record without an agent list,
    // answers false.
    EXPECT_FALSE(Executor::updatableByAgent({}));
    EXPECT_FALSE(Executor::updatableByUefiOnly({}));
    EXPECT_FALSE(Executor::updatableByAgent(QSharedPointer<CHIntent>(new CHIntent())));
}

// An empty command and an unlisted word both map to Unknown, so a caller can't tell them apart
// from the enum value.
TEST(QueuedCommands, WordsInAnyCaseAndEverythingElseUnknown)
{
    const std::pair<const char*, Executor::command> rows[] = {
        {"ApplyUpdate", Executor::ApplyUpdate},
        {"applyupdate", Executor::ApplyUpdate},
        {"RESETSERVER", Executor::ResetServer},
        {"ResetBmc", Executor::ResetBmc},
        {"HardPowerCycle", Executor::HardPowerCycle},
        {"wait", Executor::Wait},
        {"", Executor::Unknown},
        {"Reboot", Executor::Unknown},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Executor::getCommandEnumFromString(QString::fromLatin1(row.first)), row.second) << row.first;
    // The way back gives one fixed spelling whatever case was read: "RESETSERVER" parses to
    // ResetServer and comes back as "ResetServer". Unknown comes back in small letters.
    EXPECT_EQ(Executor::getCommandStringFromEnum(Executor::ResetServer), QStringLiteral("ResetServer"));
    EXPECT_EQ(Executor::getCommandStringFromEnum(Executor::Unknown), QStringLiteral("unknown"));
}

// Three answers are possible here: RC_SUCCESS for an entry that is already finished,
// RC_QUEUE_ENTRY_NOT_YET_DUE for one that has to wait, and RC_FAILURE for the rest.
TEST(QueuedCommands, SkipThisEntryByState)
{
    const auto entry = [](long long state) {
        QSharedPointer<CHIntent> record(new CHIntent());
        record->amm(QUEUE_RECORD_STATE, state);
        return record;
    };
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStateComplete), false), RC_SUCCESS);
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStateExpired), false), RC_SUCCESS);
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStateInProgress), true), RC_QUEUE_ENTRY_NOT_YET_DUE);
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStatePending), false), RC_QUEUE_ENTRY_NOT_YET_DUE);
    // For a Pending entry the second argument decides: false gives not yet due, true gives
    // RC_FAILURE.
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStatePending), true), RC_FAILURE);
    EXPECT_EQ(Executor::skipThisEntry(entry(eTaskStateException), false), RC_FAILURE);
    // A record without a state falls into the same answer as one in Exception.
    EXPECT_EQ(Executor::skipThisEntry(QSharedPointer<CHIntent>(new CHIntent()), false), RC_FAILURE);
}

// The first row meets every condition. Each row that expects false changes exactly one field of
// it, so a failure points to the condition that broke.
TEST(QueuedResetPending, OnlyKrtsOwnResetServerInProgressWithABootRecordNoBootFollowed)
{
    const QDateTime boot(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
    struct Row
    {
        const char* name;
        int state;
        QStringList agents;
        QString command;
        QString recorded;
        QDateTime current;
        bool pending;
    };
    const QStringList krt{QStringLiteral("RuntimeAgent")};
    const QString reset = QStringLiteral("ResetServer");
    // These digits are the UTC clock reading of the boot value above, 2026-01-01 12:00:00; the
    // text itself carries no zone. The "a boot since" row records 11:59:50, so a gap of ten
    // seconds already counts as another boot.
    const QString same = QStringLiteral("20260101120000");
    // clang-format off
    const Row rows[] = {
        {"recorded at this boot", eTaskStateInProgress, krt, reset, same, boot, true},
        {"the command in other case", eTaskStateInProgress, krt, QStringLiteral("resetserver"), same, boot, true},
        {"a boot since", eTaskStateInProgress, krt, reset, QStringLiteral("20260101115950"), boot, false},
        {"no boot record", eTaskStateInProgress, krt, reset, QStringLiteral("none"), boot, false},
        {"an unreadable record", eTaskStateInProgress, krt, reset, QStringLiteral("garbage"), boot, false},
        {"the current boot unknown", eTaskStateInProgress, krt, reset, same, QDateTime(), false},
        {"still Pending", eTaskStatePending, krt, reset, same, boot, false},
        {"another agent's", eTaskStateInProgress, {QStringLiteral("Bmc")}, reset, same, boot, false},
        {"another command", eTaskStateInProgress, krt, QStringLiteral("Wait"), same, boot, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QSharedPointer<CHIntent> entry = agents(row.agents);
        // The state is widened to long long, the type the skip test above stores under the same
        // key.
        entry->amm(QUEUE_RECORD_STATE, static_cast<long long>(row.state));
        entry->amm(QUEUE_RECORD_COMMAND, row.command);
        EXPECT_EQ(Executor::awaitsReset(entry, row.recorded, row.current), row.pending);
    }
    EXPECT_FALSE(Executor::awaitsReset(QSharedPointer<CHIntent>(), same, boot)) << "no entry read";
}

TEST(QueuedSelfUpdate, ThreeFieldsDecideAndEqualOnesAskTheRewriteTestOnce)
{
    const QString installed = KRT_QUEUED_INSTALLED_VERSION;
    // This name carries no version or build, so a row whose version equals the installed one gets
    // no upgrade from the rewrite test.
    const QString plain = QStringLiteral("/staging/krt.zip");
    struct Row
    {
        const char* available;
        bool newer;
    };
    const Row rows[] = {{"2018.11.14", true},    {"2019.1.1", true},    {"2018.12.0", true},
                        {"2018.2.30", false},    {"2017.99.99", false}, {"2018.11.13", false},
                        {"2018.11.13.5", false}, {"2018.11", false},    {"krt", false}};
    for (const Row& row : rows) {
        // The rewrite answer is cached in global state, so each row starts from a cleared flag and
        // can't inherit the answer of an earlier one.
        CGlobal::resetKRTRewriteFlag();
        EXPECT_EQ(Executor::checkForUpgrade(QLatin1String(row.available), installed, plain), row.newer)
            << row.available;
    }
    // Equal versions: a newer build of the running one, and the cached
    // answer is cleared for the next package.
    CGlobal::resetKRTRewriteFlag();
    // Build 18 answers true here and build 17 must answer false right after, with no reset between
    // the two calls. A reset added there would hide a cached true that checkForUpgrade failed to
    // clear.
    EXPECT_TRUE(Executor::checkForUpgrade(QStringLiteral("2018.11.13.5"), installed,
                                          QStringLiteral("/s/krt-2.3.6-18.linux.x86_64.zip")));
    EXPECT_FALSE(Executor::checkForUpgrade(QStringLiteral("2018.11.13"), installed,
                                           QStringLiteral("/s/krt-2.3.6-17.linux.x86_64.zip")));
}

// Despite the "Bits" in the method's name, the limit is 2048 bytes, one for each Latin-1
// character.
TEST(QueuedResultLog, TheLast2048BytesAsLatin1UpToANul)
{
    // The log has 952 + 2048 = 3000 characters. A cut one place too early would let an "a" in, one
    // too late would lose a "b".
    const QString longLog = QString(952, QLatin1Char('a')) + QString(2048, QLatin1Char('b'));
    EXPECT_EQ(Executor::getCompLogFor2048Bits(longLog), QString(2048, QLatin1Char('b')));
    EXPECT_EQ(Executor::getCompLogFor2048Bits(QStringLiteral("short log")), QStringLiteral("short log"));
    // Qt compares a null and an empty QString as equal, so this accepts either.
    EXPECT_EQ(Executor::getCompLogFor2048Bits(QString()), QString());
    // Characters Latin-1 lacks become "?"; Latin-1 bytes above 127 do not
    // read back as UTF-8.
    EXPECT_EQ(Executor::getCompLogFor2048Bits(QStringLiteral("done \u2192 ok")), QStringLiteral("done ? ok"));
    // In Latin-1 this letter is the single byte 0xE9. In UTF-8 that byte only opens a longer
    // sequence, so alone it reads back as the replacement character.
    EXPECT_EQ(Executor::getCompLogFor2048Bits(QStringLiteral("caf\u00e9")), QStringLiteral("caf\ufffd"));
    EXPECT_EQ(Executor::getCompLogFor2048Bits(QStringLiteral("kept") + QChar(0) + QStringLiteral("dropped")),
              QStringLiteral("kept"));
    QString state;
    Executor::convertRetCodeState(RC_QUEUE_ENTRY_APPLY_FAILED, state);
    EXPECT_EQ(state, QUEUE_STATE_EXCEPTION);
    // The same string is reused, so this also shows that the earlier state is overwritten. A
    // nonzero code is not enough for Exception: 3 gives Complete.
    Executor::convertRetCodeState(static_cast<RetCode>(3), state);
    EXPECT_EQ(state, QUEUE_STATE_COMPLETE);
}

// Blanks are not collapsed: the two in "-s  -f" leave an empty argument between them, three in
// all.
TEST(QueuedParameters, EverySingleBlankSplits)
{
    EXPECT_EQ(Executor::executionParameters(QStringLiteral("-s  -f")),
              (QStringList{QStringLiteral("-s"), QString(), QStringLiteral("-f")}));
    EXPECT_EQ(Executor::executionParameters(QStringLiteral("--mode fast")),
              (QStringList{QStringLiteral("--mode"), QStringLiteral("fast")}));
}

// Only the type's value is matched without regard to case, and a missing type gets the same error
// as a wrong one. A configuration without Content still decodes.
TEST(QueuedConfiguration, Base64JsonOfTypeFileUpToItsFirstNul)
{
    struct Row
    {
        const char* name;
        QString text;
        bool decoded;
        QString error;
    };
    const QString notJson = QStringLiteral("Component configuration data can not be converted to JSON data");
    const QString notFile = QStringLiteral("Only file variable type is supported for component configuration");
    // Where the NUL follows the closing brace, "tail" is dropped and the object parses. Where it
    // falls inside the object, what remains ends after the first comma and is not JSON. Text that
    // is not Base64 ends in the same message, so the message doesn't tell which step failed.
    const Row rows[] = {
        {"file", base64(R"({"Type":"File","FileName":"/etc/x.cfg","Content":"a=1"})"), true, ""},
        {"file in small letters", base64(R"({"Type":"file","FileName":"/etc/x.cfg"})"), true, ""},
        {"NUL inside", base64(QByteArray(R"({"Type":"File","FileName":"/x"})") + '\0' + "tail"), true, ""},
        {"NUL inside the object", base64(QByteArray(R"({"Type":"File",)") + '\0' + R"("FileName":"/x"})"), false,
         notJson},
        {"wrong type", base64(R"({"Type":"Registry","FileName":"/x"})"), false, notFile},
        {"no type", base64(R"({"FileName":"/x"})"), false, notFile},
        {"not JSON", base64("Type=File"), false, notJson},
        {"a list", base64(R"([{"Type":"File"}])"), false, notJson},
        {"not Base64", QStringLiteral("!!!"), false, notJson},
    };
    for (const Row& row : rows) {
        // Declared inside the loop so each row starts with an empty error; rows that decode expect
        // it to stay empty.
        QString error;
        const QSharedPointer<CHIntent> object = Executor::decodeConfiguration(row.text, error);
        EXPECT_EQ(!object.isNull(), row.decoded) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
    }
}

TEST(QueuedConfiguration, TheFileIsWrittenFreshAtAnAbsoluteNameWithoutDotDotOrLinkOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto configuration = [](const QString& fileName, const QString& content) {
        QSharedPointer<CHIntent> object(new CHIntent());
        object->amm(CONFIGURATION_TYPE_TAG, CONFIGURATION_TYPE_FILE);
        object->amm(CONFIGURATION_FILE_NAME_TAG, fileName);
        object->amm(CONFIGURATION_CONTENT_TAG, content);
        return object;
    };
    // Neither "made" nor "below" exists yet, so this also requires that the parent folders are
    // created.
    const QString nested = dir.filePath(QStringLiteral("made/below/tool.cfg"));
    ASSERT_TRUE(Executor::generateComponentConfigFile(configuration(nested, QStringLiteral("a=1\n"))));
    EXPECT_EQ(readAll(nested), QByteArray("a=1\n"));
    // The new content is one byte shorter than the old, so writing over it without truncating
    // would leave the old newline behind.
    ASSERT_TRUE(Executor::generateComponentConfigFile(configuration(nested, QStringLiteral("b=2"))));
    EXPECT_EQ(readAll(nested), QByteArray("b=2")) << "replaced, not appended to";

    // A link at the name, or a ".." on the way, is refused; what the link
    // points to stays.
    const QString target = dir.filePath(QStringLiteral("target"));
    // Creates an empty file; the temporary QFile closes it at the end of the statement. If
    // creation failed, the later comparison would meet the "<unreadable>" marker and fail.
    QFile(target).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("link.cfg"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(Executor::generateComponentConfigFile(configuration(link, QStringLiteral("c=3"))));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray());
    // The folder "made" exists by now, so the path would resolve to dotdot.cfg in the temporary
    // folder. The refusal thus comes from the ".." and not from a missing folder.
    EXPECT_FALSE(Executor::generateComponentConfigFile(
        configuration(dir.filePath(QStringLiteral("made/../dotdot.cfg")), QStringLiteral("d=4"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("dotdot.cfg"))));

    const QString here = QDir::currentPath();
    // The working directory belongs to the whole process. It moves to the temporary folder so that
    // a relative name accepted by mistake would land where the check below looks. Keep the checks
    // up to the restore as EXPECT: a failing ASSERT would return early and leave later tests in a
    // deleted folder.
    QDir::setCurrent(dir.path());
    EXPECT_FALSE(Executor::generateComponentConfigFile(configuration(QStringLiteral("relative.cfg"), "x")));
    EXPECT_FALSE(Executor::generateComponentConfigFile(configuration(QString(), "x")));
    QDir::setCurrent(here);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("relative.cfg"))));
    EXPECT_FALSE(Executor::generateComponentConfigFile({}));
}

TEST(QueuedConfiguration, TheComponentIsLoggedWithItsConfigurationMasked)
{
    QSharedPointer<CHIntent> component(new CHIntent());
    component->amm(QUEUE_RECORD_COMPONENT_FILENAME, QStringLiteral("tool.zip"));
    component->amm(QUEUE_RECORD_CONFIGURATION, base64("{\"Content\":\"secret\"}"));
    const QString logged = Executor::componentForLog(component);
    EXPECT_TRUE(logged.contains(QStringLiteral("tool.zip"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(CONFIGURATION_MASK)) << logged.toStdString();
    // The search is for the encoded text, since that is the form the component holds; looking for
    // the plain word would pass even without masking.
    EXPECT_FALSE(logged.contains(base64("{\"Content\":\"secret\"}"))) << logged.toStdString();
    bool ok = false;
    // Masking must touch only the logged text: the component keeps its real configuration, which
    // is still needed to write the file.
    EXPECT_EQ(component->gs(QUEUE_RECORD_CONFIGURATION, ok), base64("{\"Content\":\"secret\"}"));
}

// The two answers are independent: SystemResetRequired is a success that also needs a reboot,
// while DeviceResetRequired and plain ResetRequired are successes that don't. Matching inside the
// id lets a prefixed form such as "Base.1.0.Success.Extra" count.
TEST(QueuedResults, SuccessNamesAreFoundInsideTheMessageIdAndOnlyAResetNeedsAReboot)
{
    struct Row
    {
        const char* messageId;
        bool hasResult, failed, reboot;
    };
    const Row rows[] = {
        {"Success", true, false, false},
        {"SuccessFeedback", true, false, false},
        {"SystemResetRequired", true, false, true},
        {"systemresetrequired", true, false, true},
        {"DeviceResetRequired", true, false, false},
        {"AlreadyUpToDate", true, false, false},
        {"ResetRequired", true, false, false},
        {"FWFlashTPMOverrideEnabled", true, false, false},
        {"Base.1.0.Success.Extra", true, false, false},
        {"UpdateFailed", true, true, false},
        {"", true, true, false},
        {"", false, false, false},
    };
    for (const Row& row : rows) {
        const auto entry = withResult(QLatin1String(row.messageId), row.hasResult);
        EXPECT_EQ(Executor::isComponentUpdateFailed(entry), row.failed) << row.messageId;
        EXPECT_EQ(Executor::isComponentUpdateRequiresReboot(entry), row.reboot) << row.messageId;
    }
}
