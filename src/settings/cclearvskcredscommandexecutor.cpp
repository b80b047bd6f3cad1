/*
 * Removes the stored Vsk credentials through the adapter, after checking the request status held
 * by the interface. A refusal, a failure and a success each print a message, and the result is
 * RC_SUCCESS only when the adapter reports success.
 */
#include "cclearvskcredscommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "retcode.h"

CClearVSKCredsCommandExecutor::CClearVSKCredsCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                                             CRISAdapter& adapter)
    : CCommandExecutor(serviceFlag, quietFlag, &iface), mp_adapter(&adapter)
{}

CClearVSKCredsCommandExecutor::~CClearVSKCredsCommandExecutor() = default;

bool CClearVSKCredsCommandExecutor::isCommandAllowed()
{
    const QString state = mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QStringList busy{REQUEST_STATE_STAGING, REQUEST_STATE_INSTALLING, REQUEST_STATE_ACTIVATING};
    // A status outside the three busy ones, an empty one included, allows the command.
    if (!busy.contains(state, Qt::CaseInsensitive))
        return true;
    printUserMessage(
        QStringLiteral("Current deploy status is %1. Vsk credentials cannot be cleared in this state").arg(state), true,
        true, MSG_INFO, 0);
    return false;
}

int CClearVSKCredsCommandExecutor::execute()
{
    // The check has already printed its refusal, so nothing is added here.
    if (!isCommandAllowed())
        return RC_FAILURE;
    if (mp_adapter->removeVskCredentials() != RC_SUCCESS) {
        printUserMessage(QStringLiteral("Unable to remove Vsk credentials from database."), true, true, MSG_INFO, 0);
        return RC_FAILURE;
    }
    printUserMessage(QStringLiteral("Removed Vsk credentials from database."), true, true, MSG_INFO, 0);
    return RC_SUCCESS;
}
