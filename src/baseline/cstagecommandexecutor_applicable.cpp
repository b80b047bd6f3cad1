// After the tool's stage run: the staging directory made to hold exactly the
// applicable packages, and whether the program's own package may be
// installed as a self-update.
#include "cstagecommandexecutor.h"

#include "baselineconstants.h"
#include "chintent.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"
#include "plainfilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Hidden and system entries are listed too, so a leftover of that kind is not missed. Removal uses
// this one filter for both of its lists, so an entry up for deletion is also visible to the list
// that spares it.
const QDir::Filters kEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden;

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QString memberText(const QSharedPointer<CHIntent>& component, const QString& member)
{
    // The success flag stays here, so callers see only text; a null component gives an empty one.
    bool ok = false;
    return component ? component->gs(member, ok) : QString();
}

// Two regular files of the same size and bytes.
bool sameFileContent(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    // Equal sizes are required first. That spares reading files that must differ, and it lets the
    // loop below watch the end of one file only.
    if (!QFileInfo(first).isFile() || !QFileInfo(second).isFile() || a.size() != b.size())
        return false;
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    // Reading 1 MiB at a time keeps memory use small for large packages. Two empty files count as
    // the same, since the loop then never runs.
    const qint64 chunk = 1 << 20;
    while (!a.atEnd()) {
        if (a.read(chunk) != b.read(chunk))
            return false;
    }
    return true;
}

// The name's configuration folder: ".rpm" (any case) removed, "_conf" added.
QString configFolderOf(const QString& fileName)
{
    // Escaping keeps the dot literal. Example: "tool-1.0.rpm" gives "tool-1.0_conf", while a name
    // ending in the scexe suffix keeps that suffix in front of "_conf".
    QString base = fileName;
    base.remove(
        QRegularExpression(QRegularExpression::escape(STAGE_RPM_SUFFIX), QRegularExpression::CaseInsensitiveOption));
    return base + STAGE_CONF_SUFFIX;
}

} // namespace

QString CStageCommandExecutor::keepPatternOf(const QString& fileName)
{
    // The ending is cut by length: a name without the scexe suffix loses as many characters as
    // ".rpm" has. Example: "tool-1.0.rpm" gives "tool-1.0*", which also matches "tool-1.0.compsig"
    // and "tool-1.0_conf".
    const bool scexe = fileName.endsWith(STAGE_SCEXE_SUFFIX, Qt::CaseInsensitive);
    return fileName.left(fileName.size() - (scexe ? STAGE_SCEXE_SUFFIX.size() : STAGE_RPM_SUFFIX.size()))
           + QLatin1Char('*');
}

// Works by difference: one listing finds what belongs to the applicable components, a second finds
// everything of a package kind, and what is only in the second is deleted. The component list
// itself is not changed.
bool CStageCommandExecutor::removeInApplicableComponents(QString stagingDirectory,
                                                         QList<QSharedPointer<CHIntent>>& components)
{
    QStringList patterns;
    for (const QSharedPointer<CHIntent>& component : components)
        patterns.append(keepPatternOf(memberText(component, COMPONENT_FILENAME_TAG)));
    const QDir staging(stagingDirectory);
    // Qt takes an empty pattern list as no name filter and would return every entry. The guard
    // turns "no applicable components" into "keep nothing", so all the candidates below are
    // deleted.
    const QStringList keep = patterns.isEmpty() ? QStringList() : staging.entryList(patterns, kEntries);
    // Only packages, signature files and configuration folders are candidates; other content of
    // the staging directory stays.
    const QStringList candidates = staging.entryList(
        {STAGE_RPM_PATTERN, STAGE_SCEXE_PATTERN, STAGE_COMPSIG_PATTERN, STAGE_CONF_PATTERN}, kEntries);

    // One failed deletion is remembered but does not stop the loop, so the remaining entries are
    // still tried.
    bool failed = false;
    for (const QString& name : candidates) {
        if (keep.contains(name, Qt::CaseInsensitive))
            continue;
        const QString path = staging.absoluteFilePath(name);
        if (!path.contains(STAGE_CONF_SUFFIX, Qt::CaseInsensitive)) {
            if (!CGlobal::deleteFile(path)) {
                KRT_LOG_INFO(QStringLiteral("Unable to delete component %1").arg(path));
                failed = true;
            }
        } else if (!CGlobal::removeFolder(path)) {
            KRT_LOG_INFO(QStringLiteral("Unable to delete folder %1").arg(path));
            failed = true;
        }
    }
    return failed;
}

bool CStageCommandExecutor::isBlockedPackage(const QString& fileName)
{
    // The list must match the whole name, whereas the patterns below may match anywhere in it
    // unless they carry their own anchors. Both ignore case.
    if (STAGE_BLOCKED_PACKAGES.contains(fileName, Qt::CaseInsensitive))
        return true;
    for (const QString& pattern : STAGE_EARLIER_VERSION_PATTERNS) {
        if (QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(fileName).hasMatch())
            return true;
    }
    return false;
}

