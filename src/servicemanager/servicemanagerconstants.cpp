// The values of the named texts declared in servicemanagerconstants.h: one
// definition each, so a file that includes the header carries no start-up code
// for them.
#include "servicemanagerconstants.h"

// ---------------------------------------------------------------------------
// Service manager
// ---------------------------------------------------------------------------
const QString SERVICE_SOURCE_DIR = QStringLiteral("/opt/krt/scripts/");
// Sources and installed copies share this name, since copying keeps the file name.
const QString SERVICE_SCRIPT_NAME = QStringLiteral("krtd");
const QString SERVICE_UNIT_NAME = QStringLiteral("krt.service");
const QString SERVICE_TMPFILES_NAME = QStringLiteral("krt-tmpfiles.conf");
const QString SERVICE_TMPFILES_DIR = QStringLiteral("/usr/lib/tmpfiles.d/");
// Folder values must keep their closing slash: the manager appends the file name directly, as in
// "/etc/init.d/" + "krtd".
const QString SERVICE_SYSV_DIR = QStringLiteral("/etc/init.d/");
const QString SERVICE_SYSTEMD_SCRIPT_DIR = QStringLiteral("/usr/lib/systemd/scripts/");
const QString SERVICE_SYSTEMD_UNIT_DIR = QStringLiteral("/usr/lib/systemd/system/");
// The three rc folders are used only to remove links.
const QString SERVICE_RC3_DIR = QStringLiteral("/etc/rc.d/rc3.d/");
const QString SERVICE_RC5_DIR = QStringLiteral("/etc/rc.d/rc5.d/");
const QString SERVICE_RC6_DIR = QStringLiteral("/etc/rc.d/rc6.d/");
// In SysV naming, S links start a service and K links stop it, with the number giving the order.
const QString SERVICE_START_LINK = QStringLiteral("S99krtd");
const QString SERVICE_KILL_LINK = QStringLiteral("K15krtd");
const QString SERVICE_PROGRAM_DIR = QStringLiteral("/opt/krt/bin/");
// Compared with the host's whole name, ignoring case, so a longer name does not match.
const QString OS_NAME_RED_HAT = QStringLiteral("Red Hat Linux");
const QString OS_NAME_SUSE = QStringLiteral("SUSE Linux");
const QString SYSTEMCTL_PROGRAM = QStringLiteral("systemctl");
const QString SYSTEMCTL_ENABLE = QStringLiteral("enable");
const QString SYSTEMCTL_DISABLE = QStringLiteral("disable");
