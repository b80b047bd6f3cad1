#include "logger.h"

// PLACEHOLDER until the logger is built: these definitions only let callers
// link. Replace this whole file with the real logger.
CLogger::CLogger() = default;

CLogger::~CLogger() = default;

bool CLogger::registerLogFile(QString, QString)
{
    return false;
}

void CLogger::postLog(QString, LogType, QByteArray, int, QString, int, int)
{
}
