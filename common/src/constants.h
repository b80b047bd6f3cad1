// Named texts of Krt: file paths, REST URIs, namespace names, JSON keys, tool
// names and options, update-result names and log banners. Most of them are part
// of what peers, installed files and external tools expect, so every value is
// exact to the byte. Code uses these names, never the texts themselves. The
// values are in constants.cpp.
#pragma once

#include <QString>
#include <QStringList>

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
// Activate command: the recorded boot time and its format, the reboot actions
// that allow a reboot (compared exactly), esxcli's reboot and maintenance-mode
// words, the console log files of both commands, and the confirmation word
// ---------------------------------------------------------------------------
extern const QString LAST_BOOT_UPTIME_TAG;
extern const QString LAST_BOOT_UPTIME_FORMAT;
// (REBOOT_ACTION_IF_NEEDED and REBOOT_ACTION_NO stand with the service mode's.)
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
// Queued update: the ownership marker of an entry, the entry commands and
// the UEFI agent (compared in any case), the management appliance's own
// spelling of its requestor, the entry document's result member, the version
// the self-component test compares with, and the members of a component's
// configuration
// ---------------------------------------------------------------------------
extern const QString QUEUE_OWNERSHIP_MARKER;
// A LastBootUptime of this (any case) records no boot time.
extern const QString LAST_BOOT_UPTIME_NONE;
// The state of an entry given up because an earlier one failed.
extern const QString QUEUE_STATE_CANCELED;
extern const QString QUEUE_COMMAND_APPLY_UPDATE;
extern const QString QUEUE_COMMAND_RESET_SERVER;
extern const QString QUEUE_COMMAND_RESET_BMC;
extern const QString QUEUE_COMMAND_HARD_POWER_CYCLE;
extern const QString QUEUE_COMMAND_WAIT;
extern const QString QUEUE_COMMAND_UNKNOWN;
extern const QString UPDATABLE_BY_UEFI;
extern const QString OPERATION_REQUESTOR_ZK_KEMBRA;
extern const QString QUEUE_RESULT_MESSAGE_ID;
extern const QString KRT_QUEUED_INSTALLED_VERSION;
extern const QString CONFIGURATION_TYPE_TAG;
extern const QString CONFIGURATION_FILE_NAME_TAG;
extern const QString CONFIGURATION_CONTENT_TAG;
extern const QString CONFIGURATION_TYPE_FILE;
extern const QString CONFIGURATION_MASK;

// ---------------------------------------------------------------------------
// Queue walk: Krt's run folder, which holds the lock of whatever walks the
// queue, stages, deploys, clears staging or changes the settings (only root
// may write it, so that no other user can take the lock), the lock's refusal,
// the set command's wait for it, and the local record of the entries' outcomes
// that could not be written (in the engine directory)
// ---------------------------------------------------------------------------
extern const QString KRT_RUN_FOLDER;
extern const QString QUEUE_WALK_REFUSED;
extern const QString QUEUE_WALK_WAITING;
// A request Installing whose deploy no longer runs (it holds the lock while it
// does).
extern const QString DEPLOY_PROCESS_GONE;
extern const QString QUEUE_OUTCOME_RECORD_FILE;
extern const QString QUEUE_OUTCOME_RECORDS_TAG;
extern const QString QUEUE_OUTCOME_ENTRY_TAG;
extern const QString QUEUE_OUTCOME_FILENAME_TAG;
extern const QString QUEUE_OUTCOME_TIME_TAG;
extern const QString QUEUE_OUTCOME_UPDATE_TAG;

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
extern const QString ZKBXMDROPTABLE;
extern const QString ZKBXMMIGRATION;
extern const QString ZKBXMDROPTABLE_DEBRANDED;
extern const QString ZKBXMMIGRATION_DEBRANDED;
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
// reads, the service states it publishes, the tool's modes, the reboot
// options a completed queued update leaves
// ---------------------------------------------------------------------------
extern const QString SERVICE_STATE_TAG;
extern const QString SELF_UPDATE_STATUS_TAG;
extern const QString ZKBXM_PID_TAG;
extern const QString SERVICE_STATE_RUNNING;
extern const QString SERVICE_STATE_STOPPED;
extern const QString SELF_UPDATE_STATUS_NONE;
extern const QString SELF_UPDATE_STATUS_IN_PROGRESS;
// Every automatic mode holds this word (any case).
extern const QString MODE_AUTO_WORD;
extern const QString MODE_AUTO_STAGE;
extern const QString MODE_AUTO_DEPLOY;
extern const QString MODE_AUTO_DEPLOY_REBOOT;
// The reboot actions a completed update leaves alone (exact case), and what
// replaces any other.
extern const QString REBOOT_ACTION_IF_NEEDED;
extern const QString REBOOT_ACTION_NO;
inline const int COMPLETED_UPDATE_REBOOT_DELAY_SECONDS = 60;
extern const QString COMPLETED_UPDATE_REBOOT_MESSAGE;

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
// The one-line product banner: the first line of the help and of the long
// form of VERSION.
extern const QString KRT_PRODUCT_BANNER;

