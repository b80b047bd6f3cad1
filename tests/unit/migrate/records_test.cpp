// The previous database read by its own columns, and the records written
// into the new one, each with its children in one transaction.
#include "migratefixture.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "chintent.h"
#include "cmigrationsequence.h"

#include <QFile>

namespace {

typedef QList<QSharedPointer<CHIntent>> IntentList;

// A link row ties the record parent_id to the row child_id in the table of class child_type;
// child_name is the parent's member that holds the child.
const QString LINK_TABLE_COLUMNS =
    QStringLiteral("(h_id INTEGER PRIMARY KEY AUTOINCREMENT,parent_id INTEGER NOT NULL,child_id INTEGER NOT NULL,"
                   "child_type TEXT NOT NULL,child_name TEXT NOT NULL)");

// The credential table as an earlier version stored it, with one column
// more than the running version knows when extraColumn is set.
QStringList credentialTable(bool extraColumn)
{
    // The order matters: entries 0 and 1 create the tables and the rest insert rows, so a test can
    // take the first two alone for an empty source. The row ids 7 and 9 leave gaps, which makes a
    // renumbering in the target visible, and 5000000000 does not fit in 32 bits, which would show
    // a narrowed value. The doubled quote stores the text it's me.
    return {
        QStringLiteral("CREATE TABLE CKRTVskDetails (h_id_h_LONGLONG INTEGER PRIMARY KEY AUTOINCREMENT,"
                       "vskname_h_STRING TEXT,passphrase_h_STRING TEXT,username_h_STRING TEXT,password_h_STRING TEXT,"
                       "providertype_h_LONGLONG INTEGER,attachable_id_h_LONGLONG INTEGER,"
                       "attachable_type_h_STRING TEXT,created_at_h_STRING TEXT,update_at_h_STRING TEXT%1)")
            .arg(extraColumn ? QStringLiteral(",extra_h_STRING TEXT") : QString()),
        QStringLiteral("CREATE TABLE CKRTVskDetails_polymorphic ") + LINK_TABLE_COLUMNS,
        QStringLiteral("INSERT INTO CKRTVskDetails VALUES(7,'localvsk','9f9f','admin','c1c1',5000000000,-1,'',"
                       "'Jan-01-2020 01:02:03:004 am','Jan-01-2020 01:02:03:004 am'%1)")
            .arg(extraColumn ? QStringLiteral(",'x'") : QString()),
        QStringLiteral("INSERT INTO CKRTVskDetails VALUES(9,'second','','it''s me','',0,-1,'','',''%1)")
            .arg(extraColumn ? QStringLiteral(",'y'") : QString()),
    };
}

// Source and target are reached through the same pool, so the order of calls counts: makeTarget(),
// read() of the source, pointPoolAt() back to the target, then transferData(). The records wait in
// m_sequence while the pool changes files.
class RecordTest : public MigrateTest
{
protected:
    // Resetting before the new name is set keeps the switch between databases in one place. Every
    // later call that goes through the pool works on this file, while sql() opens its own
    // connection and is not affected.
    void pointPoolAt(QString const& file)
    {
        CDBConnectionPool::getInstance()->reset();
        CDBConnectionPool::getInstance()->setFileName(file);
    }
    // Leaves the pool on the source file. Without another pointPoolAt() a following transferData()
    // would work on the source instead of the target. On false, m_sequence.readFault() holds the
    // cause.
    bool read(QString const& file)
    {
        pointPoolAt(file);
        return m_sequence.getDataFromDB(m_sequence.records());
    }
    // The running version's database with the tables of its registered classes.
    void makeTarget(QString const& file)
    {
        // initializeDataBase() works through the pool, so the pool must name the target first. It
        // stays there until the next read() or pointPoolAt().
        pointPoolAt(file);
        CHIntent::initializeDataBase();
    }

