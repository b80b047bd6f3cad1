// Shared helpers of the host tests: a scratch folder and small file tools.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ScratchTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString root() const { return dir_.path(); }
    // Writes bytes to the file, making its folders.
    void put(const QString& name, const QByteArray& bytes = QByteArray()) const;
    QByteArray content(const QString& name) const;
    bool exists(const QString& name) const;
    // An executable shell script.
    QString script(const QString& name, const QByteArray& body) const;

private:
    QTemporaryDir dir_;
};
