// The "Verify" writes of the deploy graphs, and the VERIFY builder: the verify
// command on the service group's manager and deregister command (its stop
// command inside, the provider kept).
#include "ccommandexecutorfactory.h"

#include "appconstants.h"
#include "cderegistercommandexecutor.h"
#include "commandbuilders.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredlinuxservicemanager.h"
#include "cstopcommandexecutor.h"
#include "cverifycommandexecutor.h"
#include "logmacro.h"

void CCommandExecutorFactory::writeVerify(const QString& value, const QString& record)
{
    // The record is logged only after the write gave RC_SUCCESS, so its "successfully" holds. Any
    // other code stops here, as the method returns nothing to its callers.
    if (m_risInterface.setString(RIZERED_NS, VERIFY_TAG, value) == RC_SUCCESS)
        KRT_LOG_INFO(record);
}

// Writes the field on each call: VERIFY_NO_AUTO when anyNamed() finds PARAM_NOAUTOVERIFY,
// otherwise VERIFY_AUTO.
void CCommandExecutorFactory::writeDeployVerify(const Parameters& parameters)
{
    const QString value = anyNamed(parameters, PARAM_NOAUTOVERIFY) ? VERIFY_NO_AUTO : VERIFY_AUTO;
    writeVerify(value, QStringLiteral("successfully set verify field to %1\n").arg(value));
}

// The queued graph's records end in a line break, the baseline graph's not.
void CCommandExecutorFactory::writeDeployRebootVerify(const Parameters& parameters)
{
    const QString end = m_queuedMode ? QStringLiteral("\n") : QString();
    // Unlike writeDeployVerify(), a list that holds parameters but fails the firstNamed() test
    // leaves the field as it was; VERIFY_AUTO needs an empty list.
    if (parameters.isEmpty())
        writeVerify(VERIFY_AUTO, "successfully set verify field to autoverify" + end);
    else if (firstNamed(parameters, PARAM_NOAUTOVERIFY))
        writeVerify(VERIFY_NO_AUTO, "successfully set verify field to noautoverify" + end);
}

// Only a schedule without parameters touches the field; with any parameter, PARAM_NOAUTOVERIFY
// included, the earlier value stays.
void CCommandExecutorFactory::writeScheduleVerify(const Parameters& parameters)
{
    if (parameters.isEmpty())
        writeVerify(VERIFY_AUTO, QStringLiteral("successfully set verify field to autoverify\n"));
}

namespace commandbuilders {

Executor verify(Factory& factory, Parameters&)
{
    // One manager object serves the stop, deregister and verify executors, so all three are given
    // the same instance.
    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(factory.risInterface()));
    const Executor stop(new CStopCommandExecutor(factory.service(), factory.silence(), manager, factory.adapter(),
                                                 factory.risInterface()));
    // The graph is built inside out: the deregister command takes the finished stop command, and
    // the verify command takes the finished deregister command.
    const Executor deregister(new CDeregisterCommandExecutor(factory.service(), factory.silence(), manager, stop,
                                                             factory.adapter(), factory.risInterface(), false));
    return Executor(new CVerifyCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                               factory.adapter(), deregister, manager, false));
}

} // namespace commandbuilders
