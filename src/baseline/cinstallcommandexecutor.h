// CInstallCommandExecutor: the baseline deploy command. It admits a request
// that waits in Settings, stages the baseline first when that is still
// needed, hands over to a self-update when the staged baseline carries a new
// version of the program, checks the staging directory and the tool, runs the
// update-manager tool's deployment and lets the completion operations turn
// its outcome into the request's final state. At the end it gathers the
// tool's logs (online) or uploads them to the BLOB store (offline).
//
// The completion operations are static and take the reporting executor, so
// that the deploy-finish command uses them with itself as reporter.
#pragma once

#include "ccommandexecutor.h"
#include "csecurityutility.h"
#include "retcode.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CRISAdapter;
class CRISInterface;
class CZKBXMAdapter;

class CInstallCommandExecutor : public CCommandExecutor
{
public:
    // Run results of the tool as the completion reads them, and the result
    // of a command refused at admission.
    static constexpr int RUN_DEPLOYED = 2;
    static constexpr int RUN_REBOOT_REQUIRED = 3;
    static constexpr int RUN_UP_TO_DATE = 4;
    static constexpr int REFUSED = 14;

    // Makes the settings-backup command (the factory's export): service
    // flag, internal flag, the file's name, the cache, with the inventory.
    typedef std::function<QSharedPointer<CCommandExecutor>(bool, bool, QString, CRISInterface&, bool)>
        BackupCommandMaker;

    // Only stores the values.
    CInstallCommandExecutor(bool serviceMode, bool silence, CRISInterface& risInterface, CRISAdapter& risAdapter,
                            QSharedPointer<CCommandExecutor> stageCommand,
                            QSharedPointer<CCommandExecutor> rebootCommand,
                            QSharedPointer<CCommandExecutor> registerCommand,
                            QSharedPointer<CCommandExecutor> verifyCommand,
                            QSharedPointer<CSecurityUtility> securityUtility, bool rebootAfterDeploy,
                            bool offlineEnvironment);
    ~CInstallCommandExecutor() override;

    int execute() override;
    // Whether the request may be deployed now. An offline request in the
    // offline environment gets Verify "noVerify" even when refused.
    bool isCommandAllowed() override;

    // 33 when no staging is needed, else the stage command's result.
    RetCode doStagingIfNeeded(QString requestStatus, QStringList& additionalIds, bool& offlineLogsAllowed);
    // 0 (handed over, or a hand-over in progress) or 32 (signature failed).
    RetCode triggerSelfUpdate(QString stagingDirectory);
    RetCode runSelfUpdate(QString stagingDirectory);
    // True when the tool's files and the inventory's components are there.
    bool checkBXMAndComponentsIntegrity(CZKBXMAdapter& adapter);
    RetCode handleBXMCheckErrors(RetCode versionCheck);
    void deleteBXMPDB(QString stagingDirectory, CZKBXMAdapter& adapter);
    // The completion's result, whatever the tool returned.
    RetCode runBXMForDeployment(CZKBXMAdapter& adapter, bool unused);
    // The result of a refused command: 14, 46 or 1.
    RetCode checkIfBXMisRunningAndUpdate();
    void collectLogsAndWriteToBlobIfNeeded(CRISInterface& risInterface, bool offlineEnvironment, bool debranded,
                                           bool offlineLogsAllowed);

    // ---- The settings backup before the tool's run
    // One absolute file for the writer here and the restore after the run:
    // the executable's directory, then "../config/backup_cfg_installing.dat".
    static QString installingBackupPath();
    // The application puts the factory's export in place; the one replaced
    // comes back. Without one the backup is skipped (logged).
    static BackupCommandMaker setBackupCommandMaker(BackupCommandMaker maker);
    void saveSettingsBackup();

    // ---- Completion (also the deploy-finish command's)
    static RetCode postBXMExecute(CCommandExecutor* reporter, CRISInterface& risInterface, CRISAdapter& risAdapter,
                                  bool offline, bool serviceMode, bool rebootAfterDeploy,
                                  QSharedPointer<CCommandExecutor> registerCommand,
                                  QSharedPointer<CCommandExecutor> rebootCommand,
                                  QSharedPointer<CCommandExecutor> verifyCommand);
    static RetCode updateBXMTimeOut(CCommandExecutor* reporter, bool debranded);
    // A tool run that timed out, could not start or was ended by a signal:
    // whatever report it left is no answer. CAUSE printed, InstallFailed.
    static RetCode failRun(CCommandExecutor* reporter, CRISInterface& risInterface, CRISAdapter& risAdapter,
                           bool offline, bool serviceMode, const QString& cause);
    static RetCode setDeployFailed(CCommandExecutor* reporter, bool debranded);
    static RetCode updateDeployResults(QString stagingDirectory, bool offline, CRISInterface& risInterface,
                                       CRISAdapter& risAdapter, QString& message);
    static RetCode updateActivationResults(QString stagingDirectory, CRISInterface& risInterface,
                                           CRISAdapter& risAdapter, QString& message);
    static void printStatusToFile(CRISInterface& risInterface, CRISAdapter& risAdapter, QString& message);
    static void setLastRebootTime(CRISInterface& risInterface);
    static void registerServiceForVerification(CRISInterface& risInterface, QString& message,
                                               QSharedPointer<CCommandExecutor> registerCommand);
    static void waitForOffline(CRISInterface& risInterface);

    // The results file: "logs" of the engine folder, then the file's name.
    static QString deployResultsPath();
    // Whether the completion registers the service: Mode holds "ondemand",
    // Verify is "autoVerify" and the request waits for its reboot or is
    // activating (any case).
    static bool needsRegistration(const QString& mode, const QString& verify, const QString& requestStatus);

private:
    void print(const QString& message, MsgType type);
    // The written state's result when the write failed, else code after
    // printing message as an error.
    RetCode failWith(const QString& state, RetCode code, const QString& message);
    // Steps 9 to 19 of a run on a staged request.
    RetCode deployStaged(const QString& stagingDirectory, bool& debranded);
    RetCode runChecks(CZKBXMAdapter& adapter, bool debranded);
    // The outcomes of postBXMExecute by the tool's result kind.
    static RetCode finishDeployed(CCommandExecutor* reporter, CRISInterface& risInterface, CRISAdapter& risAdapter,
                                  bool offline, const QString& stagingDirectory,
                                  QSharedPointer<CCommandExecutor> verifyCommand);
    static RetCode finishRebootNeeded(CCommandExecutor* reporter, CRISInterface& risInterface, CRISAdapter& risAdapter,
                                      bool offline, bool rebootAfterDeploy, const QString& stagingDirectory,
                                      QSharedPointer<CCommandExecutor> registerCommand,
                                      QSharedPointer<CCommandExecutor> rebootCommand);
    static void activateOffline(CCommandExecutor* reporter, CRISInterface& risInterface, CRISAdapter& risAdapter,
                                const QString& stagingDirectory);
    static void show(CCommandExecutor* reporter, QString& message);

    CRISInterface& m_interface;
    CRISAdapter& m_adapter;
    QSharedPointer<CCommandExecutor> m_stageCommand;
    QSharedPointer<CCommandExecutor> m_rebootCommand;
    QSharedPointer<CCommandExecutor> m_registerCommand;
    QSharedPointer<CCommandExecutor> m_verifyCommand;
    QSharedPointer<CSecurityUtility> m_securityUtility;
    bool m_rebootAfterDeploy;
    bool m_offlineEnvironment;
};
