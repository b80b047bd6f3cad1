// One ApplyUpdate entry of Krt's: the component's checks, its download into
// the staging folder, its configuration file, the self-component test and
// the installation, recorded in the entry document.
#include "cvskqueuedupdateexecutor.h"

#include "cinstall.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "cvskupdatetask.h"
#include "global.h"
#include "intenttext.h"
#include "logger.h"
#include "logmacro.h"
#include "plainfilename.h"
#include "queuedconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The cut is made after the conversion to Latin-1, where one character takes one byte, so this
// counts characters of the log as well.
const int kLogTailBytes = 2048;
const int kVersionFields = 3;
// The audit event of a package that is no bundle: not an installation, to
// the system log and the health log, destination 1 of the system-log writer.
const int kAuditTargets = 3;
const int kAuditDestination = 1;

// A field that is absent, not a decimal number or too large for an int counts as 0, so "2.5"
// equals "2.5.0" and "2.x.1" reads as 2.0.1.
int versionField(const QStringList& fields, int index)
{
    bool ok = false;
    const int value = index < fields.size() ? fields.at(index).toInt(&ok, 10) : 0;
    return ok ? value : 0;
}

} // namespace

// ENTRY must not be null, and entryUpdate must already exist, because each way out writes the
// state and result into it. The checks before the installation leave through failApply; once the
// installer has run, its own code is returned and its message id becomes the result.
RetCode CVSKQueuedUpdateExecutor::applyUpdateQueueItem(QSharedPointer<CHIntent> entry, bool& selfUpdate)
{
    bool ok = false;
    const QSharedPointer<CHIntent> component = entry->gh(QUEUE_RECORD_COMPONENT, ok);
    if (!ok || component.isNull()) {
        KRT_LOG_ERROR(QStringLiteral("%1 entry is NULL").arg(QUEUE_RECORD_COMPONENT));
        return failApply(UpdateBadParameter);
    }
    KRT_LOG_INFO(QStringLiteral("Component Content  : %1").arg(componentForLog(component)));
    // The component carries its own agents, so this is asked here of the component and not of the
    // entry around it.
    if (!updatableByAgent(component)) {
        KRT_LOG_INFO(QStringLiteral("Component state is set to %1, Component not to be updated by Agent")
                         .arg(QUEUE_STATE_EXCEPTION));
        return failApply(UpdateBadParameter);
    }
    const QString fileName = textOf(component, QUEUE_RECORD_COMPONENT_FILENAME);
    const QString parameterText = textOf(component, QUEUE_RECORD_EXECUTION_PARAMETERS);
    // The name is joined to the staging path and deleted there.
    if (!isPlainFileName(fileName)) {
        printUserMessage(
            QStringLiteral("The component file name [%1] does not name a file of the staging directory").arg(fileName),
            true, true, MSG_ERROR, CLogger::CATEGORY_SERVICE);
        return failApply(UpdateBadParameter);
    }
    printUserMessage(QStringLiteral("Downloading component %1 to staging directory").arg(fileName), true, true,
                     MSG_INFO, CLogger::CATEGORY_SERVICE);
    const QString target = stagingDirectory + QLatin1Char('/') + fileName;
    if (updateTask->downloadComponent(fileName, target) != RC_SUCCESS) {
        printUserMessage(QStringLiteral("Downloading component %1 to staging directory failed").arg(fileName), true,
                         true, MSG_ERROR, 0);
        KRT_LOG_INFO(
            QStringLiteral("Component state is set to %1, Component download failed").arg(QUEUE_STATE_EXCEPTION));
        // A download that broke off can leave part of the package under the final name. If it
        // can't be deleted, that is only logged, and the entry still reports the repository as
        // unavailable.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            KRT_LOG_INFO(QStringLiteral("Failed to delete partially downloaded file %1")
                             .arg(QFileInfo(target).absoluteFilePath()));
        return failApply(UpdateRepositoryUnavailable);
    }
    printUserMessage(QStringLiteral("Downloading component %1 to staging directory successful").arg(fileName), true,
                     true, MSG_INFO, 0);
    // A package without this extension in its name never reaches the installer. The self-component
    // test comes later, so none of the early failures has a self-update setting to take back.
    if (!fileName.contains(ZIP_EXTENSION)) {
        printUserMessage(QStringLiteral("The component is not a VMWARE component : %1").arg(fileName), true, true,
                         MSG_ERROR, 0);
        if (CGlobal::gp_logger)
            CGlobal::gp_logger->postEventLog(QStringLiteral("%1 does not apply to VMWARE").arg(fileName), 0, QString(),
                                             false, kAuditTargets, kAuditDestination);
        return failApply(UpdateInvalidOS);
    }
    // Runs of white space are collapsed before the tag is looked for. The answer is needed twice:
    // before the installation to test for a self-update, and after it to take the setting back if
    // the installation failed.
    const QString name = textOf(component, QUEUE_RECORD_NAME).simplified();
    const bool ownComponent = name.contains(BXM_KRT_PACKAGE_NAME_TAG, Qt::CaseInsensitive);
    if (ownComponent)
        selfComponentTest(name, component, QDir(stagingDirectory).absoluteFilePath(fileName));

    // An empty text has to skip the split: with empty parts kept, splitting it would give a list
    // of one empty string, and the installer would be handed one blank parameter instead of none.
    QStringList parameters;
    if (!parameterText.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Execution Parameters is [%1]").arg(parameterText));
        parameters = executionParameters(parameterText);
    } else {
        KRT_LOG_INFO(QStringLiteral("Execution Parameters is empty"));
    }
    // Written before the installer starts, so that a component which reads this file finds it in
    // place.
    writeConfigurationFile(textOf(component, QUEUE_RECORD_CONFIGURATION));
    printUserMessage(QStringLiteral("Deploying component (%1) with parameters (%2)")
                         .arg(fileName, parameters.join(QLatin1Char(' '))),
                     true, true, MSG_INFO, CLogger::CATEGORY_SERVICE);

    // The installer fills these through references, as it does selfUpdate, which goes straight
    // back to the caller. They are read only after the call returns.
    QString componentLog;
    QString messageId;
    long long processId = 0;
    const int result = install->deployVMwareComponent(stagingDirectory, fileName, parameters, selfUpdate, componentLog,
                                                      messageId, processId);
    // The state follows the return code alone. An installer that returns another code but gives a
    // failed message id still makes the entry Complete; the failure then shows in the result and
    // in the error logged below.
    QString state;
    convertRetCodeState(static_cast<RetCode>(result), state);
    entryUpdate->amm(STATE_TAG, state);
    entryUpdate->amm(QUEUE_TASK_RESULT_LOG, getCompLogFor2048Bits(componentLog));
    setEntryResult(messageId);
    KRT_LOG_INFO(QStringLiteral("Component state to be set to %1").arg(state));
    KRT_LOG_INFO(QStringLiteral("Component results set to %1").arg(messageId));

    // A return of 1 means the log file was not written. The installation is already done by then,
    // so this is a warning and changes neither state nor result.
    if (CInstall::generateComponentLogFile(fileName, componentLog) == 1)
        KRT_LOG_WARN(QStringLiteral("Writing component log failed for component %1").arg(fileName));
    // Only ever raised here, never lowered: one component that asks for a reboot is enough,
    // whatever the later ones report.
    if (!cumulativeReboot && messageId.contains(UpdateRebootRequired, Qt::CaseInsensitive))
        cumulativeReboot = true;
    printUserMessage(QStringLiteral("Component (%1) deployment completed with (%2)").arg(fileName, messageId), true,
                     true, MSG_INFO, CLogger::CATEGORY_SERVICE);
    // The walk may go on after it (a failure the installer reports is no
    // Exception), so the log says it where it happened.
    if (result == RC_QUEUE_ENTRY_APPLY_FAILED || isFailedMessageId(messageId))
        KRT_LOG_ERROR(QStringLiteral("The installation of component %1 failed with message id %2")
                          .arg(fileName, messageId.isEmpty() ? QStringLiteral("(none)") : messageId));
    // Takes back what selfComponentTest may have set, so that a failed installation of Krt is not
    // taken for a self-update under way. A failure told only by the message id leaves the setting
    // alone.
    if (result == RC_QUEUE_ENTRY_APPLY_FAILED && ownComponent) {
        KRT_LOG_INFO(QStringLiteral("Setting isselfupdate flag to false as KRT component went into exception state"));
        interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, false);
    }
    return static_cast<RetCode>(result);
}

