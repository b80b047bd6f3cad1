// The task-status text of STATUS serversettings: N/A for an empty task
// state, and the request state as the appliance shows it on Lyn10 and later.
#include "cstatuscommandexecutor.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusTaskText, EmptyTaskStatesShowNotAvailableAndLyn10ShowsStagedAndInstallingAsPending)
{
    struct Case
    {
        QString bios, storage, state;
        bool lyn10;
        QString text;
    };
    const std::vector<Case> cases = {
        {"Activated", "Running", "Idle", true, "Bios:Activated; LocalStorage:Running; Deploy:Idle"},
        {"", "", "Installing", true, "Bios:N/A; LocalStorage:N/A; Deploy:Pending"},
        {"", "", "staged", true, "Bios:N/A; LocalStorage:N/A; Deploy:Pending"},
        {"", "", "Installing", false, "Bios:N/A; LocalStorage:N/A; Deploy:Installing"},
        {"Failed", "", "InstallFailed", true, "Bios:Failed; LocalStorage:N/A; Deploy:InstallFailed"},
        {"", "Done", "", true, "Bios:N/A; LocalStorage:Done; Deploy:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(CStatusCommandExecutor::taskStatusText(c.bios, c.storage, c.state, c.lyn10), c.text);
    }
}

} // namespace
