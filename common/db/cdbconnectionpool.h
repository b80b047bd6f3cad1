#ifndef CDBCONNECTIONPOOL_H
#define CDBCONNECTIONPOOL_H

#include <QList>
#include <QMutex>
#include <QSharedPointer>
#include <QString>

class CDBConnection;

// Idle connections to one database file. getInstance() is the pool of the
// state database; other files (the update-manager tool's) get pools of their own.
class CDBConnectionPool
{
public:
    CDBConnectionPool();
    virtual ~CDBConnectionPool();

    CDBConnectionPool(const CDBConnectionPool&) = delete;
    CDBConnectionPool& operator=(const CDBConnectionPool&) = delete;

    static CDBConnectionPool* getInstance();

    void setFileName(QString path);
    QString getFileName() const;
    bool init();
    QSharedPointer<CDBConnection> popDBConnection();
    void pushDBConnection(QSharedPointer<CDBConnection> connection, bool discard);
    void reset();
    int idleCount();

private:
    void dropConnectionsToOtherFiles();
    static bool runPragma(CDBConnection& connection, const QString& sql);

    QList<QSharedPointer<CDBConnection>> m_connections;
    QString m_fileName;
    bool m_ready;
    QMutex m_mutex;
};

#endif // CDBCONNECTIONPOOL_H
