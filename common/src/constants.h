// Named texts that several layers of Krt share: file paths, REST URIs,
// namespace names, JSON keys, tool names and options. Most of them are part of
// what peers, installed files and external tools expect, so every value is
// exact to the byte. Code uses these names, never the texts themselves. The
// values are in constants.cpp. A text that one layer alone uses is declared in
// that layer's own header (restconstants.h, queuedconstants.h and the like).
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
extern const QString AESKEY_FILE;
extern const QString KRT_INSTALL_PATH;
extern const QString REPLACINGSTRING;
extern const QString REGEX_URI_CHECK;
// Files of outside data (reports, tool output, baseline files, archives) are
// read in pieces of this size, and one that is kept whole in memory may hold
// at most the limit.
inline const int READ_PIECE_BYTES = 64 * 1024;
inline const int OUTSIDE_FILE_LIMIT = 16 * 1024 * 1024;

// ---------------------------------------------------------------------------
// State database: each program version keeps its own database file in a
// folder named after the version, dots replaced by underscores
// ---------------------------------------------------------------------------
extern const QString DATABASE_VERSION;
extern const QString DATABASE_FILE_NAME;

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
extern const QString RIZERED_NS;
extern const QString RIZERED_SETTINGS_NS;
extern const QString RIZERED_DEPLOY_RESULTS_NS;
extern const QString RIZERED_SYSTEM_INVENTORY_NS;
extern const QString OS_SETTINGS_NS;
extern const QString OS_KMBTASKSETTINGS_NS;
extern const QString RIZERED_TASKSETTINGS_NS;
extern const QString VSK_TASK_QUEUE;
extern const QString EXPANDED_VSK_TASK_QUEUE_QUERY;
extern const QString STAGING_DIRECTORY_NAME;
extern const QString REST_ZKGOOEY;
extern const QString REST_OUTDIR;
extern const QString RIZERED_URI_END_LEGACY;
extern const QString OS_SETTINGS_URI_END_LEGACY;
extern const QString LINKS_TAG;
extern const QString MEMBER_TAG;
extern const QString MEMBERS_TAG;
extern const QString TYPE_TAG;
extern const QString FIRMWARE_TAG;
extern const QString CURRENT_TAG;
extern const QString VERSIONSTRING_TAG;
extern const QString PRESENT_AND_ENABLED;
extern const QString ODATA_ID;
extern const QString ODATA_TYPE;
extern const QString REGEX_VSK_VERSION;

// ---------------------------------------------------------------------------
// Redfish operation words: the library transport's own gooey word (REST_ZKGOOEY
// above is the adapter's, and the two are kept apart on purpose)
// ---------------------------------------------------------------------------
extern const QString RESTGOOEY;

// ---------------------------------------------------------------------------
// REST adapter and its in-house Redfish client: the security state of a
// production server
// ---------------------------------------------------------------------------
extern const QString SECURITY_STATE_PRODUCTION;

// ---------------------------------------------------------------------------
// Virtual media as the REST tool inserts and ejects it: the DVD's media type
// ---------------------------------------------------------------------------
extern const QString MEDIA_TYPE_DVD;

