/*
 * Keeps typed values under names in one object and lets that object be copied, locked, written as
 * JSON or XML, and stored in or loaded from database tables. Members live as QVariant in a hash
 * with a separate list of names, and the setters, getters and list functions work on that shared
 * state. The registry links class names to prototypes; searches build a query from a registered
 * class, run it for row ids and load the rows through update_internal. A class must therefore be
 * registered before it is searched. Getters and searches report success through a bool reference.
 */
#ifndef CHINTENT_H
#define CHINTENT_H

#include <QHash>
#include <QMultiHash>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>
#include <type_traits>
#include <utility>

// Incomplete types are enough here, because the declarations below name these classes only through
// pointers, references and QSharedPointer; a source file that uses their functions has to include
// the real headers.
class CDBConnection;
class CDBStatement;

// A named dynamic object whose members are typed values under names.
// Members are kept in insertion order (replacing a value keeps its place);
// callers must still not rely on any order.
class QXmlStreamReader;
class QXmlStreamWriter;
namespace Json {
class Value;
}

// Objects are passed around as CHIntent pointers and made by class name, so a derived class takes
// part by overriding the virtual functions and registering a prototype of itself.
class CHIntent
{
public:
    CHIntent();
    // Being explicit, this keeps a QString argument from silently turning into a new, empty intent
    // of that name.
    explicit CHIntent(QString name);
    CHIntent(CHIntent const& other);

    // This counts as the copy assignment of the class, yet it takes a non-const reference, so a
    // const object or a temporary cannot stand on the right side. copyHIntent accepts a const
    // source.
    virtual CHIntent& operator=(CHIntent& other);
    // Must stay virtual: derived objects come out of factory() as CHIntent pointers and are
    // deleted through QSharedPointer<CHIntent>.
    virtual ~CHIntent();
    virtual CHIntent* clone();
    virtual CHIntent* instance();
    // Stored objects (chintent_save.cpp, chintent_remove.cpp): 0 or false on failure.
    virtual int save(int parentId, QString parentType);
    // The flag picks the direction, as in update_internal: the search functions pass false there
    // to fill an object from its stored row.
    virtual int update(bool write);
    virtual bool remove();
    virtual void readLock();
    virtual void writeLock();
    virtual void unlock();
    virtual bool tryWritelock();
    virtual bool tryReadlock();

    // Identity and member table
    void setName(QString name);
    QString getName() const;
    void setParent(CHIntent* parent);
    CHIntent* getParent() const;
    bool isActiveRecord() const;
    void clearHIntent();
    void copyHIntent(CHIntent const& source);
    bool hasMember(QString name) const;
    int type(QString name) const;
    QStringList getMemberList() const;
    bool removeMember(QString name);
    bool changeMemberToType(QString name, int typeId);

    // Scalar setters
    bool addModifyMember(QString name, bool value);
    bool addModifyMember(QString name, long long value);
    bool addModifyMember(QString name, int value);
    bool addModifyMember(QString name, double value);
    bool addModifyMember(QString name, QString value);
    // Needed for string literals: without this overload the pointer would convert to bool, which
    // the language prefers to building a QString, and "abc" would be stored as true.
    bool addModifyMember(QString name, char const* value);
    bool addModifyMember(QString name, std::string value);
    bool addModifyMember(QString name, QStringList const& value);
    // List and intent setters
    bool addModifyMember(QString name, QList<long long> const& value);
    bool addModifyMember(QString name, QList<double> const& value);
    bool addModifyMember(QString name, QList<bool> const& value);
    bool addModifyMember(QString name, CHIntent const* value, bool defaults);
    bool addModifyMember(QString name, QSharedPointer<CHIntent> value, bool defaults);
    bool addModifyMember(QString name, QList<QSharedPointer<CHIntent>> const& value, bool defaults);
    // An intent without the defaults flag would silently become a Bool member.
    template <typename T, typename = std::enable_if_t<std::is_base_of<CHIntent, T>::value>>
    bool addModifyMember(QString, T*) = delete;
    // The shared-pointer form is deleted as well, so the compiler makes the caller state the
    // defaults flag.
    bool addModifyMember(QString, QSharedPointer<CHIntent>) = delete;

