// The on-demand path: one command of the command line, from the parser
// through the recovery marker, the preparation and the update-mode decision
// to its executor, and the management-processor credentials given on the
// line.
#include "crizeredapplication.h"

#include "appconstants.h"
#include "ccommand.h"
#include "ccommandexecutor.h"
#include "ccommandexecutorfactory.h"
#include "ccommandlineparser.h"
#include "chintent.h"
#include "cinterrupteddeploy.h"
#include "commandtable.h"
#include "constants.h"
#include "cqueuewalklock.h"
#include "crisadapter.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "words.h"

#include <QFileInfo>

#include <optional>

namespace {

const char* const INVALID_LINE =
    "Command or parameter(s) is invalid or out-of-range. Use krt /help to get available commands and syntax.";
const char* const NOT_SUPPORTED = "Command not supported";
const char* const INITIALIZATION_IN_PROGRESS = "KRT initialization is in progress, please retry the command later.";
const char* const NO_ACTION_NEEDED = "No action needed, firmware deployment request and Vsk task queue both are empty.";
const char* const PASSWORD_PROMPT = "Provide Vsk password for Vsk username: ";
const char* const MODE_UNKNOWN =
    "Not able to determine the update mode: the management processor's task queue could not be read";

// A line that could not be parsed counts as id 0.
const int NO_COMMAND = 0;

// How long a command that waits for another run's walk lock waits, and how
// often it looks.
const int WALK_WAIT_MINUTES = 10;
const qint64 WALK_WAIT_MS = WALK_WAIT_MINUTES * 60 * 1000;
const int WALK_WAIT_TURN_MS = 5000;

// Update modes of the decision (CRISInterface::checkUpdateMode).
const int MODE_NOTHING_REQUESTED = 74;
const int MODE_LEGACY_REQUEST = 75;
const int MODE_QUEUED_OS_REQUEST = 76;
const int MODE_QUEUED_LAST = 79;

void printAndLog(const QString& text)
{
    CGlobal::printOnConsole(text, true);
    KRT_LOG_INFO(text);
}

bool isDeploy(int id)
{
    return commandHas(id, CommandRow::DEPLOYS);
}

// The Settings hold a baseline request the deploy command takes: a baseline
// URI, and a request waiting to be staged or deployed.
bool holdsBaselineRequest(CRISInterface& ris)
{
    const QString uri = ris.getString(RIZERED_SETTINGS_NS, URI_BASELINE_TAG);
    return !uri.isEmpty() && !sameWord(uri, BASELINE_URI_NONE)
           && isOneOf(ris.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG),
                      {REQUEST_STATE_PENDING, REQUEST_STATE_STAGED, REQUEST_STATE_SCHEDULED,
                       REQUEST_STATE_INSTALLED_PENDING_REBOOT});
}

bool isStageOrDeploy(int id)
{
    return commandHas(id, CommandRow::STAGES) || isDeploy(id);
}

// An id without a row is prepared fully.
CommandRow::Preparation preparationOf(int id)
{
    const CommandRow* row = commandRow(id);
    return row ? row->preparation : CommandRow::PREPARE_FULLY;
}

CommandRow::WalkLock walkLockOf(int id, const QList<QSharedPointer<CHIntent>>& parameters)
{
    const CommandRow* row = commandRow(id);
    return row ? row->lock(parameters) : CommandRow::NO_WALK_LOCK;
}

bool hasWholeEntry(const QStringList& entries, const QString& word)
{
    return entries.contains(word, Qt::CaseInsensitive);
}

bool offlineOrServerSettingsLine(const QStringList& entries)
{
    return hasWholeEntry(entries, PARAM_OFFLINEHIGHSECURITY) || hasWholeEntry(entries, PARAM_SERVERSETTINGS);
}

QList<QSharedPointer<CHIntent>> parametersOf(const QSharedPointer<CHIntent>& command)
{
    bool ok = false;
    const QSharedPointer<CHIntent> parameters = command->gh(COMMAND_PARAMETERS_TAG, ok);
    if (!ok || !parameters)
        return {};
    const QList<QSharedPointer<CHIntent>> list = parameters->ghl(COMMAND_PARAMETER_TAG, ok);
    return ok ? list : QList<QSharedPointer<CHIntent>>();
}

