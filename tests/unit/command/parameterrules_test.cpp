/*
 * Runs the parameter rules of CCommand over a table of command ids and parameter lines, then looks
 * closer at the folder creation of the export command and at the path checks. For each line it
 * compares the verdict, the console text and the recorded parameters; an accepted command must
 * also have a complete command intent, a refused one an empty one. Paths point into a scratch
 * folder made anew for each test.
 */
#include "ccommand.h"
#include "logrecords.h"
#include "unusedrisinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

struct Param
{
    QString name;
    QString value;
    long long index;
};

// Compares the index too, so a parameter recorded under the right name but the wrong setting
// number fails.
bool operator==(const Param& a, const Param& b)
{
    return a.name == b.name && a.value == b.value && a.index == b.index;
}

// GoogleTest finds this by its name and argument type and uses it in failure messages, for example
// {MODE=autodeploy @2}.
void PrintTo(const Param& p, std::ostream* out)
{
    *out << '{' << s(p.name) << '=' << s(p.value) << " @" << p.index << '}';
}

// Keeps the order of recording, so the comparisons below check order and duplicates as well as
// content.
std::vector<Param> recorded(const QSharedPointer<CHIntent>& parameters)
{
    std::vector<Param> list;
    bool ok = false;
    for (const QSharedPointer<CHIntent>& item : parameters->ghl(QStringLiteral("parameter"), ok)) {
        // One flag per lookup, so that a later success cannot hide an earlier missing member.
        bool a = false, b = false, c = false;
        list.push_back({item->gs(QStringLiteral("parameter_name"), a), item->gs(QStringLiteral("parameter_value"), b),
                        item->gll(QStringLiteral("parameter_index"), c)});
        EXPECT_TRUE(a && b && c);
    }
    return list;
}

// An omitted console text means that the check must print nothing at all, whether it accepts or
// refuses.
struct RuleCase
{
    int id;
    QString parameters; // %T: a scratch folder holding "cfg file.dat" and "keys.asc"
    bool accepted;
    std::vector<Param> params; // recorded, also when refused
    QString console = QString();
};

class ParameterRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The blank in the first name shows that a file command takes the whole line as one path
        // instead of splitting it. The files stay empty, as only their presence matters here.
        for (const char* name : {"cfg file.dat", "keys.asc"}) {
            QFile file(m_dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // Takes a copy because replace changes the string in place. It must be applied to the input,
    // the expected values and the console text alike, or they would not match.
    QString withFolder(QString text) const { return text.replace(QStringLiteral("%T"), m_dir.path()); }

    // Not under TMPDIR: a blank there would split the parameter line.
    QTemporaryDir m_dir{QStringLiteral("/tmp/paramrules-XXXXXX")};
};

// Every rule on one command object, as a second parse would use it: each
// initialisation starts from empty intents.
TEST_F(ParameterRules, RecordAcceptedParametersAndCompleteOnlyAcceptedCommands)
{
    // Shared by the two cases with an unsupported mode; the line break at its end is part of the
    // expected output.
    const QString mode =
        QStringLiteral("Invalid options: Supported values are OnDemand, AutoStage, AutoDeploy or AutoDeployReboot\n");
    // Only id 6 records a setting index; the others use -1. Names are mostly stored in upper case,
    // and a value ends at a second equals sign: VskUserName=b=c gives b. A refused line keeps what
    // was recorded on the way, and rules differ in how far they read: id 4 still records SIMULATE
    // from "foo simulate", while id 20 stops at foo in "stage foo options=bios" and keeps just
    // STAGE. Id 6 also rewrites some values, such as downgrade,all to ALL and yes to True.
    const RuleCase cases[] = {
        {1, "", true, {}},
        {1, "x", false, {}},
        {9, "now", false, {}},
        {10, "", true, {}},
        {19, "x", false, {}},
        {23, "x", false, {}},
        {26, "", true, {}},
        {26, "vskusername=a", false, {}},
        {2, "serversettings", true, {{"SERVERSETTINGS", "", -1}}},
        {2, "vskusername=admin", true, {{"VSKUSERNAME", "admin", -1}}},
        {2, "VskUserName=b=c", true, {{"VSKUSERNAME", "b", -1}}},
        {2, "serversettings  vskusername=a", false, {{"SERVERSETTINGS", "", -1}, {"VSKUSERNAME", "a", -1}}},
        {3, "simulate vskpassword=Pw", true, {{"SIMULATE", "", -1}, {"VSKPASSWORD", "Pw", -1}}},
        {3, "noautoverify", false, {}},
        {4, "simulate foo", false, {{"SIMULATE", "", -1}}},
        {4, "foo simulate", false, {{"SIMULATE", "", -1}}},
        {4, "SIMULATE=yes", true, {{"SIMULATE", "yes", -1}}},
        {4, "offlinehighsecurity noautoverify", true, {{"OFFLINEHIGHSECURITY", "", -1}, {"NOAUTOVERIFY", "", -1}}},
        {5, "simulate", false, {}},
        {11, "vskusername=u vskpassword=p", true, {{"VSKUSERNAME", "u", -1}, {"VSKPASSWORD", "p", -1}}},
        {12, "force", true, {{"FORCE", "", -1}}},
        {13, "force", false, {}},
        {14, "", true, {}},
        {17, "serversettings", false, {}},
        {15, "", true, {}},
        {15, "short", true, {{"short", "", -1}}},
        {15, "SHORT", true, {{"SHORT", "", -1}}},
        {15, "short short", false, {}},
        {15, "long", false, {}},
        {7, "%T/cfg file.dat", true, {{"FILENAME", "%T/cfg file.dat", -1}}},
        {7, "%T", true, {{"FILENAME", "%T", -1}}},
        {7, "", false, {}},
        {7, "%T/missing.dat", false, {}, QStringLiteral("Config file %T/missing.dat does not exist\n")},
        {8, "", true, {{"FILENAME", "", -1}}},
        {8, "%T/out file.json", true, {{"FILENAME", "%T/out file.json", -1}}},
        {20, "options=bios,localstorage", true, {{"OPTIONS", "bios,localstorage", -1}}},
        {20,
         "OPTIONS=LocalStorage serversettings=x stage",
         true,
         {{"OPTIONS", "LocalStorage", -1}, {"SERVERSETTINGS", "", -1}, {"STAGE", "", -1}}},
        {20, "options=uefi", false, {}},
        {20, "options", false, {}},
        {20, "", false, {}},
        {20, "stage foo options=bios", false, {{"STAGE", "", -1}}},
        {16, "", true, {}},
        {16, "krtreturncode=3", true, {{"KRTRETURNCODE", "3", -1}}},
        {16, "KrtReturnCode=a=b", true, {{"KRTRETURNCODE", "a", -1}}},
        {16, "krtreturncode", false, {}},
        {16, "krtreturncode=3 foo", false, {{"KRTRETURNCODE", "3", -1}}},
        {25, "krtreturncode=0", true, {{"KRTRETURNCODE", "0", -1}}},
        {22, "DIR=%T", true, {{"IMPORTKEYS", "%T", -1}}},
        {22, "dir=%T dir=%T/keys.asc", true, {{"IMPORTKEYS", "%T", -1}, {"IMPORTKEYS", "%T/keys.asc", -1}}},
        {22, "dir=%T dir=%T/missing", false, {{"IMPORTKEYS", "%T", -1}}},
        {22, "path=%T", false, {}},
        {22, "dir", false, {}},
        {22, "", false, {}},
        {6, "", false, {}},
        {6, "mode=autodeploy", true, {{"MODE", "autodeploy", 2}}},
        {6, "Force=downgrade,all RebootAllowed=yes", true, {{"FORCE", "ALL", 4}, {"REBOOTALLOWED", "True", 23}}},
        // One key twice, in any letter case: the line is refused.
        {6,
         "mode=ondemand MODE=autostage",
         false,
         {{"MODE", "ondemand", 2}},
         "Invalid options: MODE is given more than once\n"},
        {6, "vskusername=admin vskpassword=", true, {{"VSKUSERNAME", "admin", 25}, {"VSKPASSWORD", "", 26}}},
        // A control character the settings file could not carry; a
        // credential is no setting and keeps it.
        {6,
         "stagingdirectory=/tmp/a\rb",
         false,
         {},
         "Invalid options: the value of stagingdirectory holds a control character\n"},
        {6,
         "savelogs=true rebootmessage=a\tb",
         false,
         {{"SAVELOGS", "true", 11}},
         "Invalid options: the value of rebootmessage holds a control character\n"},
        {6, "vskpassword=p\tw", true, {{"VSKPASSWORD", "p\tw", 26}}},
        {6, "operationrequestor=x", false, {}},
        {6, "mode", false, {}},
        {6, "rebootmessage=two words", false, {{"REBOOTMESSAGE", "two", 8}}},
        {6, "foo=1 mode=auto", false, {}, mode},
        {6, "mode=ondemand mode=auto savelogs=x", false, {{"MODE", "ondemand", 2}}, mode},
        {0, "", false, {}},
        {18, "", false, {}},
        {21, "", false, {}},
        {24, "", false, {}},
        {27, "", false, {}},
        {-1, "", false, {}},
    };
    LogCapture log;
    CCommand command(1, QStringLiteral("HELP"), QString(), unusedRisInterface());
    for (const RuleCase& c : cases) {
        const QString parameters = withFolder(c.parameters);
        const std::string what = std::to_string(c.id) + " [" + s(parameters) + "]";
        // The word differs from the real command names, so the verdict is seen to follow the id,
        // and a word left over from a case with another id would show up in command_name.
        const QString word = QStringLiteral("WORD%1").arg(c.id);
        command.initialize(c.id, word, parameters);

        // Starts after initialize so that only the output of the check is compared. GoogleTest
        // allows one stdout capture at a time, so nothing may leave the loop body before the
        // captured text is fetched.
        testing::internal::CaptureStdout();
        EXPECT_EQ(command.validateParameterAndValues(), c.accepted) << what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s(withFolder(c.console))) << what;

        std::vector<Param> expected = c.params;
        for (Param& p : expected)
            p.value = withFolder(p.value);
        // Compared before the verdict is looked at, because refused lines have expected parameters
        // too.
        EXPECT_EQ(recorded(command.getParametersHIntent()), expected) << what;

        const QSharedPointer<CHIntent> intent = command.getCommandHIntent();
        if (!c.accepted) {
            // Recorded parameters must not leak into the command intent: "simulate foo" keeps
            // SIMULATE in the one and leaves the other without members.
            EXPECT_TRUE(intent->getMemberList().isEmpty()) << what;
            continue;
        }
        bool ok = false;
        EXPECT_EQ(s(intent->getName()), "command") << what;
        EXPECT_EQ(s(intent->gs(QStringLiteral("command_name"), ok)), s(word)) << what;
        EXPECT_EQ(intent->gll(QStringLiteral("command_index"), ok), c.id) << what;
        // The command intent carries the parameters as well, and they must equal the list checked
        // above.
        const QSharedPointer<CHIntent> copy = intent->gh(QStringLiteral("parameters"), ok);
        // Stops the test here, since comparing a missing intent would say nothing useful.
        ASSERT_TRUE(ok) << what;
        EXPECT_EQ(recorded(copy), expected) << what;
    }
}

