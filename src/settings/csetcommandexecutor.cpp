/*
 * Takes settings as pairs of id and value, checks them, applies them to copies of the root and
 * Settings records and writes the copies back at the end. execute() sends each parameter through
 * applyParameter() and applySetting(), which raise flags in one shared Run; putSettings(),
 * putRoot() and finishBaselineChange() then act on those flags. Settings goes first, and the root
 * follows only if that write did not fail. A refused setting does not stop the others, so a run
 * can write some of them and still return a failure.
 */
#include "csetcommandexecutor.h"

#include "ccommand.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"
#include "settingtable.h"
#include "words.h"

#include <QDir>

// What one execute() gathers: the record copies, the two message groups and
// the flags the setters raise.
struct CSetCommandExecutor::Run
{
    Run(const CRIZeredNS& rootCopy, const CRIZeredSettingsNS& settingsCopy) : root(rootCopy), settings(settingsCopy) {}
    CRIZeredNS root;
    CRIZeredSettingsNS settings;
    QString settingsMessages;
    QString rootMessages;
    QString previousDirectory;
    bool registerRequest = false;
    bool deregisterRequest = false;
    bool directoryChanged = false;
    bool baselineChanged = false;
    bool rootChanged = false;
    bool settingsChanged = false;
    bool requestStatusSet = false;
    bool previousKept = false;
    // Holds the latest outcome, not the worst: a later write replaces it. If MODE is refused with
    // 14 and another setting is then written well, this ends as 0, and only notApplied still knows
    // of the 14.
    int result = RC_SUCCESS;
    // A setting of the command line that was refused or failed: the set
    // command does not end as a success, whatever else it wrote.
    int notApplied = RC_SUCCESS;

    // The first code is kept: a refusal with 14 followed by an invalid value with 15 leaves 14.
    void failed(int code)
    {
        if (notApplied == RC_SUCCESS)
            notApplied = code;
    }
};

namespace {

const int kNotAllowed = 14;
const int kInvalidValue = 15;

// Settings members another process may change while a run goes on.
const QStringList& sharedSettingsMembers()
{
    // These members are taken from a fresh read just before the write, so an edit made to the
    // local copy is lost. A setter that edits one of them needs an exemption in
    // refreshSharedMembers(), as the request status has.
    static const QStringList members{REQUEST_STATUS_TAG, MESSAGE_ID_TAG, ADDITIONAL_MESSAGE_IDS_TAG, SCHEDULE_TAG};
    return members;
}

void copyMember(CHIntent& from, CHIntent& to, const QString& name)
{
    // A member absent from the fresh record leaves the target's own value in place.
    if (!from.hasMember(name))
        return;
    to.removeMember(name);
    // The member's type is not known here, so the types are tried in turn until one copy succeeds.
    // A list of texts has its own calls and is tried last.
    for (MemberType type : {MEMBER_TYPE_STRING, MEMBER_TYPE_HINTENT, MEMBER_TYPE_HINTENT_LIST}) {
        if (CRISAdapter::copySingleMemberFromHIntent(from, to, name, type))
            return;
    }
    bool ok = false;
    const QStringList texts = from.gsl(name, ok);
    if (ok)
        to.amm(name, texts);
}

} // namespace

CSetCommandExecutor::CSetCommandExecutor(bool service, bool silence, CRISInterface& risInterface,
                                         QList<QSharedPointer<CHIntent>> parameters, const Options& options)
    : CCommandExecutor(service, silence, &risInterface)
    , m_risInterface(risInterface)
    , m_parameters(parameters)
    , mp_register(options.registerCommand)
    , mp_deregister(options.deregisterCommand)
    , mp_backup(options.backupCommand)
    , m_programPath(options.programPath)
    , m_import(options.import)
    , m_selfUpdate(false)
{}

CSetCommandExecutor::~CSetCommandExecutor() = default;

// Replaces the list and does not add to it, so an import can build the executor first and hand
// over its records later.
void CSetCommandExecutor::setParameterList(QList<QSharedPointer<CHIntent>> parameters)
{
    m_parameters = parameters;
}

