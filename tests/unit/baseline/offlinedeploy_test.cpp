// The install set as the offline deploy reads it: which items become entries
// and with what, and which file names it takes from the floppy at all.
#include "chighsecurityofflinedeploycommandexecutor.h"
#include "execconstants.h"
#include "logcapture.h"
#include "privatetmp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The staging-folder rule looks at every folder above the target: they lie
// in a /tmp of the binary's own.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// What a test expects of one InstallSetEntry, in the order fileName, executionParameters,
// waitTimeSeconds.
struct Entry
{
    QString fileName;
    QString parameters;
    int wait;
};

// The text is a whole install set file. An empty entries list means that nothing may be taken from
// it, be it through a skipped item or unreadable JSON.
struct InstallSetCase
{
    const char* name;
    QString text;
    std::vector<Entry> entries;
};

// One item of "Sequence" for the runtime agent with the members given (JSON
// text without braces) after the default ones.
QString item(const QString& members)
{
    // The members take the place of %1 and so must be valid JSON pairs parted by commas; an empty
    // text would leave a trailing comma and spoil the document.
    return QStringLiteral(R"({"UpdatableBy": ["RuntimeAgent"], "Command": "ApplyUpdate", %1})").arg(members);
}

QString sequence(const QStringList& items)
{
    // The items keep the order of the list, on which the order case below relies.
    return QStringLiteral(R"({"Sequence": [%1]})").arg(items.join(QLatin1Char(',')));
}

// Holds all three members an entry needs, so that a case using it can fail only through its agents
// or its command. It yields {"a.rpm", "-s", 2}.
const QString kComplete = QStringLiteral(R"("Filename": "a.rpm", "ExecutionParameters": "-s", "WaitTimeSeconds": 2)");

