// Named texts of the REST interface and its namespaces alone; those that
// several layers share are in constants.h. Every value is exact to the byte,
// and code uses these names, never the texts themselves. The values are in
// restconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
// Beside the key file: new keys wait there until the record holds their pass phrase.
extern const QString AESKEY_ASIDE_SUFFIX;

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
extern const QString ZKKRT_JSON;
extern const QString ZKKRT_TASKSETTINGS_JSON;
extern const QString OS_FWSETTINGS_NS;
extern const QString ZKREST_LOG_FILE_LOCATION_LINUX;
extern const QString REST_BINARY_LOCATION_LINUX;
extern const QString REST_POST;
extern const QString REST_GET;
extern const QString REST_PATCH;
extern const QString REST_DELETE;
extern const QString REST_PUT;
extern const QString REST_DOWNLOADCOMP;
extern const QString REST_COMMAND_ARG_BINFILE;
extern const QString PAYLOAD_FILENAME;
extern const QString REGISTRY_EN;
extern const QString REGISTRY_SEQUENCE;
extern const QString RIZERED_URI_END_REDFISH;
extern const QString OS_SETTINGS_URI_END_REDFISH;
extern const QString UPDATETASKQUEUE_URI;
extern const QString VIRTUAL_MEDIA;
extern const QString MEDIA_TYPES;
extern const QString MEDIA_INSERTED;
extern const QString RESOURCES_TAG;
extern const QString HREF_TAG;
extern const QString FIRMWARE_VERSION_TAG;
extern const QString REGSEQ_TAG;
extern const QString TRUSTEDMODULES_TAG;
extern const QString OEM_TAG;
extern const QString STATUS_TAG;
extern const QString TPM_STATE_TAG;
extern const QString TPM_STATE_ENABLED;

// ---------------------------------------------------------------------------
// Redfish operation words (the library transport's own set; the REST_ set
// above is the adapter's, and the two are kept apart on purpose)
// ---------------------------------------------------------------------------
extern const QString RESTPOST;
extern const QString RESTGET;
extern const QString RESTPATCH;
extern const QString RESTDELETE;
extern const QString RESTPUT;
extern const QString RESTDOWNLOADCOMP;

// ---------------------------------------------------------------------------
// REST adapter and its in-house Redfish client: the Redfish URI set (every
// URI ends with "/"), the registration files installed beside the program
// (relative to the executable's directory), the provider header of every
// request but GET, the REST lock file in the system temporary directory and
// the security-state texts
// ---------------------------------------------------------------------------
extern const QString REDFISH_SESSIONS_URI;
extern const QString REDFISH_PROVIDERS_URI;
extern const QString REDFISH_MANAGERS_URI;
extern const QString REDFISH_MANAGER_URI;
extern const QString REDFISH_SYSTEM_URI;
extern const QString REDFISH_REGISTRY_EN_URI;
extern const QString REDFISH_REGISTRY_JP_URI;
extern const QString REDFISH_SCHEMA_ROOT_URI;
extern const QString REDFISH_SCHEMA_SETTINGS_URI;
extern const QString REDFISH_SCHEMA_TASKSETTINGS_URI;
extern const QString REDFISH_SCHEMA_INVENTORY_URI;
extern const QString REDFISH_VMEDIA_CD_URI;
extern const QString REDFISH_VMEDIA_FLOPPY_URI;
extern const QString REDFISH_DATETIME_URI;
extern const QString REDFISH_RIZERED_NS_URI;
extern const QString REDFISH_OS_SETTINGS_NS_URI;
extern const QString PROVIDER_FILE;
extern const QString REGISTRY_JP;
extern const QString SCHEMA_ROOT_FILE;
extern const QString SCHEMA_SETTINGS_FILE;
extern const QString SCHEMA_TASKSETTINGS_FILE;
extern const QString SCHEMA_INVENTORY_FILE;
extern const QString SETTINGS_INITIAL_FILE;
extern const QString OEM_VENDOR_KEY;
extern const QString REDFISH_LOCAL_SERVER;
extern const QString PROVIDER_ID_HEADER;
extern const QString PROVIDER_ID;
extern const QString ZKREST_LOCK_FILE;
extern const QString SECURITY_STATE_HIGH_SECURITY;
extern const QString SECURITY_STATE_FIPS;

