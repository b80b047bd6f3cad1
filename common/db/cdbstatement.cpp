/*
 * Wraps one SQLite statement from preparation through binding and stepping to reading columns.
 * m_status keeps the last SQLite result and decides what may follow: binding and execute() need
 * SQLITE_OK, columns need SQLITE_ROW. The order is init(), the binds, execute(), which already
 * stands on the first row if there is one, then nextRow() for each further row. After SQLITE_DONE
 * or an error, execute() refuses to run the statement again.
 */
#include "cdbstatement.h"

#include "cdbconnection.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>

namespace {
// Upper bound (exclusive) of the random pause between busy retries, in ms.
const quint32 BUSY_PAUSE_LIMIT_MS = 250;

bool busyStatus(int status)
{
    return status == SQLITE_BUSY || status == SQLITE_LOCKED;
}
} // namespace

// One limit for all statements of the process; setPrepareBusyLimitMs() changes it for them all.
int CDBStatement::s_prepareBusyLimitMs = CDBStatement::PREPARE_BUSY_LIMIT_MS;

CDBStatement::CDBStatement()
    : m_stmt(nullptr), m_connection(nullptr), m_id(0), m_status(SQLITE_OK), m_columnCount(0), m_tail(nullptr)
{}

CDBStatement::CDBStatement(QString sql, CDBConnection* connection)
    : m_sql(sql.toUtf8())
    , m_stmt(nullptr)
    , m_connection(connection)
    , m_id(0)
    , m_status(SQLITE_OK)
    , m_columnCount(0)
    , m_tail(nullptr)
{}

CDBStatement::~CDBStatement()
{
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
    }
}

QString CDBStatement::toSqlLiteral(const QString& value)
{
    QString escaped = value;
    // The text it's becomes 'it''s'. The doubling must come before the outer quotes are added, or
    // they would be doubled too.
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool CDBStatement::init()
{
    sqlite3* db = m_connection ? m_connection->getDatabaseHandle() : nullptr;
    if (!db) {
        m_status = SQLITE_MISUSE;
        return false;
    }
    // A connection that has not read the schema yet needs the file's shared
    // lock to prepare: another process's lock is waited for as a step waits,
    // but not for ever.
    QElapsedTimer busy;
    busy.start();
    for (;;) {
        // The byte count includes the terminating zero byte.
        m_status = sqlite3_prepare_v2(db, m_sql.constData(), m_sql.size() + 1, &m_stmt, &m_tail);
        // Tested after the attempt, so even a limit of 0 prepares once; the last pause can overrun
        // the limit by up to 249 ms.
        if (!busyStatus(m_status) || busy.elapsed() >= s_prepareBusyLimitMs)
            return m_status == SQLITE_OK;
        pauseWhileBusy();
    }
}

int CDBStatement::setPrepareBusyLimitMs(int limitMs)
{
    const int previous = s_prepareBusyLimitMs;
    s_prepareBusyLimitMs = limitMs;
    return previous;
}

void CDBStatement::pauseWhileBusy() const
{
    // A random length keeps two waiting processes from retrying in step.
    QThread::msleep(QRandomGenerator::global()->bounded(BUSY_PAUSE_LIMIT_MS));
}

bool CDBStatement::execute()
{
    // SQL with nothing but blanks or comments prepares with SQLITE_OK but yields no statement, so
    // both are tested.
    if (m_status == SQLITE_OK && m_stmt) {
        for (;;) {
            // Unlike init(), this retries for as long as the file stays locked.
            m_status = sqlite3_step(m_stmt);
            if (m_status == SQLITE_ROW || m_status == SQLITE_DONE || m_status == SQLITE_OK) {
                updateColumnCount();
                return true;
            }
            if (!busyStatus(m_status)) {
                break;
            }
            pauseWhileBusy();
        }
    }
    printf("Error while executing the statement  %d :: %s\n", m_status, errorText().constData());
    return false;
}

bool CDBStatement::nextRow()
{
    // SQLITE_DONE is shut out because another step would start the statement over.
    if ((m_status != SQLITE_ROW && m_status != SQLITE_OK) || !m_stmt) {
        return false;
    }
    m_status = sqlite3_step(m_stmt);
    if (m_status == SQLITE_ROW) {
        updateColumnCount();
        return true;
    }
    if (m_status == SQLITE_DONE) {
        updateColumnCount();
        return false;
    }
    printf("Failed getting the next row %d :: %s\n", m_status, errorText().constData());
    return false;
}

void CDBStatement::updateColumnCount()
{
    // Zero whenever there is no current row, which makes validColumn() refuse each column.
    m_columnCount = (m_status == SQLITE_ROW) ? sqlite3_data_count(m_stmt) : 0;
}

int CDBStatement::numColumns() const
{
    return m_columnCount;
}

bool CDBStatement::validColumn(int column) const
{
    return m_status == SQLITE_ROW && m_stmt && column >= 0 && column < m_columnCount;
}

QString CDBStatement::columnName(int column)
{
    if (!validColumn(column)) {
        return QString();
    }
    return QString::fromLatin1(sqlite3_column_name(m_stmt, column));
}

int CDBStatement::columnType(int column)
{
    // 0 is none of SQLite's type codes, which start at 1.
    return validColumn(column) ? sqlite3_column_type(m_stmt, column) : 0;
}

int CDBStatement::getInt(int column, bool& ok)
{
    // ok tells that a row is current and the column exists, not that the value is an integer: SQL
    // NULL gives 0 with ok true.
    ok = validColumn(column);
    return ok ? sqlite3_column_int(m_stmt, column) : 0;
}

long long CDBStatement::getInt64(int column, bool& ok)
{
    ok = validColumn(column);
    return ok ? sqlite3_column_int64(m_stmt, column) : 0;
}

double CDBStatement::getDouble(int column, bool& ok)
{
    ok = validColumn(column);
    return ok ? sqlite3_column_double(m_stmt, column) : 0.0;
}

QString CDBStatement::getText(int column, bool& ok)
{
    ok = validColumn(column);
    if (!ok) {
        return QString();
    }
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    // The length is read after the text, because fetching the text may convert the value and
    // change its size.
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    return QString::fromUtf8(reinterpret_cast<const char*>(text), text ? bytes : 0);
}

QByteArray CDBStatement::getBLOB(int column, bool& ok)
{
    ok = validColumn(column);
    if (!ok) {
        return QByteArray();
    }
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int bytes = sqlite3_column_bytes(m_stmt, column);
    // SQLite returns null for a zero-length blob as well as for SQL NULL; both give an empty array
    // with ok true.
    return data ? QByteArray(static_cast<const char*>(data), bytes) : QByteArray();
}

int CDBStatement::bindParameterIndex(QString name)
{
    if (!canBind()) {
        return 0;
    }
    // The name includes its prefix, as in :id. Indexes start at 1, and 0 means no such parameter.
    return sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData());
}

