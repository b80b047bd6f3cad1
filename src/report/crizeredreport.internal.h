// The word tests the report's files share.
#pragma once

#include "retcode.h"
#include "words.h"

#include <QString>
#include <QStringList>

namespace reportwords {

using ::sameWord;

// Whether the list holds the message id of CODE, in any letter case.
inline bool holdsMessageId(const QStringList& ids, RetCode code)
{
    return ids.contains(convertRetCodeToMessageID(code), Qt::CaseInsensitive);
}

} // namespace reportwords