    // Perfect forwarding leaves the choice to overload resolution in addModifyMember, so the
    // deleted overloads stay out of reach here too. For example, amm(name, 5) reaches the int
    // setter and amm(name, "x") the char const* one. A braced list cannot be passed, since no type
    // can be deduced from it.
    template <typename... A>
    bool amm(QString name, A&&... args)
    {
        return addModifyMember(name, std::forward<A>(args)...);
    }

    // Scalar getters
    qlonglong getqlonglongMember(QString name, bool& ok) const;
    int getintMember(QString name, bool& ok) const;
    bool getboolMember(QString name, bool& ok) const;
    double getdoubleMember(QString name, bool& ok) const;
    QString getStringMember(QString name, bool& ok) const;
    QStringList getStringListMember(QString name, bool& ok) const;
    // List and intent getters
    QList<qlonglong> getIntListMember(QString name, bool& ok) const;
    QList<double> getDoubleListMember(QString name, bool& ok) const;
    QList<bool> getBoolListMember(QString name, bool& ok) const;
    QSharedPointer<CHIntent> getHIntentMember(QString name, bool& ok) const;
    QList<QSharedPointer<CHIntent>> getHIntentListMember(QString name, bool& ok) const;

    // The short names from here on just pass on the same ok reference, so they report failure
    // exactly as the long ones do.
    qlonglong gll(QString name, bool& ok) const { return getqlonglongMember(name, ok); }
    int gi(QString name, bool& ok) const { return getintMember(name, ok); }
    bool gb(QString name, bool& ok) const { return getboolMember(name, ok); }
    double gd(QString name, bool& ok) const { return getdoubleMember(name, ok); }
    QString gs(QString name, bool& ok) const { return getStringMember(name, ok); }
    QStringList gsl(QString name, bool& ok) const { return getStringListMember(name, ok); }
    QList<qlonglong> gil(QString name, bool& ok) const { return getIntListMember(name, ok); }
    QList<double> gdl(QString name, bool& ok) const { return getDoubleListMember(name, ok); }
    QList<bool> gbl(QString name, bool& ok) const { return getBoolListMember(name, ok); }
    QSharedPointer<CHIntent> gh(QString name, bool& ok) const { return getHIntentMember(name, ok); }
    QList<QSharedPointer<CHIntent>> ghl(QString name, bool& ok) const { return getHIntentListMember(name, ok); }
    // ghsw and ghsr make the same call as gh, so choosing one of the three changes neither the
    // result nor the locking.
    QSharedPointer<CHIntent> ghsw(QString name, bool& ok) const { return getHIntentMember(name, ok); }
    QSharedPointer<CHIntent> ghsr(QString name, bool& ok) const { return getHIntentMember(name, ok); }

    // Elements of list members
    QString gslAt(QString name, long long index, bool& ok) const;
    long long gilAt(QString name, long long index, bool& ok) const;
    double gdlAt(QString name, long long index, bool& ok) const;
    bool gblAt(QString name, long long index, bool& ok) const;
    QSharedPointer<CHIntent> ghlAt(QString name, long long index, bool& ok) const;
    QSharedPointer<CHIntent> ghlAtsw(QString name, long long index, bool& ok) const { return ghlAt(name, index, ok); }
    QSharedPointer<CHIntent> ghlAtsr(QString name, long long index, bool& ok) const { return ghlAt(name, index, ok); }

    bool append(QString name, QString value);
    // As with addModifyMember, this overload keeps a string literal from being taken as a bool.
    bool append(QString name, char const* value);
    // There is no int overload in this group. A plain int converts equally well to long long,
    // double and bool, so the caller has to choose, for example with append(name, 5LL).
    bool append(QString name, long long value);
    bool append(QString name, double value);
    bool append(QString name, bool value);
    bool append(QString name, CHIntent const* value, bool defaults);
    bool append(QString name, QSharedPointer<CHIntent> value, bool defaults);
    // Catches pointers to derived classes and to const intents as well, because is_base_of ignores
    // const; they would otherwise convert to bool and be appended as true.
    template <typename T, typename = std::enable_if_t<std::is_base_of<CHIntent, T>::value>>
    bool append(QString, T*) = delete;
    bool append(QString, QSharedPointer<CHIntent>) = delete;
    // Readers' forms: the intent, freshly made and held by nothing else, is
    // taken over as it is instead of as a clone, so that reading a deep
    // document copies nothing. Its parent becomes this intent.
    bool adoptMember(QString name, QSharedPointer<CHIntent> fresh);
    bool adoptMember(QString name, QList<QSharedPointer<CHIntent>> const& fresh);
    // Appends to a list of intents; a nested-intent member first becomes a
    // list holding its intent. A null FRESH changes only the kind.
    bool adoptIntoList(QString name, QSharedPointer<CHIntent> fresh);
    long long lcount(QString name) const;
    bool lremove(QString name, long long index);
    bool changeBasicToList(QString name);
    QSharedPointer<CHIntent> getTreePathHIntent(QStringList path) const;

