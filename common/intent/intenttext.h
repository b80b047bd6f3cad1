// A record's member read as text: empty when the record is missing or the
// member is no text. For the many reads whose fault is just "no value".
#pragma once

#include "chintent.h"

#include <QSharedPointer>
#include <QString>

inline QString textOf(const CHIntent& record, const QString& member)
{
    bool ok = false;
    return record.gs(member, ok);
}

inline QString textOf(const QSharedPointer<CHIntent>& record, const QString& member)
{
    return record ? textOf(*record, member) : QString();
}
