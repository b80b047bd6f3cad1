// The boot time Krt records before a reboot ("LastBootUptime") against the
// host's current one: the rule by which the activate command, the
// verification and the queue walk's reset entry all tell that the reboot
// they wait for has happened.
#pragma once

#include <QDateTime>
#include <QString>

// Whether the host booted since the boot time recorded as "yyyyMMddhhmmss":
// the record plus 5 s lies before the current boot. A record that does not
// read as such a time ("none", empty) means no boot yet, as does an unknown
// current boot time.
bool rebootedSince(const QString& recordedBootTime, const QDateTime& currentBootTime);

// Whether the boot time recorded as "yyyyMMddhhmmss" was recorded in the
// current boot: both times read, and the host has not booted since.
bool recordedInThisBoot(const QString& recordedBootTime, const QDateTime& currentBootTime);
