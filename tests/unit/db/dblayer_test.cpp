/*
 * Exercises the SQLite wrapper classes against real files: opening and file mode, binding and
 * reading columns, printed status messages, waiting on locks, pooling and backup. The fixture
 * gives each test a temporary directory of its own, so no database is shared between tests. Its
 * two helpers take a statement from creation to deletion; a test that has to look at status or
 * columns holds the statement itself. The two lock tests keep an exclusive transaction on one
 * connection and end it from a second thread while the main thread waits on another connection.
 * Printed text is compared literally, so rewording a message breaks tests here.
 */
#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

// GoogleTest builds a new fixture object for each test, so m_dir is a new directory each time. The
// connections are locals of the test bodies and are gone before the directory is removed.
class DbLayer : public ::testing::Test
{
protected:
    // Builds the name only and creates nothing, which lets a test ask for a path whose parent
    // directories don't exist.
    QString path(const char* name) const { return m_dir.path() + QLatin1Char('/') + QLatin1String(name); }

    // Runs SQL that returns no rows; fails the test otherwise.
    static void exec(CDBConnection& connection, const QString& sql)
    {
        CDBStatement* statement = connection.createStatement(sql);
        // A failed ASSERT returns from this helper alone; the calling test carries on. It also
        // needs the helper to return void.
        ASSERT_NE(statement, nullptr);
        EXPECT_TRUE(statement->execute()) << sql.toStdString();
        connection.deleteStatement(&statement);
    }

    // Returns the first column of the first row. Failures come back as marker texts instead of
    // ending the test, so the caller's comparison fails and shows which step went wrong, and a row
    // holding empty text stays distinct from no row.
    static QString queryText(CDBConnection& connection, const QString& sql)
    {
        CDBStatement* statement = connection.createStatement(sql);
        if (!statement) {
            return QStringLiteral("<no statement>");
        }
        bool ok = false;
        QString text;
        if (statement->execute()) {
            // execute() already stands on the first row, so no nextRow() comes before the read.
            // The text is held in a QString and so outlives the statement deleted below.
            text = statement->getText(0, ok);
        }
        connection.deleteStatement(&statement);
        return ok ? text : QStringLiteral("<no row>");
    }

    QTemporaryDir m_dir;
};