// A bounded time, for a command whose row waits for the walk.
void waitForQueueWalk(std::optional<CQueueWalkLock>& lock)
{
    printAndLog(QUEUE_WALK_WAITING.arg(WALK_WAIT_MINUTES));
    CGlobal::Clock& clock = CGlobal::clock();
    const qint64 start = clock.steadyMs();
    while (!lock->taken() && lock->failure().isEmpty() && clock.steadyMs() - start < WALK_WAIT_MS) {
        clock.sleep(WALK_WAIT_TURN_MS);
        // The first look logged the holder; a 5-second turn need not.
        lock.emplace(true);
    }
}

// Takes the walk lock as WALKLOCK says; false once the console says why.
bool queueWalkLockTaken(CommandRow::WalkLock walkLock, std::optional<CQueueWalkLock>& lock)
{
    if (lock.emplace().taken())
        return true;
    if (lock->failure().isEmpty() && walkLock == CommandRow::WAITS_FOR_WALK_LOCK)
        waitForQueueWalk(lock);
    if (lock->taken())
        return true;
    // The lock's own failure is logged already.
    if (lock->failure().isEmpty())
        printAndLog(QUEUE_WALK_REFUSED);
    else
        CGlobal::printOnConsole(lock->failure(), true);
    return false;
}

} // namespace

QStringList CRIZEREDApplication::commandLineEntries()
{
    QStringList entries;
    getArgumentsOnLinux(entries);
    if (!entries.isEmpty())
        entries.removeFirst();
    entries.removeOne(SWITCH_SILENT);
    if (entries.removeAll(SWITCH_INSTALLER) > 0)
        KRT_LOG_INFO(QStringLiteral("Detected Installer parameter, truncating it to %1")
                         .arg(CCommand::maskCommandLine(entries.join(QLatin1Char(' ')))));
    return entries;
}

int CRIZEREDApplication::executeOnDemandMode()
{
    KRT_LOG_INFO(QStringLiteral("Executing OnDemand mode command"));
    CCommandLineParser parser(m_risInterface);
    const QStringList entries = commandLineEntries();

    int id = NO_COMMAND;
    const quint64 said = CGlobal::consoleWrites();
    const int result = runOnDemand(parser, entries, id);
    if (result != RC_SUCCESS && result != RC_COMMAND_SUCCESS && CGlobal::consoleWrites() == said)
        reportSilentFailure(result, entries.isEmpty() ? QString() : entries.first());
    finishOnDemand(id);
    return result;
}

// A failure that printed nothing still says what failed: the registry's
// text of the failure this run recorded, else the result code and the log.
void CRIZEREDApplication::reportSilentFailure(int result, const QString& word)
{
    QString id = CCommandExecutor::lastRecordedMessageId();
    if (id.isEmpty())
        id = convertRetCodeToMessageID(static_cast<RetCode>(result));
    const QSharedPointer<CHIntent> entry = id.isEmpty() ? QSharedPointer<CHIntent>() : m_adapter.registryEntry(id);
    bool ok = false;
    const bool failure = entry && entry->gs(REGISTRY_SEVERITY_TAG, ok) != REGISTRY_SEVERITY_OK;
    const QString text = failure ? entry->gs(REGISTRY_MESSAGE_TAG, ok) : QString();
    if (!text.isEmpty()) {
        printAndLog(text);
        return;
    }
    printAndLog(QStringLiteral("krt %1 failed (result %2); the log %3 holds the cause.")
                    .arg(word)
                    .arg(result)
                    .arg(CGlobal::g_gLogFilepath));
}

