// Installation of one package: identification, the bundle or ".vmexe" run,
// the result and the clean-up.
#include "cinstall.h"

#include "ccomponentrun.h"
#include "cesxclioutputparser.h"
#include "cworkingdirectoryguard.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"
#include "queuedconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Not installed, or the outcome not established.
const int kNotInstalled = 86;
// The working result code before anything ran, and the parser's code for a
// bundle whose signer is not trusted.
const int kNoResult = 100;
// The package itself is level 1. A bundle or ".vmexe" found while unpacking level 3 is still
// accepted, but a plain archive found there would be a fourth level and ends the search.
const int kDeepestLevel = 3;
// A component ended by a signal reads as a shell reports it, never as one
// of the exit codes that mean success or a reboot.
const int kSignalResultBase = 128;
// The values of the audit event: system log and health log, and the
// destination handed to the system-log writer.
const int kAuditTargets = 3;
const int kAuditDestination = 1;

QString joined(const QStringList& words)
{
    return words.join(QLatin1Char(' '));
}

// This text goes to the log only. The run itself gets the program and the argument list
// separately, so the redirection shown here is never part of the arguments.
QString shownCommand(const QString& program, const QStringList& arguments, const QString& redirection)
{
    return joined(QStringList(program) + arguments) + QLatin1Char(' ') + redirection;
}

// Only the owner's execute bit: root runs the component and reads it through
// its override, nobody else can touch it.
void makeExecuteOnly(const QString& folder)
{
    const QDir dir(folder);
    // Hidden is needed for dot files, which entryList otherwise leaves out. Only the direct
    // entries of the folder are listed, so what lies inside a subfolder keeps its permissions.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        QFile::setPermissions(dir.filePath(entry), QFileDevice::ExeOwner);
}

// The status is the mapped one (-1 to 2), not the parser's code. The console text is joined
// outside the arg() calls, so a "%1" printed by esxcli stays as it is.
QString bundleLog(const QString& componentName, const QString& consoleText, int status)
{
    return LOG_ENTRY_TAG + QStringLiteral("\nComponent name : %1\n").arg(componentName) + consoleText
           + QStringLiteral("Return Code : %1").arg(status) + LOG_END_TAG;
}

} // namespace

// What a run hands back to installIdentified(). The initial values already describe a failure, so
// the runners can return early at any step: the caller then gets 86, UpdateFailed and, since 100
// is none of the mapped codes, status -1.
struct CInstall::Outcome
{
    int code = kNoResult;
    int result = kNotInstalled;
    QString messageId = UpdateFailed;
    QString consoleText;
    QString componentLog;
};

// The parser belongs to this object until the destructor deletes it. The class cannot be copied,
// so no second object ever holds the same pointer.
CInstall::CInstall() : parser(new CEsxcliOutputParser()) {}

CInstall::~CInstall()
{
    delete parser;
}

int CInstall::deployVMwareComponent(QString location, QString componentName, QStringList parameters, bool selfUpdate,
                                    QString& componentLog, QString& messageId, long long& processId)
{
    Q_UNUSED(selfUpdate);
    Q_UNUSED(processId);
    KRT_LOG_INFO(QStringLiteral("Deploying component %1 at location %2 with parameters %3")
                     .arg(componentName, location, joined(parameters)));
    // Copies, because a successful identification overwrites both with the file to install and its
    // folder. The original name and location are still needed for the log name and for removing
    // the package.
    QString name = componentName;
    QString folder = location;
    int result = kNotInstalled;
    bool unsafe = false;
    if (getOfflineBundleZip(name, folder, unsafe)) {
        result = installIdentified(componentName, parameters, name, folder, componentLog, messageId);
    } else {
        KRT_LOG_ERROR(
            QStringLiteral("Failed to get the bundle zip from the component %1 located at %2").arg(name, folder));
        // The package itself is at fault, not the installation.
        if (unsafe)
            messageId = UpdateInvalidFile;
    }
    // Runs on success and failure alike, and only after the installation, because the installed
    // file lies inside the folder removed here. The console log is in there too, so its text must
    // have been read by now.
    removePackage(location, componentName);
    return result;
}