    // Member transfer and stored identity
    bool membersCopy(QSharedPointer<CHIntent> target, QStringList leaveOut);
    // Source comes before target here, while the member function above takes the target first and
    // uses this object as the source. Both parameters have the same type, so the compiler will not
    // notice a swap.
    static bool membersCopy(QSharedPointer<CHIntent> source, QSharedPointer<CHIntent> target, QStringList leaveOut);
    void resetActiveRecord();

    // Active-record members and keys
    void addDefaultMembers();
    void removeDefaultMembers();
    void enableActiveRecord();
    bool addPrimaryKey(QString name);
    QStringList getPrimaryKey() const;

    // JSON form
    static QSharedPointer<CHIntent> toHIntentFromJson(QString text);
    static QSharedPointer<CHIntent> toHIntentFromJsonObject(Json::Value const& value, QString name);
    QString toJsonFromHIntent() const;
    QString generateJson() const;
    static QString removeJSONSpecialCharacters(QString text);

    // XML forms
    QString toXml(bool plain) const;
    void generateNormalXML(QXmlStreamWriter& writer, QString elementName) const;
    void writeAttributes(QXmlStreamWriter& writer) const;
    void generateHIntentXML(QXmlStreamWriter& writer) const;
    static QSharedPointer<CHIntent> readXML(QXmlStreamReader& reader, bool plain);
    static QSharedPointer<CHIntent> readNextNode(QXmlStreamReader& reader, QString elementName,
                                                 QSharedPointer<CHIntent> parent, bool& error);
    static QSharedPointer<CHIntent> toHIntentFromNormalXML(QString xml);
    static QSharedPointer<CHIntent> toHIntentFromNormalXMLFile(QString path);
    static QSharedPointer<CHIntent> toHIntent(QString xml);
    // Parsing reports trouble through error, which the reader functions share by reference, so a
    // failure deep in a nested element can reach the outermost call.
    static QSharedPointer<CHIntent> readHIntentNextNode(QXmlStreamReader& reader, QString elementName, bool& error);
    static void populateMembers(QXmlStreamReader& reader, QString type, QString endName, QString name,
                                QSharedPointer<CHIntent> intent, bool& error);
    static QSharedPointer<CHIntent> iToHIntentFromNormalXML(QString xml);
    static QSharedPointer<CHIntent> iReadNextNode(QXmlStreamReader& reader, QString elementName,
                                                  QSharedPointer<CHIntent> parent, bool& error);

    // Class registry
    static void registerClass(QString name, QSharedPointer<CHIntent> prototype);
    static bool isClassRegistered(QString name);
    static QSharedPointer<CHIntent> getRegisteredClass(QString name);
    // Returns a plain pointer that the caller has to own; the search functions put it straight
    // into a QSharedPointer and then test for null before using it.
    static CHIntent* factory(QString name, bool createPlain);
    static bool addAllElements(QString className, QStringList& list);
    static void dumpRegisteredClasses();

    // ---- State database table scheme (defined in chintent_table.cpp) ----
    static void initializeDataBase();
    bool createTable();
    int migrationCheck(QSharedPointer<CDBConnection>& connection);
    // Takes a non-const QVariant pointer, so the query builders that pass it the result of
    // pr_findMember cannot be const themselves.
    QString makeColumnName(QString member, QVariant* value);
    QString makeColumnType(QString member, QVariant* value);
    static int stringToType(QString word);
    bool checkActiveRecordCompliant();
    bool sqlTransaction(QSharedPointer<CDBConnection>& connection, bool begin);
    bool rollBack(QSharedPointer<CDBConnection>& connection);
    bool executeStatement(QSharedPointer<CDBConnection>& connection, QString sql, bool rollbackOnFailure);
    // ---- end of the table scheme ----