int CRIZEREDApplication::runOnDemand(CCommandLineParser& parser, const QStringList& entries, int& id)
{
    if (!parser.parseCommandLine(entries.join(QLatin1Char(' ')))) {
        printAndLog(QLatin1String(INVALID_LINE));
        return RC_FAILURE;
    }
    const QSharedPointer<CHIntent> command = parser.getCommandHIntent();
    if (command.isNull()) {
        printAndLog(QLatin1String(NOT_SUPPORTED));
        return RC_FAILURE;
    }
    bool ok = false;
    const qlonglong index = command->gll(COMMAND_INDEX_TAG, ok);
    if (!ok) {
        CGlobal::printOnConsole(QLatin1String(NOT_SUPPORTED), true);
        KRT_LOG_INFO(QStringLiteral("Failed to retrieve command index"));
        return RC_FAILURE;
    }
    id = static_cast<int>(index);
    KRT_LOG_INFO(QStringLiteral("Executing command %1").arg(id));
    QList<QSharedPointer<CHIntent>> parameters = parametersOf(command);
    // Taken before anything is written, and held until the command ends.
    std::optional<CQueueWalkLock> lock;
    const CommandRow::WalkLock walkLock = walkLockOf(id, parameters);
    if (walkLock != CommandRow::NO_WALK_LOCK && !queueWalkLockTaken(walkLock, lock))
        return RC_FAILURE;

    handleVSKCredentials(id, command, parameters);

    bool queuedMode = false;
    const CommandRow::Preparation preparation = preparationOf(id);
    if (preparation != CommandRow::PREPARE_NOTHING) {
        if (refusedByRecoveryMarker(entries))
            return RC_FAILURE;
        const bool prepare = preparation == CommandRow::PREPARE_FULLY && !offlineOrServerSettingsLine(entries);
        if (prepare && !preparedForCommand(id, queuedMode))
            return RC_NOTHING_TO_RECOVER;
    }
    return runCommand(id, parameters, queuedMode);
}

bool CRIZEREDApplication::refusedByRecoveryMarker(const QStringList& entries)
{
    if (offlineOrServerSettingsLine(entries) || !QFileInfo::exists(RECOVERY_MARKER_FILE))
        return false;
    printAndLog(QLatin1String(INITIALIZATION_IN_PROGRESS));
    return true;
}

bool CRIZEREDApplication::preparedForCommand(int commandId, bool& queuedMode)
{
    restoreProvider(false, m_risInterface, m_adapter, m_offlineEnvironment);
    migrateProvider(false);
    m_risInterface.syncFromRIS(true, true, true, true);
    if (refusedPage(commandId))
        return false;
    logOSDetailsAndVskDetails();
    const int mode = m_risInterface.checkUpdateMode();
    KRT_LOG_INFO(QStringLiteral("Mode of update is detected as %1.").arg(mode));

    const bool refused = followUpdateMode(mode, commandId, queuedMode);
    if (m_offlineEnvironment)
        m_risInterface.syncTaskSettingsFromKMB();
    return !refused;
}

// A page that its rule refused reads as empty: no command acts on that as
// if it had been read, but for one that corrects the page (the set command).
bool CRIZEREDApplication::refusedPage(int commandId)
{
    const QString refusal = m_risInterface.pageRefusal();
    if (refusal.isEmpty())
        return false;
    CGlobal::printOnConsole(refusal, true);
    KRT_LOG_ERROR(refusal);
    // A stage records the failure of a request whose baseline URI is bad.
    if (isStageOrDeploy(commandId) && m_risInterface.takeSettingsRefusedForBaselineUri())
        return false;
    return !commandHas(commandId, CommandRow::CORRECTS_REFUSED_PAGE);
}

bool CRIZEREDApplication::followUpdateMode(int mode, int commandId, bool& queuedMode)
{
    const bool stageOrDeploy = isStageOrDeploy(commandId);
    queuedMode = false;
    // An unread queue sends a deployment down the baseline graph: only one
    // that a baseline request asks for goes there.
    if (mode == RC_FAILURE && isDeploy(commandId) && !holdsBaselineRequest(m_risInterface)) {
        // A request left Installing is what keeps the deploy from running.
        const bool interrupted =
            CInterruptedDeploy::found(m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG));
        printAndLog(interrupted ? DEPLOY_PROCESS_GONE : QLatin1String(MODE_UNKNOWN));
        return true;
    }
    if (mode >= MODE_QUEUED_OS_REQUEST && mode <= MODE_QUEUED_LAST) {
        m_risInterface.syncOStoRIZered(true);
        if (mode == MODE_QUEUED_OS_REQUEST) {
            const QString requestor = m_risInterface.getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
            if (requestor.compare(OPERATION_REQUESTOR_OS_ADMINISTRATOR, Qt::CaseInsensitive) == 0)
                m_risInterface.clearNonArduneMode();
        }
        queuedMode = true;
        return false;
    }
    if (mode == MODE_LEGACY_REQUEST) {
        if (stageOrDeploy) {
            // The command fails here: its cause is a warning, not a note.
            KRT_LOG_WARN(QStringLiteral("A legacy update is initiated on a VMWare system. Skipping the request: "
                                        "Vsk queued updates are not enabled (EnableVskQueuedUpdates)"));
            CGlobal::printOnConsole(QStringLiteral("Firmware update request is not supported"), true);
            return true;
        }
        m_risInterface.syncOStoRIZered(false);
        return false;
    }
    if (mode == MODE_NOTHING_REQUESTED) {
        if (stageOrDeploy) {
            printAndLog(QLatin1String(NO_ACTION_NEEDED));
            return true;
        }
        m_risInterface.syncOStoRIZered(true);
        queuedMode = true;
    }
    return false;
}

