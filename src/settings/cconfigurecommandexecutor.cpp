// The configure command's permission rule and its stage run: the virtual
// floppy found among the host's USB folders or inserted from the task
// settings' image, its files copied into the signature directory.
#include "cconfigurecommandexecutor.h"

#include "cisomounter.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"
#include "settingsconstants.h"

#include <QDir>

namespace {

// Counts all attempts, the first included. With a wait only between attempts, three failures cost
// two waits of 60 seconds, 120 seconds plus the attempts themselves.
const int kInsertAttempts = 3;
const int kInsertRetryWaitSeconds = 60;
// In milliseconds, unlike the retry wait above, which is in seconds and multiplied by 1000 where
// it is used.
const int kAfterEjectWaitMs = 15000;

// The files by which the right floppy is recognised, both in the first search and after an
// insertion.
QStringList floppyFileNames()
{
    return {BIOS_ACTUATOR_ZIP_SIG, LOCALSTORAGE_ACTUATOR_ZIP_SIG};
}

// Takes the address by value, so the masking changes only this copy. The result is for log lines;
// mounting needs the unmasked address.
QString maskedUri(QString uri)
{
    CGlobal::maskUsernameAndPassword(uri);
    return uri;
}

} // namespace

// The three request flags start false and get their values from the parameters in
// isCommandAllowed, not here.
CConfigureCommandExecutor::CConfigureCommandExecutor(bool serviceMode, bool silence,
                                                     QList<QSharedPointer<CHIntent>> parameters,
                                                     CRISInterface& risInterface, CRISAdapter& risAdapter,
                                                     bool offlineEnvironment, bool serverSettings)
    : CCommandExecutor(serviceMode, silence, &risInterface)
    , mp_interface(&risInterface)
    , mp_adapter(&risAdapter)
    , m_offlineEnvironment(offlineEnvironment)
    , m_serverSettings(serverSettings)
    , m_biosRequested(false)
    , m_storageRequested(false)
    , m_stageRequested(false)
    , m_parameters(parameters)
{}

CConfigureCommandExecutor::~CConfigureCommandExecutor()
{
    m_parameters.clear();
}

void CConfigureCommandExecutor::print(const QString& message, MsgType type)
{
    printUserMessage(message, true, true, type, 0);
}

// More than a check: it also sets the flags by which execute chooses its run, so it must be called
// first. The flags are only ever raised, and an online environment is refused before the
// parameters are looked at.
bool CConfigureCommandExecutor::isCommandAllowed()
{
    if (!m_offlineEnvironment) {
        print(QStringLiteral("Configure Command, Mode is recognised as Online. Will not continue"), MSG_INFO);
        return false;
    }
    for (const QSharedPointer<CHIntent>& parameter : m_parameters) {
        const QString value = textOf(parameter, PARAMETER_VALUE_TAG);
        const QString name = textOf(parameter, PARAMETER_NAME_TAG);
        // A substring is enough, ignoring case, so one value naming both options raises both
        // flags. The stage request is looked for in the parameter's name, not in its value.
        if (value.contains(CONFIGURE_OPTION_LOCALSTORAGE, Qt::CaseInsensitive))
            m_storageRequested = true;
        if (value.contains(CONFIGURE_OPTION_BIOS, Qt::CaseInsensitive))
            m_biosRequested = true;
        if (name.contains(PARAM_STAGE, Qt::CaseInsensitive))
            m_stageRequested = true;
    }
    if (m_storageRequested || m_biosRequested || m_stageRequested)
        return true;
    KRT_LOG_INFO(QStringLiteral("None of the flags are set. Configure operation will not do anything."));
    return false;
}

int CConfigureCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return RC_FAILURE;
    // Stage wins: when options are given along with it, only the stage run takes place.
    return m_stageRequested ? stageRun() : optionsRun();
}

QString CConfigureCommandExecutor::getStagingDirectoryPath()
{
    return CGlobal::g_engineTmpDir.absolutePath() + QLatin1Char('/') + STAGING_DIRECTORY_NAME;
}

QString CConfigureCommandExecutor::taskNamespace() const
{
    // Decides which task settings getFloppyUriPath searches for the image address.
    return m_serverSettings ? OS_KMBTASKSETTINGS_NS : RIZERED_TASKSETTINGS_NS;
}

