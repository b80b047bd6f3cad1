// Child processes: the runners, the shell commands and the process checks.
#include "global.h"
#include "host_fixture.h"
#include "fakeclock.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <functional>
#include <sys/wait.h>

namespace {

// An upper bound for children that end by themselves. It is reached only when something hangs, so
// it can be generous without slowing the tests.
const int kQuickMs = 20000;
const QString kMissing = QStringLiteral("/nonexistent/program-that-is-not-there");
const QString kSh = QStringLiteral("sh");

// The whole line is one argument after -c, so quotes, redirections and $$ are read by the child
// shell and not by the runner.
QStringList shell(const QString& line)
{
    return {QStringLiteral("-c"), line};
}

class ProcessTest : public ScratchTest
{};

TEST_F(ProcessTest, MissingProgramFailsAndLeavesEveryOutputAlone)
{
    // The outputs start with recognisable values, so that a form which clears or sets them before
    // the program has started is caught.
    QByteArray out("old-out");
    QByteArray err("old-err");
    int code = 77;
    EXPECT_FALSE(CGlobal::runProcess(QString(), kMissing, {}, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kMissing, {}, out, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kMissing, {}, out, err, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kMissing, {}, out, err, code, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kMissing, {}, "in", out, err, code, kQuickMs, QString(), false));
    EXPECT_EQ(out, "old-out");
    EXPECT_EQ(err, "old-err");
    EXPECT_EQ(code, 77);
}

TEST_F(ProcessTest, OutputFormsTrimAndMergeAsTheirFormSays)
{
    // The child writes padded text to both streams and exits with 3, so one command shows
    // trimming, merging and the exit code in each form.
    const QStringList args = shell(QStringLiteral("echo '  out  '; echo ' err ' >&2; exit 3"));
    QByteArray out;
    QByteArray err("stale");
    int code = -1;

    // A form that has no exit code to report still succeeds when the child exits with 3; only
    // standard output is taken.
    ASSERT_TRUE(CGlobal::runProcess(QString(), kSh, args, out, kQuickMs));
    EXPECT_EQ(out, "out");

    // Without an exit code parameter this form puts both streams into out and empties err, which
    // is why err starts as stale. The order of the two texts is left open.
    ASSERT_TRUE(CGlobal::runProcess(QString(), kSh, args, out, err, kQuickMs));
    EXPECT_TRUE(out.contains("out") && out.contains("err")) << out.constData();
    EXPECT_TRUE(err.isEmpty());

    // Only with the exit code parameter are the streams kept apart, each trimmed on its own.
    ASSERT_TRUE(CGlobal::runProcess(QString(), kSh, args, out, err, code, kQuickMs));
    EXPECT_EQ(out, "out");
    EXPECT_EQ(err, "err");
    EXPECT_EQ(code, 3);
}

TEST_F(ProcessTest, RunsInTheWorkingDirectory)
{
    QByteArray out;
    ASSERT_TRUE(CGlobal::runProcess(root(), QStringLiteral("pwd"), {}, out, kQuickMs));
    // The scratch folder may be reached through a link while pwd prints the real folder, so links
    // are resolved before comparing.
    EXPECT_EQ(QFile::encodeName(QDir(root()).canonicalPath()), out);
}

TEST_F(ProcessTest, FirstFormGivesTheChildTermVt100)
{
    // printf %s adds no line end, so the file holds the bare value. This form hands back no
    // output, hence the way through a file.
    const QString file = path(QStringLiteral("term"));
    ASSERT_TRUE(
        CGlobal::runProcess(QString(), kSh, shell(QStringLiteral("printf %s \"$TERM\" > '%1'").arg(file)), kQuickMs));
    EXPECT_EQ(content(QStringLiteral("term")), "vt100");
}

TEST_F(ProcessTest, ChildPastItsTimeOutIsKilledAndTheRunnerFails)
{
    const QString pidFile = path(QStringLiteral("pid"));
    QByteArray out("kept");
    QByteArray err("kept");
    int code = 5;
    LogCapture log;
    // $$ is the shell's pid, and exec lets sleep take over that same process. The pid in the file
    // therefore names the very process the runner has to kill; without exec, sleep could be a
    // child of its own that lives on.
    EXPECT_FALSE(CGlobal::runProcess(
        QString(), kSh, shell(QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile)), out, err, code, 300));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(log.holds(QStringLiteral("Timeout occurred = 300"))) << log.records().toStdString();
    const qint64 pid = content(QStringLiteral("pid")).trimmed().toLongLong();
    // A file that is missing or empty reads as 0, so this shows that the child really ran before
    // it was killed.
    ASSERT_GT(pid, 0);
    // A killed child that nobody has waited for still has its pid, so this also needs the runner
    // to have reaped it.
    EXPECT_FALSE(CGlobal::isProcessRunning(pid));
}

