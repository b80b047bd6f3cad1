// The audit trail: events and installation results to the host's system log
// and, as records of the tool's own class, to the management processor's
// health log.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class CHealthLogApi;
class CSysLogApi;

// The members are two references to the log APIs and raw pointers to records. A copied object
// would hold the same pointers and the same feeder handle as the first, so copying is deleted
// below.
class CAuditLog : public QObject
{
public:
    // The values are bits: 1 | 2 = 3, the combined mode. A test with a mask finds one log in the
    // combined value, a test with == does not.
    enum LogMode { SYSLOG = 1, DAVORAVI = 2, SYSLOG_AND_DAVORAVI = 3 };
    enum LogTo { LOGTO_NONE = 0, LOGTO_DEFAULT = 1 };
    // The numbers jump from 4 to 6, so CODE_ONDEMAND without its explicit value would become 5.
    // Apart from CODE_NONE, each code has a record pointer among the private members.
    enum CodeType {
        CODE_NONE = 0,
        CODE_INSTALLATION = 1,
        CODE_INFORMATION = 2,
        CODE_WARNING = 3,
        CODE_CRITICAL = 4,
        CODE_ONDEMAND = 6,
        CODE_SERVICE = 7,
        CODE_INSTALLER = 8
    };

    // No member has a default value, so a plain new BbInitData leaves them undefined until they
    // are set. The struct does not own description: the text it points to must outlive the record.
    struct BbInitData
    {
        quint8 severity;
        const char* description;
        int code;
        bool registered;
    };

    struct ZkbxmField
    {
        quint8 type;
        unsigned size;
        const char* name;
    };

    // One code or field descriptor as the health log takes it.
    struct Descriptor
    {
        quint8 bytes[96];
    };

    static const char* const BB_CLASS_ZKKRT;
    static const char* const LOG_NAME;
    // An integer constant set inside the class can serve as an array size. Before C++17, binding
    // it to a const reference, as qMin does, also needs a definition outside the class.
    static const int RECORD_SIZE = 976;

    CAuditLog();
    // The reference members cannot be rebound later, so the objects they are bound to must outlive
    // this one.
    CAuditLog(CHealthLogApi& healthLog, CSysLogApi& sysLog);
    ~CAuditLog() override;
    CAuditLog(const CAuditLog&) = delete;
    CAuditLog& operator=(const CAuditLog&) = delete;

    bool write(QString message, int result, const QString& component, bool install, LogMode mode, LogTo logTo);
    bool writeLogger(QString text, int category);
    bool isInitialized() const { return m_isInitialized; }

    static int getFlagValue(int index, int count);
    static BbInitData* generateBbInitData(CodeType code);
    // Pieces of a text whose records each fit the record size: cut at
    // character boundaries by their UTF-8 length.
    static QStringList splitIntoPieces(const QString& message, const QString& guid);
    static QString resultText(int result);
    static QByteArray buildRecord(const QString& data, const QString& guid, int index, int count, bool event);

private:
    void checkPreReqs();
    bool davoraviInit();
    bool initializeDavoraviLib();
    int allocateClass();
    int registerWithFeeder();
    void registerCodeType(BbInitData* record);
    int describeCode(const Descriptor* descriptor);
    bool describeFieldDescriptor(const Descriptor* descriptor, BbInitData* record);
    bool uploadFieldDescriptors(const Descriptor* descriptor, const ZkbxmField* fields, unsigned long count);
    bool uploadSingleFieldDescriptor(const Descriptor* descriptor);
    int setZkkrtCode(BbInitData* record);
    BbInitData* recordFor(int type, bool event) const;
    void logRegistrationFailure(int type, bool event);
    int logToDavoravi(int type, const QString& data, const QString& guid, int index, int count, bool event);
    bool writeToDavoravi(int type, QString message, QString guid, bool install, const QString& component, bool event);
    bool writeInstallLog(QString message, int result, const QString& component, bool install);
    bool retryWriteToDavoravi(QString message, int result, const QString& component, bool install);
    bool writeToSystemLog(QString message, int result, LogTo logTo, QString component, bool install);
    int unregisterWithFeeder();
    void terminateDavoraviLib();
    void cleanup();
    void releaseRecords();

    CHealthLogApi& m_healthLog;
    CSysLogApi& m_sysLog;
    // Held as unsigned, so mode bits can be combined without a cast; it starts as 3, both logs.
    unsigned m_logMode = SYSLOG_AND_DAVORAVI;
    bool m_isInitialized = false;
    BbInitData* m_pCriticalBbInitData = nullptr;
    BbInitData* m_pWarningBbInitData = nullptr;
    BbInitData* m_pInfoBbInitData = nullptr;
    BbInitData* m_pInstallBbInitData = nullptr;
    BbInitData* m_pOnDemandBbInitData = nullptr;
    BbInitData* m_pServiceBbInitData = nullptr;
    BbInitData* m_pInstallerBbInitData = nullptr;
    QString m_installGuid;
    int m_classId = 0;
    int m_feederHandle = 0;
    // This object holds one reference of the health-log client.
    bool m_libraryHeld = false;
};
