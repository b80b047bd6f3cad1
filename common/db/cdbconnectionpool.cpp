/*
 * Lends connections to one database file and keeps the returned ones for reuse. A caller takes one
 * with popDBConnection(), which makes a new one if none is idle, and gives it back with
 * pushDBConnection(). The list holds only idle connections, so a lent one lives as long as its
 * borrower keeps the pointer. m_mutex guards the list, not the file name.
 */
#include "cdbconnectionpool.h"

#include "cdbconnection.h"
#include "cdbstatement.h"

#include <QMutexLocker>

#include <cstdio>

CDBConnectionPool::CDBConnectionPool() : m_ready(false) {}

CDBConnectionPool::~CDBConnectionPool() {}

CDBConnectionPool* CDBConnectionPool::getInstance()
{
    static CDBConnectionPool connpoolObj;
    return &connpoolObj;
}

void CDBConnectionPool::setFileName(QString path)
{
    m_fileName = path;
    // Idle connections to the previous file must not be handed out for the new one.
    dropConnectionsToOtherFiles();
    m_ready = init();
    if (!m_ready) {
        printf("ERROR :: Failed to set up the database %s (journal mode DELETE, cache size 10000)\n",
               m_fileName.toUtf8().constData());
    }
}

QString CDBConnectionPool::getFileName() const
{
    return m_fileName;
}

void CDBConnectionPool::dropConnectionsToOtherFiles()
{
    QMutexLocker lock(&m_mutex);
    // Runs backwards, so a removal does not shift the entries still to be checked.
    for (int i = m_connections.size() - 1; i >= 0; --i) {
        if (m_connections.at(i)->getFileName() != m_fileName) {
            m_connections.removeAt(i);
        }
    }
}

bool CDBConnectionPool::runPragma(CDBConnection& connection, const QString& sql)
{
    CDBStatement* statement = connection.createStatement(sql);
    if (!statement) {
        return false;
    }
    const bool executed = statement->execute();
    connection.deleteStatement(&statement);
    return executed;
}

bool CDBConnectionPool::init()
{
    // Not given back: releasing it here closes the pool's idle connection.
    QSharedPointer<CDBConnection> connection = popDBConnection();
    return runPragma(*connection, QStringLiteral("PRAGMA journal_mode = DELETE"))
           && runPragma(*connection, QStringLiteral("PRAGMA journal_mode"))
           && runPragma(*connection, QStringLiteral("PRAGMA cache_size = 10000"))
           && runPragma(*connection, QStringLiteral("PRAGMA cache_size"));
}

QSharedPointer<CDBConnection> CDBConnectionPool::popDBConnection()
{
    QMutexLocker lock(&m_mutex);
    if (!m_connections.isEmpty()) {
        return m_connections.takeFirst();
    }
    QSharedPointer<CDBConnection> connection(new CDBConnection(m_fileName));
    // The returned pointer is never null, even if the open fails; with an empty file name,
    // createStatement() on it returns null.
    connection->initDB();
    return connection;
}

void CDBConnectionPool::pushDBConnection(QSharedPointer<CDBConnection> connection, bool discard)
{
    if (discard || !connection) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    connection->shrinkMemory();
    // Deletes the borrower's remaining statements, so no pointer to one may be used afterwards.
    connection->cleanUpStatements();
    m_connections.append(connection);
}

void CDBConnectionPool::reset()
{
    m_fileName.clear();
    m_ready = false;
    QList<QSharedPointer<CDBConnection>> released;
    {
        QMutexLocker lock(&m_mutex);
        // The swapped-out list dies after the lock is released, so files are not closed under the
        // mutex.
        released.swap(m_connections);
    }
}

int CDBConnectionPool::idleCount()
{
    QMutexLocker lock(&m_mutex);
    return m_connections.size();
}
