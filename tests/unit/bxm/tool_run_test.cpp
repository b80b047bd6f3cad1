// The adapter's tool runs: exit codes to run results and node-status words,
// the run itself (program, folder, arguments, standard input, root path,
// time-out), the version check, the high-security version rule and the TPM
// step.
#include "adapter_fixture.h"

#include "logrecords.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <QRegularExpression>

namespace {

using bxmtest::readFile;

// GoogleTest sets the environment up before the first test and tears it down after the last. It
// also deletes it, so this pointer must not be used to do so.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// Adds nothing to the fixture; the class only gives these tests a suite name of their own.
class ToolRun : public bxmtest::AdapterTest
{};

// Both functions take the same exit code, but the run result is the coarser of the two. Result 1
// covers unknown codes as well as 252, which only the word CommandFailed tells apart.
TEST_F(ToolRun, ExitCodesMapToRunResultsAndNodeStatusWords)
{
    struct Case
    {
        // Codes from 252 to 255 appear a second time as -4 to -1, the same byte read with a sign.
        // So 255 and -1 both have to give result 5 and GeneralFailure, while -5 has no such
        // meaning and falls back to Unknown.
        int exitCode;
        int runResult;
        const char* word;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2, "Success"},          {1, 3, "SuccessRebootRequired"}, {2, 1, "Unknown"},
        {3, 4, "UptoDate"},         {4, 1, "Unknown"},               {127, 1, "Unknown"},
        {252, 1, "CommandFailed"},  {253, 7, "FailedToRunComponent"}, {254, 6, "BadParameter"},
        {255, 5, "GeneralFailure"}, {-1, 5, "GeneralFailure"},        {-2, 6, "BadParameter"},
        {-3, 7, "FailedToRunComponent"}, {-4, 1, "CommandFailed"},    {-5, 1, "Unknown"},
    };
    // clang-format on
    CZKBXMAdapter& a = adapter(false);
    // One capture spans all rows, because the checks after the loop only ask whether each function
    // wrote its record at all.
    LogRecordCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        EXPECT_EQ(a.validateCommandResponse(c.exitCode), c.runResult);
        EXPECT_EQ(a.convertToRISNodeStatus(c.exitCode), QString::fromLatin1(c.word));
    }
    // The time of day is never set, so it shows as nothing.
    EXPECT_TRUE(
        log.messages(QStringLiteral("INFO")).contains(QStringLiteral("In CZKBXMAdapter::validateCommandResponse():")));
    EXPECT_TRUE(
        log.messages(QStringLiteral("INFO")).contains(QStringLiteral("In CZKBXMAdapter::convertToRISNodeStatus():")));
}

// The stand-in writes down how it was run, then prints, sleeps and exits as
// the files beside it say.
const QByteArray kRecordingTool =
    "d=$(dirname \"$0\")\n"
    "{ printf 'cwd=%s\\n' \"$(pwd -P)\"; for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
    "  printf 'ZKBXM_ROOT=%s\\nBXM_ROOT=%s\\n' \"${ZKBXM_ROOT-unset}\" \"${BXM_ROOT-unset}\"\n"
    "  IFS= read -r line; printf 'stdin=%s\\n' \"$line\"; } > \"$d/record\"\n"
    "sleep \"$(cat \"$d/sleep\" 2>/dev/null || echo 0)\"\n"
    "echo ' tool output '; echo 'tool error' >&2\n"
    "exit \"$(cat \"$d/exit\")\"\n";

