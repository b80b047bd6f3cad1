// The recover command's decisions.
#include "crecovercommandexecutor.h"

#include "constants.h"
#include "crisinterface.h"
#include "ctoolrun.h"
#include "czkbxmadapter.h"
#include "global.h"
#include "logmacro.h"
#include "words.h"

#include <QFileInfo>

namespace {} // namespace

CRecoverCommandExecutor::CRecoverCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                                 QSharedPointer<CCommandExecutor> deployFinishCommand)
    : CCommandExecutor(service, silence, &risInterface)
    , mp_interface(&risInterface)
    , m_deployFinishCommand(deployFinishCommand)
{}

CRecoverCommandExecutor::~CRecoverCommandExecutor()
{
    m_deployFinishCommand.reset();
}

bool CRecoverCommandExecutor::isCommandAllowed()
{
    return true;
}

// Only a request still marked Staging or Installing is touched. The remaining tests look for a
// process that may yet finish it, and only when none is found is a failed or rescheduled state
// written.
int CRecoverCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    const QString requestStatus = mp_interface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool selfUpdate = mp_interface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    const QString stagingDirectory = mp_interface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    const bool installing = sameWord(requestStatus, REQUEST_STATE_INSTALLING);
    if (!installing && !sameWord(requestStatus, REQUEST_STATE_STAGING))
        return RC_NOTHING_TO_RECOVER;
    // Shares its return code with the case of nothing to repair: a request that another instance
    // may own is not this run's to change.
    if (otherInstanceAtWork())
        return RC_NOTHING_TO_RECOVER;
    return installing ? recoverInstalling(selfUpdate, stagingDirectory) : recoverStaging();
}

// The service leaves a request to an on-demand run, and the reverse.
bool CRecoverCommandExecutor::otherInstanceAtWork() const
{
    return m_serviceMode ? CGlobal::isZKKRTOnDemandRunning() : CGlobal::isZKKRTServiceRunning();
}

// An ordinary deploy is judged by its recorded pid. A self-update is judged by the report first,
// then by whether a tool instance runs at all, and becomes InstallFailed when there is neither.
RetCode CRecoverCommandExecutor::recoverInstalling(bool selfUpdate, const QString& stagingDirectory)
{
    const bool debranded = CZKBXMAdapter::isBXMDebranded(stagingDirectory);
    if (!selfUpdate)
        return recoverDeploy(debranded);
    if (QFileInfo::exists(CZKBXMAdapter::getPathToInstallDetailsXML(debranded))) {
        KRT_LOG_INFO(QStringLiteral("BXM_InstallDetails.xml exists; running deploy finish as part of recovery\n"));
        // The result of deploy finish is not passed on. The caller sees "nothing to recover",
        // because this command itself wrote no recovery state.
        m_deployFinishCommand->execute();
        return RC_NOTHING_TO_RECOVER;
    }
    if (CGlobal::checkForRunningZKBXMInstance()) {
        KRT_LOG_INFO(QStringLiteral("BXM is running; no recovery needed\n"));
        return RC_NOTHING_TO_RECOVER;
    }
    return setInstallFailed(true);
}

// The tool run the deploy recorded decides the request: a tool still at
// work may yet succeed, and the report of one that ended says how it went.
RetCode CRecoverCommandExecutor::recoverDeploy(bool debranded)
{
    const qint64 pid = mp_interface->getInteger(RIZERED_NS, ZKBXM_PID_TAG);
    // Without a recorded pid no tool run belongs to this deploy, so a report that happens to exist
    // is not consulted.
    if (pid < 1)
        return setInstallFailed(false);
    // Tested before the report, so that deploy finish is not started from here on a report the
    // tool may still be writing.
    if (CToolRun::isRunning(pid)) {
        KRT_LOG_INFO(QStringLiteral("The update-manager tool of the deploy (pid %1) still runs; the request is left "
                                    "for deploy finish")
                         .arg(pid));
        return RC_NOTHING_TO_RECOVER;
    }
    if (!QFileInfo::exists(CZKBXMAdapter::getPathToInstallDetailsXML(debranded)))
        return setInstallFailed(false);
    KRT_LOG_INFO(QStringLiteral("The update-manager tool of the deploy (pid %1) has ended; running deploy finish as "
                                "part of recovery")
                     .arg(pid));
    m_deployFinishCommand->execute();
    return RC_NOTHING_TO_RECOVER;
}

// The self-update flag is cleared only once the failed state is written. If that write fails the
// flag stays, and the next recovery takes the self-update path again.
RetCode CRecoverCommandExecutor::setInstallFailed(bool selfUpdate)
{
    const RetCode written = setStatusAndMessageID(REQUEST_STATE_INSTALL_FAILED, RC_RECOVERY_DEPLOY_FAILED, {}, false);
    if (written != RC_SUCCESS)
        return written;
    KRT_LOG_INFO(QStringLiteral("Successfully recovered from installing; state set to InstallFailed"));
    if (selfUpdate)
        mp_interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    return RC_RECOVERY_DEPLOY_FAILED;
}

RetCode CRecoverCommandExecutor::recoverStaging()
{
    QString state = REQUEST_STATE_STAGE_FAILED;
    QList<RetCode> extra;
    // An interrupted staging of a schedule not yet in progress goes back to Scheduled with the
    // retry option, and to ScheduleFailed with another option. With the schedule in progress, or
    // with no schedule, the state stays StageFailed.
    if (mp_interface->isScheduleRequest()
        && !sameWord(mp_interface->getScheduleStatus(), SCHEDULE_STATUS_IN_PROGRESS)) {
        const bool retry = sameWord(mp_interface->getScheduleOption(), SCHEDULE_OPTION_RETRY_AT_DEPLOY_TIME);
        state = retry ? REQUEST_STATE_SCHEDULED : REQUEST_STATE_SCHEDULE_FAILED;
        extra.append(retry ? RC_RETRY_STAGE_AT_SCHEDULE_TIME : RC_SCHEDULE_MISSED);
    }
    const RetCode written = setStatusAndMessageID(state, RC_RECOVERY_STAGE_FAILED, extra, false);
    if (written != RC_SUCCESS)
        return written;
    if (state == REQUEST_STATE_STAGE_FAILED)
        KRT_LOG_INFO(QStringLiteral("Successfully recovered from staging; state set to StageFailed"));
    // Returned for all three states, so a request put back to Scheduled also reports a failed
    // staging to the caller.
    return RC_RECOVERY_STAGE_FAILED;
}
