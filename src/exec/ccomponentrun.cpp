/*
 * Keeps a small file about the process that runs a component, so that a later Krt process can tell
 * whether that component still runs. started() writes the pid, its start time and the component's
 * name; earlier() and waitForEarlier() read them back and compare the start time with that of the
 * process now under the pid. ended() deletes the file, also when the readers find it stale or
 * malformed. Nothing is kept in memory between calls.
 */
#include "ccomponentrun.h"

#include "cstoprequest.h"
#include "global.h"
#include "logmacro.h"
#include "sharedfile.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kRecordFile = "runningcomponent";
const unsigned int kRecordMode = 0600;
// The limit is tested between sleeps of this length: with a limit of 12000 the looks fall at about
// 0, 5, 10 and 15 seconds, and the last one gives up.
const qint64 kLookEveryMs = 5000;
// Far more than a record of two lines holds.
const int kRecordLimit = 4096;
const QString kStagingRefusal = QStringLiteral("The component %1 started by an earlier Krt run (pid %2) still runs "
                                               "from the staging folder; try again when it ends");

struct Record
{
    qint64 pid = 0;
    quint64 startTime = 0;
    QString component;
};

// The record's text, only from a regular file of this user with one name:
// another user's file there steers no walk.
bool readRecordText(QByteArray& text)
{
    const QByteArray name = QFile::encodeName(CComponentRun::path());
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO before the descriptor can be checked. The check works on the descriptor, so it judges
    // the same file that is read afterwards.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const char* refusal = sharedFileRefusal(fd);
    if (refusal) {
        KRT_LOG_WARN(QStringLiteral("The component record %1 %2; it is removed").arg(CComponentRun::path(), refusal));
        ::close(fd);
        ::unlink(name.constData());
        return false;
    }
    char buffer[kRecordLimit];
    const ssize_t size = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    // An empty file or a failed read counts as no record, and the file stays where it is.
    if (size <= 0)
        return false;
    text = QByteArray(buffer, static_cast<int>(size));
    return true;
}

// "PID STARTTIME" on the first line, the component on the second.
bool readRecord(Record& record)
{
    QByteArray text;
    if (!readRecordText(text))
        return false;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    const QStringList numbers = lines.first().split(QLatin1Char(' '));
    bool pidRead = false;
    bool timeRead = false;
    // With any other count of numbers both flags stay false and the record is refused below. "4711
    // 99812" yields pid 4711 and start time 99812.
    if (numbers.size() == 2) {
        record.pid = numbers.at(0).toLongLong(&pidRead);
        record.startTime = numbers.at(1).toULongLong(&timeRead);
    }
    record.component = lines.value(1);
    if (!pidRead || !timeRead || record.pid <= 0) {
        KRT_LOG_WARN(
            QStringLiteral("The component record %1 cannot be read; it is removed").arg(CComponentRun::path()));
        CComponentRun::ended();
        return false;
    }
    return true;
}

// The recorded process, not a later one given its pid.
bool stillRuns(const Record& record)
{
    quint64 startTime = 0;
    // A process now under the pid with start time 900 is not the one recorded with 500, so the
    // component counts as ended.
    return CGlobal::processStartTime(record.pid, startTime) && startTime == record.startTime;
}

} // namespace

QString CComponentRun::path()
{
    return CGlobal::g_engineTmpDir.filePath(QString::fromLatin1(kRecordFile));
}

void CComponentRun::started(qint64 pid, const QString& component)
{
    quint64 startTime = 0;
    // One that has ended already leaves nothing to wait for.
    if (!CGlobal::processStartTime(pid, startTime))
        return;
    const QByteArray text = QStringLiteral("%1 %2\n%3\n").arg(pid).arg(startTime).arg(component).toUtf8();
    if (!CGlobal::writeFreshFile(path(), text, kRecordMode))
        KRT_LOG_WARN(QStringLiteral("Unable to record the running component %1 (pid %2) in %3")
                         .arg(component)
                         .arg(pid)
                         .arg(path()));
}

void CComponentRun::ended()
{
    QFile::remove(path());
}

bool CComponentRun::earlier(qint64& pid, QString& component)
{
    Record record;
    if (!readRecord(record))
        return false;
    if (!stillRuns(record)) {
        ended();
        return false;
    }
    pid = record.pid;
    component = record.component;
    return true;
}

bool CComponentRun::waitForEarlier(qint64 limitMs)
{
    Record record;
    // No readable record means nothing to wait for, which is the same answer as a component that
    // ended.
    if (!readRecord(record))
        return true;
    CGlobal::Clock& clock = CGlobal::clock();
    const qint64 start = clock.steadyMs();
    // The record was read once, so the loop follows that one process whatever happens to the file
    // meanwhile.
    while (stillRuns(record)) {
        if (clock.steadyMs() - start >= limitMs || !CStopRequest::sleep(kLookEveryMs))
            return false;
    }
    ended();
    return true;
}

QString CComponentRun::stagingRefusal()
{
    qint64 pid = 0;
    QString component;
    return earlier(pid, component) ? kStagingRefusal.arg(component).arg(pid) : QString();
}
