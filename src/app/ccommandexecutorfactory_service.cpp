// The factory's rows of the service commands: REGISTER, DEREGISTER, START and
// STOP, each on a service manager of its own graph.
#include "ccommandexecutorfactory.h"

#include "cderegistercommandexecutor.h"
#include "cregistercommandexecutor.h"
#include "crizeredlinuxservicemanager.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"

#include <QCoreApplication>

namespace {

typedef QSharedPointer<CRIZeredServiceManager> Manager;

Manager newServiceManager(CRISInterface& risInterface)
{
    return Manager(new CRIZeredLinuxServiceManager(risInterface));
}

} // namespace

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildRegister(Parameters&)
{
    const Manager manager = newServiceManager(m_risInterface);
    const Executor start(
        new CStartCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface, m_queuedMode));
    return Executor(new CRegisterCommandExecutor(m_service, m_silence, manager, start,
                                                 QCoreApplication::applicationFilePath(), m_adapter, m_risInterface,
                                                 false, false));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildStart(Parameters&)
{
    return Executor(new CStartCommandExecutor(m_service, m_silence, newServiceManager(m_risInterface), m_adapter,
                                              m_risInterface, m_queuedMode));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildStop(Parameters&)
{
    return Executor(
        new CStopCommandExecutor(m_service, m_silence, newServiceManager(m_risInterface), m_adapter, m_risInterface));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildDeregister(Parameters&)
{
    const Manager manager = newServiceManager(m_risInterface);
    const Executor stop(new CStopCommandExecutor(m_service, m_silence, manager, m_adapter, m_risInterface));
    return Executor(
        new CDeregisterCommandExecutor(m_service, m_silence, manager, stop, m_adapter, m_risInterface, true));
}
