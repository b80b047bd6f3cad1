// Table scheme of the state database: one table per registered active-record
// class, a column per member, and a link table per class for stored children.
#include "chintent.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"

#include <QSet>

#include <cstdio>
#include <typeinfo>

// What the existing class table already has for the intent's members.
struct CHIntent::TableColumns
{
    // Bare member names, the form m_primaryKeys and getMemberList use.
    QSet<QString> matchedMembers;
    QSet<QString> matchedKeys;
    // Full column names of the NOT NULL columns, ready to be pasted into a CREATE INDEX. Unlike
    // matchedKeys it also keeps columns whose member has since left the class.
    QStringList keyColumns;
};

namespace {
// Joins member name and kind word in a column name, and splits them again on reading. A member
// name must not contain it, because pr_matchColumn takes only the piece before the first separator
// as the member.
const QString COLUMN_SEPARATOR = QStringLiteral("_h_");
const QString ROW_ID_MEMBER = QStringLiteral("h_id");
const QString NOT_NULL = QStringLiteral(" NOT NULL");

struct KindWord
{
    int typeId;
    // Part of the stored column name. Several kinds share the SQL type TEXT, so this word is what
    // tells a STRINGLIST column from a STRING one. Changing a word breaks the match with tables
    // that already exist.
    const char* word;
    const char* columnType;
};

// The registered meta-type ids are only known at run time.
QList<KindWord> kindWords()
{
    return {
        {QMetaType::LongLong, "LONGLONG", "INTEGER"},   {QMetaType::Bool, "BOOL", "VARCHAR(6)"},
        {QMetaType::Double, "DOUBLE", "DOUBLE"},        {QMetaType::QString, "STRING", "TEXT"},
        {CHIntent::m_hsharedptr_id, "HINTENT", "TEXT"}, {QMetaType::QStringList, "STRINGLIST", "TEXT"},
        {CHIntent::m_intlist_id, "INTLIST", "TEXT"},    {CHIntent::m_doublelist_id, "DOUBLELIST", "TEXT"},
        {CHIntent::m_boollist_id, "BOOLLIST", "TEXT"},  {CHIntent::m_hintentlist_id, "HINTENTLIST", "TEXT"},
    };
}

// The result points into the caller's list, so that list must outlive it; kindWords() returns a
// fresh list on each call and its result has to be kept in a local first. UnknownType never
// matches, even if a row held that id.
const KindWord* findKind(int typeId, const QList<KindWord>& kinds)
{
    for (const KindWord& kind : kinds) {
        if (kind.typeId == typeId && typeId != QMetaType::UnknownType) {
            return &kind;
        }
    }
    return nullptr;
}

// For printf only. The returned bytes are a temporary that lives until the end of the full
// expression, so constData() may be used inside the call but not stored.
QByteArray latin1(const QString& text)
{
    return text.toLatin1();
}

// "a,b," -> "a,b)"
QString closeList(QString sql)
{
    if (sql.endsWith(QLatin1Char(','))) {
        sql.chop(1);
    }
    return sql + QLatin1Char(')');
}
} // namespace

// A class that fails is reported and the loop goes on, so one bad table does not keep the others
// from being created.
void CHIntent::initializeDataBase()
{
    if (!mp_registeredClasses) {
        return;
    }
    for (const QSharedPointer<CHIntent>& prototype : qAsConst(*mp_registeredClasses)) {
        if (!prototype->m_activeRecord) {
            continue;
        }
        if (!prototype->createTable()) {
            printf("Error creating table for class %s\n", latin1(prototype->getName()).constData());
        }
    }
}

// Creates or upgrades the table of this object's class inside one transaction. The check runs
// after BEGIN IMMEDIATE, so no other process can change the schema between reading it and altering
// it.
bool CHIntent::createTable()
{
    QSharedPointer<CDBConnection> connection = CDBConnectionPool::getInstance()->popDBConnection();
    if (!sqlTransaction(connection, true)) {
        return false;
    }
    const int state = migrationCheck(connection);
    // migrationCheck runs its statements without rollback, so undoing a half-done upgrade is left
    // to this branch.
    if (state == 1) {
        rollBack(connection);
        return false;
    }
    // State 0 means no table was found. No rollback is needed on failure here, because
    // executeStatement has already done it for the statement that failed.
    if (state == 0 && !pr_createTableSet(connection)) {
        return false;
    }
    if (!sqlTransaction(connection, false)) {
        return false;
    }
    // Handed back only after COMMIT, so the next user of the connection does not start inside an
    // open transaction.
    CDBConnectionPool::getInstance()->pushDBConnection(connection, false);
    return true;
}

