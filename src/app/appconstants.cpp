// The values of the named texts declared in appconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "appconstants.h"

// ---------------------------------------------------------------------------
// Queue walk
// ---------------------------------------------------------------------------
const QString QUEUE_WALK_WAITING =
    QStringLiteral("Another Krt run is working on the update task queue; waiting up to %1 minutes for it to end");

// ---------------------------------------------------------------------------
// Service mode and the automatic cycle
// ---------------------------------------------------------------------------
const QString SERVICE_STATE_RUNNING = QStringLiteral("Running");
// This is a real, non-empty text, so an isEmpty() test does not recognise it.
const QString SELF_UPDATE_STATUS_NONE = QStringLiteral("None");
const QString MODE_AUTO_STAGE = QStringLiteral("AutoStage");
// This value is also the beginning of "AutoDeployReboot", so the modes have to be compared whole;
// a prefix or substring test would take one for the other.
const QString MODE_AUTO_DEPLOY = QStringLiteral("AutoDeploy");
const QString MODE_AUTO_DEPLOY_REBOOT = QStringLiteral("AutoDeployReboot");
// The 60-second delay that goes with this text is an inline constant in the header, so changing it
// recompiles every includer, while changing this text recompiles this file alone.
const QString COMPLETED_UPDATE_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");

// ---------------------------------------------------------------------------
// Executor factory
// ---------------------------------------------------------------------------
const QString VERIFY_NO_AUTO = QStringLiteral("noAutoVerify");

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
const QString REGEX_SYSTEM_GENERATION = QStringLiteral(R"((Lyn\s*\d+))");
// Group 1 takes the rest of the line after any spaces: "Product Name:   Lyn 5" yields "Lyn 5".
// Trailing spaces stay in the capture.
const QString REGEX_PRODUCT_NAME = QStringLiteral("Product Name: *(.+)");

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------
const QString SWITCH_SILENT = QStringLiteral("--silent");
// There is no trailing slash, so a file name appended to it needs its own separator.
const QString ENGINE_TMP_DIR = QStringLiteral("/var/tmp/krt");
// The four .dat names differ so that one export cannot overwrite another in the same folder.
const QString SETTINGS_BACKUP_FILE = QStringLiteral("backup_cfg.dat");
const QString SELF_UPDATE_BACKUP_FILE = QStringLiteral("backup_cfg_selfupdate.dat");
const QString MIGRATION_EXPORT_FILE = QStringLiteral("backup_cfg_migration.dat");
const QString REGISTRATION_EXPORT_FILE = QStringLiteral("backup_cfg_registration.dat");
const QString PARAM_IMPORTEVERYTHING = QStringLiteral("importeverything");
// Neither spelling of the version is derived from the other, so change both together: 2.3.6 here,
// 2_3_6 below.
const QString KRT_VERSION_DOTTED = QStringLiteral("2.3.6");
const QString KRT_VERSION_UNDERSCORED = QStringLiteral("2_3_6");
const QString LSPCI_PROGRAM = QStringLiteral("lspci");
const QString DMIDECODE_PROGRAM = QStringLiteral("dmidecode");
// The four ids are bare hexadecimal texts: lower case, no 0x, leading zeros kept, as in "0150".
const QString VSK5_PCI_VENDOR_ID = QStringLiteral("1d5b");
const QString VSK5_PCI_DEVICE_ID = QStringLiteral("0b28");
const QString VSK5_PCI_SUBSYSTEM_VENDOR_ID = QStringLiteral("1d5b");
const QString VSK5_PCI_SUBSYSTEM_ID = QStringLiteral("0150");

// ---------------------------------------------------------------------------
// The message registry
// ---------------------------------------------------------------------------
const QString REGISTRY_MESSAGE_TAG = QStringLiteral("Message");
const QString REGISTRY_SEVERITY_TAG = QStringLiteral("Severity");
// QString's == is case-sensitive, so "Ok" would not equal this.
const QString REGISTRY_SEVERITY_OK = QStringLiteral("OK");
