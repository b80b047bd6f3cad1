/*
 * Finds where an inserted image shows up by comparing the host's state from before the insert with
 * the state after it. mountISO takes both snapshots, of mount points and of CD-ROM devices: a
 * higher mount point count leads to a comparison by name, any other count to mountNewVirtualDrive,
 * which hands the first virtual device to mountLocally. The drive lists and counts are members
 * that each mountISO call starts afresh. mountedLocally outlives the call and tells disMount
 * whether an unmount must come before the eject.
 */
#include "cisomounter.h"

#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"

CISOMounter::CISOMounter(CRISAdapter& adapter)
    : risAdapter(adapter), driveCountBeforeMount(0), driveCountAfterMount(0), mountedLocally(false)
{}

CISOMounter::~CISOMounter() = default;

int CISOMounter::mountISO(QString isoUri, QString& mountPath, bool useSignedAction, QString deviceType)
{
    driveCountBeforeMount = 0;
    driveCountAfterMount = 0;
    // listMountPoints appends to the list it is given, so a second call on this object would
    // otherwise compare against names left by the first.
    drivesBeforeMount.clear();
    drivesAfterMount.clear();
    mountPath.clear();

    const bool listedBefore = listMountPoints(driveCountBeforeMount, drivesBeforeMount);
    KRT_LOG_INFO(QStringLiteral("driveCountBeforeMount=%1").arg(driveCountBeforeMount));
    QStringList cdromDrivesBefore;
    // Has to be read before the insert: a drive that the insert creates would otherwise be taken
    // for an old one and be sorted out in mountNewVirtualDrive.
    CGlobal::getCDROMDevicesOnLinux(cdromDrivesBefore);

    const RetCode inserted = insert(isoUri, useSignedAction, deviceType);
    if (inserted == RC_VIRTUAL_MEDIA_MAX_CONNECTIONS) {
        KRT_LOG_ERROR(QStringLiteral("Vsk Virtual Media is busy\n"));
        return RC_VIRTUAL_MEDIA_MAX_CONNECTIONS;
    }
    if (inserted != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to mount iso\n"));
        return RC_FAILURE;
    }
    KRT_LOG_INFO(QStringLiteral("Waiting 15s for the OS to detect the mounted device"));
    CGlobal::timeToWait(kDetectWaitMs);
    KRT_LOG_INFO(QStringLiteral("ISO Mounted successfully\n"));

    listMountPoints(driveCountAfterMount, drivesAfterMount);
    KRT_LOG_INFO(QStringLiteral("driveCountAfterMount=%1").arg(driveCountAfterMount));
    // The counts choose the path: with 12 mount points before, 12 after lead to the device search
    // and 13 to the comparison by name. A failed first listing leaves its count at 0, so one mount
    // point found now is enough to reach the check below.
    if (driveCountAfterMount <= driveCountBeforeMount)
        return mountNewVirtualDrive(mountPath, cdromDrivesBefore, useSignedAction, deviceType);

    // Without the listing from before the insert every mount point would
    // look new, and an unrelated folder would pass for the medium.
    if (!listedBefore) {
        KRT_LOG_ERROR(QStringLiteral("The mount points before the insert are not known, the "
                                     "medium's mount point cannot be told\n"));
        eject(useSignedAction, deviceType);
        return RC_FAILURE;
    }
    mountPath = lastNewMountPoint(drivesBeforeMount, drivesAfterMount);
    if (mountPath.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Error in getting drive letter\n"));
        return RC_FAILURE;
    }
    return RC_SUCCESS;
}

// No new mount point: the host may have made a new CD-ROM drive instead.
int CISOMounter::mountNewVirtualDrive(QString& mountPath, const QStringList& drivesBefore, bool useSignedAction,
                                      const QString& deviceType)
{
    KRT_LOG_INFO(QStringLiteral("No new mount points found, checking whether any new Virtual "
                                "DVD-ROM device is created\n"));
    QStringList newDrives;
    CGlobal::getCDROMDevicesOnLinux(newDrives);
    for (const QString& drive : drivesBefore)
        newDrives.removeAll(drive);
    if (newDrives.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("No new Virtual DVD-ROM devices are created"));
        eject(useSignedAction, deviceType);
        return RC_FAILURE;
    }
    for (const QString& drive : newDrives) {
        mountPath = drive;
        // A result of 0 marks the virtual device. The first such device decides the outcome; when
        // mounting it fails, the devices after it are not tried.
        if (CGlobal::isVMediaDevice(mountPath) == 0)
            return mountLocally(mountPath, useSignedAction, deviceType);
        KRT_LOG_INFO(QStringLiteral("Device %1 is not an Vsk virtual device\n").arg(mountPath));
    }
    return RC_FAILURE;
}

// mountPath: the device, on success the mount point.
int CISOMounter::mountLocally(QString& mountPath, bool useSignedAction, const QString& deviceType)
{
    const int mounted = CGlobal::mountNewDeviceOnLinux(mountPath);
    if (mounted != 0) {
        eject(useSignedAction, deviceType);
        return mounted;
    }
    CGlobal::timeToWait(kLocalMountWaitMs);
    listMountPoints(driveCountAfterMount, drivesAfterMount);
    if (!drivesAfterMount.contains(VMEDIA_MOUNT_POINT)) {
        KRT_LOG_INFO(QStringLiteral("Error while mounting the Vsk virtual device %1 at %2\n")
                         .arg(mountPath, VMEDIA_MOUNT_POINT));
        eject(useSignedAction, deviceType);
        return RC_FAILURE;
    }
    KRT_LOG_INFO(QStringLiteral("Mounted %1 at %2 successfully").arg(mountPath, VMEDIA_MOUNT_POINT));
    // Replaced only after the last message, which still needs the device's name.
    mountPath = VMEDIA_MOUNT_POINT;
    mountedLocally = true;
    return RC_SUCCESS;
}

RetCode CISOMounter::disMount(bool useSignedAction, QString deviceType)
{
    // The file system is released first, so that the eject does not pull the medium away from
    // under it.
    if (mountedLocally)
        CGlobal::unMountNewDeviceOnLinux(VMEDIA_MOUNT_POINT);
    return eject(useSignedAction, deviceType);
}

RetCode CISOMounter::insert(const QString& isoUri, bool useSignedAction, const QString& deviceType)
{
    return useSignedAction ? risAdapter.mountISOViaVSKUsingSignature(isoUri, deviceType)
                           : risAdapter.mountISOViaVSK(isoUri, deviceType);
}

RetCode CISOMounter::eject(bool useSignedAction, const QString& deviceType)
{
    return useSignedAction ? risAdapter.disMountISOUsingSignature(deviceType) : risAdapter.disMountISO(deviceType);
}
