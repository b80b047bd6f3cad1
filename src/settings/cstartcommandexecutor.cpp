/*
 * Carries out a start request in stages: execute() checks access, asks isCommandAllowed() about a
 * deploy under way, tests the mode, and only then acts on the state of the service.
 * startInstalledService() issues the start, waits, and reads the state again to choose the
 * message, the event and the return code. The access result in m_vskAccessible must be set before
 * the first two tests, because without access both let the start through.
 */
#include "cstartcommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "cservicecommandrules.h"
#include "global.h"
#include "logger.h"
#include "servicestatus.h"
#include "settingsconstants.h"

#include <stdexcept>

namespace {

const int kStartWaitMs = 20000;
const char* const kStartFailed = "Failed to start KRT Service";

} // namespace

CStartCommandExecutor::CStartCommandExecutor(bool serviceMode, bool silence,
                                             QSharedPointer<CRIZeredServiceManager> serviceManager,
                                             CRISAdapter& adapter, CRISInterface& risInterface, bool queuedMode)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , m_serviceManager(serviceManager)
    , mp_risAdapter(&adapter)
    , m_vskAccessible(false)
    , m_queuedMode(queuedMode)
{
    if (m_serviceManager.isNull())
        throw std::runtime_error("Uninitialized pointer of type CRIZeredServiceManagerSharedPtr");
}

CStartCommandExecutor::~CStartCommandExecutor() = default;

bool CStartCommandExecutor::isCommandAllowed()
{
    // Without access no request status is read, so nothing can hold the start back. A call made
    // before execute() has set the flag also ends here, as it begins as false.
    if (!m_vskAccessible)
        return true;
    const QString requestStatus = mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool selfUpdate = mp_risInterface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    if (CServiceCommandRules::isPendingOrActivating(requestStatus))
        return true;
    if (!CServiceCommandRules::isInProgress(requestStatus))
        return true;
    // A request in progress still passes in two cases: it is installing as a self-update, or the
    // command runs in queued mode. An installing request with neither is refused.
    if ((CServiceCommandRules::isInstalling(requestStatus) && selfUpdate) || m_queuedMode)
        return true;
    printUserMessage(QStringLiteral("Current deploy status is %1. start command is not allowed").arg(requestStatus),
                     true, true, MSG_INFO, 0);
    return false;
}

int CStartCommandExecutor::execute()
{
    m_vskAccessible = mp_risAdapter->VskversionAndFWLcheck() == RC_SUCCESS;
    if (!isCommandAllowed())
        return 1;
    QString mode;
    if (m_vskAccessible)
        mode = mp_risInterface->getString(RIZERED_NS, MODE_TAG);
    const QString verify = mp_risInterface->getString(RIZERED_NS, VERIFY_TAG);
    // One of three grounds is enough. With access and a mode that does not hold the automatic
    // word, a verify setting equal to VERIFY_AUTO in any letter case lets the start go on, but in
    // queued mode the same values are refused.
    const bool goOn = CServiceCommandRules::holds(mode, MODE_AUTO_WORD)
                      || (!m_queuedMode && verify.compare(VERIFY_AUTO, Qt::CaseInsensitive) == 0) || !m_vskAccessible;
    if (!goOn) {
        printUserMessage(QStringLiteral("This operation is not allowed as the mode is onDemand"), true, true, MSG_INFO,
                         0);
        return 1;
    }
    switch (m_serviceManager->getServiceStatus()) {
    case SERVICE_NOT_RUNNING:
        return startInstalledService();
    case SERVICE_RUNNING:
        printUserMessage(QStringLiteral("KRT Service is already running"), true, true, MSG_INFO, 0);
        return 0;
    case SERVICE_NOT_INSTALLED:
        printUserMessage(QStringLiteral("Failed to get details of KRT Service; KRT may not be registered as a "
                                        "service"),
                         true, true, MSG_INFO, 0);
        return 1;
    default:
        return 1;
    }
}

int CStartCommandExecutor::startInstalledService()
{
    if (m_serviceManager->startService() != 0) {
        printUserMessage(QString::fromLatin1(kStartFailed), true, true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
        CServiceCommandRules::postEvent(QStringLiteral("KRT failed to start its service"));
        return 1;
    }
    // The state is read only after this wait, since an accepted start need not have taken effect
    // at once.
    CGlobal::timeToWait(kStartWaitMs);
    QString text;
    QString event;
    int result = 0;
    switch (m_serviceManager->getServiceStatus()) {
    case SERVICE_RUNNING:
        text = event = QStringLiteral("KRT Service started successfully");
        break;
    // A start still pending after the wait counts as success: result stays 0 and the text sends
    // the user to the status.
    case SERVICE_START_PENDING:
        text = event = QStringLiteral("KRT Service accepted the start request successfully\nCheck the service "
                                      "status after some time");
        break;
    default:
        text = QString::fromLatin1(kStartFailed);
        event = QStringLiteral("KRT failed to start its service");
        result = 1;
        break;
    }
    printUserMessage(text, true, true, MSG_INFO, CLogger::CATEGORY_SERVICE);
    CServiceCommandRules::postEvent(event);
    return result;
}
