// The values of the named texts declared in constants.h: one definition each,
// so a file that includes the header carries no start-up code for them.
#include "constants.h"

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
const QString AESKEY_FILE = QStringLiteral("//krt_aes");
const QString KRT_INSTALL_PATH = QStringLiteral("/opt/krt/");
const QString REPLACINGSTRING = QStringLiteral("<********>");
const QString REGEX_URI_CHECK = QStringLiteral("htt[ps]+://.*:.*@.*");

// ---------------------------------------------------------------------------
// State database
// ---------------------------------------------------------------------------
const QString DATABASE_VERSION = QStringLiteral("2.3.6.0");
const QString DATABASE_FILE_NAME = QStringLiteral("krt.pdb");

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
const QString RIZERED_NS = QStringLiteral("ZKKRT");
const QString RIZERED_SETTINGS_NS = QStringLiteral("Settings");
const QString RIZERED_DEPLOY_RESULTS_NS = QStringLiteral("DeployResults");
const QString RIZERED_SYSTEM_INVENTORY_NS = QStringLiteral("SystemInventory");
const QString OS_SETTINGS_NS = QStringLiteral("ZkServerSettings");
const QString OS_KMBTASKSETTINGS_NS = QStringLiteral("kmbtasksettings");
const QString RIZERED_TASKSETTINGS_NS = QStringLiteral("tasksettings");
const QString VSK_TASK_QUEUE = QStringLiteral("updatetaskqueue");
const QString EXPANDED_VSK_TASK_QUEUE_QUERY = QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.");
const QString STAGING_DIRECTORY_NAME = QStringLiteral("stagingdirectory");
const QString REST_ZKGOOEY = QStringLiteral("zkgooey");
const QString REST_OUTDIR = QStringLiteral("--outdir");
const QString RIZERED_URI_END_LEGACY = QStringLiteral("/zkkrt");
const QString OS_SETTINGS_URI_END_LEGACY = QStringLiteral("/zkserversettings");
const QString LINKS_TAG = QStringLiteral("links");
const QString MEMBER_TAG = QStringLiteral("Member");
const QString MEMBERS_TAG = QStringLiteral("Members");
const QString TYPE_TAG = QStringLiteral("Type");
const QString FIRMWARE_TAG = QStringLiteral("Firmware");
const QString CURRENT_TAG = QStringLiteral("Current");
const QString VERSIONSTRING_TAG = QStringLiteral("VersionString");
const QString PRESENT_AND_ENABLED = QStringLiteral("PresentEnabled");
const QString ODATA_ID = QStringLiteral("@odata.id");
const QString ODATA_TYPE = QStringLiteral("@odata.type");
const QString REGEX_VSK_VERSION = QStringLiteral(R"(Vsk ([45]) v([0-9]+\.[0-9][0-9]))");

// ---------------------------------------------------------------------------
// Redfish operation words
// ---------------------------------------------------------------------------
const QString RESTGOOEY = QStringLiteral("zkgooey");

// ---------------------------------------------------------------------------
// REST adapter and its in-house Redfish client
// ---------------------------------------------------------------------------
const QString SECURITY_STATE_PRODUCTION = QStringLiteral("Production");

// ---------------------------------------------------------------------------
// Virtual media as the REST tool inserts and ejects it
// ---------------------------------------------------------------------------
const QString MEDIA_TYPE_DVD = QStringLiteral("DVD");

// ---------------------------------------------------------------------------
// Namespace records and pages
// ---------------------------------------------------------------------------
const QString MODE_TAG = QStringLiteral("Mode");
const QString POLLING_INTERVAL_TAG = QStringLiteral("PollingIntervalInMinutes");
const QString STAGING_DIRECTORY_TAG = QStringLiteral("StagingDirectory");
const QString OPERATION_REQUESTOR_TAG = QStringLiteral("OperationRequestor");
const QString SERVICE_VERSION_TAG = QStringLiteral("ServiceVersion");
const QString URI_BASELINE_TAG = QStringLiteral("UriBaseline");
const QString REQUEST_STATUS_TAG = QStringLiteral("RequestStatus");
const QString OPERATION_MODE_TAG = QStringLiteral("OperationMode");
const QString REBOOT_OPTIONS_TAG = QStringLiteral("RebootOptions");
const QString REBOOT_DELAY_TAG = QStringLiteral("DelaySeconds");
const QString REBOOT_MESSAGE_TAG = QStringLiteral("RebootMessage");
const QString REBOOT_ACTION_TAG = QStringLiteral("Action");
const QString REBOOT_ALLOWED_TAG = QStringLiteral("RebootAllowed");
const QString TASK_SETTINGS_TAG = QStringLiteral("TaskSettings");
const QString PROPERTIES_TAG = QStringLiteral("Properties");
const QString BASELINE_SETTINGS_TAG = QStringLiteral("BaselineSettings");
const QString PROGRAM_NAME_TAG = QStringLiteral("ProgramName");
const QString ORDER_TAG = QStringLiteral("Order");
const QString TASK_RESULTS_TAG = QStringLiteral("TaskResults");
const QString TASK_STATE_TAG = QStringLiteral("TaskState");
const QString DATETIME_TAG = QStringLiteral("DateTime");
const QString OPERATION_REQUESTOR_KEMBRA = QStringLiteral("ZKKembra");
const QString OPERATION_REQUESTOR_OS_ADMINISTRATOR = QStringLiteral("OS Administrator");
const QString OPERATION_REQUESTOR_HUBLANE = QStringLiteral("Vsk Hublane");
const QString TASK_TYPE_BIOS = QStringLiteral("bios");
const QString TASK_TYPE_STORAGE = QStringLiteral("storage");

// ---------------------------------------------------------------------------
// Namespace cache and update-mode decision
// ---------------------------------------------------------------------------
const QString MEMBERS_COUNT_TAG = QStringLiteral("Members@odata.count");
const QString ENABLE_VSK_QUEUED_UPDATES_TAG = QStringLiteral("EnableVskQueuedUpdates");
const QString BASELINE_URI_TAG = QStringLiteral("BaselineUri");
const QString MESSAGE_ID_TAG = QStringLiteral("MessageID");
const QString INSTALL_STATE_TAG = QStringLiteral("InstallState");
const QString STATE_TAG = QStringLiteral("State");
const QString REQUEST_STATE_UNINITIALIZED = QStringLiteral("Uninitialized");
const QString REQUEST_STATE_INSTALLED_PENDING_REBOOT = QStringLiteral("InstalledPendingReboot");
const QString BASELINE_URI_NONE = QStringLiteral("None");

