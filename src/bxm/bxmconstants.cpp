// The values of the named texts declared in bxmconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "bxmconstants.h"

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
const QString ZKBXM_INPUT_FILE_ENC = QStringLiteral("-inputfileenc");
// These objects are constructed at start-up, and C++ fixes no order between source files. A global
// in another file that copies one of them in its own initializer may find it not yet constructed,
// so read them from functions that run once main has started.
const QString ZKBXM_IGNORE_WARN = QStringLiteral("-ignore_warnings");
const QString ZKBXM_VERSION = QStringLiteral("-v");
const QString ZKBXM_OVERRIDE_DB = QStringLiteral("-overridedb");
const QString ZKBXM_TPMBYPASS = QStringLiteral("-tpmbypass");
const QString ZKBXM_IGNORETPM = QStringLiteral("-ignore_tpm");
const QString BXM_INPUTFILE_SECTION_TARGETS = QStringLiteral("[TARGETS]");
// Key and value are fixed together, so the target is the local machine and there is no place to
// fill in another host name.
const QString BXM_INPUTFILE_HOST = QStringLiteral("HOST=localhost");
const QString BXM_INPUTFILE_USECURRENTCREDENTIAL = QStringLiteral("USECURRENTCREDENTIAL=YES");
const QString BXM_INPUTFILE_SECTION_END = QStringLiteral("[END]");
// Only a key, unlike the complete HOST and USECURRENTCREDENTIAL lines: the equals sign and the
// value have to come from the code that writes the line. The same holds for the password key
// below.
const QString BXM_INPUTFILE_OPTION_VSK_USERNAME = QStringLiteral("VSK_USERNAME");
const QString BXM_INPUTFILE_OPTION_VSK_PASSWORD = QStringLiteral("VSK_PASSWORD");
// The three operations have a file name each, so the input file of one does not overwrite that of
// another in the same folder.
const QString ZKBXM_INPUT_FILENAME_STAGE = QStringLiteral("stageinputfile.txt");
const QString ZKBXM_INPUT_FILENAME_DEPLOY = QStringLiteral("deployinputfile.txt");
const QString ZKBXM_INPUT_FILENAME_VERIFY = QStringLiteral("verifyinputfile.txt");
const QString ZKBXM_DESC = QStringLiteral("Bxm");
// Lies inside ZKBXM_WORK_DIR, so removing that folder with its content takes this one along. Both
// paths end in a slash and take a file name directly.
const QString ZKBXM_TEMP_LOCATION_LINUX = QStringLiteral("/tmp/ZKBXM/localhost/");

// ---------------------------------------------------------------------------
// Update-manager tool adapter
// ---------------------------------------------------------------------------
const QString ZKBXM_LOG_DIR = QStringLiteral("/var/zk/log/localhost");
// Neither log directory ends in a slash, in contrast to ZKBXM_WORK_DIR; a file name joined to one
// by plain concatenation needs its own separator.
const QString ZKBXM_LOG_DIR_DEBRANDED = QStringLiteral("/var/log/bxm/localhost");
const QString ZKBXM_INSTALL_DETAILS_XML = QStringLiteral("ZKBXM_InstallDetails.xml");
const QString ZKBXM_INSTALL_DETAILS_XML_DEBRANDED = QStringLiteral("BXM_InstallDetails.xml");
const QString ZKBXM_WORK_DIR = QStringLiteral("/tmp/ZKBXM/");
// This glob and the next match by the whole suffix: "a.pdb-wal" is found, while the database
// "a.pdb" itself is not, so a clean-up by these patterns leaves it in place.
const QString ZKBXM_DB_WAL_PATTERN = QStringLiteral("*.pdb-wal");
const QString ZKBXM_DB_SHM_PATTERN = QStringLiteral("*.pdb-shm");
// The same text as BXM_COMPONENT_VERSION, but a name of another document. Keep the two apart, so
// that a change in one format does not alter how the other is read.
const QString ZKBXM_BUNDLE_VERSION_TAG = QStringLiteral("version");
const QString ZKBXM_BUNDLE_VALUE_ATTR = QStringLiteral("value");
const QString ZKBXM_BUNDLE_REVISION_ATTR = QStringLiteral("revision");

