// The builders of the settings commands: SET (with its service
// commands and its settings backup) and EXPORTCONFIG, and the settings-backup
// writer other commands get from the factory.
#include "ccommandexecutorfactory.h"

#include "cderegistercommandexecutor.h"
#include "cexportconfigcommandexecutor.h"
#include "commandbuilders.h"
#include "constants.h"
#include "cregistercommandexecutor.h"
#include "crizeredlinuxservicemanager.h"
#include "csetcommandexecutor.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"

#include <QCoreApplication>

CCommandExecutorFactory::Executor
CCommandExecutorFactory::formExportConfigCommandExecutorObject(bool service, bool internal, QString fileName,
                                                               CRISInterface& risInterface, bool includeInventory)
{
    return Executor(new CExportConfigCommandExecutor(service, true, internal, risInterface,
                                                     backupFileParameters(fileName), includeInventory));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildSettingsGroup(Parameters& parameters, bool silence,
                                                                              bool import)
{
    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(m_risInterface));
    const Executor start(
        new CStartCommandExecutor(m_service, silence, manager, m_adapter, m_risInterface, m_queuedMode));
    const Executor stop(new CStopCommandExecutor(m_service, silence, manager, m_adapter, m_risInterface));
    const Executor registerCommand(new CRegisterCommandExecutor(m_service, silence, manager, start,
                                                                QCoreApplication::applicationFilePath(), m_adapter,
                                                                m_risInterface, false, false));
    const Executor deregister(
        new CDeregisterCommandExecutor(m_service, silence, manager, stop, m_adapter, m_risInterface, false));
    const Executor backup =
        formExportConfigCommandExecutorObject(m_service, true, SETTINGS_BACKUP_FILE, m_risInterface, false);
    return Executor(new CSetCommandExecutor(m_service, silence, m_risInterface, parameters, registerCommand, deregister,
                                            backup, QCoreApplication::applicationFilePath(), import));
}

namespace commandbuilders {

Executor exportConfig(Factory& factory, Parameters& parameters)
{
    return Executor(new CExportConfigCommandExecutor(factory.service(), factory.silence(), false,
                                                     factory.risInterface(), parameters, false));
}

Executor set(Factory& factory, Parameters& parameters)
{
    return factory.buildSettingsGroup(parameters, factory.silence(), false);
}

} // namespace commandbuilders
