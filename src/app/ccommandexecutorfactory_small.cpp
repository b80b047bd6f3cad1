// The builders of the small commands: VERSION, ISSELFUPDATE, IMPORTKEYS,
// CLEARVSKCREDS, STATUS outside the queued-update modes, and DEPLOY's
// high-security offline graph.
#include "ccommandexecutorfactory.h"

#include "cclearvskcredscommandexecutor.h"
#include "chighsecurityofflinedeploycommandexecutor.h"
#include "cimportkeyscommandexecutor.h"
#include "cisselfupdatecommandexecutor.h"
#include "commandbuilders.h"
#include "constants.h"
#include "csecurityutilitylinux.h"
#include "cstatuscommandexecutor.h"
#include "cversioncommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildOrdinaryStatus(bool serverSettings)
{
    // The offline flag is the factory's own, but serverSettings must come from the caller, because
    // the factory keeps no parameter records.
    return Executor(new CStatusCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, m_offlineEnvironment,
                                               serverSettings));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildHighSecurityOfflineDeploy()
{
    // The deploy builder picks this graph by a parameter, not by the environment. The offline flag
    // passed here can therefore be false, and the executor is told which it is.
    return Executor(
        new CHighSecurityOfflineDeployCommandExecutor(m_service, m_silence, m_risInterface, m_offlineEnvironment));
}

namespace commandbuilders {

Executor version(Factory& factory, Parameters& parameters)
{
    // Only the first record is looked at, so the short form is not chosen when its name comes
    // second.
    const bool shortForm = Factory::firstNamed(parameters, PARAM_VERSION_SHORT);
    return Executor(
        new CVersionCommandExecutor(factory.service(), factory.silence(), factory.risInterface(), shortForm));
}

Executor isSelfUpdate(Factory& factory, Parameters&)
{
    return Executor(new CIsSelfUpdateCommandExecutor(factory.service(), factory.silence(), factory.risInterface()));
}

Executor importKeys(Factory& factory, Parameters& parameters)
{
    // The utility is made for this command alone and passed as a pointer to the Linux class
    // itself, where the deploy graphs hold theirs as the CSecurityUtility base.
    return Executor(new CImportKeysCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                   QSharedPointer<CSecurityUtilityLinux>(new CSecurityUtilityLinux),
                                                   parameters));
}

Executor clearVskCreds(Factory& factory, Parameters&)
{
    return Executor(new CClearVSKCredsCommandExecutor(factory.service(), factory.silence(), factory.risInterface(),
                                                      factory.adapter()));
}

} // namespace commandbuilders
