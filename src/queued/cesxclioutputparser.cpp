/*
 * Turns the text an esxcli run printed into an exit status and a message id. process() takes
 * either the install path (header line, then attributes or error text, then result) or the
 * exit-status path, which reads a number by pattern and maps it. Both leave their outcome in
 * exitStatus and messageId, which getDeployResults() hands out until clearResults() withdraws it.
 * The later steps read members the earlier ones filled, so their order is fixed.
 */
#include "cesxclioutputparser.h"

#include "logmacro.h"
#include "queuedconstants.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const int kUnknownResult = 7;
const int kNoResultYet = 100;

enum HeaderId { RESULT_WITH_COLON = 0, RESULT = 1, INSTALLATION_ERROR = 2, DEPENDENCY_ERROR = 3 };

bool holds(const QString& text, const QString& part)
{
    return text.contains(part, Qt::CaseInsensitive);
}

bool isResultHeader(const QString& header)
{
    return header.compare(ESXCLI_HEADER_RESULT_COLON, Qt::CaseInsensitive) == 0
           || header.compare(ESXCLI_HEADER_RESULT, Qt::CaseInsensitive) == 0;
}

QStringList linesAfterTheFirst(const QString& text)
{
    return text.split(QLatin1Char('\n')).mid(1);
}

} // namespace

CEsxcliOutputParser::CEsxcliOutputParser()
{
    headerIds.insert(ESXCLI_HEADER_RESULT_COLON, RESULT_WITH_COLON);
    headerIds.insert(ESXCLI_HEADER_RESULT, RESULT);
    headerIds.insert(ESXCLI_HEADER_INSTALLATION_ERROR, INSTALLATION_ERROR);
    headerIds.insert(ESXCLI_HEADER_DEPENDENCY_ERROR, DEPENDENCY_ERROR);
}

CEsxcliOutputParser::~CEsxcliOutputParser() = default;

int CEsxcliOutputParser::process(QString text, componentType kind)
{
    // Valid even when this call returns 1: a header that was not understood still leaves 7 and
    // UpdateFailed to be fetched.
    resultsValid = true;
    setResult(kNoResultYet, UpdateFailed);
    output = text.trimmed();
    if (kind == VIB_INSTALL_OUTPUT) {
        if (extractHeaderString() != 0)
            return 1;
        extractAttributes();
        calculateDeployResults();
        return 0;
    }
    if (kind == EXIT_STATUS_OUTPUT) {
        extractExitStatusAndCalculateMessageId();
        return 0;
    }
    KRT_LOG_ERROR(QStringLiteral("ESXCLI console output from an unknown component type is provided"));
    return 1;
}

int CEsxcliOutputParser::getDeployResults(int& exitStatusOut, QString& messageIdOut)
{
    if (!resultsValid)
        return 1;
    exitStatusOut = exitStatus;
    messageIdOut = messageId;
    return 0;
}

void CEsxcliOutputParser::calculateMessageId(int code, QString& messageIdOut)
{
    // The status given is stored too, so this replaces the outcome of an earlier process() call.
    exitStatus = code;
    calculateMessageId();
    messageIdOut = messageId;
}

// Maps the status for the exit-status path; the install path sets its ids itself, so there 2 goes
// with UpdateSuccessOnly, while here it gives UpToDate.
void CEsxcliOutputParser::calculateMessageId()
{
    switch (exitStatus) {
    case 0:
        messageId = UpdateSuccessOnly;
        break;
    case 1:
        messageId = UpdateRebootRequired;
        break;
    case 2:
    case 3:
        messageId = UpToDate;
        break;
    case 5:
        messageId = UpdateCancelled;
        break;
    case 6:
        messageId = UpdateDependencyFailure;
        break;
    case 100:
        messageId = UpdateInternalError;
        break;
    default:
        messageId = UpdateFailed;
        break;
    }
}

void CEsxcliOutputParser::clearResults()
{
    header.clear();
    attributes.clear();
    errorText.clear();
    resultsValid = false;
}

int CEsxcliOutputParser::extractHeaderString()
{
    // split gives at least one element, so first() is there even for no output. The lookup needs
    // the exact spelling once runs of spaces are folded.
    header = output.split(QLatin1Char('\n')).first().simplified();
    if (headerIds.contains(header))
        return 0;
    setResult(kUnknownResult, UpdateFailed);
    logNotUnderstood(QStringLiteral("ESXCLI console output has an unknown header string = [%1]").arg(header));
    return 1;
}