// ---------------------------------------------------------------------------
// Namespace records and pages: the page members that the validity rules, the
// initial writes and the management-processor queries name, and the words the
// rules accept
// ---------------------------------------------------------------------------
extern const QString MODE_TAG;
extern const QString POLLING_INTERVAL_TAG;
extern const QString STAGING_DIRECTORY_TAG;
extern const QString OPERATION_REQUESTOR_TAG;
extern const QString SERVICE_VERSION_TAG;
extern const QString URI_BASELINE_TAG;
extern const QString REQUEST_STATUS_TAG;
extern const QString OPERATION_MODE_TAG;
extern const QString REBOOT_OPTIONS_TAG;
extern const QString REBOOT_DELAY_TAG;
extern const QString REBOOT_MESSAGE_TAG;
extern const QString REBOOT_ACTION_TAG;
extern const QString REBOOT_ALLOWED_TAG;
extern const QString TASK_SETTINGS_TAG;
extern const QString PROPERTIES_TAG;
extern const QString BASELINE_SETTINGS_TAG;
extern const QString PROGRAM_NAME_TAG;
extern const QString ORDER_TAG;
extern const QString TASK_RESULTS_TAG;
extern const QString TASK_STATE_TAG;
extern const QString DATETIME_TAG;
extern const QString OPERATION_REQUESTOR_KEMBRA;
extern const QString OPERATION_REQUESTOR_OS_ADMINISTRATOR;
extern const QString OPERATION_REQUESTOR_HUBLANE;
extern const QString TASK_TYPE_BIOS;
extern const QString TASK_TYPE_STORAGE;

// ---------------------------------------------------------------------------
// Namespace cache and update-mode decision: the page members they read and
// write and the words they compare (without regard to case). The update task
// queue's reader: the members of a queue task and of a repository component
// as the management processor names them (QUEUE_TASK_, REPO_COMPONENT_), the
// keys of the flat records it builds from them (QUEUE_RECORD_; the task's
// "Filename", "CurrentTime", "StartAfter" and "Expire" keep their source
// spelling, and the criticality key is spelled "citicality"), and the words
// of task states, activations, criticalities and agents
// ---------------------------------------------------------------------------
// The standard count of a collection's "Members" list.
extern const QString MEMBERS_COUNT_TAG;
extern const QString ENABLE_VSK_QUEUED_UPDATES_TAG;
extern const QString BASELINE_URI_TAG;
extern const QString MESSAGE_ID_TAG;
extern const QString INSTALL_STATE_TAG;
extern const QString STATE_TAG;
extern const QString REQUEST_STATE_UNINITIALIZED;
extern const QString REQUEST_STATE_INSTALLED_PENDING_REBOOT;
extern const QString BASELINE_URI_NONE;

extern const QString QUEUE_TASK_NAME;
extern const QString QUEUE_TASK_FILENAME;
extern const QString QUEUE_TASK_STATE;
extern const QString QUEUE_TASK_UPDATABLE_BY;
extern const QString QUEUE_TASK_COMMAND;
extern const QString QUEUE_TASK_RESULT_LOG;
extern const QString QUEUE_TASK_RESULT;
extern const QString REPO_COMPONENT_FILENAME;
extern const QString REPO_COMPONENT_VERSION;
extern const QString REPO_COMPONENT_ACTIVATES;
extern const QString REPO_COMPONENT_CRITICALITY;

extern const QString QUEUE_RECORD_NAME;
extern const QString QUEUE_RECORD_TASK_FILENAME;
extern const QString QUEUE_RECORD_STATE;
extern const QString QUEUE_RECORD_UPDATABLE_BY;
extern const QString QUEUE_RECORD_COMMAND;
extern const QString QUEUE_RECORD_RESULT_LOG;
extern const QString QUEUE_RECORD_RESULT;
extern const QString QUEUE_RECORD_START_AFTER;
extern const QString QUEUE_RECORD_EXPIRE;
extern const QString QUEUE_RECORD_COMPONENT;
extern const QString QUEUE_RECORD_WAIT_TIME_SECONDS;
extern const QString QUEUE_RECORD_COMPONENT_FILENAME;
extern const QString QUEUE_RECORD_VERSION;
extern const QString QUEUE_RECORD_EXECUTION_PARAMETERS;
extern const QString QUEUE_RECORD_CONFIGURATION;

