// The rows of the small commands: VERSION, ISSELFUPDATE, IMPORTKEYS,
// CLEARVSKCREDS, STATUS outside the queued-update modes, and DEPLOY's
// high-security offline graph.
#include "ccommandexecutorfactory.h"

#include "cclearvskcredscommandexecutor.h"
#include "chighsecurityofflinedeploycommandexecutor.h"
#include "cimportkeyscommandexecutor.h"
#include "cisselfupdatecommandexecutor.h"
#include "constants.h"
#include "csecurityutilitylinux.h"
#include "cstatuscommandexecutor.h"
#include "cversioncommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildVersion(Parameters& parameters)
{
    const bool shortForm = firstNamed(parameters, PARAM_VERSION_SHORT);
    return Executor(new CVersionCommandExecutor(m_service, m_silence, m_risInterface, shortForm));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildIsSelfUpdate(Parameters&)
{
    return Executor(new CIsSelfUpdateCommandExecutor(m_service, m_silence, m_risInterface));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildImportKeys(Parameters& parameters)
{
    return Executor(new CImportKeysCommandExecutor(m_service, m_silence, m_risInterface,
                                                   QSharedPointer<CSecurityUtilityLinux>(new CSecurityUtilityLinux),
                                                   parameters));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildClearVskCreds(Parameters&)
{
    return Executor(new CClearVSKCredsCommandExecutor(m_service, m_silence, m_risInterface, m_adapter));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildOrdinaryStatus(bool serverSettings)
{
    return Executor(new CStatusCommandExecutor(m_service, m_silence, m_risInterface, m_adapter, m_offlineEnvironment,
                                               serverSettings));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildHighSecurityOfflineDeploy()
{
    return Executor(
        new CHighSecurityOfflineDeployCommandExecutor(m_service, m_silence, m_risInterface, m_offlineEnvironment));
}
