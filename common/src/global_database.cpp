// Opening the state database for the process.
#include "global.h"

#include "cdbconnectionpool.h"
#include "chintent.h"
#include "constants.h"
#include "logger.h"
#include "logmacro.h"

#include <QDir>

#include <sys/stat.h>

namespace {
const QString DATABASE_LOG_FILE = QStringLiteral("database.log");
const QString DATABASE_LOG_TITLE = QStringLiteral("Database Log");
const QString MSG_VERSION_FOLDER_FAILED =
    QStringLiteral("Failed to the create the database version folder %1 in directory %2");
const QString MSG_VERSION_FOLDER_MODE =
    QStringLiteral("Failed to restrict the database version folder %1 to its owner");

// Without its base the folder would be made under "/".
bool makeVersionFolder(const QString& canonicalBase, const QString& folderName)
{
    // An already existing folder counts as made, because mkpath() succeeds on it, so a second
    // start passes here too.
    return !canonicalBase.isEmpty() && QDir(canonicalBase).mkpath(folderName);
}

// The folder holds the stored credentials and their key file: owner only.
void restrictToOwner(const QString& folder)
{
    // Mode 0700. A failure is only logged and the start goes on.
    if (chmod(folder.toUtf8().constData(), S_IRWXU) != 0)
        KRT_LOG_WARN(MSG_VERSION_FOLDER_MODE.arg(folder));
}
} // namespace

// Returns true on failure, after shutdown has been initiated, and false once the database is set
// up.
bool CGlobal::setDatabase()
{
    // A version such as "1.2" gives the folder "1_2".
    const QString folderName = QString(DATABASE_VERSION).replace(QLatin1Char('.'), QLatin1Char('_'));
    // canonicalPath() is empty when the folder does not exist. makeVersionFolder() turns that into
    // a failure, and the message then falls back to the absolute path.
    const QString canonicalBase = g_engineTmpDir.canonicalPath();
    if (!makeVersionFolder(canonicalBase, folderName)) {
        const QString base =
            canonicalBase.isEmpty() ? g_engineTmpDir.absolutePath() : QDir(canonicalBase).absolutePath();
        const QString message = MSG_VERSION_FOLDER_FAILED.arg(folderName, base);
        KRT_LOG_ERROR(message);
        printOnConsole(message, true);
        initiateShutDown();
        return true;
    }
    const QString folder = QDir(canonicalBase).absoluteFilePath(folderName);
    restrictToOwner(folder);
    // The pool is told the file name before initializeDataBase() runs, and the folder exists by
    // then.
    CDBConnectionPool::getInstance()->setFileName(QDir(folder).absoluteFilePath(DATABASE_FILE_NAME));
    CHIntent::initializeDataBase();
    if (gp_logger)
        gp_logger->registerLogFile(g_engineTmpDir.absoluteFilePath(DATABASE_LOG_FILE), DATABASE_LOG_TITLE);
    return false;
}
