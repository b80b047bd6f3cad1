/*
 * Builds the small object trees that the persistence tests store and gives each test a fresh
 * database to store them in. The constructors declare the members with default values, the make
 * functions fill them, and SetUp registers the classes before the tables are created. Tests write
 * through the objects and then check the tables with query() and rows(), which open a connection
 * of their own instead of using the pool's. TearDown resets the pool so that the next test can
 * start on another file.
 */
#include "persistfixture.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"

CTestLeaf::CTestLeaf() : CHIntentInheritor(QStringLiteral("CTestLeaf"))
{
    amm(QStringLiteral("note"), "");
    enableActiveRecord();
}

CTestChild::CTestChild() : CHIntentInheritor(QStringLiteral("CTestChild"))
{
    amm(QStringLiteral("label"), "");
    amm(QStringLiteral("value"), 0);
    amm(QStringLiteral("leaves"), IntentList(), false);
    enableActiveRecord();
}

// The default given to amm() fixes the kind of the member, and the kind shows in the column name:
// 0 gives count_h_LONGLONG, false gives flag_h_BOOL and an empty QStringList gives
// tags_h_STRINGLIST. Changing a default's type therefore renames the column the tests query.
CTestParent::CTestParent() : CHIntentInheritor(QStringLiteral("CTestParent"))
{
    amm(QStringLiteral("name"), "");
    amm(QStringLiteral("count"), 0);
    amm(QStringLiteral("ratio"), 0.0);
    amm(QStringLiteral("flag"), false);
    amm(QStringLiteral("tags"), QStringList());
    amm(QStringLiteral("nums"), QList<long long>());
    amm(QStringLiteral("dvals"), QList<double>());
    amm(QStringLiteral("bits"), QList<bool>());
    CTestChild child;
    amm(QStringLiteral("child"), &child, false);
    amm(QStringLiteral("children"), IntentList(), false);
    enableActiveRecord();
    // With the name as key, saving a second parent of the same name fails, so tests that store
    // several parents need distinct names.
    addPrimaryKey(QStringLiteral("name"));
}

QSharedPointer<CHIntent> makeLeaf(QString const& note)
{
    QSharedPointer<CHIntent> leaf(new CTestLeaf());
    leaf->amm(QStringLiteral("note"), note);
    return leaf;
}

QSharedPointer<CHIntent> makeChild(QString const& label, QStringList const& leafNotes)
{
    QSharedPointer<CHIntent> child(new CTestChild());
    child->amm(QStringLiteral("label"), label);
    for (QString const& note : leafNotes)
        child->append(QStringLiteral("leaves"), makeLeaf(note), false);
    return child;
}

// The tests count on this shape: three children (nested, a, b) and three leaves (n1, a1, a2),
// hence three link rows for the parent and three for its children. A change here alters the
// expected numbers in the save and remove tests.
QSharedPointer<CHIntent> makeParent(QString const& name)
{
    QSharedPointer<CHIntent> parent(new CTestParent());
    parent->amm(QStringLiteral("name"), name);
    parent->amm(QStringLiteral("child"), makeChild(QStringLiteral("nested"), {QStringLiteral("n1")}), false);
    parent->append(QStringLiteral("children"),
                   makeChild(QStringLiteral("a"), {QStringLiteral("a1"), QStringLiteral("a2")}), false);
    parent->append(QStringLiteral("children"), makeChild(QStringLiteral("b")), false);
    return parent;
}

namespace {
void registerTestClasses()
{
    CHIntent::registerClass(QStringLiteral("CTestLeaf"), QSharedPointer<CHIntent>(new CTestLeaf()));
    CHIntent::registerClass(QStringLiteral("CTestChild"), QSharedPointer<CHIntent>(new CTestChild()));
    CHIntent::registerClass(QStringLiteral("CTestParent"), QSharedPointer<CHIntent>(new CTestParent()));
}
} // namespace

void PersistTest::SetUp()
{
    registerTestClasses();
    ASSERT_TRUE(m_dir.isValid());
    m_file = m_dir.filePath(QStringLiteral("krt.pdb"));
    // The pool must know the file before the tables are made, and the classes must be registered
    // by then, because tables are created for registered classes.
    CDBConnectionPool::getInstance()->setFileName(m_file);
    CHIntent::initializeDataBase();
}

void PersistTest::TearDown()
{
    CDBConnectionPool::getInstance()->reset();
}

// Once execute() has succeeded the statement already stands on its first row, so the loop reads
// before it calls nextRow(). A result without rows has no columns and gives an empty list.
QStringList PersistTest::query(QString const& sql)
{
    CDBConnection connection(m_file);
    EXPECT_TRUE(connection.initDB());
    CDBStatement* statement = connection.createStatement(sql);
    QStringList result;
    if (statement && statement->execute()) {
        while (statement->numColumns() > 0) {
            QStringList row;
            bool ok = false;
            for (int column = 0; column < statement->numColumns(); ++column)
                row << statement->getText(column, ok);
            result << row.join(QLatin1Char('|'));
            if (!statement->nextRow())
                break;
        }
    } else {
        ADD_FAILURE() << "statement failed: " << sql.toStdString();
    }
    // The statement is released while the connection that created it is still in scope.
    connection.deleteStatement(&statement);
    return result;
}

int PersistTest::rows(QString const& table)
{
    // An empty result reads as 0, because value(0) then gives an empty string; query() has already
    // recorded the failure if the statement didn't run.
    return query(QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).toInt();
}

void PersistTest::exec(QString const& sql)
{
    CDBConnection connection(m_file);
    // ASSERT_TRUE returns from the function and so needs a void one; query() returns a list and
    // uses EXPECT_TRUE and ADD_FAILURE instead.
    ASSERT_TRUE(connection.initDB());
    CDBStatement* statement = connection.createStatement(sql);
    ASSERT_TRUE(statement && statement->execute()) << sql.toStdString();
    connection.deleteStatement(&statement);
}

// Used where rows or children come back in no promised order; the caller's list stays as it is,
// since the parameter is a copy.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList labelsOf(IntentList const& list, QString const& member)
{
    QStringList labels;
    bool ok = false;
    // A null element shows up as "<null>" in the compared list instead of ending the test run.
    for (auto const& element : list)
        labels << (element ? element->gs(member, ok) : QStringLiteral("<null>"));
    return labels;
}