extern const QString QUEUE_STATE_PENDING;
extern const QString QUEUE_STATE_IN_PROGRESS;
extern const QString QUEUE_STATE_COMPLETE;
extern const QString QUEUE_STATE_EXPIRED;
extern const QString QUEUE_STATE_EXCEPTION;
extern const QString ACTIVATES_IMMEDIATELY;
// A component's agents as the processor names them, and as Krt records them.
extern const QString UPDATABLE_BY_BMC;
extern const QString UPDATABLE_BY_RUNTIME_AGENT;
extern const QString UPDATABLE_BY_KRT;

// ---------------------------------------------------------------------------
// Synchronisation with the appliance: the members of its request page (root
// and "InstallState") and of the tool's Settings that the copy, the schedule
// and the state reports read and write, the request states, install types,
// operation modes and schedule options they compare (without regard to
// case), and the schedule states' names and published statuses
// ---------------------------------------------------------------------------
extern const QString APPLIANCE_URI_TAG;
extern const QString FORCE_INSTALL_TAG;
extern const QString INSTALL_TYPE_TAG;
extern const QString ADDITIONAL_MESSAGE_IDS_TAG;
extern const QString INSTALL_OR_STAGE_MODE_TAG;
extern const QString URI_BASELINE_VERSION_TAG;
extern const QString IGNORE_WARNINGS_TAG;
extern const QString INSTALLATION_OPTIONS_TAG;
extern const QString OPTION_REWRITE_TAG;
extern const QString OPTION_DOWNGRADE_TAG;
extern const QString OPTION_FIRMWARE_ONLY_TAG;
extern const QString OPTION_SOFTWARE_ONLY_TAG;
extern const QString WAIT_TIME_IN_SECONDS_TAG;
extern const QString SCHEDULE_TAG;
extern const QString SCHEDULE_STATUS_TAG;
extern const QString IS_SELF_UPDATE_TAG;

extern const QString REQUEST_STATE_IDLE;
extern const QString REQUEST_STATE_PENDING;
extern const QString REQUEST_STATE_STAGING;
extern const QString REQUEST_STATE_STAGED;
extern const QString REQUEST_STATE_STAGE_FAILED;
extern const QString REQUEST_STATE_INSTALLING;
extern const QString REQUEST_STATE_INSTALL_FAILED;
extern const QString REQUEST_STATE_ACTIVATING;
extern const QString REQUEST_STATE_ACTIVATED;
// The tool's spelling of a failed activation (the appliance's is
// REQUEST_STATE_ACTIVATION_FAILED).
extern const QString REQUEST_STATE_ACTIVATE_FAILED;
extern const QString REQUEST_STATE_SCHEDULE_FAILED;
extern const QString REQUEST_STATE_SCHEDULED;
extern const QString OPERATION_MODE_ONLINE;
extern const QString OPERATION_MODE_OFFLINE;
extern const QString SCHEDULE_OPTION_IMMEDIATELY;
extern const QString SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME;

extern const QString SCHEDULE_STATUS_WAITING;
extern const QString SCHEDULE_STATUS_MISSED;
extern const QString SCHEDULE_STATUS_IN_PROGRESS;

// ---------------------------------------------------------------------------
// Activate command: the recorded boot time and its format
// ---------------------------------------------------------------------------
extern const QString LAST_BOOT_UPTIME_TAG;
extern const QString LAST_BOOT_UPTIME_FORMAT;

// ---------------------------------------------------------------------------
// Queued update: the entry command that applies an update and the UEFI agent
// (compared in any case)
// ---------------------------------------------------------------------------
extern const QString QUEUE_COMMAND_APPLY_UPDATE;
extern const QString UPDATABLE_BY_UEFI;

// ---------------------------------------------------------------------------
// Queue walk: Krt's run folder, which holds the lock of whatever walks the
// queue, stages, deploys, clears staging or changes the settings (only root
// may write it, so that no other user can take the lock), and the lock's
// refusal
// ---------------------------------------------------------------------------
extern const QString KRT_RUN_FOLDER;
extern const QString QUEUE_WALK_REFUSED;
// A request Installing whose deploy no longer runs (it holds the lock while it
// does).
extern const QString DEPLOY_PROCESS_GONE;

