#ifndef CMIGRATIONSEQUENCE_H
#define CMIGRATIONSEQUENCE_H

#include "chintent.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CDBConnection;
class CDBStatement;

// Carries the stored credential records of the previous installed version
// into the running version's database file, then retires the old version
// folders. The previous database is read by the columns its tables have,
// not by the running version's record classes.
class CMigrationSequence : public QObject
{
public:
    CMigrationSequence();
    ~CMigrationSequence() override;

    // 1 when the previous version's records cannot be read (its file or its
    // credential table unreadable); 0 in every other outcome.
    int migrateDB();

    // Version folders (names) in dir that hold a file of that name, but for
    // the folder excluded names.
    QStringList getDirectoryList(QDir dir, QString fileName, QString excluded = QString());
    QString getCorrectVersionDBFile(QStringList list);
    QString getHighestVersionDBFile(QStringList list);
    // Both in dotted form; true when source is older than running.
    bool migrationAllowed(QString running, QString source);

    // Renames each listed folder of baseDir to its name + "_old", except the
    // folder named targetName, which the transfer has just written into.
    void retireVersionFolders(QDir baseDir, QStringList names, QString targetName);
    // Copies the key file of the stored pass phrase from sourceFolder into
    // targetFolder, owner-only, when the target has none; false when a copy
    // was due and failed.
    bool carryKeyFile(QDir sourceFolder, QDir targetFolder);

    // Reading the previous database (cmigrationsequence_read.cpp); false when
    // the table cannot be read whole, readFault() then says why.
    bool getDataFromDB(QList<QSharedPointer<CHIntent>>& records);
    QSharedPointer<CHIntent> createTableStructure(QString className, QSharedPointer<CDBConnection> connection);
    QList<long long> getallIds(QString className, QSharedPointer<CDBConnection> connection);
    void populateDataFromDB(QString className, QSharedPointer<CHIntent> structure,
                            QSharedPointer<CDBConnection>& connection, QList<QSharedPointer<CHIntent>>& records);
    bool populateData(QString className, QSharedPointer<CHIntent> record, QSharedPointer<CDBConnection> connection,
                      int id);
    bool populatePolyMorphicInfo(QString className, QSharedPointer<CHIntent> record,
                                 QSharedPointer<CDBConnection> connection);
    QSharedPointer<CHIntent> getStructure(QString className);

    // Writing into the new database (cmigrationsequence_write.cpp). A record
    // of a credential the target holds already is left out.
    bool transferData();
    QSharedPointer<CHIntent> copyToNewStructure(QSharedPointer<CHIntent> record,
                                                QSharedPointer<CDBConnection> connection);
    int save(QSharedPointer<CHIntent> record, QSharedPointer<CDBConnection>& connection, int parentId,
             QString parentType);
    bool bindValue(QString memberName, int index, CDBStatement* statement, QSharedPointer<CHIntent> record);
    QString makeColumnName(QSharedPointer<CHIntent> record, QString memberName);
    bool addToPolymorphicTable(QSharedPointer<CDBConnection>& connection, QSharedPointer<CHIntent>& child,
                               QString parentClass, int parentId, QString memberName);
    bool sqlTransaction(QSharedPointer<CDBConnection>& connection, bool begin);
    bool rollBack(QSharedPointer<CDBConnection>& connection);
    bool executeStatement(QSharedPointer<CDBConnection>& connection, QString sqlText, bool rollBackOnFailure);

    // The records that transferData() writes; migrateDB() reads them in.
    QList<QSharedPointer<CHIntent>>& records() { return m_records; }
    // The first fault of the last read, as logged; empty after a whole read.
    QString const& readFault() const { return m_readFault; }
    // Records the last transfer wrote.
    int carriedCount() const { return m_carried; }

private:
    void pr_addStructureMember(CHIntent& structure, QString const& columnName);
    void pr_setFromColumn(CHIntent& record, CDBStatement* statement, int column);
    void pr_readFailed(CDBStatement const* statement, QSharedPointer<CDBConnection> const& connection,
                       QString const& className);
    bool pr_readRows(QString const& className, QSharedPointer<CDBConnection> const& connection, QString const& sql,
                     std::function<void(CDBStatement&)> const& take);
    void pr_attachChild(CHIntent& record, QString const& memberName, QSharedPointer<CHIntent> child);
    bool pr_copyMember(CHIntent& target, QString const& name, CHIntent const& source,
                       QSharedPointer<CDBConnection> const& connection);
    int pr_failSave(CDBStatement* statement, QSharedPointer<CDBConnection>& connection, QString const& prefix,
                    bool owner);
    bool pr_saveChildren(QSharedPointer<CHIntent> const& record, QSharedPointer<CDBConnection>& connection, int rowId);
    bool pr_runSimple(QSharedPointer<CDBConnection>& connection, QString const& sqlText);
    bool pr_heldByTarget(QSharedPointer<CDBConnection> const& connection, CHIntent& record, QString const& key);
    void pr_warnOfMissingKey(QDir const& sourceFolder) const;

    QString m_version;
    QDir m_baseDir;
    QList<QSharedPointer<CHIntent>> m_records;
    QHash<QString, QSharedPointer<CHIntent>> m_structures;
    int m_hsharedptr_id;
    int m_hintentlist_id;
    int m_intlist_id;
    int m_doublelist_id;
    int m_boollist_id;
    // Set by the read when a table that exists could not be listed or one of
    // its rows could not be read.
    bool m_readIncomplete;
    QString m_readFault;
    int m_carried;
};

#endif // CMIGRATIONSEQUENCE_H
