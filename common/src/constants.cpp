// The values of the named texts declared in constants.h: one definition each,
// so a file that includes the header carries no start-up code for them.
#include "constants.h"

// ---------------------------------------------------------------------------
// Global
// ---------------------------------------------------------------------------
const QString AESKEY_FILE = QStringLiteral("//krt_aes");
// Ends in a slash, so a file name is appended directly; KRT_RUN_FOLDER has none and needs one in
// between. C++ sets no order between the start-up of two source files, so a static object
// elsewhere must not read these texts in its constructor: they may still be empty then.
const QString KRT_INSTALL_PATH = QStringLiteral("/opt/krt/");
// The length is the same whatever text it stands in for, so it tells nothing about the length of
// that text.
const QString REPLACINGSTRING = QStringLiteral("<********>");
// [ps]+ takes one or more of the two letters, so both http and https fit. After the slashes a
// colon and a later @ are required: user:word@host matches, while host:443/path does not, because
// it has no @. The pattern is case-sensitive unless the caller sets an option, and it has no
// anchors, so it also finds such an address inside a longer line.
const QString REGEX_URI_CHECK = QStringLiteral("htt[ps]+://.*:.*@.*");

// ---------------------------------------------------------------------------
// State database
// ---------------------------------------------------------------------------
const QString DATABASE_VERSION = QStringLiteral("2.3.6.0");
// A bare file name: the directory has to be put in front, or the file is looked for in the current
// directory of the process.
const QString DATABASE_FILE_NAME = QStringLiteral("krt.pdb");

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
const QString RIZERED_NS = QStringLiteral("ZKKRT");
// The namespace names do not share one style: this one and the next two are in mixed case,
// kmbtasksettings and tasksettings are all lower case. QString compares by case, so a name must be
// taken from here and not typed again.
const QString RIZERED_SETTINGS_NS = QStringLiteral("Settings");
const QString RIZERED_DEPLOY_RESULTS_NS = QStringLiteral("DeployResults");
const QString RIZERED_SYSTEM_INVENTORY_NS = QStringLiteral("SystemInventory");
const QString OS_SETTINGS_NS = QStringLiteral("ZkServerSettings");
const QString OS_KMBTASKSETTINGS_NS = QStringLiteral("kmbtasksettings");
// Differs from TASK_SETTINGS_TAG, "TaskSettings", only in case. The two are not interchangeable as
// keys of a map or a JSON object.
const QString RIZERED_TASKSETTINGS_NS = QStringLiteral("tasksettings");
const QString VSK_TASK_QUEUE = QStringLiteral("updatetaskqueue");
// A path without scheme or host, to be put behind the address of the service. The $expand=. query
// asks a Redfish service to return the linked members inside the one answer, which saves a request
// for each member. The query is already part of the text, so a further option has to be joined
// with & and not with a second question mark.
const QString EXPANDED_VSK_TASK_QUEUE_QUERY = QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.");
const QString STAGING_DIRECTORY_NAME = QStringLiteral("stagingdirectory");
// The same text as RESTGOOEY further down. They are two separate constants, so a change of the
// name has to be made in both.
const QString REST_ZKGOOEY = QStringLiteral("zkgooey");
const QString REST_OUTDIR = QStringLiteral("--outdir");
// This ending and the next include their leading slash, so an endsWith test matches a whole path
// part: /x/zkkrt fits, /x/myzkkrt does not. They are lower case, so a URI that ends in /ZKKRT fits
// only when case is ignored.
const QString RIZERED_URI_END_LEGACY = QStringLiteral("/zkkrt");
const QString OS_SETTINGS_URI_END_LEGACY = QStringLiteral("/zkserversettings");
const QString LINKS_TAG = QStringLiteral("links");
// Singular and plural are two different keys. JSON keys are matched whole, so a lookup of "Member"
// does not find "Members", and code that accepts both forms has to ask for each.
const QString MEMBER_TAG = QStringLiteral("Member");
const QString MEMBERS_TAG = QStringLiteral("Members");
const QString TYPE_TAG = QStringLiteral("Type");
const QString FIRMWARE_TAG = QStringLiteral("Firmware");
const QString CURRENT_TAG = QStringLiteral("Current");
const QString VERSIONSTRING_TAG = QStringLiteral("VersionString");
const QString PRESENT_AND_ENABLED = QStringLiteral("PresentEnabled");
// The @ and the dot belong to the key itself. Code that splits a key at dots to walk down a JSON
// tree would look for "@odata" and miss it.
const QString ODATA_ID = QStringLiteral("@odata.id");
const QString ODATA_TYPE = QStringLiteral("@odata.type");
// Group 1 is the digit 4 or 5, group 2 the version: one or more digits, a dot and two digits. "Vsk
// 5 v2.65" gives "5" and "2.65"; "Vsk 6 v1.05" does not match. Nothing is anchored behind the last
// digit, so "Vsk 5 v2.100" gives "2.10". The raw string keeps the backslash for the regular
// expression; in a normal literal it would have to be doubled.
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
// The unit is part of the key: minutes here, seconds in REBOOT_DELAY_TAG and
// WAIT_TIME_IN_SECONDS_TAG. A value moved between them needs a factor of 60.
const QString POLLING_INTERVAL_TAG = QStringLiteral("PollingIntervalInMinutes");
const QString STAGING_DIRECTORY_TAG = QStringLiteral("StagingDirectory");
const QString OPERATION_REQUESTOR_TAG = QStringLiteral("OperationRequestor");
const QString SERVICE_VERSION_TAG = QStringLiteral("ServiceVersion");
// "UriBaseline" here and "BaselineUri" in BASELINE_URI_TAG are two keys with the words in reverse
// order. Swapping the constants still compiles, but the lookup finds nothing.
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
// This value and OPERATION_REQUESTOR_HUBLANE contain a space, so either must stay one argument or
// be quoted when it is passed on a command line.
const QString OPERATION_REQUESTOR_OS_ADMINISTRATOR = QStringLiteral("OS Administrator");
const QString OPERATION_REQUESTOR_HUBLANE = QStringLiteral("Vsk Hublane");
// Lower case, while CONFIGURE_OPTION_BIOS is "BIOS"; comparing a task type with that option has to
// ignore case.
const QString TASK_TYPE_BIOS = QStringLiteral("bios");
const QString TASK_TYPE_STORAGE = QStringLiteral("storage");

