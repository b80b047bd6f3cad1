// Finding stored intents: search queries over one class table and their readers.
#include "chintent.h"

#include "cconditionparser.h"
#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"
#include "cpooledquery.h"
#include "intentsql.h"

#include <QScopedPointer>

#include <cstdio>

using namespace IntentSql;

namespace {

// Same type as the searches return, so a refused search can simply return IntentList().
typedef QList<QSharedPointer<CHIntent>> IntentList;

// These tokens go into the SQL as they are. The match is case-sensitive: a bare "and" is taken for
// a comparison instead, has no operator part, and makes the whole condition fail.
bool isJoiner(QString const& token)
{
    return token == QLatin1String("AND") || token == QLatin1String("OR") || token == QLatin1String("(")
           || token == QLatin1String(")");
}

// Gives null for an unregistered class. The prototype is shared, so callers use it just to build
// query text and load rows into objects of their own.
QSharedPointer<CHIntent> registeredPrototype(QString const& className)
{
    return CHIntent::isClassRegistered(className) ? CHIntent::getRegisteredClass(className)
                                                  : QSharedPointer<CHIntent>();
}

} // namespace

// The row id is column 0 in both forms, and find_internal reads it by that position; further
// columns must go after it.
QString CHIntent::pr_selectList(bool withAttachable) const
{
    return withAttachable ? QStringLiteral("SELECT h_id_h_LONGLONG, attachable_type_h_STRING, attachable_id_h_LONGLONG")
                          : QStringLiteral("SELECT h_id_h_LONGLONG");
}

QString CHIntent::pr_limitClause(int offset, int limit)
{
    // SQL puts the offset first in the comma form: offset 20 and limit 10 give "LIMIT 20 , 10",
    // which skips 20 rows and returns up to 10. In SQLite a negative limit means no limit.
    if (offset != 0)
        return QStringLiteral(" LIMIT %1 , %2").arg(offset).arg(limit);
    return QStringLiteral(" LIMIT %1 ").arg(limit);
}

