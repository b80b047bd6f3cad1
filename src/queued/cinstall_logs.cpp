// The component update log and the per-component log files.
#include "cinstall.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

bool isDroppedControlCharacter(ushort code)
{
    // Backspace, tab, line feed, vertical tab and carriage return stay.
    return code <= 7 || code == 12 || (code >= 14 && code <= 31) || code == 127;
}

}  // namespace

bool CInstall::configureComponentLog(QString componentName)
{
    bool failed = false;
    const QString folder = QFileInfo(ZK_LOG_FILE).path();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to create directory path %1.").arg(folder));
        failed = true;
    }
    QFile log(ZK_LOG_FILE);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to open/create file %1.").arg(ZK_LOG_FILE));
        return true;
    }
    QString entry = LOG_ENTRY_TAG;
    if (componentName.endsWith(RPM_EXTENSION, Qt::CaseInsensitive))
        entry += QStringLiteral("\n\nSource:   %1\nLog Date: %2\n\n")
                     .arg(componentName,
                          QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    log.write(entry.toUtf8());
    return failed;
}

QString CInstall::getCompUpdateLog()
{
    QFile log(ZK_LOG_FILE);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return withoutControlCharacters(NO_LOG_TAG);
    return withoutControlCharacters(lastLogEntry(QString::fromUtf8(log.readAll())));
}

QString CInstall::lastLogEntry(const QString& logText)
{
    const int at = logText.lastIndexOf(LOG_ENTRY_TAG);
    return LOG_ENTRY_TAG + (at < 0 ? logText : logText.mid(at + LOG_ENTRY_TAG.size()));
}

QString CInstall::withoutControlCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isDroppedControlCharacter(c.unicode()))
            kept.append(c);
    }
    return kept;
}

int CInstall::generateComponentLogFile(QString componentName, QString text)
{
    QDir folder = CGlobal::g_engineTmpDir;
    if (!folder.cd(COMPONENT_LOG_FOLDER) && folder.mkdir(COMPONENT_LOG_FOLDER))
        folder.cd(COMPONENT_LOG_FOLDER);
    const QString name = componentLogFileName(componentName);
    const QString path = folder.filePath(name);
    // The name comes from outside: it must stay a file of this folder, and
    // what stands under it is replaced, never written through.
    if (name.contains(QLatin1Char('/')) || !CGlobal::writeFreshFile(path, text.toUtf8())) {
        KRT_LOG_WARN(QStringLiteral("Not able to open component log file [%1] to write the log").arg(path));
        return 1;
    }
    return 0;
}