// ---------------------------------------------------------------------------
// Namespace cache and update-mode decision
// ---------------------------------------------------------------------------
const QString MEMBERS_COUNT_TAG = QStringLiteral("Members@odata.count");
const QString ENABLE_VSK_QUEUED_UPDATES_TAG = QStringLiteral("EnableVskQueuedUpdates");
const QString BASELINE_URI_TAG = QStringLiteral("BaselineUri");
// Written with a capital D, as in "AdditionalMessageIDs"; a key spelled "MessageId" is a different
// one.
const QString MESSAGE_ID_TAG = QStringLiteral("MessageID");
const QString INSTALL_STATE_TAG = QStringLiteral("InstallState");
const QString STATE_TAG = QStringLiteral("State");
// This state and the next belong with the REQUEST_STATE_ texts of the synchronisation section.
// Code that handles every request state has to take in both groups.
const QString REQUEST_STATE_UNINITIALIZED = QStringLiteral("Uninitialized");
const QString REQUEST_STATE_INSTALLED_PENDING_REBOOT = QStringLiteral("InstalledPendingReboot");
// A word and not an empty text: isEmpty() is false for it, so a check for a missing baseline has
// to compare with this value as well.
const QString BASELINE_URI_NONE = QStringLiteral("None");

// The keys of this group start with a capital, while most QUEUE_RECORD_ keys below are lower case.
// Copying a task into a record therefore means renaming: "Name" becomes "name" and "ResultLog"
// becomes "resultlog".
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
// Keeps its capital, unlike its neighbours, and differs from QUEUE_RECORD_COMPONENT_FILENAME,
// "filename", only in that letter. Lowering the case of all keys of a record would make the two
// collide, and one value would overwrite the other.
const QString QUEUE_RECORD_TASK_FILENAME = QStringLiteral("Filename");
const QString QUEUE_RECORD_STATE = QStringLiteral("state");
const QString QUEUE_RECORD_UPDATABLE_BY = QStringLiteral("updatableby");
const QString QUEUE_RECORD_COMMAND = QStringLiteral("command");
const QString QUEUE_RECORD_RESULT_LOG = QStringLiteral("resultlog");
const QString QUEUE_RECORD_RESULT = QStringLiteral("result");
// This key and the next are also in mixed case within a group that is mostly lower case, so a key
// cannot be derived by a general rule.
const QString QUEUE_RECORD_START_AFTER = QStringLiteral("StartAfter");
const QString QUEUE_RECORD_EXPIRE = QStringLiteral("Expire");
const QString QUEUE_RECORD_COMPONENT = QStringLiteral("component");
// Not the lower-case form of "WaitTimeInSeconds": the word "in" is left out, so ignoring case does
// not make the two keys equal.
const QString QUEUE_RECORD_WAIT_TIME_SECONDS = QStringLiteral("waittimeseconds");
const QString QUEUE_RECORD_COMPONENT_FILENAME = QStringLiteral("filename");
const QString QUEUE_RECORD_VERSION = QStringLiteral("version");
const QString QUEUE_RECORD_EXECUTION_PARAMETERS = QStringLiteral("executionparameters");
const QString QUEUE_RECORD_CONFIGURATION = QStringLiteral("configuration");

