/*
 * Gives migration tests a scratch directory and direct SQL access to the database files in it.
 * Relative names are resolved against that directory, while sql() takes its file name as given, so
 * callers pass it the result of path(). The connection pool and the engine directory are global
 * and outlive a test, so both are put back after each one.
 */
#include "migratefixture.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void MigrateTest::TearDown()
{
    // TearDown() runs before m_dir is destroyed, so the pool is reset while its database file
    // still exists.
    CDBConnectionPool::getInstance()->reset();
    CGlobal::g_engineTmpDir = QDir();
}

QString MigrateTest::path(QString const& relative) const
{
    return QDir(m_dir.path()).absoluteFilePath(relative);
}

void MigrateTest::makeFolder(QString const& relative)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(relative)) << relative.toStdString();
}

void MigrateTest::writeFile(QString const& relative, QByteArray const& content)
{
    makeFolder(QFileInfo(relative).path());
    QFile file(path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    file.write(content);
}

QByteArray MigrateTest::readFile(QString const& relative) const
{
    QFile file(path(relative));
    // An unreadable file gives this marker, which a comparison can tell from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool MigrateTest::exists(QString const& relative) const
{
    return QFileInfo::exists(path(relative));
}

QStringList MigrateTest::sql(QString const& file, QStringList const& statements)
{
    CDBConnection connection(file);
    EXPECT_TRUE(connection.initDB()) << file.toStdString();
    QStringList rows;
    for (QString const& text : statements) {
        rows.clear();
        CDBStatement* statement = connection.createStatement(text);
        EXPECT_TRUE(statement && statement->execute()) << text.toStdString();
        // execute() already stands on the first row, so the columns are read before nextRow()
        // moves on. A statement without columns, such as an INSERT, adds no row.
        for (bool row = statement && statement->numColumns() > 0; row; row = statement->nextRow()) {
            QStringList columns;
            bool ok = false;
            for (int column = 0; column < statement->numColumns(); ++column)
                columns.append(statement->getText(column, ok));
            rows.append(columns.join(QLatin1Char('|')));
        }
        if (statement)
            connection.deleteStatement(&statement);
    }
    return rows;
}