bool CStageCommandExecutor::copyConfigFolder(const QString& source, const QString& target, const QString& name)
{
    return CGlobal::copyFolder(joined(source, name), joined(target, name), QStringList(), true, false, false,
                               QStringList(), 0);
}

// Only the package itself decides the result. A signature file or configuration folder that cannot
// be copied leaves a warning in the log, and the component still counts as staged.
bool CStageCommandExecutor::stageComponent(const QString& file, const QString& name, const QString& stagingDirectory,
                                           const QString& packageDirectory)
{
    KRT_LOG_INFO(QStringLiteral("\tCopying %1 from %2 to %3 ").arg(file, packageDirectory, stagingDirectory));
    const QString source = joined(packageDirectory, file);
    const QString target = joined(stagingDirectory, file);
    // Only a plain name stays inside the staging directory; a package staged
    // already (same bytes) counts as staged.
    const bool copied =
        isPlainFileName(file) && (CGlobal::copyFile(source, target, false) || sameFileContent(source, target));
    if (!copied) {
        if (!name.isEmpty()) {
            print(QStringLiteral("Staging failed %1 : %2").arg(file, name), MSG_ERROR);
        } else {
            print(QStringLiteral("Staging failed %1\n").arg(file), MSG_ERROR);
            KRT_LOG_ERROR(QStringLiteral("Staging failed %1\n").arg(file));
        }
        return false;
    }
    print(name.isEmpty() ? QStringLiteral("Staging %1").arg(file) : QStringLiteral("Staging %1 : %2").arg(file, name),
          MSG_INFO);
    KRT_LOG_INFO(QStringLiteral("successful\n"));

    if (copyCompsigFiles(packageDirectory, stagingDirectory, QStringList(file)))
        KRT_LOG_INFO(QStringLiteral("Compsig file is copied successfully"));
    else
        KRT_LOG_WARN(QStringLiteral("Copy of compsig file failed"));
    const QString folder = configFolderOf(file);
    // A package without a configuration folder is normal and passes without a warning.
    if (QFileInfo(joined(packageDirectory, folder)).isDir()) {
        if (copyConfigFolder(packageDirectory, stagingDirectory, folder))
            KRT_LOG_INFO(QStringLiteral("Copied config directory %1\n").arg(folder));
        else
            KRT_LOG_WARN(QStringLiteral("Unable to copy config directory %1\n").arg(folder));
    }
    return true;
}

bool CStageCommandExecutor::stageBundleFile(const QString& stagingDirectory, const QString& packageDirectory)
{
    // Sorting makes the choice repeatable when several files match: the first name wins, ignoring
    // case, so one beginning with "a" goes before one beginning with "B".
    const QStringList bundles =
        QDir(packageDirectory)
            .entryList(QStringList(ZKBXM_BUNDLE_XML_PATTERN), kEntries, QDir::Name | QDir::IgnoreCase);
    // value(0) gives an empty name for an empty list, where direct indexing would be out of range.
    const QString bundle = bundles.value(0);
    if (!bundle.isEmpty()
        && CGlobal::copyFile(joined(packageDirectory, bundle), joined(stagingDirectory, bundle), true)) {
        KRT_LOG_INFO(QStringLiteral("Successfully copied %1 file from swpackages to staging directory").arg(bundle));
        return true;
    }
    // No bundle file at all fails the same way as one that cannot be copied.
    KRT_LOG_ERROR(QStringLiteral("Could not copy the %1 file from swpackages to staging directory")
                      .arg(bundle.isEmpty() ? ZKBXM_BUNDLE_XML_PATTERN : bundle));
    return false;
}

// Room is checked before the first copy, so a shortage leaves the staging directory as it was.
// After that, the first component that fails ends the loop, but packages copied before it stay;
// nothing is rolled back here.
RetCode CStageCommandExecutor::copyApplicableComponents(QList<QSharedPointer<CHIntent>> components,
                                                        QString stagingDirectory, QString packageDirectory,
                                                        QString selfUpdateFile)
{
    // The self-update package is one of the components and goes like them.
    Q_UNUSED(selfUpdateFile);
    if (!checkFreeSpaceZkbxmComp(packageDirectory, components, stagingDirectory))
        return RC_FAILURE;
    bool failed = false;
    for (const QSharedPointer<CHIntent>& component : components) {
        const QString file = memberText(component, COMPONENT_FILENAME_TAG);
        // A blocked package is passed over and is no failure. If all are blocked, or the list is
        // empty, the result depends on the bundle file alone.
        if (isBlockedPackage(file)) {
            KRT_LOG_INFO(QStringLiteral("\tSkipping KRT component[%1] to block rewrite/downgrade ").arg(file));
            continue;
        }
        if (!stageComponent(file, memberText(component, COMPONENT_NAME_TAG), stagingDirectory, packageDirectory)) {
            failed = true;
            break;
        }
    }
    // The bundle file is tried even after a component failed, and its success does not clear that
    // failure.
    if (!stageBundleFile(stagingDirectory, packageDirectory))
        failed = true;
    return failed ? RC_FILE_COPY_ERROR : RC_SUCCESS;
}

