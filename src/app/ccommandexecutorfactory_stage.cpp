// The stage group and the STAGE row: the clear-staging sub-command, the
// package-verification utility and the stage executor on the factory's
// adapter and namespace cache.
#include "ccommandexecutorfactory.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "csecurityutilitylinux.h"
#include "cstagecommandexecutor.h"

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildStage(Parameters&)
{
    QSharedPointer<CSecurityUtility> security(new CSecurityUtilityLinux());
    Executor clear(new CClearStagingDirectoryCommandExecutor(m_service, m_silence, m_risInterface, true, m_queuedMode));
    return Executor(new CStageCommandExecutor(m_service, m_silence, m_adapter, m_risInterface, clear, security,
                                              m_offlineEnvironment, m_queuedMode));
}
