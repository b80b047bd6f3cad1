/*
 * Gives the executors their common ways to tell the user something and to record how a request
 * stands. Recording runs through setStatusAndMessageID: the message id and state are written
 * first, then the additional ids and the mode, and a sync carries the result to the OS settings.
 * The last id recorded is shared by all executors of the process. The recording methods use the
 * interface pointer directly, so an executor that calls them must have been given one.
 */
#include "ccommandexecutor.h"

#include "causereport.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "words.h"

#include <stdexcept>

namespace {

// The list written has this length whatever the number of codes.
const int kAdditionalMessageIdCount = 10;

QString g_lastRecordedMessageId;

} // namespace

QString CCommandExecutor::lastRecordedMessageId()
{
    return g_lastRecordedMessageId;
}

CCommandExecutor::CCommandExecutor(bool serviceMode, bool silence, CRISInterface* risInterface)
    : m_serviceMode(serviceMode), m_silence(silence), mp_risInterface(risInterface)
{}

CCommandExecutor::~CCommandExecutor() = default;

void CCommandExecutor::setParameterList(QList<QSharedPointer<CHIntent>>) {}

// Console and log are separate: service mode or silence stops only the console output. The
// category is used for MSG_INFO alone.
void CCommandExecutor::printUserMessage(QString message, bool simplify, bool newline, MsgType type, int category)
{
    if (message.isEmpty())
        return;
    // simplified() trims the text and turns each run of white space, line breaks included, into
    // one blank.
    const QString text = simplify ? message.simplified() : message;
    if (!m_serviceMode && !m_silence)
        CGlobal::printOnConsole(text, newline);
    switch (type) {
    case MSG_INFO:
        KRT_LOG(INFO, text, category);
        break;
    case MSG_ERROR:
        KRT_LOG_ERROR(text);
        break;
    case MSG_WARNING:
        KRT_LOG_WARN(text);
        break;
    // MSG_TEXT ends up here, so such a message reaches the console but not the log.
    default:
        break;
    }
}

void CCommandExecutor::printCause(const QString& topic, const QString& message)
{
    // Sent as MSG_TEXT so that this call writes no log line; the cause is handed to CCauseReport
    // instead.
    printUserMessage(message, true, true, MSG_TEXT, 0);
    CCauseReport::report(topic, message.simplified());
}

// An executor whose permission is asked for must override this, as the base version throws.
bool CCommandExecutor::isCommandAllowed()
{
    throw std::runtime_error("isCommandAllowed() is not implemented");
}

// Two codes give entries 0 and 1 their ids and entries 2 to 9 an empty one. Codes after the tenth
// are dropped.
QList<QSharedPointer<CHIntent>> CCommandExecutor::getAdditionalMessageIdsPtr(QList<RetCode> codes)
{
    QList<QSharedPointer<CHIntent>> list;
    for (int i = 0; i < kAdditionalMessageIdCount; ++i) {
        QString id;
        if (i < codes.size()) {
            id = convertRetCodeToMessageID(codes.at(i));
            KRT_LOG_INFO(QStringLiteral("additionalMessageID = %1").arg(id));
        }
        QSharedPointer<CHIntent> entry(new CHIntent());
        entry->amm(MESSAGE_ID_TAG, id);
        list.append(entry);
    }
    return list;
}

RetCode CCommandExecutor::setAdditionalMessageID(QList<RetCode> codes)
{
    if (codes.isEmpty())
        return RC_FAILURE;
    if (mp_risInterface->setHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG,
                                        getAdditionalMessageIdsPtr(codes))
        != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to set additional message\n"));
        return RC_FAILURE;
    }
    return syncToOsSettings();
}

