// CClearStagingDirectoryCommandExecutor: CLEARSTAGING, and the clearing step
// of the stage, deploy and queued-update graphs. Empties the folder named by
// the root's "StagingDirectory" when the request status allows it, and moves
// a setting that still names an older installation's folder to the current
// default. It works on its own copy of the namespace cache, so its write is
// not seen by the application's cache until that reads the page again.
#pragma once

#include "ccommandexecutor.h"
#include "crisinterface.h"

class CClearStagingDirectoryCommandExecutor : public CCommandExecutor
{
public:
    struct Options
    {
        // A step of another command's graph.
        bool internalUse = false;
        // The factory's queued-mode flag.
        bool queuedMode = false;
    };

    // CLEARSTAGING itself.
    CClearStagingDirectoryCommandExecutor(bool service, bool silence, CRISInterface& risInterface);
    CClearStagingDirectoryCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                          const Options& options);
    ~CClearStagingDirectoryCommandExecutor() override;

    // 0 when the folder was emptied or does not exist; 1 when clearing was
    // refused or failed.
    int execute() override;
    bool isCommandAllowed() override;

private:
    QString currentStagingDirectory();
    void printStep(const QString& message, MsgType type);

    CRISInterface m_ownInterface;
    bool m_internalUse;
    bool m_queuedMode;
};
