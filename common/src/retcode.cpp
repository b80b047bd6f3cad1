/*
 * Looks up a result code's message id in the shared id table.
 */
#include "retcode.h"

#include "messageids.h"

QString convertRetCodeToMessageID(RetCode code)
{
    return CMessageIds::ofResultCode(static_cast<int>(code));
}