const QString QUEUE_TASK_NAME = QStringLiteral("Name");
const QString QUEUE_TASK_FILENAME = QStringLiteral("Filename");
const QString QUEUE_TASK_STATE = QStringLiteral("State");
const QString QUEUE_TASK_UPDATABLE_BY = QStringLiteral("UpdatableBy");
const QString QUEUE_TASK_COMMAND = QStringLiteral("Command");
const QString QUEUE_TASK_RESULT_LOG = QStringLiteral("ResultLog");
const QString QUEUE_TASK_RESULT = QStringLiteral("Result");
const QString REPO_COMPONENT_FILENAME = QStringLiteral("Filename");
const QString REPO_COMPONENT_VERSION = QStringLiteral("Version");
const QString REPO_COMPONENT_ACTIVATES = QStringLiteral("Activates");
const QString REPO_COMPONENT_CRITICALITY = QStringLiteral("Criticality");

const QString QUEUE_RECORD_NAME = QStringLiteral("name");
const QString QUEUE_RECORD_TASK_FILENAME = QStringLiteral("Filename");
const QString QUEUE_RECORD_STATE = QStringLiteral("state");
const QString QUEUE_RECORD_UPDATABLE_BY = QStringLiteral("updatableby");
const QString QUEUE_RECORD_COMMAND = QStringLiteral("command");
const QString QUEUE_RECORD_RESULT_LOG = QStringLiteral("resultlog");
const QString QUEUE_RECORD_RESULT = QStringLiteral("result");
const QString QUEUE_RECORD_START_AFTER = QStringLiteral("StartAfter");
const QString QUEUE_RECORD_EXPIRE = QStringLiteral("Expire");
const QString QUEUE_RECORD_COMPONENT = QStringLiteral("component");
const QString QUEUE_RECORD_WAIT_TIME_SECONDS = QStringLiteral("waittimeseconds");
const QString QUEUE_RECORD_COMPONENT_FILENAME = QStringLiteral("filename");
const QString QUEUE_RECORD_VERSION = QStringLiteral("version");
const QString QUEUE_RECORD_EXECUTION_PARAMETERS = QStringLiteral("executionparameters");
const QString QUEUE_RECORD_CONFIGURATION = QStringLiteral("configuration");

const QString QUEUE_STATE_PENDING = QStringLiteral("Pending");
const QString QUEUE_STATE_IN_PROGRESS = QStringLiteral("InProgress");
const QString QUEUE_STATE_COMPLETE = QStringLiteral("Complete");
const QString QUEUE_STATE_EXPIRED = QStringLiteral("Expired");
const QString QUEUE_STATE_EXCEPTION = QStringLiteral("Exception");
const QString ACTIVATES_IMMEDIATELY = QStringLiteral("Immediately");
const QString UPDATABLE_BY_BMC = QStringLiteral("Bmc");
const QString UPDATABLE_BY_RUNTIME_AGENT = QStringLiteral("RuntimeAgent");
const QString UPDATABLE_BY_KRT = QStringLiteral("BXM/KRT");

// ---------------------------------------------------------------------------
// Synchronisation with the appliance
// ---------------------------------------------------------------------------
const QString APPLIANCE_URI_TAG = QStringLiteral("ApplianceUri");
const QString FORCE_INSTALL_TAG = QStringLiteral("ForceInstall");
const QString INSTALL_TYPE_TAG = QStringLiteral("InstallType");
const QString ADDITIONAL_MESSAGE_IDS_TAG = QStringLiteral("AdditionalMessageIDs");
const QString INSTALL_OR_STAGE_MODE_TAG = QStringLiteral("InstallOrStageOccurredViaMode");
const QString URI_BASELINE_VERSION_TAG = QStringLiteral("UriBaselineVersion");
const QString IGNORE_WARNINGS_TAG = QStringLiteral("IgnoreWarnings");
const QString INSTALLATION_OPTIONS_TAG = QStringLiteral("InstallationOptions");
const QString OPTION_REWRITE_TAG = QStringLiteral("Rewrite");
const QString OPTION_DOWNGRADE_TAG = QStringLiteral("Downgrade");
const QString OPTION_FIRMWARE_ONLY_TAG = QStringLiteral("FirmwareOnly");
const QString OPTION_SOFTWARE_ONLY_TAG = QStringLiteral("SoftwareOnly");
const QString WAIT_TIME_IN_SECONDS_TAG = QStringLiteral("WaitTimeInSeconds");
const QString SCHEDULE_TAG = QStringLiteral("Schedule");
const QString SCHEDULE_STATUS_TAG = QStringLiteral("ScheduleStatus");
const QString IS_SELF_UPDATE_TAG = QStringLiteral("IsSelfUpdate");

const QString REQUEST_STATE_IDLE = QStringLiteral("Idle");
const QString REQUEST_STATE_PENDING = QStringLiteral("Pending");
const QString REQUEST_STATE_STAGING = QStringLiteral("Staging");
const QString REQUEST_STATE_STAGED = QStringLiteral("Staged");
const QString REQUEST_STATE_STAGE_FAILED = QStringLiteral("StageFailed");
const QString REQUEST_STATE_INSTALLING = QStringLiteral("Installing");
const QString REQUEST_STATE_INSTALL_FAILED = QStringLiteral("InstallFailed");
const QString REQUEST_STATE_ACTIVATING = QStringLiteral("Activating");
const QString REQUEST_STATE_ACTIVATED = QStringLiteral("Activated");
const QString REQUEST_STATE_ACTIVATE_FAILED = QStringLiteral("ActivateFailed");
const QString REQUEST_STATE_SCHEDULE_FAILED = QStringLiteral("ScheduleFailed");
const QString REQUEST_STATE_SCHEDULED = QStringLiteral("Scheduled");
const QString OPERATION_MODE_ONLINE = QStringLiteral("Online");
const QString OPERATION_MODE_OFFLINE = QStringLiteral("Offline");
const QString SCHEDULE_OPTION_IMMEDIATELY = QStringLiteral("StageImmediately");
const QString SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME = QStringLiteral("StageImmediatelyAndRetryAtDeployTime");

const QString SCHEDULE_STATUS_WAITING = QStringLiteral("Waiting");
const QString SCHEDULE_STATUS_MISSED = QStringLiteral("Missed");
const QString SCHEDULE_STATUS_IN_PROGRESS = QStringLiteral("In Progress");