int CInstall::installIdentified(const QString& componentName, const QStringList& parameters, const QString& name,
                                const QString& folder, QString& componentLog, QString& messageId)
{
    KRT_LOG_INFO(QStringLiteral("Component bundle identified is %1 at location %2").arg(name, folder));
    // The identified file decides how to install, not the package name: a package that is an
    // archive by name may have yielded a ".vmexe".
    const bool vmexe = name.trimmed().endsWith(VMEXE_EXTENSION, Qt::CaseInsensitive);
    const QString consoleLog = QDir(folder).filePath(consoleLogName(componentName));
    Outcome outcome;
    if (vmexe)
        runVmexe(name, folder, consoleLog, componentName, parameters, outcome);
    else
        installBundle(name, folder, consoleLog, parameters, outcome);

    // The audit event gets this mapped status while the caller gets outcome.result, and the two
    // can differ. A bundle with code 1 gives status 1 but result 0; a ".vmexe" ended by signal 9
    // gives status -1 but result 137.
    commonExitStatus status = -1;
    mapESXiReturnCode(outcome.code, status);
    componentLog = vmexe ? outcome.componentLog : bundleLog(componentName, outcome.consoleText, status);
    messageId = outcome.messageId;
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(componentLog, status, componentName, true, kAuditTargets, kAuditDestination);
    return outcome.result;
}

void CInstall::installBundle(const QString& bundle, const QString& folder, const QString& consoleLog,
                             const QStringList& parameters, Outcome& outcome)
{
    QStringList arguments = QStringList{ESXCLI_SOFTWARE, ESXCLI_VIB, ESXCLI_INSTALL} + parameters;
    // Both branches only log: without parameters the command simply has none, whereas runVmexe()
    // puts default options in their place.
    if (parameters.isEmpty())
        KRT_LOG_INFO(QStringLiteral("Setting the default sw component parameters %1").arg(joined(arguments)));
    else
        KRT_LOG_INFO(
            QStringLiteral("Appending passed parameters to defualt sw component parameters %1").arg(joined(arguments)));
    const QString bundlePath = QDir(folder).filePath(bundle);
    // The path is an argument of its own, so spaces in it need no quoting.
    arguments << ESXCLI_DEPOT_OPTION << bundlePath;
    KRT_LOG_INFO(QStringLiteral("Deploying component (%1) using command (%2)")
                     .arg(bundlePath, shownCommand(ESXCLI, arguments, SHOWN_OUTPUT_TO_FILE + ' ' + consoleLog)));
    // What esxcli printed decides; its exit status does not.
    int endingSignal = 0;
    CGlobal::executeProgram(ESXCLI, arguments, true, consoleLog, endingSignal,
                            [&](qint64 pid) { CComponentRun::started(pid, bundle); });
    // Pairs with the started() call in the callback, and is reached however the program ended.
    // Everything below works on the log file alone.
    CComponentRun::ended();

    QByteArray read;
    // Returning here leaves the outcome at its initial values, so an installation whose output
    // cannot be read counts as not established.
    if (!CGlobal::readRegularFile(consoleLog, read, CGlobal::TEXT_MODE)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to read from console log file : [%1]").arg(consoleLog));
        return;
    }
    const QString console = QString::fromLocal8Bit(read);
    // Kept before parsing, so that the component log shows what esxcli printed even when the
    // parser fails on it.
    outcome.consoleText = console;
    KRT_LOG_INFO(QStringLiteral("Console output is : [%1]").arg(console));
    // Without this, results of an earlier bundle would still count as valid and could be taken for
    // this one's.
    parser->clearResults();
    int code = kNoResult;
    QString id;
    if (parser->process(console, CEsxcliOutputParser::VIB_INSTALL_OUTPUT) != 0
        || parser->getDeployResults(code, id) != 0) {
        KRT_LOG_ERROR(QStringLiteral("Processing esxcli console output failed"));
        return;
    }
    outcome.code = code;
    outcome.messageId = id;
    // Only code 100 makes the caller see 86. Text that was not understood gives code 7 and so
    // returns 0; that outcome shows in the status, which becomes -1, and in the message id.
    outcome.result = code == kNoResult ? kNotInstalled : 0;
}

