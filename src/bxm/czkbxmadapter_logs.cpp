// Log gathering: the tool's or the program's log-gathering script, the
// archive its output names, the archive's prefixed name and the log archive
// folder, which keeps the newest six.
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "constants.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

// 300000 ms are five minutes.
const int kGatherlogsTimeoutMs = 300000;
const int kKeptArchives = 6;

QString scriptIn(const QString& directory)
{
    return directory + QLatin1Char('/') + GATHERLOGS_SCRIPT;
}

// One choice of script together with its folders: where it runs, where its archive is looked for
// and where the archive is taken from when it goes to the archive folder. chooseScript fills all
// four members at once.
struct ScriptRun
{
    QString script;
    QString workDirectory;
    QString archiveDirectory;
    QString moveSource;
};

// The tool's script wins only if it exists and is preferred; otherwise the program's own script is
// used. With preferToolScript false and no program script the answer is false even if the tool's
// script exists. run is filled only when true is returned.
bool chooseScript(bool preferToolScript, const QString& toolDirectory, ScriptRun& run)
{
    const QString programDirectory = QCoreApplication::applicationDirPath();
    const QString toolScript = scriptIn(toolDirectory);
    const QString programScript = scriptIn(programDirectory);
    const bool toolScriptExists = QFile::exists(toolScript);
    const bool programScriptExists = QFile::exists(programScript);
    KRT_LOG_INFO(QStringLiteral("file exists %1\n").arg(toolScriptExists ? 1 : 0));
    KRT_LOG_INFO(QStringLiteral("app file exists %1").arg(programScriptExists ? 1 : 0));
    if (toolScriptExists && preferToolScript) {
        // The values follow the order of the members in ScriptRun, so reordering those would
        // silently swap the folders. The work directory is made absolute here, while the other two
        // keep the form the caller gave.
        run = {toolScript, QDir(toolDirectory).absolutePath(), toolDirectory, toolDirectory};
        return true;
    }
    if (programScriptExists) {
        run = {programScript, programDirectory, programDirectory, programDirectory};
        return true;
    }
    KRT_LOG_WARN(QStringLiteral("Unable to collect logs ; gatherlogs file doesn't exist \n"));
    return false;
}

QString debugLogDirectory(const QString& toolDirectory)
{
    // canonicalPath() is empty when the folder does not exist, and the tool's folder is used in
    // that case.
    const QString work = CGlobal::g_tmpDir.canonicalPath();
    QString directory = work + QLatin1Char('/') + GATHERLOGS_DEBUGLOG_SUBDIR;
    if (work.isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("TEMP path is empty passing %1 as debuglogdir to gatherlog").arg(toolDirectory));
        directory = toolDirectory + QLatin1Char('/') + GATHERLOGS_DEBUGLOG_SUBDIR;
    }
    KRT_LOG_INFO(QStringLiteral("Path for bxm debug log directory: %1").arg(directory));
    return directory;
}

QStringList scriptArguments(bool withProgramLogs, bool withDebugLogDirectory, const QString& toolDirectory)
{
    QStringList arguments;
    // The option and its folder are two separate arguments and have to stay next to each other.
    if (withDebugLogDirectory)
        arguments << GATHERLOGS_ARG_DEBUGLOGDIR << debugLogDirectory(toolDirectory);
    if (withProgramLogs)
        arguments << GATHERLOGS_ARG_KRTLOGS;
    return arguments;
}

// The newest archives stay, by modification time.
void pruneArchives(const QString& folder)
{
    // QDir::Time sorts the newest first, so takeLast() yields the oldest. With eight archives the
    // two oldest go. The list shrinks even if a file cannot be removed, so the loop ends in any
    // case.
    QStringList archives =
        QDir(folder).entryList({GATHERLOGS_KEPT_ZIP_PATTERN, GATHERLOGS_KEPT_TARGZ_PATTERN}, QDir::Files, QDir::Time);
    while (archives.size() > kKeptArchives)
        QFile::remove(folder + QLatin1Char('/') + archives.takeLast());
}

