// The update task queue's words as numbers and back: any letter case, the
// table's order, 0 for a word that is none of them.
#include "cvskupdatetask.h"

#include "qtprint.h"

#include <gtest/gtest.h>

TEST(TaskQueueWords, AreNumberedInTheirOrderWithoutRegardToCase)
{
    struct Case
    {
        QString text;
        int state;
        int activates;
        int criticality;
    };
    // clang-format off
    const Case cases[] = {
        {"Pending", 1, 0, 0},         {"INPROGRESS", 2, 0, 0},       {"complete", 3, 0, 0},
        {"Expired", 4, 0, 0},         {"exception", 5, 0, 0},        {"Immediately", 0, 1, 0},
        {"afterreboot", 0, 2, 0},     {"AfterDeviceReset", 0, 3, 0}, {"AFTERHARDPOWERCYCLE", 0, 4, 0},
        {"optional", 0, 0, 1},        {"Recommended", 0, 0, 2},      {"Critical", 0, 0, 3},
        {"Pending ", 0, 0, 0},        {"", 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(CVSKUpdateTask::getaTaskStateFromString(c.text), c.state) << c.text.toStdString();
        EXPECT_EQ(CVSKUpdateTask::geteActivateFromString(c.text), c.activates) << c.text.toStdString();
        EXPECT_EQ(CVSKUpdateTask::getCriticalityFromString(c.text), c.criticality) << c.text.toStdString();
    }
    const QStringList words{"Unknown", "Pending", "InProgress", "Complete", "Expired", "Exception", "Unknown"};
    for (int state = 0; state < words.size(); ++state)
        EXPECT_EQ(CVSKUpdateTask::getStringFromTaskState(static_cast<eTaskState>(state)), words.at(state)) << state;
}
