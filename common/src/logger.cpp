/*
 * Checks and completes each posted message, then hands it to a worker that initialize() creates
 * and closeWorker() destroys. Without a worker, posts are dropped and registerLogFile() fails, so
 * initialize() comes first. A log file must then be registered under its key, since the worker
 * ignores records for keys it does not know. Format and column widths are kept here and passed to
 * the worker only when it is created.
 */
#include "logger.h"

#include "auditlog.h"
#include "loggerprivate.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

CLogger::CLogger() : m_name(QStringLiteral("General")) {}

CLogger::CLogger(QString name, LogMode mode, bool sourceLocation, bool secondFlag, LogFormat format)
    : m_name(name), m_mode(mode), m_format(format), m_sourceLocation(sourceLocation), m_secondFlag(secondFlag)
{}

// A copy takes settings but no worker, so it logs nothing until its own initialize().
CLogger::CLogger(CLogger& other)
    : m_name(other.m_name), m_mode(other.m_mode), m_format(other.m_format), m_debugMode(other.m_debugMode)
{
    m_columnWidth[0] = other.m_columnWidth[0];
    m_columnWidth[1] = other.m_columnWidth[1];
}

CLogger& CLogger::operator=(CLogger& other)
{
    // Without this check, assigning a logger to itself would close its own worker and log files.
    if (this == &other)
        return *this;
    m_name = other.m_name;
    m_mode = other.m_mode;
    m_debugMode = other.m_debugMode;
    closeWorker();
    return *this;
}

CLogger::~CLogger()
{
    closeWorker();
}

// The worker is detached before it goes, so that whatever it logs while
// closing (the audit log does) finds no worker and is dropped. It is deleted
// at once: the process need not run an event loop.
void CLogger::closeWorker()
{
    CLoggerPrivate* worker = mp_private;
    mp_private = nullptr;
    mp_thread = nullptr;
    if (worker) {
        worker->closeFiles();
        delete worker;
    }
}

bool CLogger::initialize()
{
    // A second call starts afresh: the old worker goes with its open files, which must then be
    // registered again.
    closeWorker();
    mp_private = new CLoggerPrivate();
    mp_private->setColumnWidths(m_columnWidth[0], m_columnWidth[1]);
    mp_private->setRecordFormat(m_format);
    return true;
}

void CLogger::setDebugMode(bool on)
{
    m_debugMode = on;
}

bool CLogger::getDebugMode() const
{
    return m_debugMode;
}

void CLogger::setLogFormat(LogFormat format)
{
    m_format = format;
}

CLogger::LogFormat CLogger::getLogFormat() const
{
    return static_cast<LogFormat>(m_format);
}

void CLogger::setColumnLength(int index, int width)
{
    if (index == 0 || index == 1)
        m_columnWidth[index] = width;
}

int CLogger::getColumnLength(int index) const
{
    return (index == 0 || index == 1) ? m_columnWidth[index] : 0;
}

QString CLogger::typeToString(LogType type)
{
    switch (type) {
    case INFO:
        return QStringLiteral("[INFO]");
    case WARN:
        return QStringLiteral("[WARN]");
    case ERROR:
        return QStringLiteral("[ERROR]");
    case DEBUG:
        return QStringLiteral("[DEBUG]");
    }
    return QStringLiteral("UNKNOWN");
}

bool CLogger::registerLogFile(QString key, QString title)
{
    if (key.isEmpty() || !mp_private || mp_private->hasFile(key))
        return false;
    // The file is opened before the worker sees it, so a path that cannot be opened leaves no
    // entry behind and the key can be tried again. The key serves as the path too.
    QFile* file = new QFile(key);
    if (!file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered)) {
        delete file;
        return false;
    }
    if (mp_thread)
        file->moveToThread(mp_thread);
    mp_private->slot_addFile(key, title, file);
    return true;
}

void CLogger::unregisterLogFile(QString key)
{
    if (mp_private)
        mp_private->slot_removeFile(key);
}

QString CLogger::location(const QByteArray& sourceFile, int line) const
{
    if (!m_sourceLocation)
        return QString();
    // The bytes may carry a terminating zero and more behind it; only what stands before it is the
    // path.
    const int end = sourceFile.indexOf('\0');
    const QString path = QString::fromUtf8(end < 0 ? sourceFile : sourceFile.left(end));
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) + QLatin1Char(':') + QString::number(line);
}

void CLogger::postLog(QString key, LogType type, QByteArray sourceFile, int line, QString message, int category,
                      int /*last*/)
{
    // Checked first, so that a suppressed debug record costs no time stamp or string work and
    // reaches no buffer.
    if (type == DEBUG && !m_debugMode)
        return;
    // Warnings and errors always reach the service health log.
    if (category == 0 && (type == WARN || type == ERROR))
        category = CATEGORY_SERVICE;
    if (!mp_private)
        return;
    mp_private->slot_logMessage(key, typeToString(type), QDateTime::currentDateTime(), location(sourceFile, line),
                                QString(), message, category);
}

void CLogger::postLogsToWDR()
{
    if (!mp_private)
        return;
    // The worker's flush does nothing without an audit log, so one has to be created first; later
    // calls keep the existing one.
    mp_private->initializeAuditLogger();
    mp_private->logToDavorAvi();
}

void CLogger::postEventLog(QString message, int code, QString const& component, bool installFlag, int mode, int logTo)
{
    if (!mp_private)
        return;
    mp_private->initializeAuditLogger();
    CAuditLog* auditLog = mp_private->auditLog();
    if (auditLog)
        auditLog->write(message, code, component, installFlag, static_cast<CAuditLog::LogMode>(mode),
                        static_cast<CAuditLog::LogTo>(logTo));
}
