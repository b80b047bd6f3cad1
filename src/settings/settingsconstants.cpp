// The values of the named texts declared in settingsconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "settingsconstants.h"

// ---------------------------------------------------------------------------
// The small commands
// ---------------------------------------------------------------------------
const QString KRT_PRODUCT_NAME = QStringLiteral("Krt");
// The escaped quotation marks belong to the value and show wherever it is printed. Like the other
// texts here it is a global object, so the start-up code of another source file must not read it:
// C++ does not fix the order in which files set up their globals.
const QString KRT_PRODUCT_VERSION = QStringLiteral("2.3.6.0 \"17\"");
const QString ANSWER_YES = QStringLiteral("yes");
const QString ANSWER_NO = QStringLiteral("no");
// Written without a slash, unlike the N/A that the status command shows for an empty task state.
const QString STATUS_FIXED_NOT_AVAILABLE = QStringLiteral("NA");

// ---------------------------------------------------------------------------
// Configuration export
// ---------------------------------------------------------------------------
const QString EXPORT_CONFIG_DEFAULT_FILE_NAME = QStringLiteral("KrtConfiguration");
const QString EXPORT_SYSTEM_INVENTORY_FILE_NAME = QStringLiteral("ExportedSystemInventoryData.json");

// ---------------------------------------------------------------------------
// Actuator bundles
// ---------------------------------------------------------------------------
const QString REGEX_BIOS = QStringLiteral("(biosActuatorZIP[0-9]*)");
// The digits are optional and the pattern has no anchors: "localStorageActuatorZIP" and
// "localStorageActuatorZIP12" both match in full, and a search also finds the name inside
// "localStorageActuatorZIP.sig". The parentheses capture the name with its number.
const QString REGEX_STORAGE = QStringLiteral("(localStorageActuatorZIP[0-9]*)");
const QString LOCALSTORAGE_ACTUATOR_ZIP = QStringLiteral("localStorageActuatorZIP");
const QString BIOS_ACTUATOR_ZIP = QStringLiteral("biosActuatorZIP");
// Begins with the bundle name itself, so a prefix or substring test for the bundle also hits its
// signature.
const QString BIOS_ACTUATOR_ZIP_SIG = QStringLiteral("biosActuatorZIP.sig");
const QString LOCALSTORAGE_ACTUATOR_ZIP_SIG = QStringLiteral("localStorageActuatorZIP.sig");

// ---------------------------------------------------------------------------
// The configure command
// ---------------------------------------------------------------------------
const QString SOURCE_URI_TAG = QStringLiteral("SourceUri");
// Ends in a slash, so a file name can be appended directly; the key path below has none.
const QString SIGNATURE_FILES_DIR = QStringLiteral("/opt/krt/signature_files/");
const QString ACTUATOR_TRUSTED_KEYS_FILE = QStringLiteral("/opt/krt/config/actuator_trusted_keys");
const QString CONFIGURE_WORK_SUBDIR = QStringLiteral("configure");
const QString CONFIGURE_LOG_OPERATION = QStringLiteral("Configure");
const QString FLOPPY_MEDIA_TYPE = QStringLiteral("Floppy");
// A bare program name, as is the one below: with no directory given, a normal process start looks
// it up in the search path.
const QString GPG_PROGRAM = QStringLiteral("gpg");
const QString PYTHON_PROGRAM = QStringLiteral("python");
const QString TASK_TYPE_BIOS_WORD = QStringLiteral("BIOS");
const QString TASK_TYPE_STORAGE_WORD = QStringLiteral("STORAGE");
const QString TASK_STATE_PENDING = QStringLiteral("Pending");
const QString TASK_STATE_RUNNING = QStringLiteral("Running");
const QString TASK_STATE_ACTIVATED = QStringLiteral("Activated");
const QString TASK_STATE_FAILED = QStringLiteral("Failed");

// ---------------------------------------------------------------------------
// The register, start and stop commands
// ---------------------------------------------------------------------------
const QString SERVICE_STATE_DISABLED = QStringLiteral("Disabled");
// An ending, not a whole state. "Installing" ends in it but so does "Pending", while "Staged" does
// not, so a test by this ending alone cannot tell a waiting request from a running one.
const QString SERVICE_REQUEST_IN_PROGRESS_ENDING = QStringLiteral("ing");

// ---------------------------------------------------------------------------
// Set and export commands
// ---------------------------------------------------------------------------
const QString SET_FORCE_REWRITE = QStringLiteral("REWRITE");
const QString SET_FORCE_DOWNGRADE = QStringLiteral("DOWNGRADE");
const QString SET_FORCE_FIRMWARE = QStringLiteral("FIRMWARE");
const QString SET_FORCE_SOFTWARE = QStringLiteral("SOFTWARE");
const QString SET_FORCE_ALL = QStringLiteral("ALL");
const QString SET_LIST_NONE = QStringLiteral("None");
// Words for text settings, not booleans: the lower-case spelling matters wherever they are
// compared with regard to case.
const QString SET_WORD_TRUE = QStringLiteral("true");
const QString SET_WORD_FALSE = QStringLiteral("false");
const QString SET_EVENT_TO_AUTOMATIC = QStringLiteral("KRT's mode of operation is changing from OnDemand to Automatic");
const QString SET_EVENT_TO_ON_DEMAND = QStringLiteral("KRT's mode of operation is changing from Automatic to OnDemand");
const QString SET_REQUESTOR_ZK_KEMBRA = QStringLiteral("ZK Kembra");
const QString EXPORT_DIRECT_DEPLOY_KEY = QStringLiteral("DirectDeploy");
const QString EXPORT_OLD_SERVICE_VERSION = QStringLiteral("2.3.5");

// ---------------------------------------------------------------------------
// Import-config-from-baseline command
// ---------------------------------------------------------------------------
const QString IMPORT_QLB_SETTINGS_FOLDER_PATTERN = QStringLiteral("zkkrt-1.0.1-*.linux.x86_64_conf");
// A fixed name, while the folder pattern above holds a wildcard: its * stands for any run of
// characters, so "zkkrt-1.0.1-5.linux.x86_64_conf" fits and a folder for 1.0.2 does not. Read as a
// regular expression, the pattern would mean something else.
const QString IMPORT_QLB_SETTINGS_FILE = QStringLiteral("krt_cfg.dat");