// The document keeps the marking's ResultLog.
RetCode CVSKQueuedUpdateExecutor::failApply(const QString& resultId)
{
    entryUpdate->amm(STATE_TAG, QUEUE_STATE_EXCEPTION);
    setEntryResult(resultId);
    // Stays set for the entries that follow, so a later success does not hide this failure.
    cumulativeFailure = true;
    return RC_QUEUE_ENTRY_APPLY_FAILED;
}

void CVSKQueuedUpdateExecutor::selfComponentTest(const QString& name, const QSharedPointer<CHIntent>& component,
                                                 const QString& path)
{
    Q_UNUSED(name);
    KRT_LOG_INFO(QStringLiteral("Self Update is detected"));
    const QString available = textOf(component, QUEUE_RECORD_VERSION).simplified();
    KRT_LOG_INFO(QStringLiteral("Available version is %1 and Installed version is %2.")
                     .arg(available, KRT_QUEUED_INSTALLED_VERSION));
    // The setting is only raised here; an older version, or an equal one without a rewrite
    // request, leaves it as it was. The path matters only when the versions are equal.
    if (checkForUpgrade(available, KRT_QUEUED_INSTALLED_VERSION, path))
        interface->setBool(RIZERED_NS, IS_SELF_UPDATE_TAG, true);
}