TEST_F(ToolRun, RunsTheEditionsToolInItsFolderWithTheKeyOnStandardInput)
{
    struct Case
    {
        bool debranded;
        QString rootPath;
        int exitCode;
        int runResult;
        // Both variables are listed in every row, and the script prints "unset" for one that is
        // absent. This shows that the root path goes to the variable of the running edition and
        // never to the other.
        QString rootLines;
    };
    // The exit codes differ from row to row, so they also serve as the trace label. They come out
    // as in the table above, for example 254 as 6. One root path holds a blank, to show that it is
    // passed on whole.
    const Case cases[] = {
        {false, QString(), 0, 2, QStringLiteral("ZKBXM_ROOT=unset\nBXM_ROOT=unset")},
        {false, QStringLiteral("/tmp/root dir"), 1, 3, QStringLiteral("ZKBXM_ROOT=/tmp/root dir\nBXM_ROOT=unset")},
        {true, QStringLiteral("/tmp/r"), 254, 6, QStringLiteral("ZKBXM_ROOT=unset\nBXM_ROOT=/tmp/r")},
        {true, QString(), 2, 1, QStringLiteral("ZKBXM_ROOT=unset\nBXM_ROOT=unset")},
    };
    const QString key = QStringLiteral("0123456789abcdef0123456789abcdef");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        CZKBXMAdapter& a = adapter(c.debranded);
        placeTool(kRecordingTool);
        // The script ends with the number it reads from this file, so one script serves every row.
        ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/exit"), QByteArray::number(c.exitCode)));
        // The last argument holds a blank. The script writes one line for each argument, so a path
        // split at the blank would show as two lines.
        QStringList arguments{QStringLiteral("-ignore_warnings"), QStringLiteral("-inputfileenc"),
                              QStringLiteral("/tmp/a file.txt")};
        LogRecordCapture log;
        EXPECT_EQ(a.runZKBXM(arguments, 20000, key, c.rootPath), c.runResult);
        // The script prints its folder with pwd -P, which resolves links. The expected path has to
        // be resolved too, or the two would differ wherever the temporary folder is reached
        // through a link.
        const QString canonicalX64 = QDir(x64()).canonicalPath();
        EXPECT_EQ(QString::fromUtf8(readFile(x64() + QStringLiteral("/record"))),
                  QStringLiteral("cwd=%1\narg=-ignore_warnings\narg=-inputfileenc\narg=/tmp/a file.txt\n%2\nstdin=%3\n")
                      .arg(canonicalX64, c.rootLines, key));
        // The tool's path moves the logger's cuts: a whole record, cut anywhere.
        EXPECT_TRUE(log.hasMessage(
            "INFO",
            QStringLiteral("In runZKBXM(); programName=%1 argList=-ignore_warnings -inputfileenc /tmp/a file.txt")
                .arg(tool())));
        // The script prints a blank on both sides of its output and a line end after it; the
        // record has to show the text trimmed.
        EXPECT_TRUE(log.messages(QStringLiteral("INFO"))
                        .contains(QStringLiteral("output = [tool output] error = [tool error]")));
        EXPECT_FALSE(log.anyContains(key)) << "the key goes to the tool alone";
    }
}

// Three runs on one adapter, which shows that the text of runProblem belongs to the latest run:
// not started, stopped for time, then ended by itself.
TEST_F(ToolRun, AToolThatDoesNotStartOrOverrunsItsTimeGivesOne)
{
    CZKBXMAdapter& a = adapter(true);
    QStringList arguments{QStringLiteral("-inputfileenc"), QStringLiteral("/tmp/x")};
    {
        // The block ends this capture before the second run opens its own, so an output record
        // from the first run cannot satisfy the check on the second.
        LogRecordCapture log;
        EXPECT_EQ(a.runZKBXM(arguments, 1000, QString(), QString()), 1) << "no tool at all";
        // The output record is written even when no process ever ran.
        EXPECT_TRUE(log.messages(QStringLiteral("INFO")).contains(QStringLiteral("output = [] error = []")));
        EXPECT_EQ(a.runProblem(), QStringLiteral("The update-manager tool could not be started"));
    }
    placeTool(kRecordingTool);
    ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/exit"), "0"));
    // Thirty seconds against a limit of 2000 milliseconds, far enough apart that a slow machine
    // does not change the outcome.
    ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/sleep"), "30"));
    LogRecordCapture log;
    EXPECT_EQ(a.runZKBXM(arguments, 2000, QStringLiteral("k"), QString()), 1);
    EXPECT_TRUE(log.messages(QStringLiteral("INFO")).contains(QStringLiteral("Timeout occurred = 2000")));
    // The script prints only after its sleep, so a run that is stopped in time has nothing to
    // show.
    EXPECT_TRUE(log.messages(QStringLiteral("INFO")).contains(QStringLiteral("output = [] error = []")));
    EXPECT_EQ(a.runProblem(), QStringLiteral("The update-manager tool did not end within 2 seconds and was stopped"));
    // The next run that ends is no problem.
    ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/sleep"), "0"));
    ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/exit"), "255"));
    // Code 255 is a failure that the tool itself reported. It maps to 5, and runProblem stays
    // empty because the run as such went through; the text of the time-out must be gone as well.
    EXPECT_EQ(a.runZKBXM(arguments, 20000, QStringLiteral("k"), QString()), 5);
    EXPECT_EQ(a.runProblem(), QString());
}