void CInstall::runVmexe(const QString& vmexe, const QString& folder, const QString& consoleLog,
                        const QString& componentName, const QStringList& parameters, Outcome& outcome)
{
    // Passed parameters replace the default options entirely; they are not added to them.
    QStringList arguments = parameters;
    if (parameters.isEmpty()) {
        arguments = QStringList{VMEXE_SILENT_OPTION, VMEXE_FORCE_OPTION};
        KRT_LOG_INFO(QStringLiteral("Setting the default hw component parameters %1").arg(joined(arguments)));
    } else {
        KRT_LOG_INFO(QStringLiteral("Setting the passed parameters %1").arg(joined(arguments)));
    }
    // True means failure. The new entry must be started before the component runs, because
    // getCompUpdateLog() returns what follows the last banner, which would otherwise belong to an
    // earlier installation.
    if (configureComponentLog(componentName)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to configure component log"));
        outcome.componentLog = getCompUpdateLog();
        return;
    }
    // The folder is absolute, as getOfflineBundleZip() returns it, so this path still holds after
    // the change of working directory below.
    const QString program = QDir(folder).filePath(vmexe);
    KRT_LOG_INFO(QStringLiteral("Deploying component (%1) using command (%2)")
                     .arg(vmexe, shownCommand(program, arguments, SHOWN_OUTPUT_DISCARDED)));
    int code = -1;
    int endingSignal = 0;
    {
        // The block keeps the guard alive for the run only; reading the result and writing the
        // console log come after it.
        CWorkingDirectoryGuard guard;
        if (!guard.enter(folder)) {
            KRT_LOG_ERROR(QStringLiteral("Unable to change to the component directory %1").arg(folder));
            outcome.componentLog = getCompUpdateLog();
            return;
        }
        code = CGlobal::executeProgram(program, arguments, true, QString(), endingSignal,
                                       [&](qint64 pid) { CComponentRun::started(pid, vmexe); });
        CComponentRun::ended();
    }
    // For a signal the returned code is replaced: signal 9 gives 137, which maps to status -1,
    // while a plain 1 would have read as a required reboot.
    if (endingSignal != 0) {
        code = kSignalResultBase + endingSignal;
        KRT_LOG_ERROR(QStringLiteral("The component %1 was ended by signal %2").arg(vmexe).arg(endingSignal));
    }
    outcome.code = code;
    parser->clearResults();
    parser->calculateMessageId(code, outcome.messageId);
    // The exit status is returned unmapped, so a caller sees 1 for a reboot and 2 for up to date,
    // unlike the 0 of a bundle.
    outcome.result = code;
    outcome.componentLog = getCompUpdateLog();
    // The console log only mirrors the extract; failing to write it changes nothing.
    CGlobal::writeFreshFile(consoleLog, outcome.componentLog.toUtf8());
}

bool CInstall::getOfflineBundleZip(QString& name, QString& folder)
{
    bool unsafe = false;
    return getOfflineBundleZip(name, folder, unsafe);
}

