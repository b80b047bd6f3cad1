// The word tests the report's files share.
#pragma once

#include "retcode.h"

#include <QString>
#include <QStringList>

namespace reportwords {

inline bool sameWord(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether the list holds the message id of CODE, in any letter case.
inline bool holdsMessageId(const QStringList& ids, RetCode code)
{
    return ids.contains(convertRetCodeToMessageID(code), Qt::CaseInsensitive);
}

} // namespace reportwords