QString CHIntent::sortOrderString(QString sortMember, bool ascending)
{
    // A missing or unknown sort member falls back to the row id, so rows still come in a defined
    // order and paging by offset stays repeatable.
    if (sortMember.isEmpty() || !hasMember(sortMember))
        sortMember = rowIdMember();
    // The two-argument form of arg() fills both places in one pass, so a percent sign and digit
    // inside the column name is not replaced again.
    return QStringLiteral(" ORDER BY %1 %2")
        .arg(makeColumnName(sortMember, pr_findMember(sortMember)),
             ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

QString CHIntent::makeSearchQuery(QString key, QString value, int offset, int limit, QString sortMember, bool ascending,
                                  bool withAttachable)
{
    // A key that is no member has no column, and the empty result tells the caller not to run
    // anything.
    if (!hasMember(key))
        return QString();
    return pr_selectList(withAttachable) + QStringLiteral(" FROM ") + table(m_name) + QStringLiteral(" WHERE ")
           + makeColumnName(key, pr_findMember(key)) + QStringLiteral(" = ") + literal(value)
           + sortOrderString(sortMember, ascending) + pr_limitClause(offset, limit);
}

QString CHIntent::makeSearchQuery(QStringList keys, QStringList values, int offset, int limit, QString sortMember,
                                  bool ascending, bool withAttachable)
{
    if (keys.isEmpty() || values.isEmpty() || keys.size() != values.size())
        return QString();
    QStringList conditions;
    for (int i = 0; i < keys.size(); ++i) {
        // Pairs with an unknown key or an empty value are left out of the condition. With two
        // known keys and the values "5" and "", the search compares just the first column.
        if (hasMember(keys.at(i)) && !values.at(i).isEmpty())
            conditions.append(makeColumnName(keys.at(i), pr_findMember(keys.at(i))) + QStringLiteral(" = ")
                              + literal(values.at(i)));
    }
    // If no pair is left, a query without conditions would match every row, so none is built.
    if (conditions.isEmpty())
        return QString();
    return pr_selectList(withAttachable) + QStringLiteral(" FROM ") + table(m_name) + QStringLiteral(" WHERE ")
           + conditions.join(QStringLiteral(" AND ")) + sortOrderString(sortMember, ascending)
           + pr_limitClause(offset, limit);
}

QString CHIntent::makeConditionSearchQuery(QString condition, int offset, int limit, QString sortMember, bool ascending)
{
    if (condition.isEmpty())
        return QString();
    // The parser's result is a text of tokens parted by spaces: joiners, and comparisons whose
    // left side, operator and right side are held together by listSeparator().
    const QString parsed = CConditionParser(condition).start();
    if (parsed.isEmpty())
        return QString();
    QString sql = pr_selectList(false) + QStringLiteral(" FROM ") + table(m_name) + QStringLiteral(" WHERE ");
    for (QString const& token : parsed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (isJoiner(token)) {
            sql += QLatin1Char(' ') + token + QLatin1Char(' ');
            continue;
        }
        // Empty parts are kept so that the operator stays at index 1, and value() gives an empty
        // string for a missing part where at() would go out of range.
        QStringList parts = token.split(listSeparator(), Qt::KeepEmptyParts);
        const QString left = parts.value(0);
        const QString op = parts.value(1);
        // A value may itself hold the separator: it is everything after the operator.
        const QString right = parts.mid(2).join(listSeparator());
        // One unusable comparison rejects the whole condition, because dropping it would change
        // what the remaining AND, OR and parentheses mean.
        if (!hasMember(left) || op.isEmpty())
            return QString();
        QString rightSide;
        // The quote test comes first, so a quoted text that equals a member name is still a value.
        // The size check refuses a lone quote, which both starts and ends with itself. Spaces
        // arrive as %20 because the tokens were split at spaces: "a%20b" in quotes becomes the
        // value a b.
        if (right.startsWith(QLatin1Char('"')) && right.size() >= 2 && right.endsWith(QLatin1Char('"'))) {
            rightSide = literal(right.mid(1, right.size() - 2).replace(QStringLiteral("%20"), QStringLiteral(" ")));
        } else if (hasMember(right)) {
            // An unquoted right side has to name a member, which compares two columns of the same
            // row.
            rightSide = makeColumnName(right, pr_findMember(right));
        } else {
            return QString();
        }
        sql += makeColumnName(left, pr_findMember(left)) + QLatin1Char(' ') + op + QLatin1Char(' ') + rightSide;
    }
    return sql + sortOrderString(sortMember, ascending) + pr_limitClause(offset, limit);
}

QSharedPointer<CHIntent> CHIntent::find_internal(QSharedPointer<CHIntent> object, QString query, bool& ok)
{
    ok = false;
    CPooledQuery run(query);
    // The null test stands first, so the query does not run when there is no object to fill.
    if (!object || !run.run(QString()))
        return QSharedPointer<CHIntent>();
    // From here a null result with ok true means that the query ran but matched nothing; a result
    // without columns is the sign for that.
    ok = true;
    if (run.statement()->numColumns() < 1)
        return QSharedPointer<CHIntent>();
    bool read = false;
    const int rowId = run.statement()->getInt(0, read);
    if (!read) {
        ok = false;
        return QSharedPointer<CHIntent>();
    }
    // The id must be in place before update_internal, which uses it to find the row to load.
    object->amm(rowIdMember(), rowId);
    // A half-loaded object written back would overwrite the stored values.
    if (object->update_internal(run.connection(), false, false) <= 0) {
        ok = false;
        return QSharedPointer<CHIntent>();
    }
    return object;
}

QList<QSharedPointer<CHIntent>> CHIntent::find_internal(QString query, QString className, bool& ok)
{
    ok = false;
    IntentList found;
    CPooledQuery run(query);
    if (!run.run(QString()))
        return found;
    CDBStatement* statement = run.statement();
    // The statement already stands on the first row after run(), so the body comes before
    // nextRow(); advancing first would lose that row.
    while (statement->numColumns() > 0) {
        bool read = false;
        const int rowId = statement->getInt(0, read);
        // Every row gets its own object. If the id cannot be read or the factory gives null, the
        // row is skipped and the search goes on.
        QSharedPointer<CHIntent> object(read ? factory(className, false) : nullptr);
        if (object) {
            object->amm(rowIdMember(), rowId);
            // A failed load ends the search with an empty list and ok still false, so callers do
            // not mistake part of the matches for all of them.
            if (object->update_internal(run.connection(), false, false) <= 0)
                return IntentList();
            found.append(object);
        }
        if (!statement->nextRow())
            break;
    }
    ok = true;
    return found;
}

bool CHIntent::isPresent_internal(QString query, bool& ok)
{
    ok = false;
    CPooledQuery run(query);
    if (!run.run(QString()))
        return false;
    ok = true;
    // Whether a row came back is enough here, so no object is made or loaded.
    return run.statement()->numColumns() > 0;
}

QSharedPointer<CHIntent> CHIntent::findOne(QString className, bool& ok, QString key, QString value)
{
    ok = false;
    if (!isClassRegistered(className) || key.isEmpty() || value.isEmpty())
        return QSharedPointer<CHIntent>();
    // A fresh object rather than the prototype, because the same object builds the query and then
    // receives the row; loading into the prototype would alter it for later users.
    QSharedPointer<CHIntent> object(factory(className, false));
    // Limit 1 in ascending row id order makes the result the match with the lowest id.
    const QString query = object ? object->makeSearchQuery(key, value, 0, 1, rowIdMember(), true, false) : QString();
    return query.isEmpty() ? QSharedPointer<CHIntent>() : find_internal(object, query, ok);
}

QSharedPointer<CHIntent> CHIntent::findOne(QString className, bool& ok, QString condition)
{
    ok = false;
    if (!isClassRegistered(className) || condition.isEmpty())
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> object(factory(className, false));
    const QString query = object ? object->makeConditionSearchQuery(condition, 0, 1, rowIdMember(), true) : QString();
    // An empty query means the condition could not be translated; ok is still false then, which
    // keeps it apart from a search without a match.
    return query.isEmpty() ? QSharedPointer<CHIntent>() : find_internal(object, query, ok);
}

QSharedPointer<CHIntent> CHIntent::findOne(QString className, bool& ok, QStringList keys, QStringList values)
{
    ok = false;
    if (!isClassRegistered(className) || keys.isEmpty() || values.isEmpty())
        return QSharedPointer<CHIntent>();
    QSharedPointer<CHIntent> object(factory(className, false));
    const QString query = object ? object->makeSearchQuery(keys, values, 0, 1, rowIdMember(), true, false) : QString();
    return query.isEmpty() ? QSharedPointer<CHIntent>() : find_internal(object, query, ok);
}

QList<QSharedPointer<CHIntent>> CHIntent::find(QString className, bool& ok, QString key, QString value, int offset,
                                               int limit, QString sortMember, bool ascending)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (key.isEmpty() || value.isEmpty() || !prototype)
        return IntentList();
    // Unlike in findOne, the prototype suffices for building the query, since find_internal makes
    // the objects from className.
    const QString query = prototype->makeSearchQuery(key, value, offset, limit, sortMember, ascending, false);
    return query.isEmpty() ? IntentList() : find_internal(query, className, ok);
}

QList<QSharedPointer<CHIntent>> CHIntent::find(QString className, bool& ok, QStringList keys, QStringList values,
                                               int offset, int limit, QString sortMember, bool ascending)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (keys.isEmpty() || values.isEmpty() || !prototype)
        return IntentList();
    // Lists of different length are not tested here; makeSearchQuery returns an empty query for
    // them.
    const QString query = prototype->makeSearchQuery(keys, values, offset, limit, sortMember, ascending, false);
    return query.isEmpty() ? IntentList() : find_internal(query, className, ok);
}