// ---------------------------------------------------------------------------
// The small commands: the version, the self-update flag, the stored
// credentials, the key import, the server-settings status and the
// high-security offline deploy
// ---------------------------------------------------------------------------
extern const QString KRT_PRODUCT_NAME;
extern const QString KRT_PRODUCT_VERSION;
extern const QString ANSWER_YES;
extern const QString ANSWER_NO;
// The two summaries of STATUS serversettings: form 2 says "N/A", the fixed
// summary of the other security states "NA".
extern const QString STATUS_FIXED_NOT_AVAILABLE;
extern const QString SECURITY_MODE_LABEL_HIGH;
// The install set on the virtual floppy, its members and the words it is
// read by (any case).
extern const QString INSTALLSET_FILE_NAME;
extern const QString INSTALLSET_SEQUENCE;
extern const QString INSTALLSET_UPDATABLE_BY;
extern const QString INSTALLSET_COMMAND;
extern const QString INSTALLSET_FILENAME;
extern const QString INSTALLSET_EXECUTION_PARAMETERS;
extern const QString INSTALLSET_WAIT_TIME_SECONDS;
extern const QString INSTALLSET_AGENT;
extern const QString INSTALLSET_APPLY_UPDATE;
// Where the offline deploy takes the packages from (the second when the
// first is missing) and puts them.
extern const QString OFFLINE_BOOT_PACKAGES;
extern const QString OFFLINE_BOOT_SWPACKAGES;
extern const QString OFFLINE_STAGING_DIRECTORY;

// ---------------------------------------------------------------------------
// Executor factory: the root's "Verify" member, written while the deploy
// graphs are built, and its two values
// ---------------------------------------------------------------------------
extern const QString VERIFY_TAG;
extern const QString VERIFY_AUTO;
extern const QString VERIFY_NO_AUTO;

// ---------------------------------------------------------------------------
// Configuration export
// ---------------------------------------------------------------------------
extern const QString EXPORT_CONFIG_DEFAULT_FILE_NAME;
extern const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME;

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
extern const QString ZKKRTNAME;
extern const QString ZKKRTVERIFY;
extern const QString REGEX_SYSTEM_GENERATION;
extern const QString REGEX_PRODUCT_NAME;

// ---------------------------------------------------------------------------
// The program: the switches of its first argument, the settings names of its
// two modes, the offline-environment variable, the installer's markers, the
// settings backups, this build's version in the provider type, and the PCI ids
// of the supported management processor (vendor, device, subsystem vendor,
// subsystem) that the start-up looks for in the host's PCI listing
// ---------------------------------------------------------------------------
extern const QString SWITCH_SERVICE;
extern const QString SWITCH_WAIT_FOR_UPGRADE;
extern const QString SWITCH_INSTALLER;
extern const QString SWITCH_MIGRATE_DB;
extern const QString SWITCH_SILENT;
extern const QString SETTINGS_NAME_SERVICE;
extern const QString SETTINGS_NAME_ON_DEMAND;
inline const char* const OFFLINE_ENVIRONMENT_VARIABLE = "KESTREL";
extern const QString INSTALLER_LOCK_FILE;
extern const QString RECOVERY_MARKER_FILE;
extern const QString ENGINE_TMP_DIR;
extern const QString SETTINGS_BACKUP_FILE;
// The largest settings file the imports read (one holds some thirty entries).
inline const int SETTINGS_FILE_MAX_BYTES = 1048576;
extern const QString SELF_UPDATE_BACKUP_FILE;
// The live pages exported before a provider migration removes them.
extern const QString MIGRATION_EXPORT_FILE;
// Those exported before an installation's provider registration writes them afresh.
extern const QString REGISTRATION_EXPORT_FILE;
extern const QString INSTALLING_BACKUP_FILE;
extern const QString PARAM_IMPORTEVERYTHING;
// An import entry by entry, whose other settings come from the named file.
extern const QString PARAM_FALLBACKFILE;
extern const QString KRT_VERSION_DOTTED;
extern const QString KRT_VERSION_UNDERSCORED;
extern const QString LSPCI_PROGRAM;
extern const QString DMIDECODE_PROGRAM;
extern const QString VSK5_PCI_VENDOR_ID;
extern const QString VSK5_PCI_DEVICE_ID;
extern const QString VSK5_PCI_SUBSYSTEM_VENDOR_ID;
extern const QString VSK5_PCI_SUBSYSTEM_ID;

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
// The members of a message id's entry in the message registry that hold its
// text and its severity, and the severity of a message that reports no fault.
extern const QString REGISTRY_MESSAGE_TAG;
extern const QString REGISTRY_SEVERITY_TAG;
extern const QString REGISTRY_SEVERITY_OK;

