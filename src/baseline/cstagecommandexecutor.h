// CStageCommandExecutor: the STAGE command and the stage step of every
// baseline command graph. This class holds the admission test, the recording
// of an outcome as the request state, and the operations that the staging
// flow calls: the copy of the update-manager tool, the selection and copy of
// the component packages, keeping only the applicable ones, and the rule
// whether a package of the program itself may be installed as a self-update.
// The flow itself is execute().
#pragma once

#include "ccommandexecutor.h"
#include "cisomounter.h"
#include "csecurityutility.h"
#include "czkbxmadapter.h"
#include "retcode.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CHIntent;
class CRISAdapter;
class CRISInterface;

class CStageCommandExecutor : public CCommandExecutor
{
public:
    CStageCommandExecutor(bool serviceMode, bool silence, CRISAdapter& risAdapter, CRISInterface& risInterface,
                          QSharedPointer<CCommandExecutor> clearStaging,
                          QSharedPointer<CSecurityUtility> securityUtility, bool offlineEnvironment,
                          bool queuedUpdateMode);
    ~CStageCommandExecutor() override;

    // The staging flow: 1 in the queued mode, 14 or 46 refused, 33 staged
    // (or nothing to stage), else the code of the recorded failure. A read
    // that throws leaves it, after an eject when an image was inserted.
    int execute() override;

    // What one run keeps; the component phase works on it too.
    struct StageRun
    {
        int result = RC_SUCCESS;
        bool toolStepReached = false;
        QString baselineUri;
        QString maskedUri;
        QString mountPoint;
        QString packageDirectory;
        QString stagingDirectory;
        QString toolDirectory;
        bool debranded = false;
        QStringList selfDiscoveryList;
        bool selfDiscoveryAvailable = false;
        QString componentSource;
        QString toolExecutable;
        std::unique_ptr<CISOMounter> mounter;
        std::unique_ptr<CZKBXMAdapter> toolAdapter;
        QList<QSharedPointer<CHIntent>> components;
        // An image is inserted that the end of run has not ejected yet.
        bool inserted = false;
    };

    // ---- The flow's rules, over what was read
    // http(s) and ".iso" at the end, in any case.
    static bool isValidBaselineUri(const QString& uri);
    // StageRetryCount bounded to 0..10 (a negative one would never end the
    // loop), so the attempts are that plus one.
    static int boundedRetryCount(int stageRetryCount);
    // What the budget leaves after elapsedMs; the tool runs only above
    // STAGE_MIN_TOOL_TIME_MS.
    static qint64 remainingBudgetMs(qint64 elapsedMs);
    static bool toolMayRun(qint64 remainingMs);
    // Whether the reboot options' action is kept as it is (exact case).
    static bool keepsRebootAction(const QString& action);
    // The mount attempts: attempt(number, remaining) is one mounter call;
    // retries are announced and slept through CGlobal::sleep. The last
    // result.
    int mountWithRetries(int retryCount, int retryDelaySeconds,
                         const std::function<int(int attempt, int remaining)>& attempt);
    // The outcome code of a final mount result: 38 busy, 37 otherwise.
    static RetCode mountFailureCode(int mountResult);

    // Whether the request may be staged now; changes nothing. Throws when
    // Settings cannot give RequestStatus or OperationMode.
    bool isCommandAllowed() override;
    // Writes the outcome (state, code's message id, additional ids) and
    // prints message once it is written: code, or the write's own result.
    RetCode updateRequestStatus(QString state, QString message, RetCode code, bool flag);

    // ---- The tool's files
    bool checkFreeSpaceZkbxm(QString source, QStringList names, QString target);
    // 0; 1 when the tool files could not be copied (nothing written); or
    // the written outcome of a failed REST-tool copy.
    RetCode copyRequiredFiles(QString source, QString target, bool copyRestTool, QStringList toolNames,
                              QStringList restToolNames);
    RetCode copyRemainingFiles(QString source, QString target, bool copyDriver, QStringList names);
    // True when the named packages' signature files were copied or none
    // exists.
    bool copyCompsigFiles(QString source, QString target, QStringList fileNames);

    // ---- Selecting and copying the packages
    // 0 when a query of the tool database ran, else 1; entries are appended.
    int getSelfDiscoveryComponentList(QStringList& list, QString databaseFile, QString packageDirectory);
    // 33 when the selected packages are staged; otherwise the written
    // outcome (Activated when nothing is left, StageFailed 36, 41 or 49).
    RetCode downloadComponents(QString source, QString target, QList<QSharedPointer<CHIntent>>& components,
                               QStringList& selfDiscoveryList, bool directDeploy, bool unbranded, bool& nothingToStage);
    bool checkFreeSpaceComp(QString source, QStringList names, QString target);

    // ---- The applicable packages and the self-update package
    // True when an entry that should go could not be deleted.
    bool removeInApplicableComponents(QString stagingDirectory, QList<QSharedPointer<CHIntent>>& components);
    // 0, 1 for no room, 41 for a failed copy; writes no state.
    RetCode copyApplicableComponents(QList<QSharedPointer<CHIntent>> components, QString stagingDirectory,
                                     QString packageDirectory, QString selfUpdateFile);
    bool checkFreeSpaceZkbxmComp(QString source, QList<QSharedPointer<CHIntent>> components, QString target);
    bool getSelfUpdateDetails(QList<QSharedPointer<CHIntent>> components, QString directory, QString& selfUpdateFile);
    bool isSelfUpdateAllowed(QString directory, QString fileName, bool& isProgramPackage);
    bool isHigherVersion(QString version);
    // A placeholder: false, outputs untouched.
    bool getCompNameAndVersion(QString path, QString& name, QString& version);

