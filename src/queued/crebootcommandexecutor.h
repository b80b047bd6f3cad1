// The activate command and the reboot step of every graph that installs
// something: after an installation left the request "InstalledPendingReboot",
// reboots the host with esxcli as the Settings' reboot options say, and
// records "Activating" or "ActivateFailed". A failed reboot asks whether the
// host is in maintenance mode and, when it is not, publishes that. In the
// queued-update mode the admission always passes and the request status is
// left to the queue walk.
#pragma once

#include "ccommandexecutor.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class CRebootCommandExecutor : public CCommandExecutor
{
public:
    // Only stores the values. askBeforeReboot: confirm on the console first
    // (never in the service); queuedMode: run for the queue walk.
    CRebootCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, bool askBeforeReboot,
                           bool queuedMode);
    ~CRebootCommandExecutor() override;

    // 33 when esxcli accepted the reboot, 50 when it failed, 1 when refused,
    // aborted or the reboot action forbids it; a failed request-state write
    // gives that write's code.
    int execute() override;
    // The request waits for its reboot and the host has not booted since.
    bool isCommandAllowed() override;

    bool asksBeforeReboot() const { return m_askBeforeReboot; }
    bool runsForTheQueue() const { return m_queuedMode; }

    bool rebootServer(QString message, unsigned int delaySeconds);
    // True when esxcli's reboot ended with exit status 0.
    bool rebootEsxiServer(QString message, unsigned int delaySeconds);

    // The reboot actions that allow a reboot, compared exactly.
    static bool isRebootAction(const QString& action);
    // The answer holds "yes" anywhere, in any case.
    static bool confirmsReboot(const QString& answer);
    // esxcli's arguments for the reboot, the message as one argument.
    static QStringList rebootArguments(const QString& message, unsigned int delaySeconds);

private:
    // The prompt (shown unless quiet) and the answer; false after "Activate
    // aborted".
    bool confirmed();
    // After a failed reboot: publishes "SystemNotInMaintenanceMode" when
    // esxcli says the maintenance mode is disabled.
    void reportMaintenanceMode(const QString& stagingDirectory);

    CRISInterface& m_risInterface;
    bool m_askBeforeReboot;
    bool m_queuedMode;
};
