// Start-up of the work directory and the global logger, and the choice of
// the log file with its rotation.
#include "global.h"

#include "logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {

const qint64 LOG_FILE_LIMIT = 9999999;

// Numbered log files of the directory, by number; later duplicates win.
QMap<quint64, QString> numberedLogFiles(const QDir& dir, const QString& baseName)
{
    static const QRegularExpression numbered(QStringLiteral("krt[service]*_(\\d+).log"));
    QMap<quint64, QString> files;
    const QStringList names =
        dir.entryList(QStringList(baseName + QStringLiteral("_*.log")), QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const uint number = match.captured(1).toUInt(&ok);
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