// The same text as REQUEST_STATE_PENDING. The word alone does not show whether a queue task or a
// request is meant; that follows from the record it was read from.
const QString QUEUE_STATE_PENDING = QStringLiteral("Pending");
// One word, as in SELF_UPDATE_STATUS_IN_PROGRESS, whereas SCHEDULE_STATUS_IN_PROGRESS is "In
// Progress" with a space. Comparing with the wrong one is false even when case is ignored.
const QString QUEUE_STATE_IN_PROGRESS = QStringLiteral("InProgress");
const QString QUEUE_STATE_COMPLETE = QStringLiteral("Complete");
const QString QUEUE_STATE_EXPIRED = QStringLiteral("Expired");
const QString QUEUE_STATE_EXCEPTION = QStringLiteral("Exception");
const QString ACTIVATES_IMMEDIATELY = QStringLiteral("Immediately");
// The values for "UpdatableBy" are spread over two places: three stand here, and UPDATABLE_BY_UEFI
// follows in the queued update section.
const QString UPDATABLE_BY_BMC = QStringLiteral("Bmc");
const QString UPDATABLE_BY_RUNTIME_AGENT = QStringLiteral("RuntimeAgent");
// The slash is part of one value; this is not a list of two names to be split.
const QString UPDATABLE_BY_KRT = QStringLiteral("BXM/KRT");

// ---------------------------------------------------------------------------
// Synchronisation with the appliance
// ---------------------------------------------------------------------------
const QString APPLIANCE_URI_TAG = QStringLiteral("ApplianceUri");
const QString FORCE_INSTALL_TAG = QStringLiteral("ForceInstall");
const QString INSTALL_TYPE_TAG = QStringLiteral("InstallType");
const QString ADDITIONAL_MESSAGE_IDS_TAG = QStringLiteral("AdditionalMessageIDs");
// The key is longer than the name of the constant suggests, and the matching set key,
// INSTALLSTAGEOCCURREDMODE, leaves out "Or" and "Via".
const QString INSTALL_OR_STAGE_MODE_TAG = QStringLiteral("InstallOrStageOccurredViaMode");
// "UriBaseline" is the beginning of this key, so a prefix search for that key in raw text also
// stops here.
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

// Compare these states as whole texts. A test for the beginning "Stage" takes in "Staged" and
// "StageFailed" but not "Staging", and "Install" takes in "Installing", "InstallFailed" and
// "InstalledPendingReboot", which mixes running, failed and finished work.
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
// This text is the beginning of the next one, so startsWith() is true for both options. Only a
// comparison of the whole value tells whether the retry was asked for.
const QString SCHEDULE_OPTION_IMMEDIATELY = QStringLiteral("StageImmediately");
const QString SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME = QStringLiteral("StageImmediatelyAndRetryAtDeployTime");

const QString SCHEDULE_STATUS_WAITING = QStringLiteral("Waiting");
const QString SCHEDULE_STATUS_MISSED = QStringLiteral("Missed");
// The space makes this different from the "InProgress" of the queue and of the self-update; the
// three cannot share one comparison.
const QString SCHEDULE_STATUS_IN_PROGRESS = QStringLiteral("In Progress");

// ---------------------------------------------------------------------------
// Activate command
// ---------------------------------------------------------------------------
const QString LAST_BOOT_UPTIME_TAG = QStringLiteral("LastBootUptime");
// In Qt format letters MM is the month and mm the minutes, and hh counts to 23 because no AM/PM
// mark is present: 14:07:09 becomes 140709 at the end. The fields have a fixed width and run from
// year to second, so two such texts sort in order of time. The text carries no time zone, so
// writer and reader have to agree on one.
const QString LAST_BOOT_UPTIME_FORMAT = QStringLiteral("yyyyMMddhhmmss");

