// CRIZeredLinuxServiceManager: the service manager of the host. Installs the
// init script (SysV method) or the script and the unit (systemd method, on
// the two distributions that need it), starts "krt /svc" detached in the
// program folder, sends the running service SIGUSR1 and reports the
// service's state as a ServiceStatus code.
//
// The service counts as running only while /var/run/krtd.pid names a live
// "krt /svc": a pid file left by a crash may name any process by now, which
// is never signalled and never read as the service.
//
// The pending codes 12 and 13 come only from the manager that made the
// request; failures are logged and answered 1, nothing is thrown but what
// the ServiceState read of getServiceStatus throws.
#pragma once

#include "crizeredservicemanager.h"
#include "servicestatus.h"

#include <QString>

class CRISInterface;

class CRIZeredLinuxServiceManager : public CRIZeredServiceManager
{
public:
    explicit CRIZeredLinuxServiceManager(CRISInterface& risInterface);

    int getServiceStatus() override;
    int startService() override;
    int stopService() override;
    // programPath is not used: the files come from /opt/krt/scripts.
    int installService(QString programPath) override;
    int unInstallService() override;
    ~CRIZeredLinuxServiceManager() override;

    // True selects the systemd method, false the SysV init script.
    virtual bool checkLinuxOSVersion();

    // Whether PID is a live (not zombie) process whose command line is
    // exactly the program "krt" (any folder) and "/svc".
    static bool isServiceProcess(qint64 pid);

protected:
    // The host's name and version, as CGlobal::getOSDetails gives them.
    virtual bool readOSDetails(QString& name, QString& version);

private:
    // The pid of a live service named by the pid file; false (and 0) when
    // there is no pid file or it names none.
    bool runningServicePid(qint64& pid, bool logRefusal);
    QString installedScript();

    int installSysV();
    int installSystemd();
    int unInstallSysV();
    int unInstallSystemd();
    static bool copyInto(const QString& source, const QString& folder, bool executable);
    // The tmpfiles.d entry shipped beside the unit; its failure is logged.
    static void installTmpfilesEntry();
    static bool present(const QString& path);
    static void runSystemctl(const QString& action);

    CRISInterface* mp_risInterface; // not owned
    bool m_startRequested;
    bool m_stopRequested;
};
