#include "osrequest.h"

#include "constants.h"

namespace osrequest {

bool sameWord(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isOneOf(const QString& word, const QStringList& words)
{
    return words.contains(word, Qt::CaseInsensitive);
}

QString textOf(const CHIntent& record, const QString& member)
{
    bool ok = false;
    const QString text = record.gs(member, ok);
    return ok ? text : QString();
}

QSharedPointer<CHIntent> installState(const CHIntent& record)
{
    bool ok = false;
    const QSharedPointer<CHIntent> state = record.gh(INSTALL_STATE_TAG, ok);
    return ok ? state : QSharedPointer<CHIntent>();
}

} // namespace osrequest