// None of its outcomes stops the installation.
void CVSKQueuedUpdateExecutor::writeConfigurationFile(const QString& configuration)
{
    if (configuration.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("Component configuration is empty"));
        return;
    }
    // Filled exactly when decodeConfiguration returns null, so it is logged only in that case.
    QString error;
    const QSharedPointer<CHIntent> object = decodeConfiguration(configuration, error);
    if (object.isNull()) {
        KRT_LOG_ERROR(error);
        return;
    }
    if (!generateComponentConfigFile(object))
        KRT_LOG_ERROR(QStringLiteral("Component Configuration file generation failed."));
}

// ---- Pure rules of one installation

bool CVSKQueuedUpdateExecutor::checkForUpgrade(const QString& available, const QString& installed,
                                               const QString& componentPath)
{
    // Fields are compared as numbers and the first difference decides: 3.10.0 is newer than 3.9.5
    // because 10 > 9, where a text comparison would say the opposite.
    const QStringList offered = available.split(QLatin1Char('.'));
    const QStringList present = installed.split(QLatin1Char('.'));
    for (int i = 0; i < kVersionFields; ++i) {
        const int a = versionField(offered, i);
        const int b = versionField(present, i);
        if (a != b)
            return a > b;
    }
    // Reached only when all three fields are equal. The answer must be taken before the flag is
    // reset, and the reset keeps one component's request from counting for the next.
    const bool rewrite = CGlobal::isKRTRewriteRequested(componentPath);
    CGlobal::resetKRTRewriteFlag();
    return rewrite;
}

QString CVSKQueuedUpdateExecutor::getCompLogFor2048Bits(const QString& log)
{
    // The tail is taken first and the NUL looked for inside it. In an ASCII log of 3000 characters
    // the tail starts at index 952; a NUL at index 1000 is then at 48, and 48 characters remain.
    QByteArray tail = log.toLatin1().right(kLogTailBytes);
    const int nul = tail.indexOf('\0');
    if (nul >= 0)
        tail.truncate(nul);
    return QString::fromUtf8(tail);
}

void CVSKQueuedUpdateExecutor::convertRetCodeState(RetCode code, QString& state)
{
    // Every code but this one gives Complete, including those that carry a warning or ask for a
    // reboot.
    state = code == RC_QUEUE_ENTRY_APPLY_FAILED ? QUEUE_STATE_EXCEPTION : QUEUE_STATE_COMPLETE;
}

QStringList CVSKQueuedUpdateExecutor::executionParameters(const QString& text)
{
    // Two blanks in a row give an empty parameter: "-a  -b" becomes "-a", "", "-b". Quotes have no
    // meaning here, so a quoted value with a blank in it is split too.
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

QSharedPointer<CHIntent> CVSKQueuedUpdateExecutor::decodeConfiguration(const QString& base64, QString& error)
{
    // The decoded bytes may carry NUL padding after the object, which a JSON parser would reject,
    // so they are cut at the first NUL before parsing.
    QByteArray bytes = QByteArray::fromBase64(base64.toUtf8());
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QSharedPointer<CHIntent> object = CHIntent::toHIntentFromJson(QString::fromUtf8(bytes));
    if (object.isNull()) {
        error = QStringLiteral("Component configuration data can not be converted to JSON data");
        return object;
    }
    bool ok = false;
    // The order matters: gs sets ok while the left side is evaluated, and only then is !ok read. A
    // missing type is refused like a wrong one.
    if (object->gs(CONFIGURATION_TYPE_TAG, ok).compare(CONFIGURATION_TYPE_FILE, Qt::CaseInsensitive) != 0 || !ok) {
        error = QStringLiteral("Only file variable type is supported for component configuration");
        return QSharedPointer<CHIntent>();
    }
    return object;
}

bool CVSKQueuedUpdateExecutor::generateComponentConfigFile(const QSharedPointer<CHIntent>& configuration)
{
    if (configuration.isNull())
        return false;
    bool ok = false;
    const QString fileName = configuration->gs(CONFIGURATION_FILE_NAME_TAG, ok);
    const QString content = configuration->gs(CONFIGURATION_CONTENT_TAG, ok);
    // The name comes from the management processor's authenticated queue,
    // which is trusted with it; still, a relative name would land wherever
    // Krt happens to run, and ".." or a link at the name would send the
    // file elsewhere than it reads.
    if (fileName.isEmpty() || QDir::isRelativePath(fileName)
        || fileName.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        // The split compares whole path parts, so "/a/../b" ends here while "/a/b..c" goes on.
        KRT_LOG_ERROR(
            QStringLiteral("The component configuration file name [%1] is not an absolute path").arg(fileName));
        return false;
    }
    // This is also true for a link whose target does not exist, which a plain existence test would
    // miss.
    if (QFileInfo(fileName).isSymLink()) {
        KRT_LOG_ERROR(QStringLiteral("The component configuration file name [%1] names a link").arg(fileName));
        return false;
    }
    // mkpath makes all missing parents as well. A folder made here stays even if the file then
    // can't be written.
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        KRT_LOG_ERROR(
            QStringLiteral("Unable to create directory for generating component configuration files %1").arg(fileName));
        return false;
    }
    // Made anew, never through a link that appears meanwhile.
    if (!CGlobal::writeFreshFile(fileName, content.toUtf8())) {
        KRT_LOG_ERROR(QStringLiteral("Unable to open component configuration file for edit %1.").arg(fileName));
        return false;
    }
    return true;
}

