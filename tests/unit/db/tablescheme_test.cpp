/*
 * Checks how CHIntent maps its members to SQLite tables: naming and typing columns, creating and
 * widening tables, and refusing records that differ from their registered class. Most tests
 * register a CTestRecord prototype, call createTable(), change the prototype to play a later
 * version of the class and look at the outcome. createTable() works through the process-wide pool,
 * which SetUp() points at a new file, while query() reads that file over its own connection.
 * Registered classes last as long as the process, so tests use different class names. The last
 * tests cover the statement and transaction helpers, including two writers on one file.
 */
#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "chintent.h"
#include "threadwait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A stored class of the tests; its prototype is changed by the tests to
// stand for a later version of the class.
class CTestRecord : public CHIntent
{
public:
    // The name becomes both the registered class name and the table name. label and count end up
    // as label_h_STRING and count_h_LONGLONG: the int 0 is stored as a long long.
    explicit CTestRecord(QString name = QStringLiteral("CTestRecord")) : CHIntent(name)
    {
        amm(QStringLiteral("label"), QStringLiteral("none"));
        amm(QStringLiteral("count"), 0);
        enableActiveRecord();
    }
    // Copies this object, whereas instance() starts again from the constructor's members and keeps
    // only the name.
    CHIntent* clone() override { return new CTestRecord(*this); }
    CHIntent* instance() override { return new CTestRecord(getName()); }
};

// Hands back the registry's own entry, so that members changed through it change the registered
// class that later set-ups and compliance checks go by.
QSharedPointer<CHIntent> registerRecord(const QString& name)
{
    CHIntent::registerClass(name, QSharedPointer<CHIntent>(new CTestRecord(name)));
    return CHIntent::getRegisteredClass(name);
}

