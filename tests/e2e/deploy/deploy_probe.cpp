// The deploy command for the end-to-end tests inside devhost/enter: the REST
// adapter and the namespace cache on the stand-in host's vsksim, a real
// reboot command, recording doubles for the stage, register and verify
// commands and for the settings backup, and the steps named on the command
// line, each printing one JSON line labelled with the step's name.
//
//   deploy_probe [OPTION...] STEP...
//   options:
//     --offline          the offline environment (also the adapters')
//     --service          the service flag
//     --reboot           rebootAfterDeploy (the DEPLOYREBOOT form)
//     --user U --password P   the management processor's account
//     --install DIR      the provider's registration files
//     --stage CODE[:STATE]    the stage double's result, and the request
//                        state it writes first (none: writes nothing)
//     --verify CODE      the verify double's result (33)
//     --register CODE    the register double's result (0)
//     --backup           puts a recording settings-backup maker in place
//     --fake-clock       waits take no time; the steps report them
//   steps:
//     register           registers the tool's provider and pages
//     seed TOOL          the tool's stage run on TOOL, its records into the
//                        system inventory as the stage run leaves them, and
//                        the request state "Staged"
//     deploy             execute()
//     post               postBXMExecute with the doubles
//     failed 0|1         setDeployFailed (1: debranded)
//     timeout 0|1        updateBXMTimeOut
//     boottime           setLastRebootTime
//   The deploy, post, failed and timeout lines also give the doubles' runs,
//   the backup file asked for and the waits.
#include "cinstallcommandexecutor.h"

#include "ccommandexecutor.h"
#include "chintent.h"
#include "constants.h"
#include "crebootcommandexecutor.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "csecurityutilitylinux.h"
#include "czkbxmadapter.h"
#include "fakeclock.h"
#include "global.h"
#include "probeadapter.h"
#include "probemain.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <memory>

namespace {

using probe::print;

const int kStageTimeoutMs = 600000;

// A command double: counts its runs and answers its code; the stage double
// writes a request state first when it was given one.
class Double : public CCommandExecutor
{
public:
    Double(CRISInterface& risInterface, int result, QString state = QString())
        : CCommandExecutor(false, false, &risInterface), result(result), state(state)
    {}
    int execute() override
    {
        ++runs;
        if (!state.isEmpty())
            setStatusAndMessageID(state, RC_COMMAND_SUCCESS, {}, false);
        return result;
    }
    int result;
    QString state;
    int runs = 0;
};

struct Options : ProbeAdapterOptions
{
    bool service = false;
    bool reboot = false;
    bool backup = false;
    bool fakeClock = false;
    QString stage = QStringLiteral("33");
    QString verify = QString::number(RC_COMMAND_SUCCESS);
    QString registerResult = QStringLiteral("0");
};

class Run : public probe::Steps
{
public:
    explicit Run(const Options& options)
        : m_options(options)
        , m_risAdapter(options.installDir(), options.offline, true)
        , m_risInterface(m_risAdapter, options.offline)
        , m_stage(new Double(m_risInterface, options.stage.section(':', 0, 0).toInt(), options.stage.section(':', 1)))
        , m_register(new Double(m_risInterface, options.registerResult.toInt()))
        , m_verify(new Double(m_risInterface, options.verify.toInt()))
        , m_reboot(new CRebootCommandExecutor(options.service, false, m_risInterface, false, false))
        , m_deploy(options.service, false, m_risInterface, m_risAdapter, m_stage, m_reboot, m_register, m_verify,
                   QSharedPointer<CSecurityUtility>(new CSecurityUtilityLinux()), options.reboot, options.offline)
    {
        options.useAccount(m_risAdapter);
        if (options.fakeClock)
            m_clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
        if (options.backup)
            CInstallCommandExecutor::setBackupCommandMaker(
                [this](bool, bool internal, QString fileName, CRISInterface& risInterface, bool inventory) {
                    m_backupFile = fileName;
                    m_backupFlags = QJsonArray{internal, inventory};
                    return QSharedPointer<CCommandExecutor>(new Double(risInterface, 0));
                });
    }
    ~Run() override { CInstallCommandExecutor::setBackupCommandMaker(nullptr); }

