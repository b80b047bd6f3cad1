/*
 * Turns an HTTP status text into a RetCode through a fixed table, and tells which codes are
 * retried; a status outside the table becomes RC_REST_OTHER_ERROR, which is one of them.
 */
#include "reststatus.h"

namespace {

struct StatusCode
{
    const char* status;
    RetCode code;
};
const StatusCode STATUS_CODES[] = {
    {"200", RC_SUCCESS},
    {"201", RC_SUCCESS},
    {"412", RC_STATE_CHANGED_IN_SERVER_SETTINGS},
    {"500", RC_HTTP_INTERNAL_SERVER_ERROR},
    {"204", RC_HTTP_NO_CONTENT},
    {"400", RC_HTTP_BAD_REQUEST},
    {"401", RC_HTTP_UNAUTHORIZED},
    {"404", RC_HTTP_NOT_FOUND},
    {"415", RC_HTTP_UNSUPPORTED_MEDIA_TYPE},
};

} // namespace

RetCode restCodeOfHttpStatus(const QString& status)
{
    for (const StatusCode& entry : STATUS_CODES) {
        if (status == QLatin1String(entry.status))
            return entry.code;
    }
    // Reached by an empty text or an unlisted status such as "503".
    return RC_REST_OTHER_ERROR;
}

bool isRetriedRestCode(RetCode code)
{
    return code == RC_HTTP_INTERNAL_SERVER_ERROR || code == RC_HTTP_UNAUTHORIZED || code == RC_NO_JSON_BODY
           || code == RC_REST_OTHER_ERROR;
}
