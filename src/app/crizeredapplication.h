// CRIZEREDApplication: the program's application object, one per process.
// It owns the process's only REST adapter and namespace cache, runs one
// command of the command line (the on-demand path) or the background
// service, probes the host, and puts the tool's registration on the
// management processor back in order before a command or a cycle acts on it.
//
// The members are spread over several source files, one per job:
// crizeredapplication.cpp (object, arguments, session, waiting),
// _ondemand.cpp (the on-demand path and the credentials of the line),
// _host.cpp (host and management-processor details), _recovery.cpp
// (interrupted initialisation, settings imports, queued deploy finish),
// _migration.cpp (provider migration and the backups it trusts) and the
// service files.
#pragma once

#include "ccommandexecutorfactory.h"
#include "cpollingstate.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredapplicationrecovery.h"
#include "retcode.h"

#include <QCoreApplication>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>

class CCommandLineParser;
class CHIntent;

class CRIZEREDApplication : public QCoreApplication
{
    Q_OBJECT

public:
    CRIZEREDApplication(int& argc, char** argv, bool offlineEnvironment, bool lyn10OrHigher);
    ~CRIZEREDApplication() override;
    CRIZEREDApplication(const CRIZEREDApplication&) = delete;
    CRIZEREDApplication& operator=(const CRIZEREDApplication&) = delete;

    // ---- On demand
    // Runs the one command of the command line: the executor's result; 1
    // when the line is refused, the recovery marker stands in the way or
    // the command id cannot be read; 27 when the update mode refuses it.
    int executeOnDemandMode();
    // All process arguments, program name included, from the local 8-bit
    // encoding.
    void getArgumentsOnLinux(QStringList& arguments);
    // Takes the credential records out of PARAMETERS and hands the
    // credentials to the adapter (stores them for SET once they worked).
    void handleVSKCredentials(int commandId, QSharedPointer<CHIntent> command,
                              QList<QSharedPointer<CHIntent>>& parameters);
    void callDeleteSession();

    // The shared wait: at least ms milliseconds, events handled meanwhile.
    static void timeToWait(int ms);

    // ---- Host and management-processor details
    // One framed log record with the management processor's type and
    // firmware and the host OS's name and version; none when neither reads.
    void logOSDetailsAndVskDetails();
    // 0 with the server generation from SMBIOS (e.g. "Lyn10"), else 1.
    static int getSystemGeneration(QString& generation);
    // True above generation 9, and when the generation cannot be told.
    static bool isLyn10orHigher();
    // Whether the host's PCI listing shows the supported management
    // processor; start-up refuses to run otherwise.
    static bool isSystemIsVsk5();

    // ---- Recovery, backups and migration
    // Runs the deploy-finish command for an interrupted initialisation.
    int recoverInitialisation();
    // Replaces a registration of another version (carrying its settings
    // over) and brings an offline-mode installation back online.
    int migrateProvider(bool service);
    // Imports the installation's settings backup when the tool's namespace
    // is missing; the result of the import, else 1.
    static int restoreProvider(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                               bool offlineEnvironment);
    // Runs the import-configuration command, silent, on a backup file.
    static int importSettingsFromBackup(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                                        bool offlineEnvironment, QString file, bool importEverything);
    // The same entry by entry, every setting FILE cannot give taken from
    // FALLBACKFILE (none when empty).
    static int importSettingsEachEntry(bool service, CRISInterface& risInterface, CRISAdapter& adapter,
                                       bool offlineEnvironment, const QString& file, const QString& fallbackFile);
    // Exports the pages that an installation's provider registration writes
    // afresh: the export's file, empty when there are none or it failed.
    static QString exportReplacedPages(bool service, CRISInterface& risInterface, CRISAdapter& adapter);
    // Runs the queued-update deploy finish with the tool's return code.
    static int deployFinishForArdune(bool queuedMode, CRISInterface& risInterface, CRISAdapter& adapter,
                                     bool offlineEnvironment, QString returnCode);

    // ---- The baseline automatic mode (crizeredapplication_legacy.cpp)
    // Runs the recover command: its result, 1 when none was built.
    int recover(bool service);
    // One turn of the service's baseline automatic mode: the recovery
    // first, then the schedule when an automatic mode has one requested.
    void executeLegacyAutoMode();

    // Whether a settings backup may be read: a regular file, owned by root
    // and writable by nobody else, in a folder of the same kind. Anything
    // else is logged and counts as no backup.
    static bool isTrustedBackup(const QString& path);

