// The background service: its start, the stop signal, the polling loop and
// its wait, the service state it publishes and the self-update test.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "cstoprequest.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"

#include <QCoreApplication>

#include <csignal>

namespace {

// The process's application object, taken when the service starts.
CRIZEREDApplication* pRIZeredApplication = nullptr;

const int kEventSliceMs = 1000;
const int kWaitTurnMs = 5000;
const int kWaitFallbackMinutes = 5;
// After a turn whose reads failed (the management processor unreachable
// before its pages were ever read), the next one waits this long: one round
// of failure records per wait, not one per 5 s turn.
const int kFailedTurnWaitMs = 120000;

void logServiceEvent(const QString& text)
{
    KRT_LOG(INFO, text, CLogger::CATEGORY_SERVICE);
}

// What a polling turn reads and runs, from the application. It notes a read
// that failed: the pages were never read, so every turn would read again.
class PollingTurns : public CPollingState::Service
{
public:
    PollingTurns(CRIZEREDApplication& application, CRISInterface& ns) : m_application(application), m_ns(ns) {}
    int pollingInterval() override
    {
        return noted([this] { return m_ns.getInteger(RIZERED_NS, POLLING_INTERVAL_TAG); });
    }
    bool selfUpdateInProgress() override
    {
        return noted([this] { return m_application.isSelfUpdateInProgress(); });
    }
    void rereadRoot() override
    {
        noted([this] {
            m_ns.syncFromRIS(true, false, false, false);
            return true;
        });
    }
    bool scheduleRequest() override
    {
        return noted([this] { return m_ns.isScheduleRequest(); });
    }
    bool firstCycle() override
    {
        m_application.logOSDetailsAndVskDetails();
        return m_application.executeAutoMode();
    }
    bool cycle() override { return m_application.executeAutoMode(); }

    bool readFailed() const { return m_readFailed; }

private:
    template <typename Read>
    auto noted(Read read) -> decltype(read())
    {
        try {
            return read();
        } catch (...) {
            m_readFailed = true;
            throw;
        }
    }

    CRIZEREDApplication& m_application;
    CRISInterface& m_ns;
    bool m_readFailed = false;
};

// Whatever way the service leaves its loop, it does not stay published as
// running, and the pid file it wrote goes with it.
class StopOnExit
{
public:
    explicit StopOnExit(CRIZEREDApplication& application) : m_application(application) {}
    ~StopOnExit()
    {
        if (m_done)
            return;
        KRT_LOG_ERROR(QStringLiteral("The service ends early; publishing its state as Stopped"));
        CPollingState::guarded([this] {
            if (m_application.setServiceState(SERVICE_STATE_STOPPED) != RC_SUCCESS)
                KRT_LOG_ERROR(QStringLiteral("Unable to publish the service state Stopped"));
        });
        // Only the file of this process goes: another's stays.
        CGlobal::deleteLinuxServicePidFile();
    }
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;

    void done() { m_done = true; }

private:
    CRIZEREDApplication& m_application;
    bool m_done = false;
};

void installStopHandler(int signalNumber)
{
    struct sigaction action
    {};
    action.sa_handler = CRIZEREDApplication::killSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signalNumber, &action, nullptr);
}

// Steps 3 to 6 of the service's life: true when its loop ran and ended.
bool runService(CRIZEREDApplication& application)
{
    StopOnExit stopOnExit(application);
    logServiceEvent(QStringLiteral("Service started\n"));
    // An unreachable management processor is no reason to end: each cycle
    // publishes the state again.
    CPollingState::guarded([&] { application.setServiceState(SERVICE_STATE_RUNNING); });
    if (!CGlobal::writeLinuxServicePidToFile()) {
        KRT_LOG_ERROR(QStringLiteral("writeLinuxServicePidToFile:not able to create a pid file\n"));
        return false;
    }

    KRT_LOG_INFO(QStringLiteral("Starting polling loop\n"));
    while (!CRIZEREDApplication::serviceTerminated()) {
        bool turned = false;
        CPollingState::guarded([&] { turned = application.doPolling(); });
        if (CRIZEREDApplication::serviceTerminated())
            break;
        if (turned)
            application.waitForPollingInterval();
        else
            CRIZEREDApplication::waitForTimeElapsedOrKillSignal(kFailedTurnWaitMs);
    }
    KRT_LOG_INFO(QStringLiteral("In killSignalHandler(); received kill signal\n"));

    logServiceEvent(QStringLiteral("Service stopped\n"));
    application.setServiceState(SERVICE_STATE_STOPPED);
    CGlobal::deleteLinuxServicePidFile();
    stopOnExit.done();
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    return true;
}

} // namespace

