// Named texts of Krt: file paths, REST URIs, namespace names, JSON keys, tool
// names and options, update-result names and log banners. Most of them are part
// of what peers, installed files and external tools expect, so every value is
// exact to the byte. Code uses these names, never the texts themselves.
#pragma once

#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
inline const QString AESKEY_FILE = QStringLiteral("//krt_aes");
inline const QString KRT_INSTALL_PATH = QStringLiteral("/opt/krt/");
inline const QString REPLACINGSTRING = QStringLiteral("<********>");
inline const QString REGEX_URI_CHECK = QStringLiteral("htt[ps]+://.*:.*@.*");

// ---------------------------------------------------------------------------
// State database: each program version keeps its own database file in a
// folder named after the version, dots replaced by underscores
// ---------------------------------------------------------------------------
inline const QString DATABASE_VERSION = QStringLiteral("2.3.6.0");
inline const QString DATABASE_FILE_NAME = QStringLiteral("krt.pdb");

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
inline const QString ZKKRT_JSON = QStringLiteral("../schemas/KRT.json");
inline const QString ZKKRT_TASKSETTINGS_JSON = QStringLiteral("../schemas/KRTTasksettings.json");
inline const QString RIZERED_NS = QStringLiteral("ZKKRT");
inline const QString RIZERED_SETTINGS_NS = QStringLiteral("Settings");
inline const QString RIZERED_DEPLOY_RESULTS_NS = QStringLiteral("DeployResults");
inline const QString RIZERED_SYSTEM_INVENTORY_NS = QStringLiteral("SystemInventory");
inline const QString OS_SETTINGS_NS = QStringLiteral("ZkServerSettings");
inline const QString OS_FWSETTINGS_NS = QStringLiteral("firmwaredriverbaselinesettings");
inline const QString OS_KMBTASKSETTINGS_NS = QStringLiteral("kmbtasksettings");
inline const QString RIZERED_TASKSETTINGS_NS = QStringLiteral("tasksettings");
inline const QString VSK_TASK_QUEUE = QStringLiteral("updatetaskqueue");
inline const QString EXPANDED_VSK_TASK_QUEUE_QUERY =
    QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.");
inline const QString EXPANDED_VSK_COMPONENT_QUEUE_QUERY =
    QStringLiteral("/redfish/v1/UpdateService/ComponentRepository/?$expand=.");
inline const QString STAGING_DIRECTORY_NAME = QStringLiteral("stagingdirectory");
inline const QString ZKREST_LOG_FILE_LOCATION_LINUX = QStringLiteral("/opt/krt/rest/usr/sbin/");
inline const QString REST_BINARY_LOCATION_LINUX = QStringLiteral("/opt/krt/rest/usr/sbin/vskrest");
inline const QString REST_POST = QStringLiteral("rawpost");
inline const QString REST_GET = QStringLiteral("rawget");
inline const QString REST_PATCH = QStringLiteral("rawpatch");
inline const QString REST_DELETE = QStringLiteral("rawdelete");
inline const QString REST_PUT = QStringLiteral("rawput");
inline const QString REST_ZKGOOEY = QStringLiteral("zkgooey");
inline const QString REST_DOWNLOADCOMP = QStringLiteral("downloadcomp");
inline const QString REST_OUTDIR = QStringLiteral("--outdir");
inline const QString REST_COMMAND_ARG_BINFILE = QStringLiteral("--binfile");
inline const QString PAYLOAD_FILENAME = QStringLiteral("JsonPayload");
inline const QString REGISTRY_EN = QStringLiteral("../schemas/KRTRegistryEN_Redfish.json");
inline const QString REGISTRY_SEQUENCE = QStringLiteral("../schemas/KRTRegisterSequence.json");
inline const QString RIZERED_URI_END_LEGACY = QStringLiteral("/zkkrt");
inline const QString RIZERED_URI_END_REDFISH = QStringLiteral("/zkkrt/");
inline const QString OS_SETTINGS_URI_END_LEGACY = QStringLiteral("/zkserversettings");
inline const QString OS_SETTINGS_URI_END_REDFISH = QStringLiteral("/zkserversettings/");
inline const QString UPDATETASKQUEUE_URI = QStringLiteral("/redfish/v1/updateService/updatetaskqueue/");
inline const QString LINKS_TAG = QStringLiteral("links");
inline const QString VIRTUAL_MEDIA = QStringLiteral("VirtualMedia");
inline const QString MEDIA_TYPES = QStringLiteral("MediaTypes");
inline const QString MEDIA_INSERTED = QStringLiteral("Inserted");
inline const QString MEMBER_TAG = QStringLiteral("Member");
inline const QString MEMBERS_TAG = QStringLiteral("Members");
inline const QString RESOURCES_TAG = QStringLiteral("Resources");
inline const QString HREF_TAG = QStringLiteral("href");
inline const QString TYPE_TAG = QStringLiteral("Type");
inline const QString FIRMWARE_TAG = QStringLiteral("Firmware");
inline const QString CURRENT_TAG = QStringLiteral("Current");
inline const QString VERSIONSTRING_TAG = QStringLiteral("VersionString");
inline const QString FIRMWARE_VERSION_TAG = QStringLiteral("FirmwareVersion");
inline const QString REGSEQ_TAG = QStringLiteral("RegisterSequence");
inline const QString TRUSTEDMODULES_TAG = QStringLiteral("TrustedModules");
inline const QString OEM_TAG = QStringLiteral("Oem");
inline const QString STATUS_TAG = QStringLiteral("Status");
inline const QString TPM_STATE_TAG = QStringLiteral("State");
inline const QString PRESENT_AND_ENABLED = QStringLiteral("PresentEnabled");
inline const QString TPM_STATE_ENABLED = QStringLiteral("Enabled");
inline const QString ODATA_ID = QStringLiteral("@odata.id");
inline const QString ODATA_TYPE = QStringLiteral("@odata.type");
inline const QString REGEX_VSK_VERSION = QStringLiteral(R"(Vsk ([45]) v([0-9]+\.[0-9][0-9]))");

// ---------------------------------------------------------------------------
// Redfish operation words (the library transport's own set; the REST_ set
// above is the adapter's, and the two are kept apart on purpose)
// ---------------------------------------------------------------------------
inline const QString RESTPOST = QStringLiteral("rawpost");
inline const QString RESTGET = QStringLiteral("rawget");
inline const QString RESTPATCH = QStringLiteral("rawpatch");
inline const QString RESTDELETE = QStringLiteral("rawdelete");
inline const QString RESTPUT = QStringLiteral("rawput");
inline const QString RESTDOWNLOADCOMP = QStringLiteral("downloadcomp");
inline const QString RESTGOOEY = QStringLiteral("zkgooey");

// ---------------------------------------------------------------------------
// REST adapter and its in-house Redfish client: the Redfish URI set (every
// URI ends with "/"), the registration files installed beside the program
// (relative to the executable's directory), the provider header of every
// request but GET, the REST lock file in the system temporary directory and
// the security-state texts
// ---------------------------------------------------------------------------
inline const QString REDFISH_SESSIONS_URI = QStringLiteral("/redfish/v1/Sessions/");
inline const QString REDFISH_PROVIDERS_URI = QStringLiteral("/redfish/v1/Providers/");
inline const QString REDFISH_MANAGERS_URI = QStringLiteral("/redfish/v1/Managers/");
inline const QString REDFISH_MANAGER_URI = QStringLiteral("/redfish/v1/Managers/1/");
inline const QString REDFISH_SYSTEM_URI = QStringLiteral("/redfish/v1/Systems/1/");
inline const QString REDFISH_REGISTRY_EN_URI =
    QStringLiteral("/redfish/v1/registrystore/registries/en/krtreg.v2_3_6.krtreg/");
inline const QString REDFISH_REGISTRY_JP_URI =
    QStringLiteral("/redfish/v1/registrystore/registries/jp/krtreg.v2_3_6.krtreg/");
inline const QString REDFISH_SCHEMA_ROOT_URI = QStringLiteral("/redfish/v1/schemastore/en/KRT.v2_3_6.KRT/");
inline const QString REDFISH_SCHEMA_SETTINGS_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTSettings.v2_3_6.KRTSettings/");
inline const QString REDFISH_SCHEMA_TASKSETTINGS_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTTaskSettings.v2_3_6.KRTTaskSettings/");
inline const QString REDFISH_SCHEMA_INVENTORY_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTSystemInventory.v2_3_6.KRTSystemInventory/");
inline const QString REDFISH_VMEDIA_CD_URI = QStringLiteral("/redfish/v1/Managers/1/VirtualMedia/2/");
inline const QString REDFISH_VMEDIA_FLOPPY_URI = QStringLiteral("/redfish/v1/Managers/1/VirtualMedia/1/");
inline const QString REDFISH_DATETIME_URI = QStringLiteral("/redfish/v1/Managers/1/DateTime/");
inline const QString REDFISH_RIZERED_NS_URI = QStringLiteral("/redfish/v1/systems/1/zkkrt/");
inline const QString REDFISH_OS_SETTINGS_NS_URI = QStringLiteral("/redfish/v1/systems/1/zkserversettings/");
inline const QString PROVIDER_FILE = QStringLiteral("../schemas/KRTProvider_Lyn10.json");
inline const QString REGISTRY_JP = QStringLiteral("../schemas/KRTRegistryJP_Redfish.json");
inline const QString SCHEMA_ROOT_FILE = QStringLiteral("../schemas/KRTSchema_Redfish.json");
inline const QString SCHEMA_SETTINGS_FILE = QStringLiteral("../schemas/KRTSettingsSchema_Redfish.json");
inline const QString SCHEMA_TASKSETTINGS_FILE = QStringLiteral("../schemas/KRTTasksettings_Redfish.json");
inline const QString SCHEMA_INVENTORY_FILE = QStringLiteral("../schemas/KRTSystemInventorySchema_Redfish.json");
inline const QString SETTINGS_INITIAL_FILE = QStringLiteral("../schemas/KRTSettings_Lyn10.json");
inline const QString OEM_VENDOR_KEY = QStringLiteral("Zk");
inline const QString REDFISH_LOCAL_SERVER = QStringLiteral("local:");
inline const QString PROVIDER_ID_HEADER = QStringLiteral("X-TRVP-RIS-PROVIDER-ID");
inline const QString PROVIDER_ID = QStringLiteral("KRT-PROVIDER");
inline const QString ZKREST_LOCK_FILE = QStringLiteral("vskrest.lock");
inline const QString SECURITY_STATE_PRODUCTION = QStringLiteral("Production");
inline const QString SECURITY_STATE_HIGH_SECURITY = QStringLiteral("High Security");
inline const QString SECURITY_STATE_FIPS = QStringLiteral("FIPS");

// ---------------------------------------------------------------------------
// The external REST tool as the adapter runs it: its options, the texts it
// prints that the adapter searches, the payload file it reads ({"path",
// "body"}), the members of its session report and of the session request,
// and the virtual-media texts of inserting and ejecting
// ---------------------------------------------------------------------------
inline const QString ZKREST_ARG_VERBOSE = QStringLiteral("-v");
inline const QString ZKREST_ARG_NOLOGO = QStringLiteral("--nologo");
inline const QString ZKREST_ARG_DEBUG = QStringLiteral("-d");
inline const QString ZKREST_ARG_GETHEADERS = QStringLiteral("--getheaders");
inline const QString ZKREST_ARG_RESPONSE = QStringLiteral("--response");
inline const QString ZKREST_ARG_SERVICE = QStringLiteral("--service");
inline const QString ZKREST_ARG_PROVIDERID = QStringLiteral("--providerid=");
inline const QString ZKREST_ARG_USER = QStringLiteral("-u");
inline const QString ZKREST_ARG_PASSWORD = QStringLiteral("-p");
inline const QString ZKREST_ARG_ENCODED = QStringLiteral("--enc");
inline const QString ZKREST_ARG_SESSIONID = QStringLiteral("--sessionid=");
inline const QString ZKREST_RETURN_CODE_REGEX = QStringLiteral(R"(VSKREST return code: (\d+))");
inline const QString ZKREST_HTTP_STATUS_REGEX = QStringLiteral(R"(\[([0-9]{3})\])");
inline const QString ZKREST_RETURN_CODE_75 = QStringLiteral("75");
inline const QString ZKREST_AUTOLOGIN = QStringLiteral("AutoLogin");
inline const QString ZKREST_SESSION_EXPIRED = QStringLiteral("Current session has expired or is invalid");
inline const QString ZKREST_SESSION_TOKEN = QStringLiteral("x-auth-token");
inline const QString ZKREST_SESSION_LOCATION = QStringLiteral("location");
// Tool output lines holding these (any case) never reach the log.
inline const QString ZKREST_SESSION_ID_WORD = QStringLiteral("sessionid");
inline const QString PAYLOAD_PATH = QStringLiteral("path");
inline const QString PAYLOAD_BODY = QStringLiteral("body");
inline const QString PAYLOAD_DATE_FORMAT = QStringLiteral("dd-MM-yyyy");
// The milliseconds follow, without leading zeros.
inline const QString PAYLOAD_TIME_FORMAT = QStringLiteral("hh-mm-ss");
inline const QString PAYLOAD_EXTENSION = QStringLiteral(".txt");
inline const QString SESSION_USERNAME = QStringLiteral("UserName");
inline const QString SESSION_PASSWORD = QStringLiteral("Password");
inline const QString SESSION_BLANK_CREDENTIAL = QStringLiteral(" ");
inline const QString MEDIA_TYPE_DVD = QStringLiteral("DVD");
inline const QString MEDIA_IMAGE = QStringLiteral("Image");
inline const QString MEDIA_BOOT_ON_NEXT_SERVER_RESET = QStringLiteral("BootOnNextServerReset");
inline const QString MEDIA_CONNECTION_LIMIT = QStringLiteral("Maximum number of connections are already established");

