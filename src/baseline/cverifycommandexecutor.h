// The verify command: closes a baseline deployment. Once the host has booted
// since the deployment (the stand-alone form) or right after a deployment
// that needed no reboot (the sub-command form of the deploy's
// post-processing), it checks that the staged tool and component packages
// are complete and, with the debranded tool, that the installed versions
// took effect; then it records "Activated" or "ActivateFailed", updates the
// system inventory, and in on-demand mode stops and deregisters the service
// that was installed only to run this verification after the reboot.
#pragma once

#include "ccommandexecutor.h"

#include <QDateTime>
#include <QSharedPointer>
#include <QString>

class CRISAdapter;
class CRIZeredServiceManager;
class CZKBXMAdapter;

class CVerifyCommandExecutor : public CCommandExecutor
{
public:
    // deregister: stops the service and removes its registration (without
    // the provider removal); manager: asked for the service status only;
    // subCommand: skip the reboot check. Throws std::runtime_error for a
    // null deregister executor or manager.
    CVerifyCommandExecutor(bool service, bool silence, CRISInterface& risInterface, CRISAdapter& adapter,
                           QSharedPointer<CCommandExecutor> deregister, QSharedPointer<CRIZeredServiceManager> manager,
                           bool subCommand);
    ~CVerifyCommandExecutor() override;

    // 14 when refused; 33 verified; 69 files missing, 68 versions not in
    // effect; 1 when no reboot was detected (the service stays registered);
    // the deregistration's result or the service status when the request
    // was already "Activated".
    int execute() override;
    // Not yet verified (nor verifying), and the request waits for its
    // activation.
    bool isCommandAllowed() override;

    bool isSubCommand() const { return m_subCommand; }

    // What the reboot check makes of the recorded boot time ("yyyyMMddhhmmss")
    // and the current one (invalid when it could not be read). A time that
    // cannot be read never counts as a reboot.
    enum RebootCheck { REBOOT_DETECTED, NO_REBOOT, RECORD_UNREADABLE, BOOT_TIME_UNREADABLE };
    static RebootCheck checkReboot(const QString& recordedBootTime, const QDateTime& currentBootTime);

private:
    // The deregistration in on-demand mode with the service installed and
    // idle (8 or 9): its result, else RESULT unchanged.
    int deregisterOnDemand(const QString& mode, int status, int result);
    // The stand-alone form's reboot check, on the current boot time read.
    bool rebootDetected(const QDateTime& currentBoot);
    // After "no reboot": the remembered marker back.
    void restoreVerify(const QString& previous);
    // The staging check, the tool's verification and the outcome.
    int verify(const QString& staging, bool& debranded);
    bool stagingComplete(CZKBXMAdapter& adapter, const QString& staging);
    int recordActivated(CZKBXMAdapter& adapter, bool verified);
    // ActivateFailed (68) after the tool's verification failed.
    int recordNotVerified(CZKBXMAdapter& adapter);
    void recordNotInEffect(CZKBXMAdapter& adapter);
    void updateInventory(CZKBXMAdapter& adapter, bool verified);
    // "noVerify", and the boot time when one was read.
    void markVerified(const QDateTime& currentBoot);
    void gatherLogs(const QString& staging, bool debranded);
    // KRTCompName emptied, the health log flushed.
    void finish();

    bool m_subCommand;
    CRISInterface* mp_verifyInterface; // not owned
    CRISAdapter* mp_adapter;           // not owned
    QSharedPointer<CRIZeredServiceManager> mp_manager;
    QSharedPointer<CCommandExecutor> mp_deregister;
};