const QString ZKBXM_OPERATION_VERIFY = QStringLiteral("Verify");

// The TPM bypass has a spelling for each place: this line in the input file, "-tpmbypass" on the
// command line and "TpmByPassFlag" among the Settings members. They are not interchangeable.
const QString BXM_INPUTFILE_TPMBYPASS = QStringLiteral("TPMBYPASS=YES");
// A prefix that ends in the equals sign, to be completed with a path: with ZKBXM_LOG_DIR it
// becomes "DEBUGLOGDIR=/var/zk/log/localhost". SOURCEPATH and REPORTDIR work the same way, whereas
// the entries ending in YES are whole lines.
const QString BXM_INPUTFILE_DEBUGLOGDIR = QStringLiteral("DEBUGLOGDIR=");
const QString BXM_INPUTFILE_SILENT = QStringLiteral("SILENT=YES");
const QString BXM_INPUTFILE_SOURCEPATH = QStringLiteral("SOURCEPATH=");
const QString BXM_INPUTFILE_DRYRUN = QStringLiteral("DRYRUN=YES");
const QString BXM_INPUTFILE_ONFAILEDDEPENDENCY = QStringLiteral("ONFAILEDDEPENDENCY=OMITCOMPONENT");
const QString BXM_INPUTFILE_COMBINED_REPORT = QStringLiteral("COMBINED_REPORT=YES");
const QString BXM_INPUTFILE_REPORTDIR = QStringLiteral("REPORTDIR=");
const QString BXM_INPUTFILE_FORCEALL = QStringLiteral("FORCEALL=YES");
// The input file says ROMONLY where the Settings member says FirmwareOnly, so the line cannot be
// derived from the member's name by changing its case.
const QString BXM_INPUTFILE_ROMONLY = QStringLiteral("ROMONLY=YES");
const QString BXM_INPUTFILE_SOFTWAREONLY = QStringLiteral("SOFTWAREONLY=YES");
const QString BXM_INPUTFILE_REWRITE = QStringLiteral("REWRITE=YES");
const QString BXM_INPUTFILE_DOWNGRADE = QStringLiteral("DOWNGRADE=YES");

const QString BXM_MEMBER_INSTALLATION_OPTIONS = QStringLiteral("InstallationOptions");
const QString BXM_MEMBER_SOFTWARE_ONLY = QStringLiteral("SoftwareOnly");
const QString BXM_MEMBER_FIRMWARE_ONLY = QStringLiteral("FirmwareOnly");
const QString BXM_MEMBER_REWRITE = QStringLiteral("Rewrite");
const QString BXM_MEMBER_DOWNGRADE = QStringLiteral("Downgrade");
const QString BXM_MEMBER_IGNORE_WARNINGS = QStringLiteral("IgnoreWarnings");
const QString BXM_MEMBER_TPM_BYPASS_FLAG = QStringLiteral("TpmByPassFlag");

const QString BXM_NODESTATUS_SUCCESS = QStringLiteral("Success");
// Begins with the whole of BXM_NODESTATUS_SUCCESS. Compare these words for equality: a test for
// the prefix "Success" would also accept this one and lose the pending reboot.
const QString BXM_NODESTATUS_REBOOT_REQUIRED = QStringLiteral("SuccessRebootRequired");
const QString BXM_NODESTATUS_UP_TO_DATE = QStringLiteral("UptoDate");
const QString BXM_NODESTATUS_COMMAND_FAILED = QStringLiteral("CommandFailed");
const QString BXM_NODESTATUS_FAILED_TO_RUN_COMPONENT = QStringLiteral("FailedToRunComponent");
const QString BXM_NODESTATUS_BAD_PARAMETER = QStringLiteral("BadParameter");
const QString BXM_NODESTATUS_GENERAL_FAILURE = QStringLiteral("GeneralFailure");
const QString BXM_NODESTATUS_UNKNOWN = QStringLiteral("Unknown");

