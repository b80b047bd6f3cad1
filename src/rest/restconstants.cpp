// The values of the named texts declared in restconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "restconstants.h"

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
const QString AESKEY_ASIDE_SUFFIX = QStringLiteral(".new");

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
const QString ZKKRT_JSON = QStringLiteral("../schemas/KRT.json");
// Objects like these may be constructed during start-up, and C++ leaves the order between source
// files open. A static initialiser in another file that reads one could therefore find it not yet
// constructed; read them from code that runs after main has begun.
const QString ZKKRT_TASKSETTINGS_JSON = QStringLiteral("../schemas/KRTTasksettings.json");
const QString OS_FWSETTINGS_NS = QStringLiteral("firmwaredriverbaselinesettings");
// Ends with "/", so a file name can be appended as it stands.
const QString ZKREST_LOG_FILE_LOCATION_LINUX = QStringLiteral("/opt/krt/rest/usr/sbin/");
// QStringLiteral takes only a literal, not another constant, so the directory of
// ZKREST_LOG_FILE_LOCATION_LINUX is spelled out again here. If the installation directory moves,
// both lines have to change.
const QString REST_BINARY_LOCATION_LINUX = QStringLiteral("/opt/krt/rest/usr/sbin/vskrest");
// These six texts equal those of RESTPOST to RESTDOWNLOADCOMP below, but nothing ties the two sets
// together: a word changed here keeps its old text there.
const QString REST_POST = QStringLiteral("rawpost");
const QString REST_GET = QStringLiteral("rawget");
const QString REST_PATCH = QStringLiteral("rawpatch");
const QString REST_DELETE = QStringLiteral("rawdelete");
const QString REST_PUT = QStringLiteral("rawput");
const QString REST_DOWNLOADCOMP = QStringLiteral("downloadcomp");
const QString REST_COMMAND_ARG_BINFILE = QStringLiteral("--binfile");
const QString PAYLOAD_FILENAME = QStringLiteral("JsonPayload");
const QString REGISTRY_EN = QStringLiteral("../schemas/KRTRegistryEN_Redfish.json");
const QString REGISTRY_SEQUENCE = QStringLiteral("../schemas/KRTRegisterSequence.json");
// Has a "/" at both ends, so it matches a whole path segment: "/redfish/v1/systems/1/zkkrt/" ends
// with it, while a path ending in "/xzkkrt/" does not. Appending it to a URI that already ends
// with "/" would give "//".
const QString RIZERED_URI_END_REDFISH = QStringLiteral("/zkkrt/");
const QString OS_SETTINGS_URI_END_REDFISH = QStringLiteral("/zkserversettings/");
const QString UPDATETASKQUEUE_URI = QStringLiteral("/redfish/v1/updateService/updatetaskqueue/");
const QString VIRTUAL_MEDIA = QStringLiteral("VirtualMedia");
const QString MEDIA_TYPES = QStringLiteral("MediaTypes");
const QString MEDIA_INSERTED = QStringLiteral("Inserted");
const QString RESOURCES_TAG = QStringLiteral("Resources");
const QString HREF_TAG = QStringLiteral("href");
const QString FIRMWARE_VERSION_TAG = QStringLiteral("FirmwareVersion");
const QString REGSEQ_TAG = QStringLiteral("RegisterSequence");
// In Redfish, a computer system lists its TPMs in the array "TrustedModules", and each entry holds
// a "Status" object whose "State" reads "Enabled" when the module is on. STATUS_TAG, TPM_STATE_TAG
// and TPM_STATE_ENABLED are the remaining steps of that path.
const QString TRUSTEDMODULES_TAG = QStringLiteral("TrustedModules");
const QString OEM_TAG = QStringLiteral("Oem");
const QString STATUS_TAG = QStringLiteral("Status");
const QString TPM_STATE_TAG = QStringLiteral("State");
const QString TPM_STATE_ENABLED = QStringLiteral("Enabled");

// ---------------------------------------------------------------------------
// Redfish operation words
// ---------------------------------------------------------------------------
const QString RESTPOST = QStringLiteral("rawpost");
// The constant names differ from the adapter's set by one underscore only, RESTGET against
// REST_GET. As the texts are equal too, a mix-up compiles and works until one set is changed.
const QString RESTGET = QStringLiteral("rawget");
const QString RESTPATCH = QStringLiteral("rawpatch");
const QString RESTDELETE = QStringLiteral("rawdelete");
const QString RESTPUT = QStringLiteral("rawput");
const QString RESTDOWNLOADCOMP = QStringLiteral("downloadcomp");

