// The set command's setters: each checks one value, writes it into the local
// copy of its record and appends its user text; nothing reaches the
// management processor here.
#include "csetcommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "reportconstants.h"
#include "settingsconstants.h"
#include "settingtable.h"
#include "words.h"

#include <QDir>
#include <QFileInfo>

namespace {

const int kEventMode = 3;
const int kEventTargets = 1;

QString trueFalse(bool value)
{
    return value ? SET_WORD_TRUE : SET_WORD_FALSE;
}

// The range setters' shared rule on the setting's ROW, whose member names
// it; an unsigned view makes a negative value out of range.
bool setInRange(int value, const SettingRow& row, const QString& confirmation, CHIntent& record, QString& messages)
{
    // With a 32-bit int, -1 becomes 4294967295, above any highest that is not negative. Both ends
    // of the range are themselves accepted.
    const unsigned asUnsigned = static_cast<unsigned>(value);
    if (asUnsigned < static_cast<unsigned>(row.lowest) || asUnsigned > static_cast<unsigned>(row.highest)) {
        messages += QStringLiteral("Failed to set %1: Value given is out of range (%2-%3)\n")
                        .arg(row.member)
                        .arg(row.lowest)
                        .arg(row.highest);
        return false;
    }
    // The confirmation is added only once the record has taken the value. A failed write shows in
    // the return value alone.
    if (!record.amm(row.member, static_cast<long long>(value)))
        return false;
    messages += confirmation.arg(value);
    return true;
}

} // namespace

bool CSetCommandExecutor::setPollingInterval(int value, CHIntent& root, QString& messages)
{
    // The interval goes into the root record, while the retry count below goes into the settings
    // record; the caller must pass the matching one.
    return setInRange(value, setting(CCommand::SETID_POLLINGINTERVALINMINUTES),
                      QStringLiteral("Set PollingIntervalInMinutes : %1\n"), root, messages);
}

bool CSetCommandExecutor::setStageRetryCount(int value, CHIntent& settings, QString& messages)
{
    return setInRange(value, setting(CCommand::SETID_STAGERETRYCOUNT), QStringLiteral("Set StageRetryCount: %1\n"),
                      settings, messages);
}

bool CSetCommandExecutor::setFlag(const QString& value, const QString& member, const QString& label, CHIntent& settings,
                                  QString& messages)
{
    const bool isTrue = sameWord(value, SET_WORD_TRUE);
    // An unknown word stops before amm, so the record stays as it was. It shares the failure text
    // with a write that fails. The member is stored as a boolean, not as the word given.
    if ((isTrue || sameWord(value, SET_WORD_FALSE)) && settings.amm(member, isTrue)) {
        messages +=
            QStringLiteral("Set %1: %2\n").arg(label, isTrue ? QStringLiteral("True") : QStringLiteral("False"));
        return true;
    }
    messages += QStringLiteral("Failed to set %1\n").arg(label);
    return false;
}

bool CSetCommandExecutor::setIgnoreWarnings(QString value, CHIntent& settings, QString& messages)
{
    return setFlag(value, IGNORE_WARNINGS_TAG, QStringLiteral("IgnoreWarnings"), settings, messages);
}

bool CSetCommandExecutor::setSaveLogs(QString value, CHIntent& settings, QString& messages)
{
    return setFlag(value, SAVE_LOGS_TAG, QStringLiteral("SaveLogs"), settings, messages);
}

bool CSetCommandExecutor::setTpmByPassFlag(QString value, CHIntent& settings, QString& messages)
{
    return setFlag(value, TPM_BYPASS_FLAG_TAG, QStringLiteral("TpmByPassFlag"), settings, messages);
}

