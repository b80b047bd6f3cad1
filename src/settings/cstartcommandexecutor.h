// CStartCommandExecutor (START): starts the installed service when the mode
// is an automatic one (or a deploy asked for its verification), then checks
// 20 s later that it runs or that its start is under way. Also the start
// step of the register command.
#pragma once

#include "ccommandexecutor.h"

#include <QSharedPointer>

class CRISAdapter;
class CRIZeredServiceManager;

class CStartCommandExecutor : public CCommandExecutor
{
public:
    // Throws std::runtime_error when serviceManager is null.
    CStartCommandExecutor(bool serviceMode, bool silence, QSharedPointer<CRIZeredServiceManager> serviceManager,
                          CRISAdapter& adapter, CRISInterface& risInterface, bool queuedMode);
    ~CStartCommandExecutor() override;

    // 0 started, start accepted or already running; 1 otherwise.
    int execute() override;
    bool isCommandAllowed() override;

private:
    int startInstalledService();

    QSharedPointer<CRIZeredServiceManager> m_serviceManager;
    CRISAdapter* mp_risAdapter; // not owned
    bool m_vskAccessible;
    bool m_queuedMode;
};