// ---------------------------------------------------------------------------
// Namespace records and pages: the program version the root page carries,
// the page members that the validity rules, the initial writes and the
// management-processor queries name, and the words the rules accept
// ---------------------------------------------------------------------------
inline const QString KRT_SERVICE_VERSION = QStringLiteral("2.3.6.0");
inline const QString MODE_TAG = QStringLiteral("Mode");
inline const QString POLLING_INTERVAL_TAG = QStringLiteral("PollingIntervalInMinutes");
inline const QString STAGING_DIRECTORY_TAG = QStringLiteral("StagingDirectory");
inline const QString OPERATION_REQUESTOR_TAG = QStringLiteral("OperationRequestor");
inline const QString SERVICE_VERSION_TAG = QStringLiteral("ServiceVersion");
inline const QString URI_BASELINE_TAG = QStringLiteral("UriBaseline");
inline const QString ADDITIONAL_BASELINE_TAG = QStringLiteral("AdditionalBaseline");
inline const QString REQUEST_STATUS_TAG = QStringLiteral("RequestStatus");
inline const QString OPERATION_MODE_TAG = QStringLiteral("OperationMode");
inline const QString REBOOT_OPTIONS_TAG = QStringLiteral("RebootOptions");
inline const QString REBOOT_DELAY_TAG = QStringLiteral("DelaySeconds");
inline const QString REBOOT_MESSAGE_TAG = QStringLiteral("RebootMessage");
inline const QString REBOOT_ACTION_TAG = QStringLiteral("Action");
inline const QString REBOOT_ALLOWED_TAG = QStringLiteral("RebootAllowed");
inline const QString TASK_SETTINGS_TAG = QStringLiteral("TaskSettings");
inline const QString PROPERTIES_TAG = QStringLiteral("Properties");
inline const QString BASELINE_SETTINGS_TAG = QStringLiteral("BaselineSettings");
inline const QString PROGRAM_NAME_TAG = QStringLiteral("ProgramName");
inline const QString ORDER_TAG = QStringLiteral("Order");
inline const QString TASK_RESULTS_TAG = QStringLiteral("TaskResults");
inline const QString TASK_STATE_TAG = QStringLiteral("TaskState");
inline const QString DATETIME_TAG = QStringLiteral("DateTime");
inline const QString OPERATION_REQUESTOR_KEMBRA = QStringLiteral("ZKKembra");
inline const QString OPERATION_REQUESTOR_OS_ADMINISTRATOR = QStringLiteral("OS Administrator");
inline const QString OPERATION_REQUESTOR_HUBLANE = QStringLiteral("Vsk Hublane");
inline const QString TASK_TYPE_BIOS = QStringLiteral("bios");
inline const QString TASK_TYPE_STORAGE = QStringLiteral("storage");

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
inline const QString MEMBERS_COUNT_TAG = QStringLiteral("Members@odata.count");
inline const QString ENABLE_VSK_QUEUED_UPDATES_TAG = QStringLiteral("EnableVskQueuedUpdates");
inline const QString BASELINE_URI_TAG = QStringLiteral("BaselineUri");
inline const QString MESSAGE_ID_TAG = QStringLiteral("MessageID");
inline const QString INSTALL_STATE_TAG = QStringLiteral("InstallState");
inline const QString STATE_TAG = QStringLiteral("State");
inline const QString LAST_OPERATION_TIME_TAG = QStringLiteral("LastOperationTime");
inline const QString REQUEST_STATE_UNINITIALIZED = QStringLiteral("Uninitialized");
inline const QString REQUEST_STATE_INSTALLED_PENDING_REBOOT = QStringLiteral("InstalledPendingReboot");
inline const QString BASELINE_URI_NONE = QStringLiteral("None");

inline const QString QUEUE_TASK_NAME = QStringLiteral("Name");
inline const QString QUEUE_TASK_FILENAME = QStringLiteral("Filename");
inline const QString QUEUE_TASK_STATE = QStringLiteral("State");
inline const QString QUEUE_TASK_UPDATABLE_BY = QStringLiteral("UpdatableBy");
inline const QString QUEUE_TASK_COMMAND = QStringLiteral("Command");
inline const QString QUEUE_TASK_CREATED = QStringLiteral("Created");
inline const QString QUEUE_TASK_START_AFTER = QStringLiteral("StartAfter");
inline const QString QUEUE_TASK_RESULT_LOG = QStringLiteral("ResultLog");
inline const QString QUEUE_TASK_RESULT = QStringLiteral("Result");
inline const QString QUEUE_TASK_CURRENT_TIME = QStringLiteral("CurrentTime");
inline const QString QUEUE_TASK_EXPIRE = QStringLiteral("Expire");
inline const QString QUEUE_TASK_COMPONENT = QStringLiteral("Component");
inline const QString QUEUE_TASK_WAIT_TIME_SECONDS = QStringLiteral("WaitTimeSeconds");
inline const QString REPO_COMPONENT_NAME = QStringLiteral("Name");
inline const QString REPO_COMPONENT_FILENAME = QStringLiteral("Filename");
inline const QString REPO_COMPONENT_VERSION = QStringLiteral("Version");
inline const QString REPO_COMPONENT_LOCKED = QStringLiteral("Locked");
inline const QString REPO_COMPONENT_TYPE = QStringLiteral("ComponentType");
inline const QString REPO_COMPONENT_URI = QStringLiteral("ComponentUri");
inline const QString REPO_COMPONENT_ACTIVATES = QStringLiteral("Activates");
inline const QString REPO_COMPONENT_UPDATABLE_BY = QStringLiteral("UpdatableBy");
inline const QString REPO_COMPONENT_CRITICALITY = QStringLiteral("Criticality");
inline const QString REPO_COMPONENT_SIZE_BYTES = QStringLiteral("SizeBytes");
inline const QString REPO_COMPONENT_DEVICE_CLASS = QStringLiteral("DeviceClass");
inline const QString REPO_COMPONENT_TARGETS = QStringLiteral("Targets");
inline const QString REPO_COMPONENT_EXECUTION_PARAMETERS = QStringLiteral("ExecutionParameters");
inline const QString REPO_COMPONENT_CONFIGURATION = QStringLiteral("Configuration");

inline const QString QUEUE_RECORD_TASK_ID_PREFIX = QStringLiteral("T");
inline const QString QUEUE_RECORD_COMPONENT_ID_PREFIX = QStringLiteral("C");
inline const QString QUEUE_RECORD_ID = QStringLiteral("id");
inline const QString QUEUE_RECORD_NAME = QStringLiteral("name");
inline const QString QUEUE_RECORD_TASK_FILENAME = QStringLiteral("Filename");
inline const QString QUEUE_RECORD_STATE = QStringLiteral("state");
inline const QString QUEUE_RECORD_UPDATABLE_BY = QStringLiteral("updatableby");
inline const QString QUEUE_RECORD_COMMAND = QStringLiteral("command");
inline const QString QUEUE_RECORD_URI = QStringLiteral("uri");
inline const QString QUEUE_RECORD_DATE = QStringLiteral("date");
inline const QString QUEUE_RECORD_SCHEDULE_DATE_TIME = QStringLiteral("scheduledatetime");
inline const QString QUEUE_RECORD_RESULT_LOG = QStringLiteral("resultlog");
inline const QString QUEUE_RECORD_RESULT = QStringLiteral("result");
inline const QString QUEUE_RECORD_CURRENT_TIME = QStringLiteral("CurrentTime");
inline const QString QUEUE_RECORD_START_AFTER = QStringLiteral("StartAfter");
inline const QString QUEUE_RECORD_EXPIRE = QStringLiteral("Expire");
inline const QString QUEUE_RECORD_COMPONENT = QStringLiteral("component");
inline const QString QUEUE_RECORD_WAIT_TIME_SECONDS = QStringLiteral("waittimeseconds");
inline const QString QUEUE_RECORD_COMPONENT_FILENAME = QStringLiteral("filename");
inline const QString QUEUE_RECORD_VERSION = QStringLiteral("version");
inline const QString QUEUE_RECORD_LOCKED = QStringLiteral("locked");
inline const QString QUEUE_RECORD_COMPONENT_TYPE = QStringLiteral("componenttype");
inline const QString QUEUE_RECORD_COMPONENT_URI = QStringLiteral("componenturi");
inline const QString QUEUE_RECORD_ACTIVATES = QStringLiteral("activates");
inline const QString QUEUE_RECORD_CRITICALITY = QStringLiteral("citicality");
inline const QString QUEUE_RECORD_SIZE_BYTES = QStringLiteral("sizebytes");
inline const QString QUEUE_RECORD_DEVICE_GUID = QStringLiteral("deviceguid");
inline const QString QUEUE_RECORD_TARGET_GUIDS = QStringLiteral("targetguids");
inline const QString QUEUE_RECORD_EXECUTION_PARAMETERS = QStringLiteral("executionparameters");
inline const QString QUEUE_RECORD_CONFIGURATION = QStringLiteral("configuration");

inline const QString QUEUE_STATE_PENDING = QStringLiteral("Pending");
inline const QString QUEUE_STATE_IN_PROGRESS = QStringLiteral("InProgress");
inline const QString QUEUE_STATE_COMPLETE = QStringLiteral("Complete");
inline const QString QUEUE_STATE_EXPIRED = QStringLiteral("Expired");
inline const QString QUEUE_STATE_EXCEPTION = QStringLiteral("Exception");
inline const QString QUEUE_STATE_UNKNOWN = QStringLiteral("Unknown");
inline const QString ACTIVATES_IMMEDIATELY = QStringLiteral("Immediately");
inline const QString ACTIVATES_AFTER_REBOOT = QStringLiteral("AfterReboot");
inline const QString ACTIVATES_AFTER_DEVICE_RESET = QStringLiteral("AfterDeviceReset");
inline const QString ACTIVATES_AFTER_HARD_POWER_CYCLE = QStringLiteral("AfterHardPowerCycle");
inline const QString CRITICALITY_OPTIONAL = QStringLiteral("Optional");
inline const QString CRITICALITY_RECOMMENDED = QStringLiteral("Recommended");
inline const QString CRITICALITY_CRITICAL = QStringLiteral("Critical");
// A component's agents as the processor names them, and as Krt records them.
inline const QString UPDATABLE_BY_BMC = QStringLiteral("Bmc");
inline const QString UPDATABLE_BY_VSK = QStringLiteral("VSK");
inline const QString UPDATABLE_BY_RUNTIME_AGENT = QStringLiteral("RuntimeAgent");
inline const QString UPDATABLE_BY_KRT = QStringLiteral("BXM/KRT");