// SIGHUP's number is the tool's own code for "success, reboot required".
TEST_F(ToolRun, AToolEndedByASignalGivesOne)
{
    CZKBXMAdapter& a = adapter(false);
    // $$ is the script's own process number, so the script ends itself by signal 1. Were that
    // number taken for an exit code, it would map to 3, a success that needs a reboot, instead of
    // 1.
    placeTool("kill -HUP $$\n");
    QStringList arguments{QStringLiteral("-inputfileenc"), QStringLiteral("/tmp/x")};
    EXPECT_EQ(a.runZKBXM(arguments, 20000, QStringLiteral("k"), QString()), 1);
    EXPECT_EQ(a.runProblem(), QStringLiteral("The update-manager tool was ended by signal 1 before it reported"));
}

// Covers the lowest accepted version, 7.4, and the text kept from the output, which are judged
// separately: a version can be accepted without any text being kept.
TEST_F(ToolRun, VersionOutputGivesTheResultAndTheVersionText)
{
    struct Case
    {
        QByteArray output;
        int exitCode;
        RetCode result;
        // The first two parts of the version, as in 7.3 from 7.3.0. A version of one part leaves
        // this empty.
        QString version;
    };
    // The text after the name Bxm counts, in any letter case and wherever the name stands. Without
    // the name the first three characters are dropped: "Tool 12.4.0" becomes "l 12.4.0", whose
    // first two parts are "l 12.4". The first part is then no number, and the version is refused.
    const Case cases[] = {
        {"Bxm 7.3.0", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("7.3")},
        {"Bxm 7.4.0", 0, RC_SUCCESS, QStringLiteral("7.4")},
        {"  bXM 7.5  \n", 0, RC_SUCCESS, QStringLiteral("7.5")},
        {"Bxm 8.0.1", 0, RC_SUCCESS, QStringLiteral("8.0")},
        {"Bxm 8.1.0", 3, RC_SUCCESS, QStringLiteral("8.1")}, // the exit code is not judged
        {"Bxm 10", 0, RC_SUCCESS, QString()},                // accepted, but no version text
        {"Bxm 7", 0, RC_ZKBXM_VERSION_MISMATCH, QString()},
        {"Bxm 6.9", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("6.9")},
        {"Bxm x.4", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("x.4")},
        {"Bxm 7.x", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("7.x")},
        {"Bxm", 0, RC_ZKBXM_VERSION_MISMATCH, QString()},
        {"", 0, RC_ZKBXM_VERSION_MISMATCH, QString()},
        {"8.1.0", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral(".0")}, // no name: three characters go
        {"Tool 12.4.0", 0, RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("l 12.4")},
        {"Update manager Bxm 9.2.1 (build 4)", 0, RC_SUCCESS, QStringLiteral("9.2")},
    };
    // Every row runs for both editions, since both have to judge the same output alike.
    for (bool debranded : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.output.constData());
            CZKBXMAdapter& a = adapter(debranded);
            // The output lies in a file and the script only copies it out, so blanks, line ends
            // and empty output reach the adapter without any shell quoting.
            ASSERT_TRUE(bxmtest::writeFile(x64() + QStringLiteral("/out"), c.output));
            placeTool("[ \"$*\" = -v ] || exit 99\ncat \"$(dirname \"$0\")/out\"\nexit "
                      + QByteArray::number(c.exitCode) + "\n");
            LogRecordCapture log;
            EXPECT_EQ(a.checkZKBXMVersion(), c.result);
            EXPECT_EQ(a.zkbxmVersion(), c.version);
            // The expected record is built with the adapter's own versionTextOfOutput. This shows
            // that the record is written, while the check above judges the version that is kept.
            EXPECT_TRUE(log.messages(QStringLiteral("INFO"))
                            .contains(LogRecordCapture::asLogged(
                                QStringLiteral("BXM version : %1")
                                    .arg(CZKBXMAdapter::versionTextOfOutput(QString::fromUtf8(c.output))))));
        }
    }
}