extern const QString OPTIONAL_COMPONENTS_TAG;
extern const QString MODE_ONDEMAND;
extern const QString MODE_AUTODEPLOY;
extern const QString MODE_AUTODEPLOYREBOOT;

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
extern const QString SAVE_LOGS_TAG;
extern const QString STAGE_RETRY_COUNT_TAG;
extern const QString STAGE_RETRY_DELAY_TAG;
extern const QString KRT_COMP_NAME_TAG;
extern const QString SELF_UPDATE_STATUS_PENDING;
inline const int STAGE_DEFAULT_REBOOT_DELAY = 60;
extern const QString STAGE_DEFAULT_REBOOT_MESSAGE;
extern const QString STAGE_URI_HTTP;
extern const QString STAGE_URI_HTTPS;
extern const QString STAGE_URI_ISO_SUFFIX;
// The offline environment's baseline, already present.
extern const QString STAGE_OFFLINE_MOUNT_POINT;
extern const QString STAGE_PACKAGES_DIR;
extern const QString STAGE_ZK_DIR;
extern const QString STAGE_SWPACKAGES_DIR;
// The tool's inventory is not started with this much time left or less.
inline const int STAGE_MIN_TOOL_TIME_MS = 300000;
// What a refused stage returns while no update-manager tool runs.
inline const int STAGE_NOT_ALLOWED_RESULT = 14;

// ---------------------------------------------------------------------------
// Service manager and the register, start and stop commands: the service's
// pid file, the root members the commands read and write (ServiceState: the
// service-mode block), and the words they compare (without regard to case)
// ---------------------------------------------------------------------------
extern const QString SERVICE_PID_FILE;
extern const QString SERVICE_STATE_DISABLED;
extern const QString SERVICE_VERIFY_TAG;
extern const QString SERVICE_VERIFY_AUTO;
extern const QString SERVICE_MODE_ON_DEMAND_WORD;
// The ending that marks a request state still in progress.
extern const QString SERVICE_REQUEST_IN_PROGRESS_ENDING;

// ---------------------------------------------------------------------------
// Deploy command and its completion: the root and Settings members it reads
// beyond the ones above, their words and the results file
// ---------------------------------------------------------------------------
extern const QString VERIFY_NONE;
extern const QString SELF_UPDATE_STATUS_COMPLETED;
extern const QString DEPLOY_RESULTS_FILE;

// ---------------------------------------------------------------------------
// Set and export commands: the Settings members and words the setters and
// the settings file name, the key written in mixed case, the program
// version whose root page has no StagingDirectory entry, the texts the
// mode change posts, and the request states and requestors their rules
// compare (without regard to case)
// ---------------------------------------------------------------------------
extern const QString TPM_BYPASS_FLAG_TAG;
extern const QString OPTIONAL_NMX;
extern const QString OPTIONAL_SNMP;
extern const QString OPTIONAL_WBEM;
extern const QString SET_FORCE_REWRITE;
extern const QString SET_FORCE_DOWNGRADE;
extern const QString SET_FORCE_FIRMWARE;
extern const QString SET_FORCE_SOFTWARE;
extern const QString SET_FORCE_ALL;
extern const QString SET_LIST_NONE;
extern const QString SET_WORD_TRUE;
extern const QString SET_WORD_FALSE;
extern const QString SET_MODE_ON_DEMAND;
extern const QString SET_MODE_AUTO_STAGE;
extern const QString SET_MODE_AUTO_DEPLOY;
extern const QString SET_MODE_AUTO_DEPLOY_REBOOT;
extern const QString SET_MODE_AUTO_WORD;
extern const QString SET_EVENT_TO_AUTOMATIC;
extern const QString SET_EVENT_TO_ON_DEMAND;
extern const QString SET_REQUESTOR_ZK_KEMBRA;
extern const QString EXPORT_DIRECT_DEPLOY_KEY;
extern const QString EXPORT_OLD_SERVICE_VERSION;

// ---------------------------------------------------------------------------
// Verify command: the root's verification markers, the self-update state that
// leaves Krt's own package out of the staging check, and the prefix of the
// gathered logs' archive
// ---------------------------------------------------------------------------
extern const QString VERIFY_DONE;
extern const QString VERIFY_RUNNING;
extern const QString VERIFY_LOGS_PREFIX;

// ---------------------------------------------------------------------------
// Import-config-from-baseline command: the tool's settings folder among the
// baseline's packages and the settings file in it
// ---------------------------------------------------------------------------
extern const QString IMPORT_QLB_SETTINGS_FOLDER_PATTERN;
extern const QString IMPORT_QLB_SETTINGS_FILE;

// ---------------------------------------------------------------------------
// Deploy-finish command: the installer's settings backups, the staging folder
// of an earlier installation layout and the program that unlocks it
// ---------------------------------------------------------------------------
extern const QString INSTALLER_BACKUP_CONFIG_FILE;
extern const QString INSTALLER_USER_CONFIG_FILE;
extern const QString OLD_STAGING_DIRECTORY;
extern const QString CHATTR_PROGRAM;
