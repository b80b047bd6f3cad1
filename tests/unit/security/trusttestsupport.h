#ifndef TRUSTTESTSUPPORT_H
#define TRUSTTESTSUPPORT_H

#include <QByteArray>
#include <QString>

// Path below the committed trust fixtures (tests/fixtures/trust).
QString trustFixture(const QString& relative);
// Path of a file of the default compiled-in material (resources/sign).
QString signResourceSource(const QString& name);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);
// Copies a fixture tree (files and sub-folders) into target.
void copyTree(const QString& source, const QString& target);
// Flips the bits of one byte of a file.
void flipByte(const QString& path, qint64 offset);

// Binds the system crypto library once for the test process.
void ensureCryptoLoaded();

#ifdef KRT_FOREIGN_TRUST_MATERIAL
#define SKIP_WITHOUT_TEST_TRUST_MATERIAL() GTEST_SKIP() << "compiled-in trust material is not the test set"
#else
#define SKIP_WITHOUT_TEST_TRUST_MATERIAL() (void)0
#endif

#endif
