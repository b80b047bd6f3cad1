/*
 * Prints the version through printUserMessage() and returns 0: the short form gives the bare
 * version, the long form puts the banner first.
 */
#include "cversioncommandexecutor.h"

#include "constants.h"
#include "settingsconstants.h"

CVersionCommandExecutor::CVersionCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface, bool shortForm)
    : CCommandExecutor(serviceFlag, quietFlag, &iface), m_shortForm(shortForm)
{}

CVersionCommandExecutor::~CVersionCommandExecutor() = default;

bool CVersionCommandExecutor::isCommandAllowed()
{
    return true;
}

int CVersionCommandExecutor::execute()
{
    isCommandAllowed();
    if (!m_shortForm) {
        printUserMessage(KRT_PRODUCT_BANNER, true, true, MSG_INFO, 0);
        printUserMessage(QStringLiteral("%1 version %2").arg(KRT_PRODUCT_NAME, KRT_PRODUCT_VERSION), true, true,
                         MSG_INFO, 0);
        return 0;
    }
    printUserMessage(KRT_PRODUCT_VERSION, true, true, MSG_INFO, 0);
    return 0;
}