// ---------------------------------------------------------------------------
// Update-result names
// ---------------------------------------------------------------------------
const QString UpdateFailed = QStringLiteral("UpdateFailed");
const QString UpdateSuccess = QStringLiteral("SuccessFeedback");
const QString UpdateSuccessOnly = QStringLiteral("Success");
const QString UpdateRebootRequired = QStringLiteral("SystemResetRequired");
const QString UpdateDeviceResetRequired = QStringLiteral("DeviceResetRequired");
const QString UpToDate = QStringLiteral("AlreadyUpToDate");
const QString UpdateRepositoryUnavailable = QStringLiteral("UpdateRepositoryUnavailable");
const QString UpdateNotApplicable = QStringLiteral("UpdateNotApplicable");
const QString UpdateBadParameter = QStringLiteral("UpdateBadParameter");
const QString UpdateInvalidOS = QStringLiteral("UpdateInvalidOS");
const QString UpdateInvalidFile = QStringLiteral("UpdateInvalidFile");
const QString UpdateResetRequired = QStringLiteral("ResetRequired");
const QString UpdateCancelled = QStringLiteral("UpdateCancelled");
const QString UpdateDependencyFailure = QStringLiteral("UpdateDependencyFailure");
const QString UpdateInternalError = QStringLiteral("InternalError");
const QString FWFlashTPMOverrideEnabled = QStringLiteral("FWFlashTPMOverrideEnabled");

// ---------------------------------------------------------------------------
// Component installation
// ---------------------------------------------------------------------------
const QString validateVIBCommand = QStringLiteral("esxcli software sources vib list -d");
const QString ZK_LOG_FILE = QStringLiteral("/var/zk/Component.log");
const QString RPM_REBOOT_REQUIRED_FLAG = QStringLiteral("/var/zk/zk-rpm-reboot-required");
const QString LOG_ENTRY_TAG = QStringLiteral("\n=============== Krt Installation Log ===============\n");
const QString LOG_END_TAG = QStringLiteral("\n==================================================================\n");
const QString NO_LOG_TAG = QStringLiteral("\nError: Update log is not generated by component.\n");

// ---------------------------------------------------------------------------
// Component installer and esxcli output parser
// ---------------------------------------------------------------------------
const QString ESXCLI = QStringLiteral("esxcli");
const QString ESXCLI_SOFTWARE = QStringLiteral("software");
const QString ESXCLI_VIB = QStringLiteral("vib");
const QString ESXCLI_INSTALL = QStringLiteral("install");
const QString ESXCLI_DEPOT_OPTION = QStringLiteral("-d");
const QString VMEXE_SILENT_OPTION = QStringLiteral("-s");
const QString VMEXE_FORCE_OPTION = QStringLiteral("-f");
const QString SHOWN_OUTPUT_TO_FILE = QStringLiteral(">&");
const QString SHOWN_OUTPUT_DISCARDED = QStringLiteral("&>/dev/null");
const QString ZIP_EXTENSION = QStringLiteral(".zip");
const QString ZIP_WORD = QStringLiteral("zip");
const QString VMEXE_WORD = QStringLiteral("vmexe");
const QString VMEXE_EXTENSION = QStringLiteral(".vmexe");
const QString LOG_WORD = QStringLiteral("log");
const QString LOG_EXTENSION = QStringLiteral(".log");
const QString RPM_EXTENSION = QStringLiteral(".rpm");
const QString VALIDATION_LOG_SUFFIX = QStringLiteral("_validate.log");
const QString COMPONENT_LOG_FOLDER = QStringLiteral("localhost");
const QString ESXCLI_HEADER_RESULT_COLON = QStringLiteral("Installation Result:");
const QString ESXCLI_HEADER_RESULT = QStringLiteral("Installation Result");
const QString ESXCLI_HEADER_INSTALLATION_ERROR = QStringLiteral("[InstallationError]");
const QString ESXCLI_HEADER_DEPENDENCY_ERROR = QStringLiteral("[DependencyError]");
const QString ESXCLI_ATTRIBUTE_MESSAGE = QStringLiteral("Message");
const QString ESXCLI_ATTRIBUTE_REBOOT_REQUIRED = QStringLiteral("Reboot Required");
const QString ESXCLI_TRUE = QStringLiteral("true");
const QString ESXCLI_HOST_NOT_CHANGED = QStringLiteral("Host is not changed");
const QString ESXCLI_OPERATION_FINISHED = QStringLiteral("Operation finished successfully");
const QString ESXCLI_UPDATE_COMPLETED = QStringLiteral("update completed successfully");
const QString ESXCLI_UNTRUSTED_SIGNER = QStringLiteral("Could not find a trusted signer");
const QString ESXCLI_ACCEPTANCE_LEVEL = QStringLiteral("change the host acceptance level");
const QString REGEX_EXIT_STATUS = QStringLiteral("Exit Status: ([0-9])");
const QString RPM_LIST_PACKAGE_FILES = QStringLiteral("-qlp");
const QString RPM_ENTRY_SETUP = QStringLiteral("setup");
const QString RPM_ENTRY_DOT_SETUP = QStringLiteral(".setup");
const QString RPM_ENTRY_ZKSETUP = QStringLiteral("zksetup");
const QString RPM_ENTRY_DOT_ZKSETUP = QStringLiteral(".zksetup");

// ---------------------------------------------------------------------------
// Activate command
// ---------------------------------------------------------------------------
const QString LAST_BOOT_UPTIME_TAG = QStringLiteral("LastBootUptime");
const QString LAST_BOOT_UPTIME_FORMAT = QStringLiteral("yyyyMMddhhmmss");
const QString REBOOT_ACTION_ALWAYS = QStringLiteral("Always");
const QString REBOOT_ACTION_YES = QStringLiteral("Yes");
const QString ESXCLI_SYSTEM = QStringLiteral("system");
const QString ESXCLI_SHUTDOWN = QStringLiteral("shutdown");
const QString ESXCLI_REBOOT = QStringLiteral("reboot");
const QString ESXCLI_DELAY_OPTION = QStringLiteral("-d");
const QString ESXCLI_REASON_OPTION = QStringLiteral("-r");
const QString ESXCLI_MAINTENANCE_MODE = QStringLiteral("maintenanceMode");
const QString ESXCLI_GET = QStringLiteral("get");
const QString MAINTENANCE_MODE_DISABLED = QStringLiteral("Disabled");
const QString SYSTEM_REBOOT_LOG = QStringLiteral("krtsystemreboot.log");
const QString MAINTENANCE_MODE_LOG = QStringLiteral("krtmaintenancemode.log");
const QString REBOOT_CONFIRMATION = QStringLiteral("yes");

// ---------------------------------------------------------------------------
// Queued update
// ---------------------------------------------------------------------------
const QString QUEUE_OWNERSHIP_MARKER = QStringLiteral("!KRT!");
const QString LAST_BOOT_UPTIME_NONE = QStringLiteral("none");
const QString QUEUE_STATE_CANCELED = QStringLiteral("Canceled");
const QString QUEUE_COMMAND_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
const QString QUEUE_COMMAND_RESET_SERVER = QStringLiteral("ResetServer");
const QString QUEUE_COMMAND_RESET_BMC = QStringLiteral("ResetBmc");
const QString QUEUE_COMMAND_HARD_POWER_CYCLE = QStringLiteral("HardPowerCycle");
const QString QUEUE_COMMAND_WAIT = QStringLiteral("Wait");
const QString QUEUE_COMMAND_UNKNOWN = QStringLiteral("unknown");
const QString UPDATABLE_BY_UEFI = QStringLiteral("Uefi");
const QString OPERATION_REQUESTOR_ZK_KEMBRA = QStringLiteral("ZK Kembra");
const QString QUEUE_RESULT_MESSAGE_ID = QStringLiteral("MessageId");
const QString KRT_QUEUED_INSTALLED_VERSION = QStringLiteral("2018.11.13");
const QString CONFIGURATION_TYPE_TAG = QStringLiteral("Type");
const QString CONFIGURATION_FILE_NAME_TAG = QStringLiteral("FileName");
const QString CONFIGURATION_CONTENT_TAG = QStringLiteral("Content");
const QString CONFIGURATION_TYPE_FILE = QStringLiteral("File");
const QString CONFIGURATION_MASK = QStringLiteral("*****");

