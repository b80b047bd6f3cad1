// Named texts of the host's service manager alone; those that several layers
// share are in constants.h. Every value is exact to the byte, and code uses
// these names, never the texts themselves. The values are in
// servicemanagerconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Service manager: the service's files on the host (each a folder and a file
// name, as the manager joins them), the program folder it starts the service
// in (with SWITCH_SERVICE), the host names that choose the systemd method and
// systemctl's words
// ---------------------------------------------------------------------------
extern const QString SERVICE_SOURCE_DIR;
extern const QString SERVICE_SCRIPT_NAME;
extern const QString SERVICE_UNIT_NAME;
extern const QString SERVICE_TMPFILES_NAME;
extern const QString SERVICE_TMPFILES_DIR;
extern const QString SERVICE_SYSV_DIR;
extern const QString SERVICE_SYSTEMD_SCRIPT_DIR;
extern const QString SERVICE_SYSTEMD_UNIT_DIR;
extern const QString SERVICE_RC3_DIR;
extern const QString SERVICE_RC5_DIR;
extern const QString SERVICE_RC6_DIR;
extern const QString SERVICE_START_LINK;
extern const QString SERVICE_KILL_LINK;
extern const QString SERVICE_PROGRAM_DIR;
extern const QString OS_NAME_RED_HAT;
extern const QString OS_NAME_SUSE;
extern const QString SYSTEMCTL_PROGRAM;
extern const QString SYSTEMCTL_ENABLE;
extern const QString SYSTEMCTL_DISABLE;
