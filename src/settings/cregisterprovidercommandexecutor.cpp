/*
 * Asks the adapter to set up the provider registration again and returns what it answers.
 */
#include "cregisterprovidercommandexecutor.h"

#include "crisadapter.h"
#include "logmacro.h"

CRegisterProviderCommandExecutor::CRegisterProviderCommandExecutor(bool serviceFlag, bool quietFlag,
                                                                   CRISAdapter& adapter, CRISInterface& iface)
    : CCommandExecutor(serviceFlag, quietFlag, &iface), mp_adapter(&adapter), mp_iface(&iface)
{}

CRegisterProviderCommandExecutor::~CRegisterProviderCommandExecutor() = default;

bool CRegisterProviderCommandExecutor::isCommandAllowed()
{
    return true;
}

int CRegisterProviderCommandExecutor::execute()
{
    isCommandAllowed();
    KRT_LOG_INFO(QStringLiteral("Performing provider registration"));
    // The argument forces the registration. No exception is caught here, so a failure leaves
    // execute() without a result code.
    return mp_adapter->initializeZKKRTNS(true);
}