QList<QSharedPointer<CHIntent>> CHIntent::find(QString className, bool& ok, QString condition, int offset, int limit,
                                               QString sortMember, bool ascending)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (condition.isEmpty() || !prototype)
        return IntentList();
    const QString query = prototype->makeConditionSearchQuery(condition, offset, limit, sortMember, ascending);
    return query.isEmpty() ? IntentList() : find_internal(query, className, ok);
}

QList<QSharedPointer<CHIntent>> CHIntent::all(QString className, bool& ok, int offset, int limit, QString sortMember,
                                              bool ascending)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (!prototype)
        return IntentList();
    QString query = QStringLiteral("SELECT h_id_h_LONGLONG FROM %1 %2")
                        .arg(table(className), prototype->sortOrderString(sortMember, ascending));
    if (offset != 0)
        query += QStringLiteral(" LIMIT %1, %2").arg(offset).arg(limit);
    else
        query += QStringLiteral(" LIMIT %1").arg(limit);
    return find_internal(query, className, ok);
}

bool CHIntent::isPresent(QString className, bool& ok, QString key, QString value)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (key.isEmpty() || value.isEmpty() || !prototype)
        return false;
    // One row settles the question, so the limit is 1.
    const QString query = prototype->makeSearchQuery(key, value, 0, 1, rowIdMember(), true, false);
    return !query.isEmpty() && isPresent_internal(query, ok);
}

bool CHIntent::isPresent(QString className, bool& ok, QStringList keys, QStringList values)
{
    ok = false;
    QSharedPointer<CHIntent> prototype = registeredPrototype(className);
    if (keys.isEmpty() || values.isEmpty() || !prototype)
        return false;
    const QString query = prototype->makeSearchQuery(keys, values, 0, 1, rowIdMember(), true, false);
    return !query.isEmpty() && isPresent_internal(query, ok);
}

int CHIntent::recordCount(QString className)
{
    if (className.isEmpty() || !getRegisteredClass(className))
        return -1;
    CPooledQuery run(QStringLiteral("SELECT Count(*) FROM %1").arg(table(className)));
    // A count query yields exactly one column, so another number means there is no usable result.
    if (!run.run(QString()) || run.statement()->numColumns() != 1)
        return -1;
    bool ok = false;
    const int count = run.statement()->getInt(0, ok);
    return ok ? count : -1;
}

QStringList CHIntent::getTableList()
{
    QStringList tables;
    CPooledQuery run(
        QStringLiteral("SELECT Name FROM sqlite_master WHERE type = %1").arg(literal(QStringLiteral("table"))));
    if (!run.run(QStringLiteral("sqlite_master")))
        return tables;
    CDBStatement* statement = run.statement();
    while (statement->numColumns() > 0) {
        bool ok = false;
        // The column is found by its reported name, so its position in the result does not matter.
        for (int column = 0; column < statement->numColumns(); ++column) {
            if (statement->columnName(column) == QLatin1String("name"))
                tables.append(statement->getText(column, ok));
        }
        if (!statement->nextRow())
            break;
    }
    return tables;
}

bool CHIntent::dropTables(QStringList names)
{
    // A failed drop does not stop the loop: the remaining tables are still tried and the result
    // turns false. An empty list gives true.
    bool dropped = true;
    for (QString const& name : names) {
        CPooledQuery run(QStringLiteral("DROP TABLE %1").arg(identifier(name)));
        if (!run.run(name))
            dropped = false;
    }
    return dropped;
}