// ---------------------------------------------------------------------------
// REST adapter and its in-house Redfish client
// ---------------------------------------------------------------------------
const QString REDFISH_SESSIONS_URI = QStringLiteral("/redfish/v1/Sessions/");
const QString REDFISH_PROVIDERS_URI = QStringLiteral("/redfish/v1/Providers/");
const QString REDFISH_MANAGERS_URI = QStringLiteral("/redfish/v1/Managers/");
// The collection URI above followed by the member id "1". The virtual media and date-time URIs
// below repeat this prefix in full, so a different manager id has to be changed in each of them.
const QString REDFISH_MANAGER_URI = QStringLiteral("/redfish/v1/Managers/1/");
// Written with a capital "Systems", while the two namespace URIs below have "systems". A
// case-sensitive prefix test of those against this text fails, although both name system 1.
const QString REDFISH_SYSTEM_URI = QStringLiteral("/redfish/v1/Systems/1/");
const QString REDFISH_REGISTRY_EN_URI = QStringLiteral("/redfish/v1/registrystore/registries/en/krtreg.v2_3_6.krtreg/");
// "jp", although the registry's Language is "ja" (ISO 639-1): Krt has
// always published its Japanese registry at this address, and clients that
// resolve Krt's message ids look for it here. The file name KRTRegistryJP_
// keeps the same word.
const QString REDFISH_REGISTRY_JP_URI = QStringLiteral("/redfish/v1/registrystore/registries/jp/krtreg.v2_3_6.krtreg/");
// The last segment follows the Redfish type pattern of namespace, version and type name, joined by
// dots. The version uses underscores because a dot would read as another separator. The schema
// file names below carry no version, so they stay the same when this address changes.
const QString REDFISH_SCHEMA_ROOT_URI = QStringLiteral("/redfish/v1/schemastore/en/KRT.v2_3_6.KRT/");
const QString REDFISH_SCHEMA_SETTINGS_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTSettings.v2_3_6.KRTSettings/");
const QString REDFISH_SCHEMA_TASKSETTINGS_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTTaskSettings.v2_3_6.KRTTaskSettings/");
const QString REDFISH_SCHEMA_INVENTORY_URI =
    QStringLiteral("/redfish/v1/schemastore/en/KRTSystemInventory.v2_3_6.KRTSystemInventory/");
// The device is chosen by its member number alone: 2 is the CD and 1 the floppy. Swapping the
// numbers would still give valid addresses, but send an image to the wrong kind of drive.
const QString REDFISH_VMEDIA_CD_URI = QStringLiteral("/redfish/v1/Managers/1/VirtualMedia/2/");
const QString REDFISH_VMEDIA_FLOPPY_URI = QStringLiteral("/redfish/v1/Managers/1/VirtualMedia/1/");
const QString REDFISH_DATETIME_URI = QStringLiteral("/redfish/v1/Managers/1/DateTime/");
const QString REDFISH_RIZERED_NS_URI = QStringLiteral("/redfish/v1/systems/1/zkkrt/");
const QString REDFISH_OS_SETTINGS_NS_URI = QStringLiteral("/redfish/v1/systems/1/zkserversettings/");
const QString PROVIDER_FILE = QStringLiteral("../schemas/KRTProvider_Lyn10.json");
const QString REGISTRY_JP = QStringLiteral("../schemas/KRTRegistryJP_Redfish.json");
const QString SCHEMA_ROOT_FILE = QStringLiteral("../schemas/KRTSchema_Redfish.json");
const QString SCHEMA_SETTINGS_FILE = QStringLiteral("../schemas/KRTSettingsSchema_Redfish.json");
// Not the same file as ZKKRT_TASKSETTINGS_JSON: the names differ only in "_Redfish", so check
// which of the two a caller needs.
const QString SCHEMA_TASKSETTINGS_FILE = QStringLiteral("../schemas/KRTTasksettings_Redfish.json");
const QString SCHEMA_INVENTORY_FILE = QStringLiteral("../schemas/KRTSystemInventorySchema_Redfish.json");
const QString SETTINGS_INITIAL_FILE = QStringLiteral("../schemas/KRTSettings_Lyn10.json");
const QString OEM_VENDOR_KEY = QStringLiteral("Zk");
const QString REDFISH_LOCAL_SERVER = QStringLiteral("local:");
const QString PROVIDER_ID_HEADER = QStringLiteral("X-TRVP-RIS-PROVIDER-ID");
const QString PROVIDER_ID = QStringLiteral("KRT-PROVIDER");
// A bare file name. Opened without a directory in front, it would be looked for in the current
// directory, and processes started from different places would not share the lock.
const QString ZKREST_LOCK_FILE = QStringLiteral("vskrest.lock");
const QString SECURITY_STATE_HIGH_SECURITY = QStringLiteral("High Security");
const QString SECURITY_STATE_FIPS = QStringLiteral("FIPS");

