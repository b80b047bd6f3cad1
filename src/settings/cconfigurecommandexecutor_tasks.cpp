// The configure command's options run: the pending tasks in their order,
// each package run with python, and each task's result written back.
#include "cconfigurecommandexecutor.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logmacro.h"
#include "messageids.h"
#include "settingsconstants.h"
#include "words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>

#include <cerrno>
#include <map>
#include <sys/stat.h>

namespace {

// Five minutes for one package's run; each task gets the full time anew.
const int kActuatorTimeoutMs = 300000;
// A storage package may end with this code as well as 0 and still count as done. For a BIOS
// package the same code is a failure.
const int kStorageSuccessCode = 16;

// Null for a null record as well as for a member that cannot be read, so calls can be nested
// without a check between them, as optionsRun does for Properties and BaselineSettings.
QSharedPointer<CHIntent> objectOf(const QSharedPointer<CHIntent>& record, const QString& member)
{
    bool ok = false;
    const QSharedPointer<CHIntent> object = record ? record->gh(member, ok) : QSharedPointer<CHIntent>();
    return ok ? object : QSharedPointer<CHIntent>();
}

// Numbers and booleans are taken as text.
bool typeOf(const CHIntent& baseline, QString& type)
{
    bool ok = false;
    // The readers are tried in turn, string, integer, boolean, and each sets ok anew. When all
    // three fail the answer is false and optionsRun leaves the task out.
    type = baseline.gs(TYPE_TAG, ok);
    if (ok)
        return true;
    const qlonglong number = baseline.gll(TYPE_TAG, ok);
    if (ok) {
        type = QString::number(number);
        return true;
    }
    const bool flag = baseline.gb(TYPE_TAG, ok);
    if (ok)
        type = flag ? QStringLiteral("true") : QStringLiteral("false");
    return ok;
}

// A null record, an absent member and an empty text all give the same empty string; callers cannot
// tell them apart.
QString stringOf(const QSharedPointer<CHIntent>& record, const QString& member)
{
    bool ok = false;
    const QString text = record ? record->gs(member, ok) : QString();
    return ok ? text : QString();
}

} // namespace

QString CConfigureCommandExecutor::mapExitCodeForConfigure(int exitCode, QString type)
{
    // Only BIOS or not BIOS is passed on, so exit codes of every other type are mapped as those of
    // storage are.
    return CMessageIds::ofConfigureExit(exitCode, sameWord(type, TASK_TYPE_BIOS_WORD));
}

QString CConfigureCommandExecutor::taskStateText(OfflineStatus status)
{
    switch (status) {
    case OFFLINE_SUCCESS:
        return TASK_STATE_ACTIVATED;
    case OFFLINE_RUNNING:
        return TASK_STATE_RUNNING;
    default:
        return TASK_STATE_FAILED;
    }
}

int CConfigureCommandExecutor::optionsRun()
{
    // The count is that of the whole list, skipped tasks included, because
    // updateRIZeredNSTaskResults has to write back a list of the same length.
    const QList<QSharedPointer<CHIntent>> tasks = mp_interface->getHIntentList(taskNamespace(), TASK_SETTINGS_TAG);
    const int count = tasks.size();
    // Of two equal Orders the later task wins.
    std::map<int, QPair<QString, int>> tasksToProcess;
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<CHIntent> baseline = objectOf(objectOf(tasks[i], PROPERTIES_TAG), BASELINE_SETTINGS_TAG);
        QString type;
        bool ok = false;
        const int order = baseline ? baseline->gi(ORDER_TAG, ok) : 0;
        // A task without a readable Order or Type is passed over and does not fail the run. If
        // this happens to all of them the map stays empty and the run fails at its end.
        if (!baseline || !ok || !typeOf(*baseline, type))
            continue;
        // The map walks its keys upwards, so Order and not the place in the list decides the
        // sequence. Orders 3, 1, 3 at the indexes 0, 1, 2 run index 1 and then index 2; index 0 is
        // overwritten. The index is kept because the result must go back to the task's own place.
        tasksToProcess[order] = qMakePair(type, i);
        KRT_LOG_INFO(QStringLiteral("Inserted into tasksToProcess %1, %2").arg(type).arg(i));
    }

    int result = RC_FAILURE;
    for (const auto& entry : tasksToProcess) {
        const QString& type = entry.second.first;
        const int index = entry.second.second;
        // A task whose type was not asked for counts as a success, so it does not stop the tasks
        // behind it.
        result = RC_SUCCESS;
        if ((sameWord(type, TASK_TYPE_BIOS_WORD) && m_biosRequested)
            || (sameWord(type, TASK_TYPE_STORAGE_WORD) && m_storageRequested))
            result = configureAndUpdateTask(tasks, index, count);
        if (result == RC_SUCCESS)
            continue;
        // The first failure ends the run and tasks of a higher Order are not started. Whether the
        // logs could be gathered changes only the message, not the code returned.
        if (mp_interface->gatherOfflineLogs(getStagingDirectoryPath(), CONFIGURE_LOG_OPERATION) != RC_SUCCESS)
            print(QStringLiteral("Collection of gatherlogs during offline mode failed"), MSG_ERROR);
        else
            print(QStringLiteral("Successful collection of gatherlogs during offline mode"), MSG_INFO);
        return result;
    }
    // Reached only when no task failed. Tasks that were all skipped still give success; having no
    // usable task at all is a failure.
    return tasksToProcess.empty() ? RC_FAILURE : RC_SUCCESS;
}

