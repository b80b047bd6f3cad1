// Named texts of the update-manager tool adapter alone; those that several
// layers share are in constants.h. Every value is exact to the byte, and code
// uses these names, never the texts themselves. The values are in
// bxmconstants.cpp.
#pragma once

#include <QString>
#include <QStringList>

// ---------------------------------------------------------------------------
// Update-manager tool
// ---------------------------------------------------------------------------
extern const QString ZKBXM_INPUT_FILE_ENC;
extern const QString ZKBXM_IGNORE_WARN;
extern const QString ZKBXM_VERSION;
extern const QString ZKBXM_OVERRIDE_DB;
extern const QString ZKBXM_TPMBYPASS;
extern const QString ZKBXM_IGNORETPM;
extern const QString BXM_INPUTFILE_SECTION_TARGETS;
extern const QString BXM_INPUTFILE_HOST;
extern const QString BXM_INPUTFILE_USECURRENTCREDENTIAL;
extern const QString BXM_INPUTFILE_SECTION_END;
extern const QString BXM_INPUTFILE_OPTION_VSK_USERNAME;
extern const QString BXM_INPUTFILE_OPTION_VSK_PASSWORD;
extern const QString ZKBXM_INPUT_FILENAME_STAGE;
extern const QString ZKBXM_INPUT_FILENAME_DEPLOY;
extern const QString ZKBXM_INPUT_FILENAME_VERIFY;
extern const QString ZKBXM_DESC;
extern const QString ZKBXM_TEMP_LOCATION_LINUX;

// ---------------------------------------------------------------------------
// Update-manager tool adapter: the tool's further files and folders, its log
// directory and install-details report by edition, the database side files it
// leaves, the lines of its input file, the Settings members that shape a run
// (the root's OperationRequestor is OPERATION_REQUESTOR_TAG), and the
// node-status words of its exit codes
// ---------------------------------------------------------------------------
extern const QString ZKBXM_LOG_DIR;
extern const QString ZKBXM_LOG_DIR_DEBRANDED;
extern const QString ZKBXM_INSTALL_DETAILS_XML;
extern const QString ZKBXM_INSTALL_DETAILS_XML_DEBRANDED;
extern const QString ZKBXM_WORK_DIR;
extern const QString ZKBXM_DB_WAL_PATTERN;
extern const QString ZKBXM_DB_SHM_PATTERN;
extern const QString ZKBXM_BUNDLE_VERSION_TAG;
extern const QString ZKBXM_BUNDLE_VALUE_ATTR;
extern const QString ZKBXM_BUNDLE_REVISION_ATTR;

extern const QString ZKBXM_OPERATION_VERIFY;

extern const QString BXM_INPUTFILE_TPMBYPASS;
extern const QString BXM_INPUTFILE_DEBUGLOGDIR;
extern const QString BXM_INPUTFILE_SILENT;
extern const QString BXM_INPUTFILE_SOURCEPATH;
extern const QString BXM_INPUTFILE_DRYRUN;
extern const QString BXM_INPUTFILE_ONFAILEDDEPENDENCY;
extern const QString BXM_INPUTFILE_COMBINED_REPORT;
extern const QString BXM_INPUTFILE_REPORTDIR;
extern const QString BXM_INPUTFILE_FORCEALL;
extern const QString BXM_INPUTFILE_ROMONLY;
extern const QString BXM_INPUTFILE_SOFTWAREONLY;
extern const QString BXM_INPUTFILE_REWRITE;
extern const QString BXM_INPUTFILE_DOWNGRADE;

extern const QString BXM_MEMBER_INSTALLATION_OPTIONS;
extern const QString BXM_MEMBER_SOFTWARE_ONLY;
extern const QString BXM_MEMBER_FIRMWARE_ONLY;
extern const QString BXM_MEMBER_REWRITE;
extern const QString BXM_MEMBER_DOWNGRADE;
extern const QString BXM_MEMBER_IGNORE_WARNINGS;
extern const QString BXM_MEMBER_TPM_BYPASS_FLAG;

extern const QString BXM_NODESTATUS_SUCCESS;
extern const QString BXM_NODESTATUS_REBOOT_REQUIRED;
extern const QString BXM_NODESTATUS_UP_TO_DATE;
extern const QString BXM_NODESTATUS_COMMAND_FAILED;
extern const QString BXM_NODESTATUS_FAILED_TO_RUN_COMPONENT;
extern const QString BXM_NODESTATUS_BAD_PARAMETER;
extern const QString BXM_NODESTATUS_GENERAL_FAILURE;
extern const QString BXM_NODESTATUS_UNKNOWN;

