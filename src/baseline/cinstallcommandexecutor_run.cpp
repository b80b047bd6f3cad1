// The deploy command's checks before the tool's run, the settings backup, the
// run itself and the log collection at the end.
#include "cinstallcommandexecutor.h"

#include "baselineconstants.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredsysteminventoryns.h"
#include "ctoolrun.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Holds the maker in a function-local static, created on first use and shared by all executors.
// The reference lets setBackupCommandMaker replace it in place.
CInstallCommandExecutor::BackupCommandMaker& backupCommandMaker()
{
    static CInstallCommandExecutor::BackupCommandMaker maker;
    return maker;
}

} // namespace

// Returns true when nothing differs. The adapter's compare calls answer the other way round, true
// for a difference, hence the early false here and the negation at the end.
bool CInstallCommandExecutor::checkBXMAndComponentsIntegrity(CZKBXMAdapter& adapter)
{
    if (adapter.compareZKBXMFiles())
        return false;
    // A direct deploy is checked by the tool's files alone; the components are not compared with
    // the inventory.
    if (m_interface.getBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG))
        return true;
    CRIZeredSystemInventoryNS inventory;
    // An inventory that cannot be read counts as a failed check, not as one with nothing to
    // compare.
    if (m_interface.getRIZeredSystemInventoryNS(inventory) != RC_SUCCESS)
        return false;
    QStringList skipList;
    // After a completed self-update the component named in the settings goes on the skip list for
    // the comparison. In any other self-update state the list stays empty.
    if (m_interface.getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG)
            .compare(SELF_UPDATE_STATUS_COMPLETED, Qt::CaseInsensitive)
        == 0)
        skipList.append(m_interface.getString(RIZERED_NS, KRT_COMP_NAME_TAG));
    return !adapter.compareComponents(inventory, skipList);
}

// Maps a failed version check to a user message and the failed request state. The original code is
// passed on to failWith, so the two execution errors stay distinguishable although they share one
// text.
RetCode CInstallCommandExecutor::handleBXMCheckErrors(RetCode versionCheck)
{
    QString message;
    switch (versionCheck) {
    case RC_ZKBXM_VERSION_MISMATCH:
        message = QStringLiteral("Version of BXM in the baseline ISO is lower than 7.4; Deploy Failed");
        break;
    case RC_BXM_VERSION_MISMATCH_HIGH_SECURITY:
        message = QStringLiteral("Version of BXM in the baseline ISO is lower than 8.1.0; in higher security modes, "
                                 "the minimum required version of BXM is 8.1.0; Deploy Failed");
        break;
    case RC_ZKBXM_EXECUTION_ERROR:
    case RC_BXM_EXECUTION_ERROR:
        message = QStringLiteral("Unable to execute BXM to verify BXM version; Deploy Failed");
        break;
    default:
        // An unlisted code returns a plain failure without a message or a change of the request
        // state. A new version-check code therefore needs its own case.
        return RC_FAILURE;
    }
    return failWith(REQUEST_STATE_INSTALL_FAILED, versionCheck, message);
}

// Removes cached database files only if the staging directory holds a baseline database. This is
// best effort: a failure is logged and does not stop the deployment.
void CInstallCommandExecutor::deleteBXMPDB(QString stagingDirectory, CZKBXMAdapter& adapter)
{
    if (!QFileInfo(QDir(stagingDirectory).filePath(STAGE_DB_DIR + QLatin1Char('/') + STAGE_BASELINE_DB)).exists())
        return;
    QString workDirectory;
    // The order matters: the first call fills workDirectory, and the removal is skipped if it
    // fails.
    if (!adapter.getZkbxmDirPath(m_serviceMode, workDirectory) || !adapter.removeDbCacheFiles(workDirectory))
        KRT_LOG_INFO(QStringLiteral("Unable to remove .db and .shm files\n"));
}

// The number returned by install() is only logged. A non-empty runProblem() leads to failRun;
// otherwise postBXMExecute takes the outcome from the report.
RetCode CInstallCommandExecutor::runBXMForDeployment(CZKBXMAdapter& adapter, bool)
{
    KRT_LOG_INFO(QStringLiteral("Calling install() in zkbxm adapter\n"));
    const int installed = adapter.install();
    KRT_LOG(INFO, QStringLiteral("install() returned retCode=%1\n").arg(installed), CLogger::CATEGORY_SERVICE);
    const RetCode result =
        adapter.runProblem().isEmpty()
            ? postBXMExecute(this, m_interface, m_adapter, m_offlineEnvironment, m_serviceMode, m_rebootAfterDeploy,
                             m_registerCommand, m_rebootCommand, m_verifyCommand)
            : failRun(this, m_interface, m_adapter, m_offlineEnvironment, m_serviceMode, adapter.runProblem());
    // Kept until here: a deploy cut off before its completion leaves it to
    // deploy-finish.
    CToolRun::clear(m_interface);
    return result;
}

QString CInstallCommandExecutor::installingBackupPath()
{
    return QDir::cleanPath(CGlobal::g_krtBinDir.absolutePath() + QLatin1Char('/') + INSTALLING_BACKUP_FILE);
}

// Returns the previous maker so that a caller can put it back later. Setting an empty one makes
// saveSettingsBackup skip the export.
CInstallCommandExecutor::BackupCommandMaker CInstallCommandExecutor::setBackupCommandMaker(BackupCommandMaker maker)
{
    BackupCommandMaker previous = backupCommandMaker();
    backupCommandMaker() = maker;
    return previous;
}

// The export's result is not consulted: the restore after the run finds the
// file or it does not.
void CInstallCommandExecutor::saveSettingsBackup()
{
    const BackupCommandMaker& maker = backupCommandMaker();
    QSharedPointer<CCommandExecutor> backup;
    if (maker)
        backup = maker(m_serviceMode, true, installingBackupPath(), m_interface, true);
    // Covers both an unset maker and a maker that returns no command. The deployment goes on
    // without a backup in either case.
    if (backup.isNull()) {
        KRT_LOG_INFO(
            QStringLiteral("Unable to write %1: no settings export in this build").arg(installingBackupPath()));
        return;
    }
    backup->execute();
}

void CInstallCommandExecutor::collectLogsAndWriteToBlobIfNeeded(CRISInterface& risInterface, bool offlineEnvironment,
                                                                bool debranded, bool offlineLogsAllowed)
{
    const bool saveLogs = risInterface.getBool(RIZERED_SETTINGS_NS, SAVE_LOGS_TAG);
    const QString stagingDirectory = risInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    const bool selfUpdate = risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    // Online, logs are gathered only if saving is switched on and this is not a self-update.
    // Offline, neither setting is consulted and offlineLogsAllowed alone decides.
    if (!offlineEnvironment) {
        if (saveLogs && !selfUpdate) {
            QString archive;
            // The archive is named after the operation.
            CZKBXMAdapter::gatherLogs(ZKBXM_OPERATION_DEPLOY, true, true, stagingDirectory, archive, false, debranded);
        }
        return;
    }
    if (!offlineLogsAllowed)
        return;
    if (risInterface.gatherOfflineLogs(stagingDirectory, ZKBXM_OPERATION_DEPLOY) == RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Successful written logs to Vsk BLOB"));
    else
        KRT_LOG_ERROR(QStringLiteral("Error when writing logs to Vsk BLOB"));
}