// Parameters are applied in list order to the same copies, so a later one works on what an earlier
// one left. Neither record is written until the whole list has been gone through.
int CSetCommandExecutor::execute()
{
    // A page that its rule refused is taken as held, so that the run can
    // correct it.
    const CRIZeredNS root = m_risInterface.getRIZeredNSAsHeld();
    Run run(root, m_risInterface.getRIZeredSettingsNSAsHeld());
    for (const QSharedPointer<CHIntent>& parameter : m_parameters)
        applyParameter(parameter, run);

    if (!run.settingsMessages.isEmpty())
        printUserMessage(run.settingsMessages, false, true, MSG_INFO, 0);
    if (!run.rootMessages.isEmpty())
        printUserMessage(run.rootMessages, false, true, MSG_INFO, 0);

    // Starts as true so that a run that changes only the root still writes it.
    bool settingsPut = true;
    if (run.settingsChanged) {
        putSettings(run);
        settingsPut = run.result == RC_SUCCESS;
    }
    if (settingsPut && run.rootChanged)
        putRoot(run);
    // Must follow putRoot(): the root goes back whole, and a requestor written earlier would be
    // replaced by the one in the copy.
    if (run.baselineChanged)
        finishBaselineChange();
    if (run.result == RC_SUCCESS && mp_backup)
        mp_backup->execute();
    // The imports keep their own rule: a refused entry of a file does not
    // fail them. A previous folder left in place fails every run: the new
    // one is set, but what the old one holds stays on the host.
    const int result = m_import || run.result != RC_SUCCESS ? run.result : run.notApplied;
    // A code that is already a failure goes out as it is; only a success is turned into
    // RC_FAILURE. With an invalid value and a folder left behind, the set command returns 15.
    return result == RC_SUCCESS && run.previousKept ? RC_FAILURE : result;
}

void CSetCommandExecutor::applyParameter(const QSharedPointer<CHIntent>& parameter, Run& run)
{
    if (!parameter)
        return;
    bool indexed = false;
    const int id = parameter->gi(PARAMETER_INDEX_TAG, indexed);
    // A record without an id, or further down without a value, is skipped without counting as a
    // failure.
    if (!indexed)
        return;
    bool valued = false;
    const QString value = parameter->gs(PARAMETER_VALUE_TAG, valued);
    // Raised before the checks, so it already holds while this parameter is judged; parameters
    // ahead of it in the list went through without it. Neither this method nor setParameterList()
    // lowers it again.
    if (id == CCommand::SETID_ISSELFUPDATE && value.compare(SET_WORD_TRUE, Qt::CaseInsensitive) == 0)
        m_selfUpdate = true;
    if (!valued)
        return;
    if (!isCommandAllowed(id, value)) {
        run.result = kNotAllowed;
        run.failed(kNotAllowed);
        return;
    }
    if (!isArgumentsValueValid(id, value)) {
        printUserMessage(QStringLiteral("Argument value provided is invalid %1").arg(id), true, true, MSG_ERROR, 0);
        run.result = kInvalidValue;
        run.failed(kInvalidValue);
        return;
    }
    // isCommandAllowed refuses an id without a row.
    applySetting(*settingRow(id), value, run);
}

