/*
 * Opens one SQLite file, hands out prepared statements on it and closes it again. m_status is
 * NOT_OPEN until initDB() tries the file, and createStatement(), deleteStatement() and the
 * clean-up methods look at it first. Each statement gets an id and stays in m_statements until it
 * is deleted singly or with the rest. Statements have to go before the handle, because SQLite
 * refuses to close a database that still has unfinalized ones.
 */
#include "cdbconnection.h"

#include "cdbstatement.h"

#include <QMutexLocker>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// SQLite's result codes are zero or positive, so -1 cannot be mistaken for the outcome of an open.
const int NOT_OPEN = -1;
const int STATUS_COUNTERS = 10;

// The index of a label is the status code that printSQLliteStatus() passes to sqlite3_status(), so
// the order must not change.
const char* const GLOBAL_STATUS_LABELS[STATUS_COUNTERS] = {
    "Memory used", "Pagecache used", "Pagecache overflow", "Scratch used", "Scratch overflow",
    "Malloc size", "Parser stack",   "Pagecache size",     "Scratch size", "Malloc count"};

const char* const DB_STATUS_LABELS[STATUS_COUNTERS] = {
    "Lookaside used",      "Cache used",          "Schema overflow", "Statements used", "Lookaside hit",
    "Lookaside miss size", "Lookaside miss full", "Cache hit",       "Cache miss",      "Cache write"};

void printCounter(const char* label, int current, int highest)
{
    printf("%s :: pCurrent=%d , Max reached = %d\n", label, current, highest);
}

void printNotInitialized()
{
    printf("ERROR :: Database not yet initialized");
}
} // namespace

CDBConnection::CDBConnection() : m_statementCount(0), m_status(NOT_OPEN), m_db(nullptr) {}

CDBConnection::CDBConnection(QString fileName)
    : m_fileName(fileName), m_statementCount(0), m_status(NOT_OPEN), m_db(nullptr)
{}

CDBConnection::~CDBConnection()
{
    shrinkMemory();
    cleanUpDB();
}

void CDBConnection::setFileName(QString fileName)
{
    m_fileName = fileName;
}

QString CDBConnection::getFileName() const
{
    return m_fileName;
}

bool CDBConnection::initDB()
{
    if (m_fileName.isEmpty() || m_status != NOT_OPEN) {
        return false;
    }
    m_status = sqlite3_open_v2(m_fileName.toUtf8().constData(), &m_db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (m_status != SQLITE_OK) {
        // Without memory for a handle SQLite leaves m_db null, and the text then comes from the
        // code alone.
        printf("ERROR %d :: %s\n", m_status, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(m_status));
        return false;
    }
    restrictFileMode();
    return true;
}

void CDBConnection::restrictFileMode() const
{
    // Holds credentials: owner only.
    const int result = chmod(m_fileName.toUtf8().constData(), S_IRUSR | S_IWUSR);
    if (result != 0) {
        printf("Warning :: Failed to set mode 0600 on %s, chmod returned %d (%s)\n", m_fileName.toUtf8().constData(),
               result, strerror(errno));
    }
}

bool CDBConnection::isIntialized() const
{
    return m_status != NOT_OPEN;
}

sqlite3* CDBConnection::getDatabaseHandle() const
{
    return m_db;
}

int CDBConnection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

CDBStatement* CDBConnection::createStatement(QString sql)
{
    if (m_status == NOT_OPEN) {
        printNotInitialized();
        return nullptr;
    }
    // deleteStatement() takes the same non-recursive mutex, so neither method may be called with
    // it held.
    QMutexLocker lock(&m_mutex);
    CDBStatement* statement = new CDBStatement(sql, this);
    statement->setId(++m_statementCount);
    m_statements.insert(statement->getId(), statement);
    // A failed preparation is not reported here: the statement is still returned, and its
    // execute() fails.
    statement->init();
    return statement;
}

bool CDBConnection::deleteStatement(CDBStatement** statement)
{
    QMutexLocker lock(&m_mutex);
    if (!statement || !*statement || m_status == NOT_OPEN) {
        printNotInitialized();
        return false;
    }
    // The table decides: a statement whose id is not in it is neither deleted nor nulled.
    if (m_statements.remove((*statement)->getId()) == 0) {
        return false;
    }
    delete *statement;
    *statement = nullptr;
    return true;
}

void CDBConnection::deleteAllStatements()
{
    // Takes no lock itself; the destructors finalize the statements while the handle is still
    // open.
    qDeleteAll(m_statements);
    m_statements.clear();
}

void CDBConnection::cleanUpStatements()
{
    if (m_status == NOT_OPEN) {
        return;
    }
    deleteAllStatements();
}

void CDBConnection::shrinkMemory()
{
    CDBStatement* statement = createStatement(QStringLiteral("PRAGMA shrink_memory"));
    if (!statement) {
        return;
    }
    if (!statement->execute()) {
        printf("Warning :: Failed to shrink memory");
    }
    deleteStatement(&statement);
}

bool CDBConnection::cleanUpDB()
{
    if (m_status == NOT_OPEN) {
        return true;
    }
    deleteAllStatements();
    const int result = sqlite3_close(m_db);
    if (result == SQLITE_OK) {
        // Cleared only after a successful close: on a busy database the handle and status stay, so
        // the call can be repeated.
        m_db = nullptr;
        m_status = NOT_OPEN;
        return true;
    }
    if (result == SQLITE_BUSY) {
        printf("Warning :: Sqlite database at %s is busy. Please try again.\n", m_fileName.toUtf8().constData());
    } else {
        printf("ERROR %d :: %s\n", result, sqlite3_errmsg(m_db));
    }
    return false;
}

int CDBConnection::backupDB(QString path)
{
    if (path.isEmpty()) {
        return SQLITE_ERROR;
    }
    sqlite3* target = nullptr;
    int result = sqlite3_open(path.toUtf8().constData(), &target);
    if (result == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
        if (backup) {
            // -1 copies all remaining pages in one step.
            sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
        }
        // Backup errors are stored in the target handle, so its code covers the step as well as
        // the init.
        result = sqlite3_errcode(target);
    }
    // Also needed after a failed open, which can still have allocated a handle; closing null does
    // nothing.
    sqlite3_close(target);
    return result;
}

void CDBConnection::printSQLliteStatus()
{
    printf("SQLlite usage statistics\n");
    printf("%s\n", QByteArray(27, '-').constData());
    for (int counter = 0; counter < STATUS_COUNTERS; ++counter) {
        int current = 0;
        int highest = 0;
        // The last argument 0 keeps the recorded maximum instead of resetting it.
        sqlite3_status(counter, &current, &highest, 0);
        printCounter(GLOBAL_STATUS_LABELS[counter], current, highest);
    }
}

void CDBConnection::printDBStatus()
{
    if (m_status == NOT_OPEN) {
        printf("Database not yet initialized");
        return;
    }
    printf("Database usage statistics for file %s\n", m_fileName.toUtf8().constData());
    printf("%s\n", QByteArray(41, '-').constData());
    for (int counter = 0; counter < STATUS_COUNTERS; ++counter) {
        int current = 0;
        int highest = 0;
        sqlite3_db_status(m_db, counter, &current, &highest, 0);
        printCounter(DB_STATUS_LABELS[counter], current, highest);
    }
}
