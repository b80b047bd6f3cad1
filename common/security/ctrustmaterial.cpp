#include "ctrustmaterial.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The resources live in a static library: naming the sets here links them in.
static void ensureTrustResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(sign);
        Q_INIT_RESOURCE(rizered);
        return true;
    }();
    (void)loaded;
}

QString CTrustMaterial::resourcePath(const QString& name)
{
    return QStringLiteral(":/") + name;
}

bool CTrustMaterial::placeInDirectory(const QString& name, const QString& directory)
{
    ensureTrustResources();
    const QString target = QDir(directory).filePath(name);
    // A look-alike (file or link) goes first, so that a failed copy leaves nothing to use.
    QFile::remove(target);
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return false;
    if (!QFile::copy(resourcePath(name), target))
        return false;
    // The copy inherits the resource's read-only mode; later checks replace it again.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}
