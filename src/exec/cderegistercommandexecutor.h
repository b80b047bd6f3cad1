// CDeregisterCommandExecutor: takes the background service down (its stop
// executor) and out of the host's service configuration, reports that on
// the console and in the audit trail, and for DEREGISTER also removes Krt's
// provider registration from the management processor. Inside the SET,
// import, verify and deploy graphs it runs without the provider removal.
#pragma once

#include "ccommandexecutor.h"

class CRISAdapter;
class CRIZeredServiceManager;

class CDeregisterCommandExecutor : public CCommandExecutor
{
public:
    // Throws std::runtime_error for a null MANAGER.
    CDeregisterCommandExecutor(bool service, bool silence, QSharedPointer<CRIZeredServiceManager> manager,
                               QSharedPointer<CCommandExecutor> stop, CRISAdapter& adapter, CRISInterface& risInterface,
                               bool removeProvider);
    ~CDeregisterCommandExecutor() override;

    // The service step's code when it failed; else 0, or the provider
    // removal's code when that failed.
    int execute() override;
    bool isCommandAllowed() override;

private:
    int deregisterService();
    int removeProvider();
    void printStep(const QString& message, MsgType type, int category);

    QSharedPointer<CRIZeredServiceManager> mp_manager;
    QSharedPointer<CCommandExecutor> mp_stop;
    CRISAdapter& m_adapter;
    CRISInterface& m_risInterface;
    bool m_removeProvider;
};
