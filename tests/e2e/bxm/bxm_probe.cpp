// The update-manager tool adapter as the stage, deploy and verify commands
// use it, for the end-to-end tests inside devhost/enter: the REST adapter and
// the namespace interface on the stand-in host's vsksim, one tool adapter on a
// staging folder, and the steps named on the command line. Each step prints
// one JSON line labelled with the step's name.
//
//   bxm_probe [OPTION...] STEP...
//     --tool DIR          the staging folder that holds the tool (required)
//     --source DIR        the folder of the packages (default: the tool's)
//     --lyn10 0|1         the server's generation is Lyn10 or later (default 1)
//     --offline           the offline environment
//     --user U --password P   the management processor's credentials
//     --install DIR       the executable's folder as the REST adapter knows it
//                         (its ../schemas holds the registration files;
//                         default: the probe's own)
//     --tmpdir DIR        the work directory CGlobal::g_tmpDir instead
//     --fake-clock        waits take no time; the log steps report them
//   Steps:
//     register            registers the tool's provider and pages
//     debranded           isBXMDebranded of the tool folder
//     version             checkZKBXMVersion: result, version text
//     highsecurity        checkZKBXMVersionForHighSecurityMode
//     files               compareZKBXMFiles: whether a file is missing
//     qlb DIR             isQLBValid and getBPXMLFile of DIR
//     qlbversion          readQLBVersion
//     cache DIR           removeDbCacheFiles of DIR
//     details             the install-details report's path, and its removal
//     tpm                 updateTPMFlag on an empty list and text
//     args OPERATION      getCommandArgList for an input file in the tool folder
//     install             the deploy run
//     running             CGlobal::checkForRunningZKBXMInstance
//   The report steps share one system-inventory record, empty at the start,
//   and the needs-install records of the last stage step:
//     stage               the stage run and its report: result, the records
//                         (a list that held one record "untouched" before),
//                         the self-package flag and file
//     verify              the verify run: result
//     inventory           getInventoryResults into the record: result, record
//     deployresults       updateDeployResults into the record: result, record
//     activation 0|1      updateActivationResults (markAll): result, record
//     mapping             writeComponentMappingToXML of the staged records
//     deployrecord        getDeploymentResults: result, the deploy-results record
//     session             the external REST tool's session
//     gather PREFIX PREFER MOVE TOOLDIR KRTLOGS DEBUGLOGDIR
//                         CZKBXMAdapter::gatherLogs (flags 0 or 1)
//     upload STAGING OPERATION   CRISInterface::gatherOfflineLogs
//     chunks COUNT STAGING ARCHIVE   CRISInterface::writeGatherlogsToBlob
// The log gathering is installed for the upload as the application does it.
#include "czkbxmadapter.h"

#include "chintent.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizereddeployresultns.h"
#include "crizeredsysteminventoryns.h"
#include "fakeclock.h"
#include "global.h"
#include "probeadapter.h"
#include "probemain.h"
#include "proberecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace {

using probe::json;
using probe::print;

struct Options : ProbeAdapterOptions
{
    QString tool;
    QString source;
    QString lyn10 = QStringLiteral("1");
    QString tmpDir;
    bool fakeClock = false;
};

const int kStageTimeoutMs = 600000;

// The objects of one command run.
class Run : public probe::Steps
{
public:
    explicit Run(const Options& options)
        : m_options(options), m_risAdapter(options.installDir(), options.offline, options.lyn10 == QLatin1String("1"))
    {
        options.useAccount(m_risAdapter);
        m_risInterface.reset(new CRISInterface(m_risAdapter, options.offline));
        if (options.fakeClock)
            m_clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    }

    CZKBXMAdapter& adapter()
    {
        if (!m_adapter)
            m_adapter.reset(new CZKBXMAdapter(
                m_options.tool, m_options.source.isEmpty() ? m_options.tool : m_options.source, *m_risInterface,
                m_risAdapter, m_options.offline, CZKBXMAdapter::isBXMDebranded(m_options.tool)));
        return *m_adapter;
    }

