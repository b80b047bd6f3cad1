/*
 * Reads one flag from the root namespace and prints it as a word; isCommandAllowed() has no
 * refusal rule.
 */
#include "cisselfupdatecommandexecutor.h"

#include "constants.h"
#include "crisinterface.h"
#include "retcode.h"
#include "settingsconstants.h"

CIsSelfUpdateCommandExecutor::CIsSelfUpdateCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface)
    : CCommandExecutor(serviceFlag, quietFlag, &iface), mp_iface(&iface)
{}

CIsSelfUpdateCommandExecutor::~CIsSelfUpdateCommandExecutor() = default;

bool CIsSelfUpdateCommandExecutor::isCommandAllowed()
{
    return true;
}

int CIsSelfUpdateCommandExecutor::execute()
{
    isCommandAllowed();
    const bool selfUpdate = mp_iface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    printUserMessage(selfUpdate ? ANSWER_YES : ANSWER_NO, true, true, MSG_INFO, 0);
    // Both answers end with this same result, so it says nothing about the flag or about a
    // failure.
    return RC_FAILURE;
}
