// The program's file logger: a table of log files under string keys, one text
// record per call, and the health-log buffers of its worker.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

class QThread;
class CLoggerPrivate;

class CLogger
{
public:
    enum LogType : int { INFO = 0, WARN = 1, ERROR = 2, DEBUG = 3 };
    enum LogMode { LOGMODE_NONE = 0, LOGMODE_GLOBAL = 1 };
    enum LogFormat { FORMAT_TABLE = 1, FORMAT_BLOCK = 2, FORMAT_HEADERLINE = 3 };
    // Health-log categories a record may carry (0: none); they equal the audit
    // log's code types. A service record goes to the service or the on-demand
    // health log by the mode Krt runs in.
    enum Category : int {
        CATEGORY_INSTALLATION = 1,
        CATEGORY_ONDEMAND = 6,
        CATEGORY_SERVICE = 7,
        CATEGORY_INSTALLER = 8
    };

    CLogger();
    CLogger(QString name, LogMode mode, bool sourceLocation, bool secondFlag, LogFormat format);
    CLogger(CLogger& other);
    CLogger& operator=(CLogger& other);
    ~CLogger();

    bool initialize();

    void setDebugMode(bool on);
    bool getDebugMode() const;
    void setLogFormat(LogFormat format);
    LogFormat getLogFormat() const;
    void setColumnLength(int index, int width);
    int getColumnLength(int index) const;

    static QString typeToString(LogType type);

    bool registerLogFile(QString key, QString title);
    void unregisterLogFile(QString key);

    void postLog(QString key, LogType type, QByteArray sourceFile, int line, QString message, int category, int last);
    void postEventLog(QString message, int code, QString const& component, bool installFlag, int mode, int logTo);
    void postLogsToWDR();

private:
    void closeWorker();
    QString location(const QByteArray& sourceFile, int line) const;

    CLoggerPrivate* mp_private = nullptr;
    QThread* mp_thread = nullptr;
    QString m_name;
    int m_mode = LOGMODE_NONE;
    int m_format = FORMAT_HEADERLINE;
    int m_columnWidth[2] = {33, 90};
    bool m_debugMode = false;
    bool m_sourceLocation = true;
    bool m_secondFlag = false;
    QMutex m_mutex;
};
