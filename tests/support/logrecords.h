// The log records as a list of types and messages, for the tests written
// with it: LogCapture (logcapture.h) with the records read back whole. A
// record's message is its pieces joined again (what the logger kept of it);
// texts are looked for as LogCapture does, allowing a cut anywhere.
#pragma once

#include "logcapture.h"

#include <QList>
#include <QString>
#include <QStringList>

struct LogRecord
{
    QString type;    // "INFO", "WARN", "ERROR", "DEBUG"
    QString message; // its pieces joined
};

class LogRecordCapture : public LogCapture
{
public:
    explicit LogRecordCapture(bool debugRecords = false) : LogCapture(debugRecords) {}

    // A whole message as records() holds it: each of its lines cut into
    // pieces of 100 characters from the line's start, trimmed and joined. For
    // a part of a message the cuts would not fall where the logger's did:
    // find parts with holds() or has(), and compare whole records with
    // hasMessage() or messagesAre(), which allow a cut anywhere.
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

    // Every record, in order (LogCapture::records() is the file's text).
    QList<LogRecord> records() const
    {
        QList<LogRecord> found;
        for (const QString& record : logRecords(text()))
            found.append({recordType(record), recordMessage(record)});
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
    bool anyContains(const QString& text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const { return holds(text, cs); }
};
