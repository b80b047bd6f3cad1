// The host's service manager inside the stand-in host, for the end-to-end
// tests: one CRIZeredLinuxServiceManager on the REST interface of the
// sandbox's vsksim (installation directory /opt/krt/bin, whose ../schemas
// holds the registration files), and the steps named on the command line.
// Each step prints one JSON line with its label and result.
//
//   servicemanager_probe [--systemd] STEP...
//     --systemd            the manager answers checkLinuxOSVersion() true
//     status LABEL         getServiceStatus
//     start LABEL          startService
//     stop LABEL           stopService
//     install LABEL        installService
//     uninstall LABEL      unInstallService
//     fresh                a new manager (both request flags cleared)
//     sh LABEL LINE        /bin/sh -c LINE: its output and status
//     log LABEL            the log records written since the last "log"
#include "crizeredlinuxservicemanager.h"

#include "crisadapter.h"
#include "crisinterface.h"
#include "probelog.h"
#include "probemain.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <memory>

namespace {

using probe::print;

class SystemdHost : public CRIZeredLinuxServiceManager
{
public:
    using CRIZeredLinuxServiceManager::CRIZeredLinuxServiceManager;
    bool checkLinuxOSVersion() override { return true; }
};

class Probe
{
public:
    explicit Probe(bool systemd)
        : m_log(false), m_adapter(probe::kInstallDir, false, true), m_ris(m_adapter, false), m_systemd(systemd)
    {
        fresh();
    }

    // Runs the step at ARGS[at] and moves AT past it; false for an unknown one.
    bool step(const QStringList& args, int& at)
    {
        const QString word = args.value(at++);
        if (word == QLatin1String("fresh")) {
            fresh();
            return true;
        }
        const QString label = args.value(at++);
        if (word == QLatin1String("status"))
            print(label, {{"result", m_manager->getServiceStatus()}});
        else if (word == QLatin1String("start"))
            print(label, {{"result", m_manager->startService()}});
        else if (word == QLatin1String("stop"))
            print(label, {{"result", m_manager->stopService()}});
        else if (word == QLatin1String("install"))
            print(label, {{"result", m_manager->installService(QStringLiteral("/unused"))}});
        else if (word == QLatin1String("uninstall"))
            print(label, {{"result", m_manager->unInstallService()}});
        else if (word == QLatin1String("sh"))
            print(label, shell(args.value(at++)));
        else if (word == QLatin1String("log"))
            print(label, {{"records", m_log.newRecords()}});
        else
            return false;
        return true;
    }

private:
    void fresh()
    {
        m_manager =
            m_systemd ? std::make_unique<SystemdHost>(m_ris) : std::make_unique<CRIZeredLinuxServiceManager>(m_ris);
    }

    // The shell's output trimmed.
    static QJsonObject shell(const QString& line)
    {
        QJsonObject result = probe::shell(line);
        result.insert(QStringLiteral("output"), result.value(QStringLiteral("output")).toString().trimmed());
        return result;
    }

    ProbeLog m_log;
    CRISAdapter m_adapter;
    CRISInterface m_ris;
    bool m_systemd;
    std::unique_ptr<CRIZeredLinuxServiceManager> m_manager;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool systemd = !args.isEmpty() && args.first() == QLatin1String("--systemd");
    if (systemd)
        args.removeFirst();
    Probe probe(systemd);
    for (int at = 0; at < args.size();) {
        if (!probe.step(args, at))
            return 2;
    }
    return 0;
}