class TableScheme : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("krt.pdb"));
        pool()->setFileName(m_file);
    }
    // Drops the pool's connections and file name before m_dir is destroyed along with the file.
    void TearDown() override { pool()->reset(); }

    static CDBConnectionPool* pool() { return CDBConnectionPool::getInstance(); }

    // Uses a connection of its own, so the pool's idle count is untouched and the result shows
    // what was really committed to the file. Each row comes back as its columns joined with |, and
    // a statement without result columns gives an empty list.
    QStringList query(const QString& sql)
    {
        CDBConnection connection(m_file);
        EXPECT_TRUE(connection.initDB());
        CDBStatement* statement = connection.createStatement(sql);
        QStringList rows;
        if (statement && statement->execute()) {
            while (statement->numColumns() > 0) {
                QStringList row;
                bool ok = false;
                for (int column = 0; column < statement->numColumns(); ++column) {
                    row << statement->getText(column, ok);
                }
                rows << row.join(QLatin1Char('|'));
                if (!statement->nextRow()) {
                    break;
                }
            }
        }
        connection.deleteStatement(&statement);
        return rows;
    }

    QStringList columns(const QString& table)
    {
        QStringList result;
        for (const QString& row : query(QStringLiteral("pragma table_info(%1)").arg(table))) {
            const QStringList fields = row.split(QLatin1Char('|'));
            // value() returns an empty string for a missing field, where an index past the end
            // would not be allowed.
            result << fields.value(1) + QLatin1Char(' ') + fields.value(2) + (fields.value(3) == "1" ? " NN" : "");
        }
        result.sort();
        return result;
    }

    // arg() replaces %1 and leaves the percent sign after it, which LIKE takes as its wildcard.
    // Each entry is the object's type and name, sorted by name alone.
    QStringList objects(const QString& prefix)
    {
        return query(QStringLiteral("SELECT type || ' ' || name FROM sqlite_master WHERE name LIKE '%1%' ORDER BY name")
                         .arg(prefix));
    }

    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(TableScheme, ColumnNamesAndTypesFollowTheMemberKinds)
{
    CHIntent intent(QStringLiteral("Kinds"));
    intent.amm(QStringLiteral("h_id"), -1);
    intent.amm(QStringLiteral("H_ID"), -1);
    intent.amm(QStringLiteral("flag"), true);
    intent.amm(QStringLiteral("ratio"), 1.5);
    intent.amm(QStringLiteral("names"), QStringList{QStringLiteral("a")});
    intent.amm(QStringLiteral("ids"), QList<long long>{1});
    // Marking ratio as a key makes its column NOT NULL but not PRIMARY KEY, because h_id already
    // holds that place. Uniqueness comes from a separate index, as the widening test shows.
    ASSERT_TRUE(intent.addPrimaryKey(QStringLiteral("ratio")));
    EXPECT_EQ(intent.makeColumnName(QStringLiteral("flag"), nullptr), QStringLiteral("flag_h_BOOL"));
    EXPECT_EQ(intent.makeColumnName(QStringLiteral("names"), nullptr), QStringLiteral("names_h_STRINGLIST"));
    EXPECT_EQ(intent.makeColumnName(QStringLiteral("ids"), nullptr), QStringLiteral("ids_h_INTLIST"));
    // A member that doesn't exist gives an empty name, which callers can test for.
    EXPECT_EQ(intent.makeColumnName(QStringLiteral("absent"), nullptr), QString());
    QVariant rowId(qlonglong(-1));
    QVariant ratio(1.5);
    QVariant flag(true);
    // Only the exact spelling h_id becomes the row id. SQLite ignores case in column names, but
    // this check does not, so H_ID is an ordinary integer.
    EXPECT_EQ(intent.makeColumnType(QStringLiteral("h_id"), &rowId),
              QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
    EXPECT_EQ(intent.makeColumnType(QStringLiteral("H_ID"), &rowId), QStringLiteral("INTEGER"));
    EXPECT_EQ(intent.makeColumnType(QStringLiteral("ratio"), &ratio), QStringLiteral("DOUBLE NOT NULL"));
    EXPECT_EQ(intent.makeColumnType(QStringLiteral("flag"), &flag), QStringLiteral("VARCHAR(6)"));
    // The lookup ignores case and surrounding blanks. It knows the kind names used in column
    // suffixes, not SQL types, so TEXT gives 0 for unknown.
    EXPECT_EQ(CHIntent::stringToType(QStringLiteral(" longlong ")), int(QMetaType::LongLong));
    EXPECT_EQ(CHIntent::stringToType(QStringLiteral("HINTENTLIST")), CHIntent::m_hintentlist_id);
    EXPECT_EQ(CHIntent::stringToType(QStringLiteral("TEXT")), 0);
}

TEST_F(TableScheme, CreatesClassTableAndLinkTableOnce)
{
    QSharedPointer<CHIntent> prototype = registerRecord(QStringLiteral("CCreated"));
    ASSERT_TRUE(prototype->createTable());
    EXPECT_EQ(columns(QStringLiteral("CCreated")),
              (QStringList{"attachable_id_h_LONGLONG INTEGER", "attachable_type_h_STRING TEXT",
                           "count_h_LONGLONG INTEGER", "created_at_h_STRING TEXT", "h_id_h_LONGLONG INTEGER",
                           "label_h_STRING TEXT", "update_at_h_STRING TEXT"}));
    // AUTOINCREMENT makes SQLite add a table of its own, sqlite_sequence, which the name prefix
    // keeps out of this list.
    EXPECT_EQ(objects(QStringLiteral("CCreated")),
              (QStringList{"table CCreated", "index CCreated_index_ONE", "index CCreated_index_THREE",
                           "index CCreated_index_TWO", "table CCreated_polymorphic"}));
    // table_info doesn't report AUTOINCREMENT, so the stored CREATE statement is searched instead.
    EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name = 'CCreated'")
                  .value(0)
                  .contains("h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT"),
              true);
    // The pool started empty, so the one idle connection is the one createTable() took and
    // returned.
    EXPECT_EQ(pool()->idleCount(), 1) << "the connection goes back to the pool";

    testing::internal::CaptureStdout();
    EXPECT_TRUE(prototype->createTable()) << "a second set-up finds everything in place";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(objects(QStringLiteral("CCreated")).size(), 5);
}

