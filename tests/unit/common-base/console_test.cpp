#include "childrun.h"
#include "constants.h"
#include "fakeclock.h"
#include "global.h"
#include "logcapture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

TEST(Console, PrintWritesUtf8WithOrWithoutLineBreak)
{
    const ChildRun run = runInChild(
        [] {
            CGlobal::printOnConsole(QStringLiteral("a"), false);
            CGlobal::printOnConsole(QStringLiteral("gr\u00fc\u00df"), true);
            return QByteArray();
        },
        QByteArray(), ChildInput::Pipe);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.console, QByteArray("agr\xc3\xbc\xc3\x9f\n"));
}

struct LineCase
{
    const char* typed;
    bool shown;
    const char* line;
    const char* console; // after the prompt line
};

// 127 is delete; a delete on an empty line does nothing and shows nothing.
TEST(Console, LineInputHandlesDeleteAndEcho)
{
    const LineCase cases[] = {
        {"ab\x7f"
         "c\n",
         true, "ac", "ab\b \bc\n"},
        {"\x7f"
         "a\n",
         true, "a", "a\n"},
        {"ab\x7f"
         "c\n",
         false, "ac", "\n"},
        {"x\ny\n", true, "x", "x\n"},
        {"\n", true, "", "\n"},
        {"\xc3\xa9t\xc3\xa9\n", true, "\u00e9t\u00e9", "\xc3\xa9t\xc3\xa9\n"},
    };
    for (const LineCase& c : cases) {
        const bool shown = c.shown;
        const ChildRun run =
            runInChild([shown] { return utf8(CGlobal::getContentFromConsole(QStringLiteral("Name:"), shown)); },
                       c.typed, ChildInput::RawTerminal);
        ASSERT_TRUE(run.exited) << c.typed;
        EXPECT_EQ(QString::fromUtf8(run.result), QString::fromUtf8(c.line)) << c.typed;
        EXPECT_EQ(run.console, QByteArray("Name:\n") + c.console) << c.typed;
    }
}

TEST(Console, EndOfInputEndsTheLine)
{
    const ChildRun run = runInChild([] { return utf8(CGlobal::getContentFromConsole(QStringLiteral("?"), true)); },
                                    "part", ChildInput::Pipe);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.result, QByteArray("part"));
    EXPECT_EQ(run.console, QByteArray("?\npart\n"));
}

TEST(Console, PasswordIsHiddenTrimmedAndHasDefaultPrompt)
{
    const ChildRun run = runInChild([] { return utf8(CGlobal::getPassword(QString())); },
                                    "  s3cr\x7f"
                                    "et \n",
                                    ChildInput::RawTerminal);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.result, QByteArray("s3cet"));
    EXPECT_EQ(run.console, QByteArray("Password: \n\n"));

    const ChildRun custom =
        runInChild([] { return utf8(CGlobal::getPassword(QStringLiteral("PIN"))); }, "1\n", ChildInput::RawTerminal);
    EXPECT_EQ(custom.console, QByteArray("PIN\n\n"));
}

// Waits until the child on the other side of the terminal has switched line
// editing and echo off.
bool waitForEditingOff(int master)
{
    for (int i = 0; i < 10000; ++i) {
        struct termios now;
        tcgetattr(master, &now);
        if (!(now.c_lflag & ICANON) && !(now.c_lflag & ECHO))
            return true;
        usleep(1000);
    }
    return false;
}

QByteArray readAvailable(int fd)
{
    QByteArray data;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        data.append(buffer, static_cast<int>(got));
    return data;
}

// Runs body in a child whose standard input and output are a terminal with
// line editing on; the input is typed once the child has switched it off.
// Returns the child's exit code and what the terminal showed.
int typeOnLineEditingTerminal(const std::function<int()>& body, const char* typed, QByteArray& shown)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        _exit(body());
    }
    close(slave);
    const bool off = waitForEditingOff(master);
    if (off)
        (void)!write(master, typed, strlen(typed));
    int status = 0;
    waitpid(pid, &status, 0);
    shown = readAvailable(master);
    close(master);
    return off && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool editingAndEchoOn()
{
    struct termios now;
    tcgetattr(STDIN_FILENO, &now);
    return (now.c_lflag & ICANON) && (now.c_lflag & ECHO);
}

