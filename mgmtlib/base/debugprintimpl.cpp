/*
 * Writes printf-style messages to a log file that is opened at the first message.
 * _DebugPrintInitialize switches logging on and reads the environment; a message then runs from
 * _DebugPrintV through formatMessage and openLogFile into the file. Printing itself ignores
 * levels: a caller asks _DebugPrintEnabled first. _DebugPrintTerminate closes the file and puts
 * the defaults back, after which messages are dropped until the next _DebugPrintInitialize.
 */
#include "debugprintimpl.h"

#include "debuglevel.internal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

const char DefaultAppId[] = "ZK";
const char DefaultLogFileName[] = "/tmp/server.debug.log";
const char DefaultLogHeading[] = "Debug Log";

const int CategoryCount = 64;
// Includes the app id prefix and the final null; longer messages are cut.
const size_t MessageSize = 1024;
const size_t FileNameSize = 4096;
const size_t VariableNameSize = 64;
const mode_t LogFileMode = 0600;

bool s_bNeedsInit = true;
// Read by every enabled check; atomic so that a check from another thread is
// well defined, relaxed because it orders nothing.
std::atomic<bool> s_bDebugLoggingEnabled{false};
// Strings passed to _DebugPrintInitialize are kept by pointer, so the app id and heading must stay
// valid while logging is in use.
const char* s_pszAppId = DefaultAppId;
const char* s_pszDefaultLogFileName = DefaultLogFileName;
const char* s_pszLogHeading = DefaultLogHeading;
bool s_bSendOutputToDebugger = true;
int s_DebugPrintMaxLogLevel[CategoryCount];
FILE* s_pLogFile = nullptr;
char s_szLogFileName[FileNameSize];

bool loggingOn()
{
    return s_bDebugLoggingEnabled.load(std::memory_order_relaxed);
}

const char* readVariable(const char* suffix)
{
    char name[VariableNameSize];
    // The app id leads the name: "ZK" and "DEBUGLOG" give ZKDEBUGLOG.
    std::snprintf(name, sizeof name, "%s%s", s_pszAppId, suffix);
    return std::getenv(name);
}

bool namesNoFile(const char* value)
{
    static const char* const silent[] = {"none", "nul", "null", "/dev/null"};
    for (const char* word : silent) {
        if (strcasecmp(value, word) == 0)
            return true;
    }
    return false;
}

// A leading digit is read as a number, so "7x" gives 7; a listed letter in either case gives its
// level; no text or other text gives 15, which lets every level through.
int levelFromText(const char* value)
{
    if (value == nullptr)
        return 15;
    if (std::isdigit(static_cast<unsigned char>(*value)))
        return static_cast<int>(std::strtol(value, nullptr, 10));
    static const struct
    {
        const char* letter;
        int level;
    } letters[] = {
        {"E", LEVEL_ERROR}, {"W", LEVEL_WARNING}, {"T", LEVEL_TRACE}, {"I", LEVEL_INFO}, {"S", LEVEL_DETAIL}};
    for (const auto& entry : letters) {
        if (strcasecmp(value, entry.letter) == 0)
            return entry.level;
    }
    return 15;
}

// Only the low four bits count: 15 stays 15, but 16 becomes 0.
void setAllMaxima(int level)
{
    for (int& entry : s_DebugPrintMaxLogLevel)
        entry = level & 0xF;
}

// Needs the app id set, as it forms both variable names. The environment wins over the file name
// passed in, and can switch logging off but not on. The level table is filled again, dropping
// earlier _DebugPrintSetMaxLevel calls.
void initialize()
{
    s_bNeedsInit = false;
    const char* target = readVariable("DEBUGLOG");
    if (target != nullptr) {
        if (namesNoFile(target)) {
            s_pszDefaultLogFileName = "";
            s_bDebugLoggingEnabled = false;
        } else {
            s_pszDefaultLogFileName = target;
        }
    }
    std::snprintf(s_szLogFileName, sizeof s_szLogFileName, "%s", s_pszDefaultLogFileName);
    setAllMaxima(levelFromText(readVariable("DEBUGLEVEL")));
}

