/*
 * Translates numeric outcomes into message id strings: result codes through one table, the exit
 * codes of a configure run through a BIOS or a storage table. Each table is built on its first use
 * and only read from then on. The lookups differ on a miss: an unknown result code gives a null
 * string, an unknown exit code a fixed id. all() joins the three tables with the CONFIGURE_ID
 * constants, so an id added to a table appears there without further work.
 */
#include "messageids.h"

#include "constants.h"
#include "retcode.h"

#include <QHash>

namespace {

// The text cannot be derived from the constant's name: RC_COMMAND_SUCCESS gives "Success" and
// RC_QUEUED_UPDATE_PENDING gives "VskQueuedUpdatePending". Callers receive the spelling exactly as
// it stands here, so editing a text changes the results of both ofResultCode() and all().
const QHash<int, QString>& resultCodeIds()
{
    // A local static is initialized once, even when several threads make the first call together.
    // Each code may stand here only once, since a lookup yields a single id.
    static const QHash<int, QString> ids = {
        {RC_STATE_CHANGED_IN_SERVER_SETTINGS, QStringLiteral("StateChangedInServerSettings")},
        {RC_COMMAND_SUCCESS, QStringLiteral("Success")},
        {RC_CLEAR_STAGING_FAILED, QStringLiteral("ClearStagingFailed")},
        {RC_INVALID_BASELINE_URI, QStringLiteral("InvalidBaselineUri")},
        {RC_INSUFFICIENT_DISK_SPACE, QStringLiteral("InsufficientDiskSpace")},
        {RC_VIRTUAL_MEDIA_MOUNTING_FAILED, QStringLiteral("VirtualMediaMountingFailed")},
        {RC_VIRTUAL_MEDIA_BUSY, QStringLiteral("VirtualMediaBusy")},
        {RC_BASELINE_URI_NOT_QLB, QStringLiteral("BaselineUriIsNotAnQLB")},
        {RC_FILE_COPY_ERROR, QStringLiteral("FileCopyError")},
        {RC_ZKBXM_EXECUTION_ERROR, QStringLiteral("ZKBXMExecutionError")},
        {RC_ZKBXM_INVENTORY_FAILED, QStringLiteral("ZKBXMInventoryFailed")},
        {RC_ZKBXM_DEPLOYMENT_FAILED, QStringLiteral("ZKBXMDeploymentFailed")},
        {RC_ZKBXM_VERSION_MISMATCH, QStringLiteral("ZKBXMVersionMismatch")},
        {RC_BXM_RUNNING_INSTANCE_FOUND, QStringLiteral("BxmRunningInstanceFound")},
        {RC_STAGING_DIRECTORY_VALIDATION_FAILED, QStringLiteral("StagingDirectoryValidationFailed")},
        {RC_STAGING_DIRECTORY_CREATION_FAILED, QStringLiteral("StagingDirectoryCreationFailed")},
        {RC_STAGING_TIMEOUT, QStringLiteral("StagingTimeOutOccurred")},
        {RC_REBOOT_ERROR, QStringLiteral("RebootError")},
        {RC_RECOVERY_STAGE_FAILED, QStringLiteral("RecoveryStageFailed")},
        {RC_RECOVERY_DEPLOY_FAILED, QStringLiteral("RecoveryDeployFailed")},
        {RC_UNKNOWN_DATA_IN_SERVER_SETTINGS, QStringLiteral("UnknownDataInZKServerSettings")},
        {RC_SCHEDULE_MISSED, QStringLiteral("ScheduleMissed")},
        {RC_UNSUPPORTED_MODE_FOR_SCHEDULE, QStringLiteral("UnsupportedModeForSchedule")},
        {RC_INVALID_SCHEDULE_TIME, QStringLiteral("InvalidScheduleTime")},
        {RC_STAGED_IN_ONDEMAND_MODE, QStringLiteral("StagedInOnDemandMode")},
        {RC_STAGED_IN_AUTO_MODE, QStringLiteral("StagedInAutoMode")},
        {RC_DEPLOYED_IN_ONDEMAND_MODE, QStringLiteral("DeployedInOnDemandMode")},
        {RC_DEPLOYED_IN_AUTO_MODE, QStringLiteral("DeployedInAutoMode")},
        {RC_RETRY_STAGE_AT_SCHEDULE_TIME, QStringLiteral("RetryStageAtScheduleTime")},
        {RC_BXM_SECURITY_VERIFICATION_FAILED, QStringLiteral("BXMSecurityVerficationFailed")},
        {RC_ACTIVATION_FAILED, QStringLiteral("ActivationFailed")},
        {RC_ACTIVATION_FAILED_MISSING_FILES, QStringLiteral("ActivationFailedDueToMissingFiles")},
        {RC_BXM_DEBRANDED_VERSION, QStringLiteral("BXMDebrandedVersion")},
        {RC_BXM_PREVIOUS_VERSION, QStringLiteral("BXMPreviousVersion")},
        {RC_INSTALL_FAILED_MISSING_FILES, QStringLiteral("InstallFailedDueToMissingFiles")},
        {RC_COMP_SECURITY_VERIFICATION_FAILED, QStringLiteral("CompSecurityVerficationFailed")},
        {RC_QUEUED_UPDATE_PENDING, QStringLiteral("VskQueuedUpdatePending")},
        {RC_QUEUED_UPDATE_REBOOT_REQUIRED, QStringLiteral("VskQueuedUpdateRebootRequired")},
        {RC_QUEUED_UPDATE_IN_PROGRESS, QStringLiteral("VskQueuedUpdateInProgress")},
        {RC_QUEUED_UPDATE_COMPLETED, QStringLiteral("VskQueuedUpdateCompleted")},
        {RC_LEGACY_AND_QUEUED_UPDATES_REQUESTED, QStringLiteral("LegacyAndVskQueuedUpdatesRequested")},
        {RC_QUEUED_UPDATE_DISABLED, QStringLiteral("VskQueuedUpdateDisabled")},
        {RC_BXM_EXECUTION_ERROR, QStringLiteral("BXMExecutionError")},
        {RC_BXM_INVENTORY_FAILED, QStringLiteral("BXMInventoryFailed")},
        {RC_BXM_DEPLOYMENT_FAILED, QStringLiteral("BXMDeploymentFailed")},
        {RC_STAGED_IN_ONDEMAND_QUEUED_MODE, QStringLiteral("StagedInOnDemandVskQueuedMode")},
        {RC_STAGED_IN_AUTO_QUEUED_MODE, QStringLiteral("StagedInAutoVskQueuedMode")},
        {RC_DEPLOYED_IN_ONDEMAND_QUEUED_MODE, QStringLiteral("DeployedInOnDemandVskQueuedMode")},
        {RC_DEPLOYED_IN_AUTO_QUEUED_MODE, QStringLiteral("DeployedInAutoVskQueuedMode")},
        {RC_BXM_VERSION_MISMATCH_HIGH_SECURITY, QStringLiteral("BXMVersionMismatchInHighSecurityMode")},
        {RC_FAILED_DEPENDENCY_COMPONENT, QStringLiteral("FailedDependencyComponent")},
        {RC_SYSTEM_NOT_IN_MAINTENANCE_MODE, QStringLiteral("SystemNotInMaintenanceMode")},
        {RC_REBOOT_COULD_NOT_BE_HONORED, QStringLiteral("RebootCouldNotBeHonored")},
    };
    // Returned by reference because all() takes the address of each table; a returned copy would
    // have no address to take.
    return ids;
}

// Kept apart from the storage table because the numbers overlap: exit code 1 is
// "BiosSettingFailLoadSettingsBlob" here and "LssStorageSettingFailLoadSettingsBlob" there.
const QHash<int, QString>& biosExitIds()
{
    static const QHash<int, QString> ids = {
        {1, QStringLiteral("BiosSettingFailLoadSettingsBlob")},
        {2, QStringLiteral("BiosSettingFailLoadCurrentSettings")},
        {3, QStringLiteral("BiosSettingFailApplySettings")},
        {4, QStringLiteral("BiosSettingFailValidateSettings")},
        {101, QStringLiteral("BiosSettingInternalError")},
        {201, QStringLiteral("BiosWriteResultToBlobFailed")},
    };
    return ids;
}

// The numbers have gaps, such as 12 and 172; an exit code that falls into one gets the fallback id
// of ofConfigureExit().
const QHash<int, QString>& storageExitIds()
{
    static const QHash<int, QString> ids = {
        {1, QStringLiteral("LssStorageSettingFailLoadSettingsBlob")},
        {2, QStringLiteral("LssFailEstablishInitialState")},
        {3, QStringLiteral("LssFailEstablishReadControllerNode")},
        {4, QStringLiteral("LssMismatchConfigurationsNotSupportedEncryption")},
        {5, QStringLiteral("LssReinitializeControllerFailed")},
        {6, QStringLiteral("LssInternalError")},
        {7, QStringLiteral("LssMultipleLogicalDrives")},
        {8, QStringLiteral("LssMismatchGuid")},
        {9, QStringLiteral("LssMismatchConfigurationsNotSupported")},
        {10, QStringLiteral("LssLogicalDriveAddFailed")},
        {11, QStringLiteral("LssSetPriorityNoneFailed")},
        {13, QStringLiteral("LssInternalErrorDuringExecution")},
        {14, QStringLiteral("LssWriteResultToBlobFailed")},
        {15, QStringLiteral("LssMismatchConfigurationsNotSupportedVmtDrivetype")},
        {111, QStringLiteral("LssSetPriorityPrimaryFailed")},
        {170, QStringLiteral("LssNoLogicalDriveResent")},
        {171, QStringLiteral("LssQ880EMismatchGuid")},
        {173, QStringLiteral("LssUnableDeleteLogicalDrive")},
    };
    return ids;
}

// Keeps the first occurrence and the order of arrival. The search is linear, which is cheap for
// the fewer than a hundred ids gathered here.
void addOnce(QStringList& ids, const QString& id)
{
    if (!ids.contains(id))
        ids.append(id);
}

} // namespace