// ---------------------------------------------------------------------------
// Queued update
// ---------------------------------------------------------------------------
const QString QUEUE_COMMAND_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
const QString UPDATABLE_BY_UEFI = QStringLiteral("Uefi");

// ---------------------------------------------------------------------------
// Queue walk
// ---------------------------------------------------------------------------
const QString KRT_RUN_FOLDER = QStringLiteral("/run/krt");
const QString QUEUE_WALK_REFUSED =
    QStringLiteral("Another Krt run is working on the update task queue; try again when it ends");
// The message names the -deployfinish command, so it has to follow if that command is renamed;
// nothing but this text links the two.
const QString DEPLOY_PROCESS_GONE =
    QStringLiteral("The process of the deploy has gone; krt -deployfinish completes the deployment");

// ---------------------------------------------------------------------------
// Shell redirection
// ---------------------------------------------------------------------------
const QString REDIRECT_STANDARD_OUT = QStringLiteral("2>&1");

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
const QString BXM = QStringLiteral("bxm");
const QString QPI = QStringLiteral("-qpi");
// Starts with a pipe, so it works only in a command line that a shell reads; given to QProcess as
// an argument it would be plain text. Without pipefail the exit code is that of grep: 0 when a
// line matches, 1 when none does. The -i makes it accept "Signature" as well.
const QString GREP_SIGNATURE = QStringLiteral("| grep -i signature");

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
const QString ZKBXMBINARY = QStringLiteral("zkbxm_bin_x64");
// The debranded name is the other one without its leading "zk"; ZKBXM_SERVICE and
// ZKBXM_SERVICE_DEBRANDED form the same kind of pair. Code that looks for the tool under either
// name has to try both texts.
const QString ZKBXMBINARY_DEBRANDED = QStringLiteral("bxm_bin_x64");
const QString GATHERLOGS_SCRIPT = QStringLiteral("gatherlogs.sh");
const QString ZKONCFGNAME = QStringLiteral("zkoncfg");
const QString ZKONCFGDLLNAME = QStringLiteral("libzkoncfg64.so");
// A wildcard pattern and not a regular expression, where a leading * would be an error. It needs
// "_b" somewhere after "bxm": zkbxm_b12.txt and bxm_x64_b7.txt match, b_bxm.txt does not.
const QString ZKBXMBUILDFILENAME = QStringLiteral("*bxm*_b*.txt");

// ---------------------------------------------------------------------------
// Update-manager tool adapter
// ---------------------------------------------------------------------------
const QString ZKBXM_X64_DIR = QStringLiteral("x64");
const QString ZKBXM_REST_DIR = QStringLiteral("rest");
const QString ZKBXM_SERVICE = QStringLiteral("zkbxm_service_x64");
const QString ZKBXM_SERVICE_DEBRANDED = QStringLiteral("bxm_service_x64");
const QString ZKBXM_REST_TOOL = QStringLiteral("vskrest");
// A full file name with suffix but without the "lib" that ZKONCFGDLLNAME has, so the two library
// names cannot be built by one rule.
const QString ZKBXM_REST_LIBRARY = QStringLiteral("vskrest_dlex.so");
const QString ZKBXM_REST_CONFIG = QStringLiteral("redfish.conf");
// Also a wildcard: bp003.xml matches, while BP003.XML matches only where case is ignored.
const QString ZKBXM_BUNDLE_XML_PATTERN = QStringLiteral("bp*.xml");