// getch switches line editing and echo off while it waits for its byte and
// puts them back afterwards.
TEST(Console, GetchChangesTerminalOnlyForTheRead)
{
    QByteArray shown;
    const int code =
        typeOnLineEditingTerminal([] { return CGlobal::getch() == 'q' && editingAndEchoOn() ? 0 : 1; }, "q", shown);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, QByteArray());
}

// A hidden line shows nothing but the line breaks, delete included, and the
// terminal is as before afterwards.
TEST(Console, HiddenLineShowsNothingAndRestoresTheTerminal)
{
    QByteArray shown;
    const int code = typeOnLineEditingTerminal(
        [] {
            const QString typed = CGlobal::getContentFromConsole(QStringLiteral("Pw"), false);
            return typed == QStringLiteral("scret") && editingAndEchoOn() ? 0 : 1;
        },
        "se\x7f"
        "cret\n",
        shown);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown, QByteArray("Pw\r\n\r\n"));
}

struct MarkerCase
{
    const char* line;
    bool hasText;
    const char* text;
};

TEST(TextHelpers, SectionMarkers)
{
    const MarkerCase cases[] = {
        {"[<Settings>]", true, "Settings"},
        {"[< Settings >]", true, "Settings"},
        {"[<   >]", false, ""},
        {"[<>]", false, ""},
        {"[<a>]b>]", true, "a>]b"},
        {"  [<Sys Inv>]  ", true, "Sys Inv"},
    };
    const QString start = QStringLiteral("[<");
    const QString end = QStringLiteral(">]");
    for (const MarkerCase& c : cases) {
        EXPECT_EQ(CGlobal::checkStringWithinSubstrings(QLatin1String(c.line), start, end), c.hasText) << c.line;
        EXPECT_EQ(CGlobal::extractStringWithinSubstrings(QLatin1String(c.line), start, end), QLatin1String(c.text))
            << c.line;
    }
}

TEST(TextHelpers, ImageNameIsTheTextAfterTheLastSlash)
{
    EXPECT_EQ(CGlobal::extractQLBPathFromURI(QStringLiteral("https://h/dir/image.iso")), QStringLiteral("image.iso"));
    EXPECT_EQ(CGlobal::extractQLBPathFromURI(QStringLiteral("https://h/dir/")), QString());
    EXPECT_EQ(CGlobal::extractQLBPathFromURI(QStringLiteral("image.iso")), QStringLiteral("image.iso"));
}

struct MaskCase
{
    const char* uri;
    const char* masked;
};

TEST(TextHelpers, MaskHidesUserAndPasswordUpToTheLastAtOfTheAuthority)
{
    const QString mask = REPLACINGSTRING;
    const MaskCase cases[] = {
        {"https://user:pass@host/dir/sp.iso", "https://<********>host/dir/sp.iso"},
        {"https://user:p@ss@host/dir/sp.iso", "https://<********>host/dir/sp.iso"},
        {"http://user:pass@host", "http://<********>host"},
        {"HTTPS://user:pass@host/x", "HTTPS://<********>host/x"},
        {"https://user:pass@host/a@b.iso", "https://<********>host/a@b.iso"},
        {"uri=http://u:p@host/x", "uri=http://<********>host/x"},
        {"https://u:p/w@host/x", "https://<********>host/x"},
        {"http://host/dir/sp.iso", "http://host/dir/sp.iso"},
        {"https://host:443/dir/sp.iso", "https://host:443/dir/sp.iso"},
        {"ftp://user:pass@host/x", "ftp://user:pass@host/x"},
        {"ftp://a:b http://u:p@h/z", "ftp://a:b http://<********>h/z"},
        {"xhttpss://u:p@h", "xhttpss://<********>h"},
        {"HtTpS://u:p@h", "HtTpS://<********>h"},
        {"htt://u:p@h", "htt://u:p@h"},
        {"https://u@p:h", "https://u@p:h"},
        {"https://host\nuser:pass@x", "https://host\nuser:pass@x"},
        {"https://u:p\n@host", "https://u:p\n@host"},
        {"http://a\nhttps://u:p@h", "http://a\nhttps://<********>h"},
        {"", ""},
    };
    for (const MaskCase& c : cases) {
        QString uri = QString::fromUtf8(c.uri);
        CGlobal::maskUsernameAndPassword(uri);
        EXPECT_EQ(uri.toStdString(), std::string(c.masked)) << c.uri;
    }
}

