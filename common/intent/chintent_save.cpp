// Saving, writing back and loading stored intents with their children.
#include "chintent.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "intentsql.h"

#include <QScopedPointer>

#include <cstdio>

using namespace IntentSql;

namespace {
// Objects given a row id by inserts of the open transaction: a rollback makes them
// new again, so that a later save inserts them instead of writing back rows that are gone.
QList<CHIntent*> g_insertedInTransaction;

// The list holds plain pointers, so the objects must live until their transaction ends. The -1 set
// here is the value by which save and addToPolymorphicTable recognise a new object.
void forgetInsertedRows(bool rolledBack)
{
    if (rolledBack) {
        for (CHIntent* inserted : qAsConst(g_insertedInTransaction))
            inserted->amm(QStringLiteral("h_id"), -1);
    }
    g_insertedInTransaction.clear();
}

QString truthText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

QString wholeElement(qlonglong value)
{
    return QString::number(value);
}

// Six significant digits: a stored list element does not keep a double whole.
QString realElement(double value)
{
    return QString::asprintf("%g", value);
}

// List elements are written as 1 and 0, unlike a single truth member, which truthText writes as
// TRUE or FALSE.
QString truthElement(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The column of a nested member holds just the class name of the child, empty for none. The link
// table tells which row it is, and pr_setFromColumn makes the object from this name.
QString heldClass(QSharedPointer<CHIntent> const& held)
{
    return held ? held->getName() : QString();
}

// The class of the first element stands for the list in its column. Loading does not depend on it:
// pr_loadChildren takes the class of each element from its link row.
QString firstHeldClass(QList<QSharedPointer<CHIntent>> const& held)
{
    return held.isEmpty() ? QString() : heldClass(held.first());
}

// The column text of a member of a kind stored as text; false for a kind
// that no column holds.
bool columnText(QVariant const& value, QString& text)
{
    // Whole numbers and doubles are missing here because bindValue binds them as numbers before it
    // asks for a text. A false from here makes bindValue return 0 and so ends the whole save.
    const int kind = value.userType();
    if (kind == QMetaType::Bool)
        text = truthText(value.toBool());
    else if (kind == QMetaType::QString)
        text = value.toString();
    else if (kind == QMetaType::QStringList)
        text = value.toStringList().join(listSeparator());
    else if (kind == CHIntent::m_intlist_id)
        text = joinList(value.value<QList<qlonglong>>(), wholeElement);
    else if (kind == CHIntent::m_doublelist_id)
        text = joinList(value.value<QList<double>>(), realElement);
    else if (kind == CHIntent::m_boollist_id)
        text = joinList(value.value<QList<bool>>(), truthElement);
    else if (kind == CHIntent::m_hsharedptr_id)
        text = heldClass(value.value<QSharedPointer<CHIntent>>());
    else if (kind == CHIntent::m_hintentlist_id)
        text = firstHeldClass(value.value<QList<QSharedPointer<CHIntent>>>());
    else
        return false;
    return true;
}

// "<class>_h_<member>": the child map's text for a child held under a member.
QString childKey(QString const& childClass, QString const& member)
{
    // Class Wheel under member wheels gives Wheel_h_wheels. Readers split it at the separator into
    // class and member, and removals from the map compare the full text, so the format must stay
    // the same everywhere.
    return (childClass + columnSeparator() + member).trimmed();
}
} // namespace

// Returns the row id, or 0 on failure. The parent arguments matter for a new object only; one that
// already has a row is written back through update.
int CHIntent::save(int parentId, QString parentType)
{
    if (!checkActiveRecordCompliant())
        return 0;
    bool ok = false;
    if (getintMember(rowIdMember(), ok) != -1)
        return update(true);
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> connection = pool->popDBConnection();
    const int rowId = save_internal(connection, parentId, parentType);
    pool->pushDBConnection(connection, false);
    return rowId;
}

// With write set it stores the object, otherwise it loads the object from its row, replacing what
// the members hold. save calls update only for a row id other than -1 and update calls save only
// for -1, so the two cannot call each other endlessly.
int CHIntent::update(bool write)
{
    if (!checkActiveRecordCompliant())
        return 0;
    bool ok = false;
    if (getintMember(rowIdMember(), ok) == -1)
        return write ? save(-1, QString()) : 0;
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> connection = pool->popDBConnection();
    const int rowId = update_internal(connection, write, true);
    pool->pushDBConnection(connection, false);
    return rowId;
}

bool CHIntent::pr_beginOwned(QSharedPointer<CDBConnection>& connection)
{
    // Starts with an empty list, so that a later rollback resets only objects inserted in this
    // transaction.
    forgetInsertedRows(false);
    return sqlTransaction(connection, true);
}

// Always false, so that failure paths read "return pr_ownedFailure(...)".
bool CHIntent::pr_ownedFailure(QSharedPointer<CDBConnection>& connection, bool owner)
{
    // A nested call leaves both steps to the owner: the transaction is still open, and the objects
    // to reset include those that other nested calls inserted.
    if (owner) {
        rollBack(connection);
        forgetInsertedRows(true);
    }
    return false;
}

bool CHIntent::pr_ownedCommit(QSharedPointer<CDBConnection>& connection, bool owner)
{
    if (!owner)
        return true;
    // Once committed, the new row ids are final and the list is dropped. If the commit fails, the
    // rows are gone and the ids go back to -1.
    if (sqlTransaction(connection, false)) {
        forgetInsertedRows(false);
        return true;
    }
    // A pooled connection must not keep the failed transaction open.
    return pr_ownedFailure(connection, owner);
}

bool CHIntent::pr_bindMembers(CDBStatement* statement)
{
    for (QString const& member : getMemberList()) {
        const int index = statement->bindParameterIndex(parameterOf(member));
        // Index 0 means that the statement has no such parameter. That is the case for the row id
        // in an INSERT, which save_internal leaves out.
        if (index != 0 && !bindValue(member, index, statement, pr_findMember(member)))
            return false;
    }
    return true;
}

// Prepares, binds and runs an INSERT or UPDATE of this object's members.
bool CHIntent::pr_runWrite(QSharedPointer<CDBConnection>& connection, QString const& sql, bool owner)
{
    CDBStatement* statement = connection ? connection->createStatement(sql) : nullptr;
    if (!statement)
        return pr_ownedFailure(connection, owner);
    if (!pr_bindMembers(statement) || !statement->execute()) {
        statement->printStatusMsg(m_name);
        // The statement is deleted after its message is printed and before a rollback, so that it
        // is no longer open when the transaction ends.
        connection->deleteStatement(&statement);
        return pr_ownedFailure(connection, owner);
    }
    connection->deleteStatement(&statement);
    return true;
}

// Inserts the row, then its children, each with its link row. A Car saved as row 5 with one new
// Wheel first gets its own row; the Wheel is then inserted with parent 5 and class Car, say as row
// 8, and last comes the link from 5 to 8 under the member's name.
int CHIntent::save_internal(QSharedPointer<CDBConnection>& connection, int parentId, QString parentType)
{
    // A named parent is taken to mean that the call comes from addToPolymorphicTable, inside the
    // transaction of the outermost save. Only a call without one begins and ends a transaction.
    const bool owner = parentType.isEmpty();
    if (owner && !pr_beginOwned(connection))
        return 0;
    // The row keeps its parent's id and class, so that its own removal can find the link row in
    // the parent's table.
    amm(attachableIdMember(), parentId);
    amm(attachableTypeMember(), parentType);
    amm(createdAtMember(), timeStamp());
    amm(updateAtMember(), timeStamp());
    QStringList columns;
    QStringList parameters;
    for (QString const& member : getMemberList()) {
        // The row id is left out so that the database assigns it.
        if (member == rowIdMember())
            continue;
        columns.append(makeColumnName(member, pr_findMember(member)));
        parameters.append(parameterOf(member));
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES(%3);")
                            .arg(table(m_name), columns.join(QLatin1Char(',')), parameters.join(QLatin1Char(',')));
    if (!pr_runWrite(connection, sql, owner))
        return 0;
    // Has to run on the same connection and before the children are stored, as each further insert
    // changes the value it returns.
    CDBStatement* statement = connection->createStatement(QStringLiteral("SELECT last_insert_rowid()"));
    if (!statement)
        return pr_ownedFailure(connection, owner);
    bool ok = false;
    const int rowId = statement->execute() ? statement->getInt(0, ok) : 0;
    // ok stays false if the query did not run, so this one test covers both a failed query and an
    // unreadable value.
    if (!ok) {
        statement->printStatusMsg(m_name);
        connection->deleteStatement(&statement);
        return pr_ownedFailure(connection, owner);
    }
    connection->deleteStatement(&statement);
    // Set before the children are stored: from here on the object counts as stored. The list entry
    // below lets a rollback undo that.
    amm(rowIdMember(), rowId);
    g_insertedInTransaction.append(this);
    if (!pr_insertChildren(connection, rowId))
        return pr_ownedFailure(connection, owner);
    return pr_ownedCommit(connection, owner) ? rowId : 0;
}

// The intents a member holds, as a list; a single held intent may be null.
QList<QSharedPointer<CHIntent>> CHIntent::pr_heldIntents(QString const& member)
{
    bool ok = false;
    // A member of any other kind yields an empty list, so callers can pass every member without
    // checking its kind.
    const int kind = type(member);
    QList<QSharedPointer<CHIntent>> held;
    if (kind == m_hsharedptr_id)
        held.append(getHIntentMember(member, ok));
    else if (kind == m_hintentlist_id)
        held = getHIntentListMember(member, ok);
    return held;
}

// Stops at the first child that fails; the false reaches the owner, which rolls back the parent's
// row too.
bool CHIntent::pr_insertChildren(QSharedPointer<CDBConnection>& connection, int rowId)
{
    for (QString const& member : getMemberList()) {
        QList<QSharedPointer<CHIntent>> children = pr_heldIntents(member);
        for (QSharedPointer<CHIntent>& child : children) {
            if (!addToPolymorphicTable(connection, child, m_name, rowId, member))
                return false;
        }
    }
    return true;
}

// Stores the child and then links it to the parent. The link row comes last because it needs the
// child's row id, which a new child receives only when it is saved.
bool CHIntent::addToPolymorphicTable(QSharedPointer<CDBConnection>& connection, QSharedPointer<CHIntent>& child,
                                     QString parentClass, int parentId, QString memberName)
{
    if (!child)
        return false;
    bool ok = false;
    int childId = 0;
    if (child->getintMember(rowIdMember(), ok) == -1) {
        childId = child->save_internal(connection, parentId, parentClass);
    } else {
        // A child that already has a row gets this parent's id and class before it is written
        // back, so that row and link name the same parent.
        child->amm(attachableIdMember(), parentId);
        child->amm(attachableTypeMember(), parentClass);
        childId = child->update_internal(connection, true, false);
    }
    if (childId <= 0)
        return false;
    return executeStatement(connection, linkInsert(parentClass, parentId, childId, child->getName(), memberName),
                            false);
}

// Returns 0 on failure and passes on the result of the bind call otherwise. Without a value it
// looks the member up by name.
int CHIntent::bindValue(QString member, int index, CDBStatement* statement, QVariant* value)
{
    if (!value)
        value = pr_findMember(member);
    if (!value || !statement)
        return 0;
    const int kind = value->userType();
    if (kind == QMetaType::LongLong)
        return statement->bindInt64(index, value->toLongLong());
    if (kind == QMetaType::Double)
        return statement->bindDouble(index, value->toDouble());
    QString text;
    return columnText(*value, text) && bindText(statement, index, text);
}

int CHIntent::update_internal(QSharedPointer<CDBConnection>& connection, bool write, bool owner)
{
    bool ok = false;
    const int rowId = getintMember(rowIdMember(), ok);
    // The row must be loaded first: pr_loadRow makes the nested objects and empties the lists that
    // pr_loadChildren then fills. Loading opens no transaction, so owner plays no part here.
    if (!write)
        return pr_loadRow(connection, rowId) && pr_loadChildren(connection, rowId) ? rowId : 0;
    if (owner && !pr_beginOwned(connection))
        return 0;
    amm(updateAtMember(), timeStamp());
    QStringList assignments;
    // The row id is among the members and is set to the value it already has.
    for (QString const& member : getMemberList())
        assignments.append(makeColumnName(member, pr_findMember(member)) + QLatin1Char('=') + parameterOf(member));
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE h_id_h_LONGLONG=%3")
                            .arg(table(m_name), assignments.join(QLatin1Char(',')), literal(rowId));
    if (!pr_runWrite(connection, sql, owner))
        return 0;
    // The row is gone (removed by another process, say): writing nothing is no success.
    if (connection->changes() < 1) {
        printf("%s Error :: no stored row with h_id %d\n", m_name.toLatin1().constData(), rowId);
        return pr_ownedFailure(connection, owner);
    }
    // Children follow only after the parent's row is known to exist; otherwise they would be
    // linked to a row that is gone.
    for (QString const& member : getMemberList()) {
        if (!pr_reconcileChildren(connection, member, rowId))
            return pr_ownedFailure(connection, owner);
    }
    return pr_ownedCommit(connection, owner) ? rowId : 0;
}

// Brings the stored children of one member in line with those held. If rows 3 and 4 are linked and
// the object holds 4 and a new child, 4 is written back, the new one is inserted and linked, and 3
// is deleted with all below it. Emptying a member and writing the object back therefore deletes
// its stored children.
bool CHIntent::pr_reconcileChildren(QSharedPointer<CDBConnection>& connection, QString const& member, int rowId)
{
    const int kind = type(member);
    if (kind != m_hsharedptr_id && kind != m_hintentlist_id)
        return true;
    QMultiHash<int, QString> children = getChildsFromPolymorphic(connection, member, m_name, rowId);
    bool ok = false;
    QList<QSharedPointer<CHIntent>> held;
    if (kind == m_hsharedptr_id)
        held.append(getHIntentMember(member, ok));
    else
        held = getHIntentListMember(member, ok);
    for (QSharedPointer<CHIntent> const& child : held) {
        if (child && !pr_reconcileChild(connection, child, member, rowId, children))
            return false;
    }
    // Must come last: by now the loop has crossed off each child still held, and whatever remains
    // in the map is deleted.
    return pr_deleteLeftChildren(connection, children, rowId);
}

bool CHIntent::pr_reconcileChild(QSharedPointer<CDBConnection>& connection, QSharedPointer<CHIntent> child,
                                 QString const& member, int rowId, QMultiHash<int, QString>& children)
{
    bool ok = false;
    const int childId = child->getintMember(rowIdMember(), ok);
    const QString key = childKey(child->getName(), member);
    // The id alone is not enough, since each class has its own table and the same id can occur in
    // several; the key adds class and member.
    if (childId != -1 && children.contains(childId, key)) {
        children.remove(childId, key);
        return child->update_internal(connection, true, false) > 0;
    }
    // Covers a new child as well as a stored one that is not yet linked under this member.
    return addToPolymorphicTable(connection, child, m_name, rowId, member);
}

// Children still linked that the object no longer holds.
bool CHIntent::pr_deleteLeftChildren(QSharedPointer<CDBConnection>& connection,
                                     QMultiHash<int, QString> const& children, int rowId)
{
    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        // The map's text gives the class, and so the table, and the member; the map's key is the
        // row id.
        const QStringList parts = it.value().split(columnSeparator());
        if (!deleteChild(connection, it.key(), parts.value(0), parts.value(1), rowId, m_name))
            return false;
    }
    return true;
}

bool CHIntent::pr_loadRow(QSharedPointer<CDBConnection>& connection, int rowId)
{
    CDBStatement* statement = executedStatement(
        connection, QStringLiteral("SELECT * FROM %1 WHERE h_id_h_LONGLONG  = %2").arg(table(m_name), literal(rowId)),
        QString());
    if (!statement)
        return false;
    // No columns means no row with this id. The members then keep their values, and the caller
    // gets false.
    const bool found = statement->numColumns() > 0;
    for (int column = 0; found && column < statement->numColumns(); ++column)
        pr_setFromColumn(statement, column);
    connection->deleteStatement(&statement);
    return found;
}

void CHIntent::pr_setFromColumn(CDBStatement* statement, int column)
{
    // The column name holds member and type, as in h_id_h_LONGLONG. A column whose member this
    // object lacks is passed over.
    const QStringList parts = statement->columnName(column).split(columnSeparator());
    const QString member = parts.value(0);
    if (!hasMember(member))
        return;
    const int kind = stringToType(parts.value(1));
    // Plain kinds are done here; only the two nested kinds go on below.
    if (setMemberFromColumn(*this, member, kind, statement, column))
        return;
    bool ok = false;
    if (kind == m_hsharedptr_id) {
        // A bare object of the stored class; pr_loadChildren later gives it its row id and loads
        // it. If no object can be made, the member stays as it is.
        QScopedPointer<CHIntent> made(factory(statement->getText(column, ok), false));
        if (made)
            addModifyMember(member, made.data(), false);
    } else if (kind == m_hintentlist_id) {
        // Emptied, because pr_loadChildren appends: loading the same object twice would otherwise
        // double its list.
        addModifyMember(member, QList<QSharedPointer<CHIntent>>(), false);
    }
}

// Reads the links of all members at once and loads each child, which in turn loads its own. The
// map is a hash, so the elements of a list arrive in no fixed order.
bool CHIntent::pr_loadChildren(QSharedPointer<CDBConnection>& connection, int rowId)
{
    const QMultiHash<int, QString> children = getChildsFromPolymorphic(connection, QString(), m_name, rowId);
    bool ok = false;
    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        const QStringList parts = it.value().split(columnSeparator());
        const QString childClass = parts.value(0);
        const QString member = parts.value(1);
        const int kind = type(member);
        if (kind == m_hsharedptr_id) {
            QSharedPointer<CHIntent> held = getHIntentMember(member, ok);
            if (held) {
                // The object was made by pr_setFromColumn and lacks only its row id, which tells
                // update_internal what to load.
                held->amm(rowIdMember(), it.key());
                held->update_internal(connection, false, false);
            }
        } else if (kind == m_hintentlist_id) {
            QScopedPointer<CHIntent> made(factory(childClass, false));
            // The object must be of exactly the linked class; with another one the id would be
            // looked up in the wrong table.
            if (!made || made->getName() != childClass)
                return false;
            made->amm(rowIdMember(), it.key());
            made->update_internal(connection, false, false);
            append(member, made.data(), false);
        }
    }
    return true;
}

