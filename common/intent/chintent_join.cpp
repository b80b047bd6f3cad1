// Joined queries: one SELECT over the tables of several stored classes,
// each row returned as a flat intent.
#include "chintent.h"

#include "cconditionparser.h"
#include "cdbconnection.h"
#include "cdbstatement.h"
#include "cpooledquery.h"
#include "intentsql.h"

#include <QRegularExpression>
#include <QScopedPointer>

#include <cstdio>

using namespace IntentSql;

namespace {

// Turns "Class.member" entries and a condition into one SELECT over several class tables, and each
// result row into a flat intent. buildJoin writes the statement and notes the classes and row ids
// it meets in a JoinState; join runs the text and gives each row first to readColumn, then to
// loadNested. The result column names carry class, member and type from the first half to the
// second, so the format that selectItem writes and readColumn splits must stay the same. Each call
// has its own JoinState, and an entry that cannot be resolved refuses the whole join before the
// query is made.
typedef QList<QSharedPointer<CHIntent>> IntentList;

const QString CLASS_SEPARATOR = QStringLiteral("___");
const QString LINK_MARK = QStringLiteral("_orig_");
const QString OTHER_CLASSES_MARK = QStringLiteral("<otherclassesincondition>");

// What one call builds and reads back.
struct JoinState
{
    QHash<QString, int> classRows; // class -> row id in the current row
    QStringList classOrder;        // the classes of the column entries, first appearance first
    QStringList rowIdColumns;      // row ids the query selects on its own
    QStringList otherClasses;      // classes that only the condition names
};

QString withoutBlanks(QString entry)
{
    entry.remove(QRegularExpression(QStringLiteral("\\s")));
    return entry;
}

// The alias of a wildcard is ignored: "Car.*" matches on the first test, "Car.*(x)" on the second,
// once the text from the bracket on is cut off.
bool isWildcard(QString const& entry)
{
    if (entry.split(QLatin1Char('.')).value(1).trimmed() == QLatin1String("*"))
        return true;
    if (!entry.contains(QLatin1Char('(')) || !entry.contains(QLatin1Char(')')))
        return false;
    return entry.left(entry.indexOf(QLatin1Char('('))).split(QLatin1Char('.')).value(1).trimmed() == QLatin1String("*");
}

// Aliases become part of the result column names, whose separators they must not hold.
bool isSafeAlias(QString const& alias)
{
    // Static, so the pattern is compiled on the first call only. An alias such as a_h_b passes the
    // pattern but fails the separator tests, since readColumn would split it into member a and
    // type b.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_]+$"));
    return allowed.match(alias).hasMatch() && !alias.contains(CLASS_SEPARATOR) && !alias.contains(columnSeparator())
           && !alias.contains(LINK_MARK);
}

// Swaps each wildcard entry for the entries that addAllElements puts in the list. An entry without
// a dot names no class, and the whole list is then refused.
bool expandWildcards(QStringList& columns)
{
    for (int i = 0; i < columns.size(); ++i) {
        const QString entry = withoutBlanks(columns.at(i));
        if (!entry.contains(QLatin1Char('.')))
            return false;
        if (!isWildcard(entry))
            continue;
        columns.removeAt(i);
        if (!CHIntent::addAllElements(entry.left(entry.indexOf(QLatin1Char('.'))).trimmed(), columns))
            return false;
        // The list has changed under the loop, so the scan starts again: the ++i of the loop makes
        // this 0. The scan ends once no wildcard is left, so addAllElements must not add wildcards
        // itself.
        i = -1;
    }
    return true;
}

// One select item; empty text when the entry is refused.
QString selectItem(QString entry, JoinState& state)
{
    // For a LONGLONG member, "Car.age(years)" becomes "Car.age_h_LONGLONG AS
    // Car___years_h_LONGLONG". Without a bracket the member name serves as the alias.
    entry = withoutBlanks(entry);
    if (!entry.contains(QLatin1Char('.')))
        return QString();
    QString qualified;
    QString alias;
    const int open = entry.indexOf(QLatin1Char('('));
    if (open >= 0 && entry.contains(QLatin1Char(')'))) {
        // With the closing bracket gone, the text before the opening one is the qualified member
        // and the text after it the alias.
        entry.remove(QLatin1Char(')'));
        alias = entry.mid(open + 1).split(QLatin1Char('(')).value(0);
        qualified = CHIntent::createTabledotVariable(entry.left(open));
    } else {
        qualified = CHIntent::createTabledotVariable(entry);
        alias = entry.mid(entry.indexOf(QLatin1Char('.')) + 1).split(QLatin1Char('.')).value(0);
    }
    if (qualified.isEmpty() || alias.isEmpty() || !isSafeAlias(alias))
        return QString();
    const int dot = qualified.indexOf(QLatin1Char('.'));
    const QString className = qualified.left(dot);
    const QString column = qualified.mid(dot + 1);
    const int separator = qualified.indexOf(columnSeparator());
    QString typePart = qualified.mid(separator + columnSeparator().size()).split(columnSeparator()).value(0);
    // An alias hides the member name under which the children are linked, so the type part takes
    // it along: "Car.owner(driver)" with type part T is named Car___driver_h_T_orig_owner.
    if (typePart.contains(QLatin1String("HINTENT")))
        typePart += LINK_MARK + qualified.mid(dot + 1, separator - dot - 1);
    // The first entry of a class brings its table into FROM and asks for its row id, which
    // loadNested needs to find the children. The 0 stands until readColumn puts in the id of the
    // current row.
    if (!state.classRows.contains(className)) {
        state.classRows.insert(className, 0);
        state.classOrder.append(className);
        state.rowIdColumns.append(className + QLatin1Char('.') + rowIdColumn());
    }
    // The caller asked for the row id itself: it is not selected a second time, and readColumn
    // then leaves it in the result.
    if (column.contains(rowIdColumn()))
        state.rowIdColumns.removeAll(qualified);
    return qualified + QStringLiteral(" AS ") + className + CLASS_SEPARATOR + alias + columnSeparator() + typePart;
}

QString classOf(QString const& qualified)
{
    return qualified.left(qualified.indexOf(QLatin1Char('.')));
}

// Checks both lists, so that a table enters FROM once; a second mention would make its column
// names ambiguous.
void noteConditionClass(QString const& className, JoinState& state)
{
    if (!state.classRows.contains(className) && !state.otherClasses.contains(className))
        state.otherClasses.append(className);
}

// The WHERE text of the parsed condition; empty when a comparison is refused.
QString whereClause(QString const& parsed, JoinState& state)
{
    QString where;
    // The parsed condition is a row of tokens split at blanks: AND, OR and brackets pass through,
    // and any other token is one comparison made of left side, operator and right side, joined by
    // the list separator.
    for (QString const& token : parsed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (token == QLatin1String("AND") || token == QLatin1String("OR") || token == QLatin1String("(")
            || token == QLatin1String(")")) {
            where += QLatin1Char(' ') + token + QLatin1Char(' ');
            continue;
        }
        const QStringList parts = token.split(listSeparator(), Qt::KeepEmptyParts);
        const QString left = CHIntent::createTabledotVariable(parts.value(0));
        const QString op = parts.value(1);
        // A value may hold the list separator itself, so all the parts after the operator are
        // joined again.
        const QString rightText = parts.mid(2).join(listSeparator());
        QString right;
        const bool isValue = rightText.startsWith(QLatin1Char('"'));
        if (isValue) {
            // A leading quote marks a value, anything else a column. The quotes go, and each %20
            // becomes a blank, because a real blank would have split the token above.
            QString value = rightText.mid(1);
            if (value.endsWith(QLatin1Char('"')))
                value.chop(1);
            right = literal(value.replace(QStringLiteral("%20"), QStringLiteral(" ")));
        } else {
            right = CHIntent::createTabledotVariable(rightText);
        }
        // One side that does not resolve refuses the whole condition; dropping just that
        // comparison would widen the selection.
        if (left.isEmpty() || right.isEmpty() || op.isEmpty())
            return QString();
        noteConditionClass(classOf(left), state);
        if (!isValue)
            noteConditionClass(classOf(right), state);
        where += left + QLatin1Char(' ') + op + QLatin1Char(' ') + right;
    }
    return where;
}

// The statement text; empty when the join is refused.
QString buildJoin(QStringList columns, QString const& parsed, QString groupBy, bool distinct, int offset, int limit,
                  JoinState& state)
{
    // columns is a copy, so the wildcards are replaced here and not in the caller's list.
    if (!expandWildcards(columns))
        return QString();
    QString sql = QStringLiteral("SELECT ");
    // DISTINCT compares whole result rows, the row ids added below included.
    if (distinct)
        sql += QStringLiteral("DISTINCT ");
    for (QString const& entry : qAsConst(columns)) {
        const QString item = selectItem(entry, state);
        if (item.isEmpty())
            return QString();
        sql += item + QLatin1Char(',');
    }
    // These names follow the pattern of selectItem, so readColumn can split them too:
    // Car.h_id_h_LONGLONG is returned as Car___h_id_h_LONGLONG.
    for (QString const& rowId : qAsConst(state.rowIdColumns))
        sql += rowId + QStringLiteral(" AS ") + QString(rowId).replace(QLatin1Char('.'), CLASS_SEPARATOR)
               + QLatin1Char(',');
    if (sql.endsWith(QLatin1Char(',')))
        sql.chop(1);
    // FROM comes before WHERE in the text, but the classes that only the condition names are known
    // after whereClause has run. The mark keeps their place and is replaced below, by nothing if
    // there are none.
    sql += QStringLiteral(" FROM ") + state.classOrder.join(QLatin1Char(',')) + OTHER_CLASSES_MARK;
    if (!parsed.isEmpty()) {
        const QString where = whereClause(parsed, state);
        if (where.isEmpty())
            return QString();
        sql += QStringLiteral(" WHERE ") + where;
    }
    const QString otherClasses =
        state.otherClasses.isEmpty() ? QString() : QLatin1Char(',') + state.otherClasses.join(QLatin1Char(','));
    sql.replace(OTHER_CLASSES_MARK, otherClasses);
    if (!groupBy.isEmpty()) {
        groupBy = CHIntent::createTabledotVariable(groupBy);
        if (groupBy.isEmpty())
            return QString();
        sql += QStringLiteral(" GROUP BY ") + groupBy;
    }
    // A limit of -1 means no limit, and the offset is then ignored. The offset comes first in the
    // two-number form: offset 20 and limit 10 give "LIMIT 20 , 10", which skips 20 rows and
    // returns up to 10.
    if (limit != -1)
        sql += offset == 0 ? QStringLiteral(" LIMIT %1").arg(limit)
                           : QStringLiteral(" LIMIT %1 , %2").arg(offset).arg(limit);
    return sql;
}

// The nested columns of one row: result member -> "<class>_h_<link member>".
typedef QHash<QString, QString> NestedList;

// Takes a name made by selectItem apart again: Car___years_h_LONGLONG gives class Car, member
// years and type LONGLONG. Nested members are only prepared here and noted in nested; loadNested
// fills them.
void readColumn(CDBStatement* statement, int column, CHIntent& result, NestedList& nested, JoinState& state)
{
    const QString name = statement->columnName(column);
    const int classEnd = name.indexOf(CLASS_SEPARATOR);
    const QString className = name.left(classEnd);
    const QStringList parts = name.mid(classEnd + CLASS_SEPARATOR.size()).split(columnSeparator());
    // The class does not become part of the member name, so Car.name and Person.name both go to
    // "name" unless one of them has an alias.
    const QString member = parts.value(0);
    const QString typePart = parts.value(1);
    QString typeWord = typePart;
    QString linkMember;
    if (typePart.contains(LINK_MARK)) {
        typeWord = typePart.left(typePart.indexOf(LINK_MARK));
        linkMember = typePart.mid(typePart.indexOf(LINK_MARK) + LINK_MARK.size());
    }
    const int kind = CHIntent::stringToType(typeWord);
    bool ok = false;
    if (kind == QMetaType::LongLong) {
        const long long value = statement->getInt64(column, ok);
        result.amm(member, value);
        // Keeps the row id of the class for loadNested. If the query added the column on its own,
        // the member is taken out again, as the caller did not ask for it.
        if (member.contains(QLatin1String("h_id")) && state.classRows.contains(className)) {
            state.classRows[className] = static_cast<int>(value);
            if (state.rowIdColumns.contains(className + QLatin1Char('.') + member + columnSeparator() + typePart))
                result.removeMember(member);
        }
    } else if (kind == CHIntent::m_hsharedptr_id) {
        // The column of a single nested intent holds the class name of the stored child, from
        // which an object of that class is made.
        QSharedPointer<CHIntent> made(CHIntent::factory(statement->getText(column, ok), true));
        result.addModifyMember(member, made, true);
        nested.insert(member, className + columnSeparator() + linkMember);
    } else if (kind == CHIntent::m_hintentlist_id) {
        result.addModifyMember(member, IntentList(), false);
        nested.insert(member, className + columnSeparator() + linkMember);
    } else {
        setMemberFromColumn(result, member, kind, statement, column);
    }
}

// Loads the stored children of the row's nested columns; false when a class is unknown.
bool loadNested(QSharedPointer<CDBConnection>& connection, CHIntent& result, NestedList const& nested,
                JoinState const& state)
{
    for (auto it = nested.constBegin(); it != nested.constEnd(); ++it) {
        const QStringList parts = it.value().split(columnSeparator());
        QSharedPointer<CHIntent> prototype = CHIntent::getRegisteredClass(parts.value(0));
        if (!prototype)
            return false;
        // The lookup uses the original link member, not the alias. A class whose row id is still 0
        // yields no children.
        const QMultiHash<int, QString> children = prototype->getChildsFromPolymorphic(
            connection, parts.value(1), parts.value(0), state.classRows.value(parts.value(0)));
        for (auto child = children.constBegin(); child != children.constEnd(); ++child) {
            // The scoped pointer deletes this object at the end of each pass, so result must not
            // keep the pointer itself.
            QScopedPointer<CHIntent> made(CHIntent::factory(child.value().split(columnSeparator()).value(0), false));
            if (!made)
                return false;
            made->amm(rowIdMember(), child.key());
            // Without the write flag update_internal loads the row and its own children. A link
            // whose row cannot be loaded is skipped, while an unknown class above ends the join.
            if (made->update_internal(connection, false, false) <= 0)
                continue;
            const int kind = result.type(it.key());
            if (kind == CHIntent::m_hsharedptr_id)
                result.addModifyMember(it.key(), made.data(), false);
            else if (kind == CHIntent::m_hintentlist_id)
                result.append(it.key(), made.data(), false);
        }
    }
    return true;
}

} // namespace

