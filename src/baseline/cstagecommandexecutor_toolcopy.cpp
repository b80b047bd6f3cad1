// The copy of the update-manager tool into the staging directory, with its
// signature files, the REST tool and the channel driver, the copy of
// component signature files, and what of the medium may be copied at all.
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString x64Of(const QString& folder)
{
    return joined(folder, ZKBXM_X64_DIR);
}

// A tool copy: one level, owner-execute added, on the staging budget.
bool copyToolLevel(const QString& source, const QString& target, const QStringList& names, bool recursive)
{
    return CGlobal::copyFolder(source, target, names, recursive, true, false, QStringList(), STAGE_TIME_BUDGET_MS);
}

// The separator is added before comparing so that /media/ab does not count as lying within
// /media/a. An empty path is not within a root that has a name.
bool within(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

// Where the entry leads: its canonical path, or for a link that leads
// nowhere, its target as written.
QString destinationOf(const QFileInfo& entry)
{
    // The canonical path is empty for an entry that does not exist. For anything but a link it is
    // returned like that, and within then rejects it.
    const QString canonical = entry.canonicalFilePath();
    if (!canonical.isEmpty() || !entry.isSymLink())
        return canonical;
    // The parent steps must be resolved before the comparison. A dead link in /m/a with the target
    // ../../x gives /m/a/../../x, which begins with /m/ but cleans to /x, outside /m.
    return QDir::cleanPath(QDir(entry.absolutePath()).absoluteFilePath(entry.symLinkTarget()));
}

// Walks depth first in name order and returns the path of the first entry that leads out of the
// medium, as it was reached and not where it leads. An empty string means that none does.
QString leavingBelow(const QString& folder, const QString& medium, QSet<QString>& visited)
{
    // Hidden entries are asked for explicitly, and the System flag makes QDir list dead links too;
    // without them such entries would go unchecked.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString destination = destinationOf(entry);
        // Tested before the visited check, so that each entry found is judged even if its folder
        // has been walked already.
        if (!within(destination, medium))
            return entry.filePath();
        if (!entry.isDir() || visited.contains(destination))
            continue;
        // Inserted before the descent: a link back to a folder that is still being walked then
        // ends at the check above and does not recurse forever.
        visited.insert(destination);
        const QString left = leavingBelow(entry.filePath(), medium, visited);
        if (!left.isEmpty())
            return left;
    }
    return QString();
}

} // namespace

// An empty result means that nothing leaves the medium. The folder itself is returned when it
// leads outside or does not exist, or when the medium cannot be resolved, so an unreadable medium
// counts as a violation.
QString CStageCommandExecutor::entryLeavingMedium(const QString& folder, const QString& medium)
{
    const QString root = QFileInfo(medium).canonicalFilePath();
    const QString start = destinationOf(QFileInfo(folder));
    if (root.isEmpty() || !within(start, root))
        return folder;
    QSet<QString> visited{start};
    return leavingBelow(folder, root, visited);
}

// Both lists have the same eight roles in the same order; the binary, drop-table, migration and
// service files have their own names in the debranded form, and the other four are shared.
QStringList CStageCommandExecutor::requiredToolFiles(bool debranded)
{
    if (debranded)
        return {GATHERLOGS_SCRIPT,        ZKONCFGNAME,
                ZKBXMBINARY_DEBRANDED,    ZKONCFGDLLNAME,
                ZKBXMDROPTABLE_DEBRANDED, ZKBXMMIGRATION_DEBRANDED,
                ZKBXM_SERVICE_DEBRANDED,  ZKBXMBUILDFILENAME};
    return {GATHERLOGS_SCRIPT, ZKONCFGNAME,    ZKBXMBINARY,   ZKONCFGDLLNAME,
            ZKBXMDROPTABLE,    ZKBXMMIGRATION, ZKBXM_SERVICE, ZKBXMBUILDFILENAME};
}

QStringList CStageCommandExecutor::restToolFiles(bool debranded)
{
    if (!debranded)
        return QStringList();
    return {ZKBXM_REST_LIBRARY, ZKBXM_REST_TOOL, STAGE_REST_TOOL_CONFIG, ZKBXM_REST_CONFIG};
}

QStringList CStageCommandExecutor::commonToolFiles()
{
    return STAGE_COMMON_TOOL_FILES;
}

// This list is for sizing. The REST tool, signature and driver files are copied as well but are
// not named in it.
QStringList CStageCommandExecutor::toolSpaceFiles(bool debranded)
{
    return requiredToolFiles(debranded) + commonToolFiles();
}