// ---------------------------------------------------------------------------
// Update-manager reports and deploy results
// ---------------------------------------------------------------------------
const QString BXM_COMBINED_REPORT_PATTERN = QStringLiteral("ZKBXM_Combined_Report*.xml");
// Anchored at its start, so it does not find "ZKBXM_Combined_Report_1.xml"; each edition needs its
// own pattern. BXM_COMBINED_REPORT_ANY has a leading star and no extension, and therefore matches
// both names and folders as well.
const QString BXM_COMBINED_REPORT_PATTERN_DEBRANDED = QStringLiteral("BXM_Combined_Report*.xml");
const QString BXM_COMBINED_REPORT_ANY = QStringLiteral("*BXM_Combined_Report*");
const QString BXM_REPORT_UPDATE_TO_BE_APPLIED = QStringLiteral("updatetobeappliedreport");
const QString BXM_REPORT_SYSTEM = QStringLiteral("system");
const QString BXM_REPORT_NEEDS_INSTALL = QStringLiteral("needs_install");
// XML names are case-sensitive: the combined report writes "component" in lower case, the
// install-details report "Component". BXM_DETAILS_COMPONENT is therefore no substitute for this
// name.
const QString BXM_REPORT_COMPONENT = QStringLiteral("component");
const QString BXM_REPORT_HAS_FAILED_DEPENDENCIES = QStringLiteral("has_failed_dependencies");
const QString BXM_REPORT_HAS_OMITTED_COMPONENTS = QStringLiteral("has_omitted_components");
const QString BXM_REPORT_INVENTORY = QStringLiteral("inventoryreport");
const QString BXM_REPORT_FAILED_DEPENDENCIES = QStringLiteral("faileddependencyreport");
const QString BXM_REPORT_FAILED_DEPENDENCY_LIST = QStringLiteral("failed_dependencies_list");
const QString BXM_REPORT_FAILED_DEPENDENCY = QStringLiteral("failed_dependency");
// Joining and splitting have to use this same text. It has no blank after the comma, so "x" and
// "y" become "x,y" and split back without a leading blank.
const QString BXM_REPORT_REASON_SEPARATOR = QStringLiteral(",");
const QString BXM_COMPONENT_FILENAME = QStringLiteral("filename");
const QString BXM_COMPONENT_NAME = QStringLiteral("name");
const QString BXM_COMPONENT_TYPE = QStringLiteral("typeofcomponent");
const QString BXM_COMPONENT_VERSION = QStringLiteral("version");
const QString BXM_COMPONENT_INSTALLED_VERSION = QStringLiteral("installedversion");
const QString BXM_COMPONENT_REBOOT_REQUIRED = QStringLiteral("reboot_required");
const QString BXM_TYPE_SOFTWARE = QStringLiteral("Software");
const QString BXM_TYPE_DRIVER = QStringLiteral("Driver");
const QString BXM_TYPE_FIRMWARE = QStringLiteral("Firmware");
const QString BXM_REBOOT_YES = QStringLiteral("Yes");
const QString BXM_REBOOT_REQUIRED = QStringLiteral("Required");
const QString BXM_REBOOT_NO = QStringLiteral("No");
const QString BXM_SIGNATURE_FAILURE_REASON = QStringLiteral(
    "The component signature could not be validated. Download the component again from the support web site.");

const QString BXM_DETAILS_NODE_RETURN_CODE = QStringLiteral("NodeReturnCode");
const QString BXM_DETAILS_COMPONENT_RESULTS = QStringLiteral("ComponentResults");
const QString BXM_DETAILS_COMPONENT = QStringLiteral("Component");
const QString BXM_DETAILS_DESCRIPTION = QStringLiteral("ComponentDescription");
const QString BXM_DETAILS_PREVIOUS_VERSION = QStringLiteral("PreviousVersion");
const QString BXM_DETAILS_RESULT_CODE = QStringLiteral("ResultCode");
const QString BXM_DETAILS_RETURN_CODE = QStringLiteral("ComponentReturnCode");
const QString BXM_DETAILS_DRY_RUN = QStringLiteral("DryRun");
const QString BXM_DEPLOY_RESULT_COMPONENT_FILE = QStringLiteral("ComponentFile");

const QString BXM_COMPONENT_MAPPING_FILE = QStringLiteral("componentMapping.xml");
const QString BXM_COMPONENT_MAPPING_ROOT = QStringLiteral("ComponentMap");