    // The tool's file lists that the flow hands to the copies, by edition:
    // the required files (top level and x64), the REST tool's, the remaining
    // common ones, and the free-space list (required, then common).
    static QStringList requiredToolFiles(bool debranded);
    static QStringList restToolFiles(bool debranded);
    static QStringList commonToolFiles();
    static QStringList toolSpaceFiles(bool debranded);

    // ---- The rules behind the operations, over what they have read
    // The state to write and the additional codes, from the schedule as read
    // (whether one is requested, its status and option) and the
    // failed-dependency flag.
    static QString outcomeState(const QString& state, bool scheduleRequest, const QString& scheduleStatus,
                                const QString& scheduleOption, bool failedDependency, QList<RetCode>& additional);
    // The code of a copy that failed after elapsedMs on the staging
    // stopwatch: 49 once the budget is spent, 41 before.
    static RetCode copyFailureCode(qint64 elapsedMs);
    // The milliseconds on the staging stopwatch (0 before it was started).
    static qint64 stagingElapsedMs();
    // The pattern that keeps a package with its signature files and its
    // configuration folder.
    static QString keepPatternOf(const QString& fileName);
    // A package name as signature-file pattern: ".rpm" (exact case) becomes
    // "*.compsig".
    static QString compsigPatternOf(const QString& fileName);
    // The version of a program package name: after the first "krt-", up to
    // the next ".linux" (lower-case name).
    static QString programPackageVersion(const QString& lowerCaseName);
    // Whether the name is on the blocked list or names an earlier version of
    // the program.
    static bool isBlockedPackage(const QString& fileName);
    // The components that match the old self-update patterns, pattern by
    // pattern.
    static QStringList oldSelfUpdatePackages(const QStringList& components);

    // A component's configuration folder with all its content, no time-out.
    static bool copyConfigFolder(const QString& source, const QString& target, const QString& name);
    // The first entry below FOLDER (FOLDER itself included) that leads out of
    // MEDIUM: a link whose target lies outside it. Links that stay on the
    // medium are followed; empty when nothing leaves it.
    static QString entryLeavingMedium(const QString& folder, const QString& medium);

    bool failedDependency() const { return m_failedDependency; }
    void setFailedDependency(bool failed) { m_failedDependency = failed; }

protected:
    // The message, simplified, with a line break.
    void print(const QString& message, MsgType type);

    CRISAdapter* mp_risAdapter;  // not owned
    CRISInterface* mp_interface; // not owned
    bool m_offlineEnvironment;
    bool m_queuedUpdateMode;
    bool m_failedDependency;
    QSharedPointer<CCommandExecutor> m_clearStaging;
    QSharedPointer<CSecurityUtility> m_securityUtility;

private:
    // ---- The flow's steps (cstagecommandexecutor_flow.cpp): false where
    // the run goes on with the end of run or the clean-up only.
    int runFlow(StageRun& run);
    int refuse();
    bool prepareRequest(StageRun& run);
    void resetInventoryAndRebootOptions();
    void removeToolWorkFolders();
    bool startStaging(StageRun& run);
    bool mountBaseline(StageRun& run);
    bool stageFromMedium(StageRun& run);
    void setDirectories(StageRun& run);
    // StageFailed (41) when the package folder leads out of the medium.
    bool checkMedium(StageRun& run);
    void readSelfDiscovery(StageRun& run);
    bool checkBaseline(StageRun& run);
    bool stageTool(StageRun& run);
    static QString versionFailureMessage(RetCode version);
    RetCode recordToolCopyFailure();
    static void logTimeOut(qint64 elapsedMs);
    void clearStagingAfterFailure(const QString& successRecord);
    void endOfRun(StageRun& run);
    void cleanUp(StageRun& run);
    // Ejects an image still inserted while a thrown read leaves the flow.
    void ejectOnException(StageRun& run);

    // ---- The component phase (cstagecommandexecutor_components.cpp)
    void runComponentPhase(StageRun& run);
    bool downloadStep(StageRun& run, bool directDeploy);
    void removeSelfDiscoveryLeftovers(const StageRun& run);
    void recordBaselineVersion(StageRun& run);
    int stageStep(StageRun& run, bool directDeploy, bool& selfUpdate, QString& selfUpdateName);
    void decideDirectDeploySelfUpdate(StageRun& run, bool& selfUpdate, QString& selfUpdateName);
    void recordStaged(StageRun& run, bool directDeploy, bool selfUpdate, const QString& selfUpdateName);
    void recordSystemInventory(StageRun& run);
    RetCode componentSignatureFailure();

    // downloadComponents' steps.
    QStringList downloadFilters(bool directDeploy, bool unbranded, const QStringList& selfDiscoveryList,
                                QList<QSharedPointer<CHIntent>>& components);
    void dropOldSelfUpdatePackages(const QString& source, bool directDeploy, QStringList& components,
                                   const QStringList& exclusions);
    RetCode copySelection(const QString& source, const QString& target, const QStringList& filters,
                          const QStringList& exclusions, const QStringList& components, bool directDeploy,
                          bool unbranded);
    // copyApplicableComponents' steps: one component (false: staging fails).
    bool stageComponent(const QString& file, const QString& name, const QString& stagingDirectory,
                        const QString& packageDirectory);
    bool stageBundleFile(const QString& stagingDirectory, const QString& packageDirectory);
};