TEST(TextHelpers, MaskAndHexDumpLogOnlyWhatTheyShow)
{
    LogCapture log;
    QString uri = QStringLiteral("https://admin:s3cr@t@host/dir/sp.iso");
    CGlobal::maskUsernameAndPassword(uri);
    unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    CGlobal::hexDump(bytes, sizeof bytes);
    CGlobal::hexDump(nullptr, 4);
    const std::string records = log.records().toStdString();
    EXPECT_TRUE(log.holds(QStringLiteral("the masked uri is : https://<********>host/dir/sp.iso"))) << records;
    EXPECT_FALSE(log.holds(QStringLiteral("s3cr"))) << records;
    EXPECT_FALSE(log.holds(QStringLiteral("admin"))) << records;
    EXPECT_TRUE(log.holds(QStringLiteral(":: 0 f a5 ff"))) << records;
}

class EventCounter : public QObject
{
public:
    int seen = 0;
    int lastType = 0;

protected:
    bool event(QEvent* e) override
    {
        ++seen;
        lastType = e->type();
        return true;
    }
};

TEST(Waiting, SharedWaitDeliversPendingEvents)
{
    int argc = 1;
    char name[] = "common_base_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EventCounter counter;
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    CGlobal::timeToWait(1);
    EXPECT_EQ(counter.seen, 1);
    CGlobal::timeToWait(0);
    CGlobal::timeToWait(-5);
    EXPECT_EQ(counter.seen, 1);
}

// Waits of hours are tested on a virtual clock: every wait sleeps through
// the replaceable clock, once for its whole time.
TEST(Waiting, WaitsSleepThroughTheReplaceableClock)
{
    CGlobal::Clock* const system = &CGlobal::clock();
    int argc = 1;
    char name[] = "common_base_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    {
        FakeClock clock;
        ASSERT_EQ(&CGlobal::clock(), &clock);
        const QDateTime start = clock.now();
        EventCounter counter;
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        CGlobal::timeToWait(9000);
        EXPECT_EQ(counter.seen, 1);
        CGlobal::sleep(250);
        EXPECT_EQ(clock.sleeps, (QList<int>{9000, 250}));
        EXPECT_EQ(clock.steadyMs(), 9250);
        EXPECT_EQ(start.msecsTo(clock.now()), 9250);

        // A clock that wakes early is slept on until the time has passed.
        clock.sleeps.clear();
        clock.onSleep = [&clock](int) { clock.advance(-600); };
        CGlobal::timeToWait(1000);
        EXPECT_EQ(clock.sleeps, (QList<int>{1000, 1000, 1000}));
    }
    EXPECT_EQ(&CGlobal::clock(), system);
}

class TypeWatcher : public QObject
{
public:
    int type = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == 192)
            type = e->type();
        return false;
    }
};

TEST(Waiting, ShutDownPostsEventTypeToTheApplication)
{
    CGlobal::initiateShutDown(); // no application yet: nothing happens
    int argc = 1;
    char name[] = "common_base_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TypeWatcher watcher;
    app.installEventFilter(&watcher);
    CGlobal::initiateShutDown();
    EXPECT_EQ(watcher.type, 0); // posted, not sent
    CGlobal::timeToWait(0);
    EXPECT_EQ(watcher.type, 192);
}

} // namespace