// Returns true when the free space cannot be read, as checkFreeSpaceComp does.
bool CStageCommandExecutor::checkFreeSpaceZkbxm(QString source, QStringList names, QString target)
{
    unsigned long long freeBytes = 0;
    if (!CGlobal::getFreeDiskSpace(target, freeBytes))
        return true;
    unsigned long long total = 0;
    CGlobal::getZKBXMFilesSize(source, names, total);
    // Files of 50 MB in total need 100 MB plus the reserve. The reserve is demanded even when the
    // sum is zero.
    const unsigned long long required = 2 * total + STAGE_TOOL_SPACE_RESERVE;
    if (freeBytes >= required)
        return true;
    KRT_LOG_INFO(QStringLiteral("Available disk space is less than required space to copy BXM\n"));
    return false;
}

// A failed copy of the tool itself returns RC_FAILURE without touching the request status, while a
// failed REST tool copy records the stage failure here and returns the result of that update.
RetCode CStageCommandExecutor::copyRequiredFiles(QString source, QString target, bool copyRestTool,
                                                 QStringList toolNames, QStringList restToolNames)
{
    print(QStringLiteral("Copying BXM files to %1...").arg(target), MSG_INFO);
    // The same names are looked for in the top folder and in its x64 folder. The second copy is
    // not tried once the first has failed.
    if (!copyToolLevel(source, target, toolNames, false)
        || !copyToolLevel(x64Of(source), x64Of(target), toolNames, false))
        return RC_FAILURE;
    KRT_LOG_INFO(QStringLiteral("Elapsed time = %1").arg(stagingElapsedMs()));

    // Whether they came is the verification's to judge.
    CGlobal::copyFolder(joined(joined(source, STAGE_ASSETS_DIR), STAGE_SIGNATURE_DIR), target,
                        STAGE_TOOL_SIGNATURE_FILES, false, false, false, QStringList(), 0);

    if (copyRestTool
        && !copyToolLevel(joined(x64Of(source), ZKBXM_REST_DIR), joined(x64Of(target), ZKBXM_REST_DIR), restToolNames,
                          true)) {
        KRT_LOG_ERROR(QStringLiteral("Copying vskrest files to staging directory failed"));
        return updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                   QStringLiteral("vskrest files could not be copied to staging directory; "
                                                  "Staging Failed"),
                                   RC_FILE_COPY_ERROR, false);
    }
    return RC_SUCCESS;
}

// The names are copied from the top folder only. As in copyRequiredFiles, RC_FAILURE comes back
// with no status recorded, and only a driver failure writes one.
RetCode CStageCommandExecutor::copyRemainingFiles(QString source, QString target, bool copyDriver, QStringList names)
{
    KRT_LOG_INFO(QStringLiteral("Copying remaining BXM files to %1\n").arg(target));
    if (!copyToolLevel(source, target, names, false))
        return RC_FAILURE;
    if (!copyDriver)
        return RC_SUCCESS;
    if (!copyToolLevel(joined(x64Of(source), STAGE_DLEX_DRIVER_DIR), joined(x64Of(target), STAGE_DLEX_DRIVER_DIR),
                       QStringList(), true)) {
        KRT_LOG_ERROR(QStringLiteral("Copying dlex driver files to staging directory failed"));
        return updateRequestStatus(REQUEST_STATE_STAGE_FAILED,
                                   QStringLiteral("dlex drivers could not be copied to staging directory; "
                                                  "Staging Failed"),
                                   RC_FILE_COPY_ERROR, false);
    }
    return RC_SUCCESS;
}

// Works on a copy because replace changes the string it is called on. A name without the package
// suffix comes back unchanged.
QString CStageCommandExecutor::compsigPatternOf(const QString& fileName)
{
    QString pattern = fileName;
    return pattern.replace(STAGE_RPM_SUFFIX, STAGE_COMPSIG_PATTERN);
}

bool CStageCommandExecutor::copyCompsigFiles(QString source, QString target, QStringList fileNames)
{
    QStringList patterns;
    for (const QString& name : fileNames)
        patterns.append(compsigPatternOf(name));
    // Having no signature files is a success, so this is checked before the copy.
    if (QDir(source).entryList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) {
        KRT_LOG_INFO(QStringLiteral("No components have compsig files"));
        return true;
    }
    return CGlobal::copyFolder(source, target, patterns, false, false, false, QStringList(), 0);
}
