// CCommandExecutorFactory: builds, for a command id and its parameter
// records, the graph of executors, with the service manager and the
// package-verification utility they share, and hands out the top executor.
// Executors are constructed nowhere else.
//
// Each command's builder is named by its row of the command table
// (commandtable.cpp): a function of the factory, which gives it the flags
// and references every executor is built with and the building blocks below
// that several graphs share. The builders and building blocks live in the
// source files of the executors they make: ccommandexecutorfactory_<area>.cpp.
#pragma once

#include "chintent.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class CCommandExecutor;
class CRISAdapter;
class CRISInterface;
class CRIZeredServiceManager;
class CSecurityUtility;

class CCommandExecutorFactory
{
public:
    typedef QList<QSharedPointer<CHIntent>> Parameters;
    typedef QSharedPointer<CCommandExecutor> Executor;

    struct Options
    {
        // The executors' service-mode flag.
        bool service = false;
        // KESTREL is 1.
        bool offlineEnvironment = false;
        // The executors print nothing.
        bool silence = false;
        // The update is driven by the management processor's update task
        // queue.
        bool queuedMode = false;
    };

    // Without options: every flag false.
    CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface);
    CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface, const Options& options);
    ~CCommandExecutorFactory();

    // Builds the graph of ID into EXECUTOR: true when one was made; false
    // only for the queued deploy finish (25) outside the queued mode, with
    // EXECUTOR left as it was. Throws std::runtime_error for an id without a
    // row, and passes on what a read while building throws (EXECUTOR then
    // unchanged).
    bool create(int id, Parameters parameters, Executor& executor);

    // ---- The context every builder builds in.
    CRISAdapter& adapter() const { return m_adapter; }
    CRISInterface& risInterface() const { return m_risInterface; }
    bool service() const { return m_service; }
    bool offlineEnvironment() const { return m_offlineEnvironment; }
    bool silence() const { return m_silence; }
    bool queuedMode() const { return m_queuedMode; }

    // Sets (never clears) the two flags when any record is so named.
    void getOptions(Parameters& parameters, bool& noAutoVerify, bool& offlineHighSecurity);
    Executor createDeployCommandExecutorArdune();
    Executor createDeployCommandExecutorLegacy();

    // A settings-backup writer that never prints: FILENAME is the canonical
    // engine temporary directory + "/" + FILENAME.
    static Executor formExportConfigCommandExecutorObject(bool service, bool internal, QString fileName,
                                                          CRISInterface& risInterface, bool includeInventory);
    // The one parameter record of that writer.
    static Parameters backupFileParameters(const QString& fileName);

    // ---- "Verify" of the root, written while a deploy graph is built
    // (whatever the write gives, the graph is built). DEPLOY: "noAutoVerify"
    // when any record is so named, else "autoVerify". DEPLOYREBOOT: by the
    // first record ("autoVerify" for none; another name leaves it). The
    // schedule command: "autoVerify" for an empty list only.
    void writeDeployVerify(const Parameters& parameters);
    void writeDeployRebootVerify(const Parameters& parameters);
    void writeScheduleVerify(const Parameters& parameters);

    // ---- Building blocks of the builders.
    // The clearing step of the stage and deploy graphs.
    Executor buildClearStagingStep();
    // STATUS outside the queued-update modes (2) and DEPLOY offlinehighsecurity (4).
    Executor buildOrdinaryStatus(bool serverSettings);
    Executor buildHighSecurityOfflineDeploy();
    // The queued-update group of ids 4, 5, 16 and 25.
    Executor buildQueuedUpdate(bool deployAndReboot, bool offline, const QString& returnCode);
    // The settings group of ids 6, 7 and 23: the set executor with its
    // service commands and settings backup, built with SILENCE and IMPORT.
    Executor buildSettingsGroup(Parameters& parameters, bool silence, bool import);

    // ---- The baseline deploy group of the legacy deploy, deploy-and-reboot,
    // deploy-finish, recover and schedule graphs: the stage command (its
    // clear-staging command and security utility), the reboot command, the
    // service group's register and deregister commands on one manager, the
    // verify command and the install command around them.
    struct BaselineDeployGroup
    {
        Executor stage;
        Executor reboot;
        Executor registerCommand;
        Executor verify;
        Executor install;
    };
    struct BaselineDeployOptions
    {
        // The stage command's offline flag.
        bool stageOffline = false;
        // The reboot command asks first.
        bool askBeforeReboot = false;
        // The register command installs in any mode and does not start.
        bool registerAlways = false;
        // The verify command skips its reboot check.
        bool verifySubCommand = false;
        // The install command's flags.
        bool rebootAfterDeploy = false;
        bool offline = false;
    };
    // Installs the factory's export as the install command's settings
    // backup.
    BaselineDeployGroup buildBaselineDeployGroup(const BaselineDeployOptions& options);
    // The group of the baseline DEPLOY and of the schedule command: staged
    // and deployed as the environment says, asking before the reboot.
    BaselineDeployOptions baselineDeployOptions(bool rebootAfterDeploy) const;
    // The deploy-finish graph of ids 16 (baseline) and 18: the group above,
    // the register-provider command and the deploy-finish command on top.
    Executor buildInstallFinish(const QString& returnCode, bool initialise, bool registerAndVerify);
    // DEPLOYREBOOT outside the queued mode.
    Executor buildDeployRebootLegacy();

    // ---- Shared parameter rules (names compared without regard to case).
    static bool anyNamed(const Parameters& parameters, const QString& name);
    static bool firstNamed(const Parameters& parameters, const QString& name);
    // The trimmed value of a first record so named, else FALLBACK.
    static QString firstValue(const Parameters& parameters, const QString& name, const QString& fallback);

private:
    // Writes VALUE; RECORD is logged when the write succeeded.
    void writeVerify(const QString& value, const QString& record);

    // Throws the unsupported-command error.
    [[noreturn]] static void unsupported();

    CRISAdapter& m_adapter;
    CRISInterface& m_risInterface;
    bool m_service;
    bool m_offlineEnvironment;
    bool m_silence;
    bool m_queuedMode;
};
