// CResetRequest: the server reset the host accepted from Krt, kept in a file
// of root's in the engine directory with the boot it was asked in. A
// ResetServer entry of Krt's left InProgress is a reset still to come only
// when Krt asked for it in this boot; one that a mode without reboot, a
// stop or a refused reboot kept from being asked is carried out again.
#pragma once

#include <QDateTime>
#include <QString>

class CResetRequest
{
public:
    // The host accepted the reset asked for during BOOT (the host's boot
    // time as "LastBootUptime" holds it); a failure is logged.
    static void asked(const QString& boot);
    // Whether the recorded reset was asked for in the boot that began at
    // CURRENTBOOT: no boot has followed the recorded one. False without a
    // readable record or a known current boot.
    static bool askedThisBoot(const QDateTime& currentBoot);

    static QString path();
};
