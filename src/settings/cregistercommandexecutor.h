// CRegisterCommandExecutor (REGISTER): installs the service's init script
// when it is not installed and starts the service through the start
// sub-command, in an automatic mode (or any mode, for the deploy graphs);
// then makes sure the staging directory exists.
#pragma once

#include "ccommandexecutor.h"

#include <QSharedPointer>
#include <QString>

class CRISAdapter;
class CRIZeredServiceManager;

class CRegisterCommandExecutor : public CCommandExecutor
{
public:
    struct Options
    {
        // Install whatever the mode.
        bool installInAnyMode = false;
        // Install only.
        bool skipStart = false;
    };

    // Throws std::runtime_error when serviceManager is null. Without
    // options: REGISTER itself.
    CRegisterCommandExecutor(bool serviceMode, bool silence, QSharedPointer<CRIZeredServiceManager> serviceManager,
                             QSharedPointer<CCommandExecutor> startCommand, QString programPath, CRISAdapter& adapter,
                             CRISInterface& risInterface);
    CRegisterCommandExecutor(bool serviceMode, bool silence, QSharedPointer<CRIZeredServiceManager> serviceManager,
                             QSharedPointer<CCommandExecutor> startCommand, QString programPath, CRISAdapter& adapter,
                             CRISInterface& risInterface, const Options& options);
    ~CRegisterCommandExecutor() override;

    // 0 registered or nothing to do; 14 refused; else the failing step's
    // result (the installation's or the start command's).
    int execute() override;
    bool isCommandAllowed() override;

private:
    // Installs and starts as the status asks: 0 or the failing result.
    int registerService();
    int startService();
    int report(int result);
    void createStagingDirectory();

    QSharedPointer<CRIZeredServiceManager> m_serviceManager;
    QSharedPointer<CCommandExecutor> m_startCommand;
    QString m_programPath;
    CRISAdapter* mp_risAdapter; // not owned
    bool m_vskAccessible;
    bool m_installInAnyMode;
    bool m_skipStart;
};
