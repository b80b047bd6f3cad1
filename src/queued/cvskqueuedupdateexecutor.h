// The queued update: one execute() walks the management processor's update
// task queue once, in list order. For each entry it decides from the entry's
// state, command, agents and time window whether Krt carries it out (and
// then marks it, installs its component, waits or resets, and PATCHes the
// result back), waits for another agent, or stops the walk. At the end it
// records one outcome as the Settings "MessageID" and resets the server when
// an installed component needs it and the run may reboot.
#pragma once

#include "ccommandexecutor.h"
#include "chintent.h"
#include "retcode.h"

#include <QDateTime>
#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CInstall;
class CRISAdapter;
class CSecurityUtility;
class CVSKUpdateTask;

class CVSKQueuedUpdateExecutor : public CCommandExecutor
{
public:
    // The commands of a queue entry (compared in any letter case).
    enum command { ApplyUpdate = 0, ResetServer = 1, ResetBmc = 2, HardPowerCycle = 3, Wait = 4, Unknown = 5 };

    // rebootAfterDeploy: this run may reset the server itself;
    // offlineEnvironment: only admission reads it; returnCode: the
    // "krtreturncode" of a deploy finish, read when a self-update completes.
    CVSKQueuedUpdateExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, CRISAdapter& adapter,
                             QSharedPointer<CCommandExecutor> clearStaging, QSharedPointer<CCommandExecutor> reboot,
                             QSharedPointer<CSecurityUtility> securityUtility, bool rebootAfterDeploy,
                             bool offlineEnvironment, QString returnCode);
    ~CVSKQueuedUpdateExecutor() override;
    CVSKQueuedUpdateExecutor(const CVSKQueuedUpdateExecutor&) = delete;
    CVSKQueuedUpdateExecutor& operator=(const CVSKQueuedUpdateExecutor&) = delete;

    // The walk: the last entry step's result (0 when none ran), or the
    // admission's (14, 46, 1), or the clear-staging command's.
    int execute() override;
    bool isCommandAllowed() override;

    // What the factory gave (for its tests).
    bool rebootsAfterDeploy() const { return rebootAfterDeploy; }
    bool runsOffline() const { return offlineEnvironment; }
    QString givenReturnCode() const { return returnCode; }
    QSharedPointer<CCommandExecutor> rebootCommand() const { return rebootExecutor; }
    QSharedPointer<CCommandExecutor> clearStagingCommand() const { return clearStagingExecutor; }

    // ---- Pure rules of the walk.
    // 83 expired, 84 due, 85 not yet due, from the management processor's
    // time and the entry's bounds (ISO 8601). An empty Expire never expires;
    // an unreadable current time, StartAfter or Expire is never due.
    static RetCode withinSchedule(const QString& currentTime, const QString& startAfter, const QString& expire);
    // The entry (or component) names Krt among its agents; a null one not.
    static bool updatableByAgent(const QSharedPointer<CHIntent>& entry);
    // The entry's agents are exactly the one name "Uefi" (any case).
    static bool updatableByUefiOnly(const QSharedPointer<CHIntent>& entry);
    static command getCommandEnumFromString(const QString& text);
    static QString getCommandStringFromEnum(command value);
    // Complete or Expired 0; InProgress 85; Pending 85 unless allowed, then
    // 1; any other state 1.
    static RetCode skipThisEntry(const QSharedPointer<CHIntent>& entry, bool pendingAllowed);
    // Whether the entry (the first one not Complete) is Krt's own
    // ResetServer, still InProgress, with a readable boot record that no boot
    // has followed: the reset the walk asked for is still to come.
    static bool awaitsReset(const QSharedPointer<CHIntent>& entry, const QString& recordedBoot,
                            const QDateTime& currentBoot);

    // ---- Pure rules of one installation.
    // Whether AVAILABLE is newer than INSTALLED in the first three fields;
    // equal ones ask the rewrite test for COMPONENTPATH (then cleared).
    static bool checkForUpgrade(const QString& available, const QString& installed, const QString& componentPath);
    // The last 2048 bytes of the log as Latin-1, read back up to a NUL.
    static QString getCompLogFor2048Bits(const QString& log);
    static void convertRetCodeState(RetCode code, QString& state);
    // Split at every single blank; empty parts kept.
    static QStringList executionParameters(const QString& text);
    // The component configuration (Base64 of a JSON object, read up to its
    // first NUL byte): the object, or null with the error to log.
    static QSharedPointer<CHIntent> decodeConfiguration(const QString& base64, QString& error);
    // Writes FileName with Content: false (error logged) for a null object,
    // an empty or relative FileName, or a file that cannot be written.
    static bool generateComponentConfigFile(const QSharedPointer<CHIntent>& configuration);
    // The component's JSON with its configuration masked, for the log.
    static QString componentForLog(const QSharedPointer<CHIntent>& component);

    // ---- Result tests of a completed entry (they log its contents).
    static bool isComponentUpdateFailed(const QSharedPointer<CHIntent>& entry);
    // A result message id that holds none of the success names.
    static bool isFailedMessageId(const QString& messageId);
    static bool isComponentUpdateRequiresReboot(const QSharedPointer<CHIntent>& entry);

    // Never called: the TPM bypass adjustment of a component's parameters.
    void addRemoveTpmBypassFlagIfNeeded(QString deviceClass, QStringList& parameters);