std::atomic<bool>& CRIZEREDApplication::killSignalReceived = CStopRequest::flag;

int CRIZEREDApplication::startOnLinuxAsService()
{
    KRT_LOG_INFO(QStringLiteral("KRT: startOnLinuxAsService\n"));
    pRIZeredApplication = qobject_cast<CRIZEREDApplication*>(QCoreApplication::instance());
    if (!pRIZeredApplication) {
        KRT_LOG_ERROR(QStringLiteral("startOnLinuxAsService:pRIZeredApplication is NULL\n"));
        return RC_FAILURE;
    }
    CGlobal::closeStandardFds();
    registerSignalhandler();
    // Before anything is published: a second service must leave the first's
    // state and pid file alone.
    if (!CGlobal::lockLinuxServicePidFile())
        return SERVICE_ALREADY_RUNNING;
    bool looped = false;
    CPollingState::guarded([&] { looped = runService(*pRIZeredApplication); });
    return looped ? RC_SUCCESS : RC_FAILURE;
}

void CRIZEREDApplication::killSignalHandler(int)
{
    CStopRequest::request();
}

bool CRIZEREDApplication::registerSignalhandler()
{
    installStopHandler(SIGUSR1);
    // Init scripts, systemd and the host's shutdown stop a service this way.
    installStopHandler(SIGTERM);
    return true;
}

bool CRIZEREDApplication::serviceTerminated()
{
    return killSignalReceived.load();
}

int CRIZEREDApplication::setServiceState(QString state)
{
    m_adapter.readVskCredentials();
    const QString current = m_risInterface.getString(RIZERED_NS, SERVICE_STATE_TAG);
    if (current.compare(state, Qt::CaseInsensitive) == 0)
        return RC_SUCCESS;
    return m_risInterface.setString(RIZERED_NS, SERVICE_STATE_TAG, state);
}

void CRIZEREDApplication::waitForTimeElapsedOrKillSignal(int bound)
{
    CGlobal::Clock& clock = CGlobal::clock();
    const qint64 start = clock.steadyMs();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventSliceMs);
        clock.sleep(kWaitTurnMs);
        if (clock.steadyMs() - start >= bound)
            return;
        if (serviceTerminated())
            return;
    }
}

void CRIZEREDApplication::waitForPollingInterval()
{
    int minutes = kWaitFallbackMinutes;
    CPollingState::guarded([&] { minutes = m_risInterface.getInteger(RIZERED_NS, POLLING_INTERVAL_TAG); });
    // Minutes times 60, as milliseconds: the interval itself is kept by the
    // polling step's clock, which needs these short waits. A cycle held back
    // by the walk lock comes at the next turn, whatever the interval.
    waitForTimeElapsedOrKillSignal(m_pollingState.waitBound(minutes));
}

bool CRIZEREDApplication::doPolling()
{
    m_adapter.readVskCredentials();
    PollingTurns turns(*this, m_risInterface);
    m_pollingState.turn(turns);
    return !turns.readFailed();
}

bool CRIZEREDApplication::isSelfUpdateInProgress()
{
    const QString status = m_risInterface.getString(RIZERED_NS, SELF_UPDATE_STATUS_TAG);
    if (status.compare(SELF_UPDATE_STATUS_NONE, Qt::CaseInsensitive) != 0)
        return status.compare(SELF_UPDATE_STATUS_IN_PROGRESS, Qt::CaseInsensitive) == 0;
    if (!m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG))
        return false;
    const QString requestor = m_risInterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    if (m_risInterface.getInteger(VSK_TASK_QUEUE, MEMBERS_COUNT_TAG) > 0
        && requestor.compare(OPERATION_REQUESTOR_OS_ADMINISTRATOR, Qt::CaseInsensitive) == 0)
        return updateManagerRunning();
    return m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG)
                   .compare(REQUEST_STATE_INSTALLING, Qt::CaseInsensitive)
               == 0
           && updateManagerRunning();
}

// The update-manager tool's process that the root names is alive.
bool CRIZEREDApplication::updateManagerRunning()
{
    const int pid = m_risInterface.getInteger(RIZERED_NS, ZKBXM_PID_TAG);
    return pid >= 1 && CGlobal::isProcessRunning(pid);
}