// ---------------------------------------------------------------------------
// The external REST tool as the adapter runs it
// ---------------------------------------------------------------------------
const QString ZKREST_ARG_VERBOSE = QStringLiteral("-v");
const QString ZKREST_ARG_NOLOGO = QStringLiteral("--nologo");
const QString ZKREST_ARG_DEBUG = QStringLiteral("-d");
const QString ZKREST_ARG_GETHEADERS = QStringLiteral("--getheaders");
const QString ZKREST_ARG_RESPONSE = QStringLiteral("--response");
const QString ZKREST_ARG_SERVICE = QStringLiteral("--service");
// Ends with "=", so the value belongs in the same argument: with PROVIDER_ID it becomes
// "--providerid=KRT-PROVIDER". ZKREST_ARG_SESSIONID works the same way, whereas "-u" and "-p" have
// no "=".
const QString ZKREST_ARG_PROVIDERID = QStringLiteral("--providerid=");
const QString ZKREST_ARG_USER = QStringLiteral("-u");
const QString ZKREST_ARG_PASSWORD = QStringLiteral("-p");
const QString ZKREST_ARG_ENCODED = QStringLiteral("--enc");
// Contains ZKREST_SESSION_ID_WORD, so zkrestOutputForLog drops an output line that repeats this
// option together with its value.
const QString ZKREST_ARG_SESSIONID = QStringLiteral("--sessionid=");
// In the raw string the outer parentheses are delimiters and the inner pair is capture group 1.
// "VSKREST return code: 75" yields "75", the text form of ZKREST_RETURN_CODE_75, so the two
// compare without a number conversion.
const QString ZKREST_RETURN_CODE_REGEX = QStringLiteral(R"(VSKREST return code: (\d+))");
// Takes exactly three digits between square brackets: "[404]" yields "404", while "[40]" and
// "[4040]" do not match. Group 1 leaves out the brackets, which is the form restCodeOfHttpStatus
// compares.
const QString ZKREST_HTTP_STATUS_REGEX = QStringLiteral(R"(\[([0-9]{3})\])");
const QString ZKREST_RETURN_CODE_75 = QStringLiteral("75");
const QString ZKREST_AUTOLOGIN = QStringLiteral("AutoLogin");
const QString ZKREST_SESSION_EXPIRED = QStringLiteral("Current session has expired or is invalid");
// Lower case here, but zkrestOutputForLog searches without regard to case, so a line with
// "X-Auth-Token" is dropped whole, value included.
const QString ZKREST_SESSION_TOKEN = QStringLiteral("x-auth-token");
const QString ZKREST_SESSION_LOCATION = QStringLiteral("location");
// Shortening this word would drop more lines from the log, and lengthening it could let session
// ids through. As it stands it finds "SessionId" but not "session id" or "session_id".
const QString ZKREST_SESSION_ID_WORD = QStringLiteral("sessionid");
const QString PAYLOAD_PATH = QStringLiteral("path");
const QString PAYLOAD_BODY = QStringLiteral("body");
// In Qt formats "MM" is the month and "mm" the minutes, so the capitals matter. With the day
// first, names built from this do not sort by date.
const QString PAYLOAD_DATE_FORMAT = QStringLiteral("dd-MM-yyyy");
// "hh" without an AM/PM mark counts 24 hours: five past two in the afternoon and nine seconds
// gives "14-05-09". Dashes replace the usual colons, which Windows does not allow in file names.
const QString PAYLOAD_TIME_FORMAT = QStringLiteral("hh-mm-ss");
// Includes the dot, so it is appended directly.
const QString PAYLOAD_EXTENSION = QStringLiteral(".txt");
const QString SESSION_USERNAME = QStringLiteral("UserName");
const QString SESSION_PASSWORD = QStringLiteral("Password");
// One space, not an empty text: isEmpty() is false for it, but trimming it would leave nothing.
const QString SESSION_BLANK_CREDENTIAL = QStringLiteral(" ");
const QString MEDIA_IMAGE = QStringLiteral("Image");
const QString MEDIA_BOOT_ON_NEXT_SERVER_RESET = QStringLiteral("BootOnNextServerReset");
const QString MEDIA_CONNECTION_LIMIT = QStringLiteral("Maximum number of connections are already established");

// ---------------------------------------------------------------------------
// Namespace records and pages
// ---------------------------------------------------------------------------
const QString KRT_SERVICE_VERSION = QStringLiteral("2.3.6.0");