// "Stage" here and "STAGE" in PARAM_STAGE differ in case, so the word from the command line cannot
// be passed on unchanged as the operation.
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
// INVENTORY_REBOOT_REQUIRED, "RebootRequired", is the beginning of this key. A text search for the
// shorter one also finds this one, so both have to be looked up as whole keys.
const QString INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY = QStringLiteral("RebootRequiredAfterDeploy");
const QString INVENTORY_COMPONENT_COUNT = QStringLiteral("ComponentCount");
// The key counts drivers as well as software, which the name of the constant does not show.
const QString INVENTORY_SOFTWARE_COUNT = QStringLiteral("SoftwareAndDriverComponentCount");
const QString INVENTORY_FIRMWARE_COUNT = QStringLiteral("FirmwareComponentCount");
const QString INVENTORY_COMPONENTS = QStringLiteral("ComponentInventory");
const QString INVENTORY_FAILED_DEPENDENCY_COMPONENTS = QStringLiteral("FailedDependencyComponents");
// Component file names have a key of their own in the inventory; REPO_COMPONENT_FILENAME is plain
// "Filename", so one constant cannot read both sources.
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
// Capitalised, while ZKKRTNAME is "krt"; the two are equal only when case is ignored.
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
// The same text as SETKEY_ZKBXMPID, capitals included. Most other settings have a mixed-case tag
// and an upper-case set key, so here a mix-up of the two constants goes unnoticed.
const QString ZKBXM_PID_TAG = QStringLiteral("ZKBXMPID");
const QString SERVICE_STATE_STOPPED = QStringLiteral("Stopped");
const QString SELF_UPDATE_STATUS_IN_PROGRESS = QStringLiteral("InProgress");
const QString MODE_AUTO_WORD = QStringLiteral("auto");
const QString REBOOT_ACTION_IF_NEEDED = QStringLiteral("IfNeeded");
// A text and not a boolean: QVariant("No").toBool() is true, because only an empty text, "0" and
// "false" count as false. The value has to be compared as text.
const QString REBOOT_ACTION_NO = QStringLiteral("No");

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
const QString KRT_PRODUCT_BANNER =
    QStringLiteral("Krt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.");

// ---------------------------------------------------------------------------
// The high-security offline deploy
// ---------------------------------------------------------------------------
const QString INSTALLSET_FILE_NAME = QStringLiteral("installset.json");
// The last part repeats STAGING_DIRECTORY_NAME, but the path is written out in full, so a change
// of that constant does not reach it.
const QString OFFLINE_STAGING_DIRECTORY = QStringLiteral("/var/tmp/krt/stagingdirectory");

// ---------------------------------------------------------------------------
// Executor factory
// ---------------------------------------------------------------------------
const QString VERIFY_TAG = QStringLiteral("Verify");
const QString VERIFY_AUTO = QStringLiteral("autoVerify");

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
const QString ZKKRTNAME = QStringLiteral("krt");
const QString ZKKRTVERIFY = QStringLiteral("-verify");

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------
const QString SWITCH_SERVICE = QStringLiteral("/svc");
// The switches use two styles, "/svc" with a slash and this one with a dash. On Linux "/svc" also
// has the form of an absolute path, so a parser has to compare it with the switch before it treats
// an argument as a file.
const QString SWITCH_INSTALLER = QStringLiteral("-installer");
const QString SETTINGS_NAME_SERVICE = QStringLiteral("krtservice");
// Lies under /usr/local/krt and not under KRT_INSTALL_PATH. Unlike files in /run, which is emptied
// at boot, a file here is still present after a restart.
const QString RECOVERY_MARKER_FILE = QStringLiteral("/usr/local/krt/krt_recovery.dat");
// Lower case, like PARAM_VERSION_SHORT, while the other PARAM_ texts are upper case. Parameters
// turned to upper case before the comparison would miss these two.
const QString PARAM_FALLBACKFILE = QStringLiteral("fallbackfile");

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
// Stands for a missing value in text meant for people; code that reads a report back must not take
// it for a real one.
const QString REPORT_NOT_AVAILABLE = QStringLiteral("N/A");

const QString OPTIONAL_COMPONENTS_TAG = QStringLiteral("OptionalComponents");
const QString MODE_ONDEMAND = QStringLiteral("ondemand");
// The beginning of MODE_AUTODEPLOYREBOOT, and MODE_AUTO_WORD, "auto", is in turn the beginning of
// both. A prefix test would take a mode that reboots for one that does not, so the whole word has
// to be compared.
const QString MODE_AUTODEPLOY = QStringLiteral("autodeploy");
const QString MODE_AUTODEPLOYREBOOT = QStringLiteral("autodeployreboot");

// ---------------------------------------------------------------------------
// The configure command
// ---------------------------------------------------------------------------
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
// One letter separates this key from COMMAND_PARAMETERS_TAG, "parameters"; they are two keys, and
// a wrong choice compiles without a warning.
const QString COMMAND_PARAMETER_TAG = QStringLiteral("parameter");
const QString PARAMETER_NAME_TAG = QStringLiteral("parameter_name");
const QString PARAMETER_VALUE_TAG = QStringLiteral("parameter_value");
const QString PARAMETER_INDEX_TAG = QStringLiteral("parameter_index");