// ---------------------------------------------------------------------------
// Synchronisation with the appliance: the members of its request page (root
// and "InstallState") and of the tool's Settings that the copy, the schedule
// and the state reports read and write, the request states, install types,
// operation modes and schedule options they compare (without regard to
// case), and the schedule states' names and published statuses
// ---------------------------------------------------------------------------
inline const QString APPLIANCE_URI_TAG = QStringLiteral("ApplianceUri");
inline const QString BASELINE_URI_TIMESTAMP_TAG = QStringLiteral("BaselineUriTimestamp");
inline const QString FORCE_INSTALL_TAG = QStringLiteral("ForceInstall");
inline const QString INSTALL_SCHEDULE_TAG = QStringLiteral("InstallSchedule");
inline const QString INSTALL_TYPE_TAG = QStringLiteral("InstallType");
inline const QString MODIFIED_TAG = QStringLiteral("Modified");
inline const QString NAME_TAG = QStringLiteral("Name");
inline const QString ADDITIONAL_MESSAGE_IDS_TAG = QStringLiteral("AdditionalMessageIDs");
inline const QString INSTALLED_STATE_TIMESTAMP_TAG = QStringLiteral("InstalledStateTimestamp");
inline const QString INSTALL_OR_STAGE_MODE_TAG = QStringLiteral("InstallOrStageOccurredViaMode");
inline const QString URI_BASELINE_VERSION_TAG = QStringLiteral("UriBaselineVersion");
inline const QString IGNORE_WARNINGS_TAG = QStringLiteral("IgnoreWarnings");
inline const QString INSTALLATION_OPTIONS_TAG = QStringLiteral("InstallationOptions");
inline const QString OPTION_REWRITE_TAG = QStringLiteral("Rewrite");
inline const QString OPTION_DOWNGRADE_TAG = QStringLiteral("Downgrade");
inline const QString OPTION_FIRMWARE_ONLY_TAG = QStringLiteral("FirmwareOnly");
inline const QString OPTION_SOFTWARE_ONLY_TAG = QStringLiteral("SoftwareOnly");
inline const QString WAIT_TIME_IN_SECONDS_TAG = QStringLiteral("WaitTimeInSeconds");
inline const QString SCHEDULE_TAG = QStringLiteral("Schedule");
inline const QString SCHEDULE_OPTIONS_TAG = QStringLiteral("ScheduleOptions");
inline const QString SCHEDULE_TYPE_TAG = QStringLiteral("ScheduleType");
inline const QString SCHEDULE_RECURRENCE_TAG = QStringLiteral("Recurrence");
inline const QString SCHEDULED_DELAYED_DATETIME_TAG = QStringLiteral("ScheduledDelayedDateTime");
inline const QString SCHEDULE_STATUS_TAG = QStringLiteral("ScheduleStatus");
inline const QString IS_SELF_UPDATE_TAG = QStringLiteral("IsSelfUpdate");

inline const QString REQUEST_STATE_IDLE = QStringLiteral("Idle");
inline const QString REQUEST_STATE_NOT_FOUND = QStringLiteral("NotFound");
inline const QString REQUEST_STATE_PENDING = QStringLiteral("Pending");
inline const QString REQUEST_STATE_STAGING = QStringLiteral("Staging");
inline const QString REQUEST_STATE_STAGED = QStringLiteral("Staged");
inline const QString REQUEST_STATE_STAGE_FAILED = QStringLiteral("StageFailed");
inline const QString REQUEST_STATE_INSTALLING = QStringLiteral("Installing");
inline const QString REQUEST_STATE_INSTALL_FAILED = QStringLiteral("InstallFailed");
inline const QString REQUEST_STATE_ACTIVATING = QStringLiteral("Activating");
inline const QString REQUEST_STATE_ACTIVATED = QStringLiteral("Activated");
// The appliance's spelling of a failed activation, and the tool's.
inline const QString REQUEST_STATE_ACTIVATION_FAILED = QStringLiteral("ActivationFailed");
inline const QString REQUEST_STATE_ACTIVATE_FAILED = QStringLiteral("ActivateFailed");
inline const QString REQUEST_STATE_SCHEDULE_FAILED = QStringLiteral("ScheduleFailed");
inline const QString REQUEST_STATE_SCHEDULED = QStringLiteral("Scheduled");
inline const QString INSTALL_TYPE_FIRMWARE_ONLY = QStringLiteral("FirmwareOnly");
inline const QString INSTALL_TYPE_FIRMWARE_AND_OS_DRIVERS = QStringLiteral("FirmwareAndOSDrivers");
inline const QString INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE = QStringLiteral("FirmwareOnlyOffline");
inline const QString OPERATION_MODE_ONLINE = QStringLiteral("Online");
inline const QString OPERATION_MODE_OFFLINE = QStringLiteral("Offline");
inline const QString SCHEDULE_OPTION_ALONG_WITH_DEPLOY = QStringLiteral("StageAlongWithDeploy");
inline const QString SCHEDULE_OPTION_IMMEDIATELY = QStringLiteral("StageImmediately");
inline const QString SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME = QStringLiteral("StageImmediatelyAndRetryAtDeployTime");

inline const QString SCHEDULE_STATE_NAME_IDLE = QStringLiteral("Idle");
inline const QString SCHEDULE_STATE_NAME_PENDING = QStringLiteral("Pending");
inline const QString SCHEDULE_STATE_NAME_COULD_NOT_HONOR = QStringLiteral("CouldNotHonor");
inline const QString SCHEDULE_STATE_NAME_WAITING_FOR_STAGE_AND_DEPLOY = QStringLiteral("WaitingForStageAndDeploy");
inline const QString SCHEDULE_STATE_NAME_WAITING_FOR_RETRY = QStringLiteral("WaitingForRetryStageAndDeploy");
inline const QString SCHEDULE_STATE_NAME_WAITING_FOR_DEPLOY = QStringLiteral("WaitingForDeploy");
inline const QString SCHEDULE_STATE_NAME_DEPLOY_IN_PROGRESS = QStringLiteral("ScheduleDeployInProgress");
inline const QString SCHEDULE_STATE_NAME_COMPLETED = QStringLiteral("Completed");
inline const QString SCHEDULE_STATUS_IDLE = QStringLiteral("Idle");
inline const QString SCHEDULE_STATUS_WAITING = QStringLiteral("Waiting");
inline const QString SCHEDULE_STATUS_MISSED = QStringLiteral("Missed");
inline const QString SCHEDULE_STATUS_IN_PROGRESS = QStringLiteral("In Progress");
inline const QString SCHEDULE_STATUS_COMPLETED = QStringLiteral("Completed");

// ---------------------------------------------------------------------------
// Update-result names (results of an entry of the update task queue)
// ---------------------------------------------------------------------------
inline const QString UpdateFailed = QStringLiteral("UpdateFailed");
inline const QString UpdateSuccess = QStringLiteral("SuccessFeedback");
inline const QString UpdateSuccessOnly = QStringLiteral("Success");
inline const QString UpdateRebootRequired = QStringLiteral("SystemResetRequired");
inline const QString UpdateDeviceResetRequired = QStringLiteral("DeviceResetRequired");
inline const QString UpToDate = QStringLiteral("AlreadyUpToDate");
inline const QString UpdateRepositoryUnavailable = QStringLiteral("UpdateRepositoryUnavailable");
inline const QString UpdateNotApplicable = QStringLiteral("UpdateNotApplicable");
inline const QString UpdateBadParameter = QStringLiteral("UpdateBadParameter");
inline const QString UpdateInvalidOS = QStringLiteral("UpdateInvalidOS");
inline const QString UpdateInvalidFile = QStringLiteral("UpdateInvalidFile");
inline const QString UpdateResetRequired = QStringLiteral("ResetRequired");
inline const QString UpdateCancelled = QStringLiteral("UpdateCancelled");
inline const QString UpdateDependencyFailure = QStringLiteral("UpdateDependencyFailure");
inline const QString UpdateInternalError = QStringLiteral("InternalError");
inline const QString FWFlashTPMOverrideEnabled = QStringLiteral("FWFlashTPMOverrideEnabled");

// ---------------------------------------------------------------------------
// Component installation
// ---------------------------------------------------------------------------
inline const QString validateVIBCommand = QStringLiteral("esxcli software sources vib list -d");
inline const QString ZK_LOG_FILE = QStringLiteral("/var/zk/Component.log");
inline const QString RPM_REBOOT_REQUIRED_FLAG = QStringLiteral("/var/zk/zk-rpm-reboot-required");
inline const QString LOG_ENTRY_TAG =
    QStringLiteral("\n=============== Krt Installation Log ===============\n");
inline const QString LOG_END_TAG =
    QStringLiteral("\n==================================================================\n");
inline const QString NO_LOG_TAG =
    QStringLiteral("\nError: Update log is not generated by component.\n");

// ---------------------------------------------------------------------------
// Component installer and esxcli output parser: the host tool's command words,
// the names derived from a package, the parts of esxcli's console output that
// decide a result, and the entry kinds of a firmware rpm package
// ---------------------------------------------------------------------------
inline const QString ESXCLI = QStringLiteral("esxcli");
inline const QString ESXCLI_SOFTWARE = QStringLiteral("software");
inline const QString ESXCLI_VIB = QStringLiteral("vib");
inline const QString ESXCLI_INSTALL = QStringLiteral("install");
inline const QString ESXCLI_DEPOT_OPTION = QStringLiteral("-d");
inline const QString VMEXE_SILENT_OPTION = QStringLiteral("-s");
inline const QString VMEXE_FORCE_OPTION = QStringLiteral("-f");
inline const QString SHOWN_OUTPUT_TO_FILE = QStringLiteral(">&");
inline const QString SHOWN_OUTPUT_DISCARDED = QStringLiteral("&>/dev/null");
inline const QString ZIP_EXTENSION = QStringLiteral(".zip");
inline const QString ZIP_WORD = QStringLiteral("zip");
inline const QString VMEXE_WORD = QStringLiteral("vmexe");
inline const QString VMEXE_EXTENSION = QStringLiteral(".vmexe");
inline const QString LOG_WORD = QStringLiteral("log");
inline const QString LOG_EXTENSION = QStringLiteral(".log");
inline const QString RPM_EXTENSION = QStringLiteral(".rpm");
inline const QString VALIDATION_LOG_SUFFIX = QStringLiteral("_validate.log");
inline const QString COMPONENT_LOG_FOLDER = QStringLiteral("localhost");
inline const QString ESXCLI_HEADER_RESULT_COLON = QStringLiteral("Installation Result:");
inline const QString ESXCLI_HEADER_RESULT = QStringLiteral("Installation Result");
inline const QString ESXCLI_HEADER_INSTALLATION_ERROR = QStringLiteral("[InstallationError]");
inline const QString ESXCLI_HEADER_DEPENDENCY_ERROR = QStringLiteral("[DependencyError]");
inline const QString ESXCLI_ATTRIBUTE_MESSAGE = QStringLiteral("Message");
inline const QString ESXCLI_ATTRIBUTE_REBOOT_REQUIRED = QStringLiteral("Reboot Required");
inline const QString ESXCLI_TRUE = QStringLiteral("true");
inline const QString ESXCLI_HOST_NOT_CHANGED = QStringLiteral("Host is not changed");
inline const QString ESXCLI_OPERATION_FINISHED = QStringLiteral("Operation finished successfully");
inline const QString ESXCLI_UPDATE_COMPLETED = QStringLiteral("update completed successfully");
inline const QString ESXCLI_UNTRUSTED_SIGNER = QStringLiteral("Could not find a trusted signer");
inline const QString ESXCLI_ACCEPTANCE_LEVEL = QStringLiteral("change the host acceptance level");
inline const QString REGEX_EXIT_STATUS = QStringLiteral("Exit Status: ([0-9])");
inline const QString RPM_LIST_PACKAGE_FILES = QStringLiteral("-qlp");
inline const QString RPM_ENTRY_SETUP = QStringLiteral("setup");
inline const QString RPM_ENTRY_DOT_SETUP = QStringLiteral(".setup");
inline const QString RPM_ENTRY_ZKSETUP = QStringLiteral("zksetup");
inline const QString RPM_ENTRY_DOT_ZKSETUP = QStringLiteral(".zksetup");

// ---------------------------------------------------------------------------
// Activate command: the recorded boot time and its format, the reboot actions
// that allow a reboot (compared exactly), esxcli's reboot and maintenance-mode
// words, the console log files of both commands, and the confirmation word
// ---------------------------------------------------------------------------
inline const QString LAST_BOOT_UPTIME_TAG = QStringLiteral("LastBootUptime");
inline const QString LAST_BOOT_UPTIME_FORMAT = QStringLiteral("yyyyMMddhhmmss");
// (REBOOT_ACTION_IF_NEEDED and REBOOT_ACTION_NO stand with the service mode's.)
inline const QString REBOOT_ACTION_ALWAYS = QStringLiteral("Always");
inline const QString REBOOT_ACTION_YES = QStringLiteral("Yes");
inline const QString ESXCLI_SYSTEM = QStringLiteral("system");
inline const QString ESXCLI_SHUTDOWN = QStringLiteral("shutdown");
inline const QString ESXCLI_REBOOT = QStringLiteral("reboot");
inline const QString ESXCLI_DELAY_OPTION = QStringLiteral("-d");
inline const QString ESXCLI_REASON_OPTION = QStringLiteral("-r");
inline const QString ESXCLI_MAINTENANCE_MODE = QStringLiteral("maintenanceMode");
inline const QString ESXCLI_GET = QStringLiteral("get");
inline const QString MAINTENANCE_MODE_DISABLED = QStringLiteral("Disabled");
inline const QString SYSTEM_REBOOT_LOG = QStringLiteral("krtsystemreboot.log");
inline const QString MAINTENANCE_MODE_LOG = QStringLiteral("krtmaintenancemode.log");
inline const QString REBOOT_CONFIRMATION = QStringLiteral("yes");