// The pattern begins with the prefix, which leaves archives of other prefixes in the source folder
// out of the copy.
void moveIntoArchiveFolder(const QString& prefix, const QString& source)
{
    const QString folder = CGlobal::g_engineTmpDir.absoluteFilePath(GATHERLOGS_ARCHIVE_DIR);
    if (CGlobal::copyFolder(source, folder, QStringList(prefix + GATHERLOGS_MOVE_PATTERN), false, false, true,
                            QStringList(), 0))
        KRT_LOG_INFO(QStringLiteral("Gatherlogs copied to %1 directory successfully\n").arg(folder));
    else
        KRT_LOG_ERROR(QStringLiteral("Gatherlogs copy failed\n"));
    // Pruning also runs after a failed copy, so the folder's limit does not depend on this run's
    // success.
    pruneArchives(folder);
}

} // namespace

// Returns the first capture of the first match, or an empty string when nothing matches or the
// name could lead out of the archive folder. gatherLogs treats an empty name as a failed run.
QString CZKBXMAdapter::archiveNameInOutput(const QString& output)
{
    // The dot stops at a line break: a later line that mentions "zip" cannot
    // stretch the name.
    static const QRegularExpression pattern(GATHERLOGS_ARCHIVE_REGEX);
    const QString name = pattern.match(output).captured(1);
    // The name becomes part of the rename and move paths.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return QString();
    return name;
}

// Runs the chosen script, finds the archive's name in its output and renames the archive.
// archivePath is set only on the way to returning true; without a script, after a failed run or
// without a usable name it keeps the caller's value.
bool CZKBXMAdapter::gatherLogs(QString prefix, bool preferToolScript, bool moveToArchiveDirectory,
                               QString toolDirectory, QString& archivePath, bool withProgramLogs,
                               bool withDebugLogDirectory)
{
    ScriptRun run;
    if (!chooseScript(preferToolScript, toolDirectory, run))
        return false;
    const QStringList arguments = scriptArguments(withProgramLogs, withDebugLogDirectory, toolDirectory);
    KRT_LOG_INFO(
        QStringLiteral("In gatherlogs(); programName=%1 argList=%2").arg(run.script, arguments.join(QLatin1Char(' '))));
    QByteArray output;
    // The script's exit code says nothing about the archive.
    if (!CGlobal::runProcess(run.workDirectory, run.script, arguments, output, kGatherlogsTimeoutMs)) {
        KRT_LOG_WARN(QStringLiteral("Error while running gatherlogs process"));
        return false;
    }
    const QString name = archiveNameInOutput(QString::fromUtf8(output));
    if (name.isEmpty()) {
        KRT_LOG_WARN(QStringLiteral("Error while locating logs file \n"));
        return false;
    }

    const QDir archiveDirectory(run.archiveDirectory);
    // The prefix node and the name logs.zip give node_logs.zip, the form that the prefix pattern
    // in moveIntoArchiveFolder is meant to find.
    const QString prefixed = QStringLiteral("%1_%2").arg(prefix, name);
    // Over an archive of an earlier run of the same name, which must not be
    // taken for this one. A failed rename leaves the path naming nothing or
    // that older archive, so it goes; the caller finds out.
    const QByteArray target = QFile::encodeName(archiveDirectory.filePath(prefixed));
    // The system call replaces an existing target, whereas QFile::rename() refuses to.
    if (::rename(QFile::encodeName(archiveDirectory.filePath(name)).constData(), target.constData()) != 0) {
        KRT_LOG_WARN(QStringLiteral("Unable to name the logs file %1").arg(archiveDirectory.filePath(prefixed)));
        ::unlink(target.constData());
    }
    // This is the path in the script's folder, and the step into the archive folder below does not
    // change it.
    archivePath = archiveDirectory.absolutePath() + QLatin1Char('/') + prefixed;
    KRT_LOG_INFO(QStringLiteral("Logs file name: %1").arg(archivePath));
    if (moveToArchiveDirectory)
        moveIntoArchiveFolder(prefix, run.moveSource);
    return true;
}

// Hands both functions over by address, so a change to the signature of gatherLogs or
// isBXMDebranded has to be matched in setLogGathering.
void CZKBXMAdapter::installLogGathering()
{
    CRISInterface::setLogGathering(&CZKBXMAdapter::gatherLogs, &CZKBXMAdapter::isBXMDebranded);
}