// Returns child row ids with the text of childKey. It is a multi hash because ids repeat between
// classes: 7 can stand for both Wheel_h_wheels and Door_h_doors. A parent without a row, with id 0
// or -1, has no links, and no query is run for it.
QMultiHash<int, QString> CHIntent::getChildsFromPolymorphic(QSharedPointer<CDBConnection>& connection,
                                                            QString memberName, QString parentClass, int parentId)
{
    QMultiHash<int, QString> children;
    if (parentClass.isEmpty() || parentId <= 0 || !connection)
        return children;
    QString sql = QStringLiteral("SELECT child_id , child_type , child_name FROM  %1 WHERE parent_id=%2")
                      .arg(linkTable(parentClass), literal(parentId));
    // An empty member name asks for the children of all members, as loading and removing need;
    // writing back asks for one member at a time.
    if (!memberName.isEmpty())
        sql += QStringLiteral(" AND child_name=%1").arg(literal(memberName));
    CDBStatement* statement = executedStatement(connection, sql, m_name);
    if (!statement)
        return children;
    while (statement->numColumns() > 0) {
        bool ok = false;
        // Declared inside the loop, so that a column that cannot be read does not keep the value
        // of the row before.
        int childId = 0;
        QString childType;
        QString childName;
        for (int column = 0; column < statement->numColumns(); ++column) {
            const QString name = statement->columnName(column);
            if (name == QLatin1String("child_id"))
                childId = statement->getInt(column, ok);
            else if (name == QLatin1String("child_type"))
                childType = statement->getText(column, ok);
            else
                childName = statement->getText(column, ok);
        }
        // A link without id, class or member cannot be followed and is left out.
        if (childId != 0 && !childType.isEmpty() && !childName.isEmpty())
            children.insert(childId, childKey(childType, childName));
        if (!statement->nextRow())
            break;
    }
    // All links are in the map by now, so callers can delete link rows while they go through it.
    connection->deleteStatement(&statement);
    return children;
}
