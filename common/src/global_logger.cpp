// Start-up of the work directory and the global logger, and the choice of
// the log file with its rotation.
#include "global.h"

#include "logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace {

const qint64 LOG_FILE_LIMIT = 9999999;

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The name filter BASE_*.log, ignoring case as QDir's filters do.
bool isLogFileOf(const QString& name, const QString& baseName)
{
    const QString head = baseName + QLatin1Char('_');
    const QLatin1String tail(".log");
    return name.size() >= head.size() + tail.size() && name.startsWith(head, Qt::CaseInsensitive)
           && name.endsWith(tail, Qt::CaseInsensitive);
}

// What the pattern "krt[service]*_(\\d+).log" captures at its first match in
// NAME: "krt", letters of "service", "_", digits, any character but a line
// feed, "log"; as in the pattern, the digits give up their last one to that
// character when only then "log" follows. Read by hand, as the name filter
// is, so that the service's turn needs no regular expression engine.
bool findLogNumber(const QString& name, QString& digits)
{
    const QLatin1String lead("krt");
    const QString letters = QStringLiteral("service");
    const QLatin1String tail("log");
    for (int start = name.indexOf(lead); start >= 0; start = name.indexOf(lead, start + 1)) {
        int next = start + lead.size();
        while (next < name.size() && letters.contains(name.at(next)))
            ++next;
        if (name.midRef(next, 1) != QLatin1String("_"))
            continue;
        const int first = next + 1;
        int end = first;
        while (end < name.size() && isAsciiDigit(name.at(end)))
            ++end;
        for (int last = end; last > first; --last) {
            if (last < name.size() && name.at(last) != QLatin1Char('\n') && name.midRef(last + 1, 3) == tail) {
                digits = name.mid(first, last - first);
                return true;
            }
        }
    }
    return false;
}

// Numbered log files of the directory, by number; later duplicates win.
QMap<quint64, QString> numberedLogFiles(const QDir& dir, const QString& baseName)
{
    QMap<quint64, QString> files;
    const QStringList names = CGlobal::filesInFolder(dir.path(), false);
    for (const QString& name : names) {
        QString digits;
        if (!isLogFileOf(name, baseName) || !findLogNumber(name, digits))
            continue;
        bool ok = false;
        const uint number = digits.toUInt(&ok);
        if (ok)
            files.insert(number, name);
    }
    return files;
}

} // namespace

void CGlobal::setAppSettings(QString baseName)
{
    if (setTempDir(QString()))
        initializeKRTLogger(baseName);
}

void CGlobal::initializeKRTLogger(QString baseName)
{
    if (gp_logger)
        return;
    gp_logger = new CLogger(QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true, false, CLogger::FORMAT_HEADERLINE);
    if (!gp_logger->initialize()) {
        printOnConsole(QStringLiteral("ERROR :: Failed to initialize the global logger"), true);
        return;
    }
    g_gLogFilepath = getLogFileNameAndDoCleanup(g_engineTmpDir.absolutePath(), baseName);
    gp_logger->registerLogFile(g_gLogFilepath, QStringLiteral("KRT Log"));
}

// A new number starts once the newest file is full; then only the full one
// stays beside it.
QString CGlobal::getLogFileNameAndDoCleanup(QString directory, QString baseName)
{
    const QDir dir(directory);
    QString candidate = baseName + QStringLiteral("_1.log");
    if (!dir.exists())
        return dir.absoluteFilePath(candidate);

    QMap<quint64, QString> files = numberedLogFiles(dir, baseName);
    if (files.isEmpty())
        return dir.absoluteFilePath(candidate);

    candidate = files.last();
    if (QFileInfo(dir, candidate).size() > LOG_FILE_LIMIT) {
        candidate = QStringLiteral("%1_%2.log").arg(baseName).arg(files.lastKey() + 1);
        while (files.size() > 1) {
            QFile::remove(dir.absoluteFilePath(files.first()));
            files.erase(files.begin());
        }
    }
    return dir.absoluteFilePath(candidate);
}
