// Writing the records read from the previous database into the new one,
// each record with its children in a transaction of its own.
#include "cmigrationsequence.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "intentsql.h"
#include "logger.h"
#include "logmacro.h"

#include <QRegularExpression>

using namespace IntentSql;

namespace {
const QString MSG_SAVE_FAILED = QStringLiteral("ERROR :: to save data for %1");
const QString MSG_SAVED = QStringLiteral("Successfully transfered and saved data for %1");
const QString MSG_BAD_MEMBER_NAME = QStringLiteral("ERROR :: The member %1 of %2 cannot be named in a statement");
const QString MSG_KEPT_HELD =
    QStringLiteral("The running version holds a %1 record for %2 already: it is kept, and the "
                   "earlier version's is not carried over");
// What names one stored credential.
const QString CREDENTIAL_KEY_MEMBER = QStringLiteral("vskname");

// Member names come from the previous database's column names: only plain
// names may become statement parameters.
bool isPlainParameter(QString const& parameter)
{
    // anchoredPattern() makes the whole text count, not a part of it: ":vskname" passes, while
    // ":", ":a_b" and ":a b" do not.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral(":[A-Za-z0-9]+")));
    return plain.match(parameter).hasMatch();
}
} // namespace

// Checks, copies and saves the records one by one and stops at the first failure. Records saved
// before it stay, as each has its own transaction. With three records, the first held by the
// target, the second saved and the third failing, the result is false and m_carried is 1.
bool CMigrationSequence::transferData()
{
    // Not given back to the pool: it closes when the transfer ends.
    QSharedPointer<CDBConnection> connection = CDBConnectionPool::getInstance()->popDBConnection();
    m_carried = 0;
    for (QSharedPointer<CHIntent> const& record : qAsConst(m_records)) {
        bool ok = false;
        const QString key = record->gs(CREDENTIAL_KEY_MEMBER, ok);
        // A record whose key member cannot be read is not looked up in the target; it goes
        // straight on to be copied.
        if (ok && pr_heldByTarget(connection, *record, key)) {
            KRT_LOG_INFO(MSG_KEPT_HELD.arg(record->getName(), key));
            continue;
        }
        QSharedPointer<CHIntent> copy = copyToNewStructure(record, connection);
        if (copy)
            copy->resetActiveRecord();
        // The parent id -1 and the empty parent type mark a record without a parent, which makes
        // save() open and close the transaction itself.
        if (!copy || save(copy, connection, -1, QString()) == 0) {
            KRT_LOG_ERROR(MSG_SAVE_FAILED.arg(record->getName()));
            return false;
        }
        KRT_LOG_INFO(MSG_SAVED.arg(record->getName()));
        ++m_carried;
    }
    return true;
}

// A credential the running version stored itself, set there before the
// migration, is the newer one. A target without the table holds none.
bool CMigrationSequence::pr_heldByTarget(QSharedPointer<CDBConnection> const& connection, CHIntent& record,
                                         QString const& key)
{
    const QString className = record.getName();
    // The key is stored data and the column name is built from a member name, so they enter the
    // text through literal() and identifier(). count(*) yields one row even when nothing matches.
    const QString sql =
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3")
            .arg(table(className), identifier(record.makeColumnName(CREDENTIAL_KEY_MEMBER, nullptr)), literal(key));
    CDBStatement* statement = executedStatement(connection, sql, className);
    if (!statement)
        return false;
    bool ok = false;
    // A count that could not be read is treated as not held. The value is taken before the
    // statement it comes from is released.
    const bool held = statement->getInt(0, ok) > 0 && ok;
    connection->deleteStatement(&statement);
    return held;
}

// Rebuilds a record on the structure known for its class, reading the columns of the target's
// table when none is known yet. It and pr_copyMember() call each other down the tree of children.
// A null result anywhere below makes the whole copy null, so no partly copied record reaches
// save().
QSharedPointer<CHIntent> CMigrationSequence::copyToNewStructure(QSharedPointer<CHIntent> record,
                                                                QSharedPointer<CDBConnection> connection)
{
    if (!record)
        return QSharedPointer<CHIntent>();
    const QString className = record->getName();
    QSharedPointer<CHIntent> structure = getStructure(className);
    if (!structure) {
        // A class without a table in the target cannot be written: the whole
        // record that holds it then fails.
        structure = createTableStructure(className, connection);
        if (!structure)
            return QSharedPointer<CHIntent>();
        structure->setName(className);
        // Kept by class name, so further records and children of this class need no new look at
        // the table.
        m_structures.insert(className, structure);
    }
    QSharedPointer<CHIntent> copy(structure->clone());
    copy->enableActiveRecord();
    for (QString const& member : copy->getMemberList()) {
        // Only a member that both sides have with the same type is copied. One that was a number
        // and is text in the new structure is not converted; it keeps the value it has in the
        // clone.
        if (!record->hasMember(member) || record->type(member) != copy->type(member))
            continue;
        if (!pr_copyMember(*copy, member, *record, connection))
            return QSharedPointer<CHIntent>();
    }
    return copy;
}

