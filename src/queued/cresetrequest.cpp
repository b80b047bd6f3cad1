/*
 * Keeps the boot stamp of an accepted server reset in a one-line file and compares it with the
 * running boot.
 */
#include "cresetrequest.h"

#include "boottime.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"

namespace {

const char* const kRecordFile = "resetrequest";
const unsigned int kRecordMode = 0600;

} // namespace

QString CResetRequest::path()
{
    return CGlobal::g_engineTmpDir.filePath(QString::fromLatin1(kRecordFile));
}

void CResetRequest::asked(const QString& boot)
{
    if (!CGlobal::writeFreshFile(path(), boot.toLatin1() + '\n', kRecordMode))
        KRT_LOG_WARN(QStringLiteral("Unable to record the server reset asked for in %1").arg(path()));
}

bool CResetRequest::askedThisBoot(const QDateTime& currentBoot)
{
    QByteArray text;
    if (!CGlobal::readRegularFile(path(), text))
        return false;
    const QString boot = QString::fromLatin1(text).trimmed();
    // An empty or damaged record counts as no reset asked for, so the queue walk may ask again
    // instead of waiting for one.
    if (!QDateTime::fromString(boot, LAST_BOOT_UPTIME_FORMAT).isValid()) {
        KRT_LOG_WARN(QStringLiteral("The server reset record %1 cannot be read").arg(path()));
        return false;
    }
    return recordedInThisBoot(boot, currentBoot);
}
