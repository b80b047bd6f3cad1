// The stage command's operations as the staging flow calls them, for the
// end-to-end tests inside devhost/enter: the REST adapter and the namespace
// cache on the stand-in host's vsksim, one stage executor (with an execute()
// of the probe's own: the flow is not under test), and the steps named on the
// command line, each printing one JSON line labelled with the step's name.
// The component records of the last download, stage or components step are
// what the later steps work on.
//
//   stage_probe [--offline] [--user U --password P] [--install DIR] STEP...
//     register                      registers the tool's provider and pages
//     allowed                       isCommandAllowed
//     schedule N                    the cache's schedule state becomes N
//     status STATE CODE FLAG [failed]   updateRequestStatus (message "done")
//     freetool SOURCE TARGET        checkFreeSpaceZkbxm with the edition's space list
//     freecomp SOURCE TARGET NAMES  checkFreeSpaceComp, NAMES comma-separated
//     required SOURCE TARGET        copyRequiredFiles with the edition's lists
//     remaining SOURCE TARGET       copyRemainingFiles with the common files
//     verify DIR                    the tool's signature check of a staging folder
//     discover DB PACKAGES          getSelfDiscoveryComponentList (the list is kept)
//     download SOURCE TARGET DIRECT UNBRANDED   downloadComponents (0 or 1 flags)
//     stage TOOL SOURCE             the tool's stage run and its report
//     components FILE[:NAME],...    the records, as a report would give them
//     applicable STAGING PACKAGES   copyApplicableComponents
//     remove STAGING                removeInApplicableComponents
//     selfupdate DIR FILE           isSelfUpdateAllowed
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "chintent.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "csecurityutilitylinux.h"
#include "czkbxmadapter.h"
#include "probeadapter.h"
#include "probemain.h"
#include "proberecords.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace {

using probe::json;
using probe::print;

const int kStageTimeoutMs = 600000;

class ProbeStage : public CStageCommandExecutor
{
public:
    using CStageCommandExecutor::CStageCommandExecutor;
    int execute() override { return 0; }
};

using Options = ProbeAdapterOptions;

// The arguments each step takes; -1 for an unknown step. The status step
// takes an optional fourth word.
int argumentsOf(const QString& step, const QStringList& args, int at)
{
    static const QMap<QString, int> counts = {{"register", 0},   {"allowed", 0},    {"schedule", 1}, {"status", 3},
                                              {"freetool", 2},   {"freecomp", 3},   {"required", 2}, {"remaining", 2},
                                              {"verify", 1},     {"discover", 2},   {"download", 4}, {"stage", 2},
                                              {"components", 1}, {"applicable", 2}, {"remove", 1},   {"selfupdate", 2}};
    if (step == "status" && args.value(at + 3) == "failed")
        return 4;
    return counts.value(step, -1);
}

class Run : public probe::Steps
{
public:
    explicit Run(const Options& options)
        : m_options(options)
        , m_risAdapter(options.installDir(), options.offline, true)
        , m_risInterface(m_risAdapter, options.offline)
        , m_stage(false, false, m_risAdapter, m_risInterface, QSharedPointer<CCommandExecutor>(),
                  QSharedPointer<CSecurityUtility>(new CSecurityUtilityLinux()), options.offline, false)
    {
        options.useAccount(m_risAdapter);
    }

