/*
 * Finds out whether the management side can be reached, applies the refusal and mode rules that
 * this permits, and then installs and starts the service. execute() leads through
 * isCommandAllowed(), registerService() and report(), with m_vskAccessible as the state they
 * share: it must be set first, because it decides whether the namespaces are read at all. Without
 * access no state or mode is known, and the registration goes ahead. The staging directory comes
 * last and has no say in the result.
 */
#include "cregistercommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "cservicecommandrules.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logmacro.h"
#include "servicestatus.h"

#include <stdexcept>

namespace {

const int kInstallWaitMs = 5000;

} // namespace

// Default options leave both switches false: the mode decides, and the service is started after
// the installation.
CRegisterCommandExecutor::CRegisterCommandExecutor(bool serviceMode, bool silence,
                                                   QSharedPointer<CRIZeredServiceManager> serviceManager,
                                                   QSharedPointer<CCommandExecutor> startCommand, QString programPath,
                                                   CRISAdapter& adapter, CRISInterface& risInterface)
    : CRegisterCommandExecutor(serviceMode, silence, serviceManager, startCommand, programPath, adapter, risInterface,
                               Options())
{}

CRegisterCommandExecutor::CRegisterCommandExecutor(bool serviceMode, bool silence,
                                                   QSharedPointer<CRIZeredServiceManager> serviceManager,
                                                   QSharedPointer<CCommandExecutor> startCommand, QString programPath,
                                                   CRISAdapter& adapter, CRISInterface& risInterface,
                                                   const Options& options)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , m_serviceManager(serviceManager)
    , m_startCommand(startCommand)
    , m_programPath(programPath)
    , mp_risAdapter(&adapter)
    , m_vskAccessible(false)
    , m_installInAnyMode(options.installInAnyMode)
    , m_skipStart(options.skipStart)
{
    // registerService() uses the manager without a test of its own, so a null one is stopped here.
    if (m_serviceManager.isNull())
        throw std::runtime_error("Uninitialized pointer of type CRIZeredServiceManagerSharedPtr");
}

CRegisterCommandExecutor::~CRegisterCommandExecutor() = default;

// With access, "Staging" is refused, and "Installing" is refused unless the self-update flag is
// set. The flag helps with "Installing" alone: a self-update during "Staging" is still refused.
bool CRegisterCommandExecutor::isCommandAllowed()
{
    if (!m_vskAccessible)
        return true;
    const QString requestStatus = mp_risInterface->getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool selfUpdate = mp_risInterface->getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    if (selfUpdate && CServiceCommandRules::isInstalling(requestStatus))
        return true;
    // Must stand before the isInProgress() test: "Pending" also ends in "ing" and would be refused
    // there.
    if (requestStatus.compare(REQUEST_STATE_PENDING, Qt::CaseInsensitive) == 0)
        return true;
    if (!CServiceCommandRules::isInProgress(requestStatus))
        return true;
    printUserMessage(QStringLiteral("Current deploy status is %1. Register command is not allowed").arg(requestStatus),
                     true, true, MSG_INFO, 0);
    return false;
}

int CRegisterCommandExecutor::execute()
{
    m_vskAccessible = mp_risAdapter->VskversionAndFWLcheck() == RC_SUCCESS;
    if (!isCommandAllowed())
        return CServiceCommandRules::kNotAllowed;
    KRT_LOG_INFO(QStringLiteral("Vsk Accessibility = %1").arg(m_vskAccessible ? 1 : 0));
    QString mode;
    if (m_vskAccessible)
        mode = mp_risInterface->getString(RIZERED_NS, MODE_TAG);
    // The mode counts only when it could be read. Without access it stays empty, which holds no
    // automatic word, yet m_vskAccessible being false keeps this false and the service is
    // registered.
    const bool nothingToDo =
        !m_installInAnyMode && m_vskAccessible && !CServiceCommandRules::holds(mode, MODE_AUTO_WORD);
    // Having nothing to do is reported as a success too, with the same message and event. A
    // refused command returned earlier and posts no event.
    const int result = report(nothingToDo ? 0 : registerService());
    if (m_vskAccessible)
        createStagingDirectory();
    return result;
}

int CRegisterCommandExecutor::registerService()
{
    const int status = m_serviceManager->getServiceStatus();
    // Both states mean that the service is installed, so the installation is skipped. A start is
    // still asked for, even when the service is running, unless the options say to install only.
    if (status == SERVICE_RUNNING || status == SERVICE_NOT_RUNNING) {
        printUserMessage(QStringLiteral("Service already registered"), true, true, MSG_INFO, 0);
        return m_skipStart ? 0 : startService();
    }
    const int installed = m_serviceManager->installService(m_programPath);
    // The wait comes before the result is looked at, so a failed installation takes the full wait
    // as well.
    CGlobal::timeToWait(kInstallWaitMs);
    KRT_LOG_INFO(QStringLiteral("installService status is = %1").arg(installed));
    if (installed != 0)
        return installed;
    return m_skipStart ? 0 : startService();
}

int CRegisterCommandExecutor::startService()
{
    // The start command's result becomes the result of the registration: if the start fails after
    // a good installation, the user reads "Registration failed". A start command is needed unless
    // m_skipStart is set.
    const int result = m_startCommand->execute();
    KRT_LOG_INFO(QStringLiteral("start command retCode is = %1").arg(result));
    return result;
}

int CRegisterCommandExecutor::report(int result)
{
    if (result != 0) {
        printUserMessage(QStringLiteral("Registration failed"), true, true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
        CServiceCommandRules::postEvent(QStringLiteral("KRT service registration failed"));
    } else {
        printUserMessage(QStringLiteral("Registration successful"), true, true, MSG_INFO, CLogger::CATEGORY_SERVICE);
        CServiceCommandRules::postEvent(QStringLiteral("KRT service is registered successfully"));
    }
    return result;
}

// The folder comes from the namespace, which any REST writer may set: it is
// made only under the staging-folder rule.
void CRegisterCommandExecutor::createStagingDirectory()
{
    const QString folder = mp_risInterface->getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    QString reason;
    // A folder that cannot be prepared is only logged; execute() still returns the registration's
    // result.
    if (!CStagingFolder::prepare(folder, reason))
        KRT_LOG_ERROR(QStringLiteral("The staging directory is not created: %1").arg(reason));
}