// ---------------------------------------------------------------------------
// Queue walk
// ---------------------------------------------------------------------------
const QString KRT_RUN_FOLDER = QStringLiteral("/run/krt");
const QString QUEUE_WALK_REFUSED =
    QStringLiteral("Another Krt run is working on the update task queue; try again when it ends");
const QString QUEUE_WALK_WAITING =
    QStringLiteral("Another Krt run is working on the update task queue; waiting up to %1 minutes for it to end");
const QString DEPLOY_PROCESS_GONE =
    QStringLiteral("The process of the deploy has gone; krt -deployfinish completes the deployment");
const QString QUEUE_OUTCOME_RECORD_FILE = QStringLiteral("queueoutcomes.json");
const QString QUEUE_OUTCOME_RECORDS_TAG = QStringLiteral("Records");
const QString QUEUE_OUTCOME_ENTRY_TAG = QStringLiteral("Entry");
const QString QUEUE_OUTCOME_FILENAME_TAG = QStringLiteral("Filename");
const QString QUEUE_OUTCOME_TIME_TAG = QStringLiteral("Time");
const QString QUEUE_OUTCOME_UPDATE_TAG = QStringLiteral("Update");

// ---------------------------------------------------------------------------
// Shell redirection
// ---------------------------------------------------------------------------
const QString REDIRECT_STANDARD_OUT = QStringLiteral("2>&1");

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
const QString BXM = QStringLiteral("bxm");
const QString QPI = QStringLiteral("-qpi");
const QString GREP_SIGNATURE = QStringLiteral("| grep -i signature");

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
const QString ZKBXMBINARY = QStringLiteral("zkbxm_bin_x64");
const QString ZKBXMBINARY_DEBRANDED = QStringLiteral("bxm_bin_x64");
const QString GATHERLOGS_SCRIPT = QStringLiteral("gatherlogs.sh");
const QString ZKONCFGNAME = QStringLiteral("zkoncfg");
const QString ZKBXMDROPTABLE = QStringLiteral("zkbxm_drop_table_x64");
const QString ZKBXMMIGRATION = QStringLiteral("zkbxm_migration_x64");
const QString ZKBXMDROPTABLE_DEBRANDED = QStringLiteral("bxm_drop_table_x64");
const QString ZKBXMMIGRATION_DEBRANDED = QStringLiteral("bxm_migration_x64");
const QString ZKONCFGDLLNAME = QStringLiteral("libzkoncfg64.so");
const QString ZKBXMBUILDFILENAME = QStringLiteral("*bxm*_b*.txt");

// ---------------------------------------------------------------------------
// Update-manager tool adapter
// ---------------------------------------------------------------------------
const QString ZKBXM_X64_DIR = QStringLiteral("x64");
const QString ZKBXM_REST_DIR = QStringLiteral("rest");
const QString ZKBXM_SERVICE = QStringLiteral("zkbxm_service_x64");
const QString ZKBXM_SERVICE_DEBRANDED = QStringLiteral("bxm_service_x64");
const QString ZKBXM_REST_TOOL = QStringLiteral("vskrest");
const QString ZKBXM_REST_LIBRARY = QStringLiteral("vskrest_dlex.so");
const QString ZKBXM_REST_CONFIG = QStringLiteral("redfish.conf");
const QString ZKBXM_BUNDLE_XML_PATTERN = QStringLiteral("bp*.xml");

const QString ZKBXM_OPERATION_STAGE = QStringLiteral("Stage");
const QString ZKBXM_OPERATION_DEPLOY = QStringLiteral("Deploy");

// ---------------------------------------------------------------------------
// Update-manager reports and deploy results
// ---------------------------------------------------------------------------
const QString BXM_NOT_INSTALLED = QStringLiteral("NotInstalled");

const QString INVENTORY_IS_INSTALLER_SUCCESS = QStringLiteral("IsInstallerSuccess");
const QString INVENTORY_NODE_STATUS = QStringLiteral("NodeStatus");
const QString INVENTORY_HAS_FAILED_DEPENDENCIES = QStringLiteral("HasFailedDependencies");
const QString INVENTORY_HAS_OMITTED_COMPONENTS = QStringLiteral("HasOmittedComponents");
const QString INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY = QStringLiteral("RebootRequiredAfterDeploy");
const QString INVENTORY_COMPONENT_COUNT = QStringLiteral("ComponentCount");
const QString INVENTORY_SOFTWARE_COUNT = QStringLiteral("SoftwareAndDriverComponentCount");
const QString INVENTORY_FIRMWARE_COUNT = QStringLiteral("FirmwareComponentCount");
const QString INVENTORY_COMPONENTS = QStringLiteral("ComponentInventory");
const QString INVENTORY_FAILED_DEPENDENCY_COMPONENTS = QStringLiteral("FailedDependencyComponents");
const QString INVENTORY_FILE_NAME = QStringLiteral("ComponentFileName");
const QString INVENTORY_NAME = QStringLiteral("ComponentName");
const QString INVENTORY_TYPE = QStringLiteral("ComponentType");
const QString INVENTORY_DEPLOYMENT_RESULT = QStringLiteral("DeploymentResult");
const QString INVENTORY_INSTALLED_VERSION = QStringLiteral("InstalledVersion");
const QString INVENTORY_PREVIOUS_VERSION = QStringLiteral("PreviousInstalledVersion");
const QString INVENTORY_VERSION_IN_BASELINE = QStringLiteral("VersionInBaseline");
const QString INVENTORY_REBOOT_REQUIRED = QStringLiteral("RebootRequired");
const QString INVENTORY_FAILED_DEPENDENCY_REASON = QStringLiteral("ReasonForFailedDependency");
const QString DIRECT_DEPLOY_TAG = QStringLiteral("DirectDeploy");
const QString BXM_KRT_PACKAGE_NAME_TAG = QStringLiteral("Krt");