// Here no management processor answers: the security state cannot be read,
// and then the high-security rule lets every accepted version pass.
TEST_F(ToolRun, OnALyn10ServerAnUnreadableSecurityStateLetsTheVersionPass)
{
    // Both versions lie below the 8.1 that a high-security state asks for. If they pass, it is the
    // failed query that decides and not the version.
    for (const char* output : {"Bxm 8.0.0", "Bxm 7.4.0"}) {
        SCOPED_TRACE(output);
        CZKBXMAdapter& a = adapter(true, true);
        placeTool(QByteArray("echo '") + output + "'\n");
        // The version check comes first because the rule after it judges the version that this
        // call stores in the adapter.
        EXPECT_EQ(a.checkZKBXMVersion(), RC_SUCCESS);
        EXPECT_TRUE(a.checkZKBXMVersionForHighSecurityMode());
    }
}

TEST_F(ToolRun, ATwiceCheckedAdapterHoldsTwoVersions)
{
    CZKBXMAdapter& a = adapter(false);
    placeTool("echo 'Bxm 7.4.0'\n");
    EXPECT_EQ(a.checkZKBXMVersion(), RC_SUCCESS);
    // The second check appends its text to what the first one left: 7.4 followed by 7.4 reads
    // 7.47.4.
    EXPECT_EQ(a.checkZKBXMVersion(), RC_SUCCESS);
    EXPECT_EQ(a.zkbxmVersion(), QStringLiteral("7.47.4"));
}

