// Reading the stored records of the previous version's database by the
// columns its tables have.
#include "cmigrationsequence.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "intentsql.h"
#include "logger.h"
#include "logmacro.h"

using namespace IntentSql;

namespace {
const QString CREDENTIAL_CLASS = QStringLiteral("CKRTVskDetails");
const QString MSG_NO_TABLE = QStringLiteral("ERROR :: Table %1 does not exist.");
const QString MSG_BUSY = QStringLiteral(
    "ERROR :: The database %1 stayed locked by another process; run the migration again once it is free");
const QString MSG_CORRUPT = QStringLiteral("ERROR :: The database %1 is corrupt or no database (%2)");
const QString MSG_NOT_OPEN = QStringLiteral("ERROR :: The database %1 cannot be opened");

// The member name and the type word of a column; false for a column whose
// name holds no type word.
bool splitColumnName(QString const& columnName, QString& member, QString& typeWord)
{
    // KeepEmptyParts keeps the positions fixed: an empty member name still leaves the type word at
    // index 1. Parts after the second are ignored.
    const QStringList parts = columnName.split(columnSeparator(), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return false;
    member = parts.at(0);
    typeWord = parts.at(1);
    return true;
}

// Values are read only for a type word written exactly as the scheme writes it.
int exactKind(QString const& typeWord)
{
    // The word must equal its own trimmed upper-case form. One with a lower-case letter or an
    // outer blank gives UnknownType without stringToType() being asked.
    return typeWord == typeWord.trimmed().toUpper() ? CHIntent::stringToType(typeWord) : int(QMetaType::UnknownType);
}

// Releases the statement on every return of the function that made it.
class StatementGuard
{
public:
    // A null connection gives a null statement instead of a crash. The initialisers run in the
    // order the members are declared, connection first.
    StatementGuard(QSharedPointer<CDBConnection> const& connection, QString const& sql)
        : m_connection(connection), mp_statement(connection ? connection->createStatement(sql) : nullptr)
    {}
    ~StatementGuard()
    {
        if (mp_statement)
            m_connection->deleteStatement(&mp_statement);
    }
    // A copy would hold the same raw statement, and both destructors would then release it.
    StatementGuard(StatementGuard const&) = delete;
    StatementGuard& operator=(StatementGuard const&) = delete;

    CDBStatement* get() const { return mp_statement; }
    // False for a null statement too, so callers need no null check of their own before running
    // it.
    bool execute() { return mp_statement && mp_statement->execute(); }
    // True while the statement stands on a row.
    bool hasRow() const { return mp_statement && mp_statement->numColumns() > 0; }
    // Its rows all read: a failed step ends the row loop too.
    bool readWhole() const { return mp_statement && mp_statement->isDone(); }

private:
    // Shared, so the connection outlives the statement that the destructor hands back to it.
    QSharedPointer<CDBConnection> m_connection;
    CDBStatement* mp_statement;
};
} // namespace

// Builds an empty record from the columns of the credential table, then fills one clone of it per
// row. False does not mean RECORDS is empty: the rows that could be read are in it even when
// others failed.
bool CMigrationSequence::getDataFromDB(QList<QSharedPointer<CHIntent>>& records)
{
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> connection = pool->popDBConnection();
    // Both start fresh for each run. pr_readFailed() keeps only the first fault, so a text left
    // from an earlier run would hide the new one.
    m_readIncomplete = false;
    m_readFault.clear();
    QSharedPointer<CHIntent> structure = createTableStructure(CREDENTIAL_CLASS, connection);
    if (structure) {
        // The name matters beyond reading: transferData() and save() take the class, and with it
        // the table, from getName().
        structure->setName(CREDENTIAL_CLASS);
        populateDataFromDB(CREDENTIAL_CLASS, structure, connection, records);
        m_structures.insert(CREDENTIAL_CLASS, structure);
    }
    pool->pushDBConnection(connection, true);
    // A missing table, an unreadable file or a row left behind: carrying on
    // would retire the old folders with records still in them.
    return structure && !m_readIncomplete;
}

// Asks SQLite for the table's columns, one result row per column, and gives the new record an
// empty member of the matching type for each. Null when the query fails or lists no column.
// copyToNewStructure() uses it on the target database in the same way.
QSharedPointer<CHIntent> CMigrationSequence::createTableStructure(QString className,
                                                                  QSharedPointer<CDBConnection> connection)
{
    StatementGuard statement(connection, QStringLiteral("pragma table_info( %1 )").arg(table(className)));
    // For a missing table SQLite's table_info runs without error and returns no rows, so a
    // successful execute() alone does not prove that the table exists.
    if (!statement.execute() || !statement.hasRow()) {
        pr_readFailed(statement.get(), connection, className);
        return QSharedPointer<CHIntent>();
    }
    QSharedPointer<CHIntent> structure(new CHIntent());
    QString columnName;
    // execute() already stands on the first row, so the step comes at the end of the loop;
    // stepping first would lose the first column of the table.
    do {
        for (int column = 0; column < statement.get()->numColumns(); ++column) {
            bool ok = false;
            if (statement.get()->columnName(column) == QLatin1String("name"))
                columnName = statement.get()->getText(column, ok);
        }
        pr_addStructureMember(*structure, columnName);
    } while (statement.get()->nextRow());
    return structure;
}

// A busy, a damaged and an unopened file each named as what it is; any other
// failure means the table is not there. Only the first fault is kept.
void CMigrationSequence::pr_readFailed(CDBStatement const* statement, QSharedPointer<CDBConnection> const& connection,
                                       QString const& className)
{
    const QString file = connection ? connection->getFileName() : QString();
    // The missing table is the fallback text. A null statement has to be ruled out first, because
    // the later tests call methods on it.
    QString fault = MSG_NO_TABLE.arg(className);
    if (!statement)
        fault = MSG_NOT_OPEN.arg(file);
    else if (statement->isBusy())
        fault = MSG_BUSY.arg(file);
    else if (statement->isCorrupt())
        fault = MSG_CORRUPT.arg(file, statement->getStatusMsg());
    KRT_LOG_ERROR(fault);
    if (m_readFault.isEmpty())
        m_readFault = fault;
}

// Turns one column name into a member holding the empty value of its type. A name without a type
// word, or with a type not listed here, adds no member, and pr_setFromColumn() later passes over
// columns that have none.
void CMigrationSequence::pr_addStructureMember(CHIntent& structure, QString const& columnName)
{
    QString member;
    QString typeWord;
    if (!splitColumnName(columnName, member, typeWord))
        return;
    // Not exactKind(): a type word that stringToType() accepts in another spelling still makes the
    // member, though pr_setFromColumn() then treats the column's kind as unknown.
    const int kind = CHIntent::stringToType(typeWord);
    if (kind == QMetaType::LongLong)
        structure.amm(member, 0);
    else if (kind == QMetaType::Bool)
        structure.amm(member, false);
    else if (kind == QMetaType::Double)
        structure.amm(member, 0.0);
    else if (kind == QMetaType::QString)
        structure.amm(member, QString());
    else if (kind == m_hsharedptr_id)
        structure.amm(member, QSharedPointer<CHIntent>(new CHIntent()), true);
    else if (kind == QMetaType::QStringList)
        structure.amm(member, QStringList());
    else if (kind == m_intlist_id)
        structure.amm(member, QList<long long>());
    else if (kind == m_doublelist_id)
        structure.amm(member, QList<double>());
    else if (kind == m_boollist_id)
        structure.amm(member, QList<bool>());
    else if (kind == m_hintentlist_id)
        structure.amm(member, QList<QSharedPointer<CHIntent>>(), true);
}

// Collects the row ids of a table before any row is read in full. After a failure the ids gathered
// so far are still returned, and m_readIncomplete carries the failure to getDataFromDB().
QList<long long> CMigrationSequence::getallIds(QString className, QSharedPointer<CDBConnection> connection)
{
    QList<long long> ids;
    const QString sql = QStringLiteral("select %1 from %2").arg(rowIdColumn(), table(className));
    const auto takeId = [&ids](CDBStatement& row) {
        bool ok = false;
        ids.append(row.getInt(0, ok));
    };
    if (!pr_readRows(className, connection, sql, takeId))
        m_readIncomplete = true;
    return ids;
}

// Runs one query for the ids and then one per id, so a row that cannot be read costs only itself
// and the rows after it are still tried.
void CMigrationSequence::populateDataFromDB(QString className, QSharedPointer<CHIntent> structure,
                                            QSharedPointer<CDBConnection>& connection,
                                            QList<QSharedPointer<CHIntent>>& records)
{
    for (long long id : getallIds(className, connection)) {
        // A fresh clone per row: a column that sets nothing leaves the empty value there, not the
        // value of the row before.
        QSharedPointer<CHIntent> record(structure->clone());
        if (!populateData(className, record, connection, int(id))) {
            // The record is left out of RECORDS, but the loop goes on. The flag alone makes
            // getDataFromDB() return false at the end.
            m_readIncomplete = true;
            continue;
        }
        // Has to follow populateData(), which reads the row id that the search for children starts
        // from.
        populatePolyMorphicInfo(className, record, connection);
        records.append(record);
    }
}

// Fills RECORD from the row with this id. With -1 there is no where clause: each row of the table
// is written into the same record, so values of later rows replace those of earlier ones.
bool CMigrationSequence::populateData(QString className, QSharedPointer<CHIntent> record,
                                      QSharedPointer<CDBConnection> connection, int id)
{
    QString sql = QStringLiteral("select * from %1").arg(table(className));
    if (id != -1)
        sql += QStringLiteral(" where %1=%2").arg(rowIdColumn(), literal(id));
    // Columns are matched to members by name, so their order in the table does not matter to
    // "select *".
    return pr_readRows(className, connection, sql, [this, &record](CDBStatement& row) {
        for (int column = 0; column < row.numColumns(); ++column)
            pr_setFromColumn(*record, &row, column);
    });
}

// Runs SQL and hands TAKE each row; false, the fault logged and kept, when it
// does not run or a step fails before the last row.
bool CMigrationSequence::pr_readRows(QString const& className, QSharedPointer<CDBConnection> const& connection,
                                     QString const& sql, std::function<void(CDBStatement&)> const& take)
{
    StatementGuard statement(connection, sql);
    if (statement.execute()) {
        // Starts with hasRow() because execute() has already fetched the first row; a result
        // without rows never calls TAKE.
        for (bool row = statement.hasRow(); row; row = statement.get()->nextRow())
            take(*statement.get());
        // nextRow() ends the loop both after the last row and on a failed step, and only this test
        // tells them apart. What TAKE did with earlier rows is not undone on failure.
        if (statement.readWhole())
            return true;
    }
    pr_readFailed(statement.get(), connection, className);
    return false;
}

// Sets one member from one column. A column whose name has no type word, or whose member the
// record lacks, is skipped without an error.
void CMigrationSequence::pr_setFromColumn(CHIntent& record, CDBStatement* statement, int column)
{
    QString member;
    QString typeWord;
    if (!splitColumnName(statement->columnName(column), member, typeWord) || !record.hasMember(member))
        return;
    const int kind = exactKind(typeWord);
    if (setMemberFromColumn(record, member, kind, statement, column))
        return;
    // Child lists that setMemberFromColumn() did not set start out empty here; pr_attachChild()
    // then appends the children found through the link table.
    if (kind == m_hintentlist_id)
        record.amm(member, QList<QSharedPointer<CHIntent>>(), false);
}

// Reads the children of one record. Each row of the class's link table gives a child's id, its
// class and the parent member it belongs to; the child is read from its own table and attached
// under that member.
bool CMigrationSequence::populatePolyMorphicInfo(QString className, QSharedPointer<CHIntent> record,
                                                 QSharedPointer<CDBConnection> connection)
{
    bool ok = false;
    const int id = record->getintMember(rowIdMember(), ok);
    StatementGuard statement(
        connection, QStringLiteral("select * from %1 where parent_id = %2").arg(linkTable(className), literal(id)));
    if (!statement.execute()) {
        KRT_LOG_ERROR(MSG_NO_TABLE.arg(className));
        return false;
    }
    int childId = 0;
    QString childType;
    QString childName;
    for (bool row = statement.hasRow(); row; row = statement.get()->nextRow()) {
        CDBStatement* link = statement.get();
        for (int column = 0; column < link->numColumns(); ++column) {
            const QString name = link->columnName(column);
            if (name == QLatin1String("child_id"))
                childId = link->getInt(column, ok);
            else if (name == QLatin1String("child_type"))
                childType = link->getText(column, ok);
            else if (name == QLatin1String("child_name"))
                childName = link->getText(column, ok);
        }
        // Only classes whose structure is known are read: the type names a table.
        QSharedPointer<CHIntent> childStructure = getStructure(childType);
        if (!childStructure)
            continue;
        QSharedPointer<CHIntent> child(childStructure->clone());
        populateData(childType, child, connection, childId);
        pr_attachChild(*record, childName, child);
    }
    return true;
}

// The member's type in the parent decides: a single child is set, so a second link row for the
// same member replaces the first, while a list grows by one per row. For a member of another type
// the child is dropped.
void CMigrationSequence::pr_attachChild(CHIntent& record, QString const& memberName, QSharedPointer<CHIntent> child)
{
    const int kind = record.type(memberName);
    if (kind == m_hsharedptr_id)
        record.amm(memberName, child, true);
    else if (kind == m_hintentlist_id)
        record.append(memberName, child, true);
}

QSharedPointer<CHIntent> CMigrationSequence::getStructure(QString className)
{
    // value() returns a null pointer for an unknown class and, unlike operator[] on a non-const
    // map, adds no entry for it.
    return m_structures.value(className);
}