int CRIZEREDApplication::runCommand(int commandId, const QList<QSharedPointer<CHIntent>>& parameters, bool queuedMode)
{
    KRT_LOG_INFO(QStringLiteral("Recover Successful"));
    CCommandExecutorFactory::Options options;
    options.offlineEnvironment = m_offlineEnvironment;
    options.queuedMode = queuedMode;
    CCommandExecutorFactory factory(m_adapter, m_risInterface, options);
    QSharedPointer<CCommandExecutor> executor;
    // The parser yields only ids the factory knows or refuses by throwing.
    if (!factory.create(commandId, parameters, executor) || !executor)
        return RC_FAILURE;
    KRT_LOG_INFO(QStringLiteral("Object creation successfull, executing the command %1").arg(commandId));
    return executor->execute();
}

void CRIZEREDApplication::finishOnDemand(int commandId)
{
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postLogsToWDR();
    const CommandRow* row = commandRow(commandId);
    if (!row || row->session != CommandRow::KEEPS_SESSION)
        callDeleteSession();
}

void CRIZEREDApplication::handleVSKCredentials(int commandId, QSharedPointer<CHIntent> command,
                                               QList<QSharedPointer<CHIntent>>& parameters)
{
    Q_UNUSED(command);
    QString user;
    QString password;
    for (auto it = parameters.begin(); it != parameters.end();) {
        bool ok = false;
        const QString name = (*it)->gs(PARAMETER_NAME_TAG, ok);
        const bool isUser = ok && name.compare(SETKEY_VSKUSERNAME, Qt::CaseInsensitive) == 0;
        const bool isPassword = ok && name.compare(SETKEY_VSKPASSWORD, Qt::CaseInsensitive) == 0;
        if (!isUser && !isPassword) {
            ++it;
            continue;
        }
        bool hasValue = false;
        const QString value = (*it)->gs(PARAMETER_VALUE_TAG, hasValue);
        if (hasValue)
            (isUser ? user : password) = value;
        it = parameters.erase(it);
    }

    if (user.isEmpty()) {
        m_adapter.readVskCredentials();
        return;
    }
    if (password.isEmpty())
        password = CGlobal::getPassword(QLatin1String(PASSWORD_PROMPT)).trimmed();
    m_adapter.setVskCredentials(user, password);
    if (commandHas(commandId, CommandRow::STORES_CREDENTIALS))
        saveCredentialsForSet(user, password);
}

// Only credentials that opened a session are stored: the managers
// collection alone answers without one.
void CRIZEREDApplication::saveCredentialsForSet(const QString& user, const QString& password)
{
    const bool loggedIn = m_adapter.lastVskLoginResult() == 0;
    if (!loggedIn || !m_adapter.isVSKAccessible()) {
        printAndLog(QStringLiteral("Vsk cannot be accessed with the username and password supplied."));
        return;
    }
    if (m_adapter.saveVskCredentials(user, password) == RC_SUCCESS)
        printAndLog(QStringLiteral("Successfully saved Vsk credentials. Use the command krt -clearvskcreds to "
                                   "clear stored Vsk credentials."));
    else
        printAndLog(QStringLiteral("Error while saving credentials to database."));
}
