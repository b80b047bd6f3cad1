// DEPLOY offlinehighsecurity: in the offline environment, reads the install
// set "installset.json" from the virtual floppy, copies the packages it names
// from the boot medium into /var/tmp/krt/stagingdirectory and logs each
// listed component as deployed (also to the health log), waiting its time
// after each. Nothing is installed: this platform does not take the mode,
// and the result is 1 on every path.
#pragma once

#include "ccommandexecutor.h"

#include <QList>
#include <QString>
#include <QStringList>

// One component of the install set, in its order.
struct InstallSetEntry
{
    QString fileName;
    QString executionParameters; // blank-separated
    int waitTimeSeconds = 0;
};

class CHighSecurityOfflineDeployCommandExecutor : public CCommandExecutor
{
public:
    CHighSecurityOfflineDeployCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                              bool offlineEnvironment);
    ~CHighSecurityOfflineDeployCommandExecutor() override;

    // Always 1.
    int execute() override;
    // The offline environment only (else one information record).
    bool isCommandAllowed() override;

    // Appends the accepted items of the install set at the path.
    static void getComponentListFromInstallSet(QString installSetPath, QList<InstallSetEntry>& entries);
    // The same for the install set's text.
    static void componentsOfInstallSet(const QString& text, QList<InstallSetEntry>& entries);
    // Logs the component and its parameters as deployed; nothing is run.
    static void deployComponent(QString stagingDirectory, QString fileName, QStringList parameters);
    // A name the floppy may give for a package: no folder part, not "." or
    // "..", and no wildcard character.
    static bool isPlainFileName(const QString& name);

    // The entries whose file names are plain; each other one is refused
    // with an error record.
    static QList<InstallSetEntry> plainEntries(const QList<InstallSetEntry>& entries);
    // Copies each listed package of SOURCE into TARGET under its own name,
    // TARGET made or taken under the staging-folder rule: a TARGET the rule
    // refuses gives REFUSAL (logged and told).
    static bool copyPackages(const QString& source, const QString& target, const QList<InstallSetEntry>& entries,
                             QString& refusal);

private:
    static void deployEntries(const QString& stagingDirectory, const QList<InstallSetEntry>& entries);

    bool m_offlineEnvironment;
};