// ---------------------------------------------------------------------------
// Queued update: the ownership marker of an entry, the entry commands and
// the UEFI agent (compared in any case), the management appliance's own
// spelling of its requestor, the entry document's result member, the version
// the self-component test compares with, and the members of a component's
// configuration
// ---------------------------------------------------------------------------
inline const QString QUEUE_OWNERSHIP_MARKER = QStringLiteral("!KRT!");
// A LastBootUptime of this (any case) records no boot time.
inline const QString LAST_BOOT_UPTIME_NONE = QStringLiteral("none");
// The state of an entry given up because an earlier one failed.
inline const QString QUEUE_STATE_CANCELED = QStringLiteral("Canceled");
inline const QString QUEUE_COMMAND_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
inline const QString QUEUE_COMMAND_RESET_SERVER = QStringLiteral("ResetServer");
inline const QString QUEUE_COMMAND_RESET_BMC = QStringLiteral("ResetBmc");
inline const QString QUEUE_COMMAND_HARD_POWER_CYCLE = QStringLiteral("HardPowerCycle");
inline const QString QUEUE_COMMAND_WAIT = QStringLiteral("Wait");
inline const QString QUEUE_COMMAND_UNKNOWN = QStringLiteral("unknown");
inline const QString UPDATABLE_BY_UEFI = QStringLiteral("Uefi");
inline const QString OPERATION_REQUESTOR_ZK_KEMBRA = QStringLiteral("ZK Kembra");
inline const QString QUEUE_RESULT_MESSAGE_ID = QStringLiteral("MessageId");
inline const QString KRT_QUEUED_INSTALLED_VERSION = QStringLiteral("2018.11.13");
inline const QString CONFIGURATION_TYPE_TAG = QStringLiteral("Type");
inline const QString CONFIGURATION_FILE_NAME_TAG = QStringLiteral("FileName");
inline const QString CONFIGURATION_CONTENT_TAG = QStringLiteral("Content");
inline const QString CONFIGURATION_TYPE_FILE = QStringLiteral("File");
inline const QString CONFIGURATION_MASK = QStringLiteral("*****");

// ---------------------------------------------------------------------------
// Shell redirection
// ---------------------------------------------------------------------------
inline const QString REDIRECT_STANDARD_OUT = QStringLiteral("2>&1");

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
inline const QString SHA512SUM = QStringLiteral("sha512sum -c");
inline const QString SHA_EXT = QStringLiteral(".sha512");
inline const QString TOUCH_OPTIONS = QStringLiteral("--touch");
inline const QString BXM = QStringLiteral("bxm");
inline const QString QLB = QStringLiteral("qlb");
inline const QString RPM_COMMAND = QStringLiteral("rpm");
inline const QString IMPORT_OPTION = QStringLiteral("--import");
inline const QString TAR_COMMAND = QStringLiteral("tar");
inline const QString TAR_OPTIONS = QStringLiteral("-xvf");
inline const QString CHECKSIG = QStringLiteral("--checksig");
inline const QString QPI = QStringLiteral("-qpi");
inline const QString Q = QStringLiteral("-q");
inline const QString GPG_KEY_FILE = QStringLiteral(".GPGimportkeys");
inline const QString GPG_GPGKEY = QStringLiteral("gpg-pubkey");
inline const QString RPM_CHECKSIG_REGEX = QStringLiteral(R"(^(.*\.rpm):((?!NOT OK)[\s\S])*OK$)");
inline const QString QA_GREP = QStringLiteral("-qa | grep");
inline const QString GREP_SIGNATURE = QStringLiteral("| grep -i signature");

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
inline const QString ZKBXMBINARY = QStringLiteral("zkbxm_bin_x64");
inline const QString ZKBXMBINARY_DEBRANDED = QStringLiteral("bxm_bin_x64");
inline const QString GATHERLOGS_SCRIPT = QStringLiteral("gatherlogs.sh");
inline const QString ZKONCFGNAME = QStringLiteral("zkoncfg");
inline const QString ZKBXMDROPTABLE = QStringLiteral("zkbxm_drop_table_x64");
inline const QString ZKBXMMIGRATION = QStringLiteral("zkbxm_migration_x64");
inline const QString ZKBXMDROPTABLE_DEBRANDED = QStringLiteral("bxm_drop_table_x64");
inline const QString ZKBXMMIGRATION_DEBRANDED = QStringLiteral("bxm_migration_x64");
inline const QString ZKONCFGDLLNAME = QStringLiteral("libzkoncfg64.so");
inline const QString ZKBXMBUILDFILENAME = QStringLiteral("*bxm*_b*.txt");
inline const QString ZKBXM_INPUT_FILE_ENC = QStringLiteral("-inputfileenc");
inline const QString ZKBXM_IGNORE_WARN = QStringLiteral("-ignore_warnings");
inline const QString ZKBXM_VERSION = QStringLiteral("-v");
inline const QString ZKBXM_OVERRIDE_DB = QStringLiteral("-overridedb");
inline const QString ZKBXM_TPMBYPASS = QStringLiteral("-tpmbypass");
inline const QString ZKBXM_IGNORETPM = QStringLiteral("-ignore_tpm");
inline const QString BXM_INPUTFILE_SECTION_TARGETS = QStringLiteral("[TARGETS]");
inline const QString BXM_INPUTFILE_HOST = QStringLiteral("HOST=localhost");
inline const QString BXM_INPUTFILE_USECURRENTCREDENTIAL = QStringLiteral("USECURRENTCREDENTIAL=YES");
inline const QString BXM_INPUTFILE_SECTION_END = QStringLiteral("[END]");
inline const QString BXM_INPUTFILE_OPTION_VSK_USERNAME = QStringLiteral("VSK_USERNAME");
inline const QString BXM_INPUTFILE_OPTION_VSK_PASSWORD = QStringLiteral("VSK_PASSWORD");
inline const QString ZKBXM_INPUT_FILENAME_STAGE = QStringLiteral("stageinputfile.txt");
inline const QString ZKBXM_INPUT_FILENAME_DEPLOY = QStringLiteral("deployinputfile.txt");
inline const QString ZKBXM_INPUT_FILENAME_VERIFY = QStringLiteral("verifyinputfile.txt");
inline const QString ZKBXM_DESC = QStringLiteral("Bxm");
inline const QString ZKBXM_TEMP_LOCATION_LINUX = QStringLiteral("/tmp/ZKBXM/localhost/");

// ---------------------------------------------------------------------------
// Update-manager tool adapter: the tool's further files and folders, its log
// directory and install-details report by edition, the database side files it
// leaves, the lines of its input file, the Settings members that shape a run
// (the root's OperationRequestor is OPERATION_REQUESTOR_TAG), and the
// node-status words of its exit codes
// ---------------------------------------------------------------------------
inline const QString ZKBXM_X64_DIR = QStringLiteral("x64");
inline const QString ZKBXM_REST_DIR = QStringLiteral("rest");
inline const QString ZKBXM_SERVICE = QStringLiteral("zkbxm_service_x64");
inline const QString ZKBXM_SERVICE_DEBRANDED = QStringLiteral("bxm_service_x64");
inline const QString ZKBXM_REST_TOOL = QStringLiteral("vskrest");
inline const QString ZKBXM_REST_LIBRARY = QStringLiteral("vskrest_dlex.so");
inline const QString ZKBXM_REST_CONFIG = QStringLiteral("redfish.conf");
inline const QString ZKBXM_LOG_DIR = QStringLiteral("/var/zk/log/localhost");
inline const QString ZKBXM_LOG_DIR_DEBRANDED = QStringLiteral("/var/log/bxm/localhost");
inline const QString ZKBXM_INSTALL_DETAILS_XML = QStringLiteral("ZKBXM_InstallDetails.xml");
inline const QString ZKBXM_INSTALL_DETAILS_XML_DEBRANDED = QStringLiteral("BXM_InstallDetails.xml");
inline const QString ZKBXM_WORK_DIR = QStringLiteral("/tmp/ZKBXM/");
inline const QString ZKBXM_BUNDLE_XML_PATTERN = QStringLiteral("bp*.xml");
inline const QString ZKBXM_DB_WAL_PATTERN = QStringLiteral("*.pdb-wal");
inline const QString ZKBXM_DB_SHM_PATTERN = QStringLiteral("*.pdb-shm");
inline const QString ZKBXM_BUNDLE_VERSION_TAG = QStringLiteral("version");
inline const QString ZKBXM_BUNDLE_VALUE_ATTR = QStringLiteral("value__attr");
inline const QString ZKBXM_BUNDLE_REVISION_ATTR = QStringLiteral("revision__attr");

inline const QString ZKBXM_OPERATION_STAGE = QStringLiteral("Stage");
inline const QString ZKBXM_OPERATION_DEPLOY = QStringLiteral("Deploy");
inline const QString ZKBXM_OPERATION_VERIFY = QStringLiteral("Verify");

inline const QString BXM_INPUTFILE_TPMBYPASS = QStringLiteral("TPMBYPASS=YES");
inline const QString BXM_INPUTFILE_DEBUGLOGDIR = QStringLiteral("DEBUGLOGDIR=");
inline const QString BXM_INPUTFILE_SILENT = QStringLiteral("SILENT=YES");
inline const QString BXM_INPUTFILE_SOURCEPATH = QStringLiteral("SOURCEPATH=");
inline const QString BXM_INPUTFILE_DRYRUN = QStringLiteral("DRYRUN=YES");
inline const QString BXM_INPUTFILE_ONFAILEDDEPENDENCY = QStringLiteral("ONFAILEDDEPENDENCY=OMITCOMPONENT");
inline const QString BXM_INPUTFILE_COMBINED_REPORT = QStringLiteral("COMBINED_REPORT=YES");
inline const QString BXM_INPUTFILE_REPORTDIR = QStringLiteral("REPORTDIR=");
inline const QString BXM_INPUTFILE_FORCEALL = QStringLiteral("FORCEALL=YES");
inline const QString BXM_INPUTFILE_ROMONLY = QStringLiteral("ROMONLY=YES");
inline const QString BXM_INPUTFILE_SOFTWAREONLY = QStringLiteral("SOFTWAREONLY=YES");
inline const QString BXM_INPUTFILE_REWRITE = QStringLiteral("REWRITE=YES");
inline const QString BXM_INPUTFILE_DOWNGRADE = QStringLiteral("DOWNGRADE=YES");

inline const QString BXM_MEMBER_INSTALLATION_OPTIONS = QStringLiteral("InstallationOptions");
inline const QString BXM_MEMBER_SOFTWARE_ONLY = QStringLiteral("SoftwareOnly");
inline const QString BXM_MEMBER_FIRMWARE_ONLY = QStringLiteral("FirmwareOnly");
inline const QString BXM_MEMBER_REWRITE = QStringLiteral("Rewrite");
inline const QString BXM_MEMBER_DOWNGRADE = QStringLiteral("Downgrade");
inline const QString BXM_MEMBER_IGNORE_WARNINGS = QStringLiteral("IgnoreWarnings");
inline const QString BXM_MEMBER_TPM_BYPASS_FLAG = QStringLiteral("TpmByPassFlag");

inline const QString BXM_NODESTATUS_SUCCESS = QStringLiteral("Success");
inline const QString BXM_NODESTATUS_REBOOT_REQUIRED = QStringLiteral("SuccessRebootRequired");
inline const QString BXM_NODESTATUS_UP_TO_DATE = QStringLiteral("UptoDate");
inline const QString BXM_NODESTATUS_COMMAND_FAILED = QStringLiteral("CommandFailed");
inline const QString BXM_NODESTATUS_FAILED_TO_RUN_COMPONENT = QStringLiteral("FailedToRunComponent");
inline const QString BXM_NODESTATUS_BAD_PARAMETER = QStringLiteral("BadParameter");
inline const QString BXM_NODESTATUS_GENERAL_FAILURE = QStringLiteral("GeneralFailure");
inline const QString BXM_NODESTATUS_UNKNOWN = QStringLiteral("Unknown");

