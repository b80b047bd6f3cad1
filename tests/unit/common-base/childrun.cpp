#include "childrun.h"

#include <cstdio>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray readAll(int fd)
{
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return data;
        data.append(buffer, static_cast<int>(got));
    }
}

void writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, p, static_cast<size_t>(left));
        if (put <= 0)
            return;
        p += put;
        left -= put;
    }
}

} // namespace

ChildRun runInChild(const std::function<QByteArray()>& body, const QByteArray& input, ChildInput kind)
{
    ChildRun run;
    int resultPipe[2];
    if (pipe(resultPipe) != 0)
        return run;

    int childIn = -1, childOut = -1, parentIn = -1, parentOut = -1;
    if (kind == ChildInput::RawTerminal) {
        int master = -1, slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            return run;
        struct termios raw;
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        childIn = childOut = slave;
        parentIn = parentOut = master;
    } else {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return run;
        childIn = in[0];
        parentIn = in[1];
        childOut = out[1];
        parentOut = out[0];
    }

    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(childIn, STDIN_FILENO);
        dup2(childOut, STDOUT_FILENO);
        // The child must not hold the parent's ends, or its input never ends.
        close(parentIn);
        if (parentOut != parentIn)
            close(parentOut);
        close(resultPipe[0]);
        const QByteArray result = body();
        std::fflush(stdout);
        writeAll(resultPipe[1], result);
        _exit(0);
    }
    close(resultPipe[1]);
    close(childIn);
    if (childOut != childIn)
        close(childOut);

    writeAll(parentIn, input);
    if (parentIn != parentOut)
        close(parentIn);
    run.result = readAll(resultPipe[0]);
    close(resultPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.console = readAll(parentOut);
    close(parentOut);
    return run;
}
