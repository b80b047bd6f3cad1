// CArduneStatusCommandExecutor: the STATUS command while the update task
// queue drives the updates. It prints the status block of the report, then
// its own "[ INVENTORY REPORT ]": what the queue asks to install, who is to
// install it, and what the component repository holds of each component.
// Both collections are read directly over REST; nothing is written.
#pragma once

#include "ccommandexecutor.h"
#include "chintent.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class CRISAdapter;
class CRISInterface;

class CArduneStatusCommandExecutor : public CCommandExecutor
{
public:
    // offline: the process runs in the offline environment; settings: the
    // command line named "serversettings" (kept, not used here).
    CArduneStatusCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, bool offline, bool settings,
                                 CRISAdapter& adapter);
    ~CArduneStatusCommandExecutor() override;

    // Always 0: a collection that cannot be read prints as empty. A namespace
    // read of the status block that throws reaches the caller.
    int execute() override;
    bool isCommandAllowed() override;

    // The three steps of execute().
    void getExpandedUpdateTask();
    void getExpandedComponentInfo();
    void printResultOnConsole();

private:
    // The members of a collection read with its members expanded; none when
    // the read failed or the answer holds no count above 0.
    QList<QSharedPointer<CHIntent>> expandedMembers(const QString& uri, const QString& countMessage);
    void addUpdateEntry(CHIntent& entry);
    void addComponentInfo(const QSharedPointer<CHIntent>& summary, const CHIntent& component);
    void printLine(const QString& label, const QString& value);

    CRISInterface& risInterface;
    bool offlineEnvironment;
    bool serverSettings;
    CRISAdapter& risAdapter;
    int updateEntryCount;
    int runtimeAgentCount;
    int vskCount;
    int uefiCount;
    int rebootRequired;
    QMap<QString, QSharedPointer<CHIntent>> updateEntries;
    QList<QString> updateFileNames;
};
