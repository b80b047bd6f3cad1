// The log records of an e2e probe's run, handed out a batch at a time as
// the probe's "log" step prints them: {"type", "message"} each.
#pragma once

#include "logrecords.h"

#include <QJsonArray>
#include <QJsonObject>

class ProbeLog : public LogRecordCapture
{
public:
    using LogRecordCapture::LogRecordCapture;

    // The records written since the last call.
    QJsonArray newRecords()
    {
        const QList<LogRecord> all = records();
        QJsonArray list;
        for (int i = m_logged; i < all.size(); ++i)
            list.append(QJsonObject{{"type", all[i].type}, {"message", all[i].message}});
        m_logged = all.size();
        return list;
    }

private:
    int m_logged = 0;
};