void ensureInitialized()
{
    if (s_bNeedsInit)
        initialize();
}

// Neither _DebugPrintInitialize nor the environment named another file.
bool fileNameIsBuiltInDefault()
{
    // Compares pointers, not text: a caller who passes the same path still counts as having named
    // a file.
    return s_pszDefaultLogFileName == DefaultLogFileName;
}

void writeBanner(FILE* file)
{
    char dashes[81];
    std::memset(dashes, '-', 79);
    dashes[79] = '\n';
    dashes[80] = '\0';
    time_t now = std::time(nullptr);
    std::fprintf(file, "%s\n\t\t", dashes);
    std::fputs(s_pszLogHeading, file);
    std::fprintf(file, "\n\n\t\t%s\n%s\n", std::ctime(&now), dashes);
}

// The default file lies in world-writable /tmp: a link planted at the name
// is never followed, a FIFO never waited on, a file of another user never
// written to, and the file is the caller's alone.
FILE* openOwnFile(const char* name)
{
    const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LogFileMode);
    if (fd < 0)
        return nullptr;
    // The owner is checked on the open descriptor, so the name cannot be switched in between. The
    // create mode does not touch an existing file, hence the fchmod; a device or other non-regular
    // file keeps its mode.
    struct stat info;
    const bool own = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid();
    if (!own || (S_ISREG(info.st_mode) && ::fchmod(fd, LogFileMode) != 0)) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
        ::close(fd);
    return file;
}

bool openLogFile()
{
    if (s_pLogFile != nullptr)
        return true;
    if (s_szLogFileName[0] == '\0')
        return false;
    s_pLogFile = openOwnFile(s_szLogFileName);
    if (s_pLogFile == nullptr) {
        std::fprintf(stderr, "Failed to open log file: %s\n", s_szLogFileName);
        // Clearing the name makes this complaint appear once; later messages are dropped quietly
        // until initialize() copies the name again.
        s_szLogFileName[0] = '\0';
        return false;
    }
    writeBanner(s_pLogFile);
    return true;
}

void writeTimeStamp(FILE* file)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm utc;
    gmtime_r(&now.tv_sec, &utc);
    std::fprintf(file, "%04d/%02d/%02d %02d:%02d:%02d.%03d ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                 utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_usec / 1000));
}

// Builds "<appid> message" (the prefix only for a caller's app id) and returns
// the prefix length, so the writer can leave it out.
size_t formatMessage(char* buffer, const char* format, va_list args)
{
    size_t prefix = 0;
    buffer[0] = '\0';
    if (s_pszAppId != DefaultAppId) {
        // snprintf returns the length it wanted, so the clamp keeps buffer + prefix inside the
        // buffer for a long app id. With "APP" the prefix is "<APP> " and its length 6.
        int n = std::snprintf(buffer, MessageSize, "<%s> ", s_pszAppId);
        prefix = n < 0 ? 0 : std::min(static_cast<size_t>(n), MessageSize - 1);
    }
    std::vsnprintf(buffer + prefix, MessageSize - prefix, format, args);
    return prefix;
}

void writeMessage(const char* format, va_list args)
{
    char buffer[MessageSize];
    size_t prefix = formatMessage(buffer, format, args);
    if (!openLogFile())
        return;
    // Lines in the built-in file keep the app id; a file that was named leaves it out.
    const char* text = fileNameIsBuiltInDefault() ? buffer : buffer + prefix;
    writeTimeStamp(s_pLogFile);
    std::fputs(text, s_pLogFile);
    // Flushed each time, so lines already written survive a crash of the process.
    std::fflush(s_pLogFile);
}

} // namespace

