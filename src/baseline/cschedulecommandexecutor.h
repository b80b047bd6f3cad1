// CScheduleCommandExecutor: carries out a stage and deploy that the
// management appliance asked for at a given time. Each run looks at the
// schedule state the namespace cache keeps, decides whether the schedule can
// still be honoured, whether to stage now and whether its time has come, runs
// the stage and deploy commands of its graph, moves the state on and records
// a schedule that cannot be honoured as "ScheduleFailed". It writes to the
// log only.
#pragma once

#include "ccommandexecutor.h"
#include "retcode.h"
#include "schedulestate.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

class CScheduleCommandExecutor : public CCommandExecutor
{
public:
    // STAGE and DEPLOY: the stage command and the deploy command built
    // around it; OFFLINEENVIRONMENT is kept and not consulted.
    CScheduleCommandExecutor(bool serviceMode, bool silence, CRISInterface& risInterface,
                             QSharedPointer<CCommandExecutor> stage, QSharedPointer<CCommandExecutor> deploy,
                             bool offlineEnvironment);
    ~CScheduleCommandExecutor() override;

    // One evaluation of the schedule: 0 when nothing was to be done (or only
    // the mode was recorded), else the state's check result.
    int execute() override;
    // The request waits: "Pending", "Scheduled" or "Staged".
    bool isCommandAllowed() override;

    // ---- Rules without the namespaces
    // An ISO 8601 date and time; one without a zone designator is UTC, as
    // the management processor's clock is.
    static QDateTime parseTime(const QString& text);
    // Whole minutes from NOW to SCHEDULED, cut toward zero (negative: the
    // schedule time lies behind); false, MINUTES untouched, when either text
    // does not parse.
    static bool minutesUntil(const QString& now, const QString& scheduled, int& minutes);
    // The schedule time has come: from the minute it is reached through the
    // 15th minute after it. Passed: from the 16th minute after it.
    static bool arrivedAt(int minutes);
    static bool passedAt(int minutes);
    // The appliance schedules only under "AutoDeployReboot"; any other
    // requestor under "AutoDeploy" too. Words in any case.
    static bool modeSupportsSchedule(const QString& requestor, const QString& mode);

private:
    int stage();
    int deploy();
    bool canWeGetMinutesLeft(int& minutes);
    bool scheduleTimeValid();
    bool isScheduleTimePassed();
    bool isScheduleTimeArrived();
    bool ifCurrentModeSupportsSchedule();
    bool isBaselineChangedByOnDemandCommand();
    bool isOnDemandStageDeployExecuted();
    RetCode setStatusAndMessageIDAndAdditionalMessageIds(QString requestStatus, ScheduleState state, RetCode code,
                                                         QList<RetCode> extra);
    // "Record failure CODE": state 3, "ScheduleFailed" with [CODE].
    RetCode recordFailure(RetCode code);
    // State 3 with [58] alone; the request's own members stay.
    void couldNotHonor();
    // Sets state 7, deploys, and moves on as after a deploy.
    int deployNow();
    // Sets state 7 and deploys at the schedule time: a refused deploy
    // (logged as REFUSAL) waits again in WAITING, any other outcome moves
    // on as after a deploy.
    RetCode deployOrWaitAgain(ScheduleState waiting, const QString& refusal);
    // 7 while the tool updates itself, else 8.
    void afterDeploy();
    // The refusals of a sub-command that leave the schedule waiting.
    static bool refused(int code);

    RetCode checkAndExecSchedulePending();
    RetCode checkAndExecStageDeployPending();
    RetCode checkAndExecDeployPending();
    // The waiting states before their time: the on-demand test, then the
    // passed test.
    RetCode checkNotArrived();
    // A schedule time that stopped parsing in a waiting state.
    RetCode invalidWhileWaiting();

    QSharedPointer<CCommandExecutor> m_stage;
    QSharedPointer<CCommandExecutor> m_deploy;
    QString m_vskCurrentTime;
    bool m_offlineEnvironment;
};