// Each pass unpacks one archive, looks for the ".vmexe", then for a bundle, and otherwise descends
// into the archive it found. The name and folder are written only just before returning true, so
// after a failure the caller can still log the original ones.
bool CInstall::getOfflineBundleZip(QString& name, QString& folder, bool& unsafe)
{
    unsafe = false;
    // Checked before the name is used in a path, since it decides which folder is created and
    // filled.
    if (!isPlainPackageName(name)) {
        KRT_LOG_ERROR(QStringLiteral("The component name [%1] does not name a file of its folder").arg(name));
        return false;
    }
    // Derived from the outer package once and looked for at every level, whatever the inner
    // archives are called.
    const QString vmexe = vmexeName(name);
    QString base = QDir(folder).absolutePath();
    QString archive = QDir(base).filePath(name);
    QString unpackName = unpackFolderName(name);
    for (int level = 1;; ++level) {
        const QString unpack = QDir(base).filePath(unpackName);
        if (!QDir(base).mkpath(unpackName)) {
            KRT_LOG_ERROR(
                QStringLiteral("Failed to create a sub directory %1 inside %2 directory %2").arg(unpackName, base));
            return false;
        }
        // A refusal at a deeper level sets the flag too, so the whole package is then reported as
        // UpdateInvalidFile.
        if (CGlobal::unzipComponent(archive, unpack, unsafe) != 0) {
            KRT_LOG_ERROR(QStringLiteral("Failed to unzip the component %1 to directory %2").arg(archive, unpack));
            return false;
        }
        if (QFileInfo(QDir(unpack).filePath(vmexe)).isFile()) {
            makeExecuteOnly(unpack);
            name = vmexe;
            folder = unpack;
            return true;
        }
        QString inner;
        if (CGlobal::getBundleZip(unpack, inner) != 0) {
            KRT_LOG_ERROR(QStringLiteral("Unable find bundle zip file at location[%1]").arg(unpack));
            return false;
        }
        if (validatesAsBundle(inner, unpack)) {
            name = inner;
            folder = unpack;
            return true;
        }
        archive = QDir(unpack).filePath(inner);
        KRT_LOG_INFO(QStringLiteral("Zip file [%1] is not a bundle zip file").arg(archive));
        // Tested after the bundle check, so a bundle inside the third archive is still found. The
        // message then reports 4 levels where 3 are expected.
        if (level == kDeepestLevel) {
            KRT_LOG_ERROR(QStringLiteral("Component %1 at location %2 has %3 number zip nesting levels, "
                                         "expected zip nesting level is %4")
                              .arg(name, folder)
                              .arg(level + 1)
                              .arg(kDeepestLevel));
            return false;
        }
        // The inner name comes from the archive's content and names the next folder, so it must
        // meet the same rule as the package name. A bundle that validated is not unpacked and
        // never gets here.
        if (!isPlainPackageName(inner)) {
            KRT_LOG_ERROR(QStringLiteral("The inner zip file [%1] cannot be unpacked in its own folder").arg(archive));
            return false;
        }
        // The next folder is created inside the current one. All levels thus lie under the first
        // unpack folder, and removePackage() clears them by removing that one.
        base = unpack;
        unpackName = unpackFolderName(inner);
    }
}

bool CInstall::validatesAsBundle(const QString& innerZip, const QString& unpackFolder) const
{
    const QString innerPath = QDir(unpackFolder).filePath(innerZip);
    const QString validationLog =
        QDir(unpackFolder).filePath(QString(innerZip).remove(ZIP_EXTENSION) + VALIDATION_LOG_SUFFIX);
    QStringList arguments = validateVIBCommand.split(QLatin1Char(' '));
    const QString program = arguments.takeFirst();
    // Added after the split at spaces, so a path containing spaces remains one argument.
    arguments << innerPath;
    KRT_LOG_INFO(QStringLiteral("Running command [%1] to validate the bundle file")
                     .arg(shownCommand(program, arguments, SHOWN_OUTPUT_TO_FILE + ' ' + validationLog)));
    // Here the exit status decides and the output is only kept in a file, the reverse of
    // installBundle().
    return CGlobal::executeProgram(program, arguments, true, validationLog) == 0;
}

void CInstall::removePackage(const QString& location, const QString& componentName)
{
    // A name that leads out of the folder was refused before anything was
    // unpacked: there is nothing of it to remove.
    if (!isPlainPackageName(componentName))
        return;
    if (!CGlobal::deleteFile(QDir(location).filePath(componentName)))
        KRT_LOG_ERROR(QStringLiteral("Failed to remove the file %1").arg(componentName));
    // Built with the same helper that named the folder when unpacking, so both must change
    // together. A failed removal is only logged and does not alter the installation's result.
    const QString unpack = location + QLatin1Char('/') + unpackFolderName(componentName);
    if (QDir(unpack).exists() && !CGlobal::removeFolder(unpack))
        KRT_LOG_ERROR(QStringLiteral("Failed to remove the folder %1").arg(unpack));
}
