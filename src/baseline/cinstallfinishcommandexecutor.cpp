// The deploy-finish command: its branches by update mode and request state,
// and the post-installation initialisation.
#include "cinstallfinishcommandexecutor.h"

#include "baselineconstants.h"
#include "constants.h"
#include "crecoveryoperations.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "words.h"

#include <QFile>

namespace {} // namespace

// The interface and the adapter are kept as plain pointers to the caller's objects, so both must
// outlive this command. The other commands are held through shared pointers.
CInstallFinishCommandExecutor::CInstallFinishCommandExecutor(
    bool service, bool silence, CRISInterface& risInterface, CRISAdapter& adapter,
    QSharedPointer<CCommandExecutor> rebootCommand, QSharedPointer<CCommandExecutor> registerCommand,
    QSharedPointer<CCommandExecutor> verifyCommand, QSharedPointer<CCommandExecutor> registerProviderCommand,
    QSharedPointer<CCommandExecutor> deployCommand, const Options& options)
    : CCommandExecutor(service, silence, &risInterface)
    , mp_interface(&risInterface)
    , mp_adapter(&adapter)
    , m_rebootCommand(rebootCommand)
    , m_registerProviderCommand(registerProviderCommand)
    , m_verifyCommand(verifyCommand)
    , m_registerCommand(registerCommand)
    , m_deployCommand(deployCommand)
    , m_returnCode(options.returnCode)
    , m_initialise(options.initialise)
    , m_rebootAfterDeploy(options.rebootAfterDeploy)
    , m_offline(options.offline)
{}

// Gives up the commands in a fixed order, deploy first and reboot last. A command that is also
// held elsewhere lives on.
CInstallFinishCommandExecutor::~CInstallFinishCommandExecutor()
{
    m_deployCommand.reset();
    m_registerCommand.reset();
    m_verifyCommand.reset();
    m_registerProviderCommand.reset();
    m_rebootCommand.reset();
}

bool CInstallFinishCommandExecutor::isCommandAllowed()
{
    return true;
}

void CInstallFinishCommandExecutor::print(const QString& message, bool lineBreak, MsgType type)
{
    printUserMessage(message, false, lineBreak, type, 0);
}

// Runs a due initialisation first, then picks one branch: a queued update, an installation under
// way, or a self-update waiting for its deployment. The order of the checks matters, since each
// branch returns before the next is looked at.
int CInstallFinishCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // The recovery file marks an installation whose initialisation is due:
    // without it the provider registration would write every page afresh.
    const bool initialising = m_initialise && QFile::exists(RECOVERY_MARKER_FILE);
    // A failed initialisation ends the command before any deployment is touched. The marker file
    // is then still there, so a later start with the same option tries again.
    if (initialising && !performInstallInitialization())
        return RC_FAILURE;
    const RetCode mode = mp_interface->checkUpdateMode();
    KRT_LOG_INFO(QStringLiteral("update mode is detected as : %1").arg(int(mode)));
    // This mode is tested before the request status and handed over completely, together with the
    // return code given in the options.
    if (mode == RC_QUEUED_UPDATE_IN_PROGRESS)
        return CRecoveryOperations::instance().deployFinishForArdune(true, *mp_interface, *mp_adapter, m_offline,
                                                                     m_returnCode);

    const QString requestStatus = mp_interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    // The deployment was started but not completed. The settings are synchronised before waiting
    // for the tool, as the completion works from them.
    if (sameWord(requestStatus, REQUEST_STATE_INSTALLING)) {
        mp_interface->syncFromRIS(true, true, true, true);
        return waitForBXMAndFinalize();
    }
    if (!sameWord(requestStatus, REQUEST_STATE_STAGED) && !sameWord(requestStatus, REQUEST_STATE_SCHEDULED)) {
        // After an initialisation the command has done its work, so the remark about a missing
        // deployment is left out. With or without it, this is a success.
        if (!initialising)
            printUserMessage(QStringLiteral("There is no deployment to finish: the request is %1").arg(requestStatus),
                             true, true, MSG_INFO, 0);
        return RC_SUCCESS;
    }
    // A staged or scheduled request is continued here only when a self-update is in progress;
    // otherwise the user is told so and the request stays as it is.
    if (!sameWord(mp_interface->getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG), SELF_UPDATE_STATUS_IN_PROGRESS)) {
        printUserMessage(QStringLiteral("There is no deployment to finish: the request is %1 and no self-update is "
                                        "in progress")
                             .arg(requestStatus),
                         true, true, MSG_INFO, 0);
        return RC_FAILURE;
    }
    mp_interface->syncFromRIS(true, true, true, true);
    finalizeSelfUpdate();
    // The mode is read after the self-update has been finalised. Only on-demand mode goes straight
    // on to the deployment.
    if (sameWord(mp_interface->getString(RIZERED_NS, MODE_TAG), MODE_ONDEMAND))
        m_deployCommand->execute();
    else
        printUserMessage(QStringLiteral("Mode is not ondemand; so exiting"), true, true, MSG_INFO, 0);
    return RC_FAILURE;
}