const QString BXM_NODESTATUS_READY_TO_DEPLOY = QStringLiteral("ReadyToDeploy");
const QString BXM_NOT_IN_EFFECT_RESULT = QStringLiteral("Failed, the installed version is not in effect");
const QString BXM_COMPONENT_NOT_SELECTED = QStringLiteral("ComponentNotSelectedForDeploy");
const QString BXM_REBOOT_PENDING_RESULT = QStringLiteral("Success, reboot required to activate new version");
const QString BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS =
    QStringLiteral("FailedDependencyVerificationFailedComponents");

// Full file names with their extension, numbered 20101 to 20112 without a gap. A lookup has to
// pass the name with ".zip"; "zkc20101" alone equals no entry.
const QStringList BXM_STORAGE_DRIVER_PACKAGES = {
    QStringLiteral("zkc20101.zip"), QStringLiteral("zkc20102.zip"), QStringLiteral("zkc20103.zip"),
    QStringLiteral("zkc20104.zip"), QStringLiteral("zkc20105.zip"), QStringLiteral("zkc20106.zip"),
    QStringLiteral("zkc20107.zip"), QStringLiteral("zkc20108.zip"), QStringLiteral("zkc20109.zip"),
    QStringLiteral("zkc20110.zip"), QStringLiteral("zkc20111.zip"), QStringLiteral("zkc20112.zip")};
const QStringList BXM_EARLIER_KRT_PACKAGES = {QStringLiteral("zkc30101.zip"), QStringLiteral("zkc30102.zip"),
                                              QStringLiteral("zkc30103.zip"), QStringLiteral("zkc30104.zip"),
                                              QStringLiteral("zkc30105.zip"), QStringLiteral("zkc30106.zip"),
                                              QStringLiteral("zkc30107.zip"), QStringLiteral("zkc30108.zip"),
                                              QStringLiteral("zkc30109.zip"), QStringLiteral("zkc30110.zip")};
// Regular expressions, unlike the plain names in the two lists above. The first takes zkkrt 1.0 to
// 1.8, the second krt 1.0, 1.1, 2.0 and 2.1, the third krt 2.2. So "krt-2.1.0-1.linux.x86_64.rpm"
// matches the second, while "krt-2.3.0-1.linux.x86_64.rpm" matches none.
const QStringList BXM_EARLIER_KRT_RPM_PATTERNS = {QStringLiteral("(^zkkrt)-1.[0-8].*.linux.x86_64.rpm"),
                                                  QStringLiteral("(^krt)-[1-2].[0-1].*.linux.x86_64.rpm"),
                                                  QStringLiteral("(^krt)-2.2.*.linux.x86_64.rpm")};

// ---------------------------------------------------------------------------
// Log gathering
// ---------------------------------------------------------------------------
const QString GATHERLOGS_ARG_DEBUGLOGDIR = QStringLiteral("--debuglogdir");
const QString GATHERLOGS_ARG_KRTLOGS = QStringLiteral("-krtlogs");
// Not anchored, so a search can pick the archive name out of a longer line: "Created
// /tmp/ZKBXM_Logs_1.zip" yields "ZKBXM_Logs_1.zip" without its folder. The outer group captures
// the whole name.
const QString GATHERLOGS_ARCHIVE_REGEX =
    QStringLiteral("(ZKBXM_Logs_.+zip|ZKBXM_Logs_.+tar.gz|BXM_KRT_Logs_.+zip|BXM_KRT_Logs_.+tar.gz)");
// With the prefix "job7" this becomes "job7_*BXM_KRT_Logs_*.tar.gz". The star after the underscore
// admits both "job7_BXM_KRT_Logs_1.tar.gz" and "job7_ZKBXM_KRT_Logs_1.tar.gz".
const QString GATHERLOGS_MOVE_PATTERN = QStringLiteral("_*BXM_KRT_Logs_*.tar.gz");
// Requires an underscore somewhere before "BXM_KRT_Logs_", so only prefixed archives match:
// "job7_BXM_KRT_Logs_1.zip" does, a bare "BXM_KRT_Logs_1.zip" does not.
const QString GATHERLOGS_KEPT_ZIP_PATTERN = QStringLiteral("*_*BXM_KRT_Logs_*.zip");
const QString GATHERLOGS_KEPT_TARGZ_PATTERN = QStringLiteral("*_*BXM_KRT_Logs_*.tar.gz");
