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
#include "probeprint.h"
#include "proberecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

using probe::print;
using probe::json;

struct Options {
    QString tool;
    QString source;
    bool lyn10 = true;
    bool offline = false;
    QString user;
    QString password;
    QString install;
    QString tmpDir;
    bool fakeClock = false;
};

const int kStageTimeoutMs = 600000;

// The objects of one command run.
class Run
{
public:
    explicit Run(const Options& options)
        : m_options(options),
          m_risAdapter(options.install.isEmpty() ? QCoreApplication::applicationDirPath() : options.install,
                       options.offline, options.lyn10)
    {
        if (!options.user.isEmpty())
            m_risAdapter.setVskCredentials(options.user, options.password);
        m_risInterface.reset(new CRISInterface(m_risAdapter, options.offline));
        if (options.fakeClock)
            m_clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
    }

    CZKBXMAdapter& adapter()
    {
        if (!m_adapter)
            m_adapter.reset(new CZKBXMAdapter(m_options.tool,
                                              m_options.source.isEmpty() ? m_options.tool : m_options.source,
                                              *m_risInterface, m_risAdapter, m_options.offline,
                                              CZKBXMAdapter::isBXMDebranded(m_options.tool)));
        return *m_adapter;
    }

    // One step from the arguments at at; false for an unknown step.
    bool step(const QStringList& args, int& at)
    {
        const QString name = args.value(at++);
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
        } else if (name == QLatin1String("qlb") && at < args.size()) {
            const QString dir = args.value(at++);
            QString file;
            const bool found = adapter().getBPXMLFile(dir, file);
            print(name, {{"result", adapter().isQLBValid(dir)}, {"found", found}, {"file", file}});
        } else if (name == QLatin1String("qlbversion")) {
            QString version;
            const int result = adapter().readQLBVersion(version);
            print(name, {{"result", result}, {"version", version}});
        } else if (name == QLatin1String("cache") && at < args.size()) {
            print(name, {{"result", adapter().removeDbCacheFiles(args.value(at++))}});
        } else if (name == QLatin1String("details")) {
            const bool debranded = CZKBXMAdapter::isBXMDebranded(m_options.tool);
            print(name, {{"path", CZKBXMAdapter::getPathToInstallDetailsXML(debranded)},
                         {"result", CZKBXMAdapter::removeInstallDetailsXML(debranded)}});
        } else if (name == QLatin1String("tpm")) {
            QStringList arguments;
            QString text;
            adapter().updateTPMFlag(arguments, text);
            print(name, {{"arguments", QJsonArray::fromStringList(arguments)}, {"text", text}});
        } else if (name == QLatin1String("args") && at < args.size()) {
            QStringList arguments;
            adapter().getCommandArgList(arguments, m_options.tool + QStringLiteral("/input.txt"), args.value(at++));
            print(name, {{"arguments", QJsonArray::fromStringList(arguments)}});
        } else if (name == QLatin1String("install")) {
            print(name, {{"result", adapter().install()}});
        } else if (name == QLatin1String("running")) {
            print(name, {{"running", CGlobal::checkForRunningZKBXMInstance()}});
        } else if (name == QLatin1String("session")) {
            print(name, {{"failed", m_risAdapter.zkrestPostSessions()}});
        } else if (name == QLatin1String("gather") && at + 6 <= args.size()) {
            const auto flag = [&args](int index) { return args.value(index) == QLatin1String("1"); };
            QString archive = QStringLiteral("unset");
            const bool result = CZKBXMAdapter::gatherLogs(args.value(at), flag(at + 1), flag(at + 2),
                                                          args.value(at + 3), archive, flag(at + 4), flag(at + 5));
            at += 6;
            print(name, {{"result", result}, {"archive", archive}});
        } else if (name == QLatin1String("upload") && at + 2 <= args.size()) {
            const int result = m_risInterface->gatherOfflineLogs(args.value(at), args.value(at + 1));
            at += 2;
            print(name, {{"result", result}, {"waits", takeWaits()}});
        } else if (name == QLatin1String("chunks") && at + 3 <= args.size()) {
            const int result = m_risInterface->writeGatherlogsToBlob(args.value(at).toInt(), args.value(at + 1),
                                                                     args.value(at + 2));
            at += 3;
            print(name, {{"result", result}, {"waits", takeWaits()}});
        } else if (!reportStep(name, args, at)) {
            return false;
        }
        return true;
    }

    bool reportStep(const QString& name, const QStringList& args, int& at)
    {
        if (name == QLatin1String("stage")) {
            QSharedPointer<CHIntent> untouched(new CHIntent(QStringLiteral("untouched")));
            untouched->amm(QStringLiteral("untouched"), true);
            m_staged = {untouched};
            bool selfPackage = false;
            QString selfPackageFile;
            const int result = adapter().stage(m_staged, selfPackage, selfPackageFile, kStageTimeoutMs);
            print(name, {{"result", result}, {"components", json(m_staged)}, {"self", selfPackage},
                         {"selfFile", selfPackageFile}});
        } else if (name == QLatin1String("verify")) {
            print(name, {{"result", adapter().verify()}});
        } else if (name == QLatin1String("inventory")) {
            const int result = adapter().getInventoryResults(m_inventory);
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("deployresults")) {
            const int result = adapter().updateDeployResults(m_inventory);
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("activation") && at < args.size()) {
            const int result = adapter().updateActivationResults(m_inventory, args.value(at++) == QLatin1String("1"));
            print(name, {{"result", result}, {"inventory", json(m_inventory)}});
        } else if (name == QLatin1String("mapping")) {
            print(name, {{"written", adapter().writeComponentMappingToXML(m_staged)}});
        } else if (name == QLatin1String("deployrecord")) {
            CRIZeredDeployResultNS record;
            const int result = adapter().getDeploymentResults(record);
            print(name, {{"result", result}, {"record", json(record)}});
        } else {
            return false;
        }
        return true;
    }

