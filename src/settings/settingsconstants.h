// Named texts of the settings and service commands alone; those that several
// layers share are in constants.h. Every value is exact to the byte, and code
// uses these names, never the texts themselves. The values are in
// settingsconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// The small commands: the version, the self-update flag, the stored
// credentials, the key import and the server-settings status
// ---------------------------------------------------------------------------
extern const QString KRT_PRODUCT_NAME;
extern const QString KRT_PRODUCT_VERSION;
extern const QString ANSWER_YES;
extern const QString ANSWER_NO;
// The two summaries of STATUS serversettings: form 2 says "N/A", the fixed
// summary of the other security states "NA".
extern const QString STATUS_FIXED_NOT_AVAILABLE;

// ---------------------------------------------------------------------------
// Configuration export
// ---------------------------------------------------------------------------
extern const QString EXPORT_CONFIG_DEFAULT_FILE_NAME;
extern const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME;

// ---------------------------------------------------------------------------
// The program: the settings files it imports
// ---------------------------------------------------------------------------
// The largest settings file the imports read (one holds some thirty entries).
inline const int SETTINGS_FILE_MAX_BYTES = 1048576;

// ---------------------------------------------------------------------------
// Actuator bundles
// ---------------------------------------------------------------------------
extern const QString REGEX_BIOS;
extern const QString REGEX_STORAGE;
extern const QString LOCALSTORAGE_ACTUATOR_ZIP;
extern const QString BIOS_ACTUATOR_ZIP;
extern const QString BIOS_ACTUATOR_ZIP_SIG;
extern const QString LOCALSTORAGE_ACTUATOR_ZIP_SIG;

// ---------------------------------------------------------------------------
// The configure command: the floppy with the actuators' signatures, the key
// ring a check runs on, the programs it runs and the task results it writes.
// ---------------------------------------------------------------------------
extern const QString SOURCE_URI_TAG;
extern const QString SIGNATURE_FILES_DIR;
// One 40-hex primary-key fingerprint a line, "#" comments: the floppy keys
// that may sign actuators besides the compiled-in ones.
extern const QString ACTUATOR_TRUSTED_KEYS_FILE;
extern const QString CONFIGURE_WORK_SUBDIR;
extern const QString CONFIGURE_LOG_OPERATION;
extern const QString FLOPPY_MEDIA_TYPE;
extern const QString GPG_PROGRAM;
extern const QString PYTHON_PROGRAM;
extern const QString TASK_TYPE_BIOS_WORD;
extern const QString TASK_TYPE_STORAGE_WORD;
extern const QString TASK_STATE_PENDING;
extern const QString TASK_STATE_RUNNING;
extern const QString TASK_STATE_ACTIVATED;
extern const QString TASK_STATE_FAILED;

// ---------------------------------------------------------------------------
// The register, start and stop commands: the ServiceState they write (the
// service-mode block) and the words they compare (without regard to case)
// ---------------------------------------------------------------------------
extern const QString SERVICE_STATE_DISABLED;
// The ending that marks a request state still in progress.
extern const QString SERVICE_REQUEST_IN_PROGRESS_ENDING;

// ---------------------------------------------------------------------------
// Set and export commands: the Settings members and words the setters and
// the settings file name, the key written in mixed case, the program
// version whose root page has no StagingDirectory entry, the texts the
// mode change posts, and the request states and requestors their rules
// compare (without regard to case)
// ---------------------------------------------------------------------------
extern const QString SET_FORCE_REWRITE;
extern const QString SET_FORCE_DOWNGRADE;
extern const QString SET_FORCE_FIRMWARE;
extern const QString SET_FORCE_SOFTWARE;
extern const QString SET_FORCE_ALL;
extern const QString SET_LIST_NONE;
extern const QString SET_WORD_TRUE;
extern const QString SET_WORD_FALSE;
extern const QString SET_EVENT_TO_AUTOMATIC;
extern const QString SET_EVENT_TO_ON_DEMAND;
extern const QString SET_REQUESTOR_ZK_KEMBRA;
extern const QString EXPORT_DIRECT_DEPLOY_KEY;
extern const QString EXPORT_OLD_SERVICE_VERSION;

// ---------------------------------------------------------------------------
// Import-config-from-baseline command: the tool's settings folder among the
// baseline's packages and the settings file in it
// ---------------------------------------------------------------------------
extern const QString IMPORT_QLB_SETTINGS_FOLDER_PATTERN;
extern const QString IMPORT_QLB_SETTINGS_FILE;