private:
    // The bound of the walk's wait for a component, another agent's or one
    // an earlier Krt process left running: an hour.
    static constexpr qint64 kComponentWaitLimitMs = 3600000;

    // The walk's own flags, cleared at its start.
    struct Walk
    {
        bool firstDueEntryHandled = false;
        bool stopWithReset = false;
        bool selfUpdate = false;
        int stepResult = RC_SUCCESS;
        bool stopped = false;
        // Stopped at a failure: a failed entry or write, an entry met in a
        // failed state, a wait given up.
        bool failed = false;
        // The entry it stopped at is Krt's and still Pending.
        bool ownPendingLeft = false;
        // Stopped by the stop request: the entries left wait for the next
        // walk, and the server is not reset.
        bool stopRequested = false;
        // The members after the one it stopped at.
        QStringList unvisited;
    };

    // ---- The walk (cvskqueuedupdateexecutor.cpp).
    int refusedAdmission();
    // Waits for a component an earlier Krt process left running: false when
    // it still runs (the walk does not start).
    bool earlierComponentEnded();
    // Ends the walk when a stop was asked for, before the entry at URI
    // starts work: true then.
    bool stopBeforeWork(const QString& uri, Walk& walk);
    bool prepareStagingDirectory(int& result);
    void walkEntry(const QString& uri, Walk& walk);
    void ownPendingEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk);
    // withinSchedule for the entry at URI, an unreadable bound logged.
    RetCode entryWindow(const QSharedPointer<CHIntent>& entry, const QString& uri);
    void runOwnCommand(const QSharedPointer<CHIntent>& entry, Walk& walk);
    // A Wait entry's sleep, then its Complete document: false when a stop
    // cut it short (the entry keeps its InProgress marking; the walk ends).
    bool runWait(const QSharedPointer<CHIntent>& entry, Walk& walk);
    // The wait for another agent's entry ended without a final state.
    static void waitGivenUp(Walk& walk);
    void foreignPendingEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk);
    void ownInProgressEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk);
    void foreignInProgressEntry(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk);
    void completeEntry(const QSharedPointer<CHIntent>& entry);
    void otherStateEntry(int state, Walk& walk);
    void recordOutcome(Walk& walk);
    void keepResetForNextWalk();
    bool ownEntryLeftPending(const Walk& walk);
    void logCumulativeFlags() const;
    // The due first entry's settings writes.
    void firstDueEntry(Walk& walk);
    // Sets the three members of the entry document (an empty RESULT: none).
    void setEntryUpdate(const QString& state, const QString& resultLog, const QString& result);
    void setEntryResult(const QString& result);
    // Tries a failed write again by the transports' rule, with pauses on
    // the process clock; the last code.
    RetCode patchEntry(const QString& uri);
    // The kept outcome of an entry whose final write may not get through.
    void keepFinalOutcome(const QString& uri, const QString& fileName);
    // An InProgress entry of Krt's with a kept outcome gets it written:
    // false when none is kept.
    bool writeKeptOutcome(const QSharedPointer<CHIntent>& entry, const QString& uri, Walk& walk);
    void followKeptOutcome(const QSharedPointer<CHIntent>& kept, Walk& walk);
    void writeOutcomeMessageId();
    // The host's boot time as recorded, empty when it cannot be read.
    static QString currentBootStamp();
    // False when a stop cut the sleep short.
    static bool sleepSeconds(long long seconds);

    // ---- One installation (cvskqueuedupdateexecutor_apply.cpp).
    RetCode applyUpdateQueueItem(QSharedPointer<CHIntent> entry, bool& selfUpdate);
    RetCode failApply(const QString& resultId);
    void selfComponentTest(const QString& name, const QSharedPointer<CHIntent>& component, const QString& path);
    void writeConfigurationFile(const QString& configuration);

    // ---- A reset the walk asked for that the host has not made yet
    // (cvskqueuedupdateexecutor_pendingreset.cpp): the walk stops before it
    // changes anything, the staging folder included.
    bool resetPending();

    // ---- Resets, recovery, waits (cvskqueuedupdateexecutor_reset.cpp).
    void resetServer();
    bool applianceResetAllowed(const QString& requestor);
    bool requiredRebootDetected();
    RetCode recoverComponentState(QSharedPointer<CHIntent> entry);
    RetCode completeSelfUpdate(QSharedPointer<CHIntent> entry);
    bool isSelfUpdateSet(QSharedPointer<CHIntent> entry);
    RetCode waitForTaskQueueCompletion(QString uri, const QString& fileName);
    void runRebootCommand();

    CRISInterface* interface;
    CRISAdapter* adapter;
    QSharedPointer<CCommandExecutor> clearStagingExecutor;
    QSharedPointer<CCommandExecutor> rebootExecutor;
    CVSKUpdateTask* updateTask;
    QString stagingDirectory;
    bool rebootAfterDeploy;
    bool cumulativeReboot;
    bool cumulativeFailure;
    bool offlineEnvironment;
    QString returnCode;
    CInstall* install;
    QSharedPointer<CHIntent> entryUpdate;
    QSharedPointer<CSecurityUtility> securityUtility;
    RetCode outcome;
    // Entries read before the walk (resetPending), by URI: the walk's first
    // read of each, so the look ahead costs no request.
    QHash<QString, QSharedPointer<CHIntent>> readAhead;
};