// True means a new image may be inserted, which includes the case where the adapter reports no
// mounted floppy and nothing had to be ejected. False comes only from a failed dismount.
bool CConfigureCommandExecutor::ejectWrongFloppy()
{
    KRT_LOG_INFO(QStringLiteral("Required files are not available at mounted location."));
    if (!mp_adapter->isMediaMounted(FLOPPY_MEDIA_TYPE)) {
        KRT_LOG_INFO(QStringLiteral("Vsk Virtual Media USB/Floppy is not mounted, dismount not required."));
        return true;
    }
    KRT_LOG_INFO(QStringLiteral("Krt will dismount the existing image."));
    if (disMountVirtualMediaFloppy() != RC_SUCCESS) {
        KRT_LOG_ERROR(QStringLiteral("Dismounting the existing path failed. Cannot continue with configure."));
        return false;
    }
    // Holds the run for 15 seconds after the eject, before stageRun goes on to insert the next
    // image.
    CGlobal::sleep(kAfterEjectWaitMs);
    KRT_LOG_INFO(QStringLiteral("Floppy dismounted successfully"));
    return true;
}

// Looks first for a floppy that is already mounted and holds the expected files. Failing that, it
// ejects a wrong one, inserts the image from the task settings and searches again. The files are
// then copied to the signature directory, and a floppy inserted by this run is ejected at the end.
int CConfigureCommandExecutor::stageRun()
{
    const QString wrongPath =
        QStringLiteral("Staging for configuration operation failed. The discovered floppy path is incorrect");
    QString path;
    const int usbMountsExist = CISOMounter::findFloppyMountedPath(path, floppyFileNames());
    bool insertedHere = false;
    if (path.isEmpty()) {
        // USB folders were found but none yielded a path, so a wrong floppy may occupy the virtual
        // drive. With no such folders the eject is skipped.
        if (usbMountsExist && !ejectWrongFloppy()) {
            printUserMessage(wrongPath, true, true, MSG_ERROR, 0);
            return RC_FAILURE;
        }
        KRT_LOG_INFO(QStringLiteral("Krt will mount the correct image available in TaskSettings."));
        path = mountAndFindMountedPath();
        // Remembers who inserted the floppy: one that was found already mounted is left in place
        // after the copy.
        insertedHere = true;
        if (path.isEmpty()) {
            printUserMessage(wrongPath, true, true, MSG_ERROR, 0);
            return RC_FAILURE;
        }
    }
    KRT_LOG_INFO(QStringLiteral("Floppy location = %1").arg(path));

    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    if (!QDir(SIGNATURE_FILES_DIR).mkpath(SIGNATURE_FILES_DIR)) {
        printUserMessage(QStringLiteral("The creation of the signature folder failed. Cannot continue with configure."),
                         true, true, MSG_ERROR, 0);
        return RC_FAILURE;
    }
    int result = RC_SUCCESS;
    if (copySignatureFiles(path)) {
        KRT_LOG_INFO(QStringLiteral("The contents of the floppy image have been copied from %1 to "
                                    "/opt/krt/signature_files")
                         .arg(path));
    } else {
        printUserMessage(QStringLiteral("The copy of signature files from [%1] failed. Signature verification will "
                                        "fail during configure.")
                             .arg(path),
                         true, true, MSG_ERROR, 0);
        // Recorded rather than returned, so that the dismount below still happens after a failed
        // copy.
        result = RC_FAILURE;
    }
    if (insertedHere) {
        if (disMountVirtualMediaFloppy() != RC_SUCCESS) {
            KRT_LOG_ERROR(QStringLiteral("Dismounting the Floppy failed."));
            // A failed dismount makes the run fail even when the copy succeeded.
            result = RC_FAILURE;
        } else {
            KRT_LOG_INFO(QStringLiteral("Floppy dismounted successfully"));
        }
    }
    return result;
}