// ---------------------------------------------------------------------------
// Namespace cache and update-mode decision
// ---------------------------------------------------------------------------
const QString LAST_OPERATION_TIME_TAG = QStringLiteral("LastOperationTime");

// Spelled as the source spells its members. JSON member names are case-sensitive, so
// "ComponentUri" and the record key "componenturi" below are different keys, and using one set on
// the other's object finds no value.
const QString QUEUE_TASK_CREATED = QStringLiteral("Created");
const QString QUEUE_TASK_START_AFTER = QStringLiteral("StartAfter");
const QString QUEUE_TASK_CURRENT_TIME = QStringLiteral("CurrentTime");
const QString QUEUE_TASK_EXPIRE = QStringLiteral("Expire");
const QString QUEUE_TASK_COMPONENT = QStringLiteral("Component");
const QString QUEUE_TASK_WAIT_TIME_SECONDS = QStringLiteral("WaitTimeSeconds");
const QString REPO_COMPONENT_NAME = QStringLiteral("Name");
const QString REPO_COMPONENT_LOCKED = QStringLiteral("Locked");
const QString REPO_COMPONENT_TYPE = QStringLiteral("ComponentType");
const QString REPO_COMPONENT_URI = QStringLiteral("ComponentUri");
const QString REPO_COMPONENT_UPDATABLE_BY = QStringLiteral("UpdatableBy");
const QString REPO_COMPONENT_SIZE_BYTES = QStringLiteral("SizeBytes");
const QString REPO_COMPONENT_DEVICE_CLASS = QStringLiteral("DeviceClass");
const QString REPO_COMPONENT_TARGETS = QStringLiteral("Targets");
const QString REPO_COMPONENT_EXECUTION_PARAMETERS = QStringLiteral("ExecutionParameters");
const QString REPO_COMPONENT_CONFIGURATION = QStringLiteral("Configuration");

// The prefix keeps task ids and component ids apart when the rest is equal: "T7" and "C7" differ.
const QString QUEUE_RECORD_TASK_ID_PREFIX = QStringLiteral("T");
const QString QUEUE_RECORD_COMPONENT_ID_PREFIX = QStringLiteral("C");
const QString QUEUE_RECORD_ID = QStringLiteral("id");
const QString QUEUE_RECORD_URI = QStringLiteral("uri");
const QString QUEUE_RECORD_DATE = QStringLiteral("date");
const QString QUEUE_RECORD_SCHEDULE_DATE_TIME = QStringLiteral("scheduledatetime");
const QString QUEUE_RECORD_CURRENT_TIME = QStringLiteral("CurrentTime");
const QString QUEUE_RECORD_LOCKED = QStringLiteral("locked");
const QString QUEUE_RECORD_COMPONENT_TYPE = QStringLiteral("componenttype");
const QString QUEUE_RECORD_COMPONENT_URI = QStringLiteral("componenturi");
const QString QUEUE_RECORD_ACTIVATES = QStringLiteral("activates");
const QString QUEUE_RECORD_CRITICALITY = QStringLiteral("citicality");
const QString QUEUE_RECORD_SIZE_BYTES = QStringLiteral("sizebytes");
// Lower-casing a source name does not always give a record key: "SizeBytes" gives "sizebytes", but
// "DeviceClass" and "Targets" have no such counterpart among these keys. Use the constants rather
// than converting names.
const QString QUEUE_RECORD_DEVICE_GUID = QStringLiteral("deviceguid");
const QString QUEUE_RECORD_TARGET_GUIDS = QStringLiteral("targetguids");

const QString QUEUE_STATE_UNKNOWN = QStringLiteral("Unknown");
const QString ACTIVATES_AFTER_REBOOT = QStringLiteral("AfterReboot");
const QString ACTIVATES_AFTER_DEVICE_RESET = QStringLiteral("AfterDeviceReset");
const QString ACTIVATES_AFTER_HARD_POWER_CYCLE = QStringLiteral("AfterHardPowerCycle");
const QString CRITICALITY_OPTIONAL = QStringLiteral("Optional");
const QString CRITICALITY_RECOMMENDED = QStringLiteral("Recommended");
const QString CRITICALITY_CRITICAL = QStringLiteral("Critical");
const QString UPDATABLE_BY_VSK = QStringLiteral("VSK");