    // Saving and loading (chintent_save.cpp). Child map: child row id -> "<class>_h_<member>".
    int save_internal(QSharedPointer<CDBConnection>& connection, int parentId, QString parentType);
    // With write false this loads the row whose id was set as the row id member, so that member
    // must be set first. The searches take a result of 0 or less as failure and discard the
    // object. They pass owner as false because the connection belongs to their running query.
    int update_internal(QSharedPointer<CDBConnection>& connection, bool write, bool owner);
    int bindValue(QString member, int index, CDBStatement* statement, QVariant* value);
    bool addToPolymorphicTable(QSharedPointer<CDBConnection>& connection, QSharedPointer<CHIntent>& child,
                               QString parentClass, int parentId, QString memberName);
    QMultiHash<int, QString> getChildsFromPolymorphic(QSharedPointer<CDBConnection>& connection, QString memberName,
                                                      QString parentClass, int parentId);

    // Removing (chintent_remove.cpp)
    bool remove_internal(QSharedPointer<CDBConnection> connection, bool owner);
    bool deleteChild(QSharedPointer<CDBConnection>& connection, int childId, QString childClass, QString memberName,
                     int parentId, QString parentClass);
    // The text must arrive as a QString. A string literal would convert to bool more readily and
    // select the overload above, with the text read as owner = true.
    bool remove_internal(QSharedPointer<CDBConnection>& connection, QString selectText);
    static bool executeRemoveQuery(QSharedPointer<CHIntent> prototype, QString selectText);
    static bool remove(QString className, QString key, QString value);
    static bool remove(QString className, QStringList keys, QStringList values);
    static bool removeAll(QString className);

    // Finding (chintent_find.cpp)
    static QSharedPointer<CHIntent> findOne(QString className, bool& ok, QString key, QString value);
    static QSharedPointer<CHIntent> findOne(QString className, bool& ok, QString condition);
    static QSharedPointer<CHIntent> findOne(QString className, bool& ok, QStringList keys, QStringList values);
    // An empty list with ok true means that nothing matched; with ok false it means bad arguments,
    // an unregistered class or a failed query or load.
    static QList<QSharedPointer<CHIntent>> find(QString className, bool& ok, QString key, QString value, int offset,
                                                int limit, QString sortMember, bool ascending);
    static QList<QSharedPointer<CHIntent>> find(QString className, bool& ok, QStringList keys, QStringList values,
                                                int offset, int limit, QString sortMember, bool ascending);
    static QList<QSharedPointer<CHIntent>> find(QString className, bool& ok, QString condition, int offset, int limit,
                                                QString sortMember, bool ascending);
    static QList<QSharedPointer<CHIntent>> all(QString className, bool& ok, int offset, int limit, QString sortMember,
                                               bool ascending);
    static bool isPresent(QString className, bool& ok, QString key, QString value);
    static bool isPresent(QString className, bool& ok, QStringList keys, QStringList values);
    // Gives -1 on failure, so 0 stands for a table that exists and has no rows.
    static int recordCount(QString className);
    static QStringList getTableList();
    static bool dropTables(QStringList names);
    static QSharedPointer<CHIntent> find_internal(QSharedPointer<CHIntent> object, QString query, bool& ok);
    static QList<QSharedPointer<CHIntent>> find_internal(QString query, QString className, bool& ok);
    static bool isPresent_internal(QString query, bool& ok);
    // The query builders answer with an empty string when they cannot form a query, and callers
    // must not run that string.
    QString makeSearchQuery(QString key, QString value, int offset, int limit, QString sortMember, bool ascending,
                            bool withAttachable);
    QString makeSearchQuery(QStringList keys, QStringList values, int offset, int limit, QString sortMember,
                            bool ascending, bool withAttachable);
    QString makeConditionSearchQuery(QString condition, int offset, int limit, QString sortMember, bool ascending);
    QString sortOrderString(QString sortMember, bool ascending);

    // Joined queries (chintent_join.cpp)
    static QList<QSharedPointer<CHIntent>> join(QStringList columns, bool& ok, QString condition, QString groupBy,
                                                bool distinct, int offset, int limit);
    static QString createTabledotVariable(QString qualifiedName);