// Returns the first non-empty source address among the tasks, so their order matters when several
// carry one. Tasks without properties or baseline settings are passed over, and an empty text
// means none was found.
QString CConfigureCommandExecutor::getFloppyUriPath()
{
    const QList<QSharedPointer<CHIntent>> tasks = mp_interface->getHIntentList(taskNamespace(), TASK_SETTINGS_TAG);
    for (const QSharedPointer<CHIntent>& task : tasks) {
        bool ok = false;
        // For a null task ok keeps its false value, so the test below skips it.
        const QSharedPointer<CHIntent> properties = task ? task->gh(PROPERTIES_TAG, ok) : QSharedPointer<CHIntent>();
        if (!ok || !properties)
            continue;
        const QSharedPointer<CHIntent> baseline = properties->gh(BASELINE_SETTINGS_TAG, ok);
        if (!ok || !baseline)
            continue;
        const QString uri = textOf(baseline, SOURCE_URI_TAG);
        if (!uri.isEmpty()) {
            KRT_LOG_INFO(QStringLiteral("Floppy URI found = [%1]").arg(maskedUri(uri)));
            return uri;
        }
    }
    KRT_LOG_ERROR(QStringLiteral("Floppy URI not found in TaskSettings."));
    return QString();
}

// Tests the text only, at its start and end and without regard to case. An address ending in
// ".IMG" passes, while one ending in ".img?x=1" does not, because the query comes last.
bool CConfigureCommandExecutor::isFloppyImageUrl(const QString& url)
{
    const bool web = url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
                     || url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    return web && url.endsWith(QStringLiteral(".img"), Qt::CaseInsensitive);
}

int CConfigureCommandExecutor::mountVirtualMediaFloppy()
{
    const QString uri = getFloppyUriPath();
    // A missing or unsuitable address fails at once, as trying again could not change it.
    if (uri.isEmpty() || !isFloppyImageUrl(uri))
        return RC_FAILURE;
    const QString shown = maskedUri(uri);
    CISOMounter mounter(*mp_adapter);
    int result = RC_FAILURE;
    for (int attempt = 1; attempt <= kInsertAttempts; ++attempt) {
        KRT_LOG_INFO(QStringLiteral("Floppy URI [%1] mount attempt %2 retry count %3\n")
                         .arg(shown)
                         .arg(attempt)
                         .arg(kInsertAttempts));
        QString unused;
        // The path argument is not used afterwards; mountAndFindMountedPath searches for the
        // mounted folder itself.
        result = mounter.mountISO(uri, unused, false, FLOPPY_MEDIA_TYPE);
        if (result == RC_SUCCESS) {
            KRT_LOG_INFO(QStringLiteral("Successfully mounted the floppy drive."));
            return RC_SUCCESS;
        }
        // A busy drive only gets its own log line; it is retried with the same wait and count as
        // other failures.
        if (result == RC_VIRTUAL_MEDIA_MAX_CONNECTIONS)
            KRT_LOG_INFO(QStringLiteral("Vsk Virtual Media is busy."));
        if (attempt < kInsertAttempts) {
            KRT_LOG_INFO(QStringLiteral("Mount attempt failed sleeping for %1 seconds before retry %2 out of total "
                                        "%3 retries.")
                             .arg(kInsertRetryWaitSeconds)
                             .arg(attempt + 1)
                             .arg(kInsertAttempts));
            CGlobal::sleep(kInsertRetryWaitSeconds * 1000);
        }
    }
    // Reached only after the last attempt, so the caller gets that attempt's code, not the first
    // one's.
    return result;
}

// An empty answer covers both a failed insertion and a mounted floppy on which the expected files
// were not found; stageRun treats the two alike.
QString CConfigureCommandExecutor::mountAndFindMountedPath()
{
    if (mountVirtualMediaFloppy() != RC_SUCCESS)
        return QString();
    QString path;
    CISOMounter::findFloppyMountedPath(path, floppyFileNames());
    return path;
}

int CConfigureCommandExecutor::disMountVirtualMediaFloppy()
{
    CISOMounter mounter(*mp_adapter);
    return mounter.disMount(false, FLOPPY_MEDIA_TYPE);
}

bool CConfigureCommandExecutor::copySignatureFiles(QString floppyPath)
{
    KRT_LOG_INFO(QStringLiteral("The Floppy image has been successfully mounted on [%1]").arg(floppyPath));
    // Comes before the copy so that files of an earlier floppy do not mix with the new ones.
    CGlobal::clearFolder(SIGNATURE_FILES_DIR);
    return CGlobal::copyFolder(floppyPath, QDir(SIGNATURE_FILES_DIR).absolutePath(), QStringList(), false, true, false,
                               QStringList(), 0);
}
