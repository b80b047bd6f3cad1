/*
 * Borrows a pooled connection, makes one statement on it and gives both back on destruction.
 */
#include "cpooledquery.h"

#include "cdbconnection.h"
#include "cdbconnectionpool.h"
#include "cdbstatement.h"

CPooledQuery::CPooledQuery(QString const& sql)
    : mp_pool(CDBConnectionPool::getInstance())
    , m_connection(mp_pool->popDBConnection())
    , mp_statement(m_connection ? m_connection->createStatement(sql) : nullptr)
{}

CPooledQuery::~CPooledQuery()
{
    // The statement has to go first, while the connection that made it is still held.
    if (mp_statement)
        m_connection->deleteStatement(&mp_statement);
    mp_pool->pushDBConnection(m_connection, false);
}

CDBStatement* CPooledQuery::statement() const
{
    return mp_statement;
}

QSharedPointer<CDBConnection>& CPooledQuery::connection()
{
    return m_connection;
}

bool CPooledQuery::run(QString const& prefix)
{
    // Covers both a missing connection and a statement that could not be made.
    if (!mp_statement)
        return false;
    if (mp_statement->execute())
        return true;
    mp_statement->printStatusMsg(prefix);
    return false;
}
