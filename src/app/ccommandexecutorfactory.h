// CCommandExecutorFactory: the program's registry of commands. For a command
// id and its parameter records it builds the graph of executors, with the
// service manager and the package-verification utility they share, and hands
// out the top executor. Executors are constructed nowhere else.
//
// Each command is one row of builders(), the id and its builder, and each
// builder (and building block) lives in the source file of the executors it
// makes: ccommandexecutorfactory_<area>.cpp. The words, rules and on-demand
// traits of the ids are the command table's (src/command).
#pragma once

#include "chintent.h"

#include <QHash>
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

    // service: the executors' service-mode flag; offlineEnvironment: KESTREL
    // is 1; silence: the executors print nothing; queuedMode: the update is
    // driven by the management processor's update task queue.
    CCommandExecutorFactory(CRISAdapter& adapter, CRISInterface& risInterface, bool service, bool offlineEnvironment,
                            bool silence, bool queuedMode);
    ~CCommandExecutorFactory();

    // Builds the graph of ID into EXECUTOR: true when one was made; false
    // only for the queued deploy finish (25) outside the queued mode, with
    // EXECUTOR left as it was. Throws std::runtime_error for an id without a
    // builder, and passes on what a read while building throws (EXECUTOR then
    // unchanged).
    bool create(int id, Parameters parameters, Executor& executor);
    // The ids create() builds.
    static QList<int> builtIds();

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

private:
    // Writes VALUE; RECORD is logged when the write succeeded.
    void writeVerify(const QString& value, const QString& record);

    // Throws the unsupported-command error.
    [[noreturn]] static void unsupported();

    // ---- The builders of create(), one per command id, all of one form.
    typedef Executor (CCommandExecutorFactory::*Builder)(Parameters& parameters);
    // Id -> builder: an id without a row is unsupported.
    static const QHash<int, Builder>& builders();

    Executor buildHelp(Parameters& parameters);                // 1
    Executor buildStatus(Parameters& parameters);              // 2
    Executor buildStage(Parameters& parameters);               // 3
    Executor buildDeploy(Parameters& parameters);              // 4
    Executor buildDeployReboot(Parameters& parameters);        // 5
    Executor buildSet(Parameters& parameters);                 // 6
    Executor buildImportConfig(Parameters& parameters);        // 7
    Executor buildExportConfig(Parameters& parameters);        // 8
    Executor buildRegister(Parameters& parameters);            // 9
    Executor buildDeregister(Parameters& parameters);          // 10
    Executor buildClearStaging(Parameters& parameters);        // 11
    Executor buildActivate(Parameters& parameters);            // 12
    Executor buildStop(Parameters& parameters);                // 13
    Executor buildStart(Parameters& parameters);               // 14
    Executor buildVersion(Parameters& parameters);             // 15
    Executor buildDeployFinish(Parameters& parameters);        // 16
    Executor buildVerify(Parameters& parameters);              // 17
    Executor buildRecover(Parameters& parameters);             // 18
    Executor buildIsSelfUpdate(Parameters& parameters);        // 19
    Executor buildConfigure(Parameters& parameters);           // 20
    Executor buildSchedule(Parameters& parameters);            // 21
    Executor buildImportKeys(Parameters& parameters);          // 22
    Executor buildImportConfigFromQlb(Parameters& parameters); // 23
    Executor buildQueuedDeployFinish(Parameters& parameters);  // 25
    Executor buildClearVskCreds(Parameters& parameters);       // 26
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
    // stageOffline: the stage command's offline flag; askBeforeReboot: the
    // reboot command asks first; registerAlways: the register command
    // installs in any mode and does not start; verifySubCommand: the verify
    // command skips its reboot check; rebootAfterDeploy, offline: the
    // install command's flags. Installs the factory's export as the install
    // command's settings backup.
    BaselineDeployGroup buildBaselineDeployGroup(bool stageOffline, bool askBeforeReboot, bool registerAlways,
                                                 bool verifySubCommand, bool rebootAfterDeploy, bool offline);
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

    CRISAdapter& m_adapter;
    CRISInterface& m_risInterface;
    bool m_service;
    bool m_offlineEnvironment;
    bool m_silence;
    bool m_queuedMode;
};