// ---------------------------------------------------------------------------
// The external REST tool as the adapter runs it: its options, the texts it
// prints that the adapter searches, the payload file it reads ({"path",
// "body"}), the members of its session report and of the session request,
// and the virtual-media texts of inserting and ejecting
// ---------------------------------------------------------------------------
extern const QString ZKREST_ARG_VERBOSE;
extern const QString ZKREST_ARG_NOLOGO;
extern const QString ZKREST_ARG_DEBUG;
extern const QString ZKREST_ARG_GETHEADERS;
extern const QString ZKREST_ARG_RESPONSE;
extern const QString ZKREST_ARG_SERVICE;
extern const QString ZKREST_ARG_PROVIDERID;
extern const QString ZKREST_ARG_USER;
extern const QString ZKREST_ARG_PASSWORD;
extern const QString ZKREST_ARG_ENCODED;
extern const QString ZKREST_ARG_SESSIONID;
extern const QString ZKREST_RETURN_CODE_REGEX;
extern const QString ZKREST_HTTP_STATUS_REGEX;
extern const QString ZKREST_RETURN_CODE_75;
extern const QString ZKREST_AUTOLOGIN;
extern const QString ZKREST_SESSION_EXPIRED;
extern const QString ZKREST_SESSION_TOKEN;
extern const QString ZKREST_SESSION_LOCATION;
// Tool output lines holding these (any case) never reach the log.
extern const QString ZKREST_SESSION_ID_WORD;
extern const QString PAYLOAD_PATH;
extern const QString PAYLOAD_BODY;
extern const QString PAYLOAD_DATE_FORMAT;
// The milliseconds follow, without leading zeros.
extern const QString PAYLOAD_TIME_FORMAT;
extern const QString PAYLOAD_EXTENSION;
extern const QString SESSION_USERNAME;
extern const QString SESSION_PASSWORD;
extern const QString SESSION_BLANK_CREDENTIAL;
extern const QString MEDIA_IMAGE;
extern const QString MEDIA_BOOT_ON_NEXT_SERVER_RESET;
extern const QString MEDIA_CONNECTION_LIMIT;

// ---------------------------------------------------------------------------
// Namespace records and pages: the program version the root page carries
// ---------------------------------------------------------------------------
extern const QString KRT_SERVICE_VERSION;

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
extern const QString LAST_OPERATION_TIME_TAG;

extern const QString QUEUE_TASK_CREATED;
extern const QString QUEUE_TASK_START_AFTER;
extern const QString QUEUE_TASK_CURRENT_TIME;
extern const QString QUEUE_TASK_EXPIRE;
extern const QString QUEUE_TASK_COMPONENT;
extern const QString QUEUE_TASK_WAIT_TIME_SECONDS;
extern const QString REPO_COMPONENT_NAME;
extern const QString REPO_COMPONENT_LOCKED;
extern const QString REPO_COMPONENT_TYPE;
extern const QString REPO_COMPONENT_URI;
extern const QString REPO_COMPONENT_UPDATABLE_BY;
extern const QString REPO_COMPONENT_SIZE_BYTES;
extern const QString REPO_COMPONENT_DEVICE_CLASS;
extern const QString REPO_COMPONENT_TARGETS;
extern const QString REPO_COMPONENT_EXECUTION_PARAMETERS;
extern const QString REPO_COMPONENT_CONFIGURATION;

extern const QString QUEUE_RECORD_TASK_ID_PREFIX;
extern const QString QUEUE_RECORD_COMPONENT_ID_PREFIX;
extern const QString QUEUE_RECORD_ID;
extern const QString QUEUE_RECORD_URI;
extern const QString QUEUE_RECORD_DATE;
extern const QString QUEUE_RECORD_SCHEDULE_DATE_TIME;
extern const QString QUEUE_RECORD_CURRENT_TIME;
extern const QString QUEUE_RECORD_LOCKED;
extern const QString QUEUE_RECORD_COMPONENT_TYPE;
extern const QString QUEUE_RECORD_COMPONENT_URI;
extern const QString QUEUE_RECORD_ACTIVATES;
extern const QString QUEUE_RECORD_CRITICALITY;
extern const QString QUEUE_RECORD_SIZE_BYTES;
extern const QString QUEUE_RECORD_DEVICE_GUID;
extern const QString QUEUE_RECORD_TARGET_GUIDS;

