// The values of the named texts declared in baselineconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "baselineconstants.h"

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
const QString ZKBXMDROPTABLE = QStringLiteral("zkbxm_drop_table_x64");
const QString ZKBXMMIGRATION = QStringLiteral("zkbxm_migration_x64");
// The debranded names differ from the two above only in lacking the leading "zk"; a renamed tool
// needs both forms changed.
const QString ZKBXMDROPTABLE_DEBRANDED = QStringLiteral("bxm_drop_table_x64");
const QString ZKBXMMIGRATION_DEBRANDED = QStringLiteral("bxm_migration_x64");

// ---------------------------------------------------------------------------
// The high-security offline deploy
// ---------------------------------------------------------------------------
const QString INSTALLSET_SEQUENCE = QStringLiteral("Sequence");
// QString's == minds case, so the capitals in these install-set texts count wherever they are
// compared that way.
const QString INSTALLSET_UPDATABLE_BY = QStringLiteral("UpdatableBy");
const QString INSTALLSET_COMMAND = QStringLiteral("Command");
const QString INSTALLSET_FILENAME = QStringLiteral("Filename");
const QString INSTALLSET_EXECUTION_PARAMETERS = QStringLiteral("ExecutionParameters");
const QString INSTALLSET_WAIT_TIME_SECONDS = QStringLiteral("WaitTimeSeconds");
const QString INSTALLSET_AGENT = QStringLiteral("RuntimeAgent");
const QString INSTALLSET_APPLY_UPDATE = QStringLiteral("ApplyUpdate");
// Written out in full although it lies below STAGE_OFFLINE_MOUNT_POINT, "/mnt/boot". Moving the
// mount point means changing this path, the next one and that constant together.
const QString OFFLINE_BOOT_PACKAGES = QStringLiteral("/mnt/boot/packages");
const QString OFFLINE_BOOT_SWPACKAGES = QStringLiteral("/mnt/boot/zk/swpackages");

// ---------------------------------------------------------------------------
// The program
// ---------------------------------------------------------------------------
const QString INSTALLING_BACKUP_FILE = QStringLiteral("../config/backup_cfg_installing.dat");

// ---------------------------------------------------------------------------
// Stage command
// ---------------------------------------------------------------------------
const QString STAGE_ASSETS_DIR = QStringLiteral("assets");
// These directory names are relative and carry no slash, so whoever joins them to a base path has
// to supply the separator.
const QString STAGE_SIGNATURE_DIR = QStringLiteral("signature");
const QString STAGE_DLEX_DRIVER_DIR = QStringLiteral("dlexdriver");
const QString STAGE_DB_DIR = QStringLiteral("db");
const QString STAGE_BASELINE_DB = QStringLiteral("BaselineDB.pdb");
const QString STAGE_REST_TOOL_CONFIG = QStringLiteral("vskrest.conf");
// Unlike a single text, a list allocates memory when it is built at start-up. The order of
// initialisation between source files is not fixed, so a static object elsewhere must not read it
// in its constructor.
const QStringList STAGE_COMMON_TOOL_FILES = {QStringLiteral("tavi_cn.qm"), QStringLiteral("tavi_en.qm"),
                                             QStringLiteral("tavi_ja.qm"), QStringLiteral("masterdependency.xml"),
                                             QStringLiteral("platformdependency.xml")};
// Two files for each of two tools: a .hash and a .compsig for bxm_linux64, and the same pair for
// bxm_aggr_linux64. A further tool needs both of its entries.
const QStringList STAGE_TOOL_SIGNATURE_FILES = {
    QStringLiteral("bxm_linux64.hash"), QStringLiteral("bxm_linux64.compsig"), QStringLiteral("bxm_aggr_linux64.hash"),
    QStringLiteral("bxm_aggr_linux64.compsig")};
