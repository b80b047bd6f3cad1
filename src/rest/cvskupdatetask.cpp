/*
 * Reads update tasks and their components from the management processor and rebuilds them as
 * records under the tool's own keys. A task is fetched by its URI and copied member by member; if
 * it links to a component, that is fetched in a second read and nested in the task's record.
 * Members that are missing or unreadable mostly leave no key, so a reader can tell absent from
 * false or zero. State, activation and criticality words become numbers through ordered word
 * lists, and CRISInterface uses the same state conversion when it scans the queue.
 */
#include "cvskupdatetask.h"

#include "chintent.h"
#include "constants.h"
#include "crisadapter.h"
#include "logmacro.h"
#include "restconstants.h"

#include <QStringList>

namespace {

// A text member, when present and not empty; numbers and truth values are
// taken as their text.
bool textOf(const CHIntent& source, const QString& member, QString& text)
{
    bool ok = false;
    // TEXT is overwritten even when the answer is false; getComponentData relies on that for the
    // execution parameters.
    text = source.gs(member, ok);
    return ok && !text.isEmpty();
}

void addText(CHIntent& record, const QString& key, const CHIntent& source, const QString& member,
             const QString& prefix = QString())
{
    QString text;
    if (textOf(source, member, text))
        record.amm(key, prefix + text);
}

// A list of texts, a single text first made a one-element list; empty when
// the member is anything else.
QStringList textListOf(CHIntent& source, const QString& member)
{
    source.changeBasicToList(member);
    bool ok = false;
    return source.gsl(member, ok);
}

void addTextList(CHIntent& record, const QString& key, const QStringList& list)
{
    if (!list.isEmpty())
        record.amm(key, list);
}

// Presence is decided by ok and not by the value, so a real 0 is stored.
void addLong(CHIntent& record, const QString& key, const CHIntent& source, const QString& member)
{
    bool ok = false;
    const long long value = source.gll(member, ok);
    if (ok)
        record.amm(key, value);
}

// Keeps a missing word apart from an unknown one: a missing or empty member adds no key, an
// unknown word is stored as 0. For a task state, QUEUE_STATE_COMPLETE is third in its list and is
// stored as 3.
template <typename Convert>
void addWordNumber(CHIntent& record, const QString& key, const CHIntent& source, const QString& member, Convert convert)
{
    QString text;
    if (textOf(source, member, text))
        record.amm(key, static_cast<long long>(convert(text)));
}

// The processor's names of the two agents become Krt's; others stay.
QStringList agentsOf(QStringList agents)
{
    for (QString& agent : agents) {
        if (agent.compare(UPDATABLE_BY_BMC, Qt::CaseInsensitive) == 0)
            agent = UPDATABLE_BY_VSK;
        else if (agent.compare(UPDATABLE_BY_RUNTIME_AGENT, Qt::CaseInsensitive) == 0)
            agent = UPDATABLE_BY_KRT;
    }
    return agents;
}

// 1 + the position of the first word equal to TEXT without regard to case;
// 0 when none is.
int numberOfWord(const QString& text, const QStringList& words)
{
    for (int i = 0; i < words.size(); ++i) {
        if (text.compare(words.at(i), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// The order is a contract: the word at position i stands for the eTaskState value i + 1, in both
// directions. Moving or inserting a word changes the meaning of stored numbers.
const QStringList& taskStateWords()
{
    static const QStringList words{QUEUE_STATE_PENDING, QUEUE_STATE_IN_PROGRESS, QUEUE_STATE_COMPLETE,
                                   QUEUE_STATE_EXPIRED, QUEUE_STATE_EXCEPTION};
    return words;
}

} // namespace

CVSKUpdateTask::CVSKUpdateTask(CRISAdapter* adapter) : m_adapter(adapter) {}

CVSKUpdateTask::~CVSKUpdateTask() = default;

// The result is never null. When the read fails or brings no document, the record comes back
// empty, and that is the caller's only sign of the failure.
QSharedPointer<CHIntent> CVSKUpdateTask::getUpdateTaskQueueItem(QString uri)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    QSharedPointer<CHIntent> task;
    if (m_adapter->executeRawGetCommand(uri, task) != RC_SUCCESS || !task)
        return record;
    KRT_LOG_DEBUG(QStringLiteral("Content of : %1").arg(uri));
    KRT_LOG_DEBUG(task->toJsonFromHIntent());

    CHIntent& r = *record;
    addText(r, QUEUE_RECORD_ID, *task, ODATA_ID, QUEUE_RECORD_TASK_ID_PREFIX);
    addText(r, QUEUE_RECORD_NAME, *task, QUEUE_TASK_NAME);
    addText(r, QUEUE_RECORD_TASK_FILENAME, *task, QUEUE_TASK_FILENAME);
    addWordNumber(r, QUEUE_RECORD_STATE, *task, QUEUE_TASK_STATE, getaTaskStateFromString);
    addTextList(r, QUEUE_RECORD_UPDATABLE_BY, textListOf(*task, QUEUE_TASK_UPDATABLE_BY));
    addText(r, QUEUE_RECORD_COMMAND, *task, QUEUE_TASK_COMMAND);
    addText(r, QUEUE_RECORD_URI, *task, ODATA_ID);
    addText(r, QUEUE_RECORD_DATE, *task, QUEUE_TASK_CREATED);
    addText(r, QUEUE_RECORD_SCHEDULE_DATE_TIME, *task, QUEUE_TASK_START_AFTER);
    addText(r, QUEUE_RECORD_RESULT_LOG, *task, QUEUE_TASK_RESULT_LOG);
    bool ok = false;
    const QSharedPointer<CHIntent> result = task->gh(QUEUE_TASK_RESULT, ok);
    if (ok && result)
        r.amm(QUEUE_RECORD_RESULT, result, false);
    addText(r, QUEUE_RECORD_CURRENT_TIME, *task, QUEUE_TASK_CURRENT_TIME);
    addText(r, QUEUE_RECORD_START_AFTER, *task, QUEUE_TASK_START_AFTER);
    addText(r, QUEUE_RECORD_EXPIRE, *task, QUEUE_TASK_EXPIRE);
    // The queued update's wait command reads it.
    addLong(r, QUEUE_RECORD_WAIT_TIME_SECONDS, *task, QUEUE_TASK_WAIT_TIME_SECONDS);
    QString componentUri;
    // The component key is set whenever the task has a link. A failed component read does not fail
    // the task: its code is dropped and the nested record stays empty.
    if (textOf(*task, QUEUE_TASK_COMPONENT, componentUri)) {
        QSharedPointer<CHIntent> component(new CHIntent());
        getComponentData(componentUri, component);
        r.amm(QUEUE_RECORD_COMPONENT, component, false);
    }
    return record;
}

// Fills the document that RECORD points to, so the caller sees the result through its own pointer.
// With a null RECORD the read still takes place and only its code is returned.
RetCode CVSKUpdateTask::getComponentData(QString uri, QSharedPointer<CHIntent> record)
{
    QSharedPointer<CHIntent> entry;
    const RetCode code = m_adapter->executeRawGetCommand(uri, entry);
    if (code != RC_SUCCESS || !entry || !record)
        return code;
    CHIntent& r = *record;
    addText(r, QUEUE_RECORD_ID, *entry, ODATA_ID, QUEUE_RECORD_COMPONENT_ID_PREFIX);
    addText(r, QUEUE_RECORD_NAME, *entry, REPO_COMPONENT_NAME);
    addText(r, QUEUE_RECORD_COMPONENT_FILENAME, *entry, REPO_COMPONENT_FILENAME);
    addText(r, QUEUE_RECORD_VERSION, *entry, REPO_COMPONENT_VERSION);
    bool ok = false;
    const bool locked = entry->gb(REPO_COMPONENT_LOCKED, ok);
    if (ok)
        r.amm(QUEUE_RECORD_LOCKED, locked);
    addText(r, QUEUE_RECORD_COMPONENT_TYPE, *entry, REPO_COMPONENT_TYPE);
    addText(r, QUEUE_RECORD_COMPONENT_URI, *entry, REPO_COMPONENT_URI);
    addWordNumber(r, QUEUE_RECORD_ACTIVATES, *entry, REPO_COMPONENT_ACTIVATES, geteActivateFromString);
    addTextList(r, QUEUE_RECORD_UPDATABLE_BY, agentsOf(textListOf(*entry, REPO_COMPONENT_UPDATABLE_BY)));
    addWordNumber(r, QUEUE_RECORD_CRITICALITY, *entry, REPO_COMPONENT_CRITICALITY, getCriticalityFromString);
    addLong(r, QUEUE_RECORD_SIZE_BYTES, *entry, REPO_COMPONENT_SIZE_BYTES);
    addText(r, QUEUE_RECORD_DEVICE_GUID, *entry, REPO_COMPONENT_DEVICE_CLASS);
    addTextList(r, QUEUE_RECORD_TARGET_GUIDS, textListOf(*entry, REPO_COMPONENT_TARGETS));
    QString parameters;
    textOf(*entry, REPO_COMPONENT_EXECUTION_PARAMETERS, parameters);
    // Unlike the other texts, this key is written even when the member is missing, as an empty and
    // never a null string.
    r.amm(QUEUE_RECORD_EXECUTION_PARAMETERS, parameters.isNull() ? QStringLiteral("") : parameters);
    addText(r, QUEUE_RECORD_CONFIGURATION, *entry, REPO_COMPONENT_CONFIGURATION);
    return code;
}

RetCode CVSKUpdateTask::updateUpdateTaskQUeueItem(QString uri, QSharedPointer<CHIntent> body)
{
    return m_adapter->executeRawPatchCommand(body, uri, false);
}

RetCode CVSKUpdateTask::downloadComponent(QString component, QString destination)
{
    if (component.isEmpty() || destination.isEmpty())
        return RC_FAILURE;
    return m_adapter->executeDownloadCommand(component, destination);
}

// An unknown word gives 0, which matches neither pending nor in progress, so processVskTaskQueue
// passes over such a task as it does over a completed one.
eTaskState CVSKUpdateTask::getaTaskStateFromString(QString text)
{
    return static_cast<eTaskState>(numberOfWord(text, taskStateWords()));
}

QString CVSKUpdateTask::getStringFromTaskState(eTaskState state)
{
    const QStringList& words = taskStateWords();
    // Keeps the index inside the list: 3 reads words.at(2), QUEUE_STATE_COMPLETE, while 0 and 6
    // give QUEUE_STATE_UNKNOWN.
    if (state < eTaskStatePending || state > words.size())
        return QUEUE_STATE_UNKNOWN;
    return words.at(state - 1);
}

eActivates CVSKUpdateTask::geteActivateFromString(QString text)
{
    static const QStringList words{ACTIVATES_IMMEDIATELY, ACTIVATES_AFTER_REBOOT, ACTIVATES_AFTER_DEVICE_RESET,
                                   ACTIVATES_AFTER_HARD_POWER_CYCLE};
    return static_cast<eActivates>(numberOfWord(text, words));
}

eCriticality CVSKUpdateTask::getCriticalityFromString(QString text)
{
    // Positions count here as in taskStateWords: the first word gives 1, the last 3, and any other
    // text 0.
    static const QStringList words{CRITICALITY_OPTIONAL, CRITICALITY_RECOMMENDED, CRITICALITY_CRITICAL};
    return static_cast<eCriticality>(numberOfWord(text, words));
}
