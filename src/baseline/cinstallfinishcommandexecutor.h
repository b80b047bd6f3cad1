// CInstallFinishCommandExecutor: the deploy-finish command. It completes
// what a deploy started and that went on without the program: the
// post-installation initialisation (provider registration, the installer's
// settings backups restored, the recovery file removed), the queued-update
// deploy finish while a queued update is in progress, the wait for an
// update-manager tool run that a deploy left running with the deploy's
// post-processing after it, and the end of the program's self-update.
#pragma once

#include "ccommandexecutor.h"
#include "retcode.h"

#include <QSharedPointer>
#include <QString>

class CRISAdapter;
class CRIZeredSystemInventoryNS;

class CInstallFinishCommandExecutor : public CCommandExecutor
{
public:
    // How long the tool may run: 6 h, 1 h with the offline flag; one probe
    // every 10 s.
    static constexpr int WAIT_LIMIT_MS = 21600000;
    static constexpr int OFFLINE_WAIT_LIMIT_MS = 3600000;
    static constexpr int POLL_MS = 10000;

    struct Options
    {
        // The update-manager tool's return code, as the command line gave it.
        QString returnCode;
        // Run the post-installation initialisation first.
        bool initialise = false;
        // Handed to the deploy's post-processing; offline also shortens the
        // wait.
        bool rebootAfterDeploy = false;
        bool offline = false;
    };

    CInstallFinishCommandExecutor(bool service, bool silence, CRISInterface& risInterface, CRISAdapter& adapter,
                                  QSharedPointer<CCommandExecutor> rebootCommand,
                                  QSharedPointer<CCommandExecutor> registerCommand,
                                  QSharedPointer<CCommandExecutor> verifyCommand,
                                  QSharedPointer<CCommandExecutor> registerProviderCommand,
                                  QSharedPointer<CCommandExecutor> deployCommand, const Options& options);
    ~CInstallFinishCommandExecutor() override;

    // 1 when the initialisation did not complete; the queued deploy
    // finish's result in update mode 78; the wait's result for
    // "Installing"; 1 for "Staged" or "Scheduled"; else 0.
    int execute() override;
    bool isCommandAllowed() override;

    // Run only while the recovery file exists: true only when every step
    // succeeded and the file was removed.
    bool performInstallInitialization();
    // Says which step kept the initialisation from completing.
    void reportIncompleteInitialization(bool provider, bool backup, bool user);
    RetCode waitForBXMAndFinalize();
    // Clears the immutable attribute of an earlier layout's staging folder.
    void removeStagingDirectoryLock();
    void finalizeSelfUpdate();
    // Marks the program's own components of INVENTORY as the self-update
    // left them; the caller writes the record.
    void updateKRTStatus(CRIZeredSystemInventoryNS& inventory, bool success);

    QString returnCode() const { return m_returnCode; }
    bool initialises() const { return m_initialise; }

private:
    // Restores FILE when it exists, every setting it cannot give from
    // FALLBACK (none when empty): 0 when absent, else the import's result.
    int restoreBackup(const QString& file, const QString& fallback, const QString& record);
    // Deletes FILE after a successful restore, logging RECORD.
    void deleteRestored(int restored, const QString& file, const QString& record);
    // InstallFailed with RecoveryDeployFailed for a deploy that left no
    // outcome to read, CAUSE printed.
    RetCode failInterruptedDeploy(const QString& cause);
    // The wait itself: true when the tool ended within LIMIT.
    bool waitForTool(qint64 pid, int limitMs);
    void gatherSelfUpdateLogs(bool debranded);
    void deleteOwnPackage();
    void print(const QString& message, bool lineBreak, MsgType type);

    CRISInterface* mp_interface;
    CRISAdapter* mp_adapter;
    QSharedPointer<CCommandExecutor> m_rebootCommand;
    QSharedPointer<CCommandExecutor> m_registerProviderCommand;
    QSharedPointer<CCommandExecutor> m_verifyCommand;
    QSharedPointer<CCommandExecutor> m_registerCommand;
    QSharedPointer<CCommandExecutor> m_deployCommand;
    QString m_returnCode;
    bool m_initialise;
    bool m_rebootAfterDeploy;
    bool m_offline;
};
