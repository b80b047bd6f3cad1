/*
 * Hands out a record's nested install-state object, folding the getter's success flag into a null
 * pointer.
 */
#include "osrequest.h"

#include "constants.h"

namespace osrequest {

QSharedPointer<CHIntent> installState(const CHIntent& record)
{
    bool ok = false;
    const QSharedPointer<CHIntent> state = record.gh(INSTALL_STATE_TAG, ok);
    return ok ? state : QSharedPointer<CHIntent>();
}

} // namespace osrequest
