/*
 * Stops the background service, uninstalls it and, when so constructed, removes the provider
 * registration too. execute() runs the service step first and the provider step second, whatever
 * the first returned, and lets the service step's code win. The stop is a separate executor handed
 * in by the caller. Each step reports through printStep, so the base's console and log rules apply
 * to its messages.
 */
#include "cderegistercommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "global.h"
#include "auditlog.h"
#include "logger.h"

#include <stdexcept>

CDeregisterCommandExecutor::CDeregisterCommandExecutor(bool service, bool silence,
                                                       QSharedPointer<CRIZeredServiceManager> manager,
                                                       QSharedPointer<CCommandExecutor> stop, CRISAdapter& adapter,
                                                       CRISInterface& risInterface, bool removeProvider)
    : CCommandExecutor(service, silence, &risInterface)
    , mp_manager(manager)
    , mp_stop(stop)
    , m_adapter(adapter)
    , m_risInterface(risInterface)
    , m_removeProvider(removeProvider)
{
    // Refused at construction, so deregisterService can use the manager without testing it.
    if (mp_manager.isNull())
        throw std::runtime_error("Uninitialized pointer of type CRIZeredServiceManagerSharedPtr");
}

CDeregisterCommandExecutor::~CDeregisterCommandExecutor() = default;

bool CDeregisterCommandExecutor::isCommandAllowed()
{
    return true;
}

// A failed service step keeps its code even when the provider goes: the
// service would otherwise run on and register Krt again, while the command
// reported success.
int CDeregisterCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return 1;
    const int result = deregisterService();
    if (!m_removeProvider)
        return result;
    const int removal = removeProvider();
    // Service code 5 with removal code 3 returns 5; service code 0 with removal code 3 returns 3.
    return result != 0 ? result : removal;
}

int CDeregisterCommandExecutor::deregisterService()
{
    // The uninstall is tried only after the stop returned 0. Otherwise the stop's code becomes the
    // result and the service stays installed.
    int result = mp_stop->execute();
    QString event;
    QString text;
    if (result != 0) {
        event = QStringLiteral("KRT failed to stop its service. Service deregistration failed");
        text = QStringLiteral("Failed to stop service. Service deregistration failed");
    } else {
        result = mp_manager->unInstallService();
        event = result != 0 ? QStringLiteral("KRT service deregistration failed")
                            : QStringLiteral("KRT service deregistration successful");
        text = result != 0 ? QStringLiteral("Service deregistration failed")
                           : QStringLiteral("Service deregistration successful");
    }
    // Failure and success texts both go out as information here; the caller learns the outcome
    // from the returned code.
    printStep(text, MSG_INFO, CLogger::CATEGORY_SERVICE);
    // Without a logger the event is left out and the result stays the same.
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(event, 0, QString(), false, CAuditLog::SYSLOG_AND_DAVORAVI,
                                         CAuditLog::LOGTO_DEFAULT);
    return result;
}

// 0 when the provider is gone or was never there; the removal's code when it
// stays.
int CDeregisterCommandExecutor::removeProvider()
{
    // An absent provider counts as success without a message, so the command can be repeated after
    // the provider has gone.
    if (!m_adapter.doesZKKRTNameSpaceExists())
        return 0;
    const int removal = m_adapter.deregisterRIZeredNS();
    if (removal != 0) {
        printStep(QStringLiteral("Failed to remove the KRT RIS Provider"), MSG_ERROR, 0);
        return removal;
    }
    printStep(QStringLiteral("Successfully removed KRT RIS Provider"), MSG_INFO, 0);
    // Reached only once the provider is gone: a failed removal returns above and leaves the three
    // namespaces as they were in the interface.
    for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, RIZERED_SYSTEM_INVENTORY_NS})
        m_risInterface.unInitialize(ns);
    return 0;
}

void CDeregisterCommandExecutor::printStep(const QString& message, MsgType type, int category)
{
    printUserMessage(message, true, true, type, category);
}