// Fetches the child record, changes its flags and puts it back into settings. Each pair in words
// holds the flag's member first and the user's word second. Messages get either the failure line
// or the confirmation with its hint, never both.
bool CSetCommandExecutor::setListOptions(const QString& value, const QString& record,
                                         const QList<QPair<QString, QString>>& words, bool takesAll,
                                         const QString& label, const QString& stagedHint, const QString& laterHint,
                                         CHIntent& settings, QString& messages)
{
    const QString failure = QStringLiteral("Failed to set %1\n").arg(label);
    if (value.isEmpty()) {
        messages += failure;
        return false;
    }
    // The state only chooses the hint at the end; it does not decide whether the options are
    // written.
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    bool ok = false;
    const QSharedPointer<CHIntent> options = settings.gh(record, ok);
    if (!ok || !options) {
        messages += failure;
        return false;
    }
    // Each word sets its flag; ALL sets them all and None, last, clears them.
    for (const QPair<QString, QString>& word : words) {
        // Words are found anywhere in the value, so the separator between them does not matter. A
        // flag whose word is absent keeps its stored value: naming only the downgrade word leaves
        // an earlier rewrite flag set.
        if (value.contains(word.second, Qt::CaseInsensitive) && !options->amm(word.first, true)) {
            messages += failure;
            return false;
        }
    }
    // This must follow the loop above. A value holding the downgrade word and None first sets that
    // flag to true, then every flag in words to false here. With both ALL and None the result is
    // also all false. Where takesAll is false, the ALL word is passed over.
    for (const QPair<QString, bool>& all : {qMakePair(SET_FORCE_ALL, true), qMakePair(SET_LIST_NONE, false)}) {
        if ((all.second && !takesAll) || !value.contains(all.first, Qt::CaseInsensitive))
            continue;
        for (const QPair<QString, QString>& word : words) {
            if (!options->amm(word.first, all.second)) {
                messages += failure;
                return false;
            }
        }
    }
    // The flags were changed on the child; this hands it back to settings, and only then is
    // success reported.
    if (!settings.amm(record, options, true)) {
        messages += failure;
        return false;
    }
    messages += QStringLiteral("Set %1: %2\n").arg(label, value);
    // A staged request was built with the earlier options, so the user is told to stage again.
    // Pending gets no hint, and every other state gets the one about the next operation.
    if (sameWord(state, REQUEST_STATE_STAGED))
        messages += stagedHint;
    else if (!sameWord(state, REQUEST_STATE_PENDING))
        messages += laterHint;
    return true;
}

bool CSetCommandExecutor::setInstallationOptions(QString value, CHIntent& settings, QString& messages)
{
    return setListOptions(
        value, INSTALLATION_OPTIONS_TAG,
        {{OPTION_DOWNGRADE_TAG, SET_FORCE_DOWNGRADE},
         {OPTION_REWRITE_TAG, SET_FORCE_REWRITE},
         {OPTION_FIRMWARE_ONLY_TAG, SET_FORCE_FIRMWARE},
         {OPTION_SOFTWARE_ONLY_TAG, SET_FORCE_SOFTWARE}},
        true, QStringLiteral("ForceOptions"),
        QStringLiteral("Current deploy status is staged. For force options to take effect reissue the stage command\n"),
        QStringLiteral("Force options will take effect during next stage/deploy operation\n"), settings, messages);
}

bool CSetCommandExecutor::setOptionalComponents(QString value, CHIntent& settings, QString& messages)
{
    // The component names serve both as flag members and as the words looked for. The false after
    // the list means ALL is not taken here, unlike for the force options.
    return setListOptions(
        value, OPTIONAL_COMPONENTS_TAG,
        {{OPTIONAL_COMPONENT_NMX, OPTIONAL_COMPONENT_NMX},
         {OPTIONAL_COMPONENT_SNMP, OPTIONAL_COMPONENT_SNMP},
         {OPTIONAL_COMPONENT_WBEM, OPTIONAL_COMPONENT_WBEM}},
        false, QStringLiteral("OptionalComponents"),
        QStringLiteral("Current deploy status is staged. For OptionalComponents to take effect reissue the stage "
                       "command\n"),
        QStringLiteral("OptionalComponents settings will take effect during next stage/deploy operation\n"), settings,
        messages);
}

