// CRecoverCommandExecutor: the internal recover command. It repairs a
// request that a run of the program left "Staging" or "Installing" when it
// ended before recording the outcome: a failed state with the recovery
// message id, a scheduled staging put back to "Scheduled" when its schedule
// allows a retry, and an interrupted self-update whose tool left its report
// finished through the deploy-finish command instead. An interrupted deploy
// whose recorded tool still runs is left alone, and one whose tool ended
// with its report is finished the same way. It prints nothing.
#pragma once

#include "ccommandexecutor.h"
#include "retcode.h"

#include <QSharedPointer>

class CRecoverCommandExecutor : public CCommandExecutor
{
public:
    CRecoverCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                            QSharedPointer<CCommandExecutor> deployFinishCommand);
    ~CRecoverCommandExecutor() override;

    // 27 when nothing was recovered, 51 after a staging, 52 after an
    // installation, or the failed status write's result.
    int execute() override;
    bool isCommandAllowed() override;

    QSharedPointer<CCommandExecutor> deployFinishCommand() const { return m_deployFinishCommand; }

private:
    // Whether another process of the program may still be at work.
    bool otherInstanceAtWork() const;
    RetCode recoverInstalling(bool selfUpdate, const QString& stagingDirectory);
    // An installation that is no self-update: left while the recorded tool
    // runs, finished by deploy finish from the report of one that ended,
    // else InstallFailed.
    RetCode recoverDeploy(bool debranded);
    RetCode recoverStaging();
    RetCode setInstallFailed(bool selfUpdate);

    CRISInterface* mp_interface;
    QSharedPointer<CCommandExecutor> m_deployFinishCommand;
};