TEST_F(DbLayer, OpenCreatesFileOwnerOnly)
{
    CDBConnection connection(path("a.pdb"));
    ASSERT_TRUE(connection.initDB());
    EXPECT_TRUE(connection.isIntialized());
    EXPECT_FALSE(connection.initDB()) << "an open connection refuses a second open";
    // The struct keyword is needed because stat also names the function called below.
    struct stat info
    {};
    ASSERT_EQ(stat(path("a.pdb").toUtf8().constData(), &info), 0);
    // The mask drops the file type bits. SQLite by itself creates files with 0644 less the umask,
    // so under the common umask 022 the exact 0600 shows that the wrapper narrows the mode.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DbLayer, OpenFailurePrintsCodeAndKeepsIt)
{
    // SQLite creates a missing file but not missing directories, so the open fails with
    // SQLITE_CANTOPEN, which is code 14.
    CDBConnection connection(path("missing/dir/a.pdb"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(connection.initDB());
    std::string printed = testing::internal::GetCapturedStdout();
    // rfind() with position 0 can match only at the start, so this is a prefix test; the text
    // after the code is left open.
    EXPECT_EQ(printed.rfind("ERROR 14 :: ", 0), 0u) << printed;
    // isIntialized() is true after a failed open as well, so only the result of initDB() tells
    // whether the database can be used.
    EXPECT_TRUE(connection.isIntialized());
}

TEST_F(DbLayer, NamedBindsAndColumnAccess)
{
    CDBConnection connection(path("a.pdb"));
    ASSERT_TRUE(connection.initDB());
    exec(connection, QStringLiteral("CREATE TABLE t (name TEXT, size INTEGER, big INTEGER, ratio DOUBLE, raw BLOB)"));

    CDBStatement* insert =
        connection.createStatement(QStringLiteral("INSERT INTO t VALUES (:name, :size, :big, :ratio, :raw)"));
    ASSERT_NE(insert, nullptr);
    // Parameter indexes start at 1 and 0 means not found. The five names are numbered in the order
    // they appear, so :name is 1 and :raw is 5.
    EXPECT_EQ(insert->bindParameterIndex(QStringLiteral("name")), 0) << "the prefix belongs to the name";
    const int nameIndex = insert->bindParameterIndex(QStringLiteral(":name"));
    const int rawIndex = insert->bindParameterIndex(QStringLiteral(":raw"));
    EXPECT_EQ(nameIndex, 1);
    EXPECT_EQ(rawIndex, 5);
    // The quotes would end a literal if the value were pasted into the SQL, and the umlaut takes
    // two bytes in UTF-8. The length -1 passed below means up to the terminating zero. name and
    // raw live past execute(), so the binds hold whether or not the bytes are copied.
    const QByteArray name = QStringLiteral("disk 'ü'").toUtf8();
    // The leading zero byte shows that the length passed is used: measured as a C string, this
    // value would be empty.
    const char raw[] = {'\0', '\x01', '\xff'};
    EXPECT_TRUE(insert->bindText(nameIndex, name.constData(), -1));
    EXPECT_TRUE(insert->bindInt(insert->bindParameterIndex(QStringLiteral(":size")), 42));
    // 1LL << 40 is 1099511627776; cut to 32 bits it would read back as 0, so a narrowing anywhere
    // on the way would show.
    EXPECT_TRUE(insert->bindInt64(insert->bindParameterIndex(QStringLiteral(":big")), 1LL << 40));
    EXPECT_TRUE(insert->bindDouble(insert->bindParameterIndex(QStringLiteral(":ratio")), 2.5));
    EXPECT_TRUE(insert->bindBLOB(rawIndex, raw, sizeof raw));
    ASSERT_TRUE(insert->execute());
    // An INSERT has no rows to give, so its first step already ends in SQLITE_DONE.
    EXPECT_EQ(insert->getStatus(), SQLITE_DONE);
    EXPECT_EQ(insert->bindParameterIndex(QStringLiteral(":name")), 0) << "no binds after the step";
    EXPECT_FALSE(insert->bindInt(1, 7));
    connection.deleteStatement(&insert);
    EXPECT_EQ(insert, nullptr);

    CDBStatement* select = connection.createStatement(QStringLiteral("SELECT name, size, big, ratio, raw FROM t"));
    ASSERT_TRUE(select->execute());
    ASSERT_EQ(select->numColumns(), 5);
    bool ok = false;
    EXPECT_EQ(select->getText(0, ok), QStringLiteral("disk 'ü'"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(select->getInt(1, ok), 42);
    EXPECT_EQ(select->getInt64(2, ok), 1LL << 40);
    EXPECT_EQ(select->getDouble(3, ok), 2.5);
    EXPECT_EQ(select->getBLOB(4, ok), QByteArray(raw, sizeof raw));
    EXPECT_EQ(select->columnName(3), QStringLiteral("ratio"));
    EXPECT_EQ(select->columnType(1), SQLITE_INTEGER);
    // Valid columns are 0 to 4, so 5 is just past the end and -1 just before the start. The value
    // returned for a bad column, such as 0, could also be real data; ok is what tells them apart.
    for (int invalid : {5, -1}) {
        EXPECT_EQ(select->getInt(invalid, ok), 0);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(select->getText(invalid, ok).isEmpty());
        EXPECT_FALSE(ok);
        EXPECT_TRUE(select->columnName(invalid).isEmpty());
        EXPECT_EQ(select->columnType(invalid), 0);
    }
    // nextRow() gives false both at the end and on an error. Capturing stdout separates the two,
    // as the end must print nothing.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(select->nextRow());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the end of the rows is no error";
    EXPECT_EQ(select->getInt(0, ok), 0);
    EXPECT_FALSE(ok) << "no row after the last";
    connection.deleteStatement(&select);
}

TEST_F(DbLayer, FailedStepsPrintTheirStatus)
{
    CDBConnection connection(path("a.pdb"));
    ASSERT_TRUE(connection.initDB());

    testing::internal::CaptureStdout();
    // The syntax error is found while preparing, so the status is SQLITE_ERROR before anything
    // runs. Callers can't take a non-null statement as a sign of valid SQL. Capture starts before
    // the preparation, so the prefix check also shows that nothing else was printed ahead of the
    // message from execute().
    CDBStatement* broken = connection.createStatement(QStringLiteral("SELEC nothing"));
    ASSERT_NE(broken, nullptr) << "a statement that failed to prepare is still handed out";
    EXPECT_EQ(broken->getStatus(), SQLITE_ERROR);
    EXPECT_FALSE(broken->execute());
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error while executing the statement  1 :: ", 0), 0u);
    connection.deleteStatement(&broken);

    CDBStatement* once = connection.createStatement(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    ASSERT_TRUE(once->execute());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(once->execute()) << "a statement runs once";
    // 101 is SQLITE_DONE, left by the first run: the refused second run keeps that status and
    // prints it as its reason.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error while executing the statement  101 :: ", 0), 0u);
    testing::internal::CaptureStdout();
    once->printStatusMsg(QStringLiteral("CTest"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CTest Error 101 :: no more rows available\n");
    connection.deleteStatement(&once);
}

TEST_F(DbLayer, ConnectionThatIsNotOpenMakesNoStatements)
{
    // Without a file name the pool still returns an object, not a null pointer, but leaves it
    // unopened. Callers have to ask isIntialized() before using it.
    CDBConnectionPool pool;
    QSharedPointer<CDBConnection> connection = pool.popDBConnection();
    EXPECT_FALSE(connection->isIntialized());
    testing::internal::CaptureStdout();
    EXPECT_EQ(connection->createStatement(QStringLiteral("SELECT 1")), nullptr);
    // This message ends without a line break, unlike the one from printStatusMsg().
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR :: Database not yet initialized");
    // Closing a connection that was never opened counts as success, while a backup from it is an
    // error.
    EXPECT_TRUE(connection->cleanUpDB());
    EXPECT_EQ(connection->backupDB(QString()), SQLITE_ERROR);
}

TEST_F(DbLayer, LiteralHelperKeepsValuesInsideTheLiteral)
{
    struct Case
    {
        QString value;
        QString literal;
    };
    // Each quote inside the value is doubled and one is put at either end: a value of two quotes
    // becomes four, plus the outer pair, six in all. In the last case the quote after x is
    // doubled, so the DROP text stays part of the string.
    const Case cases[] = {
        {QString(), QStringLiteral("''")},
        {QStringLiteral("plain"), QStringLiteral("'plain'")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("''"), QStringLiteral("''''''")},
        {QStringLiteral("x'; DROP TABLE t; --"), QStringLiteral("'x''; DROP TABLE t; --'")},
    };
    CDBConnection connection(path("a.pdb"));
    ASSERT_TRUE(connection.initDB());
    for (const Case& c : cases) {
        EXPECT_EQ(CDBStatement::toSqlLiteral(c.value), c.literal);
        // Running the literal through SQLite proves that it parses back to the same value. The
        // null QString becomes '' and not SQL NULL, so it reads back as empty text.
        EXPECT_EQ(queryText(connection, QStringLiteral("SELECT ") + CDBStatement::toSqlLiteral(c.value)),
                  c.value.isNull() ? QString("") : c.value);
    }
}

TEST_F(DbLayer, ExecuteWaitsWhileAnotherConnectionHoldsTheWriteLock)
{
    const QString file = path("busy.pdb");
    CDBConnection writer(file);
    CDBConnection holder(file);
    ASSERT_TRUE(writer.initDB());
    ASSERT_TRUE(holder.initDB());
    // writer creates the table itself and so already knows the schema when the lock is taken.
    // Preparing the INSERT then needs no read of the file, and the wait falls into execute().
    exec(writer, QStringLiteral("CREATE TABLE t (x INTEGER)"));
    exec(holder, QStringLiteral("BEGIN EXCLUSIVE"));

    CDBStatement* insert = writer.createStatement(QStringLiteral("INSERT INTO t VALUES (1)"));
    ASSERT_NE(insert, nullptr);
    std::atomic<bool> released{false};
    std::thread unlock([&] {
        // The pause gives the main thread time to enter execute() while the lock is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // Set before the COMMIT on purpose: if it came after, the insert could get through in
        // between and the main thread would still read false.
        released = true;
        CDBStatement* commit = holder.createStatement(QStringLiteral("COMMIT"));
        commit->execute();
        holder.deleteStatement(&commit);
    });
    const bool executed = insert->execute();
    // Has to be read before join(); afterwards it would be true in any case and prove nothing.
    const bool afterRelease = released;
    unlock.join();
    EXPECT_TRUE(executed);
    EXPECT_TRUE(afterRelease) << "the insert cannot pass the exclusive lock";
    EXPECT_EQ(insert->getStatus(), SQLITE_DONE);
    writer.deleteStatement(&insert);
    EXPECT_EQ(queryText(holder, QStringLiteral("SELECT count(*) FROM t")), QStringLiteral("1"));
}

// A connection that has not read the schema yet cannot even prepare while
// another holds the file locked: it waits as a step does, up to its limit.
TEST_F(DbLayer, PreparingOnAFreshConnectionWaitsForTheLockUpToItsLimit)
{
    const QString file = path("busy.pdb");
    CDBConnection holder(file);
    ASSERT_TRUE(holder.initDB());
    exec(holder, QStringLiteral("CREATE TABLE t (x INTEGER)"));
    exec(holder, QStringLiteral("BEGIN EXCLUSIVE"));

    CDBConnection refused(file);
    // Opening succeeds although the file is locked, since SQLite reads nothing from it yet; the
    // lock is first met when a statement is prepared.
    ASSERT_TRUE(refused.initDB());
    const int limit = CDBStatement::setPrepareBusyLimitMs(0);
    CDBStatement* early = refused.createStatement(QStringLiteral("SELECT count(*) FROM t"));
    // The limit is static and applies to later tests too. It is put back before the ASSERT below,
    // which could leave the test early.
    CDBStatement::setPrepareBusyLimitMs(limit);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->getStatus(), SQLITE_BUSY) << "past its limit the preparation gives up";
    EXPECT_FALSE(early->execute());
    refused.deleteStatement(&early);

    // Another fresh connection, so that this preparation also has to read the schema from the
    // locked file.
    CDBConnection reader(file);
    ASSERT_TRUE(reader.initDB());
    std::atomic<bool> released{false};
    std::thread unlock([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        released = true;
        exec(holder, QStringLiteral("COMMIT"));
    });
    CDBStatement* count = reader.createStatement(QStringLiteral("SELECT count(*) FROM t"));
    const bool afterRelease = released;
    unlock.join();
    ASSERT_NE(count, nullptr);
    // SQLITE_OK means prepared but not yet stepped; the wait took place inside createStatement().
    EXPECT_EQ(count->getStatus(), SQLITE_OK);
    EXPECT_TRUE(afterRelease) << "the schema cannot be read past the exclusive lock";
    bool ok = false;
    EXPECT_TRUE(count->execute());
    EXPECT_EQ(count->getInt(0, ok), 0);
    reader.deleteStatement(&count);
}

TEST_F(DbLayer, PoolHandsOutIdleConnectionsFirstInFirstOut)
{
    CDBConnectionPool pool;
    pool.setFileName(path("a.pdb"));
    QSharedPointer<CDBConnection> first = pool.popDBConnection();
    QSharedPointer<CDBConnection> second = pool.popDBConnection();
    ASSERT_TRUE(first->isIntialized());
    // Nothing is idle at the second pop, so the pool has to make another connection.
    EXPECT_NE(first, second);
    // The second argument says whether to discard: false puts the connection in the idle queue,
    // true drops it.
    pool.pushDBConnection(first, false);
    pool.pushDBConnection(second, false);
    // first was pushed before second and comes out first; a last-in, first-out pool would return
    // second here.
    EXPECT_EQ(pool.popDBConnection(), first);
    pool.pushDBConnection(first, true);
    EXPECT_EQ(pool.idleCount(), 1) << "a discarded connection stays out of the pool";
    EXPECT_EQ(pool.popDBConnection(), second);
    EXPECT_EQ(pool.idleCount(), 0);
}

TEST_F(DbLayer, PoolPointedAtAnotherFileKeepsNoConnectionToThePreviousOne)
{
    const QString fileA = path("a.pdb");
    const QString fileB = path("b.pdb");
    {
        // b.pdb starts in WAL mode: the pool's set-up must switch that file, not a.pdb.
        CDBConnection setup(fileB);
        // WAL mode is stored in the file and outlasts this connection. The block ends its life
        // before the pool opens b.pdb, because SQLite can leave WAL mode only while no other
        // connection has the file open.
        ASSERT_TRUE(setup.initDB());
        EXPECT_EQ(queryText(setup, QStringLiteral("PRAGMA journal_mode = WAL")), QStringLiteral("wal"));
    }
    CDBConnectionPool pool;
    pool.setFileName(fileA);
    QSharedPointer<CDBConnection> one = pool.popDBConnection();
    QSharedPointer<CDBConnection> two = pool.popDBConnection();
    pool.pushDBConnection(one, false);
    pool.pushDBConnection(two, false);
    // Gives up the test's own references, so that what happens to these connections rests with the
    // pool.
    one.clear();
    two.clear();

    pool.setFileName(fileB);
    EXPECT_EQ(pool.idleCount(), 0);
    QSharedPointer<CDBConnection> next = pool.popDBConnection();
    EXPECT_EQ(next->getFileName(), fileB);
    exec(*next, QStringLiteral("CREATE TABLE only_in_b (x INTEGER)"));
    // b.pdb was in WAL mode, so reading delete shows that the pool's set-up ran on this file.
    EXPECT_EQ(queryText(*next, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("delete"));

    CDBConnection checkA(fileA);
    ASSERT_TRUE(checkA.initDB());
    // sqlite_master lists the tables and indexes of a file; a count of 0 shows that only_in_b did
    // not end up in a.pdb.
    EXPECT_EQ(queryText(checkA, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("0"));
}

TEST_F(DbLayer, PoolResetForgetsFileAndIdleConnections)
{
    CDBConnectionPool pool;
    pool.setFileName(path("a.pdb"));
    // Popping and pushing straight back leaves one idle connection for reset() to drop.
    pool.pushDBConnection(pool.popDBConnection(), false);
    pool.reset();
    EXPECT_EQ(pool.idleCount(), 0);
    EXPECT_TRUE(pool.getFileName().isEmpty());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(pool.popDBConnection()->isIntialized());
    testing::internal::GetCapturedStdout();
}

TEST_F(DbLayer, BackupCopiesTheDatabase)
{
    CDBConnection source(path("a.pdb"));
    ASSERT_TRUE(source.initDB());
    exec(source, QStringLiteral("CREATE TABLE t (x TEXT)"));
    exec(source, QStringLiteral("INSERT INTO t VALUES ('kept')"));
    // backupDB() returns an SQLite result code, so success is 0 and must not be tested as a bool.
    EXPECT_EQ(source.backupDB(path("copy.pdb")), SQLITE_OK);
    // Reading through a new connection shows that the data reached the copied file itself.
    CDBConnection copy(path("copy.pdb"));
    ASSERT_TRUE(copy.initDB());
    EXPECT_EQ(queryText(copy, QStringLiteral("SELECT x FROM t")), QStringLiteral("kept"));
}

} // namespace