// ---------------------------------------------------------------------------
// Update-manager reports and deploy results: the combined report's names and
// elements (the tool's own vocabulary), the install-details report's
// elements, the words they carry, the component mapping file, and the two
// fixed package lists (the members of the inventory entries and records are
// shared). The signature-failure sentence is also the stand-in tool's:
// devhost/bxm/bxm-tool reads it from bxmconstants.cpp, so keep it one string
// literal on its line.
// ---------------------------------------------------------------------------
extern const QString BXM_COMBINED_REPORT_PATTERN;
extern const QString BXM_COMBINED_REPORT_PATTERN_DEBRANDED;
// Both editions' reports, files or folders, of earlier runs.
extern const QString BXM_COMBINED_REPORT_ANY;
extern const QString BXM_REPORT_UPDATE_TO_BE_APPLIED;
extern const QString BXM_REPORT_SYSTEM;
extern const QString BXM_REPORT_NEEDS_INSTALL;
extern const QString BXM_REPORT_COMPONENT;
extern const QString BXM_REPORT_HAS_FAILED_DEPENDENCIES;
extern const QString BXM_REPORT_HAS_OMITTED_COMPONENTS;
extern const QString BXM_REPORT_INVENTORY;
extern const QString BXM_REPORT_FAILED_DEPENDENCIES;
extern const QString BXM_REPORT_FAILED_DEPENDENCY_LIST;
extern const QString BXM_REPORT_FAILED_DEPENDENCY;
// Several failed_dependency texts join with this; the inventory report splits there.
extern const QString BXM_REPORT_REASON_SEPARATOR;
extern const QString BXM_COMPONENT_FILENAME;
extern const QString BXM_COMPONENT_NAME;
extern const QString BXM_COMPONENT_TYPE;
extern const QString BXM_COMPONENT_VERSION;
extern const QString BXM_COMPONENT_INSTALLED_VERSION;
extern const QString BXM_COMPONENT_REBOOT_REQUIRED;
extern const QString BXM_TYPE_SOFTWARE;
extern const QString BXM_TYPE_DRIVER;
extern const QString BXM_TYPE_FIRMWARE;
extern const QString BXM_REBOOT_YES;
extern const QString BXM_REBOOT_REQUIRED;
extern const QString BXM_REBOOT_NO;
// The tool's reason for a component whose signature did not validate.
extern const QString BXM_SIGNATURE_FAILURE_REASON;

extern const QString BXM_DETAILS_NODE_RETURN_CODE;
extern const QString BXM_DETAILS_COMPONENT_RESULTS;
extern const QString BXM_DETAILS_COMPONENT;
extern const QString BXM_DETAILS_DESCRIPTION;
extern const QString BXM_DETAILS_PREVIOUS_VERSION;
extern const QString BXM_DETAILS_RESULT_CODE;
extern const QString BXM_DETAILS_RETURN_CODE;
extern const QString BXM_DETAILS_DRY_RUN;
extern const QString BXM_DEPLOY_RESULT_COMPONENT_FILE;

extern const QString BXM_COMPONENT_MAPPING_FILE;
extern const QString BXM_COMPONENT_MAPPING_ROOT;

extern const QString BXM_NODESTATUS_READY_TO_DEPLOY;
// A component whose installed version the verification found not in effect.
extern const QString BXM_NOT_IN_EFFECT_RESULT;
extern const QString BXM_COMPONENT_NOT_SELECTED;
extern const QString BXM_REBOOT_PENDING_RESULT;
extern const QString BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS;

// Component packages of the maker's numbering that hold storage-controller
// (SATA) drivers: a verify report that lists only one of them counts as done.
extern const QStringList BXM_STORAGE_DRIVER_PACKAGES;
// Component packages of earlier releases of Krt, and Krt's rpm packages, that
// a baseline must never reinstall (compared without regard to case).
extern const QStringList BXM_EARLIER_KRT_PACKAGES;
extern const QStringList BXM_EARLIER_KRT_RPM_PATTERNS;

// ---------------------------------------------------------------------------
// Log gathering: the log-gathering script's options, the archive names it
// reports and the archives it keeps
// ---------------------------------------------------------------------------
extern const QString GATHERLOGS_ARG_DEBUGLOGDIR;
extern const QString GATHERLOGS_ARG_KRTLOGS;
extern const QString GATHERLOGS_ARCHIVE_REGEX;
// Follows the caller's prefix.
extern const QString GATHERLOGS_MOVE_PATTERN;
extern const QString GATHERLOGS_KEPT_ZIP_PATTERN;
extern const QString GATHERLOGS_KEPT_TARGZ_PATTERN;
