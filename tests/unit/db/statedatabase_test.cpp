/*
 * Runs CGlobal::setDatabase() on an engine folder inside a temporary directory and checks what it
 * leaves on disk, on stdout and in the log. Its result reads the other way round from most calls:
 * false is success and true is failure. SetUp() points the global engine folder at the temporary
 * directory, setDatabase() puts the version folder with krt.pdb below it and gives the file name
 * to the process-wide pool, and query() inspects the file through its own connection. TearDown()
 * resets the pool, which would otherwise carry a deleted file's name into the next test.
 */
#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "chintent.h"
#include "global.h"
#include "logcapture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class StateDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CGlobal::g_engineTmpDir = QDir(m_dir.path());
        // Only names are worked out here; setDatabase() has to create both. The canonical path
        // resolves symbolic links, which matters because the pool's file name is later compared
        // with m_file as plain text.
        m_folder = QDir(m_dir.path()).canonicalPath() + QStringLiteral("/2_3_6_0");
        m_file = m_folder + QStringLiteral("/krt.pdb");
    }
    // Runs before the members are destroyed, so the pool lets go of the file before m_dir deletes
    // it.
    void TearDown() override { CDBConnectionPool::getInstance()->reset(); }

    // Returns the first column of each row. A statement without result columns, such as an INSERT,
    // skips the loop and gives an empty list, so this also serves for writing.
    QStringList query(const QString& sql)
    {
        CDBConnection connection(m_file);
        EXPECT_TRUE(connection.initDB());
        CDBStatement* statement = connection.createStatement(sql);
        QStringList rows;
        bool ok = false;
        if (statement && statement->execute()) {
            while (statement->numColumns() > 0) {
                rows << statement->getText(0, ok);
                // execute() already stands on the first row, so the read comes before the move to
                // the next.
                if (!statement->nextRow()) {
                    break;
                }
            }
        }
        connection.deleteStatement(&statement);
        return rows;
    }

    static unsigned mode(const QString& path)
    {
        struct stat info
        {};
        // 01000 lies outside the 0777 mask, so a missing path can't be mistaken for any real mode.
        return stat(path.toUtf8().constData(), &info) == 0 ? (info.st_mode & 0777) : 01000;
    }

    QTemporaryDir m_dir;
    // As a member it exists before the test body calls setDatabase(), whose records it is asked
    // about.
    LogCapture m_log;
    QString m_folder;
    QString m_file;
};

TEST_F(StateDatabase, FreshEngineFolderGetsOwnerOnlyDatabaseWithTheRecordTables)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CGlobal::setDatabase());
    // A successful set-up prints nothing, so any stray message fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(mode(m_folder), 0700u);
    EXPECT_EQ(mode(m_file), 0600u);
    EXPECT_EQ(CDBConnectionPool::getInstance()->getFileName(), m_file);
    // sqlite_master holds indexes as well as tables: here the class table, its link table and
    // three indexes.
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE name LIKE 'CKRTVskDetails%' ORDER BY name"),
              (QStringList{"CKRTVskDetails", "CKRTVskDetails_index_ONE", "CKRTVskDetails_index_THREE",
                           "CKRTVskDetails_index_TWO", "CKRTVskDetails_polymorphic"}));
    // A column is named after the member, then _h_, then the kind, so member h_id becomes
    // h_id_h_LONGLONG. Sorting keeps the test independent of the order of the members.
    EXPECT_EQ(query("SELECT name FROM pragma_table_info('CKRTVskDetails') ORDER BY name"),
              (QStringList{"attachable_id_h_LONGLONG", "attachable_type_h_STRING", "created_at_h_STRING",
                           "h_id_h_LONGLONG", "passphrase_h_STRING", "password_h_STRING", "providertype_h_LONGLONG",
                           "update_at_h_STRING", "username_h_STRING", "vskname_h_STRING"}));
    EXPECT_EQ(query("PRAGMA journal_mode"), QStringList{"delete"});

    // The log lies in the engine folder itself, beside the version folder.
    QFile log(m_dir.filePath(QStringLiteral("database.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Database Log"));
}

TEST_F(StateDatabase, SecondStartWidensTheTableAndKeepsTheStoredRow)
{
    ASSERT_FALSE(CGlobal::setDatabase());
    query("INSERT INTO CKRTVskDetails (vskname_h_STRING, username_h_STRING) VALUES ('localvsk', 'admin')");
    // Loosens the mode on purpose, so that the 0700 found below can only come from the second
    // start.
    chmod(m_folder.toUtf8().constData(), 0755);

    // The next version of the record has one member more.
    CHIntent::getRegisteredClass(QStringLiteral("CKRTVskDetails"))->amm(QStringLiteral("realm"), QStringLiteral(""));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CGlobal::setDatabase());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(mode(m_folder), 0700u) << "an existing folder is restricted too";
    // The old row gets 0 in the new text column, not the member's default. Joining with || gives
    // NULL if any part is NULL, so the full text also shows that the column was filled.
    EXPECT_EQ(query("SELECT vskname_h_STRING || '|' || username_h_STRING || '|' || realm_h_STRING FROM CKRTVskDetails"),
              QStringList{"localvsk|admin|0"});
}

TEST_F(StateDatabase, FileInTheWayOfTheVersionFolderIsReportedAndNothingOpened)
{
    // A plain file under the folder's name makes creating that folder impossible.
    QFile blocker(m_folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    testing::internal::CaptureStdout();
    EXPECT_TRUE(CGlobal::setDatabase());
    const std::string printed = testing::internal::GetCapturedStdout();
    const QString message = QStringLiteral("Failed to the create the database version folder 2_3_6_0 in directory %1")
                                .arg(QDir(m_dir.path()).canonicalPath());
    EXPECT_EQ(printed, message.toStdString() + "\n");
    // The failure has to be noticed before the pool is given a file name, or later code would open
    // a database in a folder that isn't there.
    EXPECT_TRUE(CDBConnectionPool::getInstance()->getFileName().isEmpty());
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("database.log"))));

    EXPECT_TRUE(m_log.has("ERROR", message)) << m_log.records().toStdString();
}

TEST_F(StateDatabase, MissingEngineFolderIsRefusedRatherThanUsingTheRoot)
{
    const QString rootFolder = QStringLiteral("/2_3_6_0");
    const bool existedBefore = QFile::exists(rootFolder);
    // For a directory that doesn't exist, QDir::canonicalPath() returns an empty string. Appending
    // /2_3_6_0 to that would give a folder directly under the root, which this test rules out.
    CGlobal::g_engineTmpDir = QDir(m_dir.filePath(QStringLiteral("absent")));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CGlobal::setDatabase());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              QStringLiteral("Failed to the create the database version folder 2_3_6_0 in directory %1\n")
                  .arg(m_dir.filePath(QStringLiteral("absent")))
                  .toStdString());
    // Removes the folder only if it was not there before, so a directory that already existed on
    // the machine is left alone.
    if (!existedBefore && QFile::exists(rootFolder)) {
        ADD_FAILURE() << "the database was made under /";
        QDir(rootFolder).removeRecursively();
    }
}

} // namespace
