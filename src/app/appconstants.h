// Named texts of the application alone; those that several layers share are in
// constants.h. Every value is exact to the byte, and code uses these names,
// never the texts themselves. The values are in appconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Queue walk: the wait for the lock of the queue walk
// ---------------------------------------------------------------------------
extern const QString QUEUE_WALK_WAITING;

// ---------------------------------------------------------------------------
// Service mode and the automatic cycle: the service states it publishes, the
// tool's automatic modes, and what replaces a reboot action a completed queued
// update does not leave alone
// ---------------------------------------------------------------------------
extern const QString SERVICE_STATE_RUNNING;
extern const QString SELF_UPDATE_STATUS_NONE;
extern const QString MODE_AUTO_STAGE;
extern const QString MODE_AUTO_DEPLOY;
extern const QString MODE_AUTO_DEPLOY_REBOOT;
// What replaces any reboot action but REBOOT_ACTION_IF_NEEDED and
// REBOOT_ACTION_NO.
inline const int COMPLETED_UPDATE_REBOOT_DELAY_SECONDS = 60;
extern const QString COMPLETED_UPDATE_REBOOT_MESSAGE;

// ---------------------------------------------------------------------------
// Executor factory: the other value of the root's "Verify" member, written
// while the deploy graphs are built
// ---------------------------------------------------------------------------
extern const QString VERIFY_NO_AUTO;

// ---------------------------------------------------------------------------
// Own name and product
// ---------------------------------------------------------------------------
extern const QString REGEX_SYSTEM_GENERATION;
extern const QString REGEX_PRODUCT_NAME;

// ---------------------------------------------------------------------------
// The program: the silent switch, the engine's temporary folder, the settings
// backups and exports and the parameter of an import of everything, this
// build's version in the provider type, the host's lspci and dmidecode, and
// the PCI ids of the supported management processor (vendor, device,
// subsystem vendor, subsystem) that the start-up looks for in the host's PCI
// listing
// ---------------------------------------------------------------------------
extern const QString SWITCH_SILENT;
extern const QString ENGINE_TMP_DIR;
extern const QString SETTINGS_BACKUP_FILE;
extern const QString SELF_UPDATE_BACKUP_FILE;
// The live pages exported before a provider migration removes them.
extern const QString MIGRATION_EXPORT_FILE;
// Those exported before an installation's provider registration writes them afresh.
extern const QString REGISTRATION_EXPORT_FILE;
extern const QString PARAM_IMPORTEVERYTHING;
extern const QString KRT_VERSION_DOTTED;
extern const QString KRT_VERSION_UNDERSCORED;
extern const QString LSPCI_PROGRAM;
extern const QString DMIDECODE_PROGRAM;
extern const QString VSK5_PCI_VENDOR_ID;
extern const QString VSK5_PCI_DEVICE_ID;
extern const QString VSK5_PCI_SUBSYSTEM_VENDOR_ID;
extern const QString VSK5_PCI_SUBSYSTEM_ID;

// ---------------------------------------------------------------------------
// The message registry
// ---------------------------------------------------------------------------
// The members of a message id's entry in the message registry that hold its
// text and its severity, and the severity of a message that reports no fault.
extern const QString REGISTRY_MESSAGE_TAG;
extern const QString REGISTRY_SEVERITY_TAG;
extern const QString REGISTRY_SEVERITY_OK;
