/*
 * Validates the appliance's task list by descending from the page to each item's properties, then
 * to its baseline and its results. isValid walks the list and hands each entry to itemValid, which
 * gives up on an item at the first level that fails. Failures are logged where they are found,
 * except a null entry and an unreadable baseline type, which fail without a line of their own.
 */
#include "ckmbtasksettingsns.h"

#include "constants.h"
#include "cregisterhelper.h"
#include "recordchecks.h"

using namespace recordchecks;

CKMBTaskSettingsNS::CKMBTaskSettingsNS() : CNamespaceRecord(QStringLiteral("CKMBTaskSettingsNS")) {}

CKMBTaskSettingsNS::CKMBTaskSettingsNS(const CKMBTaskSettingsNS& other) : CNamespaceRecord(other) {}

CKMBTaskSettingsNS::~CKMBTaskSettingsNS() = default;

bool CKMBTaskSettingsNS::isValid() const
{
    bool ok = false;
    const QList<QSharedPointer<CHIntent>> items = documentList(*this, TASK_SETTINGS_TAG, ok);
    if (!ok) {
        log(Level::Warn, QStringLiteral("Unable to read TaskSettings from zkserversettings/tasksettings namespace"));
        return false;
    }
    bool valid = true;
    // The &= does not short-circuit, so one bad item does not keep the later ones from being
    // checked and logged. A null entry counts as invalid and is not dereferenced.
    for (const QSharedPointer<CHIntent>& item : items)
        valid &= item && itemValid(*item);
    return valid;
}

namespace {

// Bios and storage tasks must name their program and their place in the
// order; both are checked and logged.
bool configurationTaskValid(const CHIntent& baseline)
{
    bool ok = false;
    const QString program = baseline.gs(PROGRAM_NAME_TAG, ok);
    bool valid = ok && !program.isEmpty();
    if (!valid)
        log(Level::Error, QStringLiteral("Error in ProgramName value %1 read from zkserversettings/tasksettings "
                                         "namespace is invalid")
                              .arg(program));
    // The verdict on the program is already kept in valid, because ok is reused for the order. A
    // task lacking both gets two log lines. Only readability counts for the order; no range is
    // applied.
    const int order = baseline.gi(ORDER_TAG, ok);
    if (!ok) {
        log(Level::Error,
            QStringLiteral("Error in Order value %1 read from zkserversettings/tasksettings namespace is invalid")
                .arg(order));
        valid = false;
    }
    return valid;
}

bool taskResultsValid(const CHIntent& properties)
{
    static const QStringList states{QStringLiteral("Pending"), QStringLiteral("Running"), QStringLiteral("Failed"),
                                    QStringLiteral("Activated"), QStringLiteral("Idle")};
    const QSharedPointer<CHIntent> results = objectOrLog(
        properties, TASK_RESULTS_TAG,
        QStringLiteral("Unable to read TaskResults from zkserversettings/tasksettings namespace"), Level::Warn);
    if (!results)
        return false;
    bool ok = false;
    const QString state = results->gs(TASK_STATE_TAG, ok);
    if (!ok) {
        log(Level::Warn, QStringLiteral("Unable to read TaskSate from zkserversettings/tasksettings namespace"));
        return false;
    }
    // Unlike the task type, the state must match in case: "Pending" passes, "pending" is logged
    // and refused.
    if (!states.contains(state, Qt::CaseSensitive)) {
        log(Level::Error,
            QStringLiteral("TaskSate value %1 read from zkserversettings/tasksettings namespace is invalid")
                .arg(state));
        return false;
    }
    return true;
}

} // namespace

bool CKMBTaskSettingsNS::itemValid(const CHIntent& item)
{
    const QSharedPointer<CHIntent> properties = objectOrLog(
        item, PROPERTIES_TAG, QStringLiteral("Unable to read Properties from zkserversettings/tasksettings namespace"),
        Level::Warn);
    if (!properties)
        return false;
    const QSharedPointer<CHIntent> baseline = objectOrLog(
        *properties, BASELINE_SETTINGS_TAG,
        QStringLiteral("Unable to read BaselineSettings from zkserversettings/tasksettings namespace"), Level::Warn);
    if (!baseline)
        return false;
    bool ok = false;
    const QString type = baseline->gs(TYPE_TAG, ok);
    if (!ok)
        return false;
    // Tasks of other types skip the program and order checks and are judged by their results
    // alone.
    const bool configurationTask = type.compare(TASK_TYPE_BIOS, Qt::CaseInsensitive) == 0
                                   || type.compare(TASK_TYPE_STORAGE, Qt::CaseInsensitive) == 0;
    if (configurationTask && !configurationTaskValid(*baseline))
        return false;
    return taskResultsValid(*properties);
}

static CRegisterHelper<CKMBTaskSettingsNS> _member_CKMBTaskSettingsNS(QStringLiteral("CKMBTaskSettingsNS"));