// ---------------------------------------------------------------------------
// Synchronisation with the appliance
// ---------------------------------------------------------------------------
const QString BASELINE_URI_TIMESTAMP_TAG = QStringLiteral("BaselineUriTimestamp");
const QString INSTALL_SCHEDULE_TAG = QStringLiteral("InstallSchedule");
const QString MODIFIED_TAG = QStringLiteral("Modified");
// Same text as REPO_COMPONENT_NAME, but for a different page, so either can change without the
// other.
const QString NAME_TAG = QStringLiteral("Name");
const QString INSTALLED_STATE_TIMESTAMP_TAG = QStringLiteral("InstalledStateTimestamp");
const QString SCHEDULE_OPTIONS_TAG = QStringLiteral("ScheduleOptions");
const QString SCHEDULE_TYPE_TAG = QStringLiteral("ScheduleType");
const QString SCHEDULE_RECURRENCE_TAG = QStringLiteral("Recurrence");
const QString SCHEDULED_DELAYED_DATETIME_TAG = QStringLiteral("ScheduledDelayedDateTime");

const QString REQUEST_STATE_NOT_FOUND = QStringLiteral("NotFound");
const QString REQUEST_STATE_ACTIVATION_FAILED = QStringLiteral("ActivationFailed");
// This text is also the start of "FirmwareOnlyOffline". Compare the whole text, since a prefix or
// substring test would take an offline request for this type.
const QString INSTALL_TYPE_FIRMWARE_ONLY = QStringLiteral("FirmwareOnly");
const QString INSTALL_TYPE_FIRMWARE_AND_OS_DRIVERS = QStringLiteral("FirmwareAndOSDrivers");
const QString INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE = QStringLiteral("FirmwareOnlyOffline");
const QString SCHEDULE_OPTION_ALONG_WITH_DEPLOY = QStringLiteral("StageAlongWithDeploy");

const QString SCHEDULE_STATE_NAME_IDLE = QStringLiteral("Idle");
const QString SCHEDULE_STATE_NAME_PENDING = QStringLiteral("Pending");
const QString SCHEDULE_STATE_NAME_COULD_NOT_HONOR = QStringLiteral("CouldNotHonor");
const QString SCHEDULE_STATE_NAME_WAITING_FOR_STAGE_AND_DEPLOY = QStringLiteral("WaitingForStageAndDeploy");
const QString SCHEDULE_STATE_NAME_WAITING_FOR_RETRY = QStringLiteral("WaitingForRetryStageAndDeploy");
const QString SCHEDULE_STATE_NAME_WAITING_FOR_DEPLOY = QStringLiteral("WaitingForDeploy");
// The text itself begins with "Schedule", unlike the other state names in this group, so it cannot
// be derived from the pattern of its neighbours.
const QString SCHEDULE_STATE_NAME_DEPLOY_IN_PROGRESS = QStringLiteral("ScheduleDeployInProgress");
const QString SCHEDULE_STATE_NAME_COMPLETED = QStringLiteral("Completed");
// Idle and Completed read the same as a state name and as a status. They have separate constants
// so that a published status can change without renaming the state.
const QString SCHEDULE_STATUS_IDLE = QStringLiteral("Idle");
const QString SCHEDULE_STATUS_COMPLETED = QStringLiteral("Completed");

// ---------------------------------------------------------------------------
// The offline log upload
// ---------------------------------------------------------------------------
const QString LOG_BLOB_NAMESPACE = QStringLiteral("tmp");
// Cannot clash with a chunk's key: after "FWU_ZKBXMDETAILLOG_" this one continues with "N" and a
// chunk key with "C", whatever index follows.
const QString LOG_BLOB_CHUNK_COUNT_KEY = QStringLiteral("FWU_ZKBXMDETAILLOG_NCHUNKS");
// With index 3 the key is "FWU_ZKBXMDETAILLOG_CHUNK3". A reader needs the count to know how many
// such keys to fetch.
const QString LOG_BLOB_CHUNK_KEY = QStringLiteral("FWU_ZKBXMDETAILLOG_CHUNK");
const QString LOG_CHUNK_COUNT_FILE = QStringLiteral("/tmp/chunknumber");
// A relative name, unlike the absolute path above: used alone, it refers to the current directory
// of the process that opens it. Writer and BLOB command must therefore agree on that directory.
const QString LOG_CHUNK_FILE = QStringLiteral("temp.txt");
const QString BLOB_ARG_WRITE = QStringLiteral("--write");
const QString BLOB_ARG_KEY = QStringLiteral("--key");
const QString BLOB_ARG_NAMESPACE = QStringLiteral("--namespace");
const QString BLOB_ARG_FILE = QStringLiteral("-f");

// ---------------------------------------------------------------------------
// The message registry
// ---------------------------------------------------------------------------
const QString REGISTRY_MESSAGES_TAG = QStringLiteral("Messages");
