/*
 * Empties the staging directory once a chain of checks has passed: the request status, then a
 * refusal from the component run, then whether the folder exists. The path is read only after the
 * first two checks, and reading it may also rewrite the stored setting, so a refused run leaves
 * that setting alone. Each outcome is told to the user through the base class.
 */
#include "cclearstagingdirectorycommandexecutor.h"

#include "causereport.h"
#include "ccomponentrun.h"
#include "constants.h"
#include "cstagingfolder.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>

// Default options leave both flags false, the strictest case in isCommandAllowed.
CClearStagingDirectoryCommandExecutor::CClearStagingDirectoryCommandExecutor(bool service, bool silence,
                                                                             CRISInterface& risInterface)
    : CClearStagingDirectoryCommandExecutor(service, silence, risInterface, Options())
{}

// The base keeps a pointer to the caller's interface, which must outlive this executor, while the
// methods here read and write the copy.
CClearStagingDirectoryCommandExecutor::CClearStagingDirectoryCommandExecutor(bool service, bool silence,
                                                                             CRISInterface& risInterface,
                                                                             const Options& options)
    : CCommandExecutor(service, silence, &risInterface)
    , m_ownInterface(risInterface)
    , m_internalUse(options.internalUse)
    , m_queuedMode(options.queuedMode)
{}

CClearStagingDirectoryCommandExecutor::~CClearStagingDirectoryCommandExecutor() = default;

bool CClearStagingDirectoryCommandExecutor::isCommandAllowed()
{
    const QString status = m_ownInterface.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG);
    const bool underWay =
        QStringList{REQUEST_STATE_STAGING, REQUEST_STATE_INSTALLING, REQUEST_STATE_INSTALLED_PENDING_REBOOT}.contains(
            status, Qt::CaseInsensitive);
    const bool staged = status.compare(REQUEST_STATE_STAGED, Qt::CaseInsensitive) == 0;
    // Work under way yields only to queued mode, and a finished stage also to internal use; other
    // states allow clearing. With internalUse alone, "staged" passes but "staging" is refused.
    const bool allowed = underWay ? m_queuedMode : staged ? (m_internalUse || m_queuedMode) : true;
    if (!allowed)
        printStep(QStringLiteral("Current deploy status is %1. Staging directory cannot be cleared in this state")
                      .arg(status),
                  MSG_INFO);
    return allowed;
}

int CClearStagingDirectoryCommandExecutor::execute()
{
    if (!isCommandAllowed())
        return 1;
    // An empty text means that nothing stands in the way; otherwise the text is the reason shown.
    const QString busy = CComponentRun::stagingRefusal();
    if (!busy.isEmpty()) {
        printStep(busy, MSG_ERROR);
        return 1;
    }
    const QString directory = currentStagingDirectory();
    // With no folder there is nothing to empty, so this counts as success although the step is
    // logged as an error.
    if (!QDir(directory).exists()) {
        printStep(QStringLiteral("Clear staging: Staging directory %1 does not exist").arg(directory), MSG_ERROR);
        return 0;
    }
    // The path comes from the namespace: only a folder of Krt's own is
    // emptied, through the descriptor its check was made on.
    QString reason;
    const CStagingFolder::Cleared cleared = CStagingFolder::clear(directory, reason);
    if (cleared != CStagingFolder::CLEARED) {
        printCause(CStagingFolder::causeTopic(), QStringLiteral("Failed to clear staging directory: %1").arg(reason));
        return 1;
    }
    // Must name the same topic as the failure branch, or a cause reported earlier would not be the
    // one cleared.
    CCauseReport::clear(CStagingFolder::causeTopic());
    printStep(QStringLiteral("Cleared Staging directory"), MSG_INFO);
    return 0;
}

// The root's "StagingDirectory", moved to the current default when it still
// names the older installation's folder.
QString CClearStagingDirectoryCommandExecutor::currentStagingDirectory()
{
    QString directory = m_ownInterface.getString(RIZERED_NS, STAGING_DIRECTORY_TAG);
    KRT_LOG_INFO(QStringLiteral("Clearing staging directory %1").arg(directory));
    const QString older = CGlobal::g_oldZKKRTDir.absoluteFilePath(STAGING_DIRECTORY_NAME);
    if (directory.compare(older, Qt::CaseInsensitive) != 0)
        return directory;
    KRT_LOG_INFO(QStringLiteral("Updating branded staging directory to debranded one"));
    directory = CGlobal::g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME);
    KRT_LOG_INFO(QStringLiteral("The new staging directory is: %1").arg(directory));
    // A failed write is only logged. This run goes on with the new path, and the next one finds
    // the older path again and retries.
    if (m_ownInterface.setString(RIZERED_NS, STAGING_DIRECTORY_TAG, directory) != RC_SUCCESS)
        KRT_LOG_INFO(QStringLiteral("Failed to update the new staging directory in RIS"));
    return directory;
}

void CClearStagingDirectoryCommandExecutor::printStep(const QString& message, MsgType type)
{
    printUserMessage(message, true, true, type, 0);
}
