// Namespace records as the e2e probes print them: each record's own JSON.
#pragma once

#include "chintent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>

namespace probe {

inline QJsonObject json(const CHIntent& record)
{
    return QJsonDocument::fromJson(record.toJsonFromHIntent().toUtf8()).object();
}

inline QJsonArray json(const QList<QSharedPointer<CHIntent>>& records)
{
    QJsonArray list;
    for (const QSharedPointer<CHIntent>& record : records)
        list.append(json(*record));
    return list;
}

} // namespace probe
