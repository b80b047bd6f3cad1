// The values of the named texts declared in reportconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "reportconstants.h"

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
const QString EXPANDED_VSK_COMPONENT_QUEUE_QUERY =
    QStringLiteral("/redfish/v1/UpdateService/ComponentRepository/?$expand=.");

// ---------------------------------------------------------------------------
// Status report and the queued-mode status command
// ---------------------------------------------------------------------------
const QString REPORT_LABEL_UPDATE_MANAGER = QStringLiteral("System Update Manager");
// The same constant stores the value and finds it again for printing, so a changed text alters
// both the report line and the member name in its content.
const QString REPORT_LABEL_STAGING_DIRECTORY = QStringLiteral("Staging Directory");
// Its value is the version read from the settings, or REPORT_WAITING_FOR_STAGING while that is
// empty.
const QString REPORT_LABEL_BASELINE_VERSION = QStringLiteral("Baseline Version");
const QString REPORT_LABEL_MODE = QStringLiteral("Mode of Operation");
const QString REPORT_LABEL_POLLING_INTERVAL = QStringLiteral("Polling Interval In Minutes");
const QString REPORT_LABEL_OPTIONAL_COMPONENTS = QStringLiteral("Optional Components");
// More than a printed line: the value stored under this name is read back as an input when the
// user action is chosen.
const QString REPORT_LABEL_SCHEDULED_STATUS = QStringLiteral("Scheduled Status");
// An empty value under this name suppresses the status and current time lines too.
const QString REPORT_LABEL_SCHEDULED_TIME = QStringLiteral("Scheduled Time in UTC");
const QString REPORT_LABEL_VSK_TIME = QStringLiteral("Current Vsk Time in UTC");
const QString REPORT_LABEL_QUEUED_UPDATES = QStringLiteral("EnableVskQueuedUpdates");
const QString REPORT_LABEL_USER_ACTION = QStringLiteral("User Action Needed");
// Serves as the shown update manager and as the word that switches on the appliance lines.
const QString REPORT_KEMBRA_DISPLAY_NAME = QStringLiteral("Zk Kembra");
// Shown when no optional component is chosen, and also the starting text of the security mode
// before the adapter is asked.
const QString REPORT_NONE = QStringLiteral("None");
const QString REPORT_WAITING_FOR_STAGING = QStringLiteral("Waiting for staging");
const QString REPORT_RULE = QStringLiteral("--------------------");
const QString REGISTRY_RESOLUTION_TAG = QStringLiteral("Resolution");

// These three are the member names looked up in the optional components object as well as the
// words printed, so changing one for display would also stop its flag from being found.
const QString OPTIONAL_COMPONENT_NMX = QStringLiteral("NMX");
const QString OPTIONAL_COMPONENT_SNMP = QStringLiteral("SNMP");
const QString OPTIONAL_COMPONENT_WBEM = QStringLiteral("WBEM");
const QString MODE_AUTOSTAGE = QStringLiteral("autostage");

const QString INVENTORY_KIND_SOFTWARE = QStringLiteral("software");
const QString INVENTORY_KIND_DRIVER = QStringLiteral("driver");
const QString INVENTORY_KIND_FIRMWARE = QStringLiteral("firmware");
const QString INVENTORY_TITLE = QStringLiteral("[ INVENTORY REPORT ]");
// This title is 71 characters long, the value of INVENTORY_STAGING_RULE_WIDTH; a new wording needs
// a new width.
const QString INVENTORY_STAGING_TITLE =
    QStringLiteral("[ INVENTORY REPORT ] <The report is based on the staging results alone>");
const QString INVENTORY_SOFTWARE_TITLE = QStringLiteral("SOFTWARE AND DRIVER COMPONENTS");
const QString INVENTORY_FIRMWARE_TITLE = QStringLiteral("FIRMWARE COMPONENTS");
const QString INVENTORY_DIRECT_DEPLOY_TITLE = QStringLiteral("Components");
const QString INVENTORY_FAILED_DEPENDENCY_TITLE = QStringLiteral("FAILED DEPENDENCY COMPONENTS");

const QString QUEUED_REPORT_ENTRY_COUNT = QStringLiteral("ComponentCountInVskTaskQueue");
const QString QUEUED_REPORT_KRT_COUNT = QStringLiteral("KRTUpdateableComponents");
const QString QUEUED_REPORT_UEFI_COUNT = QStringLiteral("UEFIUpdateableComponents");
const QString QUEUED_REPORT_VSK_COUNT = QStringLiteral("VskUpdateableComponents");
const QString QUEUED_REPORT_VERSION = QStringLiteral("VersionInVskTaskQueue");
// The queued-mode inventory has its own yes and no, apart from the REPORT_YES that the force
// deploy line uses.
const QString QUEUED_REPORT_YES = QStringLiteral("yes");
const QString QUEUED_REPORT_NO = QStringLiteral("no");
