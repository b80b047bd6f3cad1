// Removing stored intents with their children and link rows.
#include "chintent.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "intentsql.h"

#include <cstdio>

using namespace IntentSql;

namespace {
// Deletes stored intents together with everything linked below them, either starting from an
// object in memory or from the rows a SELECT finds. Both ways end in pr_deleteLeftChildren for the
// children and pr_deleteOwnRows for the row and its links. The owner flag marks the call that
// opened the transaction: it alone commits or rolls back, while nested calls just report failure
// upwards. The limit below is handed to the searches by key; removeAll selects without it.
const int REMOVE_ROW_LIMIT = 9999;

struct SelectedRow
{
    int rowId;
    int parentId;
    QString parentClass;
};

// Returns false in either case, so that callers can return its result directly. A nested call
// leaves the rollback to the owner, which sees the false.
bool failRemoval(CHIntent& intent, QSharedPointer<CDBConnection>& connection, bool owner)
{
    if (owner)
        intent.rollBack(connection);
    return false;
}

// A nested call has nothing to commit and reports success; its deletes last only if the owner
// commits.
bool commitRemoval(CHIntent& intent, QSharedPointer<CDBConnection>& connection, bool owner)
{
    if (!owner || intent.sqlTransaction(connection, false))
        return true;
    // A pooled connection must not keep the failed transaction open.
    intent.rollBack(connection);
    return false;
}

SelectedRow readSelectedRow(CDBStatement* statement)
{
    // These defaults mean "no row" and "no parent". They stay when the selection lacks a column,
    // and pr_deleteOwnRows then skips the parent's link table.
    SelectedRow row = {0, -1, QString()};
    bool ok = false;
    for (int column = 0; column < statement->numColumns(); ++column) {
        const QString name = statement->columnName(column);
        // Column names carry a type suffix, as in h_id_h_LONGLONG, hence the search for a part of
        // the name rather than an exact match.
        if (name.contains(QLatin1String("h_id")))
            row.rowId = statement->getInt(column, ok);
        else if (name.contains(QLatin1String("attachable_id")))
            row.parentId = statement->getInt(column, ok);
        else if (name.contains(QLatin1String("attachable_type")))
            row.parentClass = statement->getText(column, ok);
    }
    return row;
}
} // namespace

bool CHIntent::remove()
{
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> connection = pool->popDBConnection();
    const bool removed = remove_internal(connection, true);
    pool->pushDBConnection(connection, false);
    return removed;
}

bool CHIntent::remove_internal(QSharedPointer<CDBConnection> connection, bool owner)
{
    if (owner && !sqlTransaction(connection, true))
        return false;
    bool ok = false;
    // An object that was never stored has row id -1: no links are read and no own rows deleted,
    // but stored children it holds are still removed.
    const int rowId = getintMember(rowIdMember(), ok);
    QMultiHash<int, QString> children;
    if (rowId >= 1)
        children = getChildsFromPolymorphic(connection, QString(), m_name, rowId);
    // The order matters: held children go first and are crossed off the map, so the second call
    // deletes only those that are linked in the database but not held in memory.
    if (!pr_removeHeldChildren(connection, children) || !pr_deleteLeftChildren(connection, children, rowId))
        return failRemoval(*this, connection, owner);
    if (rowId > 0) {
        const int parentId = getintMember(QStringLiteral("attachable_id"), ok);
        const QString parentClass = getStringMember(QStringLiteral("attachable_type"), ok);
        // No rollback is called here on failure; the owner flag travels with each statement
        // instead.
        if (!pr_deleteOwnRows(connection, rowId, parentClass, parentId, owner))
            return false;
    }
    addDefaultMembers();
    return commitRemoval(*this, connection, owner);
}

// Removes the stored children the object holds and takes them out of the child map.
bool CHIntent::pr_removeHeldChildren(QSharedPointer<CDBConnection>& connection, QMultiHash<int, QString>& children)
{
    bool ok = false;
    for (QString const& member : getMemberList()) {
        const QList<QSharedPointer<CHIntent>> held = pr_heldIntents(member);
        for (QSharedPointer<CHIntent> const& child : held) {
            // Null children count as 0 and unsaved ones have -1; neither has a row to delete.
            const int childId = child ? child->getintMember(rowIdMember(), ok) : 0;
            if (childId <= 0)
                continue;
            if (!child->remove_internal(connection, false))
                return false;
            // The text must match the one built by childKey: child 7 of class Wheel under member
            // wheels is the pair 7 and Wheel_h_wheels. An entry left in the map would be deleted a
            // second time.
            children.remove(childId, (child->getName() + columnSeparator() + member).trimmed());
        }
    }
    return true;
}

