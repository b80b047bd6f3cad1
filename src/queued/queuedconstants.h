// Named texts of the queued-update mode alone; those that several layers share
// are in constants.h. Every value is exact to the byte, and code uses these
// names, never the texts themselves. The values are in queuedconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Update-result names (results of an entry of the update task queue)
// ---------------------------------------------------------------------------
extern const QString UpdateFailed;
extern const QString UpdateSuccess;
extern const QString UpdateSuccessOnly;
extern const QString UpdateRebootRequired;
extern const QString UpdateDeviceResetRequired;
extern const QString UpToDate;
extern const QString UpdateRepositoryUnavailable;
extern const QString UpdateNotApplicable;
extern const QString UpdateBadParameter;
extern const QString UpdateInvalidOS;
extern const QString UpdateInvalidFile;
extern const QString UpdateResetRequired;
extern const QString UpdateCancelled;
extern const QString UpdateDependencyFailure;
extern const QString UpdateInternalError;
extern const QString FWFlashTPMOverrideEnabled;

// ---------------------------------------------------------------------------
// Component installation
// ---------------------------------------------------------------------------
extern const QString validateVIBCommand;
extern const QString ZK_LOG_FILE;
extern const QString RPM_REBOOT_REQUIRED_FLAG;
extern const QString LOG_ENTRY_TAG;
extern const QString LOG_END_TAG;
extern const QString NO_LOG_TAG;

// ---------------------------------------------------------------------------
// Component installer and esxcli output parser: the host tool's command words,
// the names derived from a package, the parts of esxcli's console output that
// decide a result, and the entry kinds of a firmware rpm package
// ---------------------------------------------------------------------------
extern const QString ESXCLI;
extern const QString ESXCLI_SOFTWARE;
extern const QString ESXCLI_VIB;
extern const QString ESXCLI_INSTALL;
extern const QString ESXCLI_DEPOT_OPTION;
extern const QString VMEXE_SILENT_OPTION;
extern const QString VMEXE_FORCE_OPTION;
extern const QString SHOWN_OUTPUT_TO_FILE;
extern const QString SHOWN_OUTPUT_DISCARDED;
extern const QString ZIP_EXTENSION;
extern const QString ZIP_WORD;
extern const QString VMEXE_WORD;
extern const QString VMEXE_EXTENSION;
extern const QString LOG_WORD;
extern const QString LOG_EXTENSION;
extern const QString RPM_EXTENSION;
extern const QString VALIDATION_LOG_SUFFIX;
extern const QString COMPONENT_LOG_FOLDER;
extern const QString ESXCLI_HEADER_RESULT_COLON;
extern const QString ESXCLI_HEADER_RESULT;
extern const QString ESXCLI_HEADER_INSTALLATION_ERROR;
extern const QString ESXCLI_HEADER_DEPENDENCY_ERROR;
extern const QString ESXCLI_ATTRIBUTE_MESSAGE;
extern const QString ESXCLI_ATTRIBUTE_REBOOT_REQUIRED;
extern const QString ESXCLI_TRUE;
extern const QString ESXCLI_HOST_NOT_CHANGED;
extern const QString ESXCLI_OPERATION_FINISHED;
extern const QString ESXCLI_UPDATE_COMPLETED;
extern const QString ESXCLI_UNTRUSTED_SIGNER;
extern const QString ESXCLI_ACCEPTANCE_LEVEL;
extern const QString REGEX_EXIT_STATUS;
extern const QString RPM_LIST_PACKAGE_FILES;
extern const QString RPM_ENTRY_SETUP;
extern const QString RPM_ENTRY_DOT_SETUP;
extern const QString RPM_ENTRY_ZKSETUP;
extern const QString RPM_ENTRY_DOT_ZKSETUP;

// ---------------------------------------------------------------------------
// Activate command: the reboot actions that allow a reboot (compared exactly;
// REBOOT_ACTION_IF_NEEDED and REBOOT_ACTION_NO stand with the service mode's),
// esxcli's reboot and maintenance-mode words, the console log files of both
// commands, and the confirmation word
// ---------------------------------------------------------------------------
extern const QString REBOOT_ACTION_ALWAYS;
extern const QString REBOOT_ACTION_YES;
extern const QString ESXCLI_SYSTEM;
extern const QString ESXCLI_SHUTDOWN;
extern const QString ESXCLI_REBOOT;
extern const QString ESXCLI_DELAY_OPTION;
extern const QString ESXCLI_REASON_OPTION;
extern const QString ESXCLI_MAINTENANCE_MODE;
extern const QString ESXCLI_GET;
extern const QString MAINTENANCE_MODE_DISABLED;
extern const QString SYSTEM_REBOOT_LOG;
extern const QString MAINTENANCE_MODE_LOG;
extern const QString REBOOT_CONFIRMATION;

// ---------------------------------------------------------------------------
// Queued update: the ownership marker of an entry, the entry commands but the
// one that applies an update (compared in any case), the management
// appliance's own spelling of its requestor, the entry document's result
// member, the version the self-component test compares with, and the members
// of a component's configuration
// ---------------------------------------------------------------------------
extern const QString QUEUE_OWNERSHIP_MARKER;
// A LastBootUptime of this (any case) records no boot time.
extern const QString LAST_BOOT_UPTIME_NONE;
// The state of an entry given up because an earlier one failed.
extern const QString QUEUE_STATE_CANCELED;
extern const QString QUEUE_COMMAND_RESET_SERVER;
extern const QString QUEUE_COMMAND_RESET_BMC;
extern const QString QUEUE_COMMAND_HARD_POWER_CYCLE;
extern const QString QUEUE_COMMAND_WAIT;
extern const QString QUEUE_COMMAND_UNKNOWN;
extern const QString OPERATION_REQUESTOR_ZK_KEMBRA;
extern const QString QUEUE_RESULT_MESSAGE_ID;
extern const QString KRT_QUEUED_INSTALLED_VERSION;
extern const QString CONFIGURATION_TYPE_TAG;
extern const QString CONFIGURATION_FILE_NAME_TAG;
extern const QString CONFIGURATION_CONTENT_TAG;
extern const QString CONFIGURATION_TYPE_FILE;
extern const QString CONFIGURATION_MASK;

// ---------------------------------------------------------------------------
// Queue walk: the local record of the entries' outcomes that could not be
// written (in the engine directory)
// ---------------------------------------------------------------------------
extern const QString QUEUE_OUTCOME_RECORD_FILE;
extern const QString QUEUE_OUTCOME_RECORDS_TAG;
extern const QString QUEUE_OUTCOME_ENTRY_TAG;
extern const QString QUEUE_OUTCOME_FILENAME_TAG;
extern const QString QUEUE_OUTCOME_TIME_TAG;
extern const QString QUEUE_OUTCOME_UPDATE_TAG;
