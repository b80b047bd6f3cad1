// CStopCommandExecutor (STOP): signals the running service to stop, while
// holding the inter-process REST lock, and waits for it to end: 20 s, then
// polls every 10 s for about 300 s more. A service still busy after that
// counts as stopping, and the command still succeeds. The end writes the
// root's ServiceState. Also the first step of the deregister command.
#pragma once

#include "ccommandexecutor.h"

#include <QSharedPointer>

class CRISAdapter;
class CRIZeredServiceManager;

class CStopCommandExecutor : public CCommandExecutor
{
public:
    // Throws std::runtime_error when serviceManager is null.
    CStopCommandExecutor(bool serviceMode, bool silence, QSharedPointer<CRIZeredServiceManager> serviceManager,
                         CRISAdapter& adapter, CRISInterface& risInterface);
    ~CStopCommandExecutor() override;

    // 0 stopped, not running or still finishing; 14 refused; 1 otherwise.
    int execute() override;
    bool isCommandAllowed() override;

private:
    // From the signal to the end: 0 stopped, 2 still finishing, or 1.
    int stopRunningService();
    // Polls while the stop is pending: 0, 2 or 1 as above.
    int waitForStop();
    int finish(const QString& mode);
    // The acceptance that isCommandAllowed() found, once a service takes it.
    void announceAcceptance();
    void reportLeftPidFile();

    QSharedPointer<CRIZeredServiceManager> m_serviceManager;
    CRISAdapter* mp_risAdapter; // not owned
    bool m_vskAccessible;
    bool m_accepted;
    bool m_scheduled;
};