// The row's link row in its parent's link table, its own link rows, then the row.
bool CHIntent::pr_deleteOwnRows(QSharedPointer<CDBConnection>& connection, int rowId, QString const& parentClass,
                                int parentId, bool owner)
{
    if (!parentClass.isEmpty() && parentId != -1) {
        // The arg call with several texts fills all places in one pass, so a %1 inside a literal
        // is not taken for a place.
        const QString unlink = QStringLiteral("DELETE FROM %1 WHERE parent_id=%2 AND child_id=%3 AND child_type=%4")
                                   .arg(linkTable(parentClass), literal(parentId), literal(rowId), literal(m_name));
        if (!executeStatement(connection, unlink, owner))
            return false;
    }
    const QString links = QStringLiteral("DELETE FROM %1 WHERE parent_id=%2").arg(linkTable(m_name), literal(rowId));
    const QString row = QStringLiteral("DELETE FROM %1 WHERE h_id_h_LONGLONG=%2").arg(table(m_name), literal(rowId));
    return executeStatement(connection, links, owner) && executeStatement(connection, row, owner);
}

// Works on ids and class names alone, without loading objects. It goes depth first: each
// grandchild deletes its own subtree and its link row in the child's link table, then the child's
// row and its link to the parent go. The unlink does not look at the member name, so links of this
// child under other members of the same parent go too.
bool CHIntent::deleteChild(QSharedPointer<CDBConnection>& connection, int childId, QString childClass,
                           QString memberName, int parentId, QString parentClass)
{
    Q_UNUSED(memberName);
    const QMultiHash<int, QString> grandchildren = getChildsFromPolymorphic(connection, QString(), childClass, childId);
    for (auto it = grandchildren.constBegin(); it != grandchildren.constEnd(); ++it) {
        const QStringList parts = it.value().split(columnSeparator());
        if (!deleteChild(connection, it.key(), parts.value(0), parts.value(1), childId, childClass))
            return false;
    }
    const QString row =
        QStringLiteral("DELETE  FROM %1 WHERE h_id_h_LONGLONG=%2").arg(table(childClass), literal(childId));
    if (!executeStatement(connection, row, false))
        return false;
    const QString unlink = QStringLiteral("DELETE FROM %1 WHERE parent_id=%2 AND child_id=%3 AND child_type=%4")
                               .arg(linkTable(parentClass), literal(parentId), literal(childId), literal(childClass));
    return executeStatement(connection, unlink, false);
}

bool CHIntent::remove_internal(QSharedPointer<CDBConnection>& connection, QString selectText)
{
    CDBStatement* statement = executedStatement(connection, selectText, QString());
    if (!statement)
        return false;
    // Read the whole selection first: the rows are deleted below.
    QList<SelectedRow> rows;
    while (statement->numColumns() > 0) {
        rows.append(readSelectedRow(statement));
        if (!statement->nextRow())
            break;
    }
    // The statement is closed before the transaction starts, so no open read stands in the way of
    // the deletes.
    connection->deleteStatement(&statement);
    // A selection without rows counts as failure: the caller gets false when nothing matched.
    if (rows.isEmpty() || !sqlTransaction(connection, true))
        return false;
    // One transaction spans all rows, so a failure at any of them takes back the deletes of those
    // before it.
    for (SelectedRow const& row : qAsConst(rows)) {
        if (row.rowId <= 0)
            continue;
        const QMultiHash<int, QString> children = getChildsFromPolymorphic(connection, QString(), m_name, row.rowId);
        if (!pr_deleteLeftChildren(connection, children, row.rowId))
            return failRemoval(*this, connection, true);
        if (!pr_deleteOwnRows(connection, row.rowId, row.parentClass, row.parentId, true))
            return false;
    }
    return commitRemoval(*this, connection, true);
}

// The prototype lends its class name and methods; the rows come from the SELECT, not from its own
// row id.
bool CHIntent::executeRemoveQuery(QSharedPointer<CHIntent> prototype, QString selectText)
{
    if (selectText.isEmpty() || !prototype)
        return false;
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    QSharedPointer<CDBConnection> connection = pool->popDBConnection();
    if (!connection || !connection->isIntialized())
        return false;
    const bool removed = prototype->remove_internal(connection, selectText);
    pool->pushDBConnection(connection, false);
    return removed;
}

// Returns false for an unregistered class, for a search that yields no query text and when no row
// matches.
bool CHIntent::remove(QString className, QString key, QString value)
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(className);
    if (!isClassRegistered(className) || !prototype)
        return false;
    return executeRemoveQuery(prototype,
                              prototype->makeSearchQuery(key, value, 0, REMOVE_ROW_LIMIT, rowIdMember(), true, true));
}

bool CHIntent::remove(QString className, QStringList keys, QStringList values)
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(className);
    if (!isClassRegistered(className) || !prototype)
        return false;
    return executeRemoveQuery(prototype,
                              prototype->makeSearchQuery(keys, values, 0, REMOVE_ROW_LIMIT, rowIdMember(), true, true));
}

// Children in other tables go as well, since each row is removed with its links. For an empty
// table the result is false.
bool CHIntent::removeAll(QString className)
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(className);
    if (!isClassRegistered(className) || !prototype)
        return false;
    // With the attachable columns, so that the parents' link rows go too.
    return executeRemoveQuery(prototype, prototype->pr_selectList(true) + QStringLiteral(" FROM ") + table(className));
}