// ---------------------------------------------------------------------------
// Virtual media on the host
// ---------------------------------------------------------------------------
const QString MOUNT_PROGRAM = QStringLiteral("mount");
const QString VMEDIA_MOUNT_POINT = QStringLiteral("/media/zkkrtvmediaiso");

// ---------------------------------------------------------------------------
// Log gathering
// ---------------------------------------------------------------------------
const QString GATHERLOGS_DEBUGLOG_SUBDIR = QStringLiteral("bxm");
const QString GATHERLOGS_ARCHIVE_DIR = QStringLiteral("logs");

// ---------------------------------------------------------------------------
// Service mode and the automatic cycle
// ---------------------------------------------------------------------------
const QString SERVICE_STATE_TAG = QStringLiteral("ServiceState");
const QString SELF_UPDATE_STATUS_TAG = QStringLiteral("SelfUpdateStatus");
const QString ZKBXM_PID_TAG = QStringLiteral("ZKBXMPID");
const QString SERVICE_STATE_RUNNING = QStringLiteral("Running");
const QString SERVICE_STATE_STOPPED = QStringLiteral("Stopped");
const QString SELF_UPDATE_STATUS_NONE = QStringLiteral("None");
const QString SELF_UPDATE_STATUS_IN_PROGRESS = QStringLiteral("InProgress");
const QString MODE_AUTO_WORD = QStringLiteral("auto");
const QString MODE_AUTO_STAGE = QStringLiteral("AutoStage");
const QString MODE_AUTO_DEPLOY = QStringLiteral("AutoDeploy");
const QString MODE_AUTO_DEPLOY_REBOOT = QStringLiteral("AutoDeployReboot");
const QString REBOOT_ACTION_IF_NEEDED = QStringLiteral("IfNeeded");
const QString REBOOT_ACTION_NO = QStringLiteral("No");
const QString COMPLETED_UPDATE_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
const QString KRT_PRODUCT_BANNER =
    QStringLiteral("Krt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.");

// ---------------------------------------------------------------------------
// The small commands
// ---------------------------------------------------------------------------
const QString KRT_PRODUCT_NAME = QStringLiteral("Krt");
const QString KRT_PRODUCT_VERSION = QStringLiteral("2.3.6.0 \"17\"");
const QString ANSWER_YES = QStringLiteral("yes");
const QString ANSWER_NO = QStringLiteral("no");
const QString STATUS_FIXED_NOT_AVAILABLE = QStringLiteral("NA");
const QString SECURITY_MODE_LABEL_HIGH = QStringLiteral("High Security");
const QString INSTALLSET_FILE_NAME = QStringLiteral("installset.json");
const QString INSTALLSET_SEQUENCE = QStringLiteral("Sequence");
const QString INSTALLSET_UPDATABLE_BY = QStringLiteral("UpdatableBy");
const QString INSTALLSET_COMMAND = QStringLiteral("Command");
const QString INSTALLSET_FILENAME = QStringLiteral("Filename");
const QString INSTALLSET_EXECUTION_PARAMETERS = QStringLiteral("ExecutionParameters");
const QString INSTALLSET_WAIT_TIME_SECONDS = QStringLiteral("WaitTimeSeconds");
const QString INSTALLSET_AGENT = QStringLiteral("RuntimeAgent");
const QString INSTALLSET_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
const QString OFFLINE_BOOT_PACKAGES = QStringLiteral("/mnt/boot/packages");
const QString OFFLINE_BOOT_SWPACKAGES = QStringLiteral("/mnt/boot/zk/swpackages");
const QString OFFLINE_STAGING_DIRECTORY = QStringLiteral("/var/tmp/krt/stagingdirectory");

// ---------------------------------------------------------------------------
// Executor factory
// ---------------------------------------------------------------------------
const QString VERIFY_TAG = QStringLiteral("Verify");
const QString VERIFY_AUTO = QStringLiteral("autoVerify");
const QString VERIFY_NO_AUTO = QStringLiteral("noAutoVerify");

// ---------------------------------------------------------------------------
// Configuration export
// ---------------------------------------------------------------------------
const QString EXPORT_CONFIG_DEFAULT_FILE_NAME = QStringLiteral("KrtConfiguration");
const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME = QStringLiteral("ExportedSystemInventoryData.json");

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
const QString ZKKRTNAME = QStringLiteral("krt");
const QString ZKKRTVERIFY = QStringLiteral("-verify");
const QString REGEX_SYSTEM_GENERATION = QStringLiteral(R"((Lyn\s*\d+))");
const QString REGEX_PRODUCT_NAME = QStringLiteral("Product Name: *(.+)");

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------
const QString SWITCH_SERVICE = QStringLiteral("/svc");
const QString SWITCH_WAIT_FOR_UPGRADE = QStringLiteral("/waitforupgrade");
const QString SWITCH_INSTALLER = QStringLiteral("-installer");
const QString SWITCH_MIGRATE_DB = QStringLiteral("-migratedb");
const QString SWITCH_SILENT = QStringLiteral("--silent");
const QString SETTINGS_NAME_SERVICE = QStringLiteral("krtservice");
const QString SETTINGS_NAME_ON_DEMAND = QStringLiteral("krt");
const QString INSTALLER_LOCK_FILE = QStringLiteral("installer.lock");
const QString RECOVERY_MARKER_FILE = QStringLiteral("/usr/local/krt/krt_recovery.dat");
const QString ENGINE_TMP_DIR = QStringLiteral("/var/tmp/krt");
const QString SETTINGS_BACKUP_FILE = QStringLiteral("backup_cfg.dat");
const QString SELF_UPDATE_BACKUP_FILE = QStringLiteral("backup_cfg_selfupdate.dat");
const QString MIGRATION_EXPORT_FILE = QStringLiteral("backup_cfg_migration.dat");
const QString REGISTRATION_EXPORT_FILE = QStringLiteral("backup_cfg_registration.dat");
const QString INSTALLING_BACKUP_FILE = QStringLiteral("../config/backup_cfg_installing.dat");
const QString PARAM_IMPORTEVERYTHING = QStringLiteral("importeverything");
const QString PARAM_FALLBACKFILE = QStringLiteral("fallbackfile");
const QString KRT_VERSION_DOTTED = QStringLiteral("2.3.6");
const QString KRT_VERSION_UNDERSCORED = QStringLiteral("2_3_6");
const QString LSPCI_PROGRAM = QStringLiteral("lspci");
const QString DMIDECODE_PROGRAM = QStringLiteral("dmidecode");
const QString VSK5_PCI_VENDOR_ID = QStringLiteral("1d5b");
const QString VSK5_PCI_DEVICE_ID = QStringLiteral("0b28");
const QString VSK5_PCI_SUBSYSTEM_VENDOR_ID = QStringLiteral("1d5b");
const QString VSK5_PCI_SUBSYSTEM_ID = QStringLiteral("0150");

