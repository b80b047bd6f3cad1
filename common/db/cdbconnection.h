#ifndef CDBCONNECTION_H
#define CDBCONNECTION_H

#include <QHash>
#include <QMutex>
#include <QString>

struct sqlite3;
class CDBStatement;

// One connection to one database file; owns the statements made on it.
class CDBConnection
{
public:
    CDBConnection();
    explicit CDBConnection(QString fileName);
    virtual ~CDBConnection();

    CDBConnection(const CDBConnection&) = delete;
    CDBConnection& operator=(const CDBConnection&) = delete;

    void setFileName(QString fileName);
    QString getFileName() const;

    bool initDB();
    bool isIntialized() const;
    sqlite3* getDatabaseHandle() const;
    // Rows changed by the last INSERT, UPDATE or DELETE that completed on this connection.
    int changes() const;

    CDBStatement* createStatement(QString sql);
    bool deleteStatement(CDBStatement** statement);
    void cleanUpStatements();
    void shrinkMemory();
    bool cleanUpDB();
    int backupDB(QString path);

    void printSQLliteStatus();
    void printDBStatus();

private:
    void deleteAllStatements();
    void restrictFileMode() const;

    QString m_fileName;
    QHash<int, CDBStatement*> m_statements;
    int m_statementCount;
    int m_status;
    QMutex m_mutex;
    sqlite3* m_db;
};

#endif // CDBCONNECTION_H