bool CDBStatement::canBind() const
{
    return m_status == SQLITE_OK && m_stmt;
}

bool CDBStatement::storeBindResult(int result)
{
    // A failed bind thus blocks further binds and execute().
    m_status = result;
    return m_status == SQLITE_OK;
}

bool CDBStatement::bindInt(int index, int value)
{
    return canBind() && storeBindResult(sqlite3_bind_int(m_stmt, index, value));
}

bool CDBStatement::bindInt64(int index, long long value)
{
    return canBind() && storeBindResult(sqlite3_bind_int64(m_stmt, index, value));
}

bool CDBStatement::bindDouble(int index, double value)
{
    return canBind() && storeBindResult(sqlite3_bind_double(m_stmt, index, value));
}

bool CDBStatement::bindText(int index, char const* text, int length)
{
    // length counts bytes, not characters. SQLITE_TRANSIENT makes SQLite copy the text, so the
    // caller may free it at once.
    return canBind() && storeBindResult(sqlite3_bind_text(m_stmt, index, text, length, SQLITE_TRANSIENT));
}

bool CDBStatement::bindBLOB(int index, void const* data, int length)
{
    return canBind() && storeBindResult(sqlite3_bind_blob(m_stmt, index, data, length, SQLITE_TRANSIENT));
}

int CDBStatement::getStatus() const
{
    return m_status;
}

bool CDBStatement::isBusy() const
{
    return busyStatus(m_status);
}

bool CDBStatement::isDone() const
{
    return m_status == SQLITE_DONE;
}

bool CDBStatement::isCorrupt() const
{
    return m_status == SQLITE_CORRUPT || m_status == SQLITE_NOTADB;
}

QByteArray CDBStatement::errorText() const
{
    sqlite3* db = m_connection ? m_connection->getDatabaseHandle() : nullptr;
    // The message belongs to the connection, so a later call on another statement can replace it.
    return db ? QByteArray(sqlite3_errmsg(db)) : QByteArray();
}

QString CDBStatement::getStatusMsg() const
{
    return QString::fromLatin1(errorText());
}

void CDBStatement::printStatusMsg(QString prefix) const
{
    printf("%s Error %d :: %s\n", prefix.toLatin1().constData(), m_status, errorText().constData());
}

int CDBStatement::getId() const
{
    return m_id;
}

void CDBStatement::setId(int id)
{
    m_id = id;
}