// ---------------------------------------------------------------------------
// Actuator bundles
// ---------------------------------------------------------------------------
const QString REGEX_BIOS = QStringLiteral("(biosActuatorZIP[0-9]*)");
const QString REGEX_STORAGE = QStringLiteral("(localStorageActuatorZIP[0-9]*)");
const QString LOCALSTORAGE_ACTUATOR_ZIP = QStringLiteral("localStorageActuatorZIP");
const QString BIOS_ACTUATOR_ZIP = QStringLiteral("biosActuatorZIP");
const QString BIOS_ACTUATOR_ZIP_SIG = QStringLiteral("biosActuatorZIP.sig");
const QString LOCALSTORAGE_ACTUATOR_ZIP_SIG = QStringLiteral("localStorageActuatorZIP.sig");

// ---------------------------------------------------------------------------
// Status report and the queued-mode status command
// ---------------------------------------------------------------------------
const QString REPORT_LABEL_UPDATE_MANAGER_URL = QStringLiteral("Update Manager URL");
const QString REPORT_LABEL_DEPLOY_TYPE = QStringLiteral("Deploy Type");
const QString REPORT_LABEL_TASK_STATUS = QStringLiteral("Task Status");
const QString REPORT_LABEL_BASELINE_URI = QStringLiteral("Baseline URI");
const QString REPORT_LABEL_FORCE_DEPLOY = QStringLiteral("Force Deploy");
const QString REPORT_LABEL_SECURITY_MODE = QStringLiteral("Vsk Security Mode");
const QString REPORT_YES = QStringLiteral("Yes");
const QString REPORT_NO = QStringLiteral("No");
const QString REPORT_NOT_AVAILABLE = QStringLiteral("N/A");
const QString REGISTRY_MESSAGE_TAG = QStringLiteral("Message");
const QString REGISTRY_SEVERITY_TAG = QStringLiteral("Severity");
const QString REGISTRY_SEVERITY_OK = QStringLiteral("OK");

const QString OPTIONAL_COMPONENTS_TAG = QStringLiteral("OptionalComponents");
const QString MODE_ONDEMAND = QStringLiteral("ondemand");
const QString MODE_AUTODEPLOY = QStringLiteral("autodeploy");
const QString MODE_AUTODEPLOYREBOOT = QStringLiteral("autodeployreboot");

// ---------------------------------------------------------------------------
// The configure command
// ---------------------------------------------------------------------------
const QString SOURCE_URI_TAG = QStringLiteral("SourceUri");
const QString SIGNATURE_FILES_DIR = QStringLiteral("/opt/krt/signature_files/");
const QString ACTUATOR_TRUSTED_KEYS_FILE = QStringLiteral("/opt/krt/config/actuator_trusted_keys");
const QString CONFIGURE_WORK_SUBDIR = QStringLiteral("configure");
const QString CONFIGURE_LOG_OPERATION = QStringLiteral("Configure");
const QString FLOPPY_MEDIA_TYPE = QStringLiteral("Floppy");
const QString GPG_PROGRAM = QStringLiteral("gpg");
const QString PYTHON_PROGRAM = QStringLiteral("python");
const QString TASK_TYPE_BIOS_WORD = QStringLiteral("BIOS");
const QString TASK_TYPE_STORAGE_WORD = QStringLiteral("STORAGE");
const QString TASK_STATE_PENDING = QStringLiteral("Pending");
const QString TASK_STATE_RUNNING = QStringLiteral("Running");
const QString TASK_STATE_ACTIVATED = QStringLiteral("Activated");
const QString TASK_STATE_FAILED = QStringLiteral("Failed");
const QString CONFIGURE_ID_SUCCESS = QStringLiteral("Success");
const QString CONFIGURE_ID_INVALID_SCRIPT = QStringLiteral("InvalidConfigureScript");
const QString CONFIGURE_ID_BLOB_READ_FAILED = QStringLiteral("ScriptReadFromBlobFailed");
const QString CONFIGURE_ID_SIGNATURE_FAILED = QStringLiteral("SignatureValidationFailed");
const QString CONFIGURE_ID_UNABLE_TO_RUN = QStringLiteral("UnableToRunScript");
const QString CONFIGURE_ID_INCORRECT_EXIT_CODE = QStringLiteral("IncorrectExitCodeForConfigure");

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------
const QString COMMAND_NAME_TAG = QStringLiteral("command_name");
const QString COMMAND_INDEX_TAG = QStringLiteral("command_index");
const QString COMMAND_PARAMETERS_TAG = QStringLiteral("parameters");
const QString COMMAND_PARAMETER_TAG = QStringLiteral("parameter");
const QString PARAMETER_NAME_TAG = QStringLiteral("parameter_name");
const QString PARAMETER_VALUE_TAG = QStringLiteral("parameter_value");
const QString PARAMETER_INDEX_TAG = QStringLiteral("parameter_index");

const QString PARAM_SERVERSETTINGS = QStringLiteral("SERVERSETTINGS");
const QString PARAM_NOAUTOVERIFY = QStringLiteral("NOAUTOVERIFY");
const QString PARAM_OFFLINEHIGHSECURITY = QStringLiteral("OFFLINEHIGHSECURITY");
const QString PARAM_FORCE = QStringLiteral("FORCE");
const QString PARAM_FILENAME = QStringLiteral("FILENAME");
const QString PARAM_KRTRETURNCODE = QStringLiteral("KRTRETURNCODE");
const QString PARAM_STAGE = QStringLiteral("STAGE");
const QString PARAM_VERSION_SHORT = QStringLiteral("short");
const QString CONFIGURE_OPTION_BIOS = QStringLiteral("BIOS");
const QString CONFIGURE_OPTION_LOCALSTORAGE = QStringLiteral("LOCALSTORAGE");

