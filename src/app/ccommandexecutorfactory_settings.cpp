// The builders of the settings commands: SET (with its service
// commands and its settings backup) and EXPORTCONFIG, and the settings-backup
// writer other commands get from the factory.
#include "ccommandexecutorfactory.h"

#include "appconstants.h"
#include "cderegistercommandexecutor.h"
#include "cexportconfigcommandexecutor.h"
#include "commandbuilders.h"
#include "cregistercommandexecutor.h"
#include "crizeredlinuxservicemanager.h"
#include "csetcommandexecutor.h"
#include "cstartcommandexecutor.h"
#include "cstopcommandexecutor.h"

#include <QCoreApplication>

// Static, so that its address can be given to the install command as a plain function. It has no
// factory to read from, which is why the service flag and the interface come in as arguments.
CCommandExecutorFactory::Executor
CCommandExecutorFactory::formExportConfigCommandExecutorObject(bool service, bool internal, QString fileName,
                                                               CRISInterface& risInterface, bool includeInventory)
{
    CExportConfigCommandExecutor::Options backup;
    // The two flags are independent: the settings group passes true and false, giving a backup
    // that is not a full one.
    backup.backup = internal;
    backup.fullBackup = includeInventory;
    // Never printed.
    const bool silence = true;
    return Executor(
        new CExportConfigCommandExecutor(service, silence, risInterface, backupFileParameters(fileName), backup));
}

CCommandExecutorFactory::Executor CCommandExecutorFactory::buildSettingsGroup(Parameters& parameters, bool silence,
                                                                              bool import)
{
    // Every executor below takes the SILENCE argument, not m_silence. The baseline's settings
    // import passes true to quiet the whole graph, and one use of the member here would let that
    // executor print again.
    const QSharedPointer<CRIZeredServiceManager> manager(new CRIZeredLinuxServiceManager(m_risInterface));
    const Executor start(
        new CStartCommandExecutor(m_service, silence, manager, m_adapter, m_risInterface, m_queuedMode));
    const Executor stop(new CStopCommandExecutor(m_service, silence, manager, m_adapter, m_risInterface));
    const Executor registerCommand(new CRegisterCommandExecutor(
        m_service, silence, manager, start, QCoreApplication::applicationFilePath(), m_adapter, m_risInterface));
    const Executor deregister(
        new CDeregisterCommandExecutor(m_service, silence, manager, stop, m_adapter, m_risInterface, false));
    CSetCommandExecutor::Options set;
    // Register and deregister are both handed over, each already holding its start or stop
    // command, so the set executor has either direction at hand.
    set.registerCommand = registerCommand;
    set.deregisterCommand = deregister;
    // The backup path is worked out now, while the graph is built, not when the backup is written.
    // A later change of the engine's temporary directory does not move it.
    set.backupCommand =
        formExportConfigCommandExecutorObject(m_service, true, SETTINGS_BACKUP_FILE, m_risInterface, false);
    set.programPath = QCoreApplication::applicationFilePath();
    set.import = import;
    return Executor(new CSetCommandExecutor(m_service, silence, m_risInterface, parameters, set));
}

namespace commandbuilders {

Executor exportConfig(Factory& factory, Parameters& parameters)
{
    // Takes the caller's records and the factory's silence, unlike the backup writer above, which
    // makes its own record and is always silent.
    return Executor(
        new CExportConfigCommandExecutor(factory.service(), factory.silence(), factory.risInterface(), parameters));
}

Executor set(Factory& factory, Parameters& parameters)
{
    // The false marks a plain SET; both import builders pass true to the same group.
    return factory.buildSettingsGroup(parameters, factory.silence(), false);
}

} // namespace commandbuilders