// ---------------------------------------------------------------------------
// Shell redirection
// ---------------------------------------------------------------------------
extern const QString REDIRECT_STANDARD_OUT;

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
extern const QString BXM;
extern const QString QPI;
extern const QString GREP_SIGNATURE;

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
extern const QString ZKBXMBINARY;
extern const QString ZKBXMBINARY_DEBRANDED;
extern const QString GATHERLOGS_SCRIPT;
extern const QString ZKONCFGNAME;
extern const QString ZKONCFGDLLNAME;
extern const QString ZKBXMBUILDFILENAME;

// ---------------------------------------------------------------------------
// Update-manager tool adapter: the tool's further files and folders, its log
// directory and install-details report by edition, the database side files it
// leaves, the lines of its input file, the Settings members that shape a run
// (the root's OperationRequestor is OPERATION_REQUESTOR_TAG), and the
// node-status words of its exit codes
// ---------------------------------------------------------------------------
extern const QString ZKBXM_X64_DIR;
extern const QString ZKBXM_REST_DIR;
extern const QString ZKBXM_SERVICE;
extern const QString ZKBXM_SERVICE_DEBRANDED;
extern const QString ZKBXM_REST_TOOL;
extern const QString ZKBXM_REST_LIBRARY;
extern const QString ZKBXM_REST_CONFIG;
extern const QString ZKBXM_BUNDLE_XML_PATTERN;

extern const QString ZKBXM_OPERATION_STAGE;
extern const QString ZKBXM_OPERATION_DEPLOY;

// ---------------------------------------------------------------------------
// Update-manager reports and deploy results: the members of the inventory
// entries and of the system-inventory and deploy-results records, and the
// words they carry
// ---------------------------------------------------------------------------
extern const QString BXM_NOT_INSTALLED;

// The system inventory's members and the Settings flag; the status report
// reads them by these names too.
extern const QString INVENTORY_IS_INSTALLER_SUCCESS;
extern const QString INVENTORY_NODE_STATUS;
extern const QString INVENTORY_HAS_FAILED_DEPENDENCIES;
extern const QString INVENTORY_HAS_OMITTED_COMPONENTS;
extern const QString INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY;
extern const QString INVENTORY_COMPONENT_COUNT;
extern const QString INVENTORY_SOFTWARE_COUNT;
extern const QString INVENTORY_FIRMWARE_COUNT;
extern const QString INVENTORY_COMPONENTS;
extern const QString INVENTORY_FAILED_DEPENDENCY_COMPONENTS;
extern const QString INVENTORY_FILE_NAME;
extern const QString INVENTORY_NAME;
extern const QString INVENTORY_TYPE;
extern const QString INVENTORY_DEPLOYMENT_RESULT;
extern const QString INVENTORY_INSTALLED_VERSION;
extern const QString INVENTORY_PREVIOUS_VERSION;
extern const QString INVENTORY_VERSION_IN_BASELINE;
extern const QString INVENTORY_REBOOT_REQUIRED;
extern const QString INVENTORY_FAILED_DEPENDENCY_REASON;
extern const QString DIRECT_DEPLOY_TAG;
// A display name holding this (any case) is Krt's own package.
extern const QString BXM_KRT_PACKAGE_NAME_TAG;

// ---------------------------------------------------------------------------
// Virtual media on the host: the host's mount program and the folder where Krt
// mounts a virtual DVD-ROM drive itself
// ---------------------------------------------------------------------------
extern const QString MOUNT_PROGRAM;
extern const QString VMEDIA_MOUNT_POINT;

// ---------------------------------------------------------------------------
// Log gathering: the tool's debug-log folder and the log archive folder below
// the engine temporary directory
// ---------------------------------------------------------------------------
extern const QString GATHERLOGS_DEBUGLOG_SUBDIR;
extern const QString GATHERLOGS_ARCHIVE_DIR;