// ---------------------------------------------------------------------------
// Update-manager reports and deploy results: the combined report's names and
// elements (the tool's own vocabulary), the install-details report's
// elements, the members of the inventory entries and of the system-inventory
// and deploy-results records, the words they carry, the component mapping
// file, and the two fixed package lists. The signature-failure sentence is
// also the stand-in tool's: devhost/bxm/make-baseline reads it from here, so
// keep it one string literal on its line.
// ---------------------------------------------------------------------------
inline const QString BXM_COMBINED_REPORT_PATTERN = QStringLiteral("ZKBXM_Combined_Report*.xml");
inline const QString BXM_COMBINED_REPORT_PATTERN_DEBRANDED = QStringLiteral("BXM_Combined_Report*.xml");
// Both editions' reports, files or folders, of earlier runs.
inline const QString BXM_COMBINED_REPORT_ANY = QStringLiteral("*BXM_Combined_Report*");
inline const QString BXM_REPORT_UPDATE_TO_BE_APPLIED = QStringLiteral("updatetobeappliedreport");
inline const QString BXM_REPORT_SYSTEM = QStringLiteral("system");
inline const QString BXM_REPORT_NEEDS_INSTALL = QStringLiteral("needs_install");
inline const QString BXM_REPORT_COMPONENT = QStringLiteral("component");
inline const QString BXM_REPORT_HAS_FAILED_DEPENDENCIES = QStringLiteral("has_failed_dependencies");
inline const QString BXM_REPORT_HAS_OMITTED_COMPONENTS = QStringLiteral("has_omitted_components");
inline const QString BXM_REPORT_INVENTORY = QStringLiteral("inventoryreport");
inline const QString BXM_REPORT_FAILED_DEPENDENCIES = QStringLiteral("faileddependencyreport");
inline const QString BXM_REPORT_FAILED_DEPENDENCY_LIST = QStringLiteral("failed_dependencies_list");
inline const QString BXM_REPORT_FAILED_DEPENDENCY = QStringLiteral("failed_dependency");
// Several failed_dependency texts join with this; the inventory report splits there.
inline const QString BXM_REPORT_REASON_SEPARATOR = QStringLiteral(",");
inline const QString BXM_COMPONENT_FILENAME = QStringLiteral("filename");
inline const QString BXM_COMPONENT_NAME = QStringLiteral("name");
inline const QString BXM_COMPONENT_TYPE = QStringLiteral("typeofcomponent");
inline const QString BXM_COMPONENT_VERSION = QStringLiteral("version");
inline const QString BXM_COMPONENT_INSTALLED_VERSION = QStringLiteral("installedversion");
inline const QString BXM_COMPONENT_REBOOT_REQUIRED = QStringLiteral("reboot_required");
inline const QString BXM_TYPE_SOFTWARE = QStringLiteral("Software");
inline const QString BXM_TYPE_DRIVER = QStringLiteral("Driver");
inline const QString BXM_TYPE_FIRMWARE = QStringLiteral("Firmware");
inline const QString BXM_REBOOT_YES = QStringLiteral("Yes");
inline const QString BXM_REBOOT_REQUIRED = QStringLiteral("Required");
inline const QString BXM_REBOOT_NO = QStringLiteral("No");
// The tool's reason for a component whose signature did not validate.
inline const QString BXM_SIGNATURE_FAILURE_REASON = QStringLiteral("The component signature could not be validated. Download the component again from the support web site.");

inline const QString BXM_DETAILS_NODE_RETURN_CODE = QStringLiteral("NodeReturnCode");
inline const QString BXM_DETAILS_COMPONENT_RESULTS = QStringLiteral("ComponentResults");
inline const QString BXM_DETAILS_COMPONENT = QStringLiteral("Component");
inline const QString BXM_DETAILS_DESCRIPTION = QStringLiteral("ComponentDescription");
inline const QString BXM_DETAILS_PREVIOUS_VERSION = QStringLiteral("PreviousVersion");
inline const QString BXM_DETAILS_RESULT_CODE = QStringLiteral("ResultCode");
inline const QString BXM_DETAILS_RETURN_CODE = QStringLiteral("ComponentReturnCode");
inline const QString BXM_DETAILS_DRY_RUN = QStringLiteral("DryRun");
inline const QString BXM_DEPLOY_RESULT_COMPONENT_FILE = QStringLiteral("ComponentFile");

inline const QString BXM_COMPONENT_MAPPING_FILE = QStringLiteral("componentMapping.xml");
inline const QString BXM_COMPONENT_MAPPING_ROOT = QStringLiteral("ComponentMap");

inline const QString BXM_NODESTATUS_READY_TO_DEPLOY = QStringLiteral("ReadyToDeploy");
inline const QString BXM_NOT_INSTALLED = QStringLiteral("NotInstalled");
inline const QString BXM_COMPONENT_NOT_SELECTED = QStringLiteral("ComponentNotSelectedForDeploy");
inline const QString BXM_REBOOT_PENDING_RESULT = QStringLiteral("Success, reboot required to activate new version");
inline const QString BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS =
    QStringLiteral("FailedDependencyVerificationFailedComponents");

// The system inventory's members and the Settings flag; the status report
// reads them by these names too.
inline const QString INVENTORY_IS_INSTALLER_SUCCESS = QStringLiteral("IsInstallerSuccess");
inline const QString INVENTORY_NODE_STATUS = QStringLiteral("NodeStatus");
inline const QString INVENTORY_HAS_FAILED_DEPENDENCIES = QStringLiteral("HasFailedDependencies");
inline const QString INVENTORY_HAS_OMITTED_COMPONENTS = QStringLiteral("HasOmittedComponents");
inline const QString INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY = QStringLiteral("RebootRequiredAfterDeploy");
inline const QString INVENTORY_COMPONENT_COUNT = QStringLiteral("ComponentCount");
inline const QString INVENTORY_SOFTWARE_COUNT = QStringLiteral("SoftwareAndDriverComponentCount");
inline const QString INVENTORY_FIRMWARE_COUNT = QStringLiteral("FirmwareComponentCount");
inline const QString INVENTORY_COMPONENTS = QStringLiteral("ComponentInventory");
inline const QString INVENTORY_FAILED_DEPENDENCY_COMPONENTS = QStringLiteral("FailedDependencyComponents");
inline const QString INVENTORY_FILE_NAME = QStringLiteral("ComponentFileName");
inline const QString INVENTORY_NAME = QStringLiteral("ComponentName");
inline const QString INVENTORY_TYPE = QStringLiteral("ComponentType");
inline const QString INVENTORY_DEPLOYMENT_RESULT = QStringLiteral("DeploymentResult");
inline const QString INVENTORY_INSTALLED_VERSION = QStringLiteral("InstalledVersion");
inline const QString INVENTORY_PREVIOUS_VERSION = QStringLiteral("PreviousInstalledVersion");
inline const QString INVENTORY_VERSION_IN_BASELINE = QStringLiteral("VersionInBaseline");
inline const QString INVENTORY_REBOOT_REQUIRED = QStringLiteral("RebootRequired");
inline const QString INVENTORY_FAILED_DEPENDENCY_REASON = QStringLiteral("ReasonForFailedDependency");
inline const QString DIRECT_DEPLOY_TAG = QStringLiteral("DirectDeploy");

// Component packages of the maker's numbering that hold storage-controller
// (SATA) drivers: a verify report that lists only one of them counts as done.
inline const QStringList BXM_STORAGE_DRIVER_PACKAGES = {
    QStringLiteral("zkc20101.zip"), QStringLiteral("zkc20102.zip"), QStringLiteral("zkc20103.zip"),
    QStringLiteral("zkc20104.zip"), QStringLiteral("zkc20105.zip"), QStringLiteral("zkc20106.zip"),
    QStringLiteral("zkc20107.zip"), QStringLiteral("zkc20108.zip"), QStringLiteral("zkc20109.zip"),
    QStringLiteral("zkc20110.zip"), QStringLiteral("zkc20111.zip"), QStringLiteral("zkc20112.zip")};
// Component packages of earlier releases of Krt, and Krt's rpm packages, that
// a baseline must never reinstall (compared without regard to case).
inline const QStringList BXM_EARLIER_KRT_PACKAGES = {
    QStringLiteral("zkc30101.zip"), QStringLiteral("zkc30102.zip"), QStringLiteral("zkc30103.zip"),
    QStringLiteral("zkc30104.zip"), QStringLiteral("zkc30105.zip"), QStringLiteral("zkc30106.zip"),
    QStringLiteral("zkc30107.zip"), QStringLiteral("zkc30108.zip"), QStringLiteral("zkc30109.zip"),
    QStringLiteral("zkc30110.zip")};
inline const QStringList BXM_EARLIER_KRT_RPM_PATTERNS = {
    QStringLiteral("(^zkkrt)-1.[0-8].*.linux.x86_64.rpm"), QStringLiteral("(^krt)-[1-2].[0-1].*.linux.x86_64.rpm"),
    QStringLiteral("(^krt)-2.2.*.linux.x86_64.rpm")};
// A display name holding this (any case) is Krt's own package.
inline const QString BXM_KRT_PACKAGE_NAME_TAG = QStringLiteral("Krt");

// ---------------------------------------------------------------------------
// Virtual media on the host: the host's mount program, the folder where Krt
// mounts a virtual DVD-ROM drive itself, and the word that marks a USB mount
// point in the host's mount listing
// ---------------------------------------------------------------------------
inline const QString MOUNT_PROGRAM = QStringLiteral("mount");
inline const QString VMEDIA_MOUNT_POINT = QStringLiteral("/media/zkkrtvmediaiso");
inline const QString USB_MOUNT_TAG = QStringLiteral("usb");

// ---------------------------------------------------------------------------
// Log gathering and the offline log upload: the log-gathering script's
// options, the archive names it reports, the log archive folder below the
// engine temporary directory and the archives it keeps, the BLOB keys the
// upload writes in the BLOB namespace "tmp", its local files and the BLOB
// command's option words
// ---------------------------------------------------------------------------
inline const QString GATHERLOGS_ARG_DEBUGLOGDIR = QStringLiteral("--debuglogdir");
inline const QString GATHERLOGS_ARG_KRTLOGS = QStringLiteral("-krtlogs");
inline const QString GATHERLOGS_DEBUGLOG_SUBDIR = QStringLiteral("bxm");
inline const QString GATHERLOGS_ARCHIVE_REGEX = QStringLiteral(
    "(ZKBXM_Logs_.+zip|ZKBXM_Logs_.+tar.gz|BXM_KRT_Logs_.+zip|BXM_KRT_Logs_.+tar.gz)");
inline const QString GATHERLOGS_ARCHIVE_DIR = QStringLiteral("logs");
// Follows the caller's prefix.
inline const QString GATHERLOGS_MOVE_PATTERN = QStringLiteral("_*BXM_KRT_Logs_*.tar.gz");
inline const QString GATHERLOGS_KEPT_ZIP_PATTERN = QStringLiteral("*_*BXM_KRT_Logs_*.zip");
inline const QString GATHERLOGS_KEPT_TARGZ_PATTERN = QStringLiteral("*_*BXM_KRT_Logs_*.tar.gz");
inline const QString LOG_BLOB_NAMESPACE = QStringLiteral("tmp");
inline const QString LOG_BLOB_CHUNK_COUNT_KEY = QStringLiteral("FWU_ZKBXMDETAILLOG_NCHUNKS");
// The chunk's index follows.
inline const QString LOG_BLOB_CHUNK_KEY = QStringLiteral("FWU_ZKBXMDETAILLOG_CHUNK");
inline const QString LOG_CHUNK_COUNT_FILE = QStringLiteral("/tmp/chunknumber");
inline const QString LOG_CHUNK_FILE = QStringLiteral("temp.txt");
inline const QString BLOB_ARG_WRITE = QStringLiteral("--write");
inline const QString BLOB_ARG_KEY = QStringLiteral("--key");
inline const QString BLOB_ARG_NAMESPACE = QStringLiteral("--namespace");
inline const QString BLOB_ARG_FILE = QStringLiteral("-f");

// ---------------------------------------------------------------------------
// Service mode and the automatic cycle: the root members the polling step
// reads, the service states it publishes, the tool's modes, the reboot
// options a completed queued update leaves
// ---------------------------------------------------------------------------
inline const QString SERVICE_STATE_TAG = QStringLiteral("ServiceState");
inline const QString SELF_UPDATE_STATUS_TAG = QStringLiteral("SelfUpdateStatus");
inline const QString ZKBXM_PID_TAG = QStringLiteral("ZKBXMPID");
inline const QString SERVICE_STATE_RUNNING = QStringLiteral("Running");
inline const QString SERVICE_STATE_STOPPED = QStringLiteral("Stopped");
inline const QString SELF_UPDATE_STATUS_NONE = QStringLiteral("None");
inline const QString SELF_UPDATE_STATUS_IN_PROGRESS = QStringLiteral("InProgress");
// Every automatic mode holds this word (any case).
inline const QString MODE_AUTO_WORD = QStringLiteral("auto");
inline const QString MODE_AUTO_STAGE = QStringLiteral("AutoStage");
inline const QString MODE_AUTO_DEPLOY = QStringLiteral("AutoDeploy");
inline const QString MODE_AUTO_DEPLOY_REBOOT = QStringLiteral("AutoDeployReboot");
// The reboot actions a completed update leaves alone (exact case), and what
// replaces any other.
inline const QString REBOOT_ACTION_IF_NEEDED = QStringLiteral("IfNeeded");
inline const QString REBOOT_ACTION_NO = QStringLiteral("No");
inline const int COMPLETED_UPDATE_REBOOT_DELAY_SECONDS = 60;
inline const QString COMPLETED_UPDATE_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
inline const QString HELP_FILE_NAME = QStringLiteral("../doc/OnDemandHelp.txt");
// The one-line product banner: the first line of the help and of the long
// form of VERSION.
inline const QString KRT_PRODUCT_BANNER =
    QStringLiteral("Krt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.");