int CEsxcliOutputParser::extractAttributes()
{
    if (!isResultHeader(header)) {
        // Folding line breaks into single spaces lets a phrase be found even when the output
        // wrapped it over two lines.
        errorText = linesAfterTheFirst(output).join(QLatin1Char('\n')).simplified();
        attributes.clear();
        return 0;
    }
    for (const QString& line : linesAfterTheFirst(output)) {
        const QString simplified = line.simplified();
        const QStringList parts = simplified.split(QLatin1Char(':'));
        // A line without a colon gives one part and holds no attribute. For Time: 12:30 the parts
        // are Time, 12 and 30, and the last two are joined again to 12:30.
        if (parts.size() < 2) {
            KRT_LOG_INFO(QStringLiteral("Ignoring line [%1]").arg(simplified));
            continue;
        }
        // Only the first colon separates: a value may hold more (a time, a path).
        attributes.insert(parts.first().simplified(), parts.mid(1).join(QLatin1Char(':')).simplified());
    }
    errorText.clear();
    return 0;
}

void CEsxcliOutputParser::calculateDeployResults()
{
    switch (headerIds.value(header)) {
    case RESULT_WITH_COLON:
    case RESULT: {
        const QString message = attributes.value(ESXCLI_ATTRIBUTE_MESSAGE);
        const bool reboot =
            attributes.value(ESXCLI_ATTRIBUTE_REBOOT_REQUIRED).compare(ESXCLI_TRUE, Qt::CaseInsensitive) == 0;
        // With no reboot due, an unchanged host gives 2 and a finished operation 0; a required
        // reboot gives 1 in both cases.
        if (holds(message, ESXCLI_HOST_NOT_CHANGED))
            setResult(reboot ? 1 : 2, reboot ? UpdateRebootRequired : UpdateSuccessOnly);
        else if (holds(message, ESXCLI_OPERATION_FINISHED) || holds(message, ESXCLI_UPDATE_COMPLETED))
            setResult(reboot ? 1 : 0, reboot ? UpdateRebootRequired : UpdateSuccessOnly);
        else {
            setResult(kUnknownResult, UpdateFailed);
            logNotUnderstood(
                QStringLiteral("ESXCLI console output Message string [%1] does not match known values").arg(message));
        }
        break;
    }
    case INSTALLATION_ERROR:
        // Only a known cause gets its own id; anything else ends as 7 and is logged with the whole
        // output.
        if (holds(errorText, ESXCLI_UNTRUSTED_SIGNER)) {
            setResult(100, UpdateInvalidFile);
        } else {
            setResult(kUnknownResult, UpdateFailed);
            logNotUnderstood(QStringLiteral("ESXCLI console output has an unknown installation error"));
        }
        break;
    case DEPENDENCY_ERROR:
        if (holds(errorText, ESXCLI_ACCEPTANCE_LEVEL)) {
            setResult(6, UpdateDependencyFailure);
        } else {
            setResult(kUnknownResult, UpdateFailed);
            logNotUnderstood(QStringLiteral("ESXCLI console output has an unknown dependency error"));
        }
        break;
    default:
        break;
    }
}

void CEsxcliOutputParser::extractExitStatusAndCalculateMessageId()
{
    static const QRegularExpression pattern(REGEX_EXIT_STATUS);
    const QRegularExpressionMatch match = pattern.match(output);
    if (match.hasMatch()) {
        // Takes the number from the matched text itself, the part after its first colon: a match
        // reading Status: 5 gives 5, which maps to UpdateCancelled.
        exitStatus = match.captured(0).split(QLatin1Char(':')).at(1).trimmed().toInt();
    } else {
        exitStatus = kUnknownResult;
        logNotUnderstood(QStringLiteral("ESXCLI console output does not have exit status"));
    }
    // Runs for both branches; 7 has no case of its own and so becomes UpdateFailed.
    calculateMessageId();
}

void CEsxcliOutputParser::setResult(int code, const QString& id)
{
    exitStatus = code;
    messageId = id;
}

void CEsxcliOutputParser::logNotUnderstood(const QString& error) const
{
    KRT_LOG_ERROR(error);
    KRT_LOG_INFO(QStringLiteral("ESXCLI console output is : %1").arg(output));
}