void CSetCommandExecutor::applySetting(const SettingRow& row, const QString& value, Run& run)
{
    typedef SettingRow::Setter S;
    CHIntent& root = run.root;
    CHIntent& settings = run.settings;
    QString& sm = run.settingsMessages;
    bool changed = false;
    bool unchanged = false;
    switch (row.setter) {
    case S::POLLING_INTERVAL:
        // toInt() gives 0 for text that is no number, so the setter sees "abc" and "0" alike.
        changed = setPollingInterval(value.toInt(), root, run.rootMessages);
        break;
    case S::MODE:
        // A mode already in place is no failure.
        unchanged = sameWord(m_risInterface.getString(RIZERED_NS, MODE_TAG), value);
        changed = setMode(value, root, run.rootMessages, run.registerRequest, run.deregisterRequest);
        break;
    case S::STAGING_DIRECTORY: {
        bool present = false;
        const QString old = root.gs(STAGING_DIRECTORY_TAG, present);
        if (!present) {
            run.rootMessages += QStringLiteral("Failed to set StagingDirectory: the KRT root page holds none\n");
            run.failed(RC_FAILURE);
            return;
        }
        // Kept for putRoot(), which needs the old path after the setter has put the new one into
        // the copy.
        run.previousDirectory = old;
        changed = setStagingDirectory(old, value, root, run.rootMessages, run.directoryChanged);
        break;
    }
    case S::INSTALLATION_OPTIONS:
        changed = setInstallationOptions(value, settings, sm);
        break;
    case S::IGNORE_WARNINGS:
        changed = setIgnoreWarnings(value, settings, sm);
        break;
    case S::OPTIONAL_COMPONENTS:
        changed = setOptionalComponents(value, settings, sm);
        break;
    case S::REBOOT_ACTION:
        // The three reboot settings share one setter, which takes only the item that is given. An
        // empty text and a delay of -1 stand for "not given", because 0 is a delay the user may
        // set.
        changed = setRebootOptions(value, QString(), -1, settings, sm);
        break;
    case S::REBOOT_MESSAGE:
        changed = setRebootOptions(QString(), value, -1, settings, sm);
        break;
    case S::REBOOT_DELAY:
        changed = setRebootOptions(QString(), QString(), value.toInt(), settings, sm);
        break;
    case S::URI_BASELINE:
        changed = setUriBaseline(value, settings, sm, run.baselineChanged, false);
        break;
    case S::SAVE_LOGS:
        changed = setSaveLogs(value, settings, sm);
        break;
    case S::STAGE_RETRY_COUNT:
        changed = setStageRetryCount(value.toInt(), settings, run.rootMessages);
        break;
    case S::TPM_BYPASS_FLAG:
        changed = setTpmByPassFlag(value, settings, sm);
        break;
    case S::OPERATION_REQUESTOR:
        changed = setOperationRequestor(value, root);
        break;
    case S::IS_SELF_UPDATE:
        changed = setIsSelfUpdate(value, root);
        break;
    case S::SELF_UPDATE_STATUS:
        changed = setSelfUpdateStatus(value, root);
        break;
    case S::KRT_COMP_NAME:
        changed = setKRTCompName(value, root);
        break;
    case S::ZKBXM_PID:
        changed = setZKBXMPID(value, root);
        break;
    case S::REQUEST_STATUS:
        changed = setRequestStatus(value, settings);
        // Stays true once a status was set, so a later one that fails does not let the fresh read
        // replace the earlier.
        run.requestStatusSet = run.requestStatusSet || changed;
        break;
    case S::BASELINE_VERSION:
        changed = setBaselineVersion(value, settings);
        break;
    case S::INSTALL_STAGE_OCCURRED_MODE:
        changed = setInstallStageOccuredMode(value, settings);
        break;
    case S::AUTO_VERIFY:
        changed = setAutoVerify(value, root);
        break;
    case S::REBOOT_ALLOWED:
        changed = setRebootAllowed(value, settings, sm);
        break;
    case S::ENABLE_VSK_QUEUED_UPDATES:
        changed = setEnableVskQueuedUpdates(value, settings, sm);
        break;
    case S::DIRECT_DEPLOY:
        changed = setDirectDeploy(value, settings);
        break;
    case S::NONE:
        return; // the credentials: taken by the application
    }
    // A setter that changed nothing counts as a failure, apart from a mode that was already in
    // place. The run goes on with the next parameter either way.
    if (!changed && !unchanged)
        run.failed(RC_FAILURE);
    if (changed)
        (row.page == SettingRow::ROOT ? run.rootChanged : run.settingsChanged) = true;
    // Queued updates and a baseline exclude each other.
    if (row.setter == S::ENABLE_VSK_QUEUED_UPDATES && run.settingsChanged && !m_import
        && value.compare(SET_WORD_TRUE, Qt::CaseInsensitive) == 0) {
        // Drops what an earlier baseline setting in this run recorded, so that the flag tells only
        // whether this reset changed the record. A baseline URI followed by queued updates set to
        // true thus ends as "None". Imports skip this step.
        run.baselineChanged = false;
        setUriBaseline(BASELINE_URI_NONE, settings, sm, run.baselineChanged, true);
    }
}

