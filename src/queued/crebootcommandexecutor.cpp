/*
 * Reboots the host for a request that waits for it and writes down how far that got. execute()
 * goes through the admission, the reboot action and the console question first, so a refusal at
 * any of them comes before the first status write and leaves the request status alone. Only then
 * is the request marked as activating and the work handed to rebootServer(), whose false answer
 * turns the mark into a failure. Outside the queued mode, a status write that fails ends the run
 * with its own code.
 */
#include "crebootcommandexecutor.h"

#include "boottime.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "queuedconstants.h"
#include "retcode.h"

#include <QDir>

namespace {

// The audit event: no component, not an installation, to the system log and
// the health log, destination 1 of the system-log writer.
const int kAuditTargets = 3;
const int kAuditDestination = 1;

const char* const kRebootPrompt = "Ready to activate\nneed to reboot the server\nproceed with reboot?[yes/no]:";

// This text is for the log only. The program itself gets the argument list and the output file
// separately, so nothing here is parsed by a shell.
QString shownCommand(const QStringList& arguments, const QString& outputFile)
{
    return (QStringList(ESXCLI) + arguments).join(QLatin1Char(' ')) + QLatin1Char(' ') + SHOWN_OUTPUT_TO_FILE
           + QLatin1Char(' ') + outputFile;
}

// Null options and null alone are caught here; the ok flag is not passed on, so callers judge by
// the text they get.
QString optionText(const QSharedPointer<CHIntent>& options, const QString& member)
{
    bool ok = false;
    return options.isNull() ? QString() : options->getStringMember(member, ok);
}

} // namespace

// The interface goes to the base class as a pointer and stays here as a reference; it is not owned
// and must outlive this object.
CRebootCommandExecutor::CRebootCommandExecutor(bool serviceFlag, bool quietFlag, CRISInterface& iface,
                                               bool askBeforeReboot, bool queuedMode)
    : CCommandExecutor(serviceFlag, quietFlag, &iface)
    , m_risInterface(iface)
    , m_askBeforeReboot(askBeforeReboot)
    , m_queuedMode(queuedMode)
{}

CRebootCommandExecutor::~CRebootCommandExecutor() = default;

bool CRebootCommandExecutor::isRebootAction(const QString& action)
{
    return action == REBOOT_ACTION_ALWAYS || action == REBOOT_ACTION_IF_NEEDED || action == REBOOT_ACTION_YES
           || action == REBOOT_ACTION_NO;
}

bool CRebootCommandExecutor::confirmsReboot(const QString& answer)
{
    return answer.contains(REBOOT_CONFIRMATION, Qt::CaseInsensitive);
}

// The message has to stay the last element, because rebootEsxiServer() puts quotes around the last
// one for the log.
QStringList CRebootCommandExecutor::rebootArguments(const QString& message, unsigned int delaySeconds)
{
    return {ESXCLI_SYSTEM,        ESXCLI_SHUTDOWN, ESXCLI_REBOOT, ESXCLI_DELAY_OPTION, QString::number(delaySeconds),
            ESXCLI_REASON_OPTION, message};
}

bool CRebootCommandExecutor::isCommandAllowed()
{
    if (m_queuedMode)
        return true;
    const QString status = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const QString recorded = m_risInterface.getString(RIZERED_NS, LAST_BOOT_UPTIME_TAG);
    QDateTime currentBoot;
    CGlobal::getLastBootTime(currentBoot);
    if (status.compare(REQUEST_STATE_INSTALLED_PENDING_REBOOT, Qt::CaseInsensitive) != 0) {
        printUserMessage(QStringLiteral("Current deploy status is %1. Activation cannot be performed.").arg(status),
                         true, true, MSG_INFO, 0);
        return false;
    }
    // A boot later than the recorded one means that the awaited reboot has already taken place, so
    // a second one is refused and the user is sent to the verify step.
    if (rebootedSince(recorded, currentBoot)) {
        printUserMessage(QStringLiteral("Reboot detected. Use -verify command to move the state to activated"), true,
                         true, MSG_INFO, CLogger::CATEGORY_SERVICE);
        return false;
    }
    return true;
}

bool CRebootCommandExecutor::confirmed()
{
    printUserMessage(QLatin1String(kRebootPrompt), true, false, MSG_INFO, 0);
    // The answer is read also when nothing was shown; it is echoed only
    // beside a prompt.
    const bool shown = !m_serviceMode && !m_silence;
    const QString answer = CGlobal::readConsoleLine(shown);
    if (shown)
        CGlobal::printOnConsole(QString(), true);
    // An empty answer holds no confirmation and therefore aborts, which makes a bare Enter a
    // refusal.
    if (confirmsReboot(answer))
        return true;
    printUserMessage(QStringLiteral("Activate aborted"), true, true, MSG_ERROR, 0);
    return false;
}

int CRebootCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // Comes before the options are fetched, so that the decision below rests on the synchronised
    // settings.
    m_risInterface.syncFromRIS(true, false, false, true);

    // Missing options read as an empty action: no automatic reboot.
    const QSharedPointer<CHIntent> options = m_risInterface.getHIntent(RIZERED_SETTINGS_NS, REBOOT_OPTIONS_TAG);
    // This test also guards the code below: null options give an empty action and leave here, so
    // options can be dereferenced for the delay.
    if (!isRebootAction(optionText(options, REBOOT_ACTION_TAG))) {
        printUserMessage(QStringLiteral("Manual reboot is required as Operation requestor requested a manual reboot"),
                         true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    if (m_askBeforeReboot && !m_serviceMode && !confirmed())
        return RC_FAILURE;

    if (!m_queuedMode) {
        // Written before the reboot is asked for, since the host may be gone soon after. If it
        // cannot be written, no reboot is started.
        const RetCode written = setStatusAndMessageID(REQUEST_STATE_ACTIVATING, RC_COMMAND_SUCCESS, {}, false);
        if (written != RC_SUCCESS)
            return written;
    }
    bool ok = false;
    const unsigned int delaySeconds = static_cast<unsigned int>(options->getintMember(REBOOT_DELAY_TAG, ok));
    // The event and the logs are posted ahead of the call for the same reason: after an accepted
    // reboot there may be no time left.
    if (CGlobal::gp_logger) {
        CGlobal::gp_logger->postEventLog(QStringLiteral("KRT is requesting system reboot"), 0, QString(), false,
                                         kAuditTargets, kAuditDestination);
        CGlobal::gp_logger->postLogsToWDR();
    }
    // True means that esxcli accepted the request, not that the host is down; with a delay of 60
    // the message announces 60 seconds and this process returns meanwhile.
    if (rebootServer(optionText(options, REBOOT_MESSAGE_TAG), delaySeconds)) {
        printUserMessage(QStringLiteral("System is going to be rebooted in %1 seconds").arg(delaySeconds), true, true,
                         MSG_INFO, 0);
        return RC_COMMAND_SUCCESS;
    }
    if (!m_queuedMode) {
        // Replaces the activating status written above, which would otherwise stand for a reboot
        // that is not coming.
        const RetCode written = setStatusAndMessageID(REQUEST_STATE_ACTIVATE_FAILED, RC_REBOOT_ERROR, {}, false);
        if (written != RC_SUCCESS)
            return written;
    }
    printUserMessage(QStringLiteral("Reboot Failed"), true, true, MSG_ERROR, 0);
    return RC_REBOOT_ERROR;
}

bool CRebootCommandExecutor::rebootServer(QString message, unsigned int delaySeconds)
{
    return rebootEsxiServer(message, delaySeconds);
}

bool CRebootCommandExecutor::rebootEsxiServer(QString message, unsigned int delaySeconds)
{
    const QString stagingDirectory = m_risInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    const QString logFile = QDir(stagingDirectory).absoluteFilePath(SYSTEM_REBOOT_LOG);
    const QStringList arguments = rebootArguments(message, delaySeconds);
    // Shown with the message quoted; handed over as one literal argument.
    QStringList shownArguments = arguments;
    // Only the copy for the log is changed. Quotes in the real argument would become part of the
    // message.
    shownArguments.last() = QLatin1Char('"') + message + QLatin1Char('"');
    const QString shown = shownCommand(shownArguments, logFile);

    KRT_LOG_INFO(QStringLiteral("Rebooting the system using command (%1)").arg(shown));
    // The output goes to a file in the staging directory and is read back only when the exit
    // status is not 0.
    if (CGlobal::executeProgram(ESXCLI, arguments, true, logFile) == 0)
        return true;

    KRT_LOG_ERROR(QStringLiteral("Rebooting the system using command (%1) failed").arg(shown));
    QByteArray console;
    if (CGlobal::readRegularFile(logFile, console, CGlobal::TEXT_MODE))
        KRT_LOG_INFO(
            QStringLiteral("Console log content for the command is : [%1]").arg(QString::fromLocal8Bit(console)));
    reportMaintenanceMode(stagingDirectory);
    return false;
}

void CRebootCommandExecutor::reportMaintenanceMode(const QString& stagingDirectory)
{
    const QString logFile = QDir(stagingDirectory).absoluteFilePath(MAINTENANCE_MODE_LOG);
    const QStringList arguments = {ESXCLI_SYSTEM, ESXCLI_MAINTENANCE_MODE, ESXCLI_GET};
    // Only what it printed counts.
    CGlobal::executeProgram(ESXCLI, arguments, true, logFile);
    QByteArray read;
    if (!CGlobal::readRegularFile(logFile, read, CGlobal::TEXT_MODE))
        return;
    const QString console = QString::fromLocal8Bit(read);
    KRT_LOG_INFO(QStringLiteral("Console log content for the command (%1) is : %2")
                     .arg(shownCommand(arguments, logFile), console));
    // Any other output, be it an enabled mode or an error text, publishes nothing: only the
    // explicit word counts as a finding.
    if (!console.contains(MAINTENANCE_MODE_DISABLED, Qt::CaseInsensitive))
        return;
    m_risInterface.setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG,
                             convertRetCodeToMessageID(RC_SYSTEM_NOT_IN_MAINTENANCE_MODE));
    if (m_risInterface.syncRIZeredtoOS(true) != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to patch Maintenance mode information to KMB"));
}
