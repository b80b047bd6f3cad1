/*
 * Gives the host tests their files inside a scratch folder, each name resolved through path.
 * script builds on put, and content answers a file it can't open with a marker text, so a
 * comparison fails readably.
 */
#include "host_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void ScratchTest::put(const QString& name, const QByteArray& bytes) const
{
    const QString file = path(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    out.write(bytes);
}

QByteArray ScratchTest::content(const QString& name) const
{
    QFile in(path(name));
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return in.readAll();
}

bool ScratchTest::exists(const QString& name) const
{
    // QFileInfo::exists follows links, so a dangling link is found only by the second check.
    return QFileInfo::exists(path(name)) || QFileInfo(path(name)).isSymLink();
}

QString ScratchTest::script(const QString& name, const QByteArray& body) const
{
    put(name, "#!/bin/sh\n" + body);
    QFile::setPermissions(path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path(name);
}