TEST(InstallSet, ItemsForThisAgentWithEveryMemberBecomeEntriesInOrder)
{
    // The agent must stand alone in UpdatableBy: a second one or an empty array drops the item.
    // Agent and command are compared without regard to case. A missing member drops the item, but
    // an empty ExecutionParameters counts as present. Values are converted leniently: 42 becomes
    // "42", true becomes "true", a wait of "30" becomes 30 and "x" becomes 0, while -5 is kept.
    const std::vector<InstallSetCase> cases = {
        {"a complete item", sequence({item(kComplete)}), {{"a.rpm", "-s", 2}}},
        {"two agents: skipped",
         sequence({QStringLiteral(R"({"UpdatableBy": ["RuntimeAgent", "Bmc"], "Command": "ApplyUpdate", %1})")
                       .arg(kComplete)}),
         {}},
        {"the agent in lower case",
         sequence(
             {QStringLiteral(R"({"UpdatableBy": ["runtimeagent"], "Command": "ApplyUpdate", %1})").arg(kComplete)}),
         {{"a.rpm", "-s", 2}}},
        {"another agent",
         sequence({QStringLiteral(R"({"UpdatableBy": ["Bmc"], "Command": "ApplyUpdate", %1})").arg(kComplete)}),
         {}},
        {"no agents",
         sequence({QStringLiteral(R"({"UpdatableBy": [], "Command": "ApplyUpdate", %1})").arg(kComplete)}),
         {}},
        {"the command in lower case",
         sequence(
             {QStringLiteral(R"({"UpdatableBy": ["RuntimeAgent"], "Command": "applyupdate", %1})").arg(kComplete)}),
         {{"a.rpm", "-s", 2}}},
        {"another command",
         sequence({QStringLiteral(R"({"UpdatableBy": ["RuntimeAgent"], "Command": "Wait", %1})").arg(kComplete)}),
         {}},
        {"no command", sequence({QStringLiteral(R"({"UpdatableBy": ["RuntimeAgent"], %1})").arg(kComplete)}), {}},
        {"no parameters", sequence({item(R"("Filename": "a.rpm", "WaitTimeSeconds": 2)")}), {}},
        {"empty parameters kept",
         sequence({item(R"("Filename": "a.rpm", "ExecutionParameters": "", "WaitTimeSeconds": 2)")}),
         {{"a.rpm", "", 2}}},
        {"no file name", sequence({item(R"("ExecutionParameters": "-s", "WaitTimeSeconds": 2)")}), {}},
        {"no wait", sequence({item(R"("Filename": "a.rpm", "ExecutionParameters": "-s")")}), {}},
        {"the wait as text",
         sequence({item(R"("Filename": "a.rpm", "ExecutionParameters": "-s", "WaitTimeSeconds": "30")")}),
         {{"a.rpm", "-s", 30}}},
        {"a wait that is no integer",
         sequence({item(R"("Filename": "a.rpm", "ExecutionParameters": "-s", "WaitTimeSeconds": "x")")}),
         {{"a.rpm", "-s", 0}}},
        {"a negative wait",
         sequence({item(R"("Filename": "a.rpm", "ExecutionParameters": "-s", "WaitTimeSeconds": -5)")}),
         {{"a.rpm", "-s", -5}}},
        {"numbers and flags as text",
         sequence({item(R"("Filename": 42, "ExecutionParameters": true, "WaitTimeSeconds": 1)")}),
         {{"42", "true", 1}}},
        {"order kept, others skipped between",
         sequence({item(R"("Filename": "b.rpm", "ExecutionParameters": "-x", "WaitTimeSeconds": 0)"),
                   QStringLiteral(R"({"UpdatableBy": ["Bmc"], "Command": "ApplyUpdate", %1})").arg(kComplete),
                   item(R"("Filename": "b.rpm", "ExecutionParameters": "-s  -f", "WaitTimeSeconds": 1)")}),
         {{"b.rpm", "-x", 0}, {"b.rpm", "-s  -f", 1}}},
        {"Sequence not an array", QStringLiteral(R"({"Sequence": {"a": 1}})"), {}},
        {"no Sequence", QStringLiteral(R"({"Other": []})"), {}},
        {"an empty object", QStringLiteral("{}"), {}},
        {"an empty file", QString(), {}},
        {"a syntax error", QStringLiteral(R"({"Sequence": [)"), {}},
    };
    for (const InstallSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, since the parser appends and would otherwise add to the
        // entries of the case before.
        QList<InstallSetEntry> entries;
        CHighSecurityOfflineDeployCommandExecutor::componentsOfInstallSet(c.text, entries);
        // The loop below indexes both lists by the same number, so a difference in size has to end
        // the test first.
        ASSERT_EQ(entries.size(), static_cast<int>(c.entries.size()));
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].fileName, c.entries[i].fileName);
            EXPECT_EQ(entries[i].executionParameters, c.entries[i].parameters);
            EXPECT_EQ(entries[i].waitTimeSeconds, c.entries[i].wait);
        }
    }
}

TEST(InstallSet, EntriesAreAppendedAndAFileThatCannotBeReadAddsNone)
{
    // One entry is there from the start: a reader that cleared the list, even when the file cannot
    // be opened, would lose it.
    QList<InstallSetEntry> entries{{QStringLiteral("kept"), QString(), 0}};
    CHighSecurityOfflineDeployCommandExecutor::getComponentListFromInstallSet(
        QStringLiteral("/no/such/installset.json"), entries);
    ASSERT_EQ(entries.size(), 1);
    CHighSecurityOfflineDeployCommandExecutor::componentsOfInstallSet(sequence({item(kComplete)}), entries);
    ASSERT_EQ(entries.size(), 2);
    // The old entry keeps the first place; the parsed one comes after it.
    EXPECT_EQ(entries[0].fileName, QStringLiteral("kept"));
}

