#include "cstagingfolder.h"

#include "constants.h"
#include "global.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Folders of the host whose content is never emptied, nor anything inside.
const QStringList kSystemFolders = {QStringLiteral("bin"),  QStringLiteral("boot"), QStringLiteral("dev"),
                                    QStringLiteral("etc"),  QStringLiteral("proc"), QStringLiteral("sbin"),
                                    QStringLiteral("sys"),  QStringLiteral("usr")};

bool isSystemFolder(const QString& topLevel)
{
    return kSystemFolders.contains(topLevel) || topLevel.startsWith(QLatin1String("lib"));
}

// Whether FOLDER is PATH or holds it.
bool holds(const QString& folder, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return clean == folder || clean.startsWith(folder + QLatin1Char('/'));
}

bool createFolder(const QString& path, QString& reason)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent) || ::mkdir(QFile::encodeName(path).constData(), 0700) != 0
        || ::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        reason = QStringLiteral("the folder %1 cannot be created").arg(path);
        return false;
    }
    return true;
}

}  // namespace

bool CStagingFolder::checkFolder(const QString& given, bool create, QString& reason)
{
    if (given.isEmpty() || !QDir::isAbsolutePath(given)) {
        reason = QStringLiteral("the staging directory \"%1\" is no absolute path").arg(given);
        return false;
    }
    // "link/" would name the link's target.
    const QString path = QDir::cleanPath(given);
    QFileInfo info(path);
    if (info.isSymLink()) {
        reason = QStringLiteral("the staging directory %1 is a symbolic link").arg(path);
        return false;
    }
    if (!info.exists()) {
        if (!create) {
            reason = QStringLiteral("the staging directory %1 does not exist").arg(path);
            return false;
        }
        if (!createFolder(path, reason))
            return false;
        info = QFileInfo(path);
    }
    if (!info.isDir() || info.isSymLink()) {
        reason = QStringLiteral("the staging directory %1 is no directory").arg(path);
        return false;
    }
    if (info.ownerId() != 0) {
        reason = QStringLiteral("the staging directory %1 is not owned by root").arg(path);
        return false;
    }
    return true;
}

bool CStagingFolder::checkClearable(const QString& path, QString& reason)
{
    if (!checkFolder(path, false, reason))
        return false;
    const QString canonical = QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
    if (canonical.isEmpty() || refusedForClearing(canonical, keptFolders())) {
        reason = QStringLiteral("the staging directory %1 holds system or Krt folders").arg(path);
        return false;
    }
    return true;
}

bool CStagingFolder::refusedForClearing(const QString& canonicalPath, const QStringList& kept)
{
    if (!QDir::isAbsolutePath(canonicalPath))
        return true;
    const QString clean = QDir::cleanPath(canonicalPath);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() <= 1 || isSystemFolder(parts.first()))
        return true;
    for (const QString& folder : kept) {
        if (!folder.isEmpty() && holds(clean, folder))
            return true;
    }
    return false;
}

QStringList CStagingFolder::keptFolders()
{
    QStringList kept;
    const QStringList folders = {CGlobal::g_engineTmpDir.absolutePath(), KRT_INSTALL_PATH,
                                 KRT_LOCAL_FOLDER};
    for (const QString& folder : folders) {
        kept.append(QDir::cleanPath(folder));
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            kept.append(canonical);
    }
    return kept;
}