// ---------------------------------------------------------------------------
// The small commands: the version, the self-update flag, the stored
// credentials, the key import, the server-settings status and the
// high-security offline deploy
// ---------------------------------------------------------------------------
inline const QString KRT_PRODUCT_NAME = QStringLiteral("Krt");
inline const QString KRT_PRODUCT_VERSION = QStringLiteral("2.3.6.0 \"17\"");
inline const QString ANSWER_YES = QStringLiteral("yes");
inline const QString ANSWER_NO = QStringLiteral("no");
// The two summaries of STATUS serversettings: form 2 says "N/A", the fixed
// summary of the other security states "NA".
inline const QString STATUS_FIXED_NOT_AVAILABLE = QStringLiteral("NA");
inline const QString SECURITY_MODE_LABEL_HIGH = QStringLiteral("High Security");
// The install set on the virtual floppy, its members and the words it is
// read by (any case).
inline const QString INSTALLSET_FILE_NAME = QStringLiteral("installset.json");
inline const QString INSTALLSET_SEQUENCE = QStringLiteral("Sequence");
inline const QString INSTALLSET_UPDATABLE_BY = QStringLiteral("UpdatableBy");
inline const QString INSTALLSET_COMMAND = QStringLiteral("Command");
inline const QString INSTALLSET_FILENAME = QStringLiteral("Filename");
inline const QString INSTALLSET_EXECUTION_PARAMETERS = QStringLiteral("ExecutionParameters");
inline const QString INSTALLSET_WAIT_TIME_SECONDS = QStringLiteral("WaitTimeSeconds");
inline const QString INSTALLSET_AGENT = QStringLiteral("RuntimeAgent");
inline const QString INSTALLSET_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
// Where the offline deploy takes the packages from (the second when the
// first is missing) and puts them.
inline const QString OFFLINE_BOOT_PACKAGES = QStringLiteral("/mnt/boot/packages");
inline const QString OFFLINE_BOOT_SWPACKAGES = QStringLiteral("/mnt/boot/zk/swpackages");
inline const QString OFFLINE_STAGING_DIRECTORY = QStringLiteral("/var/tmp/krt/stagingdirectory");

// ---------------------------------------------------------------------------
// Staging directory: the folder of Krt's installation files on the host,
// which a staging directory never holds
// ---------------------------------------------------------------------------
inline const QString KRT_LOCAL_FOLDER = QStringLiteral("/usr/local/krt");

// ---------------------------------------------------------------------------
// Executor factory: the root's "Verify" member, written while the deploy
// graphs are built, and its two values
// ---------------------------------------------------------------------------
inline const QString VERIFY_TAG = QStringLiteral("Verify");
inline const QString VERIFY_AUTO = QStringLiteral("autoVerify");
inline const QString VERIFY_NO_AUTO = QStringLiteral("noAutoVerify");

// ---------------------------------------------------------------------------
// Configuration export
// ---------------------------------------------------------------------------
inline const QString EXPORT_CONFIG_DEFAULT_FILE_NAME = QStringLiteral("KrtConfiguration");
inline const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME = QStringLiteral("ExportedSystemInventoryData.json");

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
inline const QString ZKKRTNAME = QStringLiteral("krt");
inline const QString ZKKRTVERIFY = QStringLiteral("-verify");
inline const QString REGEX_SYSTEM_GENERATION = QStringLiteral(R"((Lyn\s*\d+))");
inline const QString REGEX_PRODUCT_NAME = QStringLiteral("Product Name: *(.+)");

// ---------------------------------------------------------------------------
// The program: the switches of its first argument, the settings names of its
// two modes, the offline-environment variable, the installer's markers, the
// settings backups, this build's version in the provider type, and the PCI ids
// of the supported management processor (vendor, device, subsystem vendor,
// subsystem) that the start-up looks for in the host's PCI listing
// ---------------------------------------------------------------------------
inline const QString SWITCH_SERVICE = QStringLiteral("/svc");
inline const QString SWITCH_WAIT_FOR_UPGRADE = QStringLiteral("/waitforupgrade");
inline const QString SWITCH_INSTALLER = QStringLiteral("-installer");
inline const QString SWITCH_MIGRATE_DB = QStringLiteral("-migratedb");
inline const QString SWITCH_SILENT = QStringLiteral("--silent");
inline const QString SETTINGS_NAME_SERVICE = QStringLiteral("krtservice");
inline const QString SETTINGS_NAME_ON_DEMAND = QStringLiteral("krt");
inline const char* const OFFLINE_ENVIRONMENT_VARIABLE = "KESTREL";
inline const QString INSTALLER_LOCK_FILE = QStringLiteral("installer.lock");
inline const QString RECOVERY_MARKER_FILE = QStringLiteral("/usr/local/krt/krt_recovery.dat");
inline const QString ENGINE_TMP_DIR = QStringLiteral("/var/tmp/krt");
inline const QString SETTINGS_BACKUP_FILE = QStringLiteral("backup_cfg.dat");
inline const QString SELF_UPDATE_BACKUP_FILE = QStringLiteral("backup_cfg_selfupdate.dat");
inline const QString INSTALLING_BACKUP_FILE = QStringLiteral("../config/backup_cfg_installing.dat");
inline const QString PARAM_IMPORTEVERYTHING = QStringLiteral("importeverything");
inline const QString KRT_VERSION_DOTTED = QStringLiteral("2.3.6");
inline const QString KRT_VERSION_UNDERSCORED = QStringLiteral("2_3_6");
inline const QString LSPCI_PROGRAM = QStringLiteral("lspci");
inline const QString DMIDECODE_PROGRAM = QStringLiteral("dmidecode");
inline const QString VSK5_PCI_VENDOR_ID = QStringLiteral("1d5b");
inline const QString VSK5_PCI_DEVICE_ID = QStringLiteral("0b28");
inline const QString VSK5_PCI_SUBSYSTEM_VENDOR_ID = QStringLiteral("1d5b");
inline const QString VSK5_PCI_SUBSYSTEM_ID = QStringLiteral("0150");

// ---------------------------------------------------------------------------
// Actuator bundles
// ---------------------------------------------------------------------------
inline const QString REGEX_BIOS = QStringLiteral("(biosActuatorZIP[0-9]*)");
inline const QString REGEX_STORAGE = QStringLiteral("(localStorageActuatorZIP[0-9]*)");
inline const QString LOCALSTORAGE_ACTUATOR_ZIP = QStringLiteral("localStorageActuatorZIP");
inline const QString BIOS_ACTUATOR_ZIP = QStringLiteral("biosActuatorZIP");
inline const QString BIOS_ACTUATOR_ZIP_SIG = QStringLiteral("biosActuatorZIP.sig");
inline const QString LOCALSTORAGE_ACTUATOR_ZIP_SIG = QStringLiteral("localStorageActuatorZIP.sig");

// ---------------------------------------------------------------------------
// Status report and the queued-mode status command: the report's labels
// (REPORT_LABEL_, also the member names of its content), the page members it
// reads beyond the synchronisation's, the mode words it compares (without
// regard to case), the inventory's kinds and titles (INVENTORY_; its members
// are in the update-manager block),
// and the queued-mode inventory's labels (QUEUED_REPORT_)
// ---------------------------------------------------------------------------
inline const QString REPORT_LABEL_UPDATE_MANAGER = QStringLiteral("System Update Manager");
inline const QString REPORT_LABEL_UPDATE_MANAGER_URL = QStringLiteral("Update Manager URL");
inline const QString REPORT_LABEL_DEPLOY_TYPE = QStringLiteral("Deploy Type");
inline const QString REPORT_LABEL_TASK_STATUS = QStringLiteral("Task Status");
inline const QString REPORT_LABEL_STAGING_DIRECTORY = QStringLiteral("Staging Directory");
inline const QString REPORT_LABEL_BASELINE_URI = QStringLiteral("Baseline URI");
inline const QString REPORT_LABEL_BASELINE_VERSION = QStringLiteral("Baseline Version");
inline const QString REPORT_LABEL_MODE = QStringLiteral("Mode of Operation");
inline const QString REPORT_LABEL_POLLING_INTERVAL = QStringLiteral("Polling Interval In Minutes");
inline const QString REPORT_LABEL_FORCE_DEPLOY = QStringLiteral("Force Deploy");
inline const QString REPORT_LABEL_OPTIONAL_COMPONENTS = QStringLiteral("Optional Components");
inline const QString REPORT_LABEL_SCHEDULED_STATUS = QStringLiteral("Scheduled Status");
inline const QString REPORT_LABEL_SCHEDULED_TIME = QStringLiteral("Scheduled Time in UTC");
inline const QString REPORT_LABEL_VSK_TIME = QStringLiteral("Current Vsk Time in UTC");
inline const QString REPORT_LABEL_QUEUED_UPDATES = QStringLiteral("EnableVskQueuedUpdates");
inline const QString REPORT_LABEL_USER_ACTION = QStringLiteral("User Action Needed");
inline const QString REPORT_LABEL_SECURITY_MODE = QStringLiteral("Vsk Security Mode");
inline const QString REPORT_KEMBRA_DISPLAY_NAME = QStringLiteral("Zk Kembra");
inline const QString REPORT_YES = QStringLiteral("Yes");
inline const QString REPORT_NO = QStringLiteral("No");
inline const QString REPORT_NONE = QStringLiteral("None");
inline const QString REPORT_NOT_AVAILABLE = QStringLiteral("N/A");
inline const QString REPORT_WAITING_FOR_STAGING = QStringLiteral("Waiting for staging");
inline const QString REPORT_RULE = QStringLiteral("--------------------");
// The message registry's members that hold a message id's entry and its advice.
inline const QString REGISTRY_MESSAGES_TAG = QStringLiteral("Messages");
inline const QString REGISTRY_RESOLUTION_TAG = QStringLiteral("Resolution");
// Label and value widths of a report line, and the label of a reason line.
inline const int REPORT_COLUMN_WIDTH = 40;
inline const int REPORT_REASON_LABEL_WIDTH = 30;

inline const QString OPTIONAL_COMPONENTS_TAG = QStringLiteral("OptionalComponents");
inline const QString OPTIONAL_COMPONENT_NMX = QStringLiteral("NMX");
inline const QString OPTIONAL_COMPONENT_SNMP = QStringLiteral("SNMP");
inline const QString OPTIONAL_COMPONENT_WBEM = QStringLiteral("WBEM");
inline const QString MODE_ONDEMAND = QStringLiteral("ondemand");
inline const QString MODE_AUTOSTAGE = QStringLiteral("autostage");
inline const QString MODE_AUTODEPLOY = QStringLiteral("autodeploy");
inline const QString MODE_AUTODEPLOYREBOOT = QStringLiteral("autodeployreboot");

inline const QString INVENTORY_KIND_SOFTWARE = QStringLiteral("software");
inline const QString INVENTORY_KIND_DRIVER = QStringLiteral("driver");
inline const QString INVENTORY_KIND_FIRMWARE = QStringLiteral("firmware");
inline const QString INVENTORY_TITLE = QStringLiteral("[ INVENTORY REPORT ]");
inline const QString INVENTORY_STAGING_TITLE =
    QStringLiteral("[ INVENTORY REPORT ] <The report is based on the staging results alone>");
inline const int INVENTORY_STAGING_RULE_WIDTH = 71;
inline const QString INVENTORY_SOFTWARE_TITLE = QStringLiteral("SOFTWARE AND DRIVER COMPONENTS");
inline const QString INVENTORY_FIRMWARE_TITLE = QStringLiteral("FIRMWARE COMPONENTS");
inline const QString INVENTORY_DIRECT_DEPLOY_TITLE = QStringLiteral("Components");
inline const QString INVENTORY_FAILED_DEPENDENCY_TITLE = QStringLiteral("FAILED DEPENDENCY COMPONENTS");

inline const QString QUEUED_REPORT_ENTRY_COUNT = QStringLiteral("ComponentCountInVskTaskQueue");
inline const QString QUEUED_REPORT_KRT_COUNT = QStringLiteral("KRTUpdateableComponents");
inline const QString QUEUED_REPORT_UEFI_COUNT = QStringLiteral("UEFIUpdateableComponents");
inline const QString QUEUED_REPORT_VSK_COUNT = QStringLiteral("VskUpdateableComponents");
inline const QString QUEUED_REPORT_VERSION = QStringLiteral("VersionInVskTaskQueue");
inline const QString QUEUED_REPORT_YES = QStringLiteral("yes");
inline const QString QUEUED_REPORT_NO = QStringLiteral("no");

