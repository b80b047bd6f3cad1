// A global logger writing into a scratch file, for tests that check what the
// code logs.
#pragma once

#include "global.h"
#include "logger.h"

#include <QFile>
#include <QTemporaryDir>

// Owns the global logger for as long as it lives. Use one at a time: the constructor overwrites
// gp_logger without looking at its old value.
class LogCapture
{
public:
    LogCapture()
    {
        CGlobal::gp_logger = new CLogger(QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true,
                                         false, CLogger::FORMAT_HEADERLINE);
        CGlobal::gp_logger->initialize();
        m_path = m_dir.filePath(QStringLiteral("test.log"));
        CGlobal::gp_logger->registerLogFile(m_path, QStringLiteral("Test Log"));
        CGlobal::g_gLogFilepath = m_path;
    }
    ~LogCapture()
    {
        // Members are destroyed after this body, so the logger is gone before its folder is
        // deleted.
        CGlobal::unInitializeKRTLogger();
        CGlobal::g_gLogFilepath.clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString text() const
    {
        // Read anew on each call; a file that cannot be opened gives empty text.
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};