    static int m_hsharedptr_id;
    static int m_hintentlist_id;
    static int m_intlist_id;
    static int m_doublelist_id;
    static int m_boollist_id;

private:
    // The const and non-const pair lets const getters look up a value while the query builders get
    // the modifiable pointer that makeColumnName asks for.
    QVariant* pr_findMember(QString const& name);
    QVariant const* pr_findMember(QString const& name) const;
    void pr_insert(QString const& name, QVariant const& value);
    bool pr_setValue(QString const& name, QVariant const& value);
    bool pr_isListKind(int typeId) const;
    bool pr_isRegisteredKind(int typeId) const;
    QSharedPointer<CHIntent> pr_storedClone(CHIntent const* source, bool defaults);
    // L is the list type and the value is one element of it, so pr_appendTo<QList<double>> takes a
    // double.
    template <typename L>
    bool pr_appendTo(QString const& name, int typeId, typename L::value_type const& value);
    static void pr_setUpRegistry();
    static QStringList pr_defaultMemberNames();
    static void pr_readJsonArray(CHIntent& intent, QString const& key, Json::Value const& array);
    static QString pr_jsonValue(QVariant const& value);
    void pr_writeNormalMember(QXmlStreamWriter& writer, QString const& name, QVariant const& value) const;
    void pr_writeTypedMember(QXmlStreamWriter& writer, QString const& name, QVariant const& value) const;

    // ---- State database table scheme helpers (chintent_table.cpp) ----
    struct TableColumns;
    bool pr_createTableSet(QSharedPointer<CDBConnection>& connection);
    bool pr_readTableColumns(QSharedPointer<CDBConnection>& connection, TableColumns& columns);
    void pr_matchColumn(QString const& columnName, bool notNull, TableColumns& columns);
    bool pr_memberIsCompliant(QString const& member, int registeredType);
    bool pr_runStatement(QSharedPointer<CDBConnection>& connection, QString const& sql);
    // ---- end of the table scheme helpers ----

    // Persistence helpers (chintent_save.cpp, chintent_remove.cpp, chintent_find.cpp)
    bool pr_beginOwned(QSharedPointer<CDBConnection>& connection);
    bool pr_ownedFailure(QSharedPointer<CDBConnection>& connection, bool owner);
    bool pr_ownedCommit(QSharedPointer<CDBConnection>& connection, bool owner);
    bool pr_bindMembers(CDBStatement* statement);
    bool pr_runWrite(QSharedPointer<CDBConnection>& connection, QString const& sql, bool owner);
    QList<QSharedPointer<CHIntent>> pr_heldIntents(QString const& member);
    bool pr_insertChildren(QSharedPointer<CDBConnection>& connection, int rowId);
    bool pr_reconcileChildren(QSharedPointer<CDBConnection>& connection, QString const& member, int rowId);
    bool pr_reconcileChild(QSharedPointer<CDBConnection>& connection, QSharedPointer<CHIntent> child,
                           QString const& member, int rowId, QMultiHash<int, QString>& children);
    bool pr_deleteLeftChildren(QSharedPointer<CDBConnection>& connection, QMultiHash<int, QString> const& children,
                               int rowId);
    bool pr_loadRow(QSharedPointer<CDBConnection>& connection, int rowId);
    void pr_setFromColumn(CDBStatement* statement, int column);
    bool pr_loadChildren(QSharedPointer<CDBConnection>& connection, int rowId);
    bool pr_deleteOwnRows(QSharedPointer<CDBConnection>& connection, int rowId, QString const& parentClass,
                          int parentId, bool owner);
    bool pr_removeHeldChildren(QSharedPointer<CDBConnection>& connection, QMultiHash<int, QString>& children);
    QString pr_selectList(bool withAttachable) const;
    static QString pr_limitClause(int offset, int limit);

    QHash<QString, QVariant> m_members;
    // QHash iterates in no fixed order, so insertion order exists only in this list. Code that
    // adds or removes a member has to change both containers, or a listed name would have no value
    // or a value would never be listed.
    QStringList m_memberOrder;
    // A plain pointer, so a child does not keep its parent alive and parent and child do not hold
    // each other in a reference cycle.
    CHIntent* m_parent;
    QString m_name;
    bool m_activeRecord;
    QStringList m_primaryKeys;

    // One registry serves all objects. Since this is just a pointer, the hash must have been
    // created before the first lookup goes through it.
    static QHash<QString, QSharedPointer<CHIntent>>* mp_registeredClasses;
};

// Lets a QVariant carry a shared intent, which nested members depend on because m_members stores
// QVariant values. It has to stand outside any namespace and before code that puts such a pointer
// into a QVariant.
Q_DECLARE_METATYPE(QSharedPointer<CHIntent>)

#endif // CHINTENT_H