// Needs an open transaction: each statement rolls back on failure, and as SQLite undoes table
// creation too, a failed index also removes the class table. A string key "name" yields the column
// "name_h_STRING TEXT NOT NULL".
bool CHIntent::pr_createTableSet(QSharedPointer<CDBConnection>& connection)
{
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(m_name);
    QStringList keyColumns;
    for (const QString& member : getMemberList()) {
        QVariant* value = pr_findMember(member);
        const QString column = makeColumnName(member, value);
        sql += column + QLatin1Char(' ') + makeColumnType(member, value) + QLatin1Char(',');
        if (m_primaryKeys.contains(member)) {
            keyColumns.append(column);
        }
    }
    if (!executeStatement(connection, closeList(sql), true)) {
        return false;
    }
    // The table's own primary key is the row id, so the class's keys are enforced by this unique
    // index instead. migrationCheck drops and rebuilds it by name, so both places must build the
    // same name.
    if (!keyColumns.isEmpty()) {
        const QString index = QStringLiteral("CREATE UNIQUE INDEX %1_index ON %2 (").arg(m_name, m_name)
                              + keyColumns.join(QLatin1Char(',')) + QLatin1Char(')');
        if (!executeStatement(connection, index, true)) {
            return false;
        }
    }
    // Links a parent row to its children by id, type and member name. None of the indexes is
    // unique, so one parent can have several rows under the same child_name.
    const QStringList linkTable = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1_polymorphic ( h_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       "parent_id INTEGER NOT NULL,child_id INTEGER NOT NULL,child_type TEXT NOT NULL,"
                       "child_name TEXT NOT NULL)")
            .arg(m_name),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_ONE ON %2_polymorphic ( parent_id ,child_name)")
            .arg(m_name, m_name),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_TWO ON %2_polymorphic ( parent_id )").arg(m_name, m_name),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_index_THREE ON %2_polymorphic ( parent_id ,child_id,child_type)")
            .arg(m_name, m_name),
    };
    for (const QString& statement : linkTable) {
        if (!executeStatement(connection, statement, true)) {
            return false;
        }
    }
    return true;
}