const QString SETKEY_POLLINGINTERVALINMINUTES = QStringLiteral("POLLINGINTERVALINMINUTES");
const QString SETKEY_MODE = QStringLiteral("MODE");
const QString SETKEY_STAGINGDIRECTORY = QStringLiteral("STAGINGDIRECTORY");
const QString SETKEY_FORCE = QStringLiteral("FORCE");
const QString SETKEY_IGNOREWARNINGS = QStringLiteral("IGNOREWARNINGS");
const QString SETKEY_OPTIONALCOMPONENTS = QStringLiteral("OPTIONALCOMPONENTS");
const QString SETKEY_ACTION = QStringLiteral("ACTION");
const QString SETKEY_REBOOTMESSAGE = QStringLiteral("REBOOTMESSAGE");
const QString SETKEY_REBOOTDELAY = QStringLiteral("REBOOTDELAY");
const QString SETKEY_BASELINEURI = QStringLiteral("BASELINEURI");
const QString SETKEY_SAVELOGS = QStringLiteral("SAVELOGS");
const QString SETKEY_STAGERETRYCOUNT = QStringLiteral("STAGERETRYCOUNT");
const QString SETKEY_TPMBYPASSFLAG = QStringLiteral("TPMBYPASSFLAG");
const QString SETKEY_OPERATIONREQUESTOR = QStringLiteral("OPERATIONREQUESTOR");
const QString SETKEY_ISSELFUPDATE = QStringLiteral("ISSELFUPDATE");
const QString SETKEY_SELFUPDATESTATUS = QStringLiteral("SELFUPDATESTATUS");
const QString SETKEY_KRTCOMPNAME = QStringLiteral("KRTCOMPNAME");
const QString SETKEY_ZKBXMPID = QStringLiteral("ZKBXMPID");
const QString SETKEY_REQUESTSTATUS = QStringLiteral("REQUESTSTATUS");
const QString SETKEY_BASELINEVERSION = QStringLiteral("BASELINEVERSION");
const QString SETKEY_INSTALLSTAGEOCCURREDMODE = QStringLiteral("INSTALLSTAGEOCCURREDMODE");
const QString SETKEY_VERIFY = QStringLiteral("VERIFY");
const QString SETKEY_REBOOTALLOWED = QStringLiteral("REBOOTALLOWED");
const QString SETKEY_ENABLEVSKQUEUEDUPDATES = QStringLiteral("ENABLEVSKQUEUEDUPDATES");
const QString SETKEY_VSKUSERNAME = QStringLiteral("VSKUSERNAME");
const QString SETKEY_VSKPASSWORD = QStringLiteral("VSKPASSWORD");

// ---------------------------------------------------------------------------
// Stage command
// ---------------------------------------------------------------------------
const QString STAGE_ASSETS_DIR = QStringLiteral("assets");
const QString STAGE_SIGNATURE_DIR = QStringLiteral("signature");
const QString STAGE_DLEX_DRIVER_DIR = QStringLiteral("dlexdriver");
const QString STAGE_DB_DIR = QStringLiteral("db");
const QString STAGE_BASELINE_DB = QStringLiteral("BaselineDB.pdb");
const QString STAGE_REST_TOOL_CONFIG = QStringLiteral("vskrest.conf");
const QStringList STAGE_COMMON_TOOL_FILES = {QStringLiteral("tavi_cn.qm"), QStringLiteral("tavi_en.qm"),
                                             QStringLiteral("tavi_ja.qm"), QStringLiteral("masterdependency.xml"),
                                             QStringLiteral("platformdependency.xml")};
const QStringList STAGE_TOOL_SIGNATURE_FILES = {
    QStringLiteral("bxm_linux64.hash"), QStringLiteral("bxm_linux64.compsig"), QStringLiteral("bxm_aggr_linux64.hash"),
    QStringLiteral("bxm_aggr_linux64.compsig")};
const QString STAGE_RPM_SUFFIX = QStringLiteral(".rpm");
const QString STAGE_SCEXE_SUFFIX = QStringLiteral(".scexe");
const QString STAGE_CONF_SUFFIX = QStringLiteral("_conf");
const QString STAGE_COMPSIG_PATTERN = QStringLiteral("*.compsig");
const QString STAGE_RPM_PATTERN = QStringLiteral("*.rpm");
const QString STAGE_SCEXE_PATTERN = QStringLiteral("*.scexe");
const QString STAGE_CONF_PATTERN = QStringLiteral("*_conf");
const QString INSTALL_SET_TAG = QStringLiteral("InstallSet");
const QString INSTALL_COMPONENT_TAG = QStringLiteral("InstallComponent");
const QString COMPONENT_FILENAME_TAG = QStringLiteral("filename");
const QString COMPONENT_NAME_TAG = QStringLiteral("name");
const QString STAGE_SELF_DISCOVERY_KEY = QStringLiteral("%:sd:%");
const QString STAGE_FIRMWARE_KEY = QStringLiteral("%firmware%");
const QStringList STAGE_FIRMWARE_DEVICE_KEYS = {
    QStringLiteral("%:QLOGIC%"),   QStringLiteral("%:EMULEX%"),    QStringLiteral("%:BROCADE%"),
    QStringLiteral("%:NIC%"),      QStringLiteral("%:INTEL_NIC%"), QStringLiteral("%:NETXEN_NIC%"),
    QStringLiteral("%:TAPE%"),     QStringLiteral("%:SEP%"),       QStringLiteral("%:BPM%"),
    QStringLiteral("%:broadcom%"), QStringLiteral("%:sashba%"),    QStringLiteral("%:lom%"),
    QStringLiteral("%:legacy%"),   QStringLiteral("%:sactrl%")};
const QStringList STAGE_OLD_SELF_UPDATE_PATTERNS = {
    QStringLiteral("zkkrt-1.*.linux.x86_64.rpm"), QStringLiteral("krt-2.0.*.*.linux.x86_64.rpm"),
    QStringLiteral("krt-2.1.0.*.linux.x86_64.rpm"), QStringLiteral("krt-2.2.*.linux.x86_64.rpm")};
const QStringList STAGE_EARLIER_VERSION_PATTERNS = {QStringLiteral("(^zkkrt)-1.[0-8].*.linux.x86_64.rpm"),
                                                    QStringLiteral("(^krt)-[1-2].[0-1].*.linux.x86_64.rpm"),
                                                    QStringLiteral("(^krt)-2.2.*.linux.x86_64.rpm")};
const QString STAGE_PROGRAM_PACKAGE_TAG = QStringLiteral("krt");
const QString STAGE_PROGRAM_VERSION_START = QStringLiteral("krt-");
const QString STAGE_PROGRAM_VERSION_END = QStringLiteral(".linux");
const QStringList STAGE_FIRMWARE_COMPONENTS = {
    QStringLiteral("fwpkg01.scexe"), QStringLiteral("fwpkg02.scexe"), QStringLiteral("fwpkg03.scexe"),
    QStringLiteral("fwpkg04.scexe"), QStringLiteral("fwpkg05.scexe"), QStringLiteral("fwpkg06.scexe"),
    QStringLiteral("fwpkg07.scexe"), QStringLiteral("fwpkg08.scexe"), QStringLiteral("fwpkg09.scexe"),
    QStringLiteral("fwpkg10.scexe"), QStringLiteral("fwpkg11.scexe"), QStringLiteral("fwpkg12.scexe"),
    QStringLiteral("fwpkg13.scexe"), QStringLiteral("fwpkg14.scexe"), QStringLiteral("fwpkg15.scexe"),
    QStringLiteral("fwpkg16.scexe"), QStringLiteral("fwpkg17.scexe"), QStringLiteral("fwpkg18.scexe"),
    QStringLiteral("fwpkg19.scexe"), QStringLiteral("fwpkg20.scexe"), QStringLiteral("fwpkg21.scexe"),
    QStringLiteral("fwpkg22.scexe"), QStringLiteral("fwpkg23.scexe"), QStringLiteral("fwpkg24.scexe"),
    QStringLiteral("fwpkg25.scexe"), QStringLiteral("fwpkg26.scexe"), QStringLiteral("fwpkg27.scexe"),
    QStringLiteral("fwpkg28.scexe"), QStringLiteral("fwpkg29.scexe"), QStringLiteral("fwpkg30.scexe"),
    QStringLiteral("fwpkg31.scexe"), QStringLiteral("fwpkg32.scexe"), QStringLiteral("fwpkg33.scexe"),
    QStringLiteral("fwpkg34.scexe"), QStringLiteral("fwpkg35.scexe"), QStringLiteral("fwpkg36.scexe"),
    QStringLiteral("fwpkg37.scexe"), QStringLiteral("fwpkg38.scexe"), QStringLiteral("fwpkg39.scexe"),
    QStringLiteral("fwpkg40.scexe")};
