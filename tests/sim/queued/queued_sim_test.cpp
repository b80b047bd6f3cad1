// The queued-update walk's long waits against vsksim, on the process's
// virtual clock: another agent's entry polled every 30 s and given up after
// an hour, and a failed read during the wait. The activate command is a
// probe; the host's boot time comes from an esxcli double on PATH.
#include "cvskqueuedupdateexecutor.h"

#include "crisinterface.h"
#include "fakeclock.h"
#include "global.h"
#include "logcapture.h"
#include "ns_sim_fixture.h"
#include "probeexecutor.h"
#include "programdoubles.h"

#include <QVector>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace rest_sim;

const std::string kForeign = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/1/", "Command": "ApplyUpdate",
    "State": "InProgress", "UpdatableBy": ["Bmc"], "Filename": "bmc.zip"})";
const std::string kOwnWait = R"({"@odata.id": "/redfish/v1/UpdateService/UpdateTaskQueue/2/", "Command": "Wait",
    "State": "Pending", "UpdatableBy": ["RuntimeAgent"]})";

class QueuedSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        ASSERT_TRUE(bin_.isValid());
        // esxcli answers an uptime of two hours.
        ASSERT_TRUE(bin_.add(QStringLiteral("esxcli"), "echo 7200000000\n"));
        ASSERT_TRUE(bin_.quietProcessList());
        CGlobal::g_engineTmpDir = QDir(bin_.path());
    }

    // The walk over TASKS as the deploy graphs build it, with REQUESTOR and
    // STATE in the tool's pages.
    int walk(const std::vector<std::string>& tasks, bool rebootAfterDeploy, const std::string& requestor,
             const std::string& state)
    {
        if (!adapter_)
            adapter_ = registered();
        patchDocument(kRoot, R"({"OperationRequestor": ")" + requestor + R"("})");
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true, "RequestStatus": ")" + state + R"("})");
        seedQueue(tasks);
        iface_ = std::make_unique<CRISInterface>(*adapter_, false);
        iface_->syncFromRIS(true, true, true, true);
        iface_->checkUpdateMode();
        reboot_ = QSharedPointer<ProbeExecutor>::create();
        CVSKQueuedUpdateExecutor executor(false, true, *iface_, *adapter_,
                                          QSharedPointer<ProbeExecutor>::create(), reboot_, {}, rebootAfterDeploy,
                                          false, QString());
        return executor.execute();
    }
    std::string messageId() { return document(kSettings)["MessageID"].asString(); }

    ProgramDoubles bin_;
    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> iface_;
    QSharedPointer<ProbeExecutor> reboot_;
};

TEST_F(QueuedSim, AnotherAgentsEntryIsPolledEvery30SecondsAndGivenUpAfterAnHour)
{
    FakeClock clock;
    LogCapture log;
    EXPECT_EQ(walk({kForeign, kOwnWait}, false, "OS Administrator", "Idle"), RC_FAILURE);
    EXPECT_EQ(clock.sleeps, QVector<int>(120, 30000).toList());
    for (int minutes : {10, 20, 30, 40, 50, 60})
        EXPECT_EQ(log.count(QStringLiteral("Waited for the Vsk task queue for %1 minutes").arg(minutes)), 1)
            << minutes;
    EXPECT_EQ(log.count(QStringLiteral("Waited for the Vsk task queue for")), 6);
    EXPECT_TRUE(log.holds(QStringLiteral("Component bmc.zip not completed within one hour timeout period")));
    EXPECT_EQ(document(kQueue + "2/")["State"].asString(), "Pending") << "the walk stopped";
    EXPECT_EQ(messageId(), "VskQueuedUpdateCompleted");
}

TEST_F(QueuedSim, AFailedReadDuringTheWaitKeepsWaitingUntilTheEntryIsFinal)
{
    FakeClock clock;
    int polls = 0;
    clock.onSleep = [&](int) {
        if (++polls == 1)
            failNext("GET", kQueue + "1/", 500);
        if (polls == 3)
            patchDocument(kQueue + "1/", R"({"State": "Exception", "Result": {"MessageId": "UpdateFailed"}})");
    };
    EXPECT_EQ(walk({kForeign, kOwnWait}, false, "OS Administrator", "Idle"), RC_SUCCESS);
    EXPECT_EQ(clock.sleeps, QVector<int>(3, 30000).toList());
    // The failure counts: the wait's own entry is still carried out, and the
    // outcome is the completed one.
    EXPECT_EQ(document(kQueue + "2/")["State"].asString(), "Complete");
    EXPECT_EQ(messageId(), "VskQueuedUpdateCompleted");
}

} // namespace