// ---------------------------------------------------------------------------
// Service mode and the automatic cycle: the root members the polling step
// reads, the service states and the tool's modes it compares, and the reboot
// actions a completed queued update leaves alone
// ---------------------------------------------------------------------------
extern const QString SERVICE_STATE_TAG;
extern const QString SELF_UPDATE_STATUS_TAG;
extern const QString ZKBXM_PID_TAG;
extern const QString SERVICE_STATE_STOPPED;
extern const QString SELF_UPDATE_STATUS_IN_PROGRESS;
// Every automatic mode holds this word (any case).
extern const QString MODE_AUTO_WORD;
// The reboot actions a completed update leaves alone (exact case).
extern const QString REBOOT_ACTION_IF_NEEDED;
extern const QString REBOOT_ACTION_NO;

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
// The one-line product banner: the first line of the help and of the long
// form of VERSION.
extern const QString KRT_PRODUCT_BANNER;

// ---------------------------------------------------------------------------
// The high-security offline deploy: the install set's file on the virtual
// floppy and the staging folder it puts the packages in
// ---------------------------------------------------------------------------
extern const QString INSTALLSET_FILE_NAME;
extern const QString OFFLINE_STAGING_DIRECTORY;

// ---------------------------------------------------------------------------
// Executor factory: the root's "Verify" member, written while the deploy
// graphs are built, and its automatic value
// ---------------------------------------------------------------------------
extern const QString VERIFY_TAG;
extern const QString VERIFY_AUTO;

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
extern const QString ZKKRTNAME;
extern const QString ZKKRTVERIFY;

// ---------------------------------------------------------------------------
// The program: the switches of its first argument that other layers read too,
// the settings name of the service mode, the recovery marker, and the import
// whose other settings come from a file
// ---------------------------------------------------------------------------
extern const QString SWITCH_SERVICE;
extern const QString SWITCH_INSTALLER;
extern const QString SETTINGS_NAME_SERVICE;
extern const QString RECOVERY_MARKER_FILE;
// An import entry by entry, whose other settings come from the named file.
extern const QString PARAM_FALLBACKFILE;

// ---------------------------------------------------------------------------
// Status report and the queued-mode status command: the report's labels
// (REPORT_LABEL_, also the member names of its content) and words, the page
// members it reads beyond the synchronisation's and the mode words it compares
// (without regard to case)
// ---------------------------------------------------------------------------
extern const QString REPORT_LABEL_UPDATE_MANAGER_URL;
extern const QString REPORT_LABEL_DEPLOY_TYPE;
extern const QString REPORT_LABEL_TASK_STATUS;
extern const QString REPORT_LABEL_BASELINE_URI;
extern const QString REPORT_LABEL_FORCE_DEPLOY;
extern const QString REPORT_LABEL_SECURITY_MODE;
extern const QString REPORT_YES;
extern const QString REPORT_NO;
extern const QString REPORT_NOT_AVAILABLE;

extern const QString OPTIONAL_COMPONENTS_TAG;
extern const QString MODE_ONDEMAND;
extern const QString MODE_AUTODEPLOY;
extern const QString MODE_AUTODEPLOYREBOOT;

// ---------------------------------------------------------------------------
// The configure command: the floppy with the actuators' signatures, the key
// ring a check runs on, the programs it runs and the task results it writes.
// ---------------------------------------------------------------------------
extern const QString CONFIGURE_ID_SUCCESS;
extern const QString CONFIGURE_ID_INVALID_SCRIPT;
extern const QString CONFIGURE_ID_BLOB_READ_FAILED;
extern const QString CONFIGURE_ID_SIGNATURE_FAILED;
extern const QString CONFIGURE_ID_UNABLE_TO_RUN;
extern const QString CONFIGURE_ID_INCORRECT_EXIT_CODE;

