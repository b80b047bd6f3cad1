// The component update log and the per-component log files.
#include "cinstall.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "queuedconstants.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// The last SIZE bytes, less the rest of a character cut at the front.
void keepEnd(QByteArray& bytes, int size)
{
    int cut = bytes.size() - size;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80)
        ++cut;
    bytes.remove(0, cut);
}

// The log from its last banner on: the log keeps every earlier
// installation's entries, and only the last one is wanted.
QByteArray fromLastBanner(QIODevice& log, const QByteArray& banner)
{
    QByteArray kept;
    for (QByteArray piece = log.read(READ_PIECE_BYTES); !piece.isEmpty(); piece = log.read(READ_PIECE_BYTES)) {
        // A banner may start in the previous piece; one already kept is at 0.
        const int from = std::max(1, kept.size() - banner.size() + 1);
        kept += piece;
        int last = 0;
        for (int at = kept.indexOf(banner, from); at >= 0; at = kept.indexOf(banner, at + 1))
            last = at;
        if (last > 0)
            kept.remove(0, last);
        if (kept.size() > OUTSIDE_FILE_LIMIT)
            keepEnd(kept, OUTSIDE_FILE_LIMIT);
    }
    return kept;
}

bool isDroppedControlCharacter(ushort code)
{
    // Backspace, tab, line feed, vertical tab and carriage return stay.
    return code <= 7 || code == 12 || (code >= 14 && code <= 31) || code == 127;
}

} // namespace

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
        entry +=
            QStringLiteral("\n\nSource:   %1\nLog Date: %2\n\n")
                .arg(componentName, QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    log.write(entry.toUtf8());
    return failed;
}

QString CInstall::getCompUpdateLog()
{
    QFile log(ZK_LOG_FILE);
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return withoutControlCharacters(NO_LOG_TAG);
    return withoutControlCharacters(lastLogEntry(log));
}

QString CInstall::lastLogEntry(QIODevice& log)
{
    const QByteArray banner = LOG_ENTRY_TAG.toUtf8();
    QByteArray entry = fromLastBanner(log, banner);
    if (entry.startsWith(banner))
        entry.remove(0, banner.size());
    return LOG_ENTRY_TAG + QString::fromUtf8(entry);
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
