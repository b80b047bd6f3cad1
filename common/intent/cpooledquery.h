#ifndef CPOOLEDQUERY_H
#define CPOOLEDQUERY_H

#include <QSharedPointer>
#include <QString>

class CDBConnection;
class CDBConnectionPool;
class CDBStatement;

// One connection of the state-database pool and one statement on it for the
// length of a query call; both are given back when the object goes.
class CPooledQuery
{
public:
    explicit CPooledQuery(QString const& sql);
    ~CPooledQuery();
    CPooledQuery(CPooledQuery const&) = delete;
    CPooledQuery& operator=(CPooledQuery const&) = delete;

    CDBStatement* statement() const;
    QSharedPointer<CDBConnection>& connection();
    // Executes (stepping to the first row); prints the status with the prefix on failure.
    bool run(QString const& prefix);

private:
    CDBConnectionPool* mp_pool;
    QSharedPointer<CDBConnection> m_connection;
    CDBStatement* mp_statement;
};

#endif // CPOOLEDQUERY_H