// ---------------------------------------------------------------------------
// Command line: the members of a command's record, the names of the parameters
// the rules record and the SET keys. Keys are kept upper-case; a line is
// upper-cased before it is looked up.
// ---------------------------------------------------------------------------
extern const QString COMMAND_NAME_TAG;
extern const QString COMMAND_INDEX_TAG;
extern const QString COMMAND_PARAMETERS_TAG;
extern const QString COMMAND_PARAMETER_TAG;
extern const QString PARAMETER_NAME_TAG;
extern const QString PARAMETER_VALUE_TAG;
extern const QString PARAMETER_INDEX_TAG;

// Parameter names as the rules record them, and the words they look for.
extern const QString PARAM_SERVERSETTINGS;
extern const QString PARAM_NOAUTOVERIFY;
extern const QString PARAM_OFFLINEHIGHSECURITY;
extern const QString PARAM_FORCE;
extern const QString PARAM_FILENAME;
extern const QString PARAM_KRTRETURNCODE;
extern const QString PARAM_STAGE;
extern const QString PARAM_VERSION_SHORT;
extern const QString CONFIGURE_OPTION_BIOS;
extern const QString CONFIGURE_OPTION_LOCALSTORAGE;

// SET keys, user and internal; the internal ones are taken only from configuration
// files.
// VSKUSERNAME and VSKPASSWORD are also the credential parameters of most commands.
extern const QString SETKEY_POLLINGINTERVALINMINUTES;
extern const QString SETKEY_MODE;
extern const QString SETKEY_STAGINGDIRECTORY;
extern const QString SETKEY_FORCE;
extern const QString SETKEY_IGNOREWARNINGS;
extern const QString SETKEY_OPTIONALCOMPONENTS;
extern const QString SETKEY_ACTION;
extern const QString SETKEY_REBOOTMESSAGE;
extern const QString SETKEY_REBOOTDELAY;
extern const QString SETKEY_BASELINEURI;
extern const QString SETKEY_SAVELOGS;
extern const QString SETKEY_STAGERETRYCOUNT;
extern const QString SETKEY_TPMBYPASSFLAG;
extern const QString SETKEY_OPERATIONREQUESTOR;
extern const QString SETKEY_ISSELFUPDATE;
extern const QString SETKEY_SELFUPDATESTATUS;
extern const QString SETKEY_KRTCOMPNAME;
extern const QString SETKEY_ZKBXMPID;
extern const QString SETKEY_REQUESTSTATUS;
extern const QString SETKEY_BASELINEVERSION;
extern const QString SETKEY_INSTALLSTAGEOCCURREDMODE;
extern const QString SETKEY_VERIFY;
extern const QString SETKEY_REBOOTALLOWED;
extern const QString SETKEY_ENABLEVSKQUEUEDUPDATES;
extern const QString SETKEY_VSKUSERNAME;
extern const QString SETKEY_VSKPASSWORD;

// ---------------------------------------------------------------------------
// Stage command flow: the Settings and root members it reads and writes, and
// the baseline's layout on the medium
// ---------------------------------------------------------------------------
extern const QString SAVE_LOGS_TAG;
extern const QString STAGE_RETRY_COUNT_TAG;
extern const QString KRT_COMP_NAME_TAG;
extern const QString STAGE_PACKAGES_DIR;
extern const QString STAGE_ZK_DIR;
extern const QString STAGE_SWPACKAGES_DIR;

// ---------------------------------------------------------------------------
// Service manager and the register, start and stop commands: the service's
// pid file and the mode word the commands compare (without regard to case)
// ---------------------------------------------------------------------------
extern const QString SERVICE_PID_FILE;
extern const QString SERVICE_MODE_ON_DEMAND_WORD;

// ---------------------------------------------------------------------------
// Set and export commands: the Settings member of the TPM bypass flag
// ---------------------------------------------------------------------------
extern const QString TPM_BYPASS_FLAG_TAG;