extern const QString QUEUE_STATE_UNKNOWN;
extern const QString ACTIVATES_AFTER_REBOOT;
extern const QString ACTIVATES_AFTER_DEVICE_RESET;
extern const QString ACTIVATES_AFTER_HARD_POWER_CYCLE;
extern const QString CRITICALITY_OPTIONAL;
extern const QString CRITICALITY_RECOMMENDED;
extern const QString CRITICALITY_CRITICAL;
// How Krt records the processor's agent UPDATABLE_BY_BMC.
extern const QString UPDATABLE_BY_VSK;

// ---------------------------------------------------------------------------
// Synchronisation with the appliance: the members of its request page (root
// and "InstallState") and of the tool's Settings that the copy, the schedule
// and the state reports read and write, the request states, install types,
// operation modes and schedule options they compare (without regard to
// case), and the schedule states' names and published statuses
// ---------------------------------------------------------------------------
extern const QString BASELINE_URI_TIMESTAMP_TAG;
extern const QString INSTALL_SCHEDULE_TAG;
extern const QString MODIFIED_TAG;
extern const QString NAME_TAG;
extern const QString INSTALLED_STATE_TIMESTAMP_TAG;
extern const QString SCHEDULE_OPTIONS_TAG;
extern const QString SCHEDULE_TYPE_TAG;
extern const QString SCHEDULE_RECURRENCE_TAG;
extern const QString SCHEDULED_DELAYED_DATETIME_TAG;

extern const QString REQUEST_STATE_NOT_FOUND;
// The appliance's spelling of a failed activation (the tool's is
// REQUEST_STATE_ACTIVATE_FAILED).
extern const QString REQUEST_STATE_ACTIVATION_FAILED;
extern const QString INSTALL_TYPE_FIRMWARE_ONLY;
extern const QString INSTALL_TYPE_FIRMWARE_AND_OS_DRIVERS;
extern const QString INSTALL_TYPE_FIRMWARE_ONLY_OFFLINE;
extern const QString SCHEDULE_OPTION_ALONG_WITH_DEPLOY;

extern const QString SCHEDULE_STATE_NAME_IDLE;
extern const QString SCHEDULE_STATE_NAME_PENDING;
extern const QString SCHEDULE_STATE_NAME_COULD_NOT_HONOR;
extern const QString SCHEDULE_STATE_NAME_WAITING_FOR_STAGE_AND_DEPLOY;
extern const QString SCHEDULE_STATE_NAME_WAITING_FOR_RETRY;
extern const QString SCHEDULE_STATE_NAME_WAITING_FOR_DEPLOY;
extern const QString SCHEDULE_STATE_NAME_DEPLOY_IN_PROGRESS;
extern const QString SCHEDULE_STATE_NAME_COMPLETED;
extern const QString SCHEDULE_STATUS_IDLE;
extern const QString SCHEDULE_STATUS_COMPLETED;

// ---------------------------------------------------------------------------
// The offline log upload: the BLOB keys it writes in the BLOB namespace "tmp",
// its local files and the BLOB command's option words
// ---------------------------------------------------------------------------
extern const QString LOG_BLOB_NAMESPACE;
extern const QString LOG_BLOB_CHUNK_COUNT_KEY;
// The chunk's index follows.
extern const QString LOG_BLOB_CHUNK_KEY;
extern const QString LOG_CHUNK_COUNT_FILE;
extern const QString LOG_CHUNK_FILE;
extern const QString BLOB_ARG_WRITE;
extern const QString BLOB_ARG_KEY;
extern const QString BLOB_ARG_NAMESPACE;
extern const QString BLOB_ARG_FILE;

// ---------------------------------------------------------------------------
// The message registry
// ---------------------------------------------------------------------------
// The member that holds the message ids' entries.
extern const QString REGISTRY_MESSAGES_TAG;