// The suffixes are plain text for the end of a name, while the patterns below are the same endings
// with a leading wildcard. Each suffix and its pattern have to change together.
const QString STAGE_RPM_SUFFIX = QStringLiteral(".rpm");
const QString STAGE_SCEXE_SUFFIX = QStringLiteral(".scexe");
// Not a file extension: "tool_conf" ends in it, "tool.conf" does not.
const QString STAGE_CONF_SUFFIX = QStringLiteral("_conf");
const QString STAGE_COMPSIG_PATTERN = QStringLiteral("*.compsig");
const QString STAGE_RPM_PATTERN = QStringLiteral("*.rpm");
const QString STAGE_SCEXE_PATTERN = QStringLiteral("*.scexe");
const QString STAGE_CONF_PATTERN = QStringLiteral("*_conf");
const QString INSTALL_SET_TAG = QStringLiteral("InstallSet");
const QString INSTALL_COMPONENT_TAG = QStringLiteral("InstallComponent");
const QString COMPONENT_FILENAME_TAG = QStringLiteral("filename");
const QString COMPONENT_NAME_TAG = QStringLiteral("name");
// Written with the % wildcard of SQL LIKE, which stands for any run of characters, even none. The
// colons on both sides keep "sd" from matching inside a longer word.
const QString STAGE_SELF_DISCOVERY_KEY = QStringLiteral("%:sd:%");
// Has no colons, so the word may stand anywhere in the text.
const QString STAGE_FIRMWARE_KEY = QStringLiteral("%firmware%");
// The colon must come directly before the device word, while the end is open. So "%:NIC%" takes
// ":NIC" and ":NIC_X" but not ":INTEL_NIC", where an underscore precedes NIC; that is why
// INTEL_NIC and NETXEN_NIC have entries of their own.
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
// Also part of "zkkrt", so a search for it anywhere in a name finds packages under either name.
const QString STAGE_PROGRAM_PACKAGE_TAG = QStringLiteral("krt");
// Together with the end text it encloses the version: in krt-2.1.0.4.linux.x86_64.rpm the text
// between them is 2.1.0.4.
const QString STAGE_PROGRAM_VERSION_START = QStringLiteral("krt-");
const QString STAGE_PROGRAM_VERSION_END = QStringLiteral(".linux");
// Complete file names with two-digit numbers, 01 to 40 without a gap. No wildcard is used, so a
// further package needs its own entry.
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
// These end in .exe, which neither the .rpm nor the .scexe pattern above matches, so they can only
// be recognised by their names here.
const QStringList STAGE_BLOCKED_PACKAGES = {QStringLiteral("swpack01.exe"), QStringLiteral("swpack02.exe"),
                                            QStringLiteral("swpack03.exe"), QStringLiteral("swpack04.exe"),
                                            QStringLiteral("swpack05.exe"), QStringLiteral("swpack06.exe"),
                                            QStringLiteral("swpack07.exe"), QStringLiteral("swpack08.exe"),
                                            QStringLiteral("swpack09.exe"), QStringLiteral("swpack10.exe")};

// ---------------------------------------------------------------------------
// Stage command flow
// ---------------------------------------------------------------------------
const QString STAGE_RETRY_DELAY_TAG = QStringLiteral("StageRetryDelay");
// isSelfUpdateInProgress() compares the status without regard to case, and one that is neither
// none nor in progress makes it answer false at once, without a look at the task queue.
const QString SELF_UPDATE_STATUS_PENDING = QStringLiteral("Pending");
const QString STAGE_DEFAULT_REBOOT_MESSAGE = QStringLiteral("Rebooting this server");
const QString STAGE_URI_HTTP = QStringLiteral("http://");
const QString STAGE_URI_HTTPS = QStringLiteral("https://");
const QString STAGE_URI_ISO_SUFFIX = QStringLiteral(".iso");
const QString STAGE_OFFLINE_MOUNT_POINT = QStringLiteral("/mnt/boot");

// ---------------------------------------------------------------------------
// Deploy command and its completion
// ---------------------------------------------------------------------------
const QString VERIFY_NONE = QStringLiteral("noVerify");
const QString SELF_UPDATE_STATUS_COMPLETED = QStringLiteral("Completed");
// A bare file name; the directory comes from the code that uses it.
const QString DEPLOY_RESULTS_FILE = QStringLiteral("krt_deploy_results.txt");

// ---------------------------------------------------------------------------
// Verify command
// ---------------------------------------------------------------------------
const QString VERIFY_DONE = QStringLiteral("noVerify");
// The only one of the three verify states with a text of its own: VERIFY_NONE and VERIFY_DONE are
// both "noVerify", so a stored state cannot tell those two apart.
const QString VERIFY_RUNNING = QStringLiteral("verifying");
const QString VERIFY_LOGS_PREFIX = QStringLiteral("Verify");

// ---------------------------------------------------------------------------
// Deploy-finish command
// ---------------------------------------------------------------------------
const QString INSTALLER_BACKUP_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg_bkp.dat");
// Lies in the same directory as the installer's backup above and differs from it only by "_bkp",
// so the two are easily mixed up.
const QString INSTALLER_USER_CONFIG_FILE = QStringLiteral("/usr/local/krt/krt_cfg.dat");
const QString OLD_STAGING_DIRECTORY = QStringLiteral("/opt/zk/zkkrt/stagingdirectory");
// Given without a directory, so starting it relies on the search path of the process.
const QString CHATTR_PROGRAM = QStringLiteral("chattr");
// Holds one placeholder for QString::arg(): with pid 4711 the text reads "(pid 4711)". Without %1,
// arg() would only print a warning and the pid would be lost.
const QString TOOL_WAIT_STOPPED = QStringLiteral(
    "A stop was asked for while the update-manager tool (pid %1) runs; its deploy is finished at the next start");