int CConfigureCommandExecutor::configureAndUpdateTask(QList<QSharedPointer<CHIntent>> tasks, int index, int count)
{
    if (index < 0 || index >= tasks.size())
        return RC_FAILURE;
    const QSharedPointer<CHIntent> properties = objectOf(tasks[index], PROPERTIES_TAG);
    if (!properties) {
        KRT_LOG_INFO(QStringLiteral("Unable to read Properties from TaskSettings"));
        return RC_FAILURE;
    }
    const QSharedPointer<CHIntent> results = objectOf(properties, TASK_RESULTS_TAG);
    const QSharedPointer<CHIntent> baseline = objectOf(properties, BASELINE_SETTINGS_TAG);
    // The failures up to here leave the task's record as it was. Results are written only from the
    // change to Running onwards.
    if (!results || !baseline) {
        KRT_LOG_INFO(QStringLiteral("Unable to read TaskResults and BaselineSettings from TaskSettings"));
        return RC_FAILURE;
    }
    const QString type = stringOf(baseline, TYPE_TAG);
    // A state that is missing or unreadable comes as an empty text and is skipped like any other
    // that is not pending.
    if (!sameWord(stringOf(results, TASK_STATE_TAG), TASK_STATE_PENDING)) {
        print(QStringLiteral("No configuration requested for %1; skipping configuration for %1").arg(type), MSG_INFO);
        return RC_SUCCESS;
    }
    KRT_LOG_INFO(QStringLiteral("Updating Task State to Running for %1").arg(type));
    // Written before the work starts, so the task shows as Running while its package runs. Each
    // way out of configureAndUpdateResults then replaces it with a final state; a new early return
    // there must do so too, or the task stays Running.
    updateRIZeredNSTaskResults(index, QString(), OFFLINE_RUNNING, count);
    return configureAndUpdateResults(properties, index, count);
}

int CConfigureCommandExecutor::failTask(int index, int count, const QString& id, bool show)
{
    updateRIZeredNSTaskResults(index, id, OFFLINE_FAILED, count);
    if (show)
        print(id, MSG_ERROR);
    return RC_FAILURE;
}

QString CConfigureCommandExecutor::workDirectory()
{
    // The closing slash is needed: chunk, package and signature check form their paths by plain
    // appending to this text.
    return getStagingDirectoryPath() + QLatin1Char('/') + CONFIGURE_WORK_SUBDIR + QLatin1Char('/');
}

bool CConfigureCommandExecutor::prepareWorkDirectory(const QString& directory)
{
    // Made inside the staging folder only once that is Krt's own, where
    // nobody else can have put anything.
    const QString folder = QDir::cleanPath(directory);
    QString reason;
    if (!CStagingFolder::prepare(getStagingDirectoryPath(), reason)) {
        KRT_LOG_ERROR(QStringLiteral("The configure work directory %1 cannot be used: %2").arg(folder, reason));
        return false;
    }
    const QByteArray name = QFile::encodeName(folder);
    struct stat info;
    // A directory from an earlier run is accepted. lstat makes a link to a directory fail the
    // S_ISDIR test, which works only because cleanPath took the closing slash off: with it, lstat
    // would follow the link.
    if ((::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) || ::lstat(name.constData(), &info) != 0
        || !S_ISDIR(info.st_mode)) {
        KRT_LOG_ERROR(QStringLiteral("The configure work directory %1 cannot be made").arg(folder));
        return false;
    }
    return true;
}

