#ifndef CDBSTATEMENT_H
#define CDBSTATEMENT_H

#include <QByteArray>
#include <QString>

struct sqlite3_stmt;
class CDBConnection;

// One prepared SQLite statement; made and owned by its CDBConnection.
class CDBStatement
{
public:
    CDBStatement();
    CDBStatement(QString sql, CDBConnection* connection);
    ~CDBStatement();

    CDBStatement(const CDBStatement&) = delete;
    CDBStatement& operator=(const CDBStatement&) = delete;

    // The only way a caller's value may enter SQL text: a string literal
    // in single quotes with every inner quote doubled.
    static QString toSqlLiteral(const QString& value);

    // Prepares the statement; while another process holds the file locked it
    // retries for up to the prepare's busy limit.
    bool init();
    bool execute();
    bool nextRow();

    int numColumns() const;
    QString columnName(int column);
    int columnType(int column);

    int getInt(int column, bool& ok);
    long long getInt64(int column, bool& ok);
    double getDouble(int column, bool& ok);
    QString getText(int column, bool& ok);
    QByteArray getBLOB(int column, bool& ok);

    int bindParameterIndex(QString name);
    bool bindInt(int index, int value);
    bool bindInt64(int index, long long value);
    bool bindDouble(int index, double value);
    bool bindText(int index, char const* text, int length);
    bool bindBLOB(int index, void const* data, int length);

    int getStatus() const;
    // The statement stepped past its last row, not stopped by a failure.
    bool isDone() const;
    // The status says another process holds the file locked.
    bool isBusy() const;
    // The status says the file is damaged or no database at all.
    bool isCorrupt() const;
    QString getStatusMsg() const;
    void printStatusMsg(QString prefix) const;

    int getId() const;
    void setId(int id);

    static const int PREPARE_BUSY_LIMIT_MS = 60000;
    // Sets how long a preparation waits for a locked file; returns the limit
    // it replaces. Tests shorten it.
    static int setPrepareBusyLimitMs(int limitMs);

private:
    bool validColumn(int column) const;
    bool canBind() const;
    bool storeBindResult(int result);
    void updateColumnCount();
    void pauseWhileBusy() const;
    QByteArray errorText() const;

    QByteArray m_sql;
    sqlite3_stmt* m_stmt;
    CDBConnection* m_connection;
    int m_id;
    int m_status;
    int m_columnCount;
    const char* m_tail;

    static int s_prepareBusyLimitMs;
};

#endif // CDBSTATEMENT_H
