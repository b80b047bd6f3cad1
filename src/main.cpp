// krt: the background service (krt /svc) or one on-demand command
// (krt -<word> ...). Start-up sets up the process-wide state in a fixed
// order, applies its refusals and hands over to the application object; the
// outcome becomes the exit code.
#include "ccommand.h"
#include "cmigrationsequence.h"
#include "constants.h"
#include "crizeredapplication.h"
#include "global.h"
#include "logmacro.h"

#include <QFile>

#include <exception>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const int EXIT_REFUSED = 1;
// The first argument's own switches, the settings name of the on-demand mode,
// the offline-environment variable and the installer's marker in /tmp.
const QString SWITCH_WAIT_FOR_UPGRADE = QStringLiteral("/waitforupgrade");
const QString SWITCH_MIGRATE_DB = QStringLiteral("-migratedb");
const QString SETTINGS_NAME_ON_DEMAND = QStringLiteral("krt");
const char* const OFFLINE_ENVIRONMENT_VARIABLE = "KESTREL";
const QString INSTALLER_LOCK_FILE = QStringLiteral("installer.lock");

bool holds(const QString& argument, const QString& word)
{
    return argument.contains(word, Qt::CaseInsensitive);
}

// Only the value 1 counts; "01" reads as 1.
bool offlineEnvironment()
{
    bool ok = false;
    const int value = QString::fromLocal8Bit(qgetenv(OFFLINE_ENVIRONMENT_VARIABLE)).toInt(&ok, 10);
    return ok && value == 1;
}

void printAndLogError(const QString& text)
{
    KRT_LOG_ERROR(text);
    CGlobal::printOnConsole(text, true);
}

bool installerLockBlocks(const QString& argument)
{
    if (holds(argument, SWITCH_INSTALLER) || holds(argument, SWITCH_MIGRATE_DB))
        return false;
    QString tmp;
    CGlobal::getTempPath(tmp);
    const QString marker = tmp + QLatin1Char('/') + INSTALLER_LOCK_FILE;
    struct stat info;
    if (::lstat(QFile::encodeName(marker).constData(), &info) != 0)
        return false;
    // /tmp is anyone's: only the installer's own marker, a file of the
    // installing user's, holds the commands back.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        KRT_LOG_WARN(QStringLiteral("Ignoring %1: not a file of the installer's").arg(marker));
        return false;
    }
    KRT_LOG_INFO(QStringLiteral("KRT installation is in progress, please retry the command later\n"));
    CGlobal::printOnConsole(QStringLiteral("KRT installation is in progress, please retry the command later."), true);
    return true;
}

// The exit code of the on-demand command; what escapes it is reported here.
int onDemandExitCode(CRIZEREDApplication& application)
{
    try {
        const int result = application.executeOnDemandMode();
        return result == RC_SUCCESS || result == RC_COMMAND_SUCCESS ? 0 : EXIT_REFUSED;
    } catch (const std::exception& error) {
        KRT_LOG_ERROR(QStringLiteral("Application error: %1\n").arg(QString::fromUtf8(error.what())));
        CGlobal::printOnConsole(QString::fromUtf8(error.what()), true);
    } catch (...) {
        KRT_LOG_INFO(QStringLiteral("Unknown application error\n"));
        CGlobal::printOnConsole(QStringLiteral("Unknown application error"), true);
    }
    return EXIT_REFUSED;
}

// Builds the application and runs the chosen mode: the process's exit code.
int runApplication(int& argc, char** argv, const QString& argument, bool service)
{
    std::unique_ptr<CRIZEREDApplication> application;
    int result = EXIT_REFUSED;
    try {
        application = std::make_unique<CRIZEREDApplication>(argc, argv, offlineEnvironment(), true);
        KRT_LOG_INFO(QStringLiteral("Arguments=%1").arg(CCommand::maskCommandLine(argument)));
        if (holds(argument, SWITCH_MIGRATE_DB)) {
            CMigrationSequence migration;
            if (migration.migrateDB() == 1)
                KRT_LOG_ERROR(QStringLiteral("Error While migrating database"));
            // Its success shows only in the log.
            result = EXIT_REFUSED;
        } else {
            CGlobal::setDatabase();
            if (service) {
                const int ended = application->startOnLinuxAsService();
                result = ended == CRIZEREDApplication::SERVICE_ALREADY_RUNNING ? EXIT_REFUSED : 0;
            } else {
                result = onDemandExitCode(*application);
            }
        }
    } catch (const std::runtime_error& error) {
        application.reset();
        KRT_LOG_ERROR(QStringLiteral("Caught runtime error: %1").arg(QString::fromUtf8(error.what())));
        // A command that ends here still says why.
        if (!service)
            CGlobal::printOnConsole(QString::fromUtf8(error.what()), true);
        return EXIT_REFUSED;
    }
    application.reset();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // No logger exists yet: the refusal is only printed.
    if (!CRIZEREDApplication::isSystemIsVsk5()) {
        CGlobal::printOnConsole(QStringLiteral("KRT is not supported on pre-Lyn10(Lyn9/Lyn8) systems."), true);
        return EXIT_REFUSED;
    }
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool service = holds(argument, SWITCH_SERVICE);
    CGlobal::isAuto = service;
    CGlobal::setAppSettings(service ? SETTINGS_NAME_SERVICE : SETTINGS_NAME_ON_DEMAND);
    // Every later step logs; without a log the run cannot be followed.
    if (CGlobal::gp_logger == nullptr || CGlobal::g_gLogFilepath.isEmpty()) {
        CGlobal::printOnConsole(QStringLiteral("KRT cannot run without its log file; ending."), true);
        return EXIT_REFUSED;
    }
    if (CGlobal::setupCryptoLibraryFunctions() == 1) {
        printAndLogError(QStringLiteral("Error While loading OpenSSL library"));
        return EXIT_REFUSED;
    }
    if (holds(argument, SWITCH_WAIT_FOR_UPGRADE))
        return EXIT_REFUSED;
    if (!service && installerLockBlocks(argument))
        return EXIT_REFUSED;

    const int result = runApplication(argc, argv, argument, service);
    CGlobal::cleanUp();
    return result;
}
