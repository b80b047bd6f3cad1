// The configure command's stage run against vsksim, the appliance's task
// settings naming the floppy image, on a virtual clock: the inserts when the
// virtual media stays busy.
#include "ns_sim_fixture.h"

#include "cconfigurecommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "fakeclock.h"
#include "qtprint.h"

using namespace rest_sim;

namespace {

const std::string kFloppy = "/redfish/v1/Managers/1/VirtualMedia/1/";

class ConfigureSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        seedAppliance(R"({"InstallType": "Baseline", "InstallState": {"State": "Pending"}})",
                      R"({"TaskSettings": [{"Properties": {"BaselineSettings": {"Type": "BIOS",
                          "ProgramName": "/tmp/biosActuatorZIP", "Order": 1, "SourceUri": "http://media.example/cfg.img"},
                          "TaskResults": {"TaskState": "Pending"}}}]})");
        ris_ = std::make_unique<CRISInterface>(*adapter_, true);
    }

    QList<QSharedPointer<CHIntent>> stageParameter()
    {
        QSharedPointer<CHIntent> stage(new CHIntent());
        stage->amm(PARAMETER_NAME_TAG, QStringLiteral("stage"));
        stage->amm(PARAMETER_VALUE_TAG, QString());
        return {stage};
    }

    std::unique_ptr<CRISAdapter> adapter_;
    std::unique_ptr<CRISInterface> ris_;
};

} // namespace

TEST_F(ConfigureSim, ThreeBusyAnswersToTheFloppyInsertWaitTwiceAMinuteAndFailTheStageRun)
{
    FakeClock clock;
    failNext("PATCH", kFloppy, 400,
             R"("body": "{\"error\":{\"message\":\"Maximum number of connections are already established\"}}")", 3);
    const int64_t mark = lastRequest();
    CConfigureCommandExecutor configure(false, true, stageParameter(), *ris_, *adapter_, true, true);
    EXPECT_EQ(configure.execute(), 1);
    EXPECT_EQ(bodiesSince(mark, "PATCH", kFloppy).size(), 3u) << "three inserts";
    EXPECT_EQ(clock.sleeps, (QList<int>{60000, 60000}));
    EXPECT_FALSE(document(kFloppy)["Inserted"].asBool());
}