TEST_F(TableScheme, WideningAddsColumnsAndKeepsRows)
{
    QSharedPointer<CHIntent> prototype = registerRecord(QStringLiteral("CWidened"));
    ASSERT_TRUE(prototype->createTable());
    // This row is written before the class grows and shows what widening does to existing data.
    query("INSERT INTO CWidened (label_h_STRING, count_h_LONGLONG) VALUES ('kept', 7)");

    // A later version of the class gains a plain member and a key member.
    prototype->amm(QStringLiteral("serial"), QStringLiteral("x"));
    prototype->amm(QStringLiteral("slot"), 3);
    ASSERT_TRUE(prototype->addPrimaryKey(QStringLiteral("slot")));
    ASSERT_TRUE(prototype->createTable());

    const QStringList after = columns(QStringLiteral("CWidened"));
    EXPECT_TRUE(after.contains("serial_h_STRING TEXT")) << after.join(", ").toStdString();
    // SQLite adds a NOT NULL column to an existing table only with a default that isn't NULL, so a
    // key member needs one when it is added later.
    EXPECT_TRUE(after.contains("slot_h_LONGLONG INTEGER NN")) << after.join(", ").toStdString();
    // Both new columns read 0 in the old row, the text one too: the prototype's values "x" and 3
    // are not used to fill rows that already exist.
    EXPECT_EQ(query("SELECT label_h_STRING, count_h_LONGLONG, serial_h_STRING, slot_h_LONGLONG FROM CWidened"),
              QStringList{"kept|7|0|0"});
    // A table's primary key can't be changed by adding columns, so the key member is enforced
    // through a unique index.
    EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name = 'CWidened_index'"),
              QStringList{"CREATE UNIQUE INDEX CWidened_index ON CWidened (slot_h_LONGLONG)"});

    testing::internal::CaptureStdout();
    EXPECT_TRUE(prototype->createTable());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing left to widen";
}

TEST_F(TableScheme, ChangedKindKeepsOldColumnAndReportsMismatch)
{
    QSharedPointer<CHIntent> prototype = registerRecord(QStringLiteral("CChanged"));
    ASSERT_TRUE(prototype->createTable());
    // The member would now need a column count_h_STRING, while the table still has
    // count_h_LONGLONG.
    ASSERT_TRUE(prototype->changeMemberToType(QStringLiteral("count"), QMetaType::QString));
    testing::internal::CaptureStdout();
    // A mismatch is reported but is no failure. The kind named in the message is the one recorded
    // in the table's column suffix.
    EXPECT_TRUE(prototype->createTable());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error CChanged data mismatch for variable count got LONGLONG type from table\n");
    EXPECT_TRUE(columns(QStringLiteral("CChanged")).contains("count_h_LONGLONG INTEGER"));
}

