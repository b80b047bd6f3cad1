/*
 * Checks the request state and the directory argument, then hands that directory to the security
 * object and tells the user how the import ended. execute() depends on isCommandAllowed() for more
 * than permission: the check also fills m_keysPath, so the import must not run before it. The
 * import's own result goes back to the caller unchanged.
 */
#include "cimportkeyscommandexecutor.h"

#include "constants.h"
#include "crisinterface.h"
#include "csecurityutilitylinux.h"
#include "retcode.h"

CImportKeysCommandExecutor::CImportKeysCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                                       QSharedPointer<CSecurityUtilityLinux> security,
                                                       QList<QSharedPointer<CHIntent>> parameters)
    : CCommandExecutor(serviceFlag, quietFlag, &iface)
    , mp_iface(&iface)
    , m_parameters(parameters)
    , mp_security(security)
{}

CImportKeysCommandExecutor::~CImportKeysCommandExecutor() = default;

bool CImportKeysCommandExecutor::isCommandAllowed()
{
    bool wellFormed = false;
    // A null record, or one without a readable value, is passed over and does not spoil the
    // command. With the values "/a", "" and "/b" the path ends as "/b" and the command counts as
    // well formed.
    for (const QSharedPointer<CHIntent>& record : m_parameters) {
        bool ok = false;
        const QString value = record ? record->gs(PARAMETER_VALUE_TAG, ok) : QString();
        if (ok && !value.isEmpty()) {
            m_keysPath = value;
            wellFormed = true;
        }
    }
    // The state is asked after the path was taken, so keysPath() holds the new directory even when
    // a running installation makes this return false.
    const QString state = mp_iface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    if (state.compare(REQUEST_STATE_INSTALLING, Qt::CaseInsensitive) == 0) {
        printUserMessage(QStringLiteral("The Import of public keys has failed since the status is Installing."), true,
                         true, MSG_INFO, 0);
        return false;
    }
    return wellFormed;
}

int CImportKeysCommandExecutor::execute()
{
    if (!isCommandAllowed()) {
        printUserMessage(
            QStringLiteral("The Import of public keys has failed. The command was not structured correctly."), true,
            true, MSG_INFO, 0);
        return RC_FAILURE;
    }
    const int result = mp_security->importPublicKeys(m_keysPath, true);
    printUserMessage(result != RC_SUCCESS
                         ? QStringLiteral("The Import of public keys has failed. Check Logs for more details.")
                         : QStringLiteral("The Import of the public keys has been successfully done."),
                     true, true, MSG_INFO, 0);
    return result;
}
