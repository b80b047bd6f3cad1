/*
 * Ties a process id to the moment that process started and keeps the pair outside the program's
 * memory, so a later run can use it. recordStart has to be called while the process lives, because
 * startOf finds no start otherwise. isRunning computes the start afresh and compares it with the
 * stored text, so both sides depend on the one format that startOf builds.
 */
#include "ctoolrun.h"

#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "sharedfile.h"

#include <QDir>
#include <QFile>

namespace {

const QString kRecordFile = QStringLiteral("zkbxmrun.dat");
const QString kBootIdFile = QStringLiteral("/proc/sys/kernel/random/boot_id");
// A record is one short line.
const qint64 kRecordLimit = 256;

QByteArray firstBytes(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(limit);
}

// The recorded pid and start, false without a readable record.
bool readRecord(qint64& pid, QString& start)
{
    // A file of Krt's work folder: no link followed, no FIFO waited on, and
    // one of another user's (taken back) tells nothing of the tool.
    QFile file;
    if (!CGlobal::openRegularFile(CToolRun::recordPath(), file))
        return false;
    if (const char* refusal = sharedFileRefusal(file.handle())) {
        KRT_LOG_WARN(QStringLiteral("The tool-run record %1 %2; it is removed").arg(CToolRun::recordPath(), refusal));
        file.close();
        CGlobal::deleteFile(CToolRun::recordPath());
        return false;
    }
    QByteArray record;
    if (!CGlobal::readBoundedFile(file, record) || record.size() > kRecordLimit)
        return false;
    const QString text = QString::fromLatin1(record).trimmed();
    const int blank = text.indexOf(QLatin1Char(' '));
    bool ok = false;
    // Only the first blank separates, since the start contains one itself: "4711 ab-12 98765"
    // gives 4711 and "ab-12 98765". Both outputs are set even when the record is refused, so test
    // the result before using them.
    pid = text.left(blank).toLongLong(&ok);
    start = text.mid(blank + 1);
    return blank > 0 && ok && !start.isEmpty();
}

} // namespace

QString CToolRun::recordPath()
{
    return CGlobal::g_engineTmpDir.absoluteFilePath(kRecordFile);
}

QString CToolRun::startOf(qint64 pid)
{
    quint64 ticks = 0;
    if (!CGlobal::processStartTime(pid, ticks))
        return QString();
    const QByteArray boot = firstBytes(kBootIdFile, 64).trimmed();
    return QString::fromLatin1(boot + ' ' + QByteArray::number(ticks));
}

void CToolRun::recordStart(CRISInterface& risInterface, qint64 pid)
{
    KRT_LOG_INFO(QStringLiteral("The update-manager tool runs as process %1").arg(pid));
    const QString start = startOf(pid);
    // A failure here is only logged; isRunning then has no start to compare and goes by the
    // process id alone.
    if (start.isEmpty()
        || !CGlobal::writeFreshFile(recordPath(), QString::number(pid).toLatin1() + ' ' + start.toLatin1() + '\n',
                                    0600))
        KRT_LOG_WARN(QStringLiteral("The start of process %1 could not be recorded in %2").arg(pid).arg(recordPath()));
    if (risInterface.setInteger(RIZERED_NS, ZKBXM_PID_TAG, pid) != RC_SUCCESS)
        KRT_LOG_ERROR(
            QStringLiteral("Failed to record the update-manager tool's process %1 in %2").arg(pid).arg(ZKBXM_PID_TAG));
}

void CToolRun::clear(CRISInterface& risInterface)
{
    risInterface.setInteger(RIZERED_NS, ZKBXM_PID_TAG, 0);
    CGlobal::deleteFile(recordPath());
}

bool CToolRun::isRunning(qint64 pid)
{
    const QString start = startOf(pid);
    if (start.isEmpty())
        return false;
    qint64 recordedPid = 0;
    QString recordedStart;
    // Only a record that names this id with another start rules the process out. A missing or
    // unreadable record, or one for another id, leaves a live process counted as running.
    if (readRecord(recordedPid, recordedStart) && recordedPid == pid && recordedStart != start) {
        KRT_LOG_INFO(
            QStringLiteral("Process %1 is not the update-manager tool the deploy started: it started later").arg(pid));
        return false;
    }
    return true;
}