    // Holds the records between read and transfer, and also the fault text and the count of
    // carried records that the tests check.
    CMigrationSequence m_sequence;
};

TEST_F(RecordTest, RowsAreReadByTheTypeWordsOfTheirColumns)
{
    // A column name is split at _h_ into the member name and a type word, which decides how the
    // stored text is converted. The row with id 9 is inserted before the one with id 7, yet 7 is
    // expected first, so the records must come in the order of their ids.
    const QString source = path(QStringLiteral("source.pdb"));
    sql(source,
        {QStringLiteral("CREATE TABLE CKRTVskDetails (h_id_h_LONGLONG INTEGER PRIMARY KEY,vskname_h_STRING TEXT,"
                        "flag_h_BOOL TEXT,items_h_STRINGLIST TEXT,nums_h_INTLIST TEXT,ratio_h_DOUBLE DOUBLE,"
                        "bits_h_BOOLLIST TEXT,lower_h_longlong INTEGER,empty_h_STRING TEXT,odd TEXT,"
                        "a_h_b_h_STRING TEXT,kids_h_HINTENTLIST TEXT,weird_h_NOSUCH TEXT)"),
         QStringLiteral("CREATE TABLE CKRTVskDetails_polymorphic ") + LINK_TABLE_COLUMNS,
         QStringLiteral("INSERT INTO CKRTVskDetails VALUES(9,'second','TRUE','','',NULL,'',1,NULL,'','','','')"),
         QStringLiteral("INSERT INTO CKRTVskDetails VALUES(7,'localvsk','true','a|$||$|b','1|$|x|$|-3',2.5,"
                        "'1|$|0|$|2',42,NULL,'o','ab','Child','w')")});

    ASSERT_TRUE(read(source));
    const IntentList& records = m_sequence.records();
    ASSERT_EQ(2, records.size());
    bool ok = false;
    const CHIntent& first = *records.at(0);
    EXPECT_EQ("CKRTVskDetails", first.getName().toStdString());
    EXPECT_EQ(7, first.gi(QStringLiteral("h_id"), ok));
    EXPECT_EQ("localvsk", first.gs(QStringLiteral("vskname"), ok).toStdString());
    EXPECT_FALSE(first.gb(QStringLiteral("flag"), ok)) << "only TRUE is true";
    // The text a|$||$|b is cut at each |$| mark. The two marks side by side enclose an empty
    // element, which is kept, so three elements come out.
    EXPECT_EQ((QStringList{"a", "", "b"}), first.gsl(QStringLiteral("items"), ok));
    // The middle element x is no number and becomes 0 instead of being dropped, so the later
    // elements keep their positions.
    EXPECT_EQ((QList<long long>{1, 0, -3}), first.gil(QStringLiteral("nums"), ok));
    // From 1, 0 and 2 come true, false and true: in a list a number other than 0 counts as true,
    // unlike the single flag above, which needs the word TRUE.
    EXPECT_EQ((QList<bool>{true, false, true}), first.gbl(QStringLiteral("bits"), ok));
    EXPECT_DOUBLE_EQ(2.5, first.gd(QStringLiteral("ratio"), ok));
    // The row stores 42 here, so a result of 0 shows that the value was not taken over.
    EXPECT_EQ(0, first.gll(QStringLiteral("lower"), ok)) << "a tag in other letter case is not read";
    EXPECT_TRUE(ok);
    EXPECT_EQ("", first.gs(QStringLiteral("empty"), ok).toStdString());
    // The column holds the class name Child, but the children themselves are found through the
    // link table, which has no rows here.
    EXPECT_EQ(0, first.lcount(QStringLiteral("kids")));
    // These columns give no member: odd has no type word, a_h_b_h_STRING has the separator twice,
    // and weird ends in an unknown type word. The read as a whole still succeeds.
    for (const char* absent : {"odd", "a", "weird"})
        EXPECT_FALSE(first.hasMember(QLatin1String(absent))) << absent;

    const CHIntent& second = *records.at(1);
    EXPECT_EQ(9, second.gi(QStringLiteral("h_id"), ok));
    EXPECT_TRUE(second.gb(QStringLiteral("flag"), ok));
    // An empty text gives a list without elements, not a list with one empty element.
    EXPECT_TRUE(second.gsl(QStringLiteral("items"), ok).isEmpty());
    EXPECT_TRUE(second.gil(QStringLiteral("nums"), ok).isEmpty());
    EXPECT_DOUBLE_EQ(0.0, second.gd(QStringLiteral("ratio"), ok)) << "NULL";
}

// Each failed read names its cause: a missing table, a file that is damaged
// or none at all, a file another process keeps locked.
TEST_F(RecordTest, EachFailedReadNamesWhatStoodInItsWay)
{
    // This file is a valid database that merely lacks the credential table, so its fault must not
    // speak of corruption.
    const QString empty = path(QStringLiteral("empty.pdb"));
    sql(empty, {QStringLiteral("CREATE TABLE other (a_h_STRING TEXT)")});
    const QString garbage = path(QStringLiteral("garbage.pdb"));
    // A page of x characters does not begin with the SQLite file header, hence the text "file is
    // not a database".
    writeFile(QStringLiteral("garbage.pdb"), QByteArray(4096, 'x'));
    const QString truncated = path(QStringLiteral("truncated.pdb"));
    sql(truncated, credentialTable(false));
    // Keeping only the first 4096 bytes leaves the header and schema readable while the pages they
    // refer to are gone. SQLite therefore accepts the file as a database and then reports it as
    // malformed.
    ASSERT_TRUE(QFile::resize(truncated, 4096));
    const QString locked = path(QStringLiteral("locked.pdb"));
    sql(locked, credentialTable(false));
    CDBConnection holder(locked);
    ASSERT_TRUE(holder.initDB());
    // The exclusive transaction belongs to the connection, not to the statement. Deleting the
    // statement below leaves the lock in place until holder goes out of scope at the end of the
    // test.
    CDBStatement* exclusive = holder.createStatement(QStringLiteral("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(exclusive && exclusive->execute());
    holder.deleteStatement(&exclusive);

    const struct
    {
        QString file;
        QString fault;
    } cases[] = {
        {empty, QStringLiteral("ERROR :: Table CKRTVskDetails does not exist.")},
        {garbage, "ERROR :: The database " + garbage + " is corrupt or no database (file is not a database)"},
        {truncated,
         "ERROR :: The database " + truncated + " is corrupt or no database (database disk image is malformed)"},
        {locked, "ERROR :: The database " + locked
                     + " stayed locked by another process; run the migration again once it is free"},
    };
    // With a limit of 0 the locked case fails at once instead of waiting for the lock. The setting
    // is static, so the former value is kept and put back after the loop; otherwise later tests
    // would run without any waiting time.
    const int limit = CDBStatement::setPrepareBusyLimitMs(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Emptied before each case, so that the check for no records speaks about this read alone.
        m_sequence.records().clear();
        EXPECT_FALSE(read(c.file));
        EXPECT_EQ(c.fault, m_sequence.readFault());
        EXPECT_TRUE(m_sequence.records().isEmpty());
    }
    CDBStatement::setPrepareBusyLimitMs(limit);
}

// A page damaged behind the first rows stops the row loop like its end
// does: the read must fail, not pass with the rows after it left out.
TEST_F(RecordTest, ADamagedPageBehindTheFirstRowsFailsTheRead)
{
    const QString damaged = path(QStringLiteral("damaged.pdb"));
    QStringList statements = credentialTable(false);
    const QString filler(400, QLatin1Char('f'));
    // 300 rows of about 400 bytes make roughly 120000 bytes, or some 30 pages of 4096. Their ids
    // lie above 7 and 9, so the two ordinary rows stay in front and are read before the damage is
    // met.
    for (int id = 100; id < 400; ++id)
        statements << QStringLiteral("INSERT INTO CKRTVskDetails (h_id_h_LONGLONG,vskname_h_STRING) VALUES(%1,'%2')")
                          .arg(id)
                          .arg(filler);
    sql(damaged, statements);
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    // Makes sure that the table really spans many pages. In a small file the last page could be
    // one that is needed before the first row can be read, and the test would then check another
    // case.
    ASSERT_GT(file.size(), 8 * pageSize);
    // The last page holds the last rows inserted.
    ASSERT_TRUE(file.seek(file.size() - pageSize));
    // The byte 0xff is not a valid b-tree page type, so SQLite reports the damage when the row
    // loop reaches this page. Closing the file afterwards flushes the bytes before the database is
    // read.
    file.write(QByteArray(pageSize, '\xff'));
    file.close();

    EXPECT_FALSE(read(damaged));
    EXPECT_EQ("ERROR :: The database " + damaged + " is corrupt or no database (database disk image is malformed)",
              m_sequence.readFault());
}

TEST_F(RecordTest, ATableWithoutRowsIsReadAndTransfersNothing)
{
    const QString source = path(QStringLiteral("source.pdb"));
    // Only the two CREATE statements are taken, which leaves out the rows.
    sql(source, {credentialTable(false).at(0), credentialTable(false).at(1)});
    ASSERT_TRUE(read(source));
    EXPECT_TRUE(m_sequence.records().isEmpty());
    const QString target = path(QStringLiteral("target.pdb"));
    // No read follows makeTarget() here, so the pool already names the target when transferData()
    // runs. Having nothing to carry counts as success.
    makeTarget(target);
    EXPECT_TRUE(m_sequence.transferData());
}

TEST_F(RecordTest, CredentialRecordsAreWrittenAsNewRowsWithTheirStoredValues)
{
    const QString source = path(QStringLiteral("source.pdb"));
    const QString target = path(QStringLiteral("target.pdb"));
    sql(source, credentialTable(false));
    makeTarget(target);
    ASSERT_TRUE(read(source));
    // read() left the pool on the source, so it has to be moved before the transfer.
    pointPoolAt(target);
    ASSERT_TRUE(m_sequence.transferData());

    // The source ids 7 and 9 become 1 and 2, because the target numbers its rows itself. The order
    // of the records is kept, and the other selected columns arrive unchanged.
    const QStringList rows = sql(
        target, {QStringLiteral(
                    "SELECT h_id_h_LONGLONG,vskname_h_STRING,passphrase_h_STRING,username_h_STRING,password_h_STRING,"
                    "providertype_h_LONGLONG,attachable_id_h_LONGLONG,attachable_type_h_STRING FROM CKRTVskDetails "
                    "ORDER BY h_id_h_LONGLONG")});
    // The stored 64-bit value is carried whole.
    EXPECT_EQ((QStringList{"1|localvsk|9f9f|admin|c1c1|5000000000|-1|", "2|second||it's me||0|-1|"}), rows);
    // The creation time is the exception to carrying values as stored: the source value is
    // replaced when the new row is written.
    const QStringList stamps = sql(target, {QStringLiteral("SELECT created_at_h_STRING FROM CKRTVskDetails")});
    ASSERT_EQ(2, stamps.size());
    EXPECT_NE("Jan-01-2020 01:02:03:004 am", stamps.at(0).toStdString()) << "stamped at the transfer";

    bool ok = false;
    // Unlike sql(), findOne() goes through the pool, which still names the target. This shows that
    // the running classes can load a carried record, not only that its columns hold the right
    // text.
    QSharedPointer<CHIntent> found =
        CHIntent::findOne(QStringLiteral("CKRTVskDetails"), ok, QStringLiteral("vskname"), QStringLiteral("localvsk"));
    ASSERT_TRUE(found);
    EXPECT_EQ("c1c1", found->gs(QStringLiteral("password"), ok).toStdString());
}

// A credential set on the running version before the migration is the
// newer one: it stays alone, the other records are carried.
TEST_F(RecordTest, ACredentialTheTargetHoldsAlreadyIsKeptAndTheEarlierOneIsNotAddedBesideIt)
{
    const QString source = path(QStringLiteral("source.pdb"));
    const QString target = path(QStringLiteral("target.pdb"));
    sql(source, credentialTable(false));
    makeTarget(target);
    // Goes in after makeTarget(), which creates the table, and before the transfer. It shares the
    // vskname localvsk with the source row 7 but has another user name, so the result shows which
    // of the two survived.
    sql(target, {QStringLiteral("INSERT INTO CKRTVskDetails (vskname_h_STRING,username_h_STRING) "
                                "VALUES('localvsk','newadmin')")});
    ASSERT_TRUE(read(source));
    pointPoolAt(target);
    ASSERT_TRUE(m_sequence.transferData());

    // Two records were read but only second is counted: the one left out because the target holds
    // it already is no failure, and transferData() still returns true.
    EXPECT_EQ(1, m_sequence.carriedCount());
    EXPECT_EQ((QStringList{"localvsk|newadmin", "second|it's me"}),
              sql(target, {QStringLiteral("SELECT vskname_h_STRING,username_h_STRING FROM CKRTVskDetails "
                                          "ORDER BY h_id_h_LONGLONG")}));
}

TEST_F(RecordTest, AColumnTheTargetLacksFailsTheTransferAndWritesNothing)
{
    const QString source = path(QStringLiteral("source.pdb"));
    const QString target = path(QStringLiteral("target.pdb"));
    // The source has the column extra_h_STRING, which the target table lacks. Reading succeeds,
    // since the columns are taken from the source itself; the mismatch only shows when the row is
    // written.
    sql(source, credentialTable(true));
    makeTarget(target);
    ASSERT_TRUE(read(source));
    pointPoolAt(target);
    EXPECT_FALSE(m_sequence.transferData());
    // A failed transfer must not leave a row with the extra value silently dropped, so the count
    // has to be 0.
    EXPECT_EQ((QStringList{"0"}), sql(target, {QStringLiteral("SELECT count(*) FROM CKRTVskDetails")}));
}

// Children of a record: tables of a parent class and its child class.
class ChildRecordTest : public RecordTest
{
protected:
    // The values given here serve as samples for the column types: the text becomes
    // label_h_STRING, the double list values_h_DOUBLELIST, the record kid_h_HINTENT and the record
    // list kids_h_HINTENTLIST. The child comes first because the parent's kid member is given a
    // pointer to it. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        m_target = path(QStringLiteral("target.pdb"));
        pointPoolAt(m_target);
        CHIntent child(QStringLiteral("MigChild"));
        child.amm(QStringLiteral("label"), "");
        child.amm(QStringLiteral("values"), QList<double>());
        child.enableActiveRecord();
        ASSERT_TRUE(child.createTable());
        CHIntent parent(QStringLiteral("MigParent"));
        parent.amm(QStringLiteral("name"), "");
        parent.amm(QStringLiteral("kid"), &child, true);
        parent.amm(QStringLiteral("kids"), IntentList(), true);
        parent.enableActiveRecord();
        ASSERT_TRUE(parent.createTable());
    }
    // Builds a record that has no h_id of its own, so it counts as new. The value 3.14159265 has
    // more digits than are stored, which makes the rounding visible.
    static QSharedPointer<CHIntent> child(QString const& label)
    {
        QSharedPointer<CHIntent> made(new CHIntent(QStringLiteral("MigChild")));
        made->amm(QStringLiteral("label"), label);
        made->amm(QStringLiteral("values"), QList<double>{3.14159265, 2});
        made->enableActiveRecord();
        return made;
    }
    // Adds one single child labelled k besides the given list, so each record covers both ways of
    // holding children, even when kids is empty.
    static QSharedPointer<CHIntent> parent(IntentList const& kids)
    {
        QSharedPointer<CHIntent> made(new CHIntent(QStringLiteral("MigParent")));
        made->amm(QStringLiteral("name"), "p");
        made->amm(QStringLiteral("kid"), child(QStringLiteral("k")), false);
        made->amm(QStringLiteral("kids"), kids, false);
        made->enableActiveRecord();
        return made;
    }
    // Calls the sequence's save() directly, without a read. The id -1 and the empty type stand for
    // a record without a parent. The result is the new row id, or 0 on failure.
    int save(QSharedPointer<CHIntent> const& record)
    {
        QSharedPointer<CDBConnection> connection = CDBConnectionPool::getInstance()->popDBConnection();
        return m_sequence.save(record, connection, -1, QString());
    }
    QStringList rowsOf(QString const& select) { return sql(m_target, {select}); }

    // Kept so that rowsOf() can open the same file on a connection of its own and see only what
    // has been committed.
    QString m_target;
};

TEST_F(ChildRecordTest, ChildrenAreWrittenUnderTheParentWithTheirLinkRows)
{
    // The parent gets row 1 and its id is stored in each child, so it must be written before them.
    // The children follow in member order: k gets row 1, then a and b get rows 2 and 3.
    const int rowId = save(parent({child(QStringLiteral("a")), child(QStringLiteral("b"))}));
    EXPECT_EQ(1, rowId);
    // Doubles are stored with six significant digits, so 3.14159265 becomes 3.14159, and the list
    // is joined with the |$| mark.
    EXPECT_EQ((QStringList{"k|3.14159|$|2|1|MigParent", "a|3.14159|$|2|1|MigParent", "b|3.14159|$|2|1|MigParent"}),
              rowsOf(QStringLiteral("SELECT label_h_STRING,values_h_DOUBLELIST,attachable_id_h_LONGLONG,"
                                    "attachable_type_h_STRING FROM MigChild ORDER BY h_id_h_LONGLONG")));
    EXPECT_EQ((QStringList{"1|1|MigChild|kid", "1|2|MigChild|kids", "1|3|MigChild|kids"}),
              rowsOf(QStringLiteral("SELECT parent_id,child_id,child_type,child_name FROM MigParent_polymorphic "
                                    "ORDER BY h_id")));
    // The parent's own columns hold only the class name of the children. Which rows belong to it
    // is told by the link rows checked above.
    EXPECT_EQ((QStringList{"p|MigChild|MigChild"}),
              rowsOf(QStringLiteral("SELECT name_h_STRING,kid_h_HINTENT,kids_h_HINTENTLIST FROM MigParent")));
}

TEST_F(ChildRecordTest, AChildStoredAlreadyRollsBackTheWholeRecord)
{
    QSharedPointer<CHIntent> stored = child(QStringLiteral("b"));
    // A row id marks this child as stored already, which save() refuses. It stands behind a in the
    // list, so the parent and the children before it may have been written by then, and a plain
    // return would leave them behind without their sibling.
    stored->amm(QStringLiteral("h_id"), 5);
    EXPECT_EQ(0, save(parent({child(QStringLiteral("a")), stored})));
    for (const char* table : {"MigParent", "MigChild", "MigParent_polymorphic"})
        EXPECT_EQ((QStringList{"0"}), rowsOf(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))))
            << table;
    // The connection's transaction is over: the next record goes in.
    EXPECT_EQ(1, save(parent({})));
}

} // namespace
