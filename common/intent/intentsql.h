#ifndef INTENTSQL_H
#define INTENTSQL_H

#include <QSharedPointer>
#include <QString>
#include <QStringList>

class CHIntent;
class CDBConnection;
class CDBStatement;

// Texts and conversions shared by the stored-intent statements and their readers.
namespace IntentSql {

inline QString columnSeparator()
{
    return QStringLiteral("_h_");
}
inline QString listSeparator()
{
    return QStringLiteral("|$|");
}
inline QString rowIdMember()
{
    return QStringLiteral("h_id");
}
inline QString rowIdColumn()
{
    return QStringLiteral("h_id_h_LONGLONG");
}
inline QString attachableIdMember()
{
    return QStringLiteral("attachable_id");
}
inline QString attachableTypeMember()
{
    return QStringLiteral("attachable_type");
}
inline QString createdAtMember()
{
    return QStringLiteral("created_at");
}
inline QString updateAtMember()
{
    return QStringLiteral("update_at");
}

// The stored form of the created and updated times: now.
QString timeStamp();

// A table name as an SQL identifier: double quotes, inner quotes doubled.
QString identifier(QString const& name);
QString table(QString const& className);
QString linkTable(QString const& className);
// A number or a text written as an SQL string literal.
QString literal(QString const& value);
QString literal(long long value);
// The statement that links a stored child's row to its parent's row.
QString linkInsert(QString const& parentClass, int parentId, int childId, QString const& childType,
                   QString const& member);

// The stored form of a list: empty text is an empty list, else every piece.
QStringList splitList(QString const& text);

template <typename L, typename F>
QString joinList(L const& list, F toText)
{
    QStringList pieces;
    for (auto const& element : list)
        pieces.append(toText(element));
    return pieces.join(listSeparator());
}

// The statement parameter of a member: its name without underscores.
QString parameterOf(QString member);

// Binds the text as UTF-8.
bool bindText(CDBStatement* statement, int index, QString const& text);

// Sets the member from the column for the scalar and plain list kinds;
// false for any other kind (the column is then not used).
bool setMemberFromColumn(CHIntent& target, QString const& member, int kind, CDBStatement* statement, int column);

// The statement made and run on the connection; null when it cannot be made
// or fails to run (its status is then printed with prefix and it is freed).
CDBStatement* executedStatement(QSharedPointer<CDBConnection> const& connection, QString const& sql,
                                QString const& prefix);

} // namespace IntentSql

#endif // INTENTSQL_H