QString CMessageIds::ofResultCode(int code)
{
    // A code without an entry gives a null QString, so a caller can tell it from a known one with
    // isEmpty().
    return resultCodeIds().value(code);
}

// The flag picks the table before the code is looked up: exit code 5 is
// "LssReinitializeControllerFailed" for storage, but has no BIOS entry and so gives
// CONFIGURE_ID_INCORRECT_EXIT_CODE. Code 0 is in neither table and ends the same way, so success
// is not recognized here.
QString CMessageIds::ofConfigureExit(int exitCode, bool bios)
{
    return (bios ? biosExitIds() : storageExitIds()).value(exitCode, CONFIGURE_ID_INCORRECT_EXIT_CODE);
}

// Gathers the ids that the two lookups can return, plus the other CONFIGURE_ID constants, each
// once.
QStringList CMessageIds::all()
{
    QStringList ids;
    // Iterating a QHash yields its values, here the ids, in no defined order. A caller must
    // therefore not rely on positions in the list or on the order staying the same between runs.
    for (const QHash<int, QString>* table : {&resultCodeIds(), &biosExitIds(), &storageExitIds()})
        for (const QString& id : *table)
            addOnce(ids, id);
    // These ids stand in no table by number, so they have to be named one by one; a new constant
    // of this kind must be added by hand. CONFIGURE_ID_INCORRECT_EXIT_CODE belongs here because
    // ofConfigureExit() returns it for unknown codes.
    for (const QString& id :
         {CONFIGURE_ID_SUCCESS, CONFIGURE_ID_INVALID_SCRIPT, CONFIGURE_ID_BLOB_READ_FAILED,
          CONFIGURE_ID_SIGNATURE_FAILED, CONFIGURE_ID_UNABLE_TO_RUN, CONFIGURE_ID_INCORRECT_EXIT_CODE})
        addOnce(ids, id);
    return ids;
}