// Copies one member by its type; the caller has checked that both sides agree on it. Child records
// are not shared with the source but rebuilt through copyToNewStructure(). A type not listed here
// leaves the target unchanged and counts as success.
bool CMigrationSequence::pr_copyMember(CHIntent& target, QString const& name, CHIntent const& source,
                                       QSharedPointer<CDBConnection> const& connection)
{
    bool ok = false;
    const int kind = source.type(name);
    if (kind == QMetaType::LongLong)
        target.amm(name, static_cast<long long>(source.gll(name, ok)));
    else if (kind == QMetaType::Bool)
        target.amm(name, source.gb(name, ok));
    else if (kind == QMetaType::Double)
        target.amm(name, source.gd(name, ok));
    else if (kind == QMetaType::QString)
        target.amm(name, source.gs(name, ok));
    else if (kind == QMetaType::QStringList)
        target.amm(name, source.gsl(name, ok));
    else if (kind == m_intlist_id)
        target.amm(name, source.gil(name, ok));
    else if (kind == m_doublelist_id)
        target.amm(name, source.gdl(name, ok));
    else if (kind == m_boollist_id)
        target.amm(name, source.gbl(name, ok));
    else if (kind == m_hsharedptr_id) {
        QSharedPointer<CHIntent> copy = copyToNewStructure(source.gh(name, ok), connection);
        if (!copy)
            return false;
        target.amm(name, copy, true);
    } else if (kind == m_hintentlist_id) {
        // The copies are gathered first and set together, so the target never gets a list with
        // some of its children missing.
        QList<QSharedPointer<CHIntent>> copies;
        for (QSharedPointer<CHIntent> const& element : source.ghl(name, ok)) {
            QSharedPointer<CHIntent> copy = copyToNewStructure(element, connection);
            if (!copy)
                return false;
            copies.append(copy);
        }
        target.amm(name, copies, true);
    }
    return true;
}