// An empty action, an empty message or a negative delay counts as not given and leaves the stored
// member alone. A delay of 0 is a real value and is written.
bool CSetCommandExecutor::setRebootOptions(QString action, QString message, int delay, CHIntent& settings,
                                           QString& messages)
{
    bool ok = false;
    const QSharedPointer<CHIntent> options = settings.gh(REBOOT_OPTIONS_TAG, ok);
    // Confirmations are gathered apart from messages. If the action is written and the delay then
    // fails, the user sees only the failure line, not a half success.
    QString text;
    bool written = ok && options;
    // Each step runs only while written is still true, so the first failed write skips the later
    // ones and the write-back into settings.
    if (written && !action.isEmpty()) {
        written = options->amm(REBOOT_ACTION_TAG, action);
        text += QStringLiteral("Set RebootAction: %1\n").arg(action);
    }
    if (written && !message.isEmpty()) {
        written = options->amm(REBOOT_MESSAGE_TAG, message);
        text += QStringLiteral("Set RebootMessage: %1\n").arg(message);
    }
    if (written && delay >= 0) {
        written = options->amm(REBOOT_DELAY_TAG, static_cast<long long>(delay));
        text += QStringLiteral("Set RebootDelay: %1\n").arg(delay);
    }
    if (written && settings.amm(REBOOT_OPTIONS_TAG, options, true)) {
        messages +=
            text + QStringLiteral("RebootOptions settings will take effect during the next activation operation\n");
        return true;
    }
    messages += QStringLiteral("Failed to set RebootOptions\n");
    return false;
}

// The two request flags are only ever raised here, never lowered, so the caller must pass them in
// as false. They tell it to register or deregister the service; this method does neither itself.
bool CSetCommandExecutor::setMode(QString value, CHIntent& root, QString& messages, bool& registerRequest,
                                  bool& deregisterRequest)
{
    const QString current = m_risInterface.getString(RIZERED_NS, MODE_TAG);
    // The same mode returns false without touching the record, although the user sees an
    // information message and no error.
    if (sameWord(current, value)) {
        printUserMessage(QStringLiteral("Mode already set to %1").arg(value), true, true, MSG_INFO, 0);
        return false;
    }
    if (!root.amm(MODE_TAG, value)) {
        messages += QStringLiteral("Failed to set Mode\n");
        return false;
    }
    messages += QStringLiteral("Set Mode: %1\n").arg(value);
    QString event;
    // Only a move between OnDemand and an automatic mode touches the service. From AutoStage to
    // AutoDeploy neither branch is taken, so the event stays empty and the service is left alone.
    if (sameWord(current, MODE_ONDEMAND) && value.contains(MODE_AUTO_WORD, Qt::CaseInsensitive)) {
        registerRequest = true;
        messages += QStringLiteral("Service will be registered and started\n");
        event = SET_EVENT_TO_AUTOMATIC;
    } else if (current.contains(MODE_AUTO_WORD, Qt::CaseInsensitive) && sameWord(value, MODE_ONDEMAND)) {
        deregisterRequest = true;
        messages += QStringLiteral("Service will be stopped and unregistered\n");
        event = SET_EVENT_TO_ON_DEMAND;
    }
    if (!event.isEmpty()) {
        KRT_LOG(INFO, event, CLogger::CATEGORY_SERVICE);
        // The event log needs the global logger, which may be null; the ordinary log line above is
        // written either way.
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postEventLog(event, 0, QString(), false, kEventMode, kEventTargets);
        // Right for both directions only if registerRequest came in as false: the deregister
        // branch does not set it, and so isAuto becomes false.
        CGlobal::isAuto = registerRequest;
    }
    return true;
}