private:
    // The fake clock's waits since the last call.
    QJsonArray takeWaits()
    {
        QJsonArray waits;
        if (m_clock) {
            for (int ms : m_clock->sleeps)
                waits.append(ms);
            m_clock->sleeps.clear();
        }
        return waits;
    }

    Options m_options;
    CRISAdapter m_risAdapter;
    std::unique_ptr<CRISInterface> m_risInterface;
    std::unique_ptr<CZKBXMAdapter> m_adapter;
    CRIZeredSystemInventoryNS m_inventory;
    QList<QSharedPointer<CHIntent>> m_staged;
    std::unique_ptr<FakeClock> m_clock;
};

bool parseOptions(const QStringList& args, int& at, Options& options)
{
    while (at < args.size() && args.at(at).startsWith(QLatin1String("--"))) {
        const QString option = args.at(at++);
        if (option == QLatin1String("--offline")) {
            options.offline = true;
            continue;
        }
        if (option == QLatin1String("--fake-clock")) {
            options.fakeClock = true;
            continue;
        }
        if (at >= args.size())
            return false;
        const QString value = args.at(at++);
        if (option == QLatin1String("--tool"))
            options.tool = value;
        else if (option == QLatin1String("--source"))
            options.source = value;
        else if (option == QLatin1String("--lyn10"))
            options.lyn10 = value == QLatin1String("1");
        else if (option == QLatin1String("--user"))
            options.user = value;
        else if (option == QLatin1String("--password"))
            options.password = value;
        else if (option == QLatin1String("--install"))
            options.install = value;
        else if (option == QLatin1String("--tmpdir"))
            options.tmpDir = value;
        else
            return false;
    }
    return !options.tool.isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int at = 1;
    Options options;
    if (!parseOptions(args, at, options))
        return probe::usage("bxm_probe", "usage: bxm_probe --tool DIR [--source DIR] [--lyn10 0|1] [--offline] [--user U --password P] [--install DIR] [--tmpdir DIR] [--fake-clock] STEP...");
    CGlobal::setAppSettings(QStringLiteral("krt"));
    if (!options.tmpDir.isEmpty())
        CGlobal::g_tmpDir = QDir(options.tmpDir);
    CZKBXMAdapter::installLogGathering();
    // As the application binds it at start: the input file is encrypted with it.
    if (CGlobal::setupCryptoLibraryFunctions() != 0)
        return probe::usage("bxm_probe", "no crypto library");
    int status = 0;
    {
        Run run(options);
        while (at < args.size()) {
            const QString name = args.value(at);
            bool known = true;
            try {
                known = run.step(args, at);
            } catch (const std::exception& e) {
                // What leaves the adapter uncaught, as a command would see it.
                print(name, {{"exception", QString::fromUtf8(e.what())}});
            }
            if (!known) {
                status = probe::usage("bxm_probe", "unknown step or missing argument");
                break;
            }
        }
    }
    CGlobal::cleanUp();
    return status;
}