// Inserts the record, asks for its new row id, then saves its children, which come back here
// through addToPolymorphicTable(). Returns the row id, or 0 on failure. That 0 travels up to the
// outermost call, whose rollback undoes the parent and the children already written.
int CMigrationSequence::save(QSharedPointer<CHIntent> record, QSharedPointer<CDBConnection>& connection, int parentId,
                             QString parentType)
{
    // Only the outermost call has no parent type. Children are saved inside its transaction, since
    // SQLite refuses a BEGIN within a transaction.
    const bool owner = parentType.isEmpty();
    // A null record is refused before BEGIN, so no transaction is left open for it.
    if (!record || (owner && !sqlTransaction(connection, true)))
        return 0;
    const QString className = record->getName();
    // These members have to be set before the loop below, which makes the column list from
    // whatever the record holds by then.
    record->amm(attachableIdMember(), parentId);
    record->amm(attachableTypeMember(), parentType);
    record->amm(createdAtMember(), timeStamp());
    record->amm(updateAtMember(), timeStamp());
    QStringList columns;
    QStringList parameters;
    for (QString const& member : record->getMemberList()) {
        // Left out so that SQLite assigns the id: the id from the earlier database may belong to
        // another row here.
        if (member == rowIdMember())
            continue;
        const QString parameter = parameterOf(member);
        // The parameter goes into the SQL text as it is, while the column name passes through
        // identifier(); hence the check on this one alone.
        if (!isPlainParameter(parameter)) {
            KRT_LOG_ERROR(MSG_BAD_MEMBER_NAME.arg(member, className));
            return pr_failSave(nullptr, connection, className, owner);
        }
        // Both lists grow by one in the same pass, so the nth column gets the nth parameter.
        // Skipping a member in only one of them would shift every value after it.
        columns.append(identifier(makeColumnName(record, member)));
        parameters.append(parameter);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES(%3);")
                            .arg(table(className), columns.join(QLatin1Char(',')), parameters.join(QLatin1Char(',')));
    CDBStatement* statement = connection ? connection->createStatement(sql) : nullptr;
    if (!statement)
        return pr_failSave(nullptr, connection, className, owner);
    for (QString const& member : record->getMemberList()) {
        const int index = statement->bindParameterIndex(parameterOf(member));
        // Index 0 means the statement has no such parameter. That is the case for the row id
        // member, which the first loop left out, and is no failure.
        if (index != 0 && !bindValue(member, index, statement, record))
            return pr_failSave(statement, connection, className, owner);
    }
    if (!statement->execute())
        return pr_failSave(statement, connection, className, owner);
    connection->deleteStatement(&statement);

    // SQLite keeps this value per connection and changes it with each insert, so it must be read
    // on the same connection and before any child or link row is written.
    statement = connection->createStatement(QStringLiteral("SELECT last_insert_rowid()"));
    if (!statement || !statement->execute())
        return pr_failSave(statement, connection, className, owner);
    bool ok = false;
    const int rowId = statement->getInt(0, ok);
    connection->deleteStatement(&statement);
    // From here on the record counts as stored: addToPolymorphicTable() refuses a child whose row
    // id is not -1.
    record->amm(rowIdMember(), rowId);

    // Children come after the parent's insert because their rows and the link rows carry its new
    // id.
    if (!pr_saveChildren(record, connection, rowId))
        return pr_failSave(nullptr, connection, className, owner);
    if (owner && !sqlTransaction(connection, false))
        return 0;
    return rowId;
}

// Always 0: what a failed save returns.
int CMigrationSequence::pr_failSave(CDBStatement* statement, QSharedPointer<CDBConnection>& connection,
                                    QString const& prefix, bool owner)
{
    // Null when the failure came before a statement was made or after it was released. The status
    // is printed first, as it is read from the statement.
    if (statement) {
        statement->printStatusMsg(prefix);
        connection->deleteStatement(&statement);
    }
    // A failed child leaves the transaction alone. Ending it here would take it away from the
    // outer save, which still has to roll back.
    if (owner)
        rollBack(connection);
    return 0;
}

// Stores the children held by single and list members, in list order, and stops at the first that
// fails. Members of other types are passed over, and an empty list writes nothing.
bool CMigrationSequence::pr_saveChildren(QSharedPointer<CHIntent> const& record,
                                         QSharedPointer<CDBConnection>& connection, int rowId)
{
    bool ok = false;
    const QString className = record->getName();
    for (QString const& member : record->getMemberList()) {
        const int kind = record->type(member);
        if (kind == m_hsharedptr_id) {
            QSharedPointer<CHIntent> child = record->getHIntentMember(member, ok);
            if (!addToPolymorphicTable(connection, child, className, rowId, member))
                return false;
        } else if (kind == m_hintentlist_id) {
            const long long count = record->lcount(member);
            for (long long index = 0; index < count; ++index) {
                QSharedPointer<CHIntent> child = record->ghlAt(member, index, ok);
                if (!addToPolymorphicTable(connection, child, className, rowId, member))
                    return false;
            }
        }
    }
    return true;
}

// A record is stored in the form its own class stores it in.
bool CMigrationSequence::bindValue(QString memberName, int index, CDBStatement* statement,
                                   QSharedPointer<CHIntent> record)
{
    // CHIntent reports a failed bind as 0, which becomes false here and ends the save.
    return record && record->bindValue(memberName, index, statement, nullptr) != 0;
}

QString CMigrationSequence::makeColumnName(QSharedPointer<CHIntent> record, QString memberName)
{
    return record ? record->makeColumnName(memberName, nullptr) : QString();
}

// Saves the child, then writes the link row that ties it to its parent. The link row needs the
// child's new id, so the order cannot be swapped. It also holds the member name, by which
// populatePolyMorphicInfo() finds the child's place when reading.
bool CMigrationSequence::addToPolymorphicTable(QSharedPointer<CDBConnection>& connection,
                                               QSharedPointer<CHIntent>& child, QString parentClass, int parentId,
                                               QString memberName)
{
    if (!child)
        return false;
    // Filled by getintMember() in the left half of the test below and read in the right half, so
    // the two halves must keep their order.
    bool ok = false;
    // Only a child not stored yet: its row is made here, under this parent.
    if (child->getintMember(rowIdMember(), ok) != -1 || !ok)
        return false;
    const int childId = save(child, connection, parentId, parentClass);
    if (childId <= 0)
        return false;
    // No rollback on failure here: the outermost save() does it once for the whole record.
    return executeStatement(connection, linkInsert(parentClass, parentId, childId, child->getName(), memberName),
                            false);
}

bool CMigrationSequence::sqlTransaction(QSharedPointer<CDBConnection>& connection, bool begin)
{
    // In SQLite a plain BEGIN takes no lock yet, so a database locked by another process shows up
    // at a later statement, not here.
    return pr_runSimple(connection, begin ? QStringLiteral("BEGIN") : QStringLiteral("COMMIT"));
}

bool CMigrationSequence::rollBack(QSharedPointer<CDBConnection>& connection)
{
    return pr_runSimple(connection, QStringLiteral("ROLLBACK"));
}

// Refuses a null connection or an empty text before anything runs. The rollback is made only on
// request, and the result is false whether or not it succeeds.
bool CMigrationSequence::executeStatement(QSharedPointer<CDBConnection>& connection, QString sqlText,
                                          bool rollBackOnFailure)
{
    if (!connection || sqlText.isEmpty())
        return false;
    if (pr_runSimple(connection, sqlText))
        return true;
    if (rollBackOnFailure)
        rollBack(connection);
    return false;
}

// Runs a statement whose rows do not matter and releases it on success and on failure alike. The
// status has to be printed before the release.
bool CMigrationSequence::pr_runSimple(QSharedPointer<CDBConnection>& connection, QString const& sqlText)
{
    CDBStatement* statement = connection ? connection->createStatement(sqlText) : nullptr;
    if (!statement)
        return false;
    const bool executed = statement->execute();
    if (!executed)
        statement->printStatusMsg(QString());
    connection->deleteStatement(&statement);
    return executed;
}
