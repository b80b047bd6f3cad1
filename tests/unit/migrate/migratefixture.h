#ifndef MIGRATEFIXTURE_H
#define MIGRATEFIXTURE_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "qtprint.h"

#include <gtest/gtest.h>

// Folders and files under one temporary directory.
class MigrateTest : public ::testing::Test
{
protected:
    void TearDown() override;

    QString path(QString const& relative) const;
    void makeFolder(QString const& relative);
    void writeFile(QString const& relative, QByteArray const& content);
    QByteArray readFile(QString const& relative) const;
    bool exists(QString const& relative) const;

    // SQL run on a connection of its own to the database file; rows of the
    // last statement with their columns joined by '|'.
    QStringList sql(QString const& file, QStringList const& statements);

    QTemporaryDir m_dir;
};

#endif // MIGRATEFIXTURE_H