    CRISAdapter& adapter() { return m_adapter; }
    CRISInterface& risInterface() { return m_risInterface; }
    bool isOfflineEnvironment() const { return m_offlineEnvironment; }

private:
    // The on-demand path's pieces (crizeredapplication_ondemand.cpp).
    QStringList commandLineEntries();
    int runOnDemand(CCommandLineParser& parser, const QStringList& entries, int& id);
    void reportSilentFailure(int result, const QString& word);
    bool refusedByRecoveryMarker(const QStringList& entries);
    // False when the update mode refuses the command.
    bool preparedForCommand(int commandId, bool& queuedMode);
    bool refusedPage(int commandId);
    bool followUpdateMode(int mode, int commandId, bool& queuedMode);
    int runCommand(int commandId, const QList<QSharedPointer<CHIntent>>& parameters, bool queuedMode);
    void finishOnDemand(int commandId);
    void saveCredentialsForSet(const QString& user, const QString& password);

    // What a factory is built with, in the factory's order.
    struct FactoryRequest
    {
        CRISAdapter& adapter;
        CRISInterface& risInterface;
        CCommandExecutorFactory::Options options;
    };
    // Builds the command's executor and runs it: false when none was built;
    // BUILTMESSAGE (when not empty) is logged before the run.
    static bool runFactoryCommand(const FactoryRequest& request, int commandId,
                                  const QList<QSharedPointer<CHIntent>>& parameters, int& result,
                                  const QString& builtMessage);

    // The import command built for REQUEST and run: 0, else its result or 1.
    static int runImport(const FactoryRequest& request, const QList<QSharedPointer<CHIntent>>& parameters);
    // The migration's pieces (crizeredapplication_migration.cpp).
    int replaceOtherVersionProvider(bool service);
    // The import after the pages were replaced: the self-update backup where
    // there is one, else the settings backup, with LIVEEXPORT (when given)
    // for what it cannot give.
    int importReplacedSettings(bool service, const QString& liveExport);
    // Exports the pages about to be replaced into FILE (of the engine
    // folder), the inventory too with INCLUDEINVENTORY. True when it was
    // written.
    static bool exportLivePages(bool service, CRISInterface& risInterface, const QString& file, bool includeInventory);
    int bringOfflineModeOnline(bool service);

    CRISAdapter m_adapter;
    CRISInterface m_risInterface;
    bool m_offlineEnvironment;
    bool m_lyn10OrHigher;
    int m_argc;
    char** m_argv;
    // The hook executors call, and the one it replaced while this object
    // lives.
    CRIZEREDApplicationRecovery m_recovery;
    CRecoveryOperations* mp_previousRecovery;

    // ---- Service mode (crizeredapplication_service*.cpp)
public:
    // The background service's run (main's service branch): announces it,
    // publishes "Running", writes the pid file and polls until the stop
    // signal; then "Stopped", and the pid file goes. "Stopped" is published
    // and the pid file removed on every way out once the service started.
    // 0 when its loop ended, 1 when it could not run, and
    // SERVICE_ALREADY_RUNNING, with nothing published or written, when
    // another service holds the pid file (the one service there is) or the
    // file cannot be had as the service's lock.
    static const int SERVICE_ALREADY_RUNNING = 2;
    int startOnLinuxAsService();
    // The stop flag: set by the stop signal, never cleared. It is the
    // process's stop request, which the queue walk reads too.
    static std::atomic<bool>& killSignalReceived;
    // The handler of SIGUSR1 and SIGTERM: sets the stop flag, nothing else.
    static void killSignalHandler(int signalNumber);
    // Installs the handler for both signals with an empty mask and no
    // restart, so that a signal cuts a running sleep short; true.
    static bool registerSignalhandler();
    static bool serviceTerminated();
    // Publishes "ServiceState" when it differs (any case): 0 or the write's
    // code.
    int setServiceState(QString state);
    // The wait between two polling steps: turns of at most 1 s of events and
    // a 5 s sleep until BOUND milliseconds passed or the stop flag is set.
    // The polling interval's wait has the bound minutes x 60; after a cycle
    // held back by the walk lock it is one turn (CPollingState::waitBound).
    void waitForPollingInterval();
    static void waitForTimeElapsedOrKillSignal(int bound);
    // One polling step (CPollingState decides what runs): false when one of
    // its reads failed.
    bool doPolling();
    bool isSelfUpdateInProgress();
    // One automatic cycle; exceptions pass to the caller. False when another
    // run held the walk lock: the cycle did not run and is due at the next
    // turn.
    bool executeAutoMode();
    // The queued-update deployment: 0 in auto stage, the executor's result
    // when a deployment ran, 1 otherwise.
    int executeArduneAutoMode();
    // The baseline automatic mode's schedule turn (crizeredapplication_schedule.cpp):
    // the schedule command (21) built for the service and run; its result
    // is not used, exceptions pass to the caller.
    void executeSchedule();

private:
    static void renewCycleLog();
    // The cycle itself, under the walk lock.
    void runAutoCycle();
    bool updateManagerRunning();
    void actOnUpdateMode(int mode);
    void settleRebootOptions();
    static bool deploymentAllowed(const QString& requestor, const QString& requestState, bool withReboot);

    CPollingState m_pollingState;
    // A cycle found the walk lock held: the next ones look for it quietly.
    bool m_waitingForWalkLock = false;
};