extern "C" void _DebugPrintTerminate(void)
{
    if (!s_bNeedsInit && s_pLogFile != nullptr) {
        std::fputs("\n", s_pLogFile);
        std::fclose(s_pLogFile);
        s_pLogFile = nullptr;
    }
    s_bNeedsInit = true;
    s_bDebugLoggingEnabled = false;
    s_pszAppId = DefaultAppId;
    s_pszDefaultLogFileName = DefaultLogFileName;
    s_pszLogHeading = DefaultLogHeading;
    s_bSendOutputToDebugger = true;
}

extern "C" void _DebugPrintInitialize(const char* appId, const char* fileName, const char* heading)
{
    // Closes the old file and resets the settings first, so that null arguments mean the defaults
    // and not the previous call's values.
    _DebugPrintTerminate();
    s_bDebugLoggingEnabled = true;
    if (appId != nullptr)
        s_pszAppId = appId;
    if (fileName != nullptr)
        s_pszDefaultLogFileName = fileName;
    if (heading != nullptr)
        s_pszLogHeading = heading;
    initialize();
}

// Logging can only be switched on by _DebugPrintInitialize, which initialises
// itself, so while it is off the answer needs neither the environment nor the
// level table: one flag test.
extern "C" bool _DebugPrintEnabled(int level)
{
    if (!loggingOn())
        return false;
    ensureInitialized();
    // Bits 0 to 3 hold the level and bits 8 to 13 the category: 0x304 is level 4 in category 3 and
    // passes if that entry is at least 4.
    return (level & 0xF) <= s_DebugPrintMaxLogLevel[(level >> 8) & 0x3F];
}

extern "C" int _DebugPrintSetMaxLevel(int category, int level)
{
    // Comes first, or a later lazy initialisation would overwrite the new maximum.
    ensureInitialized();
    if (category == -1) {
        setAllMaxima(level);
        return 0;
    }
    // The category is given in its shifted place, so 0x300 means entry 3.
    int& entry = s_DebugPrintMaxLogLevel[(category >> 8) & 0x3F];
    int previous = entry;
    entry = level & 0xF;
    return previous;
}

extern "C" void _DebugPrintDisableDebuggerOutput(void)
{
    ensureInitialized();
    s_bSendOutputToDebugger = false;
}

extern "C" void _DebugPrintV(const char* format, va_list args)
{
    if (!loggingOn())
        return;
    ensureInitialized();
    writeMessage(format, args);
}

extern "C" void _DebugPrint(const char* format, ...)
{
    if (!loggingOn())
        return;
    va_list args;
    va_start(args, format);
    _DebugPrintV(format, args);
    va_end(args);
}

// Writes one row of 66 characters, 16 times 3 for the hex, 2 blanks and 16 for the text, plus a
// null, so out needs 67 bytes. A short row is padded with blanks to line up the text column, and
// bytes beyond 16 are left out.
int zkdebug::FormatHexColumns(char* out, const unsigned char* bytes, int count)
{
    char* const start = out;
    for (int i = 0; i < 16; ++i) {
        if (i < count)
            out += std::sprintf(out, "%c%02X", i == 8 ? '-' : ' ', bytes[i]);
        else
            out += std::sprintf(out, "   ");
    }
    *out++ = ' ';
    *out++ = ' ';
    for (int i = 0; i < 16; ++i)
        *out++ = i >= count ? ' ' : (std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.');
    *out = '\0';
    return static_cast<int>(out - start);
}

extern "C" void _DebugPrintHexDump(const void* data, int length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    char line[96];
    // 20 bytes give a row of 16 and one of 4; a length of 0 or less prints nothing.
    for (int offset = 0; offset < length; offset += 16) {
        int count = length - offset < 16 ? length - offset : 16;
        int prefix = std::snprintf(line, sizeof line, "%04X: ", static_cast<unsigned>(offset));
        zkdebug::FormatHexColumns(line + prefix, bytes + offset, count);
        // The row goes in as an argument, since its text column may hold percent signs.
        _DebugPrint("%s\n", line);
    }
}