    void step(const QString& name, const QStringList& a) override
    {
        if (name == "register") {
            print(name, {{"result", m_risAdapter.initializeZKKRTNS(false)}});
        } else if (name == "allowed") {
            print(name, {{"allowed", m_stage.isCommandAllowed()}});
        } else if (name == "schedule") {
            m_risInterface.setScheduleState(a[0].toInt());
            print(name, {{"request", m_risInterface.isScheduleRequest()}});
        } else if (name == "status") {
            m_stage.setFailedDependency(a.value(3) == "failed");
            print(name, {{"result", m_stage.updateRequestStatus(a[0], "done", RetCode(a[1].toInt()), a[2] == "1")}});
        } else if (name == "freetool") {
            const bool debranded = CZKBXMAdapter::isBXMDebranded(a[0]);
            print(name, {{"fits",
                          m_stage.checkFreeSpaceZkbxm(a[0], CStageCommandExecutor::toolSpaceFiles(debranded), a[1])}});
        } else if (name == "freecomp") {
            print(name, {{"fits", m_stage.checkFreeSpaceComp(a[0], a[2].split(','), a[1])}});
        } else if (name == "required") {
            const bool debranded = CZKBXMAdapter::isBXMDebranded(a[0]);
            print(name, {{"result", m_stage.copyRequiredFiles(a[0], a[1], debranded,
                                                              CStageCommandExecutor::requiredToolFiles(debranded),
                                                              CStageCommandExecutor::restToolFiles(debranded))}});
        } else if (name == "remaining") {
            print(name, {{"result", m_stage.copyRemainingFiles(a[0], a[1], CZKBXMAdapter::isBXMDebranded(a[0]),
                                                               CStageCommandExecutor::commonToolFiles())}});
        } else if (name == "verify") {
            print(name, {{"result", CSecurityUtilityLinux().verifyZKBXMFiles(a[0])}});
        } else if (name == "discover") {
            m_list.clear();
            const int result = m_stage.getSelfDiscoveryComponentList(m_list, a[0], a[1]);
            print(name, {{"result", result}, {"list", QJsonArray::fromStringList(m_list)}});
        } else if (name == "download") {
            m_components.clear();
            bool nothing = false;
            const int result =
                m_stage.downloadComponents(a[0], a[1], m_components, m_list, a[2] == "1", a[3] == "1", nothing);
            print(name, {{"result", result}, {"nothing", nothing}, {"components", json(m_components)}});
        } else {
            componentStep(name, a);
        }
    }

private:
    void componentStep(const QString& name, const QStringList& a)
    {
        if (name == "stage") {
            CZKBXMAdapter adapter(a[0], a[1], m_risInterface, m_risAdapter, m_options.offline,
                                  CZKBXMAdapter::isBXMDebranded(a[0]));
            m_components.clear();
            bool self = false;
            const int result = adapter.stage(m_components, self, m_selfFile, kStageTimeoutMs);
            print(name,
                  {{"result", result}, {"components", json(m_components)}, {"self", self}, {"selfFile", m_selfFile}});
        } else if (name == "components") {
            m_components.clear();
            for (const QString& item : a[0].split(',')) {
                QSharedPointer<CHIntent> record(new CHIntent(QStringLiteral("component")));
                record->amm(COMPONENT_FILENAME_TAG, item.section(':', 0, 0));
                record->amm(COMPONENT_NAME_TAG, item.section(':', 1));
                m_components.append(record);
            }
            print(name, {{"components", json(m_components)}});
        } else if (name == "applicable") {
            print(name, {{"result", m_stage.copyApplicableComponents(m_components, a[0], a[1], m_selfFile)}});
        } else if (name == "remove") {
            print(name, {{"failed", m_stage.removeInApplicableComponents(a[0], m_components)}});
        } else if (name == "selfupdate") {
            bool program = false;
            const bool allowed = m_stage.isSelfUpdateAllowed(a[0], a[1], program);
            print(name, {{"allowed", allowed}, {"program", program}});
        }
    }

    Options m_options;
    CRISAdapter m_risAdapter;
    CRISInterface m_risInterface;
    ProbeStage m_stage;
    QStringList m_list;
    QList<QSharedPointer<CHIntent>> m_components;
    QString m_selfFile;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    probe::StepProbe stage{"stage_probe",
                           "usage: stage_probe [--offline] [--user U --password P] [--install DIR] STEP...",
                           options.parser(),
                           argumentsOf,
                           {},
                           [&options] { return std::make_unique<Run>(options); }};
    return probe::runSteps(stage);
}
