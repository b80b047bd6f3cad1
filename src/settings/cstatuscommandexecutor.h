// The STATUS command outside the queued-update modes. Without
// "serversettings": the full status report. With it: in the Production
// security state a six-line summary of the appliance's request (the OS
// settings and the appliance's BIOS and storage tasks); in any other state a
// fixed two-line summary built from the presence of the virtual floppy.
// Everything goes to standard output, whatever the output flags.
#pragma once

#include "ccommandexecutor.h"

#include <QString>

class CRISAdapter;

class CStatusCommandExecutor : public CCommandExecutor
{
public:
    CStatusCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, CRISAdapter& adapter,
                           bool offlineEnvironment, bool serverSettings);
    ~CStatusCommandExecutor() override;

    // Always 0; a namespace that cannot be loaded throws.
    int execute() override;
    bool isCommandAllowed() override;

    // The fixed summary: the floppy decides the Deploy state.
    void displayHighSecurityOfflineStatus();
    // The appliance's request; nothing but a log record without
    // "InstallState". Always true.
    bool displayServerSettingsOnlyStatus();

    // "Bios:..; LocalStorage:..; Deploy:.." of form 2 (empty pieces N/A); on
    // Lyn10 and later "Staged" and "Installing" show as "Pending".
    static QString taskStatusText(const QString& biosState, const QString& storageState, const QString& requestState,
                                  bool lyn10OrHigher);

private:
    static void printLine(const QString& label, const QString& value);
    // The states of the appliance's last BIOS and last storage task.
    void readTaskStates(QString& biosState, QString& storageState);

    CRISInterface* mp_iface; // not owned
    CRISAdapter* mp_adapter; // not owned
    bool m_offlineEnvironment;
    bool m_serverSettings;
};
