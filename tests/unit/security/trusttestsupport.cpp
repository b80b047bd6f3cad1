/*
 * File helpers shared by the tests: they build paths to fixtures, read, write and copy files, and
 * load the crypto library. Problems are reported as test failures at the place where they occur
 * instead of being returned to the caller.
 */
#include "trusttestsupport.h"

#include "cryptotestsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

QString trustFixture(const QString& relative)
{
    return QStringLiteral(KRT_SOURCE_DIR "/tests/fixtures/trust/") + relative;
}

QString signResourceSource(const QString& name)
{
    return QStringLiteral(KRT_SOURCE_DIR "/resources/sign/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // ASSERT macros need a void function, so this records a failure and goes on; the caller then
    // gets an empty array.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

void copyTree(const QString& source, const QString& target)
{
    QDir().mkpath(target);
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).path());
        // QFile::copy does not overwrite, so the target must not hold these files yet.
        ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    }
}

void flipByte(const QString& path, qint64 offset)
{
    QByteArray data = readAll(path);
    ASSERT_LT(offset, data.size());
    // XOR with a value other than zero always changes the byte: 0x00 becomes 0x5a, and a second
    // flip restores it.
    data[static_cast<int>(offset)] = static_cast<char>(data.at(static_cast<int>(offset)) ^ 0x5a);
    writeAll(path, data);
}

void ensureCryptoLoaded()
{
    // The static runs the load once; later calls only check its stored result.
    static const int loaded = loadSystemCryptoLibrary();
    ASSERT_EQ(loaded, 0);
}
