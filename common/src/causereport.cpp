/*
 * Logs each reported cause and goes on to the system log only when it differs from the last one
 * stored for its topic, in a table that the whole process shares.
 */
#include "causereport.h"

#include "auditlog.h"
#include "global.h"
#include "logger.h"
#include "logmacro.h"

#include <QHash>

namespace {

// The last cause each topic sent to the system log in this process.
QHash<QString, QString>& toldCauses()
{
    static QHash<QString, QString> causes;
    return causes;
}

} // namespace

void CCauseReport::report(const QString& topic, const QString& cause)
{
    KRT_LOG_ERROR(cause);
    QHash<QString, QString>& told = toldCauses();
    const auto known = told.constFind(topic);
    // Just the last cause is compared: A, A, B, A goes on as A, B, A.
    if (known != told.constEnd() && known.value() == cause)
        return;
    told.insert(topic, cause);
    if (CGlobal::gp_logger)
        CGlobal::gp_logger->postEventLog(cause, 0, QString(), false, CAuditLog::SYSLOG, CAuditLog::LOGTO_DEFAULT);
}

void CCauseReport::clear(const QString& topic)
{
    toldCauses().remove(topic);
}
