#include "global.h"

#include "constants.h"
#include "logger.h"
#include "logmacro.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTextCodec>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int kLineFeed = 10;
const int kDelete = 127;
const char* const kDefaultPasswordPrompt = "Password: ";
const char* const kEraseOnScreen = "\b \b";
// How often a wait for a child started without QProcess looks at it.
const long kChildLookNs = 5 * 1000 * 1000;

quint64 g_consoleWrites = 0;

void writeOut(const QByteArray& bytes)
{
    ++g_consoleWrites;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Keeps the terminal's own line editing and echo off while a whole line is
// read, so keys typed between two reads are neither shown by the terminal
// (a password would appear) nor edited behind the reader's back.
class RawLineInput
{
public:
    RawLineInput() : m_terminal(tcgetattr(STDIN_FILENO, &m_saved) == 0)
    {
        if (!m_terminal)
            return;
        struct termios raw = m_saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    ~RawLineInput()
    {
        if (m_terminal)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    RawLineInput(const RawLineInput&) = delete;
    RawLineInput& operator=(const RawLineInput&) = delete;

private:
    struct termios m_saved;
    bool m_terminal;
};

// The line without its first start marker and its last end marker, trimmed.
QString withoutMarkers(const QString& line, const QString& startMarker, const QString& endMarker)
{
    const int start = line.indexOf(startMarker);
    const int end = line.lastIndexOf(endMarker);
    QVector<bool> drop(line.size(), false);
    const auto mark = [&drop](int from, int length) {
        for (int i = from; from >= 0 && i < from + length; ++i)
            drop[i] = true;
    };
    mark(end, endMarker.size());
    mark(start, startMarker.size());
    QString kept;
    for (int i = 0; i < line.size(); ++i) {
        if (!drop.at(i))
            kept.append(line.at(i));
    }
    return kept.trimmed();
}

} // namespace

void CGlobal::printOnConsole(QString text, bool newLine)
{
    QByteArray bytes = text.toUtf8();
    if (newLine)
        bytes.append('\n');
    writeOut(bytes);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

quint64 CGlobal::consoleWrites()
{
    return g_consoleWrites;
}

void CGlobal::printOnConsoleT(QString text)
{
    printOnConsole(QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz::")) + text, true);
}

int CGlobal::getch()
{
    struct termios saved;
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        struct termios oneByte = saved;
        oneByte.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        oneByte.c_cc[VMIN] = 1;
        oneByte.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &oneByte);
    }
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = ::read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return got == 1 ? byte : -1;
}

QString CGlobal::getContentFromConsole(QString prompt, bool showInput)
{
    printOnConsole(prompt, true);
    const QString line = readConsoleLine(showInput);
    writeOut("\n");
    return line;
}

QString CGlobal::readConsoleLine(bool showInput)
{
    QByteArray line;
    const RawLineInput rawInput;
    for (int c = getch(); c != -1 && c != kLineFeed; c = getch()) {
        if (c == kDelete) {
            if (line.isEmpty())
                continue;
            line.chop(1);
            if (showInput)
                writeOut(kEraseOnScreen);
            continue;
        }
        line.append(static_cast<char>(c));
        if (showInput)
            writeOut(QByteArray(1, static_cast<char>(c)));
    }
    return QString::fromUtf8(line);
}

QString CGlobal::getPassword(QString prompt)
{
    if (prompt.isEmpty())
        prompt = QLatin1String(kDefaultPasswordPrompt);
    return getContentFromConsole(prompt, false).trimmed();
}

void CGlobal::hexDump(unsigned char* buffer, int length)
{
    QString text;
    for (int i = 0; buffer && i < length; ++i)
        text += QStringLiteral("%1 ").arg(static_cast<uint>(buffer[i]), 0, 16);
    KRT_LOG_INFO(text);
}

bool CGlobal::checkStringWithinSubstrings(QString line, QString startMarker, QString endMarker)
{
    return !withoutMarkers(line, startMarker, endMarker).isEmpty();
}

QString CGlobal::extractStringWithinSubstrings(QString line, QString startMarker, QString endMarker)
{
    return withoutMarkers(line, startMarker, endMarker);
}

QString CGlobal::extractQLBPathFromURI(QString uri)
{
    return uri.mid(uri.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// Where REGEX_URI_CHECK first matches TEXT, ignoring case, or -1: "htt", one
// or more "p" or "s", "://", then on that line a ":" with an "@" after it.
// Read by hand: every logged URI passes here, and the regular expression
// engine would stay resident in the service for this check alone.
int credentialsUriStart(const QString& text)
{
    const QLatin1String scheme("htt");
    const QString schemeEnd = QStringLiteral("ps");
    for (int start = text.indexOf(scheme, 0, Qt::CaseInsensitive); start >= 0;
         start = text.indexOf(scheme, start + 1, Qt::CaseInsensitive)) {
        int next = start + scheme.size();
        while (next < text.size() && schemeEnd.contains(text.at(next), Qt::CaseInsensitive))
            ++next;
        if (next == start + scheme.size() || text.midRef(next, 3) != QLatin1String("://"))
            continue;
        int lineEnd = text.indexOf(QLatin1Char('\n'), next + 3);
        if (lineEnd < 0)
            lineEnd = text.size();
        const int colon = text.indexOf(QLatin1Char(':'), next + 3);
        if (colon < 0 || colon >= lineEnd)
            continue;
        const int at = text.indexOf(QLatin1Char('@'), colon + 1);
        if (at >= 0 && at < lineEnd)
            return start;
    }
    return -1;
}

} // namespace

// Masks the user name and password of an http(s) URI: everything between
// "://" and the last "@" of the authority, so a password holding "@" is
// hidden whole and the host stays readable.
void CGlobal::maskUsernameAndPassword(QString& uri)
{
    const int start = credentialsUriStart(uri);
    if (start < 0)
        return;

    const int authorityStart = uri.indexOf(QStringLiteral("://"), start) + 3;
    int authorityEnd = uri.indexOf(QLatin1Char('/'), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = uri.size();
    int lastAt = uri.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    // No "@" before the first "/": the password itself may hold a "/";
    // hiding too much is better than showing part of it.
    if (lastAt < authorityStart)
        lastAt = uri.lastIndexOf(QLatin1Char('@'));

    uri = uri.left(authorityStart) + REPLACINGSTRING + uri.mid(lastAt + 1);
    KRT_LOG_INFO(QStringLiteral("the masked uri is : %1").arg(uri));
}

namespace {

class SystemClock : public CGlobal::Clock
{
public:
    SystemClock() { m_watch.start(); }
    qint64 steadyMs() override { return m_watch.elapsed(); }
    QDateTime now() override { return QDateTime::currentDateTime(); }
    void sleep(int ms) override
    {
        if (ms <= 0)
            return;
        struct timespec duration;
        duration.tv_sec = ms / 1000;
        duration.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
        nanosleep(&duration, nullptr);
    }

private:
    QElapsedTimer m_watch;
};

CGlobal::Clock* g_clockReplacement = nullptr;

} // namespace

CGlobal::Clock::~Clock() = default;

bool CGlobal::Clock::waitForEnd(QProcess& child, int ms)
{
    return child.waitForFinished(ms);
}

bool CGlobal::Clock::waitForExit(qint64 child, int ms, int& status, const std::function<void()>& meanwhile)
{
    QElapsedTimer watch;
    watch.start();
    const auto look = [&] {
        if (meanwhile)
            meanwhile();
    };
    for (;;) {
        look();
        const pid_t ended = ::waitpid(static_cast<pid_t>(child), &status, WNOHANG);
        if (ended == static_cast<pid_t>(child)) {
            look();
            return true;
        }
        if (ended < 0 && errno != EINTR) {
            // Reaped elsewhere: it has ended, with nothing to tell.
            status = -1;
            return true;
        }
        if (ms >= 0 && watch.elapsed() >= ms)
            return false;
        const struct timespec slice = {0, kChildLookNs};
        nanosleep(&slice, nullptr);
    }
}

CGlobal::Clock& CGlobal::clock()
{
    static SystemClock s_system;
    return g_clockReplacement ? *g_clockReplacement : s_system;
}

CGlobal::Clock* CGlobal::setClock(Clock* replacement)
{
    Clock* previous = g_clockReplacement;
    g_clockReplacement = replacement;
    return previous;
}

void CGlobal::timeToWait(int ms)
{
    Clock& watch = clock();
    const qint64 start = watch.steadyMs();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, qMax(ms, 0));
        watch.sleep(ms);
    } while (watch.steadyMs() - start < ms);
}