TEST_F(ToolRun, AToolThatCannotStartIsAnExecutionErrorOfItsEdition)
{
    for (bool debranded : {false, true}) {
        CZKBXMAdapter& a = adapter(debranded);
        // The file exists and may be executed, but the interpreter in its first line does not
        // exist, so the system refuses to start it. That is a failed start and not a tool that ran
        // and returned an error code.
        ASSERT_TRUE(bxmtest::writeFile(tool(), "#!/nonexistent/interpreter\n",
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Each edition has an error code of its own, so the caller can name the right tool.
        EXPECT_EQ(a.checkZKBXMVersion(), debranded ? RC_BXM_EXECUTION_ERROR : RC_ZKBXM_EXECUTION_ERROR);
        EXPECT_EQ(a.zkbxmVersion(), QString());
    }
}

// The rule is a static function that is handed the result of the query, so states that this
// machine cannot report can be tested as well.
TEST_F(ToolRun, HighSecurityRuleByQueryStateAndVersion)
{
    struct Case
    {
        // 0 means that the state was read. With any other value the state text is not consulted.
        int queryResult;
        QString state;
        QString version;
        bool fits;
    };
    // Production, in any letter case, accepts the older versions too. The other states ask for 8.1
    // or later: 8.0 fails, 8.1 and 8.10 pass. An empty version fails there, since it cannot be
    // shown to be high enough.
    const Case cases[] = {
        {1, QString(), QStringLiteral("7.5"), true}, // the query failed: the test passes
        {0, QStringLiteral("Production"), QStringLiteral("7.5"), true},
        {0, QStringLiteral("PRODUCTION"), QStringLiteral("8.0"), true},
        {0, QStringLiteral("High Security"), QStringLiteral("8.0"), false},
        {0, QStringLiteral("High Security"), QStringLiteral("7.5"), false},
        {0, QStringLiteral("High Security"), QStringLiteral("8.1"), true},
        {0, QStringLiteral("High Security"), QStringLiteral("8.10"), true},
        {0, QStringLiteral("FIPS"), QStringLiteral("9.0"), true},
        {0, QStringLiteral("FIPS"), QString(), false},
        {0, QStringLiteral("FIPS"), QStringLiteral("8.18.1"), false}, // two versions read as no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.toStdString() + " " + c.version.toStdString());
        EXPECT_EQ(CZKBXMAdapter::versionFitsSecurityState(c.queryResult, c.state, c.version), c.fits);
    }
}

// A result of 0 changes exactly one of the two outputs: 7.4 and 7.5 each get an argument of their
// own, every other version a line in the input text. The results 1 and 26 change neither.
TEST_F(ToolRun, TpmResultAndVersionChooseTheArgumentOrTheInputLine)
{
    struct Case
    {
        int tpmResult;
        QString version;
        QStringList arguments;
        QString text;
    };
    // Starting with one argument shows that a new one is added at the end and that what was there
    // stays.
    const QStringList before{QStringLiteral("-first")};
    const Case cases[] = {
        {0, QStringLiteral("7.4"), before + QStringList{QStringLiteral("-tpmbypass")}, QStringLiteral("A")},
        {0, QStringLiteral("7.5"), before + QStringList{QStringLiteral("-ignore_tpm")}, QStringLiteral("A")},
        {0, QStringLiteral("8.1"), before, QStringLiteral("ATPMBYPASS=YES\n")},
        {0, QString(), before, QStringLiteral("ATPMBYPASS=YES\n")},              // a one-part version
        {0, QStringLiteral("7.40"), before, QStringLiteral("ATPMBYPASS=YES\n")}, // compared as text
        {1, QStringLiteral("7.4"), before, QStringLiteral("A")},
        {1, QStringLiteral("8.1"), before, QStringLiteral("A")},
        {26, QStringLiteral("7.5"), before, QStringLiteral("A")},
        {26, QStringLiteral("8.1"), before, QStringLiteral("A")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tpmResult) + " " + c.version.toStdString());
        QStringList arguments = before;
        // The text has no line end, so the result shows that the new line is attached directly. A
        // caller has to end its own last line first.
        QString text = QStringLiteral("A");
        // A capture for each row, because the rows with another result have to show that the
        // record is absent.
        LogRecordCapture log;
        CZKBXMAdapter::applyTPMResult(c.tpmResult, c.version, arguments, text);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(text, c.text);
        // Compares the presence of the record with the condition for it, so one check covers both
        // the rows that must log it and those that must not.
        EXPECT_EQ(log.messages(QStringLiteral("INFO"))
                      .contains(QStringLiteral("TPMModule is Enabled and Present, hence passing tpmbypass flag")),
                  c.tpmResult == 0);
    }
}

TEST_F(ToolRun, AnUnansweredTrustedModuleQueryChangesNothing)
{
    CZKBXMAdapter& a = adapter(false);
    placeTool("echo 'Bxm 8.1.0'\n");
    // Version 8.1 is chosen because a result of 0 would then add the TPMBYPASS line, so unchanged
    // text below means that the query gave no such result. The check must succeed first to give
    // the adapter this version.
    ASSERT_EQ(a.checkZKBXMVersion(), RC_SUCCESS);
    QStringList arguments{QStringLiteral("-x")};
    QString text = QStringLiteral("A");
    a.updateTPMFlag(arguments, text);
    // Both outputs are checked, as a wrong answer could show in either, depending on the version.
    EXPECT_EQ(arguments, QStringList{QStringLiteral("-x")});
    EXPECT_EQ(text, QStringLiteral("A"));
}

} // namespace