// Saves the current pages, registers the provider, imports the two settings files and finally
// removes the marker. It returns true only if all of this succeeded, with a missing settings file
// counting as imported.
bool CInstallFinishCommandExecutor::performInstallInitialization()
{
    KRT_LOG_INFO(QStringLiteral("Performing the initialization related to installation"));
    // What the backup cannot give comes from the pages the registration
    // writes afresh, not from their first values.
    const QString replaced =
        QFile::exists(INSTALLER_BACKUP_CONFIG_FILE)
            ? CRecoveryOperations::instance().exportReplacedPages(m_serviceMode, *mp_interface, *mp_adapter)
            : QString();
    // Must follow the export above, because registration writes those pages afresh. Its failure
    // does not stop the two imports, so one attempt gets as far as it can and the report can name
    // every failed step.
    const int provider = m_registerProviderCommand->execute();
    const int backup = restoreBackup(INSTALLER_BACKUP_CONFIG_FILE, replaced, QStringLiteral("Importing backup config"));
    // Imported after the backup, so an entry present in both files is written last with the user's
    // value. It has no fallback pages.
    const int user = restoreBackup(INSTALLER_USER_CONFIG_FILE, QString(), QStringLiteral("Importing user config"));
    // The exported pages are deleted only once the backup import that uses them has succeeded.
    if (!replaced.isEmpty() && backup == RC_SUCCESS)
        CGlobal::deleteFile(replaced);
    // Done before the overall check, so a file that was imported is not imported again. If the
    // backup fails and the user file succeeds, only the backup and the marker remain, and the next
    // attempt finds no user file and counts that step as done.
    deleteRestored(backup, INSTALLER_BACKUP_CONFIG_FILE,
                   QStringLiteral("Backup config file successfully deleted after import"));
    deleteRestored(user, INSTALLER_USER_CONFIG_FILE,
                   QStringLiteral("User config file successfully deleted after import"));
    if (provider != RC_SUCCESS || backup != RC_SUCCESS || user != RC_SUCCESS) {
        reportIncompleteInitialization(provider == RC_SUCCESS, backup == RC_SUCCESS, user == RC_SUCCESS);
        return false;
    }
    KRT_LOG_INFO(QStringLiteral("Recovery file exists, removing it"));
    // If the marker cannot be deleted the initialisation counts as failed, since the marker would
    // start it again next time.
    if (!CGlobal::deleteFile(RECOVERY_MARKER_FILE))
        return false;
    KRT_LOG_INFO(QStringLiteral("Recovery file successfully deleted after initialisation"));
    return true;
}

// Each flag is true when its step succeeded. One line is printed per failed step, so up to three
// can appear.
void CInstallFinishCommandExecutor::reportIncompleteInitialization(bool provider, bool backup, bool user)
{
    const QString failed = QStringLiteral("Completing the installation failed: %1");
    if (!provider)
        printUserMessage(failed.arg(QStringLiteral("the KRT provider could not be registered")), true, true, MSG_ERROR,
                         0);
    // Pairs each result with its file so that both imports share one message, which names the file
    // left in place.
    for (const auto& restored :
         {qMakePair(backup, INSTALLER_BACKUP_CONFIG_FILE), qMakePair(user, INSTALLER_USER_CONFIG_FILE)}) {
        if (!restored.first)
            printUserMessage(
                failed.arg(QStringLiteral("the settings file %1 could not be imported; it stays for the next attempt")
                               .arg(restored.second)),
                true, true, MSG_ERROR, 0);
    }
}

// Entry by entry: a refused line is skipped with its warning and fails
// neither the restore nor the initialisation.
int CInstallFinishCommandExecutor::restoreBackup(const QString& file, const QString& fallback, const QString& record)
{
    // A missing file is a success: there is nothing to restore, and an earlier attempt may already
    // have imported and deleted it.
    if (!QFile::exists(file))
        return RC_SUCCESS;
    KRT_LOG_INFO(record);
    return CRecoveryOperations::instance().importSettingsEachEntry(m_serviceMode, *mp_interface, *mp_adapter, m_offline,
                                                                   file, fallback);
}

void CInstallFinishCommandExecutor::deleteRestored(int restored, const QString& file, const QString& record)
{
    // The file is kept when its import failed, as the next attempt needs it. The record is logged
    // only if the deletion itself succeeded; after a missing file, that depends on what deleteFile
    // returns.
    if (restored == RC_SUCCESS && CGlobal::deleteFile(file))
        KRT_LOG_INFO(record);
}