// Resolves "Class.member" to the table and typed column, for instance Car.h_id to
// Car.h_id_h_LONGLONG. It returns an empty text unless there is exactly one dot, the class is a
// registered active record and the member has a column; callers take the empty text as a refusal.
QString CHIntent::createTabledotVariable(QString qualifiedName)
{
    const QStringList pieces = qualifiedName.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 2)
        return QString();
    QSharedPointer<CHIntent> prototype = getRegisteredClass(pieces.at(0).trimmed());
    if (!prototype) {
        printf("Class %s not registered or doesn't exist\n", pieces.at(0).toLatin1().constData());
        return QString();
    }
    if (!prototype->isActiveRecord()) {
        printf("Class %s is not an active record enabled class\n", pieces.at(0).toLatin1().constData());
        return QString();
    }
    const QString member = pieces.at(1).trimmed();
    const QString column = member == QLatin1String("*") ? member : prototype->makeColumnName(member, nullptr);
    if (column.isEmpty()) {
        printf("Variable %s not found in class %s\n", pieces.at(1).toLatin1().constData(),
               pieces.at(0).toLatin1().constData());
        return QString();
    }
    return prototype->getName() + QLatin1Char('.') + column;
}

QList<QSharedPointer<CHIntent>> CHIntent::join(QStringList columns, bool& ok, QString condition, QString groupBy,
                                               bool distinct, int offset, int limit)
{
    // Stays false on each early return, so an empty list with ok set means that no row matched,
    // and one without it that the join was refused or failed.
    ok = false;
    if (columns.isEmpty())
        return IntentList();
    QString parsed;
    if (!condition.isEmpty()) {
        parsed = CConditionParser(condition).start();
        if (parsed.isEmpty())
            return IntentList();
    }
    JoinState state;
    const QString sql = buildJoin(columns, parsed, groupBy, distinct, offset, limit, state);
    if (sql.isEmpty())
        return IntentList();
    CPooledQuery query(sql);
    if (!query.run(QString()))
        return IntentList();
    IntentList rows;
    CDBStatement* statement = query.statement();
    // A statement without columns has no current row, so an empty result skips the loop.
    while (statement->numColumns() > 0) {
        QSharedPointer<CHIntent> result(factory(QStringLiteral("CHIntent"), true));
        NestedList nested;
        for (int column = 0; column < statement->numColumns(); ++column)
            readColumn(statement, column, *result, nested, state);
        // Runs after all columns of the row are read: the row ids that the query adds stand at the
        // end of the select list, and the children cannot be looked up before them.
        if (!loadNested(query.connection(), *result, nested, state))
            return IntentList();
        rows.append(result);
        if (!statement->nextRow())
            break;
    }
    ok = true;
    return rows;
}