// ---------------------------------------------------------------------------
// The configure command: the floppy with the actuators' signatures, the key
// ring a check runs on, the programs it runs and the task results it writes.
// ---------------------------------------------------------------------------
inline const QString SOURCE_URI_TAG = QStringLiteral("SourceUri");
inline const QString SIGNATURE_FILES_DIR = QStringLiteral("/opt/krt/signature_files/");
// One 40-hex primary-key fingerprint a line, "#" comments: the floppy keys
// that may sign actuators besides the compiled-in ones.
inline const QString ACTUATOR_TRUSTED_KEYS_FILE = QStringLiteral("/opt/krt/config/actuator_trusted_keys");
inline const QString CONFIGURE_WORK_SUBDIR = QStringLiteral("configure");
inline const QString CONFIGURE_LOG_OPERATION = QStringLiteral("Configure");
inline const QString FLOPPY_MEDIA_TYPE = QStringLiteral("Floppy");
inline const QString GPG_PROGRAM = QStringLiteral("gpg");
inline const QString PYTHON_PROGRAM = QStringLiteral("python");
inline const QString TASK_TYPE_BIOS_WORD = QStringLiteral("BIOS");
inline const QString TASK_TYPE_STORAGE_WORD = QStringLiteral("STORAGE");
inline const QString TASK_STATE_PENDING = QStringLiteral("Pending");
inline const QString TASK_STATE_RUNNING = QStringLiteral("Running");
inline const QString TASK_STATE_ACTIVATED = QStringLiteral("Activated");
inline const QString TASK_STATE_FAILED = QStringLiteral("Failed");
inline const QString CONFIGURE_ID_SUCCESS = QStringLiteral("Success");
inline const QString CONFIGURE_ID_INVALID_SCRIPT = QStringLiteral("InvalidConfigureScript");
inline const QString CONFIGURE_ID_BLOB_READ_FAILED = QStringLiteral("ScriptReadFromBlobFailed");
inline const QString CONFIGURE_ID_SIGNATURE_FAILED = QStringLiteral("SignatureValidationFailed");
inline const QString CONFIGURE_ID_UNABLE_TO_RUN = QStringLiteral("UnableToRunScript");
inline const QString CONFIGURE_ID_INCORRECT_EXIT_CODE = QStringLiteral("IncorrectExitCodeForConfigure");

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Command line: the command intent, the words of the commands, the names of
// the parameters the rules record and the SET keys. Keys and words are kept
// upper-case; a line is upper-cased before it is looked up.
// ---------------------------------------------------------------------------
inline const QString COMMAND_HINTENT_NAME = QStringLiteral("command");
inline const QString COMMAND_NAME_TAG = QStringLiteral("command_name");
inline const QString COMMAND_INDEX_TAG = QStringLiteral("command_index");
inline const QString COMMAND_PARAMETERS_TAG = QStringLiteral("parameters");
inline const QString COMMAND_PARAMETER_TAG = QStringLiteral("parameter");
inline const QString PARAMETER_NAME_TAG = QStringLiteral("parameter_name");
inline const QString PARAMETER_VALUE_TAG = QStringLiteral("parameter_value");
inline const QString PARAMETER_INDEX_TAG = QStringLiteral("parameter_index");

inline const QString CMDWORD_HELP = QStringLiteral("HELP");
inline const QString CMDWORD_HELP_SHORT = QStringLiteral("?");
inline const QString CMDWORD_STATUS = QStringLiteral("STATUS");
inline const QString CMDWORD_STAGE = QStringLiteral("STAGE");
inline const QString CMDWORD_DEPLOY = QStringLiteral("DEPLOY");
inline const QString CMDWORD_DEPLOYREBOOT = QStringLiteral("DEPLOYREBOOT");
inline const QString CMDWORD_SET = QStringLiteral("SET");
inline const QString CMDWORD_IMPORTCONFIG = QStringLiteral("IMPORTCONFIG");
inline const QString CMDWORD_EXPORTCONFIG = QStringLiteral("EXPORTCONFIG");
inline const QString CMDWORD_REGISTER = QStringLiteral("REGISTER");
inline const QString CMDWORD_DEREGISTER = QStringLiteral("DEREGISTER");
inline const QString CMDWORD_CLEARSTAGING = QStringLiteral("CLEARSTAGING");
inline const QString CMDWORD_ACTIVATE = QStringLiteral("ACTIVATE");
inline const QString CMDWORD_STOP = QStringLiteral("STOP");
inline const QString CMDWORD_START = QStringLiteral("START");
inline const QString CMDWORD_VERSION = QStringLiteral("VERSION");
inline const QString CMDWORD_DEPLOYFINISH = QStringLiteral("DEPLOYFINISH");
inline const QString CMDWORD_VERIFY = QStringLiteral("VERIFY");
inline const QString CMDWORD_ISSELFUPDATE = QStringLiteral("ISSELFUPDATE");
inline const QString CMDWORD_CONFIGURE = QStringLiteral("CONFIGURE");
inline const QString CMDWORD_IMPORTKEYS = QStringLiteral("IMPORTKEYS");
inline const QString CMDWORD_IMPORTCONFIGFROMQLB = QStringLiteral("IMPORTCONFIGFROMQLB");
inline const QString CMDWORD_CLEARVSKCREDS = QStringLiteral("CLEARVSKCREDS");

// Parameter names as the rules record them, and the words they look for.
inline const QString PARAM_SERVERSETTINGS = QStringLiteral("SERVERSETTINGS");
inline const QString PARAM_SIMULATE = QStringLiteral("SIMULATE");
inline const QString PARAM_NOAUTOVERIFY = QStringLiteral("NOAUTOVERIFY");
inline const QString PARAM_OFFLINEHIGHSECURITY = QStringLiteral("OFFLINEHIGHSECURITY");
inline const QString PARAM_FORCE = QStringLiteral("FORCE");
inline const QString PARAM_FILENAME = QStringLiteral("FILENAME");
inline const QString PARAM_KRTRETURNCODE = QStringLiteral("KRTRETURNCODE");
inline const QString PARAM_OPTIONS = QStringLiteral("OPTIONS");
inline const QString PARAM_STAGE = QStringLiteral("STAGE");
inline const QString PARAM_IMPORTKEYS = QStringLiteral("IMPORTKEYS");
inline const QString PARAM_IMPORTKEYS_DIR = QStringLiteral("dir");
inline const QString PARAM_VERSION_SHORT = QStringLiteral("short");
inline const QString CONFIGURE_OPTION_BIOS = QStringLiteral("BIOS");
inline const QString CONFIGURE_OPTION_LOCALSTORAGE = QStringLiteral("LOCALSTORAGE");

// SET keys, user and internal; the internal ones are taken only from configuration
// files.
// VSKUSERNAME and VSKPASSWORD are also the credential parameters of most commands.
inline const QString SETKEY_POLLINGINTERVALINMINUTES = QStringLiteral("POLLINGINTERVALINMINUTES");
inline const QString SETKEY_MODE = QStringLiteral("MODE");
inline const QString SETKEY_STAGINGDIRECTORY = QStringLiteral("STAGINGDIRECTORY");
inline const QString SETKEY_FORCE = QStringLiteral("FORCE");
inline const QString SETKEY_IGNOREWARNINGS = QStringLiteral("IGNOREWARNINGS");
inline const QString SETKEY_OPTIONALCOMPONENTS = QStringLiteral("OPTIONALCOMPONENTS");
inline const QString SETKEY_ACTION = QStringLiteral("ACTION");
inline const QString SETKEY_REBOOTMESSAGE = QStringLiteral("REBOOTMESSAGE");
inline const QString SETKEY_REBOOTDELAY = QStringLiteral("REBOOTDELAY");
inline const QString SETKEY_BASELINEURI = QStringLiteral("BASELINEURI");
inline const QString SETKEY_SAVELOGS = QStringLiteral("SAVELOGS");
inline const QString SETKEY_STAGERETRYCOUNT = QStringLiteral("STAGERETRYCOUNT");
inline const QString SETKEY_TPMBYPASSFLAG = QStringLiteral("TPMBYPASSFLAG");
inline const QString SETKEY_OPERATIONREQUESTOR = QStringLiteral("OPERATIONREQUESTOR");
inline const QString SETKEY_ISSELFUPDATE = QStringLiteral("ISSELFUPDATE");
inline const QString SETKEY_SELFUPDATESTATUS = QStringLiteral("SELFUPDATESTATUS");
inline const QString SETKEY_KRTCOMPNAME = QStringLiteral("KRTCOMPNAME");
inline const QString SETKEY_ZKBXMPID = QStringLiteral("ZKBXMPID");
inline const QString SETKEY_REQUESTSTATUS = QStringLiteral("REQUESTSTATUS");
inline const QString SETKEY_BASELINEVERSION = QStringLiteral("BASELINEVERSION");
inline const QString SETKEY_INSTALLSTAGEOCCURREDMODE = QStringLiteral("INSTALLSTAGEOCCURREDMODE");
inline const QString SETKEY_VERIFY = QStringLiteral("VERIFY");
inline const QString SETKEY_REBOOTALLOWED = QStringLiteral("REBOOTALLOWED");
inline const QString SETKEY_ENABLEVSKQUEUEDUPDATES = QStringLiteral("ENABLEVSKQUEUEDUPDATES");
inline const QString SETKEY_VSKUSERNAME = QStringLiteral("VSKUSERNAME");
inline const QString SETKEY_VSKPASSWORD = QStringLiteral("VSKPASSWORD");
inline const QString SETKEY_DIRECTDEPLOY = QStringLiteral("DIRECTDEPLOY");

// ---------------------------------------------------------------------------
// Stage command: the staging layout, the selection of packages and the
// self-update package rule
// ---------------------------------------------------------------------------
// Every copy of one staging run shares this budget on CGlobal::g_timer.
inline const int STAGE_TIME_BUDGET_MS = 7200000;
// Room for the tool: twice its files and this much more.
inline const unsigned long long STAGE_TOOL_SPACE_RESERVE = 1000000000ULL;
inline const QString STAGE_ASSETS_DIR = QStringLiteral("assets");
inline const QString STAGE_SIGNATURE_DIR = QStringLiteral("signature");
inline const QString STAGE_DLEX_DRIVER_DIR = QStringLiteral("dlexdriver");
inline const QString STAGE_DB_DIR = QStringLiteral("db");
inline const QString STAGE_BASELINE_DB = QStringLiteral("BaselineDB.pdb");
inline const QString STAGE_REST_TOOL_CONFIG = QStringLiteral("vskrest.conf");
// The tool's files beside the required ones.
inline const QStringList STAGE_COMMON_TOOL_FILES = {
    QStringLiteral("tavi_cn.qm"), QStringLiteral("tavi_en.qm"), QStringLiteral("tavi_ja.qm"),
    QStringLiteral("masterdependency.xml"), QStringLiteral("platformdependency.xml")};
// The tool's hash and signature files, in their order.
inline const QStringList STAGE_TOOL_SIGNATURE_FILES = {
    QStringLiteral("bxm_linux64.hash"), QStringLiteral("bxm_linux64.compsig"),
    QStringLiteral("bxm_aggr_linux64.hash"), QStringLiteral("bxm_aggr_linux64.compsig")};
inline const QString STAGE_RPM_SUFFIX = QStringLiteral(".rpm");
inline const QString STAGE_SCEXE_SUFFIX = QStringLiteral(".scexe");
inline const QString STAGE_CONF_SUFFIX = QStringLiteral("_conf");
inline const QString STAGE_COMPSIG_PATTERN = QStringLiteral("*.compsig");
inline const QString STAGE_RPM_PATTERN = QStringLiteral("*.rpm");
inline const QString STAGE_SCEXE_PATTERN = QStringLiteral("*.scexe");
inline const QString STAGE_CONF_PATTERN = QStringLiteral("*_conf");
inline const QString INSTALL_SET_TAG = QStringLiteral("InstallSet");
inline const QString INSTALL_COMPONENT_TAG = QStringLiteral("InstallComponent");
inline const QString COMPONENT_FILENAME_TAG = QStringLiteral("filename");
inline const QString COMPONENT_NAME_TAG = QStringLiteral("name");
// Software keys of the tool database that mark a self-discovery component,
// and the device classes of the firmware that counts as one.
inline const QString STAGE_SELF_DISCOVERY_KEY = QStringLiteral("%:sd:%");
inline const QString STAGE_FIRMWARE_KEY = QStringLiteral("%firmware%");
inline const QStringList STAGE_FIRMWARE_DEVICE_KEYS = {
    QStringLiteral("%:QLOGIC%"), QStringLiteral("%:EMULEX%"), QStringLiteral("%:BROCADE%"),
    QStringLiteral("%:NIC%"), QStringLiteral("%:INTEL_NIC%"), QStringLiteral("%:NETXEN_NIC%"),
    QStringLiteral("%:TAPE%"), QStringLiteral("%:SEP%"), QStringLiteral("%:BPM%"),
    QStringLiteral("%:broadcom%"), QStringLiteral("%:sashba%"), QStringLiteral("%:lom%"),
    QStringLiteral("%:legacy%"), QStringLiteral("%:sactrl%")};
