// The verify command in its sub-command form, as the deploy's post-processing
// runs it, for the end-to-end tests inside devhost/enter: the REST adapter and
// the namespace cache on the stand-in host's vsksim, a service manager that
// answers a fixed status and a deregister command that counts its runs. It
// prints one JSON line: the result and the deregister runs.
//
//   verify_probe STATUS
#include "ccommandexecutor.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "cverifycommandexecutor.h"
#include "probeexecutor.h"
#include "probemain.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class FixedStatusManager : public CRIZeredServiceManager
{
public:
    explicit FixedStatusManager(int status) : m_status(status) {}
    int getServiceStatus() override { return m_status; }
    int startService() override { return 1; }
    int stopService() override { return 1; }
    int installService(QString) override { return 1; }
    int unInstallService() override { return 1; }

private:
    int m_status;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int status = args.value(1).toInt(&ok);
    if (args.size() != 2 || !ok) {
        std::fprintf(stderr, "usage: verify_probe STATUS\n");
        return 2;
    }
    if (!probe::startUp("verify_probe"))
        return 2;
    CRISAdapter adapter(QCoreApplication::applicationDirPath(), false, true);
    CRISInterface risInterface(adapter, false);
    QSharedPointer<ProbeExecutor> deregister(new ProbeExecutor(false, true, &risInterface, 0));
    CVerifyCommandExecutor verify(false, false, risInterface, adapter, deregister,
                                  QSharedPointer<CRIZeredServiceManager>(new FixedStatusManager(status)), true);
    const int result = verify.execute();
    std::printf("{\"result\":%d,\"deregisterRuns\":%d}\n", result, deregister->runs);
    return 0;
}
