// The host's mount listing and what the mounter reads from it.
#include "cisomounter.h"

#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QRegularExpression>

namespace {

const int kMountPointField = 2;
const QChar kBlank = QLatin1Char(' ');
// Marks a USB mount point in the host's mount listing.
const QString USB_MOUNT_TAG = QStringLiteral("usb");

// Splits at either line-end character and drops empty parts, so the pair "\r\n" does not produce
// an empty line between two entries.
QStringList listingLines(const QByteArray& listing)
{
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]"));
    return QString::fromLocal8Bit(listing).split(lineEnd, Qt::SkipEmptyParts);
}

// The third blank-separated part (empty parts count), or empty.
QString mountPointOfLine(const QString& line)
{
    // In "/dev/sr0 on /media/cd type iso9660" part 0 is the device, part 1 the word "on" and part
    // 2 the mount point /media/cd.
    const QStringList parts = line.split(kBlank, Qt::KeepEmptyParts);
    return parts.size() > kMountPointField ? parts.at(kMountPointField) : QString();
}

} // namespace

QStringList CISOMounter::mountPointsOfListing(const QByteArray& listing)
{
    QStringList mountPoints;
    for (const QString& line : listingLines(listing)) {
        const QString mountPoint = mountPointOfLine(line);
        if (!mountPoint.isEmpty())
            mountPoints.append(mountPoint);
    }
    return mountPoints;
}

QString CISOMounter::usbMountPointsOfListing(const QByteArray& listing)
{
    QStringList mountPoints;
    for (const QString& line : listingLines(listing)) {
        // The whole line is searched, with regard to case, so the tag may stand in the device's
        // name, the mount point or the options.
        if (!line.contains(USB_MOUNT_TAG))
            continue;
        const QString mountPoint = mountPointOfLine(line);
        if (!mountPoint.isEmpty())
            mountPoints.append(mountPoint);
    }
    // floppyCandidates splits this text again at the same separator.
    return mountPoints.join(kBlank);
}

// The loop runs on after a hit, so a later one replaces it: with "/" before and "/", "/media/a",
// "/media/b" after, the result is "/media/b".
QString CISOMounter::lastNewMountPoint(const QStringList& before, const QStringList& after)
{
    QString found;
    for (const QString& mountPoint : after) {
        KRT_LOG_INFO(QStringLiteral("Checking whether %1 is there in drivesBeforeMount").arg(mountPoint));
        if (before.contains(mountPoint)) {
            KRT_LOG_INFO(QStringLiteral("It was present before mount"));
        } else {
            KRT_LOG_INFO(QStringLiteral("Found a new path"));
            found = mountPoint;
        }
    }
    return found;
}

void CISOMounter::getDriveDetails(int& count, QStringList& mountPoints)
{
    listMountPoints(count, mountPoints);
}

// Sets count back to 0 but leaves the list's old entries in place, so count equals the list's size
// only when the caller passes an empty list. When the program fails, count is 0 and the list is
// unchanged.
bool CISOMounter::listMountPoints(int& count, QStringList& mountPoints)
{
    count = 0;
    QByteArray listing;
    QByteArray unused;
    if (!CGlobal::runProcess(QString(), MOUNT_PROGRAM, QStringList(), listing, unused, kMountListingTimeoutMs)) {
        KRT_LOG_INFO(QStringLiteral("Failed to execute mount command"));
        return false;
    }
    for (const QString& mountPoint : mountPointsOfListing(listing)) {
        KRT_LOG_INFO(QStringLiteral("Inserting mountPath=%1").arg(mountPoint));
        mountPoints.append(mountPoint);
        ++count;
    }
    return true;
}