const QString PARAM_SERVERSETTINGS = QStringLiteral("SERVERSETTINGS");
const QString PARAM_NOAUTOVERIFY = QStringLiteral("NOAUTOVERIFY");
const QString PARAM_OFFLINEHIGHSECURITY = QStringLiteral("OFFLINEHIGHSECURITY");
// The same text as SETKEY_FORCE. A parameter of a command and a key of the set command are told
// apart by the command they follow, not by the word.
const QString PARAM_FORCE = QStringLiteral("FORCE");
const QString PARAM_FILENAME = QStringLiteral("FILENAME");
const QString PARAM_KRTRETURNCODE = QStringLiteral("KRTRETURNCODE");
const QString PARAM_STAGE = QStringLiteral("STAGE");
const QString PARAM_VERSION_SHORT = QStringLiteral("short");
const QString CONFIGURE_OPTION_BIOS = QStringLiteral("BIOS");
const QString CONFIGURE_OPTION_LOCALSTORAGE = QStringLiteral("LOCALSTORAGE");

// Many set keys are the upper-case form of a tag: "PollingIntervalInMinutes" gives this one.
// Others are not: REBOOTDELAY belongs to no tag of that spelling, the delay tag being
// "DelaySeconds", and BASELINEVERSION lacks the "Uri" of "UriBaselineVersion". Turning a set key
// into a tag therefore needs a table and not a change of case.
const QString SETKEY_POLLINGINTERVALINMINUTES = QStringLiteral("POLLINGINTERVALINMINUTES");
const QString SETKEY_MODE = QStringLiteral("MODE");
const QString SETKEY_STAGINGDIRECTORY = QStringLiteral("STAGINGDIRECTORY");
const QString SETKEY_FORCE = QStringLiteral("FORCE");
const QString SETKEY_IGNOREWARNINGS = QStringLiteral("IGNOREWARNINGS");
const QString SETKEY_OPTIONALCOMPONENTS = QStringLiteral("OPTIONALCOMPONENTS");
const QString SETKEY_ACTION = QStringLiteral("ACTION");
const QString SETKEY_REBOOTMESSAGE = QStringLiteral("REBOOTMESSAGE");
const QString SETKEY_REBOOTDELAY = QStringLiteral("REBOOTDELAY");
// In letters this is the upper-case form of BASELINE_URI_TAG and not of URI_BASELINE_TAG, whose
// words are the other way round.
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
// This key and the next have no mixed-case tag among these constants, unlike SETKEY_VERIFY or
// SETKEY_SAVELOGS, so a loop that pairs each set key with a tag has to leave them out.
const QString SETKEY_VSKUSERNAME = QStringLiteral("VSKUSERNAME");
const QString SETKEY_VSKPASSWORD = QStringLiteral("VSKPASSWORD");

// ---------------------------------------------------------------------------
// Stage command flow
// ---------------------------------------------------------------------------
const QString SAVE_LOGS_TAG = QStringLiteral("SaveLogs");
const QString STAGE_RETRY_COUNT_TAG = QStringLiteral("StageRetryCount");
const QString KRT_COMP_NAME_TAG = QStringLiteral("KRTCompName");
const QString STAGE_PACKAGES_DIR = QStringLiteral("packages");
const QString STAGE_ZK_DIR = QStringLiteral("zk");
// Ends in "packages", the whole of STAGE_PACKAGES_DIR, so endsWith() on a path is true for both
// directories. Put a slash in front or compare the last path part.
const QString STAGE_SWPACKAGES_DIR = QStringLiteral("swpackages");

// ---------------------------------------------------------------------------
// Service manager and the register, start and stop commands
// ---------------------------------------------------------------------------
const QString SERVICE_PID_FILE = QStringLiteral("/var/run/krtd.pid");
// Differs from MODE_ONDEMAND, "ondemand", in the capital D. A mode taken from one place and
// compared with the other has to ignore case.
const QString SERVICE_MODE_ON_DEMAND_WORD = QStringLiteral("onDemand");

// ---------------------------------------------------------------------------
// Set and export commands
// ---------------------------------------------------------------------------
const QString TPM_BYPASS_FLAG_TAG = QStringLiteral("TpmByPassFlag");
