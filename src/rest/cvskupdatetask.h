// Single items of the management processor's update task queue and the
// repository components they name: read into flat records with lower-case
// keys, patched back, and downloaded. Works on an adapter it does not own.
#pragma once

#include "retcode.h"

#include <QSharedPointer>
#include <QString>

class CHIntent;
class CRISAdapter;

enum eTaskState {
    eTaskStateUnknown = 0,
    eTaskStatePending = 1,
    eTaskStateInProgress = 2,
    eTaskStateComplete = 3,
    eTaskStateExpired = 4,
    eTaskStateException = 5,
};

enum eActivates {
    eActivatesUnknown = 0,
    eActivatesImmediately = 1,
    eActivatesAfterReboot = 2,
    eActivatesAfterDeviceReset = 3,
    eActivatesAfterHardPowerCycle = 4,
};

enum eCriticality {
    eCriticalityUnknown = 0,
    eCriticalityOptional = 1,
    eCriticalityRecommended = 2,
    eCriticalityCritical = 3,
};

class CVSKUpdateTask
{
public:
    explicit CVSKUpdateTask(CRISAdapter* adapter);
    ~CVSKUpdateTask();

    // The task record of the queue task at URI; never null, and without
    // keys when the task cannot be read.
    QSharedPointer<CHIntent> getUpdateTaskQueueItem(QString uri);
    // Adds the component keys of the repository entry at URI to RECORD;
    // the read's code.
    RetCode getComponentData(QString uri, QSharedPointer<CHIntent> record);
    // PATCHes BODY (in the processor's own member names) to the task at URI.
    RetCode updateUpdateTaskQUeueItem(QString uri, QSharedPointer<CHIntent> body);
    // Copies the repository file COMPONENT to the local path DESTINATION;
    // 1 without a request when either is empty.
    RetCode downloadComponent(QString component, QString destination);

    // The processor's words, compared without regard to case; 0 for a word
    // that is none of them. A state's word is "Unknown" outside 1 to 5.
    static eTaskState getaTaskStateFromString(QString text);
    static QString getStringFromTaskState(eTaskState state);
    static eActivates geteActivateFromString(QString text);
    static eCriticality getCriticalityFromString(QString text);

private:
    CRISAdapter* m_adapter; // not owned
};
