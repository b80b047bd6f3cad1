// Points the process logger (CGlobal::gp_logger) at a log file of its own
// while it lives, for tests that check what the code logs. Text is looked for
// within one record, whatever the logger's cuts (see logtext.h). Captures
// nest: an inner one sets the outer one's logger aside and gives it back.
#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include "logtext.h"

#include "global.h"
#include "logger.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class LogCapture
{
public:
    // With DEBUGRECORDS the logger writes debug records too.
    explicit LogCapture(bool debugRecords = false)
        : m_path(m_dir.filePath(QStringLiteral("krt_1.log")))
        , m_previousLogger(CGlobal::gp_logger)
        , m_previousPath(CGlobal::g_gLogFilepath)
    {
        CLogger* logger =
            new CLogger(QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true, false, CLogger::FORMAT_HEADERLINE);
        logger->initialize();
        logger->setDebugMode(debugRecords);
        logger->registerLogFile(m_path, QStringLiteral("KRT Log"));
        CGlobal::g_gLogFilepath = m_path;
        CGlobal::gp_logger = logger;
    }
    ~LogCapture()
    {
        CGlobal::unInitializeKRTLogger();
        CGlobal::gp_logger = m_previousLogger;
        CGlobal::g_gLogFilepath = m_previousPath;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The whole file, banner included.
    QString text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // What follows the banner (its five lines), for failure messages.
    QString records() const { return text().section(QLatin1Char('\n'), 5); }
    // Whether one record holds the text.
    bool holds(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        return recordsHolding(this->text(), text, QString(), cs) > 0;
    }
    // Whether one record of the type ("INFO", "ERROR") holds the text.
    bool has(const char* type, const QString& text) const
    {
        return recordsHolding(this->text(), text, QString::fromLatin1(type)) > 0;
    }
    // How many records hold the text.
    int count(const QString& text) const { return recordsHolding(this->text(), text); }
    // Whether the whole message of one record of the type is MESSAGE.
    bool hasMessage(const char* type, const QString& message) const
    {
        const QString wanted = QString::fromLatin1(type);
        for (const QString& record : logRecords(text())) {
            if (recordType(record) == wanted && recordIsMessage(record, message))
                return true;
        }
        return false;
    }
    // Whether the records of the type are, in order, exactly these whole messages.
    bool messagesAre(const char* type, const QStringList& messages) const
    {
        const QString wanted = QString::fromLatin1(type);
        int next = 0;
        for (const QString& record : logRecords(text())) {
            if (recordType(record) != wanted)
                continue;
            if (next == messages.size() || !recordIsMessage(record, messages.at(next)))
                return false;
            ++next;
        }
        return next == messages.size();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    CLogger* m_previousLogger;
    QString m_previousPath;
};

#endif
