/*
 * Runs the external tool under a time limit and turns its exit code into the program's own
 * results. runZKBXM passes the code to validateCommandResponse for the number it returns and to
 * problemOfRun for the text kept in m_runProblem. updateTPMFlag may extend the arguments or the
 * input text, so it has to come before runZKBXM for the tool to see the change.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"

namespace {

// The runner gives a child ended by signal N the exit code 128 + N.
const int kSignalResultBase = 128;
const int kLastSignal = 64;

} // namespace

int CZKBXMAdapter::runZKBXM(QStringList& arguments, int timeoutMs, QString inputText, QString rootPath)
{
    logEntry("runZKBXM");
    const QString program = toolProgram();
    KRT_LOG_INFO(
        QStringLiteral("In runZKBXM(); programName=%1 argList=%2").arg(program, arguments.join(QLatin1Char(' '))));
    QByteArray output;
    QByteArray error;
    int exitCode = -1;
    // Stays 1 when the run does not end. An exit code without a case also gives 1, but then
    // m_runProblem is empty unless the code stands for a signal.
    int result = 1;
    bool started = false;
    // Captures locals by reference, so it must not be called after runZKBXM has returned.
    const auto onStart = [&](qint64 pid) {
        started = true;
        if (m_toolStarted)
            m_toolStarted(pid);
    };
    const bool ended = CGlobal::runProcess(x64Directory(), program, arguments, inputText.toUtf8(), output, error,
                                           exitCode, timeoutMs, rootPath, m_debranded, onStart);
    if (ended)
        result = validateCommandResponse(exitCode);
    m_runProblem = problemOfRun(ended, started, exitCode, timeoutMs);
    if (!m_runProblem.isEmpty())
        KRT_LOG_ERROR(m_runProblem);
    KRT_LOG_INFO(QStringLiteral("output = [%1] error = [%2]").arg(QString::fromUtf8(output), QString::fromUtf8(error)));
    return result;
}

QString CZKBXMAdapter::problemOfRun(bool ended, bool started, int exitCode, int timeoutMs)
{
    // Tested first, since a tool that never started must not be reported as one that ran out of
    // time.
    if (!started)
        return QStringLiteral("The update-manager tool could not be started");
    if (!ended)
        return QStringLiteral("The update-manager tool did not end within %1 seconds and was stopped")
            .arg(timeoutMs / 1000);
    // Exit code 137 gives signal 9. The upper bound of 192 keeps 252 to 255, which the tables
    // below map as results, from being read as signals.
    if (exitCode > kSignalResultBase && exitCode <= kSignalResultBase + kLastSignal)
        return QStringLiteral("The update-manager tool was ended by signal %1 before it reported")
            .arg(exitCode - kSignalResultBase);
    return QString();
}

int CZKBXMAdapter::validateCommandResponse(int exitCode)
{
    logEntry("validateCommandResponse");
    // An exit code of -1 cut to one unsigned byte is 255, so each negative code shares a case with
    // its byte form. 252 and -4 have no case here and give 1.
    switch (exitCode) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 3:
        return 4;
    case 255:
    case -1:
        return 5;
    case 254:
    case -2:
        return 6;
    case 253:
    case -3:
        return 7;
    default:
        return 1;
    }
}

QString CZKBXMAdapter::convertToRISNodeStatus(int exitCode)
{
    logEntry("convertToRISNodeStatus");
    switch (exitCode) {
    case 0:
        return BXM_NODESTATUS_SUCCESS;
    case 1:
        return BXM_NODESTATUS_REBOOT_REQUIRED;
    case 3:
        return BXM_NODESTATUS_UP_TO_DATE;
    case 252:
    case -4:
        return BXM_NODESTATUS_COMMAND_FAILED;
    case 253:
    case -3:
        return BXM_NODESTATUS_FAILED_TO_RUN_COMPONENT;
    case 254:
    case -2:
        return BXM_NODESTATUS_BAD_PARAMETER;
    case 255:
    case -1:
        return BXM_NODESTATUS_GENERAL_FAILURE;
    default:
        return BXM_NODESTATUS_UNKNOWN;
    }
}

void CZKBXMAdapter::applyTPMResult(int tpmResult, const QString& version, QStringList& arguments, QString& inputText)
{
    if (tpmResult != 0)
        return;
    KRT_LOG_INFO(QStringLiteral("TPMModule is Enabled and Present, hence passing tpmbypass flag"));
    KRT_LOG(INFO, QStringLiteral("BXM version %1 ").arg(version), CLogger::CATEGORY_SERVICE);
    // Compared as exact text: 7.4 and 7.5 each take their own argument, and other versions get a
    // line in the input text instead.
    if (version == QLatin1String("7.4")) {
        arguments << ZKBXM_TPMBYPASS;
    } else if (version == QLatin1String("7.5")) {
        arguments << ZKBXM_IGNORETPM;
    } else {
        KRT_LOG_INFO(QStringLiteral("Added TPMBYPASS=YES in the inputfile"));
        inputText += BXM_INPUTFILE_TPMBYPASS + QLatin1Char('\n');
    }
}

void CZKBXMAdapter::updateTPMFlag(QStringList& arguments, QString& inputText)
{
    applyTPMResult(m_risAdapter->tpmCheck(), m_zkbxmVersion, arguments, inputText);
}
