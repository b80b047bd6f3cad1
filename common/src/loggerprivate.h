// The logger's worker: owns the open log files, writes the records and holds
// the health-log buffers that it hands to the audit log.
#pragma once

#include "healthlogbuffer.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QFile;
class CAuditLog;

class CLoggerPrivate : public QObject
{
public:
    CLoggerPrivate();
    CLoggerPrivate(CLoggerPrivate& other);
    CLoggerPrivate& operator=(CLoggerPrivate& other);
    ~CLoggerPrivate() override;

    void setColumnWidths(int first, int second);
    void setRecordFormat(int format);
    bool hasFile(const QString& key) const { return m_files.contains(key); }

    // An accepted file belongs to the worker; one whose key is already present is deleted, so the
    // caller must not use the pointer afterwards.
    void slot_addFile(QString key, QString title, QFile* file);
    void slot_removeFile(QString key);
    // Deletes the worker through deleteLater(), which needs an event loop to take effect and a
    // worker created with new.
    void slot_close();
    void closeFiles();
    void slot_logMessage(QString key, QString levelText, QDateTime time, QString location, QString additionalText,
                         QString message, int category);

    // The left column stacks level, time, location and additional text, the right one holds the
    // message; the shorter side is filled up with empty cells.
    void writeLogType1(QFile* file, QString levelText, QDateTime time, QString location, QString additionalText,
                       QString message, int category);
    void writeLogType2(QFile* file, QString levelText, QDateTime time, QString location, QString additionalText,
                       QString message, int category);
    void writeLogType3(QFile* file, QString levelText, QDateTime time, QString location, QString additionalText,
                       QString message, int category);

    // Cuts each line of the text into trimmed pieces. Boxed, a width of 33 leaves 29 characters
    // between the borders; an empty line still gives one piece.
    static QStringList columnize(QString text, int width, bool boxed);
    // Hour 0 reads 12 am and hour 13 reads 01 pm; an invalid time gives an empty string.
    static QString formatTime(const QDateTime& time);

    // Health-log side.
    void writetoBuffer(QString text, int category);
    void checkWriteToDavoravi(int category);
    void logToDavorAvi();
    void initializeAuditLogger();
    CAuditLog* auditLog() const { return mp_auditLog; }
    // A category without a buffer gets a shared empty one, so the reference is valid for any
    // number.
    const CHealthLogBuffer& buffer(int category) const;

    // In bytes, header included; a buffer of exactly 1024 still waits.
    static const int SEND_THRESHOLD = 1024;

private:
    QString banner(const QString& title, const QDateTime& time) const;
    QString bannerLine(const QString& text) const;
    void buildVersionHeader(int widthSum);
    CHealthLogBuffer* bufferFor(int category);
    bool auditLogReady() const;
    void sendBuffer(CHealthLogBuffer& buffer, int category);
    void sendAllBuffers();
    int firstPendingCategory();
    static void writeAndFlush(QFile* file, const QString& text);

    CAuditLog* mp_auditLog = nullptr;
    QHash<QString, QFile*> m_files;
    int m_columnWidth[2] = {33, 90};
    int m_format = 3;
    QString m_versionHeader;
    CHealthLogBuffer m_installBuffer;
    CHealthLogBuffer m_serviceBuffer;
    CHealthLogBuffer m_installerBuffer;
};
