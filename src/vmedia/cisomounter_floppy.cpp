// Finding an attached virtual floppy among the host's USB mount points.
#include "cisomounter.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>

// The listing is read straight from the program: no shell and no capture
// file that two lookups at the same time would share.
QString CISOMounter::getFloppyDevicePath()
{
    KRT_LOG_INFO(QStringLiteral("Determining the mounted floppy device location"));
    QByteArray listing;
    if (!CGlobal::runProcess(QString(), MOUNT_PROGRAM, QStringList(), listing, kMountListingTimeoutMs)) {
        KRT_LOG_ERROR(QStringLiteral("Mount Command error, the floppy device path could not be "
                                     "found. Configure Staging will fail."));
        return QString();
    }
    return usbMountPointsOfListing(listing);
}

QStringList CISOMounter::floppyCandidates(const QString& text)
{
    const QChar blank = QLatin1Char(' ');
    if (!text.contains(blank))
        return QStringList(text);
    return text.split(blank, Qt::KeepEmptyParts);
}

int CISOMounter::findFloppyMountedPath(QString& path, QStringList nameFilters)
{
    path = getFloppyDevicePath().trimmed();
    if (path.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("No mount points available for usb"));
        return 0;
    }
    KRT_LOG_INFO(QStringLiteral("Available mount points for usb are %1").arg(path));
    path = findCorrectFloppyMountPath(floppyCandidates(path), nameFilters);
    return 1;
}

QString CISOMounter::findCorrectFloppyMountPath(QStringList paths, QStringList nameFilters)
{
    for (const QString& path : paths) {
        if (!QDir(path).entryList(nameFilters, QDir::Files).isEmpty())
            return path;
    }
    return QString();
}
