/*
 * Keeps a second copy of the table from return code numbers to message ids and compares
 * convertRetCodeToMessageID with it, code by code. A separate test fixes the numbers of chosen
 * RetCode names. A new, removed or renamed id therefore has to be entered in the table here as
 * well, and the expected size changed when the number of entries does.
 */
#include "retcode.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// clang-format off
const std::map<int, const char*> kMessageIds = {
    {16, "StateChangedInServerSettings"}, {33, "Success"}, {34, "ClearStagingFailed"},
    {35, "InvalidBaselineUri"}, {36, "InsufficientDiskSpace"}, {37, "VirtualMediaMountingFailed"},
    {38, "VirtualMediaBusy"}, {40, "BaselineUriIsNotAnQLB"}, {41, "FileCopyError"},
    {42, "ZKBXMExecutionError"}, {43, "ZKBXMInventoryFailed"}, {44, "ZKBXMDeploymentFailed"},
    {45, "ZKBXMVersionMismatch"}, {46, "BxmRunningInstanceFound"},
    {47, "StagingDirectoryValidationFailed"}, {48, "StagingDirectoryCreationFailed"},
    {49, "StagingTimeOutOccurred"}, {50, "RebootError"}, {51, "RecoveryStageFailed"},
    {52, "RecoveryDeployFailed"}, {53, "UnknownDataInZKServerSettings"}, {58, "ScheduleMissed"},
    {59, "UnsupportedModeForSchedule"}, {60, "InvalidScheduleTime"}, {61, "StagedInOnDemandMode"},
    {62, "StagedInAutoMode"}, {63, "DeployedInOnDemandMode"}, {64, "DeployedInAutoMode"},
    {65, "RetryStageAtScheduleTime"}, {67, "BXMSecurityVerficationFailed"},
    {68, "ActivationFailed"}, {69, "ActivationFailedDueToMissingFiles"},
    {70, "BXMDebrandedVersion"}, {71, "BXMPreviousVersion"},
    {72, "InstallFailedDueToMissingFiles"}, {73, "CompSecurityVerficationFailed"},
    {76, "VskQueuedUpdatePending"}, {77, "VskQueuedUpdateRebootRequired"},
    {78, "VskQueuedUpdateInProgress"}, {79, "VskQueuedUpdateCompleted"},
    {80, "LegacyAndVskQueuedUpdatesRequested"}, {81, "VskQueuedUpdateDisabled"},
    {82, "VskQueuedUpdateFailed"},
    {91, "BXMExecutionError"}, {92, "BXMInventoryFailed"}, {93, "BXMDeploymentFailed"},
    {94, "StagedInOnDemandVskQueuedMode"}, {95, "StagedInAutoVskQueuedMode"},
    {96, "DeployedInOnDemandVskQueuedMode"}, {97, "DeployedInAutoVskQueuedMode"},
    {98, "BXMVersionMismatchInHighSecurityMode"}, {100, "FailedDependencyComponent"},
    {101, "SystemNotInMaintenanceMode"}, {102, "RebootCouldNotBeHonored"},
};
// clang-format on

// Every code from well below to well above the table: listed codes give their
// id, all others (0 and 1 included) the empty text.
TEST(RetCode, MessageIdTableIsCompleteAndExact)
{
    // A map silently drops a second entry with the same key, so a number typed twice above would
    // show here as 53.
    EXPECT_EQ(kMessageIds.size(), 54u);
    // The table runs from 16 to 102. The loop goes past both ends and also through the gaps, such
    // as 39, 66 and 83 to 90, so an id that turns up for an unlisted code is noticed.
    for (int code = -3; code <= 120; ++code) {
        const auto it = kMessageIds.find(code);
        // The cast allows numbers that have no name in the enum to be tried as well.
        const QString id = convertRetCodeToMessageID(static_cast<RetCode>(code));
        if (it == kMessageIds.end())
            EXPECT_TRUE(id.isEmpty()) << code;
        else
            EXPECT_EQ(id.toStdString(), it->second) << code;
    }
}

// The loop above works with bare numbers and would not notice a name moving to another value. Most
// of the names here (0, 1, 66, 74, 75, 86 and 99) have no message id either, so this is the only
// check on them in these tests; 33, 79 and 102 are in the table too.
TEST(RetCode, NumbersAreFixed)
{
    EXPECT_EQ(RC_SUCCESS, 0);
    EXPECT_EQ(RC_FAILURE, 1);
    EXPECT_EQ(RC_COMMAND_SUCCESS, 33);
    EXPECT_EQ(RC_HTTP_NOT_FOUND, 66);
    EXPECT_EQ(RC_QUEUED_UPDATE_QUEUE_EMPTY, 74);
    EXPECT_EQ(RC_QUEUED_UPDATE_NOT_APPLICABLE, 75);
    EXPECT_EQ(RC_QUEUED_UPDATE_COMPLETED, 79);
    EXPECT_EQ(RC_QUEUE_ENTRY_APPLY_FAILED, 86);
    EXPECT_EQ(RC_REST_TOOL_RETURNED_75, 99);
    EXPECT_EQ(RC_REBOOT_COULD_NOT_BE_HONORED, 102);
}

} // namespace