// Empty when NEW may become the staging directory; else why not.
QString CSetCommandExecutor::checkedStagingDirectory(const QString& oldDirectory, const QString& newDirectory)
{
    // The canonical path has links resolved, so a link that leads to the root is caught too. For a
    // path that does not exist it is empty.
    const QString canonicalNew = QFileInfo(newDirectory).canonicalFilePath();
    if (canonicalNew == QStringLiteral("/"))
        return QStringLiteral("Target directory cannot be the root directory");
    const QString canonicalOld = QFileInfo(oldDirectory).canonicalFilePath();
    // An old directory that is gone has an empty canonical path. With the slash added it would
    // become "/", a prefix of every absolute path, and each new directory would be refused.
    if (!canonicalOld.isEmpty() && !canonicalNew.isEmpty()) {
        // The closing slash makes the comparison go by whole folder names: /srv/stage2 is not
        // inside /srv/stage, but /srv/stage/a is. Equal paths match as well, which catches the
        // current directory reached through a link.
        const QString oldPrefix = canonicalOld + QLatin1Char('/');
        const QString newPrefix = canonicalNew + QLatin1Char('/');
        if (newPrefix.startsWith(oldPrefix) || oldPrefix.startsWith(newPrefix))
            return QStringLiteral("Target directory cannot be inside the current staging directory or hold it");
    }
    return QString();
}

// The folder set already comes under the rule as any other: a folder set
// before Krt marked its folders becomes Krt's here, when it is empty.
bool CSetCommandExecutor::adoptCurrentStagingDirectory(const QString& current, QString& messages)
{
    QString reason;
    bool marked = false;
    // This path writes no record and leaves the caller's changed flag alone, since the directory
    // stays the same. Success is printed at once; a refusal goes into messages.
    if (!CStagingFolder::adopt(current, reason, marked)) {
        KRT_LOG_ERROR(QStringLiteral("Refusing the staging directory %1: %2").arg(current, reason));
        messages += QStringLiteral("Failed to set StagingDirectory: %1\n").arg(reason);
        return false;
    }
    printUserMessage(QStringLiteral("Set StagingDirectory: %1\n").arg(current), true, true, MSG_INFO, 0);
    return true;
}

// Checks on the text come first, then those that need the folder on disk, then the copy, and the
// record last. A failure on the way therefore leaves the record naming the old directory. The
// changed flag is raised only after the record has taken the new one.
bool CSetCommandExecutor::setStagingDirectory(QString oldDirectory, QString newDirectory, CHIntent& root,
                                              QString& messages, bool& changed)
{
    const QString failed = QStringLiteral("Failed to set StagingDirectory: %1\n");
    if (newDirectory.startsWith(QLatin1Char('\\'))) {
        messages += failed.arg(QStringLiteral("Target directory cannot be a UNC path"));
        return false;
    }
    // The directory Krt copies into and deletes: named absolutely, never
    // after the caller's working folder.
    if (!QDir::isAbsolutePath(newDirectory)) {
        messages += failed.arg(QStringLiteral("Target directory must be an absolute path"));
        return false;
    }
    // Works on the text alone: /srv/a/../stage/ becomes /srv/stage. Both sides are cleaned, so a
    // trailing slash does not make the current directory look like a new one.
    const QString wanted = QDir::cleanPath(newDirectory);
    if (wanted == QDir::cleanPath(oldDirectory))
        return adoptCurrentStagingDirectory(wanted, messages);
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    // Stops the root before adopt can touch it, for example when /srv/.. was cleaned to /. A link
    // to the root is found later, by checkedStagingDirectory.
    if (wanted == QStringLiteral("/")) {
        messages += failed.arg(QStringLiteral("Target directory cannot be the root directory"));
        return false;
    }
    // Must be read before adopt, which may create the folder. It later picks the failure text and
    // decides whether undoing means removing the folder or only its mark.
    const bool existed = QFileInfo(wanted).isDir();
    QString reason;
    bool marked = false;
    if (!CStagingFolder::adopt(wanted, reason, marked)) {
        KRT_LOG_ERROR(QStringLiteral("Refusing the staging directory %1: %2").arg(wanted, reason));
        messages += failed.arg(existed ? reason : QStringLiteral("Target directory could not be created"));
        return false;
    }
    // Taken after adopt, because a folder that does not exist yet has no canonical path and the
    // nesting check would be skipped.
    const QString canonicalNew = QFileInfo(wanted).canonicalFilePath();
    reason = checkedStagingDirectory(oldDirectory, canonicalNew);
    if (!reason.isEmpty()) {
        // What this run made of the folder goes again.
        QString unused;
        // A folder that was not there before is removed. One that was there stays and loses its
        // mark only if this run set it; a mark from earlier is kept.
        if (!existed)
            CStagingFolder::remove(canonicalNew, unused);
        else if (marked)
            CStagingFolder::disown(canonicalNew);
        messages += failed.arg(reason);
        return false;
    }
    // Only a self-update may take over a folder that already has content.
    if (!m_selfUpdate && !CStagingFolder::isEmpty(canonicalNew)) {
        messages += failed.arg(QStringLiteral("Target directory is not empty"));
        return false;
    }
    // In these three states the staged components are still needed, so they must be in the new
    // folder before the record points to it. In other states nothing is carried over.
    if (sameWord(state, REQUEST_STATE_STAGED) || sameWord(state, REQUEST_STATE_SCHEDULED)
        || sameWord(state, REQUEST_STATE_INSTALLED_PENDING_REBOOT)) {
        if (!CGlobal::copyFolder(oldDirectory, canonicalNew, QStringList(), true, false, false, QStringList(), 0)) {
            messages += failed.arg(QStringLiteral("Copy operation Failed"));
            return false;
        }
        messages += QStringLiteral("Staged components moved to %1\n").arg(canonicalNew);
    }
    // The resolved path is stored, not the one typed, so changing a link later does not move the
    // staging directory.
    if (!root.amm(STAGING_DIRECTORY_TAG, canonicalNew)) {
        messages += QStringLiteral("Failed to set StagingDirectory\n");
        return false;
    }
    messages += QStringLiteral("Set StagingDirectory: %1\n").arg(canonicalNew);
    changed = true;
    return true;
}