    void step(const QString& name, const QStringList& a) override
    {
        if (name == "register") {
            print(name, {{"result", m_risAdapter.initializeZKKRTNS(false)}});
        } else if (name == "seed") {
            seed(a[0]);
        } else if (name == "deploy") {
            report(name, m_deploy.execute());
        } else if (name == "post") {
            report(name, CInstallCommandExecutor::postBXMExecute(&m_deploy, m_risInterface, m_risAdapter,
                                                                 m_options.offline, m_options.service, m_options.reboot,
                                                                 m_register, m_reboot, m_verify));
        } else if (name == "failed") {
            report(name, CInstallCommandExecutor::setDeployFailed(&m_deploy, a[0] == "1"));
        } else if (name == "timeout") {
            report(name, CInstallCommandExecutor::updateBXMTimeOut(&m_deploy, a[0] == "1"));
        } else if (name == "boottime") {
            CInstallCommandExecutor::setLastRebootTime(m_risInterface);
            print(name, {});
        }
    }

private:
    void seed(const QString& tool)
    {
        CZKBXMAdapter adapter(tool, tool, m_risInterface, m_risAdapter, m_options.offline,
                              CZKBXMAdapter::isBXMDebranded(tool));
        QList<QSharedPointer<CHIntent>> components;
        bool self = false;
        QString selfFile;
        const int staged = adapter.stage(components, self, selfFile, kStageTimeoutMs);
        CRIZeredSystemInventoryNS inventory;
        m_risInterface.getRIZeredSystemInventoryNS(inventory);
        const int results = adapter.getInventoryResults(inventory);
        const int written = m_risInterface.setRIZeredSystemInventoryNS(inventory);
        const int state = m_deploy.setStatusAndMessageID(REQUEST_STATE_STAGED, RC_COMMAND_SUCCESS, {}, false);
        print("seed", {{"stage", staged}, {"inventory", results}, {"written", written}, {"state", state}});
    }

    void report(const QString& name, int result)
    {
        print(name, {{"result", result},
                     {"stage", m_stage.staticCast<Double>()->runs},
                     {"register", m_register.staticCast<Double>()->runs},
                     {"verify", m_verify.staticCast<Double>()->runs},
                     {"backup", m_backupFile},
                     {"backupFlags", m_backupFlags},
                     {"waits", probe::takeSleeps(m_clock.get())}});
    }

    Options m_options;
    CRISAdapter m_risAdapter;
    CRISInterface m_risInterface;
    QSharedPointer<CCommandExecutor> m_stage;
    QSharedPointer<CCommandExecutor> m_register;
    QSharedPointer<CCommandExecutor> m_verify;
    QSharedPointer<CCommandExecutor> m_reboot;
    CInstallCommandExecutor m_deploy;
    std::unique_ptr<FakeClock> m_clock;
    QString m_backupFile;
    QJsonArray m_backupFlags;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    probe::StepProbe deploy{
        "deploy_probe",
        "usage: deploy_probe [OPTION...] STEP...",
        options.parser()
            .flag("--service", options.service)
            .flag("--reboot", options.reboot)
            .flag("--backup", options.backup)
            .flag("--fake-clock", options.fakeClock)
            .value("--stage", options.stage)
            .value("--verify", options.verify)
            .value("--register", options.registerResult),
        probe::counts(
            {{"register", 0}, {"seed", 1}, {"deploy", 0}, {"post", 0}, {"failed", 1}, {"timeout", 1}, {"boottime", 0}}),
        [] {
            CGlobal::g_krtBinDir = QDir(QCoreApplication::applicationDirPath());
            CZKBXMAdapter::installLogGathering();
        },
        [&options] { return std::make_unique<Run>(options); }};
    return probe::runSteps(deploy);
}
