// Result maps, the names derived from a package, and the firmware rpm
// entry-point query.
#include "cinstall.h"

#include "cpackagetool.h"
#include "logmacro.h"
#include "plainfilename.h"
#include "queuedconstants.h"

#include <QFile>

namespace {

// Half a minute, in milliseconds, as the wait limit for listing a package's files.
const int kRpmListWaitMs = 30000;

} // namespace

QString CInstall::mapReturnCode(eCompExitStatus code, commonExitStatus& status)
{
    switch (code) {
    case 0:
        status = 0;
        return UpdateSuccessOnly;
    case 1:
        status = 1;
        return UpdateRebootRequired;
    case 2:
        status = 2;
        return UpToDate;
    default:
        status = -1;
        return UpdateFailed;
    }
}

// The numbers differ from mapReturnCode(): here 2 means a reboot and becomes status 1, while an
// exit code of 1 is a failure.
QString CInstall::mapReturnCodeSWRPM(eCompExitStatusSwRpm code, commonExitStatus& status)
{
    switch (code) {
    case 0:
        status = 0;
        return UpdateSuccessOnly;
    case 2:
        status = 1;
        return UpdateRebootRequired;
    default:
        status = -1;
        return UpdateFailed;
    }
}

// Passes 0, 1 and 2 through and turns everything else into -1, for example 7 (output not
// understood), 100 (no result) and 137 (ended by signal 9).
void CInstall::mapESXiReturnCode(int code, commonExitStatus& status)
{
    status = code == 0 || code == 1 || code == 2 ? code : -1;
}

QString CInstall::getReturnCode(QSharedPointer<QProcess> process, commonExitStatus& status, bool rpm)
{
    // The status is not written on this path and keeps the caller's value. A crash is tested first
    // because the exit code means nothing after one.
    if (!process || process->exitStatus() == QProcess::CrashExit || process->exitCode() == -1)
        return UpdateFailed;
    int code = process->exitCode();
    if (!rpm)
        return mapReturnCode(code, status);
    // The flag file counts only after a successful exit: it turns 0 into 2, which the map below
    // reports as a required reboot. It is removed at once so that the next package does not
    // inherit it.
    if (code == 0 && QFile::exists(RPM_REBOOT_REQUIRED_FLAG)) {
        QFile::remove(RPM_REBOOT_REQUIRED_FLAG);
        code = 2;
    }
    return mapReturnCodeSWRPM(code, status);
}

bool CInstall::getFWRPMEntryPoint(QString packagePath, QString& entryKind, QString& entryPath)
{
    const QStringList arguments = {RPM_LIST_PACKAGE_FILES, packagePath};
    const CPackageTool::Result run = CPackageTool::run(arguments, CPackageTool::StandardOutput, kRpmListWaitMs);
    if (run.end != CPackageTool::End::Finished) {
        KRT_LOG_ERROR(
            QStringLiteral("Firmware RPM's zksetup determination has failed for the package %1").arg(packagePath));
        return true;
    }
    // The runner reports a program that did not end normally as -1.
    if (run.exitCode == -1) {
        KRT_LOG_ERROR(QStringLiteral("%1 failed ").arg(CPackageTool::commandText(arguments)));
        return true;
    }
    QString dotSetup;
    QString dotZksetup;
    QString zksetup;
    QString setup;
    // Each kind keeps the last matching line, should a package list several.
    for (const QString& line : QString::fromLocal8Bit(run.output).split(QLatin1Char('\n'))) {
        const QString file = line.trimmed();
        if (file.endsWith(RPM_ENTRY_DOT_SETUP))
            dotSetup = file;
        if (file.endsWith(RPM_ENTRY_DOT_ZKSETUP))
            dotZksetup = file;
        // One suffix can be the end of a longer one, so the longer ones are excluded; otherwise a
        // single file would be taken for several kinds.
        if (file.endsWith(RPM_ENTRY_ZKSETUP) && !file.endsWith(RPM_ENTRY_DOT_ZKSETUP))
            zksetup = file;
        if (file.endsWith(RPM_ENTRY_SETUP) && !file.endsWith(RPM_ENTRY_DOT_SETUP) && !file.endsWith(RPM_ENTRY_ZKSETUP))
            setup = file;
    }
    // The order is the preference: a package with both a setup and a zksetup file yields the setup
    // file. The pairs hold references, so they see the values collected above without copying
    // them.
    const std::pair<const QString&, const QString&> byPreference[] = {
        {RPM_ENTRY_SETUP, setup},
        {RPM_ENTRY_DOT_SETUP, dotSetup},
        {RPM_ENTRY_ZKSETUP, zksetup},
        {RPM_ENTRY_DOT_ZKSETUP, dotZksetup},
    };
    for (const auto& entry : byPreference) {
        if (!entry.second.isEmpty()) {
            entryKind = entry.first;
            entryPath = entry.second;
            return false;
        }
    }
    KRT_LOG_ERROR(QStringLiteral("Firmware RPM's entry point is missing in the package %1.").arg(packagePath));
    return true;
}

QString CInstall::unpackFolderName(const QString& packageName)
{
    // Removes every occurrence, not just one at the end, and is case-sensitive.
    return QString(packageName).remove(ZIP_EXTENSION);
}

QString CInstall::vmexeName(const QString& packageName)
{
    return QString(packageName).remove(ZIP_WORD) + VMEXE_WORD;
}

QString CInstall::consoleLogName(const QString& packageName)
{
    return QString(packageName).remove(ZIP_WORD) + LOG_WORD;
}

QString CInstall::componentLogFileName(const QString& packageName)
{
    // Cuts at the first occurrence and drops what follows, unlike the helpers above. A name
    // without the extension is kept whole.
    const int at = packageName.indexOf(ZIP_EXTENSION);
    return (at < 0 ? packageName : packageName.left(at)) + LOG_EXTENSION;
}

bool CInstall::isPlainPackageName(const QString& packageName)
{
    // Both checks are needed. With ".zip" as the extension, "...zip" is an ordinary file name, but
    // its unpack folder would be "..", and removing that would take the parent folder.
    return isPlainFileName(packageName) && isPlainFileName(unpackFolderName(packageName));
}
