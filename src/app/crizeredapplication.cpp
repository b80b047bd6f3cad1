// The application object itself: what it owns, the process arguments, the
// end of the REST session and the shared wait.
#include "crizeredapplication.h"

#include "commandtable.h"
#include "czkbxmadapter.h"
#include "global.h"

#include <QDir>

CRIZEREDApplication::CRIZEREDApplication(int& argc, char** argv, bool offlineEnvironment, bool lyn10OrHigher)
    : QCoreApplication(argc, argv)
    , m_adapter(QCoreApplication::applicationDirPath(), offlineEnvironment, lyn10OrHigher)
    , m_risInterface(m_adapter, offlineEnvironment)
    , m_offlineEnvironment(offlineEnvironment)
    , m_lyn10OrHigher(lyn10OrHigher)
    , m_argc(argc)
    , m_argv(argv)
    , mp_previousRecovery(CRecoveryOperations::setInstance(&m_recovery))
{
    CGlobal::g_krtBinDir = QDir(QCoreApplication::applicationDirPath());
    // The parser and the parameter rules find the commands' words and rules.
    installCommandTable();
    // The offline log upload of the namespace layer gathers through the tool adapter.
    CZKBXMAdapter::installLogGathering();
}

// Members go in reverse order: the cache, then the adapter, then the core.
CRIZEREDApplication::~CRIZEREDApplication()
{
    CRecoveryOperations::setInstance(mp_previousRecovery);
}

void CRIZEREDApplication::getArgumentsOnLinux(QStringList& arguments)
{
    arguments.clear();
    for (int i = 0; i < m_argc; ++i)
        arguments.append(QString::fromLocal8Bit(m_argv[i]));
}

void CRIZEREDApplication::callDeleteSession()
{
    m_adapter.deleteSession();
}

void CRIZEREDApplication::timeToWait(int ms)
{
    CGlobal::timeToWait(ms);
}