// Writes the baseline first and then adjusts the settings that depend on it. baselineChanged is
// reset at the start, so the caller need not prepare it.
bool CSetCommandExecutor::setUriBaseline(QString value, CHIntent& settings, QString& messages, bool& baselineChanged,
                                         bool forQueuedUpdates)
{
    baselineChanged = false;
    if (!settings.amm(URI_BASELINE_TAG, value)) {
        messages += QStringLiteral("Failed to set Baseline URI\n");
        return false;
    }
    // The record keeps the full value, with any user name and password; only the copy shown to the
    // user is masked.
    QString masked = value;
    CGlobal::maskUsernameAndPassword(masked);
    messages += QStringLiteral("Set Baseline URI: %1\n").arg(masked);
    const QString state = m_risInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    bool result = true;
    // The stored version belongs to the baseline before this one, so it is cleared. It is kept for
    // queued updates, in the pending state and during an import, and baselineChanged then stays
    // false.
    if (!forQueuedUpdates && !sameWord(state, REQUEST_STATE_PENDING) && !m_import) {
        baselineChanged = true;
        result = settings.amm(URI_BASELINE_VERSION_TAG, QString());
        KRT_LOG_INFO(result ? QStringLiteral("Cleared Baseline version")
                            : QStringLiteral("Failed to clear Baseline version"));
        messages +=
            QStringLiteral("Issue stage/deploy/deployreboot command for the new baseline setting to take effect\n");
    }
    const bool queued = m_risInterface.getBool(RIZERED_SETTINGS_NS, ENABLE_VSK_QUEUED_UPDATES_TAG);
    // A named baseline and queued updates exclude each other, so setting one switches the other
    // off. BASELINE_URI_NONE leaves the flag as it is.
    if (!sameWord(value, BASELINE_URI_NONE) && queued) {
        result = settings.amm(ENABLE_VSK_QUEUED_UPDATES_TAG, false);
        KRT_LOG_INFO(result ? QStringLiteral("Succesfully disabled enablevskqueuedupdates flag")
                            : QStringLiteral("Failed to disable enablevskqueuedupdates flag"));
    }
    return result;
}

bool CSetCommandExecutor::setRebootAllowed(QString value, CHIntent& settings, QString& messages)
{
    // Any word other than true is stored as false, where setFlag would refuse it. The confirmation
    // shows the stored flag, not the word given.
    const bool flag = sameWord(value, SET_WORD_TRUE);
    const bool written = settings.amm(REBOOT_ALLOWED_TAG, flag);
    messages += (written ? QStringLiteral("Successfully set reboot allowed flag to : %1\n")
                         : QStringLiteral("Failed to set reboot allowed flag to : %1\n"))
                    .arg(trueFalse(flag));
    return written;
}