// Brings an existing table up to the class's members. Returns 0 when no table could be read, 1
// when a statement failed and the caller must roll back, 2 when the table is ready. Columns are
// only added; those of dropped members stay.
int CHIntent::migrationCheck(QSharedPointer<CDBConnection>& connection)
{
    TableColumns existing;
    if (!pr_readTableColumns(connection, existing)) {
        return 0;
    }
    for (const QString& member : getMemberList()) {
        if (existing.matchedMembers.contains(member)) {
            continue;
        }
        QVariant* value = pr_findMember(member);
        // SQLite refuses to add a NOT NULL column without a non-null default, and key members are
        // NOT NULL, hence the DEFAULT. A new integer member "age" gives "ADD COLUMN age_h_LONGLONG
        // INTEGER DEFAULT 0", and old rows read 0.
        const QString sql = QStringLiteral("ALTER TABLE ") + m_name + QStringLiteral(" ADD COLUMN ")
                            + makeColumnName(member, value) + QLatin1Char(' ') + makeColumnType(member, value)
                            + QStringLiteral(" DEFAULT ") + QStringLiteral("0");
        if (!executeStatement(connection, sql, false)) {
            return 1;
        }
    }
    QStringList unmatchedKeyColumns;
    // The column data was read before the ALTER statements, so a key member added just now counts
    // as unmatched here and forces the index to be rebuilt.
    for (const QString& key : qAsConst(m_primaryKeys)) {
        if (!existing.matchedKeys.contains(key)) {
            unmatchedKeyColumns.append(makeColumnName(key, nullptr));
        }
    }
    if (unmatchedKeyColumns.isEmpty()) {
        return 2;
    }
    // Must come before the CREATE below: with the old index still there, IF NOT EXISTS would keep
    // it and silently ignore the new key columns.
    if (!executeStatement(connection, QStringLiteral("DROP INDEX IF EXISTS %1_index").arg(m_name), false)) {
        return 1;
    }
    // With "name" as the old string key and "realm" as the new one, the columns are
    // (realm_h_STRING,name_h_STRING). Old rows all share the default in the new column, so the old
    // key columns are what keeps them distinct. If rows do collide, the statement fails and the
    // result is 1.
    const QString index = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1_index ON %2 (").arg(m_name, m_name)
                          + (unmatchedKeyColumns + existing.keyColumns).join(QLatin1Char(',')) + QLatin1Char(')');
    return executeStatement(connection, index, false) ? 2 : 1;
}

// Reads the class table's columns; false when there is no such table.
bool CHIntent::pr_readTableColumns(QSharedPointer<CDBConnection>& connection, TableColumns& columns)
{
    if (!connection) {
        return false;
    }
    CDBStatement* statement = connection->createStatement(QStringLiteral("pragma table_info( %1 )").arg(m_name));
    if (!statement) {
        return false;
    }
    bool found = statement->execute() && statement->numColumns() > 0;
    if (found) {
        int nameColumn = -1;
        int notNullColumn = -1;
        for (int column = 0; column < statement->numColumns(); ++column) {
            if (statement->columnName(column) == QLatin1String("name")) {
                nameColumn = column;
            } else if (statement->columnName(column) == QLatin1String("notnull")) {
                notNullColumn = column;
            }
        }
        // The first row is already current after execute(), so it is read before nextRow() moves
        // on.
        do {
            bool ok = false;
            const QString columnName = statement->getText(nameColumn, ok);
            const bool notNull = statement->getInt(notNullColumn, ok) != 0;
            pr_matchColumn(columnName, notNull, columns);
        } while (statement->nextRow());
    }
    // Reached whether or not columns were found, so the statement is released on both paths.
    connection->deleteStatement(&statement);
    return found;
}

// Takes a stored name apart: "age_h_LONGLONG" gives member "age" and word "LONGLONG". A name
// without the separator gives an empty word, since value() returns a default for a missing piece.
void CHIntent::pr_matchColumn(const QString& columnName, bool notNull, TableColumns& columns)
{
    const QStringList pieces = columnName.split(COLUMN_SEPARATOR);
    const QString member = pieces.value(0);
    const QString typeWord = pieces.value(1);
    if (hasMember(member) && !columns.matchedMembers.contains(member)) {
        // Marked before the type check, so a column of another type still counts as present: the
        // mismatch is printed, but migrationCheck adds no second column for the member.
        columns.matchedMembers.insert(member);
        if (stringToType(typeWord) != type(member)) {
            printf("Error %s data mismatch for variable %s got %s type from table\n", latin1(m_name).constData(),
                   latin1(member).constData(), latin1(typeWord).constData());
        }
    }
    // NOT NULL doubles as the mark of a key column, because makeColumnType puts it on key members
    // only. A key whose column allows nulls is therefore not matched.
    if (notNull) {
        if (m_primaryKeys.contains(member)) {
            columns.matchedKeys.insert(member);
        }
        columns.keyColumns.append(columnName);
    }
}

// A null value makes it look the member up itself. The result is empty when the member does not
// exist or its type has no row in kindWords().
QString CHIntent::makeColumnName(QString member, QVariant* value)
{
    if (!value) {
        value = pr_findMember(member);
        if (!value) {
            return QString();
        }
    }
    const QList<KindWord> kinds = kindWords();
    const KindWord* kind = findKind(value->userType(), kinds);
    return kind ? member + COLUMN_SEPARATOR + QLatin1String(kind->word) : QString();
}

// Unlike makeColumnName it does not look up a missing value, so callers must pass the member's
// value to get a type.
QString CHIntent::makeColumnType(QString member, QVariant* value)
{
    if (!value) {
        return QString();
    }
    const QList<KindWord> kinds = kindWords();
    const KindWord* kind = findKind(value->userType(), kinds);
    if (!kind) {
        return QString();
    }
    QString columnType = QLatin1String(kind->columnType);
    // SQLite ties a column to its row id only when the type is exactly INTEGER PRIMARY KEY, so the
    // whole type is replaced here.
    if (kind->typeId == QMetaType::LongLong && member == ROW_ID_MEMBER) {
        columnType = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    }
    if (m_primaryKeys.contains(member)) {
        columnType += NOT_NULL;
    }
    return columnType;
}

// Reverse of the word lookup, ignoring case and outer blanks. An unknown or empty word gives
// UnknownType.
int CHIntent::stringToType(QString word)
{
    const QString wanted = word.trimmed().toUpper();
    for (const KindWord& kind : kindWords()) {
        if (wanted == QLatin1String(kind.word)) {
            return kind.typeId;
        }
    }
    return QMetaType::UnknownType;
}

// Checks before a save that this object has the same member names and types as its registered
// prototype, going down into nested intents. Order of members does not matter.
bool CHIntent::checkActiveRecordCompliant()
{
    QSharedPointer<CHIntent> prototype = getRegisteredClass(m_name);
    if (!prototype) {
        printf("Save failed : class %s is not registered with CHIntent\n", latin1(m_name).constData());
        return false;
    }
    if (prototype->m_name != m_name && prototype->m_activeRecord == m_activeRecord) {
        printf("Save failed : Original class name %s is different from the registered class name %s\n",
               latin1(prototype->m_name).constData(), latin1(m_name).constData());
        return false;
    }
    const QStringList registered = prototype->getMemberList();
    QStringList saving = getMemberList();
    if (registered.isEmpty()) {
        return saving.isEmpty();
    }
    if (registered.size() != saving.size()) {
        const QString message =
            QStringLiteral(
                "Save failed : Original registered members list:\n %1 \n Current saveing members list: \n %2 \n")
                .arg(registered.join(QLatin1Char('\n')), saving.join(QLatin1Char('\n')));
        printf("%s", latin1(message).constData());
        return false;
    }
    for (const QString& member : registered) {
        if (!pr_memberIsCompliant(member, prototype->type(member))) {
            return false;
        }
        // Crossing off each match leaves the names the prototype lacks, so equal sizes alone do
        // not pass: a name listed twice would remain.
        saving.removeOne(member);
    }
    return saving.isEmpty();
}

// An unset nested intent passes, and so do null list elements; those that are set must themselves
// match their own registered class.
bool CHIntent::pr_memberIsCompliant(const QString& member, int registeredType)
{
    if (!hasMember(member) || type(member) != registeredType) {
        printf("Save failed : %s registered member %s type is different from the saving member type\n",
               latin1(m_name).constData(), latin1(member).constData());
        return false;
    }
    bool ok = false;
    if (registeredType == m_hsharedptr_id) {
        QSharedPointer<CHIntent> nested = getHIntentMember(member, ok);
        return !nested || nested->checkActiveRecordCompliant();
    }
    if (registeredType == m_hintentlist_id) {
        const QList<QSharedPointer<CHIntent>> list = getHIntentListMember(member, ok);
        for (int index = 0; index < list.size(); ++index) {
            const QSharedPointer<CHIntent>& element = list.at(index);
            if (!element || element->checkActiveRecordCompliant()) {
                continue;
            }
            const CHIntent& first = *list.first();
            if (typeid(*element) != typeid(first)) {
                printf("Save failed : HIntent array %s has mismatched objects. Array start with = %s got one %s at "
                       "index %d\n",
                       latin1(member).constData(), typeid(first).name(), typeid(*element).name(), index);
            }
            return false;
        }
    }
    return true;
}

// True opens, false commits. SQLite does not nest BEGIN, so every opening needs a COMMIT or
// rollBack before the next one on the same connection.
bool CHIntent::sqlTransaction(QSharedPointer<CDBConnection>& connection, bool begin)
{
    // IMMEDIATE takes the write lock up front, so two processes never both hold a
    // read lock while waiting for each other's write (their busy retries never end).
    return pr_runStatement(connection, begin ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("COMMIT"));
}

// Goes straight to pr_runStatement, so a failing ROLLBACK cannot trigger another one.
bool CHIntent::rollBack(QSharedPointer<CDBConnection>& connection)
{
    return pr_runStatement(connection, QStringLiteral("ROLLBACK"));
}

bool CHIntent::pr_runStatement(QSharedPointer<CDBConnection>& connection, const QString& sql)
{
    if (!connection) {
        return false;
    }
    CDBStatement* statement = connection->createStatement(sql);
    if (!statement) {
        return false;
    }
    const bool executed = statement->execute();
    if (!executed) {
        // The message comes from the statement, so it must be printed before the statement is
        // deleted.
        statement->printStatusMsg(m_name);
    }
    connection->deleteStatement(&statement);
    return executed;
}

// With rollbackOnFailure the whole transaction is gone after a failed statement, earlier ones
// included, so the caller must just return. A null connection or empty text returns false without
// any rollback.
bool CHIntent::executeStatement(QSharedPointer<CDBConnection>& connection, QString sql, bool rollbackOnFailure)
{
    if (!connection || sql.isEmpty()) {
        return false;
    }
    if (pr_runStatement(connection, sql)) {
        return true;
    }
    if (rollbackOnFailure) {
        rollBack(connection);
    }
    return false;
}