// Old packages of the program, never staged (regular expressions, any case).
inline const QStringList STAGE_OLD_SELF_UPDATE_PATTERNS = {
    QStringLiteral("zkkrt-1.*.linux.x86_64.rpm"), QStringLiteral("krt-2.0.*.*.linux.x86_64.rpm"),
    QStringLiteral("krt-2.1.0.*.linux.x86_64.rpm"), QStringLiteral("krt-2.2.*.linux.x86_64.rpm")};
// Earlier versions of the program's package that an applicable list may name.
inline const QStringList STAGE_EARLIER_VERSION_PATTERNS = {
    QStringLiteral("(^zkkrt)-1.[0-8].*.linux.x86_64.rpm"),
    QStringLiteral("(^krt)-[1-2].[0-1].*.linux.x86_64.rpm"),
    QStringLiteral("(^krt)-2.2.*.linux.x86_64.rpm")};
// The program's own package: its name holds the tag, its version follows
// "krt-" up to ".linux".
inline const QString STAGE_PROGRAM_PACKAGE_TAG = QStringLiteral("krt");
inline const QString STAGE_PROGRAM_VERSION_START = QStringLiteral("krt-");
inline const QString STAGE_PROGRAM_VERSION_END = QStringLiteral(".linux");
// The baseline's self-extracting firmware components that are staged when no
// self-discovery list is known (not for the debranded tool).
inline const QStringList STAGE_FIRMWARE_COMPONENTS = {
    QStringLiteral("fwpkg01.scexe"), QStringLiteral("fwpkg02.scexe"),
    QStringLiteral("fwpkg03.scexe"), QStringLiteral("fwpkg04.scexe"),
    QStringLiteral("fwpkg05.scexe"), QStringLiteral("fwpkg06.scexe"),
    QStringLiteral("fwpkg07.scexe"), QStringLiteral("fwpkg08.scexe"),
    QStringLiteral("fwpkg09.scexe"), QStringLiteral("fwpkg10.scexe"),
    QStringLiteral("fwpkg11.scexe"), QStringLiteral("fwpkg12.scexe"),
    QStringLiteral("fwpkg13.scexe"), QStringLiteral("fwpkg14.scexe"),
    QStringLiteral("fwpkg15.scexe"), QStringLiteral("fwpkg16.scexe"),
    QStringLiteral("fwpkg17.scexe"), QStringLiteral("fwpkg18.scexe"),
    QStringLiteral("fwpkg19.scexe"), QStringLiteral("fwpkg20.scexe"),
    QStringLiteral("fwpkg21.scexe"), QStringLiteral("fwpkg22.scexe"),
    QStringLiteral("fwpkg23.scexe"), QStringLiteral("fwpkg24.scexe"),
    QStringLiteral("fwpkg25.scexe"), QStringLiteral("fwpkg26.scexe"),
    QStringLiteral("fwpkg27.scexe"), QStringLiteral("fwpkg28.scexe"),
    QStringLiteral("fwpkg29.scexe"), QStringLiteral("fwpkg30.scexe"),
    QStringLiteral("fwpkg31.scexe"), QStringLiteral("fwpkg32.scexe"),
    QStringLiteral("fwpkg33.scexe"), QStringLiteral("fwpkg34.scexe"),
    QStringLiteral("fwpkg35.scexe"), QStringLiteral("fwpkg36.scexe"),
    QStringLiteral("fwpkg37.scexe"), QStringLiteral("fwpkg38.scexe"),
    QStringLiteral("fwpkg39.scexe"), QStringLiteral("fwpkg40.scexe")};
// Packages of the baseline that are never staged.
inline const QStringList STAGE_BLOCKED_PACKAGES = {
    QStringLiteral("swpack01.exe"), QStringLiteral("swpack02.exe"), QStringLiteral("swpack03.exe"),
    QStringLiteral("swpack04.exe"), QStringLiteral("swpack05.exe"), QStringLiteral("swpack06.exe"),
    QStringLiteral("swpack07.exe"), QStringLiteral("swpack08.exe"), QStringLiteral("swpack09.exe"),
    QStringLiteral("swpack10.exe")};

// ---------------------------------------------------------------------------
// Stage command flow: the Settings and root members it reads and writes, the
// baseline's layout on the medium, and the limits of its retries and budget
// ---------------------------------------------------------------------------
inline const QString SAVE_LOGS_TAG = QStringLiteral("SaveLogs");
inline const QString STAGE_RETRY_COUNT_TAG = QStringLiteral("StageRetryCount");
inline const QString STAGE_RETRY_DELAY_TAG = QStringLiteral("StageRetryDelay");
inline const QString KRT_COMP_NAME_TAG = QStringLiteral("KRTCompName");
inline const QString SELF_UPDATE_STATUS_PENDING = QStringLiteral("Pending");
inline const int STAGE_DEFAULT_REBOOT_DELAY = 60;
inline const QString STAGE_DEFAULT_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");
inline const QString STAGE_URI_HTTP = QStringLiteral("http://");
inline const QString STAGE_URI_HTTPS = QStringLiteral("https://");
inline const QString STAGE_URI_ISO_SUFFIX = QStringLiteral(".iso");
// The offline environment's baseline, already present.
inline const QString STAGE_OFFLINE_MOUNT_POINT = QStringLiteral("/mnt/boot");
inline const QString STAGE_PACKAGES_DIR = QStringLiteral("packages");
inline const QString STAGE_ZK_DIR = QStringLiteral("zk");
inline const QString STAGE_SWPACKAGES_DIR = QStringLiteral("swpackages");
inline const int STAGE_MAX_RETRY_COUNT = 10;
// The tool's inventory is not started with this much time left or less.
inline const int STAGE_MIN_TOOL_TIME_MS = 300000;
// What a refused stage returns while no update-manager tool runs.
inline const int STAGE_NOT_ALLOWED_RESULT = 14;

// ---------------------------------------------------------------------------
// Service manager and the register, start and stop commands: the service's
// files on the host (each a folder and a file name, as the manager joins
// them), the program folder it starts the service in (with SWITCH_SERVICE),
// the host names that choose the systemd method, systemctl's words, the root
// members the commands read and write (ServiceState: the service-mode block),
// and the words they compare (without regard to case)
// ---------------------------------------------------------------------------
inline const QString SERVICE_SOURCE_DIR = QStringLiteral("/opt/krt/scripts/");
inline const QString SERVICE_SCRIPT_NAME = QStringLiteral("krtd");
inline const QString SERVICE_UNIT_NAME = QStringLiteral("krt.service");
inline const QString SERVICE_SYSV_DIR = QStringLiteral("/etc/init.d/");
inline const QString SERVICE_SYSTEMD_SCRIPT_DIR = QStringLiteral("/usr/lib/systemd/scripts/");
inline const QString SERVICE_SYSTEMD_UNIT_DIR = QStringLiteral("/usr/lib/systemd/system/");
inline const QString SERVICE_RC3_DIR = QStringLiteral("/etc/rc.d/rc3.d/");
inline const QString SERVICE_RC5_DIR = QStringLiteral("/etc/rc.d/rc5.d/");
inline const QString SERVICE_RC6_DIR = QStringLiteral("/etc/rc.d/rc6.d/");
inline const QString SERVICE_START_LINK = QStringLiteral("S99krtd");
inline const QString SERVICE_KILL_LINK = QStringLiteral("K15krtd");
inline const QString SERVICE_PROGRAM_DIR = QStringLiteral("/opt/krt/bin/");
inline const QString SERVICE_PID_FILE = QStringLiteral("/var/run/krtd.pid");
inline const QString OS_NAME_RED_HAT = QStringLiteral("Red Hat Linux");
inline const QString OS_NAME_SUSE = QStringLiteral("SUSE Linux");
inline const QString SYSTEMCTL_PROGRAM = QStringLiteral("systemctl");
inline const QString SYSTEMCTL_ENABLE = QStringLiteral("enable");
inline const QString SYSTEMCTL_DISABLE = QStringLiteral("disable");
inline const QString SERVICE_STATE_DISABLED = QStringLiteral("Disabled");
inline const QString SERVICE_VERIFY_TAG = QStringLiteral("Verify");
inline const QString SERVICE_VERIFY_AUTO = QStringLiteral("autoVerify");
inline const QString SERVICE_MODE_ON_DEMAND_WORD = QStringLiteral("onDemand");
// The ending that marks a request state still in progress.
inline const QString SERVICE_REQUEST_IN_PROGRESS_ENDING = QStringLiteral("ing");

// ---------------------------------------------------------------------------
// Deploy command and its completion: the root and Settings members it reads
// beyond the ones above, their words and the results file
// ---------------------------------------------------------------------------
inline const QString VERIFY_NONE = QStringLiteral("noVerify");
inline const QString SELF_UPDATE_STATUS_COMPLETED = QStringLiteral("Completed");
inline const QString DEPLOY_RESULTS_FILE = QStringLiteral("krt_deploy_results.txt");

// ---------------------------------------------------------------------------
// Set and export commands: the Settings members and words the setters and
// the settings file name, the key written in mixed case, the program
// version whose root page has no StagingDirectory entry, the texts the
// mode change posts, and the request states and requestors their rules
// compare (without regard to case)
// ---------------------------------------------------------------------------
inline const QString TPM_BYPASS_FLAG_TAG = QStringLiteral("TpmByPassFlag");
inline const QString OPTIONAL_NMX = QStringLiteral("NMX");
inline const QString OPTIONAL_SNMP = QStringLiteral("SNMP");
inline const QString OPTIONAL_WBEM = QStringLiteral("WBEM");
inline const QString SET_FORCE_REWRITE = QStringLiteral("REWRITE");
inline const QString SET_FORCE_DOWNGRADE = QStringLiteral("DOWNGRADE");
inline const QString SET_FORCE_FIRMWARE = QStringLiteral("FIRMWARE");
inline const QString SET_FORCE_SOFTWARE = QStringLiteral("SOFTWARE");
inline const QString SET_FORCE_ALL = QStringLiteral("ALL");
inline const QString SET_LIST_NONE = QStringLiteral("None");
inline const QString SET_WORD_TRUE = QStringLiteral("true");
inline const QString SET_WORD_FALSE = QStringLiteral("false");
inline const QString SET_MODE_ON_DEMAND = QStringLiteral("ondemand");
inline const QString SET_MODE_AUTO_STAGE = QStringLiteral("autostage");
inline const QString SET_MODE_AUTO_DEPLOY = QStringLiteral("autodeploy");
inline const QString SET_MODE_AUTO_DEPLOY_REBOOT = QStringLiteral("autodeployreboot");
inline const QString SET_MODE_AUTO_WORD = QStringLiteral("auto");
inline const QString SET_EVENT_TO_AUTOMATIC = QStringLiteral("KRT's mode of operation is changing from OnDemand to Automatic");
inline const QString SET_EVENT_TO_ON_DEMAND = QStringLiteral("KRT's mode of operation is changing from Automatic to OnDemand");
inline const QString SET_REQUESTOR_ZK_KEMBRA = QStringLiteral("ZK Kembra");
inline const QString EXPORT_DIRECT_DEPLOY_KEY = QStringLiteral("DirectDeploy");
inline const QString EXPORT_OLD_SERVICE_VERSION = QStringLiteral("2.3.5");

// ---------------------------------------------------------------------------
// Verify command: the root's verification markers, the self-update state that
// leaves Krt's own package out of the staging check, and the prefix of the
// gathered logs' archive
// ---------------------------------------------------------------------------
inline const QString VERIFY_DONE = QStringLiteral("noVerify");
inline const QString VERIFY_RUNNING = QStringLiteral("verifying");
inline const QString VERIFY_LOGS_PREFIX = QStringLiteral("Verify");

// ---------------------------------------------------------------------------
// Deploy-finish command: the installer's settings backups, the staging folder
// of an earlier installation layout and the program that unlocks it
// ---------------------------------------------------------------------------
inline const QString INSTALLER_BACKUP_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg_bkp.dat");
inline const QString INSTALLER_USER_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg.dat");
inline const QString OLD_STAGING_DIRECTORY = QStringLiteral("/opt/zk/zkkrt/stagingdirectory");
inline const QString CHATTR_PROGRAM = QStringLiteral("chattr");
