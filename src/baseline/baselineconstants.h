// Named texts of staging and deployment alone; those that several layers share
// are in constants.h. Every value is exact to the byte, and code uses these
// names, never the texts themselves. The values are in baselineconstants.cpp.
#pragma once

#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// Update-manager tool: the database scripts of both editions
// ---------------------------------------------------------------------------
extern const QString ZKBXMDROPTABLE;
extern const QString ZKBXMMIGRATION;
extern const QString ZKBXMDROPTABLE_DEBRANDED;
extern const QString ZKBXMMIGRATION_DEBRANDED;

// ---------------------------------------------------------------------------
// The high-security offline deploy: the members of the install set on the
// virtual floppy and the words it is read by (any case), and where the deploy
// takes the packages from (the second when the first is missing)
// ---------------------------------------------------------------------------
extern const QString INSTALLSET_SEQUENCE;
extern const QString INSTALLSET_UPDATABLE_BY;
extern const QString INSTALLSET_COMMAND;
extern const QString INSTALLSET_FILENAME;
extern const QString INSTALLSET_EXECUTION_PARAMETERS;
extern const QString INSTALLSET_WAIT_TIME_SECONDS;
extern const QString INSTALLSET_AGENT;
extern const QString INSTALLSET_APPLY_UPDATE;
extern const QString OFFLINE_BOOT_PACKAGES;
extern const QString OFFLINE_BOOT_SWPACKAGES;

// ---------------------------------------------------------------------------
// The program: the settings backup an installation leaves while it runs
// ---------------------------------------------------------------------------
extern const QString INSTALLING_BACKUP_FILE;

// ---------------------------------------------------------------------------
// Stage command: the staging layout, the selection of packages and the
// self-update package rule
// ---------------------------------------------------------------------------
// Every copy of one staging run shares this budget on CGlobal::g_timer.
inline const int STAGE_TIME_BUDGET_MS = 7200000;
// Room for the tool: twice its files and this much more.
inline const unsigned long long STAGE_TOOL_SPACE_RESERVE = 1000000000ULL;
extern const QString STAGE_ASSETS_DIR;
extern const QString STAGE_SIGNATURE_DIR;
extern const QString STAGE_DLEX_DRIVER_DIR;
extern const QString STAGE_DB_DIR;
extern const QString STAGE_BASELINE_DB;
extern const QString STAGE_REST_TOOL_CONFIG;
// The tool's files beside the required ones.
extern const QStringList STAGE_COMMON_TOOL_FILES;
// The tool's hash and signature files, in their order.
extern const QStringList STAGE_TOOL_SIGNATURE_FILES;
extern const QString STAGE_RPM_SUFFIX;
extern const QString STAGE_SCEXE_SUFFIX;
extern const QString STAGE_CONF_SUFFIX;
extern const QString STAGE_COMPSIG_PATTERN;
extern const QString STAGE_RPM_PATTERN;
extern const QString STAGE_SCEXE_PATTERN;
extern const QString STAGE_CONF_PATTERN;
extern const QString INSTALL_SET_TAG;
extern const QString INSTALL_COMPONENT_TAG;
extern const QString COMPONENT_FILENAME_TAG;
extern const QString COMPONENT_NAME_TAG;
// Software keys of the tool database that mark a self-discovery component,
// and the device classes of the firmware that counts as one.
extern const QString STAGE_SELF_DISCOVERY_KEY;
extern const QString STAGE_FIRMWARE_KEY;
extern const QStringList STAGE_FIRMWARE_DEVICE_KEYS;
// Old packages of the program, never staged (regular expressions, any case).
extern const QStringList STAGE_OLD_SELF_UPDATE_PATTERNS;
// Earlier versions of the program's package that an applicable list may name.
extern const QStringList STAGE_EARLIER_VERSION_PATTERNS;
// The program's own package: its name holds the tag, its version follows
// "krt-" up to ".linux".
extern const QString STAGE_PROGRAM_PACKAGE_TAG;
extern const QString STAGE_PROGRAM_VERSION_START;
extern const QString STAGE_PROGRAM_VERSION_END;
// The baseline's self-extracting firmware components that are staged when no
// self-discovery list is known (not for the debranded tool).
extern const QStringList STAGE_FIRMWARE_COMPONENTS;
// Packages of the baseline that are never staged.
extern const QStringList STAGE_BLOCKED_PACKAGES;

// ---------------------------------------------------------------------------
// Stage command flow: the Settings and root members it reads and writes, the
// baseline's layout on the medium, and the limits of its retries and budget
// ---------------------------------------------------------------------------
extern const QString STAGE_RETRY_DELAY_TAG;
extern const QString SELF_UPDATE_STATUS_PENDING;
inline const int STAGE_DEFAULT_REBOOT_DELAY = 60;
extern const QString STAGE_DEFAULT_REBOOT_MESSAGE;
extern const QString STAGE_URI_HTTP;
extern const QString STAGE_URI_HTTPS;
extern const QString STAGE_URI_ISO_SUFFIX;
// The offline environment's baseline, already present.
extern const QString STAGE_OFFLINE_MOUNT_POINT;
// The tool's inventory is not started with this much time left or less.
inline const int STAGE_MIN_TOOL_TIME_MS = 300000;
// What a refused stage returns while no update-manager tool runs.
inline const int STAGE_NOT_ALLOWED_RESULT = 14;

// ---------------------------------------------------------------------------
// Deploy command and its completion: the root and Settings members it reads
// beyond the shared ones, their words and the results file
// ---------------------------------------------------------------------------
extern const QString VERIFY_NONE;
extern const QString SELF_UPDATE_STATUS_COMPLETED;
extern const QString DEPLOY_RESULTS_FILE;

// ---------------------------------------------------------------------------
// Verify command: the root's verification markers, the self-update state that
// leaves Krt's own package out of the staging check, and the prefix of the
// gathered logs' archive
// ---------------------------------------------------------------------------
extern const QString VERIFY_DONE;
extern const QString VERIFY_RUNNING;
extern const QString VERIFY_LOGS_PREFIX;

// ---------------------------------------------------------------------------
// Deploy-finish command: the installer's settings backups, the staging folder
// of an earlier installation layout and the program that unlocks it
// ---------------------------------------------------------------------------
extern const QString INSTALLER_BACKUP_CONFIG_FILE;
extern const QString INSTALLER_USER_CONFIG_FILE;
extern const QString OLD_STAGING_DIRECTORY;
extern const QString CHATTR_PROGRAM;
extern const QString TOOL_WAIT_STOPPED;