bool CStageCommandExecutor::checkFreeSpaceZkbxmComp(QString source, QList<QSharedPointer<CHIntent>> components,
                                                    QString target)
{
    // Blocked packages are among these names too, because they are sorted out only later, in the
    // copy loop.
    QStringList names;
    for (const QSharedPointer<CHIntent>& component : components)
        names.append(memberText(component, COMPONENT_FILENAME_TAG));
    return checkFreeSpaceComp(source, names, target);
}

QString CStageCommandExecutor::programPackageVersion(const QString& lowerCaseName)
{
    // The search is case-sensitive, hence the lower-case name. Example: in
    // "krt-2.4.1-1.linux.x86_64.rpm" the version starts at index 4 and ".linux" at 11, so 7
    // characters are taken: "2.4.1-1". Without an end mark the rest of the name is returned,
    // without a start mark nothing.
    const int start = lowerCaseName.indexOf(STAGE_PROGRAM_VERSION_START);
    if (start < 0)
        return QString();
    const int from = start + STAGE_PROGRAM_VERSION_START.size();
    const int end = lowerCaseName.indexOf(STAGE_PROGRAM_VERSION_END, from);
    return end < 0 ? lowerCaseName.mid(from) : lowerCaseName.mid(from, end - from);
}

// The flag is only ever set to true here, so the caller must clear it before each call. It tells
// "not the program's package" from "the program's package, but refused", which both return false.
bool CStageCommandExecutor::isSelfUpdateAllowed(QString directory, QString fileName, bool& isProgramPackage)
{
    const QString path = QFileInfo(QDir(directory), fileName).absoluteFilePath();
    const QString lowerCase = fileName.toLower();
    if (!lowerCase.contains(STAGE_PROGRAM_PACKAGE_TAG))
        return false;
    isProgramPackage = true;
    const QString version = programPackageVersion(lowerCase);
    // A higher version is allowed at once. The same version needs a rewrite request for this very
    // file, and a lower one is refused.
    const bool allowed =
        isHigherVersion(version) || (CGlobal::isKRTSameVersion(version) && CGlobal::isKRTRewriteRequested(path));
    if (allowed)
        KRT_LOG_INFO(QStringLiteral("Available KRT component is %1").arg(lowerCase));
    return allowed;
}

bool CStageCommandExecutor::isHigherVersion(QString version)
{
    // Parts are compared as numbers, so 2.10.0 is higher than 2.3.6. A part that is absent or not
    // a number counts as 0.
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    // The release after the dash is cut off first, because "10-1" as a whole would not convert and
    // would give 0. Example: "2.3.10-1" yields 10 and is higher than 2.3.6, while "2.3.6-4" yields
    // 6 and is not.
    const int third = parts.value(2).section(QLatin1Char('-'), 0, 0).toInt();
    KRT_LOG_INFO(QStringLiteral("major = %1 minor=%2 submajor=%3 ").arg(major).arg(minor).arg(third));
    // The version to beat is 2.3.6, held in these literals and not read from elsewhere. An equal
    // version is not higher.
    const int ownMajor = 2;
    const int ownMinor = 3;
    const int ownThird = 6;
    return major > ownMajor || (major == ownMajor && minor > ownMinor)
           || (major == ownMajor && minor == ownMinor && third > ownThird);
}

// The first program package in the list decides, and later ones are not looked at. When there is
// none, the result is false and the caller's file name stays as it was.
bool CStageCommandExecutor::getSelfUpdateDetails(QList<QSharedPointer<CHIntent>> components, QString directory,
                                                 QString& selfUpdateFile)
{
    KRT_LOG_INFO(QStringLiteral("Entered getSelfUpdateDetails"));
    for (const QSharedPointer<CHIntent>& component : components) {
        const QString file = memberText(component, COMPONENT_FILENAME_TAG);
        if (file.isEmpty())
            continue;
        // Cleared for each component, since isSelfUpdateAllowed never sets it back.
        bool isProgramPackage = false;
        const bool allowed = isSelfUpdateAllowed(directory, file, isProgramPackage);
        if (isProgramPackage) {
            // The name is handed out even when the update is refused, so callers must go by the
            // return value and not by whether a name was filled in.
            selfUpdateFile = file;
            return allowed;
        }
    }
    return false;
}

bool CStageCommandExecutor::getCompNameAndVersion(QString path, QString& name, QString& version)
{
    Q_UNUSED(path);
    Q_UNUSED(name);
    Q_UNUSED(version);
    KRT_LOG_INFO(QStringLiteral("Entered getCompNameAndVersion"));
    return false;
}
