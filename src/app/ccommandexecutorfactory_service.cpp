// The builders of the service commands: REGISTER, DEREGISTER, START and
// STOP, each on a service manager of its own graph.
#include "ccommandexecutorfactory.h"

#include "cderegistercommandexecutor.h"
#include "commandbuilders.h"
#include "cregistercommandexecutor.h"
#include "crizeredlinuxservicemanager.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"

#include <QCoreApplication>

namespace {

typedef QSharedPointer<CRIZeredServiceManager> Manager;

// Each call makes a new manager. A builder whose executors must share one therefore calls this
// once and keeps the result in a local.
Manager newServiceManager(CRISInterface& risInterface)
{
    return Manager(new CRIZeredLinuxServiceManager(risInterface));
}

} // namespace

namespace commandbuilders {

Executor registerService(Factory& factory, Parameters&)
{
    // Held in a local so that start and register get the same manager; calling newServiceManager()
    // for each would split them.
    const Manager manager = newServiceManager(factory.risInterface());
    const Executor start(new CStartCommandExecutor(factory.service(), factory.silence(), manager, factory.adapter(),
                                                   factory.risInterface(), factory.queuedMode()));
    // No options are passed, so the register command keeps its defaults, while the deploy groups
    // may set it to install in any mode and skip the start. The program path comes from Qt and
    // needs the QCoreApplication object to exist by now.
    return Executor(new CRegisterCommandExecutor(factory.service(), factory.silence(), manager, start,
                                                 QCoreApplication::applicationFilePath(), factory.adapter(),
                                                 factory.risInterface()));
}

Executor start(Factory& factory, Parameters&)
{
    // A single executor needs no shared manager, so one is made in place. Start is given the
    // queued mode; the stop command below takes no such flag.
    return Executor(new CStartCommandExecutor(factory.service(), factory.silence(),
                                              newServiceManager(factory.risInterface()), factory.adapter(),
                                              factory.risInterface(), factory.queuedMode()));
}

Executor stop(Factory& factory, Parameters&)
{
    return Executor(new CStopCommandExecutor(factory.service(), factory.silence(),
                                             newServiceManager(factory.risInterface()), factory.adapter(),
                                             factory.risInterface()));
}

Executor deregisterService(Factory& factory, Parameters&)
{
    const Manager manager = newServiceManager(factory.risInterface());
    const Executor stop(new CStopCommandExecutor(factory.service(), factory.silence(), manager, factory.adapter(),
                                                 factory.risInterface()));
    // The closing true sets this command apart from the deregister executors inside the deploy and
    // settings graphs, which are built with false. Stop and deregister share the manager made
    // above.
    return Executor(new CDeregisterCommandExecutor(factory.service(), factory.silence(), manager, stop,
                                                   factory.adapter(), factory.risInterface(), true));
}

} // namespace commandbuilders
