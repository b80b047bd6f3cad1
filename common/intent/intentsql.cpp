/*
 * Builds the SQL text for stored intents and turns column values back into members. Names go
 * through identifier() and values through literal() before they enter a link statement. A list is
 * one text column: splitList() cuts it at listSeparator() and a converter reads each piece.
 * setMemberFromColumn() picks getter and converter by the member's kind.
 */
#include "intentsql.h"

#include "cdbconnection.h"
#include "cdbstatement.h"
#include "chintent.h"

#include <QDateTime>

namespace IntentSql {

QString timeStamp()
{
    // With ap in the format hh runs from 01 to 12: 14:05 is stored as 02:05 with pm.
    return QDateTime::currentDateTime().toString(QStringLiteral("MMM-dd-yyyy hh:mm:ss:zzz ap"));
}

QString parameterOf(QString member)
{
    // created_at becomes :createdat, so members of one statement must differ in more than
    // underscores.
    return QLatin1Char(':') + member.remove(QLatin1Char('_'));
}

bool bindText(CDBStatement* statement, int index, QString const& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The length is in UTF-8 bytes, not characters: é counts as 2.
    return statement->bindText(index, utf8.constData(), utf8.size());
}

QString identifier(QString const& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString table(QString const& className)
{
    return identifier(className);
}

QString linkTable(QString const& className)
{
    // The suffix is added before quoting, so it ends up inside the quotes.
    return identifier(className + QStringLiteral("_polymorphic"));
}

QString literal(QString const& value)
{
    return CDBStatement::toSqlLiteral(value);
}

QString literal(long long value)
{
    return CDBStatement::toSqlLiteral(QString::number(value));
}

// On success the caller holds the statement and has to give it back through deleteStatement() on
// the same connection.
CDBStatement* executedStatement(QSharedPointer<CDBConnection> const& connection, QString const& sql,
                                QString const& prefix)
{
    CDBStatement* statement = connection ? connection->createStatement(sql) : nullptr;
    if (!statement)
        return nullptr;
    if (!statement->execute()) {
        statement->printStatusMsg(prefix);
        connection->deleteStatement(&statement);
        return nullptr;
    }
    return statement;
}

QString linkInsert(QString const& parentClass, int parentId, int childId, QString const& childType,
                   QString const& member)
{
    // One arg() call fills every place in a single pass, so a %2 inside a class name is not
    // replaced in turn.
    return QStringLiteral("INSERT INTO %1 (parent_id,child_id,child_type,child_name) VALUES(%2,%3,%4,%5);")
        .arg(linkTable(parentClass), literal(parentId), literal(childId), literal(childType), literal(member));
}

QStringList splitList(QString const& text)
{
    // split() on an empty text would give one empty piece, not an empty list.
    if (text.isEmpty())
        return QStringList();
    return text.split(listSeparator(), Qt::KeepEmptyParts);
}

namespace {

QList<qlonglong> toIntList(QStringList const& pieces)
{
    QList<qlonglong> values;
    // An unreadable piece becomes 0, which keeps the count and positions of the others.
    for (QString const& piece : pieces)
        values.append(piece.toLongLong());
    return values;
}

QList<double> toDoubleList(QStringList const& pieces)
{
    QList<double> values;
    for (QString const& piece : pieces)
        values.append(piece.toDouble());
    return values;
}

QList<bool> toBoolList(QStringList const& pieces)
{
    QList<bool> values;
    // List elements are stored as numbers, unlike a single bool's TRUE: 1 reads as true, 0 as
    // false.
    for (QString const& piece : pieces)
        values.append(piece.toLongLong() != 0);
    return values;
}

} // namespace

// The result tells whether the kind is handled, not whether the column could be read: ok stays
// inside.
bool setMemberFromColumn(CHIntent& target, QString const& member, int kind, CDBStatement* statement, int column)
{
    bool ok = false;
    if (kind == QMetaType::LongLong) {
        target.amm(member, static_cast<long long>(statement->getInt64(column, ok)));
    } else if (kind == QMetaType::Double) {
        target.amm(member, statement->getDouble(column, ok));
    } else if (kind == QMetaType::Bool) {
        target.amm(member, statement->getText(column, ok) == QLatin1String("TRUE"));
    } else if (kind == QMetaType::QString) {
        target.amm(member, statement->getText(column, ok));
    } else if (kind == QMetaType::QStringList) {
        target.amm(member, splitList(statement->getText(column, ok)));
    } else if (kind == CHIntent::m_intlist_id) {
        target.amm(member, toIntList(splitList(statement->getText(column, ok))));
    } else if (kind == CHIntent::m_doublelist_id) {
        target.amm(member, toDoubleList(splitList(statement->getText(column, ok))));
    } else if (kind == CHIntent::m_boollist_id) {
        target.amm(member, toBoolList(splitList(statement->getText(column, ok))));
    } else {
        return false;
    }
    return true;
}

} // namespace IntentSql