int CConfigureCommandExecutor::configureAndUpdateResults(QSharedPointer<CHIntent> properties, int index, int count)
{
    const QSharedPointer<CHIntent> baseline = objectOf(properties, BASELINE_SETTINGS_TAG);
    const QString programName = stringOf(baseline, PROGRAM_NAME_TAG);
    const QString type = stringOf(baseline, TYPE_TAG);
    if (!programName.contains(QLatin1Char('/')))
        return failTask(index, count, CONFIGURE_ID_INVALID_SCRIPT, true);
    const QStringList parts = programName.split(QLatin1Char('/'));
    // For "/a/ns/pkg.zip" the last part is the package and the one before it the BLOB namespace. A
    // name ending in a slash gives an empty last part, which the name check refuses.
    const QString fileName = parts.last();
    // The name becomes a path here and in the signature directory.
    if (!isPlainPackageName(fileName)) {
        KRT_LOG_ERROR(QStringLiteral("The package name %1 is not a plain file name").arg(fileName));
        return failTask(index, count, CONFIGURE_ID_INVALID_SCRIPT, true);
    }
    const QString directory = workDirectory();
    if (!prepareWorkDirectory(directory))
        return failTask(index, count, CONFIGURE_ID_BLOB_READ_FAILED, true);

    QByteArray listing;
    // With a name such as "ns/pkg.zip" there are only two parts and no namespace is taken. The
    // listing stays empty, no chunk is found, and the task ends with the BLOB read failure below.
    if (parts.size() >= 3) {
        const QString blobNamespace = parts[parts.size() - 2];
        // The tool splits its options at blanks: only a plain name goes out.
        if (!isPlainBlobNamespace(blobNamespace)) {
            KRT_LOG_ERROR(QStringLiteral("The BLOB namespace %1 is not a plain name").arg(blobNamespace));
            return failTask(index, count, CONFIGURE_ID_BLOB_READ_FAILED, true);
        }
        mp_adapter->runZKREST(REST_ZKGOOEY, QStringLiteral("--list --namespace ") + blobNamespace, listing, false);
    }
    const QString kind = sameWord(type, TASK_TYPE_STORAGE_WORD) ? TASK_TYPE_STORAGE_WORD : TASK_TYPE_BIOS_WORD;
    QStringList chunks;
    for (const QString& key : chunkKeys(listing, kind))
        chunks.append(copyBinFileFromBlobToPath(key, directory));
    if (aggregateZipFiles(kind, directory, chunks))
        return failTask(index, count, CONFIGURE_ID_BLOB_READ_FAILED, true);

    // The signature covers the joined package, not the single chunks, so the check has to come
    // after the join. It must also stay before the run, and both must use the same directory and
    // file name.
    if (validateSignature(directory, fileName))
        return failTask(index, count, CONFIGURE_ID_SIGNATURE_FAILED, true);

    const QString package = directory + fileName;
    KRT_LOG_INFO(QStringLiteral("Running command %1 %2").arg(PYTHON_PROGRAM, package));
    QByteArray output;
    QByteArray error;
    int exitCode = -1;
    // Python gets the package itself as its script; it can run a zip archive that has a
    // __main__.py at its top. False here means there is no exit code to judge, so the task gets an
    // ID of its own.
    if (!CGlobal::runProcess(directory, PYTHON_PROGRAM, QStringList(package), output, error, exitCode,
                             kActuatorTimeoutMs)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to run configure script"));
        return failTask(index, count, CONFIGURE_ID_UNABLE_TO_RUN, false);
    }
    KRT_LOG_INFO(QStringLiteral("The exitCode for the configure process is %1").arg(exitCode));
    // Exit code 16 from a storage task ends as Activated; 16 from a BIOS task goes on to the
    // mapping and ends as Failed.
    if (exitCode == 0 || (exitCode == kStorageSuccessCode && sameWord(type, TASK_TYPE_STORAGE_WORD))) {
        updateRIZeredNSTaskResults(index, CONFIGURE_ID_SUCCESS, OFFLINE_SUCCESS, count);
        return RC_SUCCESS;
    }
    return failTask(index, count, mapExitCodeForConfigure(exitCode, type), false);
}

void CConfigureCommandExecutor::updateRIZeredNSTaskResults(int index, QString messageId, OfflineStatus status,
                                                           int count)
{
    // The elements carry no name or number of their task, so the position alone tells whose result
    // it is. For count 3 and index 1 the list is "null", the result, "null". A shorter list or a
    // shifted index would give the result to another task.
    QList<QSharedPointer<CHIntent>> list;
    for (int i = 0; i < count; ++i) {
        QSharedPointer<CHIntent> element(new CHIntent());
        if (i == index) {
            QSharedPointer<CHIntent> results(new CHIntent());
            results->amm(MESSAGE_ID_TAG, messageId);
            results->amm(TASK_STATE_TAG, taskStateText(status));
            QSharedPointer<CHIntent> properties(new CHIntent());
            properties->amm(TASK_RESULTS_TAG, results, false);
            element->amm(PROPERTIES_TAG, properties, false);
        } else {
            element->amm(PROPERTIES_TAG, QStringLiteral("null"));
        }
        list.append(element);
    }
    if (m_serverSettings) {
        mp_interface->setHIntentList(OS_KMBTASKSETTINGS_NS, TASK_SETTINGS_TAG, list);
        return;
    }
    // The list must be stored before the sync, which is told only the index and not the result
    // itself.
    mp_interface->setHIntentList(RIZERED_TASKSETTINGS_NS, TASK_SETTINGS_TAG, list);
    mp_interface->syncTaskSettingsToKMB(index);
}