QString CVSKQueuedUpdateExecutor::componentForLog(const QSharedPointer<CHIntent>& component)
{
    if (component.isNull())
        return QString();
    // The mask goes onto a copy because the installation still needs the real configuration from
    // the component after this log line. An empty configuration is left unmasked, so the log shows
    // that there was none.
    CHIntent copy(*component);
    bool ok = false;
    if (!copy.gs(QUEUE_RECORD_CONFIGURATION, ok).isEmpty())
        copy.amm(QUEUE_RECORD_CONFIGURATION, CONFIGURATION_MASK);
    return copy.toJsonFromHIntent();
}

// ---- The TPM bypass adjustment (no caller)

void CVSKQueuedUpdateExecutor::addRemoveTpmBypassFlagIfNeeded(QString deviceClass, QStringList& parameters)
{
    static const QString bypass = QStringLiteral("/tpmbypass");
    static const QString excluded = QStringLiteral("E7A8B7DD-A6C0-4056-B14A-97BC423DDC7B");
    static const QStringList classes{
        QStringLiteral("757378B9-0016-4DEB-97DB-02BF1CD0B86A"), QStringLiteral("F6DE0320-2E0F-489A-B238-6DD8AE7C3811"),
        QStringLiteral("79F0C163-0C13-4662-9DEA-09235FEF90CB"), QStringLiteral("384C894B-D05A-4931-88F6-52E42B37CDA2"),
        QStringLiteral("907BF452-0F78-4311-AB8A-4FC6F1C1688E")};
    // As the branches use it, 1 is a disabled TPM and 0 an enabled one; any other value leaves the
    // parameters untouched.
    const int state = adapter->tpmCheck();
    const bool listed = parameters.contains(bypass, Qt::CaseInsensitive);
    if (state == 1) {
        if (listed) {
            KRT_LOG_INFO(QStringLiteral("TPM is disabled but Execution parameter list contains /tpmbypass, remove "
                                        "tpmbypass from the list."));
            // Runs from the end so that a removal does not shift entries still to be checked. All
            // spellings go: "/s", "/tpmbypass", "/TPMBYPASS" becomes "/s".
            for (int i = parameters.size() - 1; i >= 0; --i) {
                if (parameters.at(i).compare(bypass, Qt::CaseInsensitive) == 0)
                    parameters.removeAt(i);
            }
        }
    } else if (state == 0) {
        // The comparison with the excluded class is case-sensitive, hence the upper case.
        // deviceClass is passed by value, so the caller's string keeps its letters.
        deviceClass = deviceClass.toUpper();
        if (!listed && deviceClass != excluded && classes.contains(deviceClass, Qt::CaseInsensitive)) {
            KRT_LOG_INFO(QStringLiteral("TPM is enabled but Execution parameter list does not contain /tpmbypass, "
                                        "add /tpmbypass in the list."));
            // Added only when not yet listed in any letter case, so a second call with the same
            // list does not add it twice.
            parameters.append(bypass);
        }
    } else {
        KRT_LOG_INFO(QStringLiteral("Unable to retrieve tpm state, allow component installation with execution "
                                    "parameter list."));
    }
}