// A missing folder of the export file is made while the line is checked;
// a folder that cannot be made refuses the command, the file name still
// recorded.
TEST_F(ParameterRules, ExportConfigMakesTheMissingFolder)
{
    LogRecordCapture log;
    // Two levels are missing, new and sub, so the rule has to create the whole path and not just
    // the last folder.
    const QString into = m_dir.filePath(QStringLiteral("new/sub/out.json"));
    CCommand command(8, QStringLiteral("EXPORTCONFIG"), into, unusedRisInterface());
    EXPECT_TRUE(command.validateParameterAndValues());
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("new/sub"))).isDir());
    // Expects exactly these two INFO messages in this order, so an added or reworded log line
    // fails the test.
    EXPECT_TRUE(log.messagesAre("INFO", {"Absolute path of the file is " + m_dir.filePath("new/sub"),
                                         "Successfully created the location provided"}))
        << log.text().toStdString();

    // keys.asc is a regular file, so no folder can be made below it, whatever rights the test runs
    // with.
    const QString underFile = m_dir.filePath(QStringLiteral("keys.asc/sub/out.json"));
    command.initialize(8, QStringLiteral("EXPORTCONFIG"), underFile);
    EXPECT_FALSE(command.validateParameterAndValues());
    EXPECT_EQ(recorded(command.getParametersHIntent()), std::vector<Param>({{"FILENAME", underFile, -1}}));
    // The log still holds the records of the first command, so only its end is compared.
    EXPECT_TRUE(log.messages("INFO").endsWith("Could not create the provided location"));
}

TEST_F(ParameterRules, PathChecks)
{
    CCommand command(1, QStringLiteral("HELP"), QString(), unusedRisInterface());
    // A folder passes as well as a file, which is why id 7 accepts %T above.
    EXPECT_TRUE(command.checkFileExists(m_dir.path()));
    EXPECT_TRUE(command.checkFileExists(m_dir.filePath(QStringLiteral("keys.asc"))));
    EXPECT_FALSE(command.checkFileExists(m_dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(command.checkFileExists(QString()));
    // The folder checked is the one that would contain the path: none passes because the scratch
    // folder exists, none/x fails because none does not.
    EXPECT_TRUE(command.checkDirExists(m_dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(command.checkDirExists(m_dir.filePath(QStringLiteral("none/x"))));

    // A relative path counts from the working directory.
    const QString saved = QDir::currentPath();
    // The working directory belongs to the whole process, so it is saved first. The checks that
    // follow use EXPECT, which carries on after a failure and so still reaches the line that
    // restores it.
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // A bare file name has the working directory as its folder, so it passes although out.json
    // does not exist.
    EXPECT_TRUE(command.checkDirExists(QStringLiteral("out.json")));
    EXPECT_TRUE(command.checkFileExists(QStringLiteral("keys.asc")));
    EXPECT_FALSE(command.checkDirExists(QStringLiteral("none/out.json")));
    // Done before the fixture goes, so that later tests do not run in a folder that has been
    // removed.
    QDir::setCurrent(saved);
}

} // namespace