TEST_F(TableScheme, FailedSetUpRollsBackAndOtherClassesGoOn)
{
    QSharedPointer<CHIntent> broken = registerRecord(QStringLiteral("CBroken"));
    ASSERT_TRUE(broken->createTable());
    // A member name holding the column separator never matches its column.
    broken->amm(QStringLiteral("odd_h_name"), 1);
    // The new column is odd_h_name_h_LONGLONG, with the separator in it twice. As it isn't
    // recognised as belonging to the member, the next set-up tries to add it again, and SQLite
    // refuses a duplicate column.
    ASSERT_TRUE(broken->createTable()) << "first widening adds the column";
    QSharedPointer<CHIntent> fine = registerRecord(QStringLiteral("CFine"));
    testing::internal::CaptureStdout();
    // Sets up the registered classes one after another, including those left by earlier tests in
    // the same process.
    CHIntent::initializeDataBase();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Searched for and not compared as a whole, since SQLite's own message for the failed
    // statement is printed as well.
    EXPECT_NE(printed.find("Error creating table for class CBroken\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("CFine"), std::string::npos) << printed;
    EXPECT_EQ(objects(QStringLiteral("CFine_polymorphic")).size(), 1);
    // The rollback undoes only the failed set-up; the table made by the earlier calls stays.
    EXPECT_EQ(query("SELECT count(*) FROM sqlite_master WHERE name = 'CBroken'"), QStringList{"1"});
    // The registry lives as long as the process: later tests set up every class.
    broken->removeMember(QStringLiteral("odd_h_name"));
}

TEST_F(TableScheme, ComplianceCheckRefusesWhatDiffersFromTheRegisteredClass)
{
    registerRecord(QStringLiteral("CChecked"));
    struct Case
    {
        const char* what;
        std::function<void(CHIntent&)> change;
        const char* line;
    };
    const Case cases[] = {
        {"unchanged", [](CHIntent&) {}, ""},
        {"wrong kind",
         [](CHIntent& r) {
             // Removing and adding under the same name changes the kind from integer to text while
             // the value still looks like 7.
             r.removeMember("count");
             r.amm("count", QStringLiteral("7"));
         },
         "Save failed : CChecked registered member count type is different from the saving member type\n"},
        {"missing and extra",
         [](CHIntent& r) {
             // One member goes and another comes, so the number of members stays the same and
             // comparing totals alone would miss it. The missing count is reported with the same
             // text as a wrong kind.
             r.removeMember("count");
             r.amm("other", 1);
         },
         "Save failed : CChecked registered member count type is different from the saving member type\n"},
        {"unregistered", [](CHIntent& r) { r.setName("CNowhere"); },
         "Save failed : class CNowhere is not registered with CHIntent\n"},
    };
    for (const Case& c : cases) {
        CTestRecord record(QStringLiteral("CChecked"));
        c.change(record);
        testing::internal::CaptureStdout();
        // An empty expected line doubles as the expected result: no message means that the record
        // complies.
        EXPECT_EQ(record.checkActiveRecordCompliant(), std::string(c.line).empty()) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.what;
    }

    // Here the registered members are all present with the right kinds, and just the surplus one
    // makes the record differ. The check then prints the member lists, of which only one heading
    // is matched.
    CTestRecord extra(QStringLiteral("CChecked"));
    extra.amm(QStringLiteral("more"), 1);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(extra.checkActiveRecordCompliant());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Current saveing members list: \n"), std::string::npos);
}

TEST_F(TableScheme, ComplianceCheckRecursesIntoNestedRecords)
{
    registerRecord(QStringLiteral("CChild"));
    QSharedPointer<CHIntent> parent = registerRecord(QStringLiteral("CParent"));
    CTestRecord child(QStringLiteral("CChild"));
    // Gives the registered parent a nested record, so that the record checked below must carry one
    // too.
    ASSERT_TRUE(parent->amm(QStringLiteral("child"), &child, false));

    CTestRecord record(QStringLiteral("CParent"));
    CTestRecord wrongChild(QStringLiteral("CChild"));
    // Changes the child's label from text to integer; the parent's own members still match.
    wrongChild.removeMember(QStringLiteral("label"));
    wrongChild.amm(QStringLiteral("label"), 5);
    ASSERT_TRUE(record.amm(QStringLiteral("child"), &wrongChild, false));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(record.checkActiveRecordCompliant());
    // The message names CChild, not CParent, which shows that the check went down into the nested
    // record.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Save failed : CChild registered member label type is different from the saving member type\n");
}

TEST_F(TableScheme, HelpersReportFailuresWithTheClassName)
{
    CHIntent intent(QStringLiteral("CHelper"));
    QSharedPointer<CDBConnection> connection = pool()->popDBConnection();
    QSharedPointer<CDBConnection> none;
    // A null connection and an empty statement are both refused with false, so callers need not
    // test for them first.
    EXPECT_FALSE(intent.executeStatement(none, QStringLiteral("SELECT 1"), false));
    EXPECT_FALSE(intent.executeStatement(connection, QString(), false));
    // true begins a transaction and false commits it. One has to be open here for the rollback
    // below to have something to undo.
    ASSERT_TRUE(intent.sqlTransaction(connection, true));
    testing::internal::CaptureStdout();
    // The last argument asks for a rollback on failure. Two messages appear in order: the
    // statement's own, then one that starts with the class name.
    EXPECT_FALSE(intent.executeStatement(connection, QStringLiteral("CREATE TABLE broken ("), true));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error while executing the statement  1 :: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\nCHelper Error 1 :: "), std::string::npos) << printed;
    testing::internal::CaptureStdout();
    // SQLite refuses a COMMIT when no transaction is open, so this failure proves that the
    // rollback took place.
    EXPECT_FALSE(intent.sqlTransaction(connection, false)) << "the failure rolled the transaction back";
    testing::internal::GetCapturedStdout();
}

// Two writers whose transactions overlap: each must finish, neither waits forever.
TEST_F(TableScheme, OverlappingTransactionsOfTwoConnectionsBothFinish)
{
    CHIntent intent(QStringLiteral("CTx"));
    // Made directly and not through the pool, so each thread has a connection of its own to the
    // same file.
    QSharedPointer<CDBConnection> first(new CDBConnection(m_file));
    QSharedPointer<CDBConnection> second(new CDBConnection(m_file));
    ASSERT_TRUE(first->initDB());
    ASSERT_TRUE(second->initDB());
    ASSERT_TRUE(intent.executeStatement(first, QStringLiteral("CREATE TABLE t (x INTEGER)"), false));

    ASSERT_TRUE(intent.sqlTransaction(first, true));
    ASSERT_TRUE(intent.executeStatement(first, QStringLiteral("INSERT INTO t VALUES (1)"), false));
    // 0 stands for not started yet; no running thread has that id.
    std::atomic<pid_t> otherId{0};
    std::atomic<bool> finished{false};
    std::thread other([&] {
        otherId = currentThreadId();
        // The SELECT before the INSERT is what makes this case hard. If the transaction began
        // without the write lock, second would hold a read lock while waiting to write, and first
        // could not commit past that read lock: each would wait for the other. Taking the write
        // lock at the beginning makes second wait there, holding nothing.
        bool ok = intent.sqlTransaction(second, true)
                  && intent.executeStatement(second, QStringLiteral("SELECT count(*) FROM t"), false)
                  && intent.executeStatement(second, QStringLiteral("INSERT INTO t VALUES (2)"), false)
                  && intent.sqlTransaction(second, false);
        EXPECT_TRUE(ok);
        finished = true;
    });
    // The thread's id must be known before its state can be watched.
    while (otherId == 0) {
        std::this_thread::yield();
    }
    // The second writer waits for the first: seen pausing between its busy retries.
    EXPECT_TRUE(waitUntilThreadWaits(otherId, WAIT_IN_SLEEP, [&] { return finished.load(); }));
    // Checked before first commits; after that, the second writer may finish at any moment.
    EXPECT_FALSE(finished) << "the second transaction began while the first held the write lock";
    // Committing frees the write lock, and the waiting thread can then run through to its own
    // commit.
    EXPECT_TRUE(intent.sqlTransaction(first, false));
    other.join();
    // Counted over a third connection once both are done: one row from each writer, so neither
    // insert was lost.
    EXPECT_EQ(query("SELECT count(*) FROM t"), QStringList{"2"});
}

} // namespace
