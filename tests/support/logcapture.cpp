/*
 * Gives the process-wide logger a log file in a temporary folder and answers queries by reading
 * that file back. Each query rereads the file, so it sees what has been written up to that moment.
 */
#include "logcapture.h"

#include "logtext.h"

#include "global.h"
#include "logger.h"

#include <QFile>

LogCapture::LogCapture() : m_path(m_dir.filePath(QStringLiteral("krt_1.log")))
{
    CLogger* logger =
        new CLogger(QStringLiteral("Global"), CLogger::LOGMODE_GLOBAL, true, false, CLogger::FORMAT_HEADERLINE);
    logger->initialize();
    logger->registerLogFile(m_path, QStringLiteral("KRT Log"));
    CGlobal::g_gLogFilepath = m_path;
    CGlobal::gp_logger = logger;
}

LogCapture::~LogCapture()
{
    CGlobal::unInitializeKRTLogger();
    CGlobal::g_gLogFilepath.clear();
}

QString LogCapture::text() const
{
    QFile file(m_path);
    // A file that cannot be opened reads as empty text, so the queries then find no records
    // instead of reporting an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString LogCapture::records() const
{
    // The records follow the five banner lines.
    return text().section(QLatin1Char('\n'), 5);
}

bool LogCapture::holds(const QString& text) const
{
    return count(text) > 0;
}

bool LogCapture::has(const char* type, const QString& text) const
{
    return recordsHolding(this->text(), text, QString::fromLatin1(type)) > 0;
}

int LogCapture::count(const QString& text) const
{
    // The parameter hides the member function text(), hence the explicit this.
    return recordsHolding(this->text(), text);
}