// The runner without QProcess: standard output alone, trimmed, whatever the
// exit code, read whole however long; a child reading its input gets none;
// a missing program, a child ended by a signal or one past its time-out
// (killed) fail and leave the output alone.
TEST_F(ProcessTest, TheRunnerWithoutQProcessReadsOutputAloneAndEndsAHungChild)
{
    const QString pidFile = path(QStringLiteral("pid"));
    const struct
    {
        const char* what;
        QString program;
        QStringList arguments;
        int timeoutMs;
        bool read;
        QByteArray output;
        // Empty where no record of a signal may appear.
        QString logged;
    } rows[] = {
        {"output alone", kSh, shell(QStringLiteral("echo '  out  '; echo err >&2; exit 3")), kQuickMs, true, "out", {}},
        {"input is empty", QStringLiteral("cat"), {}, kQuickMs, true, "", {}},
        {"missing program", kMissing, {}, kQuickMs, false, "kept", {}},
        {"ended by a signal", kSh, shell(QStringLiteral("echo partial; kill -9 $$")), kQuickMs, false, "kept",
         QStringLiteral("The program sh was ended by signal 9")},
        {"past its time-out",
         kSh,
         shell(QStringLiteral("echo $$ > '%1'; echo early; exec sleep 30").arg(pidFile)),
         300,
         false,
         "kept",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray out("kept");
        LogCapture log;
        EXPECT_EQ(CGlobal::readProgramOutput(row.program, row.arguments, out, row.timeoutMs), row.read);
        EXPECT_EQ(out, row.output);
        // The timed-out child is ended by a signal too, but by the runner itself, so that row
        // expects no such record. Only a signal the runner did not send is logged.
        EXPECT_EQ(log.holds(QStringLiteral("was ended by signal")), !row.logged.isEmpty());
        if (!row.logged.isEmpty()) {
            EXPECT_TRUE(log.holds(row.logged)) << log.records().toStdString();
        }
    }
    const qint64 pid = content(QStringLiteral("pid")).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(CGlobal::isProcessRunning(pid)) << "the child outlived its time-out";

    // More than a pipe holds: read while the child writes.
    QByteArray out;
    // A Linux pipe holds 65536 bytes by default. A runner that waited for the end before reading
    // would leave the child stuck in its write until the time-out.
    ASSERT_TRUE(
        CGlobal::readProgramOutput(kSh, shell(QStringLiteral("head -c 300000 /dev/zero | tr '\\0' x")), out, kQuickMs));
    EXPECT_EQ(out, QByteArray(300000, 'x'));
}

// A clock on which every wait for a child runs out at once, as a wait of
// hours does on a moved clock; it notes what it was asked to wait.
class TimeOutClock : public FakeClock
{
public:
    // Answers false at once, which the runner takes for a time-out, so a wait of ten minutes costs
    // the test nothing.
    bool waitForEnd(QProcess&, int ms) override
    {
        waits.append(ms);
        return false;
    }
    // The same for the runner without QProcess, which waits by pid. The exit status stays unset,
    // as the child has not ended.
    bool waitForExit(qint64, int ms, int&, const std::function<void()>&) override
    {
        waits.append(ms);
        return false;
    }
    QList<int> waits;
};

TEST_F(ProcessTest, AChildsTimeOutIsWaitedOnTheProcessClock)
{
    const QString pidFile = path(QStringLiteral("pid"));
    const QStringList sleeper = shell(QStringLiteral("echo $$ > '%1'; exec sleep 30").arg(pidFile));
    const struct
    {
        const char* runner;
        std::function<bool()> run;
        // The time the clock must be asked for first. execCmdWithOutput takes no time-out from its
        // caller, so its row holds its own 5000.
        int waited;
    } rows[] = {
        {"runProcess", [&] { return CGlobal::runProcess(QString(), kSh, sleeper, 600000); }, 600000},
        {"execCmdWithOutput",
         [&] {
             QByteArray out;
             // This runner takes a command line and not a program with arguments, so it gets the
             // bare line without -c.
             return CGlobal::execCmdWithOutput(sleeper.last(), out);
         },
         5000},
        {"readProgramOutput",
         [&] {
             QByteArray out;
             return CGlobal::readProgramOutput(kSh, sleeper, out, 300000);
         },
         300000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.runner);
        // Otherwise a child killed before it wrote its pid would leave the pid of the previous row
        // to be checked.
        QFile::remove(pidFile);
        // A new clock for each row, so that waits starts empty and its first entry belongs to this
        // runner.
        TimeOutClock clock;
        LogCapture log;
        EXPECT_FALSE(row.run());
        // value(0) gives 0 for an empty list, so a runner that never asks the clock fails here
        // instead of reading past the end. Later waits are not compared.
        EXPECT_EQ(clock.waits.value(0), row.waited);
        const qint64 pid = content(QStringLiteral("pid")).trimmed().toLongLong();
        // The clock runs out at once, so the child may die before it has written its pid. The file
        // is then missing or empty, the pid reads as 0, and there is nothing to look up.
        EXPECT_TRUE(pid <= 0 || !CGlobal::isProcessRunning(pid)) << "the child outlived its time-out";
    }
}

struct InputCase
{
    QString rootPath;
    bool debranded;
    QByteArray expected;
};

TEST_F(ProcessTest, FullestFormWritesInputAndNamesTheRootVariable)
{
    // Expected is the input line, then BXM_ROOT, then ZKBXM_ROOT. The debranded flag picks which
    // of the two carries the path, and an empty path sets neither, even with the flag on.
    const InputCase cases[] = {
        {QString(), true, "key|unset|unset"},
        {QStringLiteral("/opt/tool"), true, "key|/opt/tool|unset"},
        {QStringLiteral("/opt/tool"), false, "key|unset|/opt/tool"},
    };
    for (const InputCase& c : cases) {
        QByteArray out;
        QByteArray err;
        int code = -1;
        // ${NAME-unset} prints unset only for a variable that does not exist, so one set to an
        // empty text would show as a difference. The word key has no line end, and read also stops
        // at the end of input, so the runner has to close the child's input. The exit code is that
        // of echo.
        ASSERT_TRUE(CGlobal::runProcess(
            QString(), kSh, shell(QStringLiteral("read line; echo \"$line|${BXM_ROOT-unset}|${ZKBXM_ROOT-unset}\"")),
            "key", out, err, code, kQuickMs, c.rootPath, c.debranded));
        EXPECT_EQ(out, c.expected) << c.rootPath.toStdString();
        EXPECT_EQ(code, 0);
    }
}

TEST_F(ProcessTest, DetachedStartRunsInItsFolderAndReportsThePid)
{
    qint64 pid = -1;
    // The file is written under another name and then moved, so once started exists it is
    // complete. The relative names also show that the child runs in root().
    ASSERT_TRUE(CGlobal::runProcessDetached(root(), kSh,
                                            shell(QStringLiteral("echo $$ > started.tmp; "
                                                                 "mv started.tmp started")),
                                            pid));
    // A detached child can't be waited for, so its file is polled, for at most 500 times 10 ms,
    // about 5 seconds.
    for (int i = 0; i < 500 && !exists(QStringLiteral("started")); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(exists(QStringLiteral("started")));
    // The shell reports its own pid, which shows that the pid given back is that of the program
    // and not of some process in between.
    EXPECT_EQ(content(QStringLiteral("started")).trimmed().toLongLong(), pid);

    // A start that fails must not touch the caller's pid.
    qint64 unchanged = 42;
    EXPECT_FALSE(CGlobal::runProcessDetached(root(), kMissing, {}, unchanged));
    EXPECT_EQ(unchanged, 42);
}

TEST_F(ProcessTest, ShellStatusIsTheExitCodeOrTheSignal)
{
    LogCapture log;
    // The wait status holds the exit code in its upper byte: 2 * 256 = 512. The log gets both the
    // raw status and the decoded code.
    EXPECT_EQ(CGlobal::executeSystemCommand(QStringLiteral("exit 2"), true), 2);
    EXPECT_TRUE(log.holds(QStringLiteral("System command completed with return code (512)")));
    EXPECT_TRUE(log.holds(QStringLiteral("The operation return code is : (2)")));
    EXPECT_EQ(CGlobal::executeSystemCommand(QStringLiteral("true"), false), 0);
    EXPECT_EQ(CGlobal::executeSystemCommand(QStringLiteral("exit 3"), false), 3);
    // The signal number is returned as it is, so 9 could as well come from exit 9. Callers that
    // have to tell the two apart need the form of executeProgram with a signal parameter.
    EXPECT_EQ(CGlobal::executeSystemCommand(QStringLiteral("kill -9 $$"), false), 9);
    // A status of -1 means that no child could be run or waited for; it is passed on and not split
    // into code and signal.
    EXPECT_EQ(CGlobal::commandResultOfWaitStatus(-1), -1);
}

TEST_F(ProcessTest, ProgramRunsWithoutShellAndItsOutputReplacesTheFile)
{
    // Three ways to make a shell run touch, by substitution, backquotes and a pipe; arg fills in
    // all three places. Without a shell, printf gives the text back unchanged and the file
    // injected never appears.
    const QString text = QStringLiteral("$(touch %1);`touch %1` | touch %1").arg(path(QStringLiteral("injected")));
    // Longer than nothing but the point is its tail: bytes of the old content left behind the new
    // output would break the comparison.
    put(QStringLiteral("out"), "a much longer earlier content");
    EXPECT_EQ(CGlobal::executeProgram(QStringLiteral("printf"), {QStringLiteral("%s"), text}, true,
                                      path(QStringLiteral("out"))),
              0);
    EXPECT_EQ(content(QStringLiteral("out")), text.toUtf8());
    EXPECT_FALSE(exists(QStringLiteral("injected")));

    // Standard error ends up in the file as well, and the exit code is returned unchanged. Unlike
    // the trimming runners, the file keeps the line end.
    EXPECT_EQ(
        CGlobal::executeProgram(kSh, shell(QStringLiteral("echo e >&2; exit 4")), false, path(QStringLiteral("out"))),
        4);
    EXPECT_EQ(content(QStringLiteral("out")), "e\n");

    put(QStringLiteral("outside"), "untouched");
    // The output path is a link here. The link has to give way to a new file; writing through it
    // would overwrite outside.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("linked"))));
    EXPECT_EQ(CGlobal::executeProgram(kSh, shell(QStringLiteral("echo x")), false, path(QStringLiteral("linked"))), 0);
    EXPECT_EQ(content(QStringLiteral("outside")), "untouched");
    EXPECT_EQ(content(QStringLiteral("linked")), "x\n");

    // A signal gives its number here too, while -1 is kept for a program that could not be
    // started.
    EXPECT_EQ(CGlobal::executeProgram(kSh, shell(QStringLiteral("kill -15 $$")), false), 15);
    EXPECT_EQ(CGlobal::executeProgram(kMissing, {}, true), -1);
}

TEST_F(ProcessTest, ProgramEndedBySignalIsToldApartFromOneThatExited)
{
    // The result alone is ambiguous: exit 1 and SIGHUP both give 1. The signal settles it, being 0
    // for the first and 1 for the second. It is 0 as well for a program that never started, whose
    // result is -1.
    struct Case
    {
        QString program;
        QStringList arguments;
        int result;
        int signal;
    };
    const Case cases[] = {
        {kSh, shell(QStringLiteral("exit 1")), 1, 0},
        {kSh, shell(QStringLiteral("kill -HUP $$")), 1, 1},
        {kSh, shell(QStringLiteral("kill -INT $$")), 2, 2},
        {kSh, shell(QStringLiteral("exit 130")), 130, 0},
        {kMissing, {}, -1, 0},
    };
    for (const Case& c : cases) {
        // No row expects 99, so a call that leaves the signal unset is noticed.
        int signal = 99;
        EXPECT_EQ(CGlobal::executeProgram(c.program, c.arguments, false, QString(), signal), c.result)
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(signal, c.signal) << c.arguments.join(' ').toStdString();
    }
}

// A child ended by a signal has no exit code of its own: where the form
// reports one it is 128 + the signal, never a code the child could mean
// (SIGHUP's 1 reads as "success, reboot required" for the update-manager
// tool); the forms without one fail.
TEST_F(ProcessTest, ChildEndedBySignalGivesNoExitCodeOfItsOwn)
{
    const QStringList hangsUp = shell(QStringLiteral("echo partial; kill -HUP $$"));
    QByteArray out;
    QByteArray err;
    int code = -1;
    {
        LogCapture log;
        // The run counts as a success because the code can carry the news: 128 + 1 = 129 for
        // SIGHUP. What the child wrote before it died is still handed over.
        ASSERT_TRUE(CGlobal::runProcess(QString(), kSh, hangsUp, out, err, code, kQuickMs));
        EXPECT_EQ(code, 129);
        EXPECT_EQ(out, "partial");
        // Exactly one record, so that one death is not reported twice on its way through the
        // runner.
        EXPECT_EQ(log.count(QStringLiteral("The program sh was ended by signal 1")), 1) << log.records().toStdString();
    }
    code = -1;
    ASSERT_TRUE(CGlobal::runProcess(QString(), kSh, hangsUp, "in", out, err, code, kQuickMs, QString(), false));
    EXPECT_EQ(code, 129);

    out = "kept";
    err = "kept";
    // These forms have no way to report the signal, so they fail, and the text partial, though it
    // was written, must not reach the outputs.
    EXPECT_FALSE(CGlobal::runProcess(QString(), kSh, hangsUp, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kSh, hangsUp, out, kQuickMs));
    EXPECT_FALSE(CGlobal::runProcess(QString(), kSh, hangsUp, out, err, kQuickMs));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(err, "kept");
}

TEST_F(ProcessTest, ShellOutputNeedsExitZeroAndSomeOutput)
{
    QByteArray out("old");
    LogCapture log;
    // The pipe works only if a shell reads the line. The blanks around the text are trimmed.
    EXPECT_TRUE(CGlobal::execCmdWithOutput(QStringLiteral("echo ' hi ' | tr h H"), out));
    EXPECT_EQ(out, "Hi");
    // Exit code 0 is not enough: a command without output fails as well and empties out. In the
    // log such a failure shows as return code (0).
    EXPECT_FALSE(CGlobal::execCmdWithOutput(QStringLiteral("true"), out));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(log.holds(QStringLiteral("The command true failed with return code (0)")));
    // The reverse case: there is output, but the exit code is not 0.
    EXPECT_FALSE(CGlobal::execCmdWithOutput(QStringLiteral("echo partial; exit 2"), out));
}

TEST_F(ProcessTest, ExecuteReadsTheFileBackAndRemovesIt)
{
    QByteArray out;
    const QString file = path(QStringLiteral("captured"));
    // An old file under this name must neither show up in the result nor survive the call.
    put(QStringLiteral("captured"), "stale");
    ASSERT_TRUE(CGlobal::execute(QStringLiteral("echo fresh"), out, file, {}, true));
    // The line end stays, as execute gives back the file's bytes, where execCmdWithOutput trims
    // them.
    EXPECT_EQ(out, "fresh\n");
    EXPECT_FALSE(exists(QStringLiteral("captured")));

    // Here the output is thrown away: out, still holding the earlier text, must become empty, and
    // the device must not be removed like an ordinary capture file.
    ASSERT_TRUE(CGlobal::execute(QStringLiteral("echo gone"), out, QStringLiteral("/dev/null"), {}, true));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/null")));

    // The folder does not exist, so the output file can't be made and the call fails, although
    // true itself would succeed.
    EXPECT_FALSE(CGlobal::execute(QStringLiteral("true"), out, path(QStringLiteral("no/dir/f")), {}, true));
}

// The output file reaches the shell as one word, whatever its folder holds.
TEST_F(ProcessTest, ExecuteWritesIntoAFolderWithABlankAndAQuote)
{
    // Unquoted, the blanks would split the path into several words and the apostrophe would open a
    // string that never ends.
    const QString folder = path(QStringLiteral("it's a folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/captured");
    QByteArray out;
    ASSERT_TRUE(CGlobal::execute(QStringLiteral("echo fresh"), out, file, {}, true));
    EXPECT_EQ(out, "fresh\n");
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(ProcessTest, ProcessExistsUntilReaped)
{
    EXPECT_TRUE(CGlobal::isProcessRunning(QCoreApplication::applicationPid()));
    EXPECT_TRUE(CGlobal::isProcessRunning(1)); // exists, whoever may signal it
    // The child leaves through _exit, so it runs none of the exit handlers it inherited and does
    // not go on with the tests as a second copy.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // An ended child keeps its pid until its parent waits for it. Without this call the check
    // below would still find the process.
    waitpid(child, &status, 0);
    EXPECT_FALSE(CGlobal::isProcessRunning(child));
}

TEST(ProcessListing, PlainListingMatchesTheNameBeforeBlankOrEnd)
{
    const QByteArray listing = "  PID TTY          TIME CMD\n"
                               "  812 ?        00:00:01 zkbxm_service_x86\n"
                               "  900 ?        00:00:00 bxm_service_x64d\n"
                               "  901 ?        00:00:00 sh -c tool_x64 --run\n";
    EXPECT_TRUE(CGlobal::listingShowsProgram(listing, QStringLiteral("zkbxm_service_x86")));
    // Not anchored at a word start: the shorter name matches inside the longer.
    EXPECT_TRUE(CGlobal::listingShowsProgram(listing, QStringLiteral("bxm_service_x86")));
    // The end of the name is checked: in the listing a d follows, so bxm_service_x64 is not taken
    // for bxm_service_x64d.
    EXPECT_FALSE(CGlobal::listingShowsProgram(listing, QStringLiteral("bxm_service_x64")));
    // A blank ends a name too, so a program started with arguments through sh -c is found. The
    // next check shows that case counts.
    EXPECT_TRUE(CGlobal::listingShowsProgram(listing, QStringLiteral("tool_x64")));
    EXPECT_FALSE(CGlobal::listingShowsProgram(listing, QStringLiteral("ZKBXM_SERVICE_X86")));
    EXPECT_FALSE(CGlobal::listingShowsProgram(QByteArray(), QStringLiteral("tool_x64")));
}

TEST(ProcessListing, KrtCountsTellServiceFromOnDemandRuns)
{
    const QByteArray listing = "UID        PID  PPID  C STIME TTY          TIME CMD\n"
                               "root      1001     1  0 10:00 ?        00:00:02 /opt/krt/bin/krt /svc\n"
                               "root      1002     1  0 10:00 ?        00:00:02 /opt/krt/bin/krt   /svc\n"
                               "root      1003   900  0 10:01 pts/0    00:00:00 ./krt -deploy\n"
                               "root      1004   900  0 10:01 pts/0    00:00:00 krt\n"
                               "root      1005   900  0 10:01 pts/0    00:00:00 /opt/krt/bin/KRT /svc\n"
                               "root      1006   900  0 10:01 pts/0    00:00:00 /opt/krt/bin/krt -set mode=a/b\n";
    // Both start at -1, so a counter that only added to them, without setting them first, would
    // give 1 and 0.
    int service = -1;
    int onDemand = -1;
    CGlobal::countKrtInstances(listing, service, onDemand);
    // Three lines end in /svc, yet two count: several blanks before the argument do no harm, but
    // the program name has to match in case.
    EXPECT_EQ(service, 2);
    EXPECT_EQ(onDemand, 1); // a "/" in the tail makes the "/" rule decide
}

// A script called krt shows in "ps -f -C krt" with its arguments.
TEST_F(ProcessTest, ServiceProcessOnThisHostIsCountedAndAnswered)
{
    const QString krt = script(QStringLiteral("bin/krt"), "while :; do sleep 0.1; done\n");
    int serviceBefore = 0;
    int onDemandBefore = 0;
    // The host may have krt processes of its own, so the test compares with this count instead of
    // expecting exactly one.
    ASSERT_TRUE(CGlobal::checkZKKRTInstanceisRunninginLinux(serviceBefore, onDemandBefore));

    QProcess service;
    service.start(krt, {QStringLiteral("/svc")});
    ASSERT_TRUE(service.waitForStarted());
    int serviceCount = 0;
    int onDemandCount = 0;
    // The new process may not show in the listing at once, so it is asked for again, up to 200
    // times with 20 ms between.
    for (int i = 0; i < 200 && serviceCount <= serviceBefore; ++i) {
        ASSERT_TRUE(CGlobal::checkZKKRTInstanceisRunninginLinux(serviceCount, onDemandCount));
        QThread::msleep(20);
    }
    EXPECT_GT(serviceCount, serviceBefore);
    EXPECT_TRUE(CGlobal::isZKKRTServiceRunning());
    EXPECT_TRUE(CGlobal::checkInstanceisRunninginLinux(QStringLiteral("krt")));
    service.kill();
    // Waiting reaps the killed script, so that it does not linger in the process table for later
    // counts.
    service.waitForFinished();
}

bool noKrtRuns(int& service, int& onDemand)
{
    service = 0;
    onDemand = 0;
    return true;
}

bool oneServiceRuns(int& service, int& onDemand)
{
    service = 1;
    onDemand = 0;
    return true;
}

// Stands for a listing that could not be had. The counts are left unset, so the caller has to
// decide from the false result alone.
bool listingUnreadable(int&, int&)
{
    return false;
}

TEST(ServiceCheck, AnswersFromTheCounts)
{
    // The counter is a static pointer shared by the whole test program, so it is kept here and put
    // back at the end. The checks in between are EXPECT and not ASSERT, so a failed one does not
    // return before that.
    const CGlobal::KrtInstanceCounter wired = CGlobal::g_krtInstanceCounter;
    EXPECT_EQ(wired, &CGlobal::checkZKKRTInstanceisRunninginLinux);
    CGlobal::g_krtInstanceCounter = &noKrtRuns;
    EXPECT_FALSE(CGlobal::isZKKRTServiceRunning());
    CGlobal::g_krtInstanceCounter = &oneServiceRuns;
    EXPECT_TRUE(CGlobal::isZKKRTServiceRunning());
    // Without a listing the historical answer stands.
    CGlobal::g_krtInstanceCounter = &listingUnreadable;
    EXPECT_TRUE(CGlobal::isZKKRTServiceRunning());
    CGlobal::g_krtInstanceCounter = wired;
}

} // namespace