bool CSetCommandExecutor::setEnableVskQueuedUpdates(QString value, CHIntent& settings, QString& messages)
{
    CRISAdapter* adapter = m_risInterface.adapter();
    // Without an adapter the system's generation cannot be told, so the setting is refused as on
    // an older system, before the record is touched.
    if (!adapter || !adapter->isLyn10OrHigher()) {
        messages += QStringLiteral("Set enable vsk queued flag is valid only on systems Lyn10 and above\n");
        return false;
    }
    const bool flag = sameWord(value, SET_WORD_TRUE);
    const bool written = settings.amm(ENABLE_VSK_QUEUED_UPDATES_TAG, flag);
    messages += (written ? QStringLiteral("Successfully set Enable Vsk queued update to : %1\n")
                         : QStringLiteral("Failed to set Enable Vsk queued update to : %1\n"))
                    .arg(trueFalse(flag));
    return written;
}

// Like the setters after it, this one adds no user text; the return value is all the caller
// learns.
bool CSetCommandExecutor::setOperationRequestor(QString value, CHIntent& root)
{
    return root.amm(OPERATION_REQUESTOR_TAG, value);
}

bool CSetCommandExecutor::setIsSelfUpdate(QString value, CHIntent& root)
{
    // Other words are refused before the write, so a mistyped value cannot clear a flag that is
    // set.
    if (!sameWord(value, SET_WORD_TRUE) && !sameWord(value, SET_WORD_FALSE))
        return false;
    return root.amm(IS_SELF_UPDATE_TAG, sameWord(value, SET_WORD_TRUE));
}

bool CSetCommandExecutor::setSelfUpdateStatus(QString value, CHIntent& root)
{
    return root.amm(SELF_UPDATE_STATUS_TAG, value);
}

bool CSetCommandExecutor::setKRTCompName(QString value, CHIntent& root)
{
    return root.amm(KRT_COMP_NAME_TAG, value);
}

bool CSetCommandExecutor::setZKBXMPID(QString value, CHIntent& root)
{
    // toInt gives 0 for text that is not a number or does not fit an int, so such a value is
    // stored as 0.
    return root.amm(ZKBXM_PID_TAG, static_cast<long long>(value.toInt()));
}

bool CSetCommandExecutor::setAutoVerify(QString value, CHIntent& root)
{
    KRT_LOG_INFO(QStringLiteral("Setting autoVerify=%1").arg(value));
    // Stored as the text given, not turned into a boolean as setDirectDeploy does.
    return root.amm(VERIFY_TAG, value);
}

bool CSetCommandExecutor::setRequestStatus(QString value, CHIntent& settings)
{
    // Changes only the record passed in. The state checks in this class read the status through
    // m_risInterface, not from this record.
    return settings.amm(REQUEST_STATUS_TAG, value);
}

bool CSetCommandExecutor::setBaselineVersion(QString value, CHIntent& settings)
{
    // The same member that setUriBaseline clears. If one run sets both on one record, the version
    // must come after the baseline, or it may be emptied again.
    return settings.amm(URI_BASELINE_VERSION_TAG, value);
}

bool CSetCommandExecutor::setInstallStageOccuredMode(QString value, CHIntent& settings)
{
    KRT_LOG_INFO(QStringLiteral("Setting occuredmode=%1").arg(value));
    return settings.amm(INSTALL_OR_STAGE_MODE_TAG, value);
}

bool CSetCommandExecutor::setDirectDeploy(QString value, CHIntent& settings)
{
    // Any word but true counts as false. The log shows the resulting flag as 1 or 0, not the word
    // received.
    const bool flag = sameWord(value, SET_WORD_TRUE);
    KRT_LOG_INFO(QStringLiteral("Setting DIRECT_DEPLOY=%1").arg(flag ? 1 : 0));
    return settings.amm(DIRECT_DEPLOY_TAG, flag);
}
