// Attaches an image that the management processor serves as virtual media
// and finds where the host shows its content: the host's own new mount
// point, or the virtual DVD-ROM drive mounted here at the fixed mount point.
// A second family of operations finds an attached virtual floppy among the
// host's USB mount points by the files it must hold.
#pragma once

#include "retcode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class CRISAdapter;

class CISOMounter
{
public:
    explicit CISOMounter(CRISAdapter& adapter);
    ~CISOMounter();
    CISOMounter(const CISOMounter&) = delete;
    CISOMounter& operator=(const CISOMounter&) = delete;

    // 0: attached, mountPath names where the content is; 28: the management
    // processor's virtual media is busy; 1 (or the local mount's own
    // result) otherwise. useSignedAction picks the signed insert and eject.
    int mountISO(QString isoUri, QString& mountPath, bool useSignedAction, QString deviceType);
    // Unmounts the local mount point first when this mounter mounted it,
    // then ejects: the eject's result.
    RetCode disMount(bool useSignedAction, QString deviceType);
    // Appends the host's mount points; count is what was appended.
    void getDriveDetails(int& count, QStringList& mountPoints);

    // 1 when the host lists a USB mount point (path: the first holding a
    // file that matches, possibly empty), 0 when it lists none.
    static int findFloppyMountedPath(QString& path, QStringList nameFilters);
    // The host's USB mount points, separated by blanks.
    static QString getFloppyDevicePath();
    // The first of paths holding a (non-hidden) file that matches, or empty.
    static QString findCorrectFloppyMountPath(QStringList paths, QStringList nameFilters);

    // The pieces the operations above are made of.
    // Mount points of a "mount" listing: the third blank-separated part of
    // each line that has one.
    static QStringList mountPointsOfListing(const QByteArray& listing);
    // The last of after that before does not hold, or empty.
    static QString lastNewMountPoint(const QStringList& before, const QStringList& after);
    // The mount points of the listing's lines that name "usb", joined by blanks.
    static QString usbMountPointsOfListing(const QByteArray& listing);
    // The floppy lookup's candidates: the text itself, or its blank-separated parts.
    static QStringList floppyCandidates(const QString& text);

private:
    static constexpr int kMountListingTimeoutMs = 300000;
    static constexpr int kDetectWaitMs = 15000;
    static constexpr int kLocalMountWaitMs = 5000;

    // false when the listing did not complete.
    bool listMountPoints(int& count, QStringList& mountPoints);
    int mountNewVirtualDrive(QString& mountPath, const QStringList& drivesBefore, bool useSignedAction,
                             const QString& deviceType);
    int mountLocally(QString& mountPath, bool useSignedAction, const QString& deviceType);
    RetCode insert(const QString& isoUri, bool useSignedAction, const QString& deviceType);
    RetCode eject(bool useSignedAction, const QString& deviceType);

    CRISAdapter& risAdapter;
    int driveCountBeforeMount;
    int driveCountAfterMount;
    QStringList drivesBeforeMount;
    QStringList drivesAfterMount;
    bool mountedLocally;
};