void CSetCommandExecutor::putSettings(Run& run)
{
    // Done right before the write, to keep short the time in which another process's change could
    // be overwritten.
    refreshSharedMembers(run.settings, run);
    run.result = m_risInterface.setRIZeredSettingsNS(run.settings);
    if (run.result != RC_SUCCESS) {
        printUserMessage(QStringLiteral("Failed to write into KRT settings namespace"), true, true, MSG_ERROR, 0);
        return;
    }
    if (!run.baselineChanged)
        return;
    // Written by itself after the record, since the refresh may just have put the stored status
    // back into the copy. A failure here is logged and leaves the run's result a success.
    if (m_risInterface.setString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG, REQUEST_STATE_PENDING) == RC_SUCCESS)
        KRT_LOG(INFO, QStringLiteral("Install state set to pending"), CLogger::CATEGORY_SERVICE);
    else
        KRT_LOG_ERROR(QStringLiteral("Failed to set deploy state to pending"));
}

// The record goes back whole: the request members that the service or the
// management appliance may have changed since the copy was taken are read
// afresh, unless this run set them itself.
void CSetCommandExecutor::refreshSharedMembers(CHIntent& settings, const Run& run)
{
    CRISAdapter* adapter = m_risInterface.adapter();
    CRIZeredSettingsNS fresh;
    // With no adapter or a failed read the write still takes place, with the members as they were
    // at the start.
    if (!adapter || adapter->getRIZeredSettingsNS(fresh) != RC_SUCCESS) {
        KRT_LOG_WARN(QStringLiteral("Could not read the Settings afresh; writing the copy taken at the start"));
        return;
    }
    for (const QString& member : sharedSettingsMembers()) {
        // A status set by this run wins over the stored one. Otherwise the stored one wins: if the
        // copy says "Pending" and the service has since moved on to "Staging", "Staging" is
        // written back.
        if (member == REQUEST_STATUS_TAG && run.requestStatusSet)
            continue;
        copyMember(fresh, settings, member);
    }
}

void CSetCommandExecutor::putRoot(Run& run)
{
    run.result = m_risInterface.setRIZeredNS(run.root);
    if (run.result != RC_SUCCESS) {
        printUserMessage(QStringLiteral("Failed to write into KRT namespace"), true, true, MSG_ERROR, 0);
        return;
    }
    // The old folder goes only after the root that names the new one is stored; removed earlier, a
    // failed write would leave the root pointing at a deleted folder. A folder that is already
    // gone is no failure.
    if (run.directoryChanged && QDir(run.previousDirectory).exists())
        run.previousKept = !removePreviousStagingDirectory(run.previousDirectory);
    // The service command runs after the new mode is stored. Its result replaces the write's, so a
    // failed registration becomes the result of the run and keeps the backup from being written.
    if (run.registerRequest && mp_register)
        run.result = mp_register->execute();
    else if (run.deregisterRequest && mp_deregister)
        run.result = mp_deregister->execute();
}

bool CSetCommandExecutor::removePreviousStagingDirectory(const QString& previous)
{
    QString reason;
    if (!CStagingFolder::remove(previous, reason)) {
        printUserMessage(QStringLiteral("Failed to remove previous staging directory %1: %2").arg(previous, reason),
                         true, true, MSG_ERROR, 0);
        return false;
    }
    printUserMessage(QStringLiteral("Previous staging directory %1 deleted").arg(previous), true, true, MSG_INFO, 0);
    return true;
}

void CSetCommandExecutor::finishBaselineChange()
{
    // Goes straight to the namespace and not through the copies, which are already written. If it
    // fails, the direct-deploy flag below is left as it was, and the run's result does not change.
    if (m_risInterface.setString(RIZERED_NS, OPERATION_REQUESTOR_TAG, OPERATION_REQUESTOR_OS_ADMINISTRATOR)
        != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Unable to set operation requestor to OS Administrator"));
        return;
    }
    KRT_LOG_INFO(QStringLiteral("Set operation requestor to OS Administrator"));
    m_risInterface.setBool(RIZERED_SETTINGS_NS, DIRECT_DEPLOY_TAG, false);
}