const QStringList STAGE_BLOCKED_PACKAGES = {QStringLiteral("swpack01.exe"), QStringLiteral("swpack02.exe"),
                                            QStringLiteral("swpack03.exe"), QStringLiteral("swpack04.exe"),
                                            QStringLiteral("swpack05.exe"), QStringLiteral("swpack06.exe"),
                                            QStringLiteral("swpack07.exe"), QStringLiteral("swpack08.exe"),
                                            QStringLiteral("swpack09.exe"), QStringLiteral("swpack10.exe")};

// ---------------------------------------------------------------------------
// Stage command flow
// ---------------------------------------------------------------------------
const QString SAVE_LOGS_TAG = QStringLiteral("SaveLogs");
const QString STAGE_RETRY_COUNT_TAG = QStringLiteral("StageRetryCount");
const QString STAGE_RETRY_DELAY_TAG = QStringLiteral("StageRetryDelay");
const QString KRT_COMP_NAME_TAG = QStringLiteral("KRTCompName");
const QString SELF_UPDATE_STATUS_PENDING = QStringLiteral("Pending");
const QString STAGE_DEFAULT_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");
const QString STAGE_URI_HTTP = QStringLiteral("http://");
const QString STAGE_URI_HTTPS = QStringLiteral("https://");
const QString STAGE_URI_ISO_SUFFIX = QStringLiteral(".iso");
const QString STAGE_OFFLINE_MOUNT_POINT = QStringLiteral("/mnt/boot");
const QString STAGE_PACKAGES_DIR = QStringLiteral("packages");
const QString STAGE_ZK_DIR = QStringLiteral("zk");
const QString STAGE_SWPACKAGES_DIR = QStringLiteral("swpackages");

// ---------------------------------------------------------------------------
// Service manager and the register, start and stop commands
// ---------------------------------------------------------------------------
const QString SERVICE_PID_FILE = QStringLiteral("/var/run/krtd.pid");
const QString SERVICE_STATE_DISABLED = QStringLiteral("Disabled");
const QString SERVICE_VERIFY_TAG = QStringLiteral("Verify");
const QString SERVICE_VERIFY_AUTO = QStringLiteral("autoVerify");
const QString SERVICE_MODE_ON_DEMAND_WORD = QStringLiteral("onDemand");
const QString SERVICE_REQUEST_IN_PROGRESS_ENDING = QStringLiteral("ing");

// ---------------------------------------------------------------------------
// Deploy command and its completion
// ---------------------------------------------------------------------------
const QString VERIFY_NONE = QStringLiteral("noVerify");
const QString SELF_UPDATE_STATUS_COMPLETED = QStringLiteral("Completed");
const QString DEPLOY_RESULTS_FILE = QStringLiteral("krt_deploy_results.txt");

// ---------------------------------------------------------------------------
// Set and export commands
// ---------------------------------------------------------------------------
const QString TPM_BYPASS_FLAG_TAG = QStringLiteral("TpmByPassFlag");
const QString OPTIONAL_NMX = QStringLiteral("NMX");
const QString OPTIONAL_SNMP = QStringLiteral("SNMP");
const QString OPTIONAL_WBEM = QStringLiteral("WBEM");
const QString SET_FORCE_REWRITE = QStringLiteral("REWRITE");
const QString SET_FORCE_DOWNGRADE = QStringLiteral("DOWNGRADE");
const QString SET_FORCE_FIRMWARE = QStringLiteral("FIRMWARE");
const QString SET_FORCE_SOFTWARE = QStringLiteral("SOFTWARE");
const QString SET_FORCE_ALL = QStringLiteral("ALL");
const QString SET_LIST_NONE = QStringLiteral("None");
const QString SET_WORD_TRUE = QStringLiteral("true");
const QString SET_WORD_FALSE = QStringLiteral("false");
const QString SET_MODE_ON_DEMAND = QStringLiteral("ondemand");
const QString SET_MODE_AUTO_STAGE = QStringLiteral("autostage");
const QString SET_MODE_AUTO_DEPLOY = QStringLiteral("autodeploy");
const QString SET_MODE_AUTO_DEPLOY_REBOOT = QStringLiteral("autodeployreboot");
const QString SET_MODE_AUTO_WORD = QStringLiteral("auto");
const QString SET_EVENT_TO_AUTOMATIC = QStringLiteral("KRT's mode of operation is changing from OnDemand to Automatic");
const QString SET_EVENT_TO_ON_DEMAND = QStringLiteral("KRT's mode of operation is changing from Automatic to OnDemand");
const QString SET_REQUESTOR_ZK_KEMBRA = QStringLiteral("ZK Kembra");
const QString EXPORT_DIRECT_DEPLOY_KEY = QStringLiteral("DirectDeploy");
const QString EXPORT_OLD_SERVICE_VERSION = QStringLiteral("2.3.5");

// ---------------------------------------------------------------------------
// Verify command
// ---------------------------------------------------------------------------
const QString VERIFY_DONE = QStringLiteral("noVerify");
const QString VERIFY_RUNNING = QStringLiteral("verifying");
const QString VERIFY_LOGS_PREFIX = QStringLiteral("Verify");

// ---------------------------------------------------------------------------
// Import-config-from-baseline command
// ---------------------------------------------------------------------------
const QString IMPORT_QLB_SETTINGS_FOLDER_PATTERN = QStringLiteral("zkkrt-1.0.1-*.linux.x86_64_conf");
const QString IMPORT_QLB_SETTINGS_FILE = QStringLiteral("krt_cfg.dat");

// ---------------------------------------------------------------------------
// Deploy-finish command
// ---------------------------------------------------------------------------
const QString INSTALLER_BACKUP_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg_bkp.dat");
const QString INSTALLER_USER_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg.dat");
const QString OLD_STAGING_DIRECTORY = QStringLiteral("/opt/zk/zkkrt/stagingdirectory");
const QString CHATTR_PROGRAM = QStringLiteral("chattr");
