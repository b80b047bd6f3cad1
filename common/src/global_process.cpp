/*
 * Starts child programs, takes their output and looks up processes. The runProcess overloads go
 * through QProcess by way of runToExit or runForResult, which decide what counts as a finished run
 * before any output is read. executeProgram and readProgramOutput spawn with posix_spawnp and
 * hand-made file actions, while other runners hand a whole command line to the shell. Raw wait
 * statuses are turned into one result number by commandResultOfWaitStatus. The instance checks
 * feed the text of a ps run to line matchers, and two readers take a single process's data from
 * /proc.
 */
#include "global.h"

#include "childprocess.h"
#include "constants.h"
#include "logger.h"
#include "logmacro.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// Handed to posix_spawnp, so that a spawned child inherits this process's environment as it
// stands.
extern char** environ;

namespace {

const int kShellOutputWaitMs = 5000;
const int kProcessListWaitMs = 30000;
const char* const kProcessLister = "ps";
const char* const kDevNull = "/dev/null";
// The start time's place among the fields of /proc/PID/stat after the name.
const int kStartTimeField = 19;

// The names end up in a regular expression without escaping, so a new entry must not hold
// characters that have a meaning there.
const QStringList& zkbxmServiceNames()
{
    static const QStringList names = {QStringLiteral("zkbxm_service_x86"), QStringLiteral("bxm_service_x86"),
                                      QStringLiteral("zkbxm_service_x64"), QStringLiteral("bxm_service_x64")};
    return names;
}

using RunEnd = childprocess::End;

// Shells report a child ended by signal N as 128 + N; no tool's own code
// above 127 reads as success.
const int kSignalResultBase = 128;

RunEnd runChild(QProcess& process, const QString& workingDirectory, const QString& program,
                const QStringList& arguments, int timeoutMs, const QByteArray* input,
                const std::function<void(qint64)>& started = nullptr)
{
    // Left unset, the child starts in the calling process's current directory.
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    return childprocess::run(process, program, arguments, timeoutMs, QIODevice::ReadWrite, input, started);
}

void logEndedBySignal(const QString& program, int signal)
{
    KRT_LOG_ERROR(QStringLiteral("The program %1 was ended by signal %2").arg(program).arg(signal));
}

// A child ended by a signal has no exit code: QProcess gives the signal's
// number instead, which would read as the program's own code (SIGHUP as 1).
bool endedBySignal(const QProcess& process, const QString& program)
{
    if (process.exitStatus() != QProcess::CrashExit)
        return false;
    logEndedBySignal(program, process.exitCode());
    return true;
}

// The runners without an exit code: only a child that exited counts as run,
// so that nothing a killed child left half written is taken for its answer.
bool runToExit(QProcess& process, const QString& workingDirectory, const QString& program, const QStringList& arguments,
               int timeoutMs)
{
    // The exit status is asked for only after a finished run, so a time-out is not logged as an
    // end by signal as well.
    return runChild(process, workingDirectory, program, arguments, timeoutMs, nullptr) == RunEnd::Finished
           && !endedBySignal(process, program);
}

void logTimeOut(int timeoutMs)
{
    KRT_LOG_INFO(QStringLiteral("Timeout occurred = %1 \n").arg(timeoutMs));
}

// Runs the program to its end and takes its trimmed output, error and exit code.
bool runForResult(QProcess& process, const QString& workingDirectory, const QString& program,
                  const QStringList& arguments, int timeoutMs, const QByteArray* input, QByteArray& output,
                  QByteArray& error, int& exitCode, const std::function<void(qint64)>& started = nullptr)
{
    const RunEnd end = runChild(process, workingDirectory, program, arguments, timeoutMs, input, started);
    if (end == RunEnd::TimedOut)
        logTimeOut(timeoutMs);
    // The three results stay untouched on this path, so a caller must test the return value before
    // it reads them.
    if (end != RunEnd::Finished)
        return false;
    output = process.readAllStandardOutput().trimmed();
    error = process.readAllStandardError().trimmed();
    // A child killed by signal 9 gives 128 + 9 = 137, and the function still returns true.
    exitCode = endedBySignal(process, program) ? kSignalResultBase + process.exitCode() : process.exitCode();
    return true;
}

void logCommandStatus(int waitStatus, int result)
{
    // This line shows the status undecoded: on Linux an exit code of 3 appears here as 768 and as
    // 3 in the next line.
    KRT_LOG_INFO(QStringLiteral("System command completed with return code (%1)").arg(waitStatus));
    KRT_LOG_INFO(QStringLiteral("The operation return code is : (%1)").arg(result));
}

std::vector<std::string> encodedArgv(const QString& program, const QStringList& arguments)
{
    // The program comes first, as argv[0], so the vector is never empty; spawnChild relies on that
    // when it takes the front element as the file to run.
    std::vector<std::string> argv;
    argv.push_back(QFile::encodeName(program).toStdString());
    for (const QString& argument : arguments)
        argv.push_back(QFile::encodeName(argument).toStdString());
    return argv;
}

// argv as exec takes it, ending in a null pointer.
std::vector<char*> argPointers(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings' memory, so argv must outlive them and stay unchanged until
    // the spawn is done. The cast only satisfies the exec signature, which does not write to the
    // strings.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    return args;
}

// Spawns argv with standard input from /dev/null, after redirect has added
// its own file actions; the child's pid, or -1.
pid_t spawnChild(const std::vector<std::string>& argv, const std::function<void(posix_spawn_file_actions_t&)>& redirect)
{
    std::vector<char*> args = argPointers(argv);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    // File actions are carried out in the child in the order in which they were added.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, kDevNull, O_RDONLY, 0);
    redirect(actions);
    pid_t pid = 0;
    // A name without a slash is looked up in PATH. The call returns an error number instead of
    // setting errno, and a program that cannot be executed may also show up later, as a child that
    // exits with 127.
    const int spawned = posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Spawns argv with standard output and error into outputPath; returns the
// wait status, or -1. started, when set, is told the child's pid first.
int spawnAndWait(const std::vector<std::string>& argv, const std::string& outputPath,
                 const std::function<void(qint64)>& started)
{
    const pid_t pid = spawnChild(argv, [&](posix_spawn_file_actions_t& actions) {
        // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link; the
        // program is then not run.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        // This has to follow the open, as it copies the descriptor just made. Both streams then
        // share one file offset, so neither overwrites what the other wrote.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    });
    if (pid < 0)
        return -1;
    // The call comes before the wait because the pid is sure to mean this child only until waitpid
    // has reaped it.
    if (started)
        started(pid);
    int status = 0;
    // An interrupting signal handler makes waitpid fail with EINTR while the child still runs, so
    // the wait is taken up again. Any other error, such as a child already reaped elsewhere,
    // leaves no status to return.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

// Spawns argv with standard output into the descriptor out and standard
// error on /dev/null; the child's pid, or -1.
pid_t spawnWithOutput(const std::vector<std::string>& argv, int out)
{
    return spawnChild(argv, [&](posix_spawn_file_actions_t& actions) {
        // The duplicate made by dup2 does not carry the close-on-exec flag, so standard output
        // survives the exec although the pipe's own descriptors are closed by it.
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, kDevNull, O_WRONLY, 0);
    });
}

// TEXT as one word for the POSIX shell, whatever it holds.
QString shellQuoted(const QString& text)
{
    // Within single quotes the shell takes every character literally except the quote itself. Each
    // quote therefore closes the word, adds an escaped quote and opens the word again: a'b becomes
    // 'a'\''b'. An empty text gives '', which is still one word.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

// True says that the program ran and exited by itself, whatever its exit code: an exit with 1 is
// true as well. Callers that need the code must use an overload with exitCode.
bool CGlobal::runProcess(QString workingDirectory, QString program, QStringList arguments, int timeoutMs)
{
    QProcess process;
    // setProcessEnvironment replaces the whole environment, so the copy starts from the current
    // one; otherwise the child would lose PATH and the rest.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("vt100"));
    process.setProcessEnvironment(environment);
    return runToExit(process, workingDirectory, program, arguments, timeoutMs);
}

// Standard error is read by QProcess but not passed on, and output keeps its old value when the
// run fails.
bool CGlobal::runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                         int timeoutMs)
{
    QProcess process;
    if (!runToExit(process, workingDirectory, program, arguments, timeoutMs))
        return false;
    output = process.readAllStandardOutput().trimmed();
    return true;
}

bool CGlobal::runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                         QByteArray& error, int timeoutMs)
{
    QProcess process;
    // Merging puts standard error into the standard output stream, so messages of the program must
    // be looked for in output; error comes back empty after a successful run.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!runToExit(process, workingDirectory, program, arguments, timeoutMs))
        return false;
    output = process.readAllStandardOutput().trimmed();
    error.clear();
    return true;
}

// Here an end by signal also returns true and shows up in exitCode, unlike in the overloads above.
bool CGlobal::runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray& output,
                         QByteArray& error, int& exitCode, int timeoutMs)
{
    QProcess process;
    return runForResult(process, workingDirectory, program, arguments, timeoutMs, nullptr, output, error, exitCode);
}

bool CGlobal::runProcess(QString workingDirectory, QString program, QStringList arguments, QByteArray input,
                         QByteArray& output, QByteArray& error, int& exitCode, int timeoutMs, QString rootPath,
                         bool debranded, const std::function<void(qint64)>& started)
{
    QProcess process;
    // With an empty rootPath the child simply inherits the environment; otherwise debranded
    // chooses which one of the two variables carries the path.
    if (!rootPath.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(debranded ? QStringLiteral("BXM_ROOT") : QStringLiteral("ZKBXM_ROOT"), rootPath);
        process.setProcessEnvironment(environment);
    }
    return runForResult(process, workingDirectory, program, arguments, timeoutMs, &input, output, error, exitCode,
                        started);
}

// Starts the program and returns at once. The child goes on after this process ends, and its exit
// code cannot be learned here; pid is written only if the start succeeded.
bool CGlobal::runProcessDetached(QString workingDirectory, QString program, QStringList arguments, qint64& pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!process.startDetached(&started))
        return false;
    pid = started;
    return true;
}

// Gives the trimmed standard output of a program that has a time limit, read from a pipe of its
// own. A non-zero exit code still counts as success. When the pipe, the spawn or the wait fails,
// or a signal ends the child, the result is false and output is unchanged.
bool CGlobal::readProgramOutput(QString program, QStringList arguments, QByteArray& output, int timeoutMs)
{
    int ends[2];
    // The flag keeps both ends from leaking into other programs that this process may start in the
    // meantime.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    const std::vector<std::string> argv = encodedArgv(program, arguments);
    const pid_t pid = spawnWithOutput(argv, ends[1]);
    ::close(ends[1]);
    // The parent's copy of the writing end is closed by now, so only the reading end is left to
    // release.
    if (pid < 0) {
        ::close(ends[0]);
        return false;
    }
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    QByteArray printed;
    // As the reading end is non-blocking, the loop takes what is in the pipe and stops at once
    // when it is empty, instead of holding up the wait and its time limit. It is handed to the
    // wait because a child that fills the pipe blocks in its write and would not exit if nobody
    // read.
    const auto drain = [&] {
        char piece[4096];
        ssize_t got = 0;
        while ((got = ::read(ends[0], piece, sizeof piece)) > 0)
            printed.append(piece, static_cast<int>(got));
    };
    int status = 0;
    const bool ended = clock().waitForExit(pid, timeoutMs, status, drain);
    ::close(ends[0]);
    if (!ended) {
        ::kill(pid, SIGKILL);
        // SIGKILL cannot be caught or ignored; this wait reaps the child, which would otherwise
        // remain as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    // Here -1 stands for a missing status. It is sorted out before the macro, which is meant only
    // for a status that a wait has filled in.
    if (status == -1)
        return false;
    if (WIFSIGNALED(status)) {
        logEndedBySignal(program, WTERMSIG(status));
        return false;
    }
    output = printed.trimmed();
    return true;
}

// Exit code 3 gives 3 and signal 9 gives 9, so the number alone cannot tell an exit with 9 from a
// kill. executeProgram reports the signal separately for callers that must know.
int CGlobal::commandResultOfWaitStatus(int waitStatus)
{
    // A shell that could not even be created must not read as success.
    if (waitStatus == -1)
        return -1;
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return WTERMSIG(waitStatus);
    return 0;
}

// The shell interprets the whole text, so the caller has to quote its parts. The call blocks
// without a time limit, and a command the shell cannot find gives 127.
int CGlobal::executeSystemCommand(QString command, bool logStatus)
{
    const int status = std::system(command.toLatin1().constData());
    const int result = commandResultOfWaitStatus(status);
    if (logStatus)
        logCommandStatus(status, result);
    return result;
}

// The signal is dropped here, so a program ended by signal 15 looks like one that exited with 15.
int CGlobal::executeProgram(QString program, QStringList arguments, bool logStatus, QString outputFile)
{
    int endingSignal = 0;
    return executeProgram(program, arguments, logStatus, outputFile, endingSignal);
}

// No shell is involved, so arguments need no quoting, and there is no time limit. Standard output
// and error both go to outputFile, or to /dev/null if it is empty. The result is -1 if the program
// could not be spawned or waited for.
int CGlobal::executeProgram(QString program, QStringList arguments, bool logStatus, QString outputFile,
                            int& endingSignal, const std::function<void(qint64)>& started)
{
    const std::vector<std::string> argv = encodedArgv(program, arguments);
    const std::string output =
        outputFile.isEmpty() ? std::string(kDevNull) : QFile::encodeName(outputFile).toStdString();
    // Output files lie in outside directories: as with writeFreshFile, what
    // stands at the name is replaced, and a link is never written through.
    if (!outputFile.isEmpty())
        QFile::remove(outputFile);

    const int status = spawnAndWait(argv, output, started);
    const int result = commandResultOfWaitStatus(status);
    // Zero after a normal exit and after a failed start alike; the result tells these two apart.
    endingSignal = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (logStatus)
        logCommandStatus(status, result);
    return result;
}

// Success takes an end within five seconds, exit code 0 and some output, so a command that prints
// nothing counts as failed.
bool CGlobal::execCmdWithOutput(const QString& command, QByteArray& output)
{
    KRT_LOG_DEBUG(QStringLiteral("exec command: %1").arg(command));
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!clock().waitForEnd(process, kShellOutputWaitMs)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to exec %1.").arg(command));
        childprocess::stop(process);
        return false;
    }
    // Assigned before the checks, so output may hold the command's text even when the function
    // returns false.
    output = process.readAllStandardOutput().trimmed();
    if (process.exitCode() != 0 || output.isEmpty()) {
        KRT_LOG_ERROR(
            QStringLiteral("The command %1 failed with return code (%2)").arg(command).arg(process.exitCode()));
        return false;
    }
    return true;
}

// Passes the command's output through a file and reads it back. The result says whether the file
// could be opened, not how the command ended. The redirection is appended to the text, so in a
// command such as "a; b" it applies to b alone.
bool CGlobal::execute(QString command, QByteArray& output, QString file, QStringList, bool removeFile)
{
    // Removing /dev/null with root rights would delete the device node for the whole system, so it
    // is exempt.
    const bool removable = removeFile && !file.endsWith(QLatin1String(kDevNull));
    // With the leftover gone, old text cannot be read as the answer if the shell fails to create
    // the file.
    if (removable && QFile::exists(file))
        QFile::remove(file);

    // The command line is the caller's job; the file name is only a name.
    const int ignored = std::system((command + QStringLiteral(" > ") + shellQuoted(file)).toUtf8().constData());
    (void)ignored;

    QFile result(file);
    if (!result.open(QIODevice::ReadOnly | QIODevice::Text)) {
        KRT_LOG_ERROR(QStringLiteral("Could not open the file : ") + file);
        return false;
    }
    output = result.readAll();
    result.close();
    if (removable)
        QFile::remove(file);
    return true;
}

// Signal 0 delivers nothing and only tests whether the pid can be signalled. A refusal for lack of
// rights still proves that the process exists, so only ESRCH means it is gone. A zombie counts as
// running until it is reaped.
bool CGlobal::isProcessRunning(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno != ESRCH;
}

// The command name stands in parentheses and may itself hold spaces or parentheses, so the split
// starts behind the last closing one: "42 (a b) S 1" gives "S" and "1". Index 0 is thus the
// process state. The list is empty if the process is gone.
QList<QByteArray> CGlobal::processStatFields(qint64 pid)
{
    if (pid <= 0)
        return {};
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = file.readAll();
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

// Counted in clock ticks since boot. Together with the pid it tells a process from a later one
// that was given the same number.
bool CGlobal::processStartTime(qint64 pid, quint64& ticks)
{
    // The start time is the twentieth field after the name.
    const QList<QByteArray> fields = processStatFields(pid);
    // A zombie has already ended, so it is treated like a process that is gone. Index 19 needs at
    // least 20 fields.
    if (fields.size() < kStartTimeField + 1 || fields.at(0) == "Z")
        return false;
    bool ok = false;
    ticks = fields.at(kStartTimeField).toULongLong(&ok);
    return ok;
}

// The name must be followed by white space or the end of the line, but anything may stand before
// it: "abc" is found in "/bin/abc -x" and "xabc", not in "abcd". It is used as a pattern, not as
// plain text.
bool CGlobal::listingShowsProgram(const QByteArray& listing, const QString& programName)
{
    const QRegularExpression pattern(programName + QStringLiteral("($|\\s)"));
    for (const QByteArray& line : listing.split('\n')) {
        if (pattern.match(QString::fromLocal8Bit(line).trimmed()).hasMatch())
            return true;
    }
    return false;
}

void CGlobal::countKrtInstances(const QByteArray& listing, int& serviceCount, int& onDemandCount)
{
    serviceCount = 0;
    onDemandCount = 0;
    for (const QByteArray& line : listing.split('\n')) {
        const int kind = krtInstanceKindOfLine(QString::fromLocal8Bit(line));
        if (kind == SERVICE_INSTANCE)
            ++serviceCount;
        else if (kind == ONDEMAND_INSTANCE)
            ++onDemandCount;
    }
}

// A ps run that fails gives false, the same answer as a program that is not listed.
bool CGlobal::checkInstanceisRunninginLinux(QString programName)
{
    QByteArray listing;
    if (!runProcess(QString(), QLatin1String(kProcessLister), QStringList(), listing, kProcessListWaitMs))
        return false;
    return listingShowsProgram(listing, programName);
}

// Each name costs a ps run of its own until one is found.
bool CGlobal::checkForRunningZKBXMInstance()
{
    for (const QString& name : zkbxmServiceNames()) {
        if (checkInstanceisRunninginLinux(name))
            return true;
    }
    return false;
}

// The full command line that -f adds is what tells the two kinds apart. ps exits with 1 if nothing
// matches, which runProcess accepts as a run, so the answer is then true with both counts 0. False
// means that no count could be made.
bool CGlobal::checkZKKRTInstanceisRunninginLinux(int& serviceCount, int& onDemandCount)
{
    serviceCount = 0;
    onDemandCount = 0;
    QByteArray listing;
    if (!runProcess(QString(), QLatin1String(kProcessLister), {QStringLiteral("-f"), QStringLiteral("-C"), ZKKRTNAME},
                    listing, kProcessListWaitMs))
        return false;
    countKrtInstances(listing, serviceCount, onDemandCount);
    return true;
}

// The calling process is not counted, and a failed count answers true.
bool CGlobal::isZKKRTServiceRunning()
{
    return checkForRunningRIZeredInstance(SERVICE_INSTANCE);
}
