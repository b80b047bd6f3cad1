// Points the process logger at a scratch log file while it lives, and reads
// the records back whole. The logger cuts a message into trimmed lines of
// 100 characters; a record's message here is its lines joined again, and
// expected messages are cut and joined the same way, so a text is always
// looked for in one whole record, never in one line of it.
#pragma once

#include "global.h"
#include "logger.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

struct LogRecord {
    QString type;     // "INFO", "WARN", "ERROR", "DEBUG"
    QString message;  // its lines joined
};

class LogRecordCapture
{
public:
    explicit LogRecordCapture(bool debugRecords = false)
        : mp_logger(new CLogger(QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true, false,
                                CLogger::FORMAT_HEADERLINE))
    {
        m_path = m_dir.filePath(QStringLiteral("krt_1.log"));
        mp_logger->initialize();
        mp_logger->setDebugMode(debugRecords);
        mp_logger->registerLogFile(m_path, QStringLiteral("KRT Log"));
        CGlobal::g_gLogFilepath = m_path;
        CGlobal::gp_logger = mp_logger;
    }
    ~LogRecordCapture()
    {
        CGlobal::gp_logger = nullptr;
        CGlobal::g_gLogFilepath.clear();
        delete mp_logger;
    }
    LogRecordCapture(const LogRecordCapture&) = delete;
    LogRecordCapture& operator=(const LogRecordCapture&) = delete;

    // The message as a record holds it once written and read back.
    static QString asLogged(const QString& message)
    {
        QString joined;
        for (const QString& part : message.split(QLatin1Char('\n'))) {
            int pos = 0;
            do {
                joined += part.mid(pos, 100).trimmed();
                pos += 100;
            } while (pos < part.size());
        }
        return joined;
    }

    QList<LogRecord> records() const
    {
        static const QRegularExpression head(QStringLiteral(
            R"(^\[(INFO|WARN|ERROR|DEBUG)\] :: \S+ \S+ \S+(?: :: \[[^\]]*\])? :: (.*)$)"));
        QList<LogRecord> found;
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return found;
        // The records follow the five banner lines.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).mid(5);
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = head.match(line);
            if (match.hasMatch())
                found.append({match.captured(1), match.captured(2)});
            else if (!found.isEmpty())
                found.last().message += line;
        }
        return found;
    }

    QStringList messages(const QString& type) const
    {
        QStringList list;
        for (const LogRecord& record : records()) {
            if (record.type == type)
                list.append(record.message);
        }
        return list;
    }

    // Whether any record, of any type, holds the text anywhere.
    bool anyContains(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        for (const LogRecord& record : records()) {
            if (record.message.contains(asLogged(text), cs))
                return true;
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    CLogger* mp_logger;
};