// Returns the given code itself when it has no message id or a write fails, and otherwise the
// result of the sync. The additional codes are a copy, so the caller's list does not grow.
RetCode CCommandExecutor::setStatusAndMessageID(QString state, RetCode code, QList<RetCode> additional,
                                                bool skipActivatedCheck)
{
    const QString id = convertRetCodeToMessageID(code);
    KRT_LOG_INFO(QStringLiteral("retCode=%1").arg(int(code)));
    KRT_LOG_INFO(QStringLiteral("messageID=%1").arg(id));
    KRT_LOG_INFO(QStringLiteral("AdditionalMessageID count=%1").arg(additional.size()));
    if (id.isEmpty())
        return code;
    // Set before the writes, so it holds the new id even if they fail.
    g_lastRecordedMessageId = id;

    // The id goes first, and if that fails the state is not written.
    if (mp_risInterface->setString(RIZERED_SETTINGS_NS, MESSAGE_ID_TAG, id) != RC_SUCCESS
        || mp_risInterface->setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, state) != RC_SUCCESS) {
        KRT_LOG_INFO(QStringLiteral("Failed to set state & message\n"));
        return code;
    }
    KRT_LOG(INFO, QStringLiteral("State successfully set to %1").arg(state), CLogger::CATEGORY_SERVICE);
    KRT_LOG(INFO, QStringLiteral("MessageID successfully set to %1").arg(id), CLogger::CATEGORY_SERVICE);

    // For these two failures the main code is listed among the additional ones too.
    if (isOneOf(state, {REQUEST_STATE_STAGE_FAILED, REQUEST_STATE_INSTALL_FAILED}))
        additional.append(code);
    // Has to come before the write below, since it may append the dependency code to the same
    // list. An empty list leaves the stored ids untouched.
    addFailedDependency(state, skipActivatedCheck, additional);
    if (!additional.isEmpty())
        mp_risInterface->setHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG,
                                        getAdditionalMessageIdsPtr(additional));
    writeOccurredViaMode(state);
    // Comes last so that the sync covers every value written above.
    return syncToOsSettings();
}

void CCommandExecutor::addFailedDependency(const QString& state, bool skipActivatedCheck, QList<RetCode>& additional)
{
    // skipActivatedCheck exempts the activated state only; failed and pending states are looked
    // into regardless.
    const bool activated = !skipActivatedCheck && isOneOf(state, {REQUEST_STATE_ACTIVATED});
    const bool failedOrPending = isOneOf(
        state, {REQUEST_STATE_INSTALL_FAILED, REQUEST_STATE_INSTALLED_PENDING_REBOOT, REQUEST_STATE_ACTIVATE_FAILED});
    if (!activated && !failedOrPending)
        return;
    if (!mp_risInterface->getBool(RIZERED_SYSTEM_INVENTORY_NS, INVENTORY_HAS_FAILED_DEPENDENCIES))
        return;
    additional.append(RC_FAILED_DEPENDENCY_COMPONENT);
    setAdditionalMessageID(additional);
}

// The words are compared exactly: a state in other letters gets no mode id.
void CCommandExecutor::writeOccurredViaMode(const QString& state)
{
    RetCode mode;
    if (state == REQUEST_STATE_STAGING)
        mode = m_serviceMode ? RC_STAGED_IN_AUTO_MODE : RC_STAGED_IN_ONDEMAND_MODE;
    else if (state == REQUEST_STATE_INSTALLING || state == REQUEST_STATE_ACTIVATED)
        mode = m_serviceMode ? RC_DEPLOYED_IN_AUTO_MODE : RC_DEPLOYED_IN_ONDEMAND_MODE;
    else
        return;
    // Reached only for staging, installing and activated; other states leave the stored mode as it
    // was. Installing in service mode, for example, stores the id of RC_DEPLOYED_IN_AUTO_MODE.
    mp_risInterface->setString(RIZERED_SETTINGS_NS, INSTALL_OR_STAGE_MODE_TAG, convertRetCodeToMessageID(mode));
}

RetCode CCommandExecutor::syncToOsSettings()
{
    const RetCode result = mp_risInterface->syncRIZeredtoOS(false);
    // A request changed from outside is told to the user, while other failures are only logged.
    // The caller gets the result code unchanged in each case.
    if (result == RC_STATE_CHANGED_IN_SERVER_SETTINGS)
        printUserMessage(QStringLiteral("Operation request was changed unexpectedly while processing previous request"),
                         true, true, MSG_ERROR, 0);
    else if (result != RC_SUCCESS)
        KRT_LOG_ERROR(QStringLiteral("Failed to sync data from KRT namespace to KMB namespace\n"));
    return result;
}