// The floppy comes from outside: only plain names are taken, each refused
// one with an error record naming it.
TEST(InstallSetNames, OnlyPlainFileNamesAreTakenAndEveryOtherIsRefusedWithAnError)
{
    // A leading dash, a leading dot and a space are all allowed, so whoever passes these names on
    // must not take "-s" for an option or split "a b.rpm" in two.
    const QStringList plain = {"c1.rpm", "a b.rpm", "-s", ".hidden", "name.with.dots"};
    // Refused are wildcard characters, which could match more than one file, either kind of slash,
    // the folder names "." and "..", and the empty name.
    const QStringList refused = {"*.rpm",       "c?.rpm",    "c[12].rpm", "../c1.rpm", "sub/c1.rpm",
                                 "/etc/shadow", "c1\\x.rpm", ".",         "..",        ""};
    QList<InstallSetEntry> entries;
    for (const QString& name : plain + refused)
        entries.append({name, QString(), 0});
    // The capture has to be in place before plainEntries runs, as the refusals are logged during
    // that call.
    LogCapture log;
    const QList<InstallSetEntry> taken = CHighSecurityOfflineDeployCommandExecutor::plainEntries(entries);
    QStringList names;
    for (const InstallSetEntry& entry : taken)
        names.append(entry.fileName);
    // The plain names went in first, so this checks that none is lost, that their order stays and
    // that no refused name slips in.
    EXPECT_EQ(names, plain);
    for (const QString& name : refused) {
        // For the empty name the record must still show the quotes, with nothing between them.
        EXPECT_TRUE(log.has("ERROR", QStringLiteral("Refusing the install set's file name \"%1\"").arg(name)))
            << name.toStdString() << "\n"
            << log.records().toStdString();
    }
}

// The target folder is made or taken under the staging-folder rule: never
// through a link, never a folder of another user's.
TEST(OfflinePackages, TheTargetFolderFollowsTheStagingFolderRule)
{
    // The chown further down works only for root; without it the test fails here instead of
    // passing with a case left out.
    ASSERT_EQ(::geteuid(), 0u) << "needs root to plant another user's folder";
    QTemporaryDir scratch(QStringLiteral("/tmp/offline-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    ASSERT_TRUE(QDir().mkpath(base + "/source") && QDir().mkpath(base + "/victim") && QDir().mkpath(base + "/theirs"));
    // An empty package will do, since only its presence in the target is checked.
    QFile package(base + "/source/c1.rpm");
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.close();
    ASSERT_TRUE(QFile::link(base + "/victim", base + "/link"));
    // The folder carries the staging mark, so its refusal cannot be put down to a missing mark;
    // what is left to object to is the owner.
    ASSERT_TRUE(QFile(base + "/theirs/" + STAGING_FOLDER_MARK).open(QIODevice::WriteOnly));
    ASSERT_EQ(::chown(QFile::encodeName(base + "/theirs").constData(), 65534, 65534), 0);
    const QList<InstallSetEntry> entries = {{QStringLiteral("c1.rpm"), QString(), 0}};
    // The link row looks in the folder behind the link, where the package would land if the copy
    // followed it. The folder "made" does not exist beforehand, so copyPackages has to create it.
    const struct
    {
        const char* what;
        QString target;
        bool copied;
        QString checked; // where the package lands, or must not
    } cases[] = {
        {"a missing folder is made", base + "/made", true, base + "/made/c1.rpm"},
        {"a link", base + "/link", false, base + "/victim/c1.rpm"},
        {"another user's folder", base + "/theirs", false, base + "/theirs/c1.rpm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A capture for each case, so that the refusal logged for the link cannot count for the
        // folder after it.
        LogCapture log;
        QString refusal;
        // The outcome must agree in four places: the returned value, a refusal text that is empty
        // only on success, the package in its place or absent, and an error record only on
        // refusal.
        EXPECT_EQ(CHighSecurityOfflineDeployCommandExecutor::copyPackages(base + "/source", c.target, entries, refusal),
                  c.copied);
        EXPECT_EQ(refusal.isEmpty(), c.copied) << refusal.toStdString();
        EXPECT_EQ(QFile::exists(c.checked), c.copied);
        EXPECT_EQ(log.has("ERROR", QStringLiteral("Staging directory refused: ")), !c.copied);
    }
}

} // namespace
