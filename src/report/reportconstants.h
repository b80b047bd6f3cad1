// Named texts of the status report alone; those that several layers share are
// in constants.h. Every value is exact to the byte, and code uses these names,
// never the texts themselves. The values are in reportconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Namespaces and REST
// ---------------------------------------------------------------------------
extern const QString EXPANDED_VSK_COMPONENT_QUEUE_QUERY;

// ---------------------------------------------------------------------------
// Status report and the queued-mode status command: the report's labels
// (REPORT_LABEL_, also the member names of its content), the optional
// components and mode words it compares (without regard to case), the
// inventory's kinds and titles (INVENTORY_; its members are shared), and the
// queued-mode inventory's labels (QUEUED_REPORT_)
// ---------------------------------------------------------------------------
extern const QString REPORT_LABEL_UPDATE_MANAGER;
extern const QString REPORT_LABEL_STAGING_DIRECTORY;
extern const QString REPORT_LABEL_BASELINE_VERSION;
extern const QString REPORT_LABEL_MODE;
extern const QString REPORT_LABEL_POLLING_INTERVAL;
extern const QString REPORT_LABEL_OPTIONAL_COMPONENTS;
extern const QString REPORT_LABEL_SCHEDULED_STATUS;
extern const QString REPORT_LABEL_SCHEDULED_TIME;
extern const QString REPORT_LABEL_VSK_TIME;
extern const QString REPORT_LABEL_QUEUED_UPDATES;
extern const QString REPORT_LABEL_USER_ACTION;
extern const QString REPORT_KEMBRA_DISPLAY_NAME;
extern const QString REPORT_NONE;
extern const QString REPORT_WAITING_FOR_STAGING;
extern const QString REPORT_RULE;
// The member of a message id's entry in the message registry that holds its
// advice.
extern const QString REGISTRY_RESOLUTION_TAG;
// Label and value widths of a report line, and the label of a reason line.
inline const int REPORT_COLUMN_WIDTH = 40;
inline const int REPORT_REASON_LABEL_WIDTH = 30;

extern const QString OPTIONAL_COMPONENT_NMX;
extern const QString OPTIONAL_COMPONENT_SNMP;
extern const QString OPTIONAL_COMPONENT_WBEM;
extern const QString MODE_AUTOSTAGE;

extern const QString INVENTORY_KIND_SOFTWARE;
extern const QString INVENTORY_KIND_DRIVER;
extern const QString INVENTORY_KIND_FIRMWARE;
extern const QString INVENTORY_TITLE;
extern const QString INVENTORY_STAGING_TITLE;
inline const int INVENTORY_STAGING_RULE_WIDTH = 71;
extern const QString INVENTORY_SOFTWARE_TITLE;
extern const QString INVENTORY_FIRMWARE_TITLE;
extern const QString INVENTORY_DIRECT_DEPLOY_TITLE;
extern const QString INVENTORY_FAILED_DEPENDENCY_TITLE;

extern const QString QUEUED_REPORT_ENTRY_COUNT;
extern const QString QUEUED_REPORT_KRT_COUNT;
extern const QString QUEUED_REPORT_UEFI_COUNT;
extern const QString QUEUED_REPORT_VSK_COUNT;
extern const QString QUEUED_REPORT_VERSION;
extern const QString QUEUED_REPORT_YES;
extern const QString QUEUED_REPORT_NO;