    void step(const QString& name, const QStringList& a) override
    {
        if (name == QLatin1String("register")) {
            print(name, {{"result", m_risAdapter.initializeZKKRTNS(false)}});
        } else if (name == QLatin1String("debranded")) {
            print(name, {{"debranded", CZKBXMAdapter::isBXMDebranded(m_options.tool)}});
        } else if (name == QLatin1String("version")) {
            const int result = adapter().checkZKBXMVersion();
            print(name, {{"result", result}, {"version", adapter().zkbxmVersion()}});
        } else if (name == QLatin1String("highsecurity")) {
            print(name, {{"fits", adapter().checkZKBXMVersionForHighSecurityMode()}});
        } else if (name == QLatin1String("files")) {
            print(name, {{"missing", adapter().compareZKBXMFiles()}});
        } else if (name == QLatin1String("qlb")) {
            QString file;
            const bool found = adapter().getBPXMLFile(a[0], file);
            print(name, {{"result", adapter().isQLBValid(a[0])}, {"found", found}, {"file", file}});
        } else if (name == QLatin1String("qlbversion")) {
            QString version;
            const int result = adapter().readQLBVersion(version);
            print(name, {{"result", result}, {"version", version}});
        } else if (name == QLatin1String("cache")) {
            print(name, {{"result", adapter().removeDbCacheFiles(a[0])}});
        } else if (name == QLatin1String("details")) {
            const bool debranded = CZKBXMAdapter::isBXMDebranded(m_options.tool);
            print(name, {{"path", CZKBXMAdapter::getPathToInstallDetailsXML(debranded)},
                         {"result", CZKBXMAdapter::removeInstallDetailsXML(debranded)}});
        } else if (name == QLatin1String("tpm")) {
            QStringList arguments;
            QString text;
            adapter().updateTPMFlag(arguments, text);
            print(name, {{"arguments", QJsonArray::fromStringList(arguments)}, {"text", text}});
        } else if (name == QLatin1String("args")) {
            QStringList arguments;
            adapter().getCommandArgList(arguments, m_options.tool + QStringLiteral("/input.txt"), a[0]);
            print(name, {{"arguments", QJsonArray::fromStringList(arguments)}});
        } else if (name == QLatin1String("install")) {
            print(name, {{"result", adapter().install()}});
        } else if (name == QLatin1String("running")) {
            print(name, {{"running", CGlobal::checkForRunningZKBXMInstance()}});
        } else if (name == QLatin1String("session")) {
            print(name, {{"failed", m_risAdapter.zkrestPostSessions()}});
        } else {
            logStep(name, a);
        }
    }

private:
    void logStep(const QString& name, const QStringList& a)
    {
        if (name == QLatin1String("gather")) {
            const auto flag = [&a](int index) { return a[index] == QLatin1String("1"); };
            QString archive = QStringLiteral("unset");
            const bool result = CZKBXMAdapter::gatherLogs(a[0], flag(1), flag(2), a[3], archive, flag(4), flag(5));
            print(name, {{"result", result}, {"archive", archive}});
        } else if (name == QLatin1String("upload")) {
            const int result = m_risInterface->gatherOfflineLogs(a[0], a[1]);
            print(name, {{"result", result}, {"waits", probe::takeSleeps(m_clock.get())}});
        } else if (name == QLatin1String("chunks")) {
            const int result = m_risInterface->writeGatherlogsToBlob(a[0].toInt(), a[1], a[2]);
            print(name, {{"result", result}, {"waits", probe::takeSleeps(m_clock.get())}});
        } else {
            reportStep(name, a);
        }
    }

    void reportStep(const QString& name, const QStringList& a)
    {
        if (name == QLatin1String("stage")) {
            QSharedPointer<CHIntent> untouched(new CHIntent(QStringLiteral("untouched")));
            untouched->amm(QStringLiteral("untouched"), true);
            m_staged = {untouched};
            bool selfPackage = false;
            QString selfPackageFile;
            const int result = adapter().stage(m_staged, selfPackage, selfPackageFile, kStageTimeoutMs);
            print(name, {{"result", result},
                         {"components", json(m_staged)},
                         {"self", selfPackage},
                         {"selfFile", selfPackageFile}});
        } else if (name == QLatin1String("verify")) {
            print(name, {{"result", adapter().verify()}});
        } else if (name == QLatin1String("inventory")) {
            const int result = adapter().getInventoryResults(m_inventory);
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("deployresults")) {
            const int result = adapter().updateDeployResults(m_inventory);
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("activation")) {
            const int result = adapter().updateActivationResults(m_inventory, a[0] == QLatin1String("1"));
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("mapping")) {
            print(name, {{"written", adapter().writeComponentMappingToXML(m_staged)}});
        } else if (name == QLatin1String("deployrecord")) {
            CRIZeredDeployResultNS record;
            const int result = adapter().getDeploymentResults(record);
            print(name, {{"result", result}, {"record", json(record)}});
        }
    }

    Options m_options;
    CRISAdapter m_risAdapter;
    std::unique_ptr<CRISInterface> m_risInterface;
    std::unique_ptr<CZKBXMAdapter> m_adapter;
    CRIZeredSystemInventoryNS m_inventory;
    QList<QSharedPointer<CHIntent>> m_staged;
    std::unique_ptr<FakeClock> m_clock;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    probe::StepProbe bxm{
        "bxm_probe",
        "usage: bxm_probe --tool DIR [--source DIR] [--lyn10 0|1] [--offline] [--user U --password P] [--install DIR] [--tmpdir DIR] [--fake-clock] STEP...",
        options.parser()
            .flag("--fake-clock", options.fakeClock)
            .required("--tool", options.tool)
            .value("--source", options.source)
            .value("--lyn10", options.lyn10)
            .value("--tmpdir", options.tmpDir),
        probe::counts({{"register", 0},      {"debranded", 0},  {"version", 0}, {"highsecurity", 0}, {"files", 0},
                       {"qlb", 1},           {"qlbversion", 0}, {"cache", 1},   {"details", 0},      {"tpm", 0},
                       {"args", 1},          {"install", 0},    {"running", 0}, {"session", 0},      {"gather", 6},
                       {"upload", 2},        {"chunks", 3},     {"stage", 0},   {"verify", 0},       {"inventory", 0},
                       {"deployresults", 0}, {"activation", 1}, {"mapping", 0}, {"deployrecord", 0}}),
        // As the application starts; the crypto library bound after these encrypts the input file.
        [&options] {
            if (!options.tmpDir.isEmpty())
                CGlobal::g_tmpDir = QDir(options.tmpDir);
            CZKBXMAdapter::installLogGathering();
        },
        [&options] { return std::make_unique<Run>(options); }};
    return probe::runSteps(bxm);
}
